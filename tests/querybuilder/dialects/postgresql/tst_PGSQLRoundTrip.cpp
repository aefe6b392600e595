// PostgreSQL on the tests' server: the fixture queries and the dialect's own forms (LIMIT and
// OFFSET, NULLS FIRST/LAST, casts, ILIKE, SIMILAR TO, OPERATOR(), subscripts and slices, field
// selection, escape, dollar and continued strings, operator runs before a sign) parse, are
// written in every layout, parse again to the same text and return the rows of the original;
// the server's catalog scripts parse and round-trip, and the information schema's bodies
// return the same rows.

#include "PGSQLTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

// One way of writing a parsed query. WrittenIn hands the margin, keyword case and quoting to a
// builder; Name goes into the failure messages, so a mismatch can be traced to its layout.
struct Layout
{
    const char *Name;
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

// A query that parses and runs in each layout adds 3 to the checked count. Quoting all names is
// the strictest row: PostgreSQL folds an unquoted name to lower case but compares a quoted one
// exactly, so a name whose case changed on the way fails here.
const Layout kLayouts[] = {
    {"one line", 0, akfFirstUpper, icIfNeed},
    {"margin 20, upper case", 20, akfUpperCase, icIfNeed},
    {"all quoted", 20, akfLowerCase, icAll},
};

/// A table with an array and a composite column, in a schema of its own.
void CreateArrayTable(TODBCDatabase &db)
{
    // The statements depend on their order: the schema left by an aborted run goes first, and the
    // type pair must exist before the table that uses it. The rows cover a null array, an empty
    // array, a one-element array whose slice nums[2:3] is empty, and a composite that is null or
    // has a null field.
    for (const char *sql :
         {"drop schema if exists pgqb cascade", "create schema pgqb",
          "create type pgqb.pair as (f integer, g text)",
          "create table pgqb.arr (id integer primary key, tags text[], nums integer[], "
          "pair pgqb.pair, pth text)",
          "insert into pgqb.arr values (1, '{a,b,c}', '{10,20,30,40}', row(7, 'x'), 'C:\\'), "
          "(2, '{d}', '{5}', row(8, null), null), (3, null, '{}', null, 'it''s')"})
        db.ExecuteQuery(QString::fromLatin1(sql), qfNoResultSet);
}

/// The dialect's own forms over the fixture schema and the array table.
const char *const kPostgresQueries[] = {
    "select id, note from child order by id limit 3 offset 1",
    "select id from child order by id offset 2",
    "select note, id from child order by note desc nulls last, id nulls first",
    "select id::text || '-' || pa::varchar(5), cast(score as numeric(6, 2)) from child "
    "order by id",
    "select id from child where note ilike 'Z%' or note similar to '(a|b)%' order by id",
    "select note operator(pg_catalog.||) 'x', id operator(pg_catalog.>=) 5 from child "
    "order by id",
    "select id, tags[1], nums[2:3], nums[1:1][1], (pair).f, (pair).g, pth from pgqb.arr "
    "order by id",
    "select E'it\\'s', $$dollar 'q'$$, $t$x$t$, 'C:\\', 'con'\n  'tinued', U&'a' from child "
    "where id = 10",
    "select id from child where score=-1 or pa<>-1 or pa<-1 order by id",
    "select pa, string_agg(distinct note, ','), array_agg(distinct score) from child "
    "group by pa order by pa",
    "select p.a from parent p where (now(), now() + interval '1' day) overlaps (now(), now()) "
    "and p.title !~~ 'z' order by 1",
    "((select a from parent except all select pa from child) intersect all select 1) "
    "union select 2 order by 1 limit 5",
    "select id from child where note is not null and (score isnull) is false order by id",
    "select interval '1' day to second(3), 7 ^ 2, |/ 16.0, - score ^ 2 from child "
    "where id = 10",
    "select count(*) as n from (select distinct pa from child) as d",
    "select id, case when nums[1] > 6 then 'big' else 'small' end from pgqb.arr "
    "where nums[1] is not null order by id",
};

// The builder is new for each call, so no setting of one layout carries over into the next. An
// EztSQLError from the parse passes through to the caller, which takes it as a refusal.
QString WrittenIn(PgEnv &env, const QString &sql, const Layout &layout)
{
    TSQLBuilderPiped builder;
    builder.SetRightMargin(layout.Margin);
    builder.SetKeywordFormat(layout.Keywords);
    builder.SetQuoteIdentifiers(layout.Quoting);
    return StableText(env, sql, &builder);
}

} // namespace

