// Every keyword of the tests' MariaDB, as the server lists it, as a quoted column name: read,
// written by the default builder and run again, the text returns the rows of the original.
// The words that need quotes are the server's own answer: those it refuses as a bare column
// name, or reads there as something else (a constant, a function without parentheses).
// Prefixed literals (hex, bit and national strings) return the same rows written as read.

#include "MYSQLTestSupport.h"

#include "tests/connections/MetaFixture.h"
#include "tests/querybuilder/dialects/QbLiveRoundTrip.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

TEST(MYSQLReservedWords, EveryKeywordOfTheServerReadsBackAsTheSameColumn)
{
    const MetaBackend *backend = MariaDBBackend();
    if (!backend)
        return;
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    const QStringList words = QueryRows(
        *db, QStringLiteral("select distinct lower(word) from information_schema.keywords "
                            "where word regexp '^[a-z_][a-z0-9_]*$' order by 1"));
    ASSERT_GT(words.size(), 300);
    QStringList needQuotes;
    for (const QString &word : words) {
        const QString probe = QStringLiteral("select %1 from (select 1 as `%1`) d").arg(word);
        try {
            if (QueryRows(*db, probe) != QStringList{QStringLiteral("1")})
                needQuotes << word;
        } catch (const Exception &) {
            needQuotes << word;
        }
    }
    ASSERT_GT(needQuotes.size(), 200);
    MySQLEnv env;
    for (const QString &word : needQuotes)
        EXPECT_TRUE(env.Provider.IsReservedWord(word)) << word.toStdString();
    const int checked = RoundTripQuotedWords(env.Context, *db, words, needQuotes);
    EXPECT_EQ(checked, words.size());
    std::cout << "[ KEYWORDS ] " << checked << " keywords, " << needQuotes.size()
              << " needing quotes, returned the rows of the original" << std::endl;
    db->Disconnect();
}

TEST(MYSQLReservedWords, PrefixedLiteralsReturnTheSameRows)
{
    const MetaBackend *backend = MariaDBBackend();
    if (!backend)
        return;
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    MySQLEnv env;
    const QStringList queries = {
        QStringLiteral("select X'4D', x'41' = 'A', hex(X'CC')"),
        QStringLiteral("select N'abc', n'ab' = 'ab', B'01000001' + 0, b'1' + 0"),
        QStringLiteral("select `true`, `key` from (select 'x' as `true`, 'k' as `key`) kw "
                       "where `true` = 'x'"),
    };
    EXPECT_EQ(RoundTripQueries(env.Context, *db, queries,
                               {QStringLiteral("X'4D'"), QStringLiteral("x'41'"),
                                QStringLiteral("X'CC'"), QStringLiteral("N'abc'"),
                                QStringLiteral("n'ab'"), QStringLiteral("B'01000001'"),
                                QStringLiteral("`true`"), QStringLiteral("`key`")}),
              queries.size());
    db->Disconnect();
}
