#include "QbLiveRoundTrip.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbStableText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;

namespace qbtest {

namespace {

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

} // namespace

int RoundTripFixtureQueries(TztBaseSQLContext &context, TODBCDatabase &db, bool postgres,
                            const char *label, bool skipRefused)
{
    int checked = 0;
    for (const TFixtureQuery &query : StandardFixtureQueries()) {
        if (query.PostgreSQLOnly && !postgres)
            continue;
        const QString sql = QString::fromUtf8(query.Sql);
        QStringList expected;
        try {
            expected = QueryRows(db, sql);
        } catch (const Exception &e) {
            if (!skipRefused)
                ADD_FAILURE() << label << " refuses the original: " << query.Sql << "\n"
                              << e.what();
            continue;
        }
        for (const Layout &layout : kLayouts) {
            TSQLBuilderPiped builder;
            builder.SetRightMargin(layout.Margin);
            builder.SetKeywordFormat(layout.Keywords);
            builder.SetQuoteIdentifiers(layout.Quoting);
            QString text;
            try {
                text = StableText(context, sql, &builder);
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << "does not parse: " << query.Sql << "\n" << e.what();
                break;
            }
            QStringList rows;
            try {
                rows = QueryRows(db, text);
            } catch (const Exception &e) {
                ADD_FAILURE() << label << " " << layout.Name << ": " << e.what() << "\n"
                              << text.toStdString();
                continue;
            }
            EXPECT_EQ(rows, expected) << label << " " << layout.Name << "\n"
                                      << text.toStdString();
            ++checked;
        }
    }
    std::cout << "[ ROUND    ] " << label << ": " << checked
              << " texts returned the original rows" << std::endl;
    return checked;
}

int RoundTripCatalogScripts(TztBaseSQLContext &context, TODBCDatabase *postgres)
{
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.size() < 3) {
        const char *why = "the postgresql and mariadb-server scripts are not installed";
        if (::testsupport::UnderCI())
            ADD_FAILURE() << why;
        else
            std::cout << "[ SKIPPED  ] " << why << std::endl;
        return 0;
    }
    TSQLBuilderFast fast;
    int total = 0, built = 0, sameRows = 0;
    for (const CorpusFile &file : files) {
        QFile f(file.Path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << file.Path.toStdString();
            continue;
        }
        const QStringList queries = CutQueries(QString::fromUtf8(f.readAll()), file.ServerKind);
        const bool informationSchema = file.Path.endsWith(QLatin1String("information_schema.sql"));
        int fileBuilt = 0;
        for (const QString &query : queries) {
            ++total;
            QString text;
            try {
                text = StableText(context, query, &fast);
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
                    expected = QueryRows(*postgres, query);
                } catch (const Exception &) {
                    continue;   // a body that needs the view's own schema on the search path
                }
                EXPECT_EQ(QueryRows(*postgres, text), expected) << text.left(300).toStdString();
                ++sameRows;
            }
        }
        std::cout << "[ CORPUS   ] " << QDir(file.Path).dirName().toStdString() << ": "
                  << fileBuilt << " of " << queries.size() << " built" << std::endl;
    }
    std::cout << "[ CORPUS   ] " << built << " of " << total << " statements built; " << sameRows
              << " information schema bodies returned the same rows" << std::endl;
    return built;
}

} // namespace qbtest
