/*
 * Sends SQL through a dialect's parser and builders and compares the rows a server returns for the
 * written text with the rows of the original. StableText turns the source into the written text,
 * QueryRows runs either one, and the original's own result is the expectation, so no expected rows
 * are stored here. Mismatches and the exceptions caught here are recorded as non-fatal test
 * failures, and the loops go on to the next statement. The returned counts tell a caller how much
 * was exercised.
 */
#include "QbLiveRoundTrip.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSyntaxProvider.h"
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

// One set of builder settings for the fixture queries; Name only labels failure messages.
struct Layout
{
    const char *Name;
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

// Keyword case differs in all three rows, while the margin changes after the first and quoting
// only in the last. A failure in the last row alone therefore points at forced quoting or lower
// case keywords.
const Layout kLayouts[] = {
    {"one line", 0, akfFirstUpper, icIfNeed},
    {"margin 20, upper case", 20, akfUpperCase, icIfNeed},
    {"all quoted", 20, akfLowerCase, icAll},
};

} // namespace

// Each query can add one to the count per layout, so 10 queries that pass everywhere give 30.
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
            // Either way the query is left here, because without the original's rows there is
            // nothing to compare the layouts with.
            if (!skipRefused)
                ADD_FAILURE() << label << " refuses the original: " << query.Sql << "\n"
                              << e.what();
            continue;
        }
        for (const Layout &layout : kLayouts) {
            // A new builder for each layout keeps settings from leaking into the next one.
            TSQLBuilderPiped builder;
            builder.SetRightMargin(layout.Margin);
            builder.SetKeywordFormat(layout.Keywords);
            builder.SetQuoteIdentifiers(layout.Quoting);
            QString text;
            try {
                text = StableText(context, sql, &builder);
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << "does not parse: " << query.Sql << "\n" << e.what();
                // Every layout starts from the same source text, so a parse error ends this query;
                // a server refusal further down skips only the one layout.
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
    // Too few files means the scripts are not installed: that fails under CI, where they are
    // required, and elsewhere only prints a note. Both cases return 0.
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
        // Only the statements of this script are run on the server; those of the other files are
        // just parsed and written.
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
            // The statement is already counted as built, so one the server refuses below still
            // counts in the return value but not in sameRows.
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
        // dirName() gives the last component of the path, which here is the script's file name.
        std::cout << "[ CORPUS   ] " << QDir(file.Path).dirName().toStdString() << ": "
                  << fileBuilt << " of " << queries.size() << " built" << std::endl;
    }
    std::cout << "[ CORPUS   ] " << built << " of " << total << " statements built; " << sameRows
              << " information schema bodies returned the same rows" << std::endl;
    return built;
}

int RoundTripQuotedWords(TztBaseSQLContext &context, TODBCDatabase &db,
                         const QStringList &words, const QStringList &mustQuote)
{
    // The quotes come from the dialect, so the same code serves brackets or double quotes. Words
    // are wrapped without escaping, so none may contain the closing quote.
    const QString open = context.SyntaxProvider()->GetOpeningQuote();
    const QString close = context.SyntaxProvider()->GetClosingQuote();
    auto quoted = [&](const QString &word) { return open + word + close; };
    // Servers cap a row's columns and size: a table for each hundred words.
    constexpr int kColumnsPerTable = 100;
    QStringList tables;
    // With 250 words this makes qbkw0 and qbkw1 with 100 columns and qbkw2 with 50. The number is
    // taken before the name is appended, so it equals the table's index in the list.
    for (int from = 0; from < words.size(); from += kColumnsPerTable) {
        const QString table = QStringLiteral("qbkw%1").arg(tables.size());
        tables << table;
        QStringList columns;
        for (const QString &word : words.mid(from, kColumnsPerTable))
            columns << quoted(word) + QStringLiteral(" varchar(8)");
        // Clears a table left by a run that ended before the final drops.
        db.ExecuteQuery(QStringLiteral("drop table if exists ") + table, qfNoResultSet);
        db.ExecuteQuery(QStringLiteral("create table %1 (%2)").arg(table, columns.join(u',')),
                        qfNoResultSet);
        const int count = int(columns.size());
        // A row holds the same value in all its columns, so comparing any column with 'alice'
        // matches exactly one row.
        for (const char *value : {"alice", "bob"}) {
            QStringList values;
            for (int i = 0; i < count; ++i)
                values << QStringLiteral("'%1'").arg(QLatin1String(value));
            db.ExecuteQuery(
                QStringLiteral("insert into %1 values (%2)").arg(table, values.join(u',')),
                qfNoResultSet);
        }
    }
    TSQLBuilderFast builder;
    int checked = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QString q = quoted(words[i]);
        // Both %1 places receive the quoted word, which is why two occurrences are counted below.
        // The division repeats the grouping used at creation: word index 205 is in tables[2].
        const QString sql = QStringLiteral("select %1 from %2 where %1 = 'alice'")
                                .arg(q, tables[i / kColumnsPerTable]);
        const QStringList expected = QueryRows(db, sql);
        EXPECT_EQ(expected.size(), 1) << sql.toStdString();
        QString text;
        try {
            text = StableText(context, sql, &builder);
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << "does not read: " << sql.toStdString() << "\n" << e.what();
            continue;
        }
        // The lookup is case-sensitive, so mustQuote has to spell a word as words does.
        if (mustQuote.contains(words[i])) {
            EXPECT_EQ(text.count(q), 2) << "reserved, written bare: " << text.toStdString();
        }
        try {
            EXPECT_EQ(QueryRows(db, text), expected) << text.toStdString();
        } catch (const Exception &e) {
            ADD_FAILURE() << "the server refuses the written text: " << text.toStdString()
                          << "\n" << e.what();
        }
        ++checked;
    }
    // Reached even after recorded failures, since those do not leave the loop.
    for (const QString &table : tables)
        db.ExecuteQuery(QStringLiteral("drop table ") + table, qfNoResultSet);
    return checked;
}

int RoundTripQueries(TztBaseSQLContext &context, TODBCDatabase &db, const QStringList &queries,
                     const QStringList &kept)
{
    TSQLBuilderFast builder;
    int checked = 0;
    for (const QString &sql : queries) {
        const QStringList expected = QueryRows(db, sql);
        QString text;
        try {
            text = StableText(context, sql, &builder);
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << "does not read: " << sql.toStdString() << "\n" << e.what();
            continue;
        }
        // A piece is demanded only of queries that contain it, so one list can serve them all.
        // Matching is case-sensitive: a keyword inside a piece must already have the case the
        // builder writes.
        for (const QString &piece : kept)
            if (sql.contains(piece)) {
                EXPECT_TRUE(text.contains(piece)) << piece.toStdString() << " lost in "
                                                  << text.toStdString();
            }
        try {
            EXPECT_EQ(QueryRows(db, text), expected) << text.toStdString();
        } catch (const Exception &e) {
            ADD_FAILURE() << "the server refuses the written text: " << text.toStdString()
                          << "\n" << e.what();
        }
        ++checked;
    }
    return checked;
}

} // namespace qbtest
