#pragma once

// A context that reads with the DB2 scanner and parser and nothing else of the dialect: the
// grammar's tests need no metadata, extenders or writers.

#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/db2/DB2Pars.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "tests/support/qb/QbEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbtest {

class TDB2GrammarProvider : public Qb::TztBaseSyntaxProvider
{
public:
    const Qb::TztScannerClass *GetScannerClass() const override
    {
        static const Qb::TztScannerClass scannerClass{"DB2Scanner",
                                                      &Qb::NewScannerOf<Qb::DB2Scanner>};
        return &scannerClass;
    }
    const Qb::TztParserClass *GetParserClass() const override
    {
        static const Qb::TztParserClass parserClass{
            "DB2Parser",
            [](Qb::TztBaseScanner *scanner, Qb::TztBaseSQLContext *context)
                -> Qb::TztBaseParser * { return new Qb::DB2Parser(scanner, context); }};
        return &parserClass;
    }
};

struct TDB2GrammarEnv
{
    TDB2GrammarEnv() { Context.SetSyntaxProvider(&Provider); }
    ~TDB2GrammarEnv() { Context.SetSyntaxProvider(nullptr); }
    TDB2GrammarEnv(const TDB2GrammarEnv &) = delete;
    TDB2GrammarEnv &operator=(const TDB2GrammarEnv &) = delete;

    TDB2GrammarProvider Provider;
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
