// The DB2 grammar: what each entry makes of the edge cases of names, expressions, conditions,
// statements, the select block and FROM (the tree's shape, or the token where the parse fails).

#include "DB2GrammarEnv.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(DB2Grammar, NonReservedKeywordsAreThe484Listed)
{
    const TztKindSet &set = DB2NonReservedKeywords();
    EXPECT_EQ(set.Count(), 484);
    for (int kind : {dbCount, dbDate, dbSelect, dbFrom, dbEndExec, dbValue, dbType, dbWithin})
        EXPECT_TRUE(set.Contains(kind)) << kind;
    for (int kind : {dbYear, dbYears, dbDay, dbHours, dbMicroseconds, dbFirst, dbZone, dbBit,
                     dbDesc, dbTilde, dbRr, dbWrkstnname, dbIdent})
        EXPECT_FALSE(set.Contains(kind)) << kind;
}

TEST(DB2Grammar, NamesAndIdentifiers)
{
    CheckDB2Rows({
        {enIdentifier, "x", "Identifier'x'"},
        {enIdentifier, "\"a\"\"b\"", "Identifier'a\"b'{CaseSensitive}"},
        {enIdentifier, "count", "Identifier'count'"},
        {enIdentifier, "DATE", "Identifier'DATE'"},
        {enIdentifier, "SELECT", "Identifier'SELECT'"},
        {enIdentifier, "from", "Identifier'from'"},
        {enIdentifier, "end-exec", "Identifier'end-exec'"},
        {enIdentifier, "YEAR", "nil"},
        {enIdentifier, "FIRST", "nil"},
        {enIdentifier, "zone", "nil"},
        {enIdentifier, "BIT", "nil"},
        {enIdentifier, "desc", "nil"},
        {enIdentifier, "\"YEAR\"", "Identifier'YEAR'{CaseSensitive}"},
        {enName, "a.b.c.d", "DatabaseObject(Identifier'd' Identifier'c' Identifier'b' Identifier'a')"},
        {enName, "a.b.c.d.e", "nil"},
        {enName, "TABLE", "DatabaseObject(Identifier'TABLE')"},
        {enExpression, "a.b.c.d.e",
         "Column(ObjectColumn(Identifier'e' Identifier'd' Identifier'c' Identifier'b' "
         "Identifier'a'))"},
        {enExpression, "a.b.c.d.e.f", "FAIL . 1:10"},
    });
}

