#pragma once

// Statements that grow in depth or length with one number, for the query builder model's
// growth check and bench: each construct repeated n times. A model whose work per repetition
// grows with n (a level that copies everything below it) shows here long before a user's
// window freezes.

#include <QString>

#include <vector>

namespace qbtest {

struct TModelConstruct
{
    const char *Key;          ///< short name for the bench's command line
    const char *Name;
    QString (*Make)(int n);   ///< the statement with the construct repeated n times
};

/// Derived tables nested in each other, nested EXISTS, flat union members, a right-nested
/// union, bracketed joins, a WITH chain and brackets around one query.
const std::vector<TModelConstruct> &ModelConstructs();

} // namespace qbtest
