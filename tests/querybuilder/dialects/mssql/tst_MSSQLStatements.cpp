// T-SQL report statements and the provider's own catalog queries: each parses, is written as
// expected, and an outside T-SQL reader accepts the written text wherever it accepts the
// original (what the builder writes must still be SQL Server's language).

#include "MSSQLTestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// The root comes from a macro set at build time and joined to the literal by the preprocessor, so
// the fixtures are found whatever directory the test is started from.
QString FixturePath(const QString &name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/mssql/fixtures/")
           + name;
}

/// The catalog queries the provider sends for the columns of a table, before 2005 and from
/// 2005 on, and for the user aggregates.
QStringList ProviderQueries()
{
    QStringList queries;
    // Each round has its own context and recorder. A query whose text is the same in both rounds
    // enters the list once, through the contains check below.
    for (TztQBServerVersionMSSQL version : {svMSSQL2000, svMSSQL2005}) {
        MSSQLEnv env;
        env.Provider.SetServerVersion(version);
        TRecordingMetadataProvider recorder;
        recorder.Answer(QStringLiteral("select 1 as dummy_value from "), {"dummy_value"}, {{1}})
            .Answer(QStringLiteral("CATALOG_NAME"), {"CATALOG_NAME"}, {{QStringLiteral("shop")}});
        TztMetadataContainer container(nullptr, &env.Context);
        env.Context.SetMetadataProvider(&recorder);
        env.Context.SetMetadataContainer(&container);
        auto *table = new TztMetadataTable(&container, &env.Context);
        TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&env.Context, true, "dbo"));
        table->SetSchemaName(s.get());
        // The name holds a non-ASCII letter and an apostrophe, so the column query has to carry
        // both through quoting, parsing and writing.
        TastPtr<TastTokenIdentifier> n(
            new TastTokenIdentifier(&env.Context, true, QString::fromUtf8("Kund\xC3\xA9'n")));
        table->SetObjectName(n.get());
        container.AddObject(table);
        // What counts is the query text the recorder keeps, not the fields loaded. The exception
        // is swallowed so that the aggregate query is still sent and collected.
        try {
            env.Provider.LoadObjectFields(&env.Context, table);
        } catch (const std::exception &) {
            // the recorder has no rows for the column query itself
        }
        env.Provider.LoadUserAggregateNames(&env.Context, &container, QString());
        for (const QString &sql : recorder.Queries())
            if (!sql.contains(QLatin1String("CATALOG_NAME")) && !queries.contains(sql))
                queries << sql;
        // The container and the recorder are declared after env and so are destroyed before it.
        // Both pointers are reset here so that the context does not outlive what it points to.
        container.Clear();
        env.Context.SetMetadataContainer(nullptr);
        env.Context.SetMetadataProvider(nullptr);
    }
    return queries;
}

} // namespace

TEST(MSSQLStatements, WrittenAsExpectedAndStillReadAsTSQL)
{
    const QStringList statements = FixtureStatements(FixturePath(QStringLiteral("tsql.sql")));
    QFile expectedFile(FixturePath(QStringLiteral("tsql.expected")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QStringList expected =
        QString::fromUtf8(expectedFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This must be fatal: further down, a position below expected.size() is taken to mean a
    // fixture statement, paired with the expected line at the same position.
    ASSERT_EQ(statements.size(), expected.size());
    const QStringList catalog = ProviderQueries();
    ASSERT_EQ(catalog.size(), 3) << catalog.join('\n').toStdString();

    MSSQLEnv env;
    env.Provider.SetServerVersion(svMSSQL2005);
    // Fixtures come first and catalog queries last. The latter have no expected text, so they are
    // checked only for parsing and by the outside reader.
    QStringList originals = statements + catalog;
    QStringList written;
    for (int i = 0; i < originals.size(); ++i) {
        QString text;
        try {
            text = StableText(env, originals[i], nullptr);
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << originals[i].toStdString() << "\n" << e.what();
        }
        if (i < expected.size()) {
            EXPECT_EQ(text, expected[i]) << originals[i].toStdString();
        }
        // A statement that failed to parse still adds its empty text, which keeps written[i]
        // matched to originals[i].
        written << text;
    }
    // One call judges both halves, originals first. With 10 fixtures and 3 catalog queries there
    // are 26 answers, and the written form of statement 0 is answer 13.
    const std::vector<bool> accepted = OutsideReaderAccepts(originals + written, QStringLiteral("tsql"));
    ASSERT_EQ(accepted.size(), size_t(originals.size() * 2));
    int readable = 0;
    for (int i = 0; i < originals.size(); ++i) {
        // If the reader rejects the original, its verdict on the written text proves nothing, so
        // the pair is left out of the count.
        if (!accepted[size_t(i)])
            continue;
        ++readable;
        EXPECT_TRUE(accepted[size_t(originals.size() + i)])
            << "the reader takes\n  " << originals[i].toStdString() << "\nbut not\n  "
            << written[i].toStdString();
    }
    std::printf("[ T-SQL    ] %d of %d statements read by the outside reader\n", readable,
                int(originals.size()));
}
