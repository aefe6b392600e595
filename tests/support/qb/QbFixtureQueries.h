#pragma once

// Queries over the ODBC tests' fixture schema (parent, child, v_parent, a_b, axb and the odd
// table) in the SQL the standard dialects read: the round trips of the dialects run them on
// the real back ends and compare the rows of the original and of the written text.

#include <vector>

namespace qbtest {

struct TFixtureQuery
{
    const char *Sql;
    bool PostgreSQLOnly = false;   ///< SQLite lacks the form (ALL/ANY, bracketed unions, ...)
};

/// Nested ON, derived tables, bracketed unions, CASE, CAST, LIKE ESCAPE, IN, EXISTS,
/// ALL/ANY, odd names, aggregates, outer and cross joins, in SQL-92.
const std::vector<TFixtureQuery> &StandardFixtureQueries();

} // namespace qbtest
