// Every keyword of the tests' PostgreSQL, as the server lists it, as a quoted column name:
// read, written by the default builder and run again, the text returns the rows of the
// original; the words the server reserves (categories R and T) are written in quotes.
// Prefixed literals (bit, hex and national strings) are read as one constant and return the
// same rows written as read.

#include "PGSQLTestSupport.h"

#include "tests/connections/MetaFixture.h"
#include "tests/querybuilder/dialects/QbLiveRoundTrip.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

TEST(PGSQLReservedWords, EveryKeywordOfTheServerReadsBackAsTheSameColumn)
{
    std::unique_ptr<TODBCDatabase> db = PostgresDatabase();
    if (!db)
        return;
    QStringList words, reserved;
    for (const QString &row :
         QueryRows(*db, QStringLiteral("select word, catcode from pg_get_keywords()"))) {
        const QStringList parts = row.split(QLatin1Char('|'));
        words << parts[0];
        if (parts[1] == QLatin1String("R") || parts[1] == QLatin1String("T"))
            reserved << parts[0];
    }
    ASSERT_GT(reserved.size(), 90);
    PgEnv env;
    for (const QString &word : reserved)
        EXPECT_TRUE(env.Provider.IsReservedWord(word)) << word.toStdString();
    const int checked = RoundTripQuotedWords(env.Context, *db, words, reserved);
    EXPECT_EQ(checked, words.size());
    std::cout << "[ KEYWORDS ] " << checked << " keywords, " << reserved.size()
              << " reserved, returned the rows of the original" << std::endl;
    db->Disconnect();
}

TEST(PGSQLReservedWords, PrefixedLiteralsReturnTheSameRows)
{
    std::unique_ptr<TODBCDatabase> db = PostgresDatabase();
    if (!db)
        return;
    PgEnv env;
    const QStringList queries = {
        QStringLiteral("select X'4D', x'4d' = B'01001101', b'1' || B'0'"),
        QStringLiteral("select N'abc', n'ab' || 'c', N'a' = 'a'"),
        QStringLiteral("select \"user\", \"current_date\" from (select 'u' as \"user\", "
                       "'d' as \"current_date\") as kw where \"user\" = 'u'"),
    };
    EXPECT_EQ(RoundTripQueries(env.Context, *db, queries,
                               {QStringLiteral("X'4D'"), QStringLiteral("x'4d'"),
                                QStringLiteral("B'01001101'"), QStringLiteral("N'abc'"),
                                QStringLiteral("n'ab'"), QStringLiteral("\"user\""),
                                QStringLiteral("\"current_date\"")}),
              queries.size());
    db->Disconnect();
}
