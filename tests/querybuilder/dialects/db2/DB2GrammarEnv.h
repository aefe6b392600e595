#pragma once

// A context of the DB2 dialect for the grammar's tables: the entry, the text and what it makes.

#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/dialects/db2/DB2Pars.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "tests/support/qb/QbEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbtest {

struct TDB2GrammarEnv
{
    TDB2GrammarEnv() { Context.SetSyntaxProvider(&Provider); }
    ~TDB2GrammarEnv() { Context.SetSyntaxProvider(nullptr); }
    TDB2GrammarEnv(const TDB2GrammarEnv &) = delete;
    TDB2GrammarEnv &operator=(const TDB2GrammarEnv &) = delete;

    Qb::TztDB2SyntaxProvider Provider;
    Qb::TztBaseSQLContext Context;
};

/// A row of a grammar table: the entry, the text, the tree's shape (or "FAIL <token>
/// <line>:<column>", or "nil"), and whether a predicate needs its left operand.
struct TDB2GrammarRow
{
    TEntry Entry;
    const char *Text;
    const char *Expected;
    bool RequireLeftOperand = true;
};

inline void CheckDB2Rows(const std::vector<TDB2GrammarRow> &rows)
{
    TDB2GrammarEnv env;
    for (const TDB2GrammarRow &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
}

} // namespace qbtest