TEST(PGSQLRoundTrip, WrittenTextReturnsTheRowsOfTheOriginal)
{
    std::unique_ptr<TODBCDatabase> db = PostgresDatabase();
    if (!db)
        return;
    CreateArrayTable(*db);
    QStringList queries;
    for (const TFixtureQuery &query : StandardFixtureQueries())
        queries << QString::fromUtf8(query.Sql);
    for (const char *sql : kPostgresQueries)
        queries << QString::fromUtf8(sql);
    PgEnv env;
    int checked = 0;
    QStringList refused;
    for (const QString &sql : queries) {
        // The original runs first and outside a try: a query the server itself rejects ends the
        // test with an error instead of passing unnoticed. The schema pgqb then stays behind until
        // CreateArrayTable drops it in the next run.
        const QStringList expected = QueryRows(*db, sql);
        for (const Layout &layout : kLayouts) {
            QString text;
            try {
                text = WrittenIn(env, sql, layout);
            } catch (const EztSQLError &e) {
                refused << sql;
                // Leaving the layout loop records a refused query once. Going on to the other
                // layouts could list it three times, and the two expected refusals would count as
                // 6.
                break;
            }
            QStringList rows;
            try {
                rows = QueryRows(*db, text);
            } catch (const Exception &e) {
                ADD_FAILURE() << layout.Name << ": " << e.what() << "\n" << text.toStdString();
                continue;
            }
            // Lists compare in order, so a query that returns several rows needs an ORDER BY to
            // give a stable result.
            EXPECT_EQ(rows, expected) << layout.Name << "\n" << text.toStdString();
            ++checked;
        }
    }
    // An alias needs AS; SUBSTRING(... FROM ... FOR ...) is no form of this grammar.
    EXPECT_EQ(refused.size(), 2);
    // The count alone would still hold if one refused query were replaced by another, so the texts
    // are checked too.
    for (const QString &sql : refused)
        EXPECT_TRUE(sql.contains(QLatin1String(") total from"))
                    || sql.contains(QLatin1String("substring(note from")))
            << sql.toStdString();
    std::cout << "[ ROUND    ] " << checked << " texts returned the original rows" << std::endl;
    db->ExecuteQuery(QStringLiteral("drop schema pgqb cascade"), qfNoResultSet);
    db->Disconnect();
}

namespace {

/// The catalog scripts of the PostgreSQL installed here: the information schema, the system
/// views and the extension scripts of pg_stat_statements and pg_buffercache.
QStringList CorpusPaths()
{
    QStringList paths;
    for (const CorpusFile &file : CorpusFiles())
        if (file.ServerKind == 6)
            paths << file.Path;
    // The loop runs over a copy because its body appends to paths, and growing a list while
    // iterating over it invalidates the iterators. The extension folder is looked up beside the
    // first script found; with no script the loop does nothing and the list stays empty.
    for (const QString &path : QStringList(paths)) {
        QDir extensions(QFileInfo(path).dir().filePath(QStringLiteral("extension")));
        for (const QString &name : extensions.entryList(
                 {QStringLiteral("pg_stat_statements--*.sql"),
                  QStringLiteral("pg_buffercache--*.sql")},
                 QDir::Files, QDir::Name))
            paths << extensions.filePath(name);
        break;   // one server version
    }
    return paths;
}

} // namespace

TEST(PGSQLRoundTrip, CatalogScriptsParseAndRoundTrip)
{
    const QStringList paths = CorpusPaths();
    if (paths.size() < 3) {
        const std::string why = "the postgresql scripts are not installed";
        if (::testsupport::UnderCI())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    // Without a database the scripts are still parsed and built; just the second run on the server
    // is left out.
    std::unique_ptr<TODBCDatabase> postgres = PostgresDatabase();
    if (postgres)
        postgres->ExecuteQuery(
            QStringLiteral("set search_path to information_schema, pg_catalog, public"),
            qfNoResultSet);
    PgEnv env;
    int total = 0, built = 0, sameRows = 0, ran = 0;
    for (const QString &path : paths) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        // The 6 is the same server kind that CorpusPaths filters by.
        const QStringList queries = CutQueries(QString::fromUtf8(f.readAll()), 6);
        const bool informationSchema = path.endsWith(QLatin1String("information_schema.sql"));
        const bool systemViews = path.endsWith(QLatin1String("system_views.sql"));
        int fileBuilt = 0;
        for (const QString &query : queries) {
            ++total;
            QString text;
            try {
                text = StableText(env, query, nullptr);
            } catch (const EztSQLError &e) {
                // A refusal is allowed and printed, unless the parser gave up because of the
                // statement's complexity.
                EXPECT_FALSE(e.Message().startsWith(QLatin1String("The statement is too complex")))
                    << query.left(200).toStdString();
                const QStringList lines = query.split(QLatin1Char('\n'));
                // Line counts from 1 and the list from 0, hence the minus one; value() gives an
                // empty string when the line is out of range.
                std::cout << "[ REFUSED  ] " << QDir(path).dirName().toStdString() << " at "
                          << e.TokenText().toStdString() << " " << e.ErrorPos().Line << ":"
                          << e.ErrorPos().Column << ": "
                          << lines.value(e.ErrorPos().Line - 1).simplified().left(90).toStdString()
                          << std::endl;
                continue;
            }
            ++built;
            ++fileBuilt;
            if (!postgres || !(informationSchema || systemViews))
                continue;
            QStringList expected;
            try {
                expected = QueryRows(*postgres, query);
            } catch (const Exception &) {
                continue;   // a body that needs more than the file's search path
            }
            // This call has no try around it: once the original has run, a written text that the
            // server rejects fails the test.
            const QStringList rows = QueryRows(*postgres, text);
            ++ran;
            // System views only have to run again. They can show live server state, which may
            // change between the two queries, so their rows are not compared.
            if (informationSchema) {
                EXPECT_EQ(rows, expected) << text.left(300).toStdString();
                ++sameRows;
            }
        }
        std::cout << "[ CORPUS   ] " << QDir(path).dirName().toStdString() << ": " << fileBuilt
                  << " of " << queries.size() << " built" << std::endl;
    }
    std::cout << "[ CORPUS   ] " << built << " of " << total << " statements built; " << ran
              << " ran again, " << sameRows
              << " information schema bodies returned the same rows" << std::endl;
    // The number of refusals is reported but not limited; the test requires that at least one
    // statement was built.
    EXPECT_GT(built, 0);
}
