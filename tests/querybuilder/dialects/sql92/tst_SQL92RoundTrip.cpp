// SQL-92 on real servers: the fixture queries parse, are written in every layout, parse again
// to the same text and return the rows of the original on SQLite and PostgreSQL; the catalog
// scripts installed here parse where SQL-92 reads them, and what parses round-trips (and, for
// PostgreSQL's information schema, returns the same rows there).

#include "SQL92TestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

QStringList Rows(TODBCDatabase &db, const QString &sql)
{
    std::unique_ptr<TDataSet> q = db.CreateQuery(sql, qfForwardOnly);
    q->Open();
    QStringList rows;
    while (!q->Eof()) {
        QStringList values;
        for (int i = 0; i < q->FieldCount(); ++i)
            values << (q->Field(i)->IsNull() ? QStringLiteral("<null>") : q->Field(i)->AsString());
        rows << values.join(QLatin1Char('|'));
        q->Next();
    }
    q->Close();
    return rows;
}

struct Layout
{
    const char *Name;
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

const Layout kLayouts[] = {
    {"one line", 0, akfFirstUpper, icIfNeed},
    {"margin 20, upper case", 20, akfUpperCase, icIfNeed},
    {"all quoted", 20, akfLowerCase, icAll},
};

/// The usable back ends of \a kinds; under CI a missing one fails the test.
std::vector<const MetaBackend *> Backends(std::initializer_list<TBackend> kinds)
{
    std::vector<const MetaBackend *> out;
    for (const MetaBackend &backend : MetaBackends()) {
        if (std::find(kinds.begin(), kinds.end(), backend.Kind) == kinds.end())
            continue;
        if (!backend.SkipReason.isEmpty()) {
            if (qgetenv("CI") == "true")
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            else
                std::cout << "[ SKIPPED  ] " << backend.Label.toStdString() << ": "
                          << backend.SkipReason.toStdString() << std::endl;
            continue;
        }
        out.push_back(&backend);
    }
    return out;
}

} // namespace

TEST(SQL92RoundTrip, FixtureQueriesReturnTheSameRows)
{
    int checked = 0;
    for (const MetaBackend *backend : Backends({TBackend::SQLite, TBackend::PostgreSQL})) {
        const bool postgres = backend->Kind == TBackend::PostgreSQL;
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        SQL92Env env;
        for (const TFixtureQuery &query : StandardFixtureQueries()) {
            if (query.PostgreSQLOnly && !postgres)
                continue;
            const QString sql = QString::fromUtf8(query.Sql);
            const QStringList expected = Rows(*db, sql);
            for (const Layout &layout : kLayouts) {
                TSQLBuilderPiped builder;
                builder.SetRightMargin(layout.Margin);
                builder.SetKeywordFormat(layout.Keywords);
                builder.SetQuoteIdentifiers(layout.Quoting);
                QString text;
                try {
                    text = StableText(env, sql, &builder);
                } catch (const EztSQLError &e) {
                    ADD_FAILURE() << "does not parse: " << query.Sql << "\n" << e.what();
                    break;
                }
                QStringList rows;
                try {
                    rows = Rows(*db, text);
                } catch (const Exception &e) {
                    ADD_FAILURE() << backend->Label.toStdString() << " " << layout.Name << ": "
                                  << e.what() << "\n" << text.toStdString();
                    continue;
                }
                EXPECT_EQ(rows, expected) << backend->Label.toStdString() << " " << layout.Name
                                          << "\n" << text.toStdString();
                ++checked;
            }
        }
        db->Disconnect();
    }
    std::cout << "[ ROUND    ] " << checked << " texts returned the original rows" << std::endl;
}

TEST(SQL92RoundTrip, CatalogScriptsParseAndRoundTrip)
{
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.size() < 3) {
        const std::string why = "the postgresql and mariadb-server scripts are not installed";
        if (qgetenv("CI") == "true")
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    std::unique_ptr<TODBCDatabase> postgres;
    for (const MetaBackend *backend : Backends({TBackend::PostgreSQL})) {
        postgres = backend->NewDatabase();
        ASSERT_TRUE(postgres->Connect());
        // The information schema's view bodies name its own domains and functions unqualified.
        postgres->ExecuteQuery(
            QStringLiteral("set search_path to information_schema, pg_catalog, public"),
            qfNoResultSet);
    }
    SQL92Env env;
    int total = 0, built = 0, sameRows = 0;
    for (const CorpusFile &file : files) {
        QFile f(file.Path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.Path.toStdString();
        const QStringList queries = CutQueries(QString::fromUtf8(f.readAll()), file.ServerKind);
        const bool informationSchema = file.Path.endsWith(QLatin1String("information_schema.sql"));
        int fileBuilt = 0;
        for (const QString &query : queries) {
            ++total;
            QString text;
            try {
                text = StableText(env, query, nullptr);
            } catch (const EztSQLError &e) {
                // A refusal names a token of the statement, never the complexity bound.
                EXPECT_FALSE(e.Message().startsWith(QLatin1String("The statement is too complex")))
                    << query.left(200).toStdString();
                continue;
            }
            ++built;
            ++fileBuilt;
            if (informationSchema && postgres) {
                QStringList expected;
                try {
                    expected = Rows(*postgres, query);
                } catch (const Exception &) {
                    continue;   // a body that needs the view's own schema on the search path
                }
                EXPECT_EQ(Rows(*postgres, text), expected) << text.left(300).toStdString();
                ++sameRows;
            }
        }
        std::cout << "[ CORPUS   ] " << QDir(file.Path).dirName().toStdString() << ": "
                  << fileBuilt << " of " << queries.size() << " built" << std::endl;
    }
    std::cout << "[ CORPUS   ] " << built << " of " << total << " statements built; " << sameRows
              << " information schema bodies returned the same rows" << std::endl;
    EXPECT_GT(built, 0);
}
