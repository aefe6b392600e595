// DB2 text that PostgreSQL runs as well, on the tests' PostgreSQL: FETCH FIRST (also after a
// union), WITH, VALUES tables and statements, CASE, CAST, SUBSTRING ... FROM ... FOR, joins
// and join groups, set operators, OLAP calls with windows, LATERAL, quantified and row
// comparisons, NULLS FIRST/LAST. Each statement is written in three layouts; the written text
// parses again to itself and returns the rows of the original. The shared fixture queries of
// the standard dialects run the same way first.

#include "DB2GrammarEnv.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

struct TLiveLayout
{
    const char *Name;
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

const TLiveLayout kLiveLayouts[] = {
    {"one line", 0, akfFirstUpper, icIfNeed},
    {"margin 20, upper case", 20, akfUpperCase, icIfNeed},
    {"margin 20, lower case", 20, akfLowerCase, icIfNeed},
};
// Every name quoted is no layout for this stand-in: DB2 folds unquoted names to upper case
// and writes them so ("PARENT"), PostgreSQL folds them to lower case.

/// Rows compared as the statement promises them: in order under an ORDER BY, else as a set.
QStringList LiveComparable(const QString &sql, QStringList rows)
{
    if (!sql.contains(QLatin1String("order by"), Qt::CaseInsensitive))
        rows.sort();
    return rows;
}

struct TLiveStatement
{
    QString Sql;
    bool Own;   ///< DB2's fixture (each returns rows), not the standard dialects' queries
};

/// The standard dialects' fixture queries (all of them run on PostgreSQL), then DB2's own.
std::vector<TLiveStatement> LiveStatements()
{
    std::vector<TLiveStatement> statements;
    for (const TFixtureQuery &query : StandardFixtureQueries())
        statements.push_back({QString::fromUtf8(query.Sql), false});
    for (const QString &sql : FixtureStatements(
             testsupport::SourceDir()
             + QStringLiteral("/tests/querybuilder/dialects/db2/fixtures/live.sql")))
        statements.push_back({sql, true});
    return statements;
}

} // namespace

TEST(DB2Live, WrittenTextReturnsTheRowsOfTheOriginal)
{
    const std::vector<TLiveStatement> statements = LiveStatements();
    ASSERT_GE(statements.size(), 50u);
    for (const MetaBackend *backend : UsableMetaBackends({TBackend::PostgreSQL})) {
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        TDB2GrammarEnv env;
        int checked = 0;
        QStringList refused;
        for (const auto &[sql, own] : statements) {
            QStringList expected;
            try {
                expected = LiveComparable(sql, QueryRows(*db, sql));
            } catch (const Exception &e) {
                ADD_FAILURE() << "PostgreSQL refuses the original: " << e.what() << "\n"
                              << sql.toStdString();
                continue;
            }
            EXPECT_TRUE(!own || !expected.isEmpty()) << "no rows: " << sql.toStdString();
            for (const TLiveLayout &layout : kLiveLayouts) {
                TSQLBuilderPiped builder;
                builder.SetRightMargin(layout.Margin);
                builder.SetKeywordFormat(layout.Keywords);
                builder.SetQuoteIdentifiers(layout.Quoting);
                QString text;
                try {
                    text = StableText(env.Context, sql, &builder);
                } catch (const EztSQLError &e) {
                    if (own)
                        ADD_FAILURE() << "does not parse: " << e.what() << "\n"
                                      << sql.toStdString();
                    refused << sql;
                    break;
                }
                try {
                    EXPECT_EQ(LiveComparable(sql, QueryRows(*db, text)), expected)
                        << layout.Name << "\n" << text.toStdString();
                    ++checked;
                } catch (const Exception &e) {
                    ADD_FAILURE() << layout.Name << ": " << e.what() << "\n"
                                  << text.toStdString();
                }
            }
        }
        // A DB2 subselect has a FROM clause: the two shared queries that select a constant
        // without one are refused (at the ORDER BY that cannot follow the select list).
        EXPECT_EQ(refused.size(), 2) << refused.join(QLatin1Char('\n')).toStdString();
        for (const QString &sql : refused)
            EXPECT_TRUE(sql.contains(QLatin1String("select 3 order"))
                        || sql.contains(QLatin1String("select 7 order")))
                << sql.toStdString();
        std::cout << "[ ROUND    ] DB2 on PostgreSQL: " << checked
                  << " written texts returned the original rows" << std::endl;
        db->Disconnect();
    }
}
