// Oracle report statements and the provider's own catalog queries: each is written as the
// expected files say at levels 8, 9 and 10 (or fails at the token they name), and an outside
// Oracle reader accepts the written text wherever it accepts the original.

#include "ORACLETestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qb;
using namespace qbtest;

namespace {

// The path leads into the source tree, not the build directory, so regenerated expected files land
// beside the fixtures they replace.
QString FixturePath(const QString &name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/oracle/fixtures/")
           + name;
}

/// Every query the Oracle catalog routines and the field list send.
QStringList CatalogQueries()
{
    OracleEnv env;
    TRecordingMetadataProvider recorder;
    recorder.Answer(QStringLiteral("current_schema"), {"SCHEMA"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("select 1 as dummy_value from "), {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("V_$VERSION"), {"BANNER"}, {{QStringLiteral("Oracle")}})
        .Answer(QStringLiteral("ALL_USERS"), {"USERNAME"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("ALL_TAB_COLUMNS C"), {"COLUMN_NAME"})
        .Answer(QStringLiteral("from all_constraints"),
                {"owner", "constraint_name", "constraint_type", "r_owner", "r_constraint_name"})
        .Answer(QStringLiteral("from all_cons_columns"),
                {"owner", "constraint_name", "table_name", "column_name", "position"})
        .Answer(QStringLiteral("select * from"),
                {"OWNER", "TABLE_NAME", "VIEW_NAME", "SYNONYM_NAME", "TABLE_OWNER", "DB_LINK",
                 "COMMENTS"});
    TztMetadataContainer container(nullptr, &env.Context);
    // The context only borrows the recorder and the container, both locals of this function, so
    // both pointers are reset before returning.
    env.Context.SetMetadataProvider(&recorder);
    env.Context.SetMetadataContainer(&container);
    OracleIsSupportConnectedServer(&recorder);
    TSQLIdentifiersCollection names(&env.Context);
    OracleGetSchemasList(&env.Context, names, nullptr);
    OracleLoadMetadataObjects(&env.Context, &container, nullptr, nullptr);
    OracleLoadMetadataRelations(&env.Context, &container, nullptr, nullptr);
    // The name contains a quote so that the field query in the corpus carries an escaped literal.
    // No schema is set, which makes the provider ask for the current one as well.
    auto *table = new TztMetadataTable(&container, &env.Context);
    TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&env.Context, true, "O'Brien"));
    table->SetObjectName(n.get());
    container.AddObject(table);
    env.Provider.LoadObjectFields(&env.Context, table);
    // The list is copied out while the recorder still exists. Removing duplicates keeps the first
    // occurrence of each query, so the sending order is preserved.
    QStringList queries = recorder.Sent;
    queries.removeDuplicates();
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    return queries;
}

} // namespace

TEST(ORACLEStatements, WrittenAsExpectedAtEachLevelAndStillReadAsOracle)
{
    const QStringList statements = FixtureStatements(FixturePath(QStringLiteral("oracle.sql")));
    ASSERT_GE(statements.size(), 20);
    // Holds the level 10 texts in statement order, followed by the catalog texts. This order must
    // match that of originals below, because the two are paired by index.
    QStringList written;
    for (int level : {8, 9, 10}) {
        const QString name = QStringLiteral("oracle.level%1.expected").arg(level);
        OracleEnv env;
        env.Provider.SetServerVersion(level == 8 ? svOracle8
                                                 : level == 9 ? svOracle9 : svOracle10);
        // It is enough that the variable exists, even with an empty value. The file is closed at
        // the end of this block and then read back below, so in such a run the comparison is made
        // against text written moments before.
        if (qEnvironmentVariableIsSet("QB_WRITE_EXPECTED")) {
            // Regenerates the expected file from what is written now (read it before landing).
            QFile out(FixturePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (const QString &statement : statements)
                out.write((QString::fromStdString(OracleWritten(env, statement)) + '\n')
                              .toUtf8());
        }
        QFile expectedFile(FixturePath(name));
        ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << name.toStdString();
        // The file holds one result per line, so a written text must not contain a line break.
        // Skipping empty parts drops the piece after the final newline.
        const QStringList expected = QString::fromUtf8(expectedFile.readAll())
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(expected.size(), statements.size()) << name.toStdString();
        for (int i = 0; i < statements.size(); ++i) {
            // A statement that cannot be read gives a text beginning with "FAIL", which is
            // compared like any other, so expected failures are pinned by the files too.
            const QString text = QString::fromStdString(OracleWritten(env, statements[i]));
            EXPECT_EQ(text, expected[i]) << "level " << level << ": "
                                         << statements[i].toStdString();
            if (level == 10)
                written << text;
        }
    }

    // The catalog queries are Oracle too: they parse and keep their text.
    const QStringList catalog = CatalogQueries();
    ASSERT_GE(catalog.size(), 8);
    // The version is left at its default, which parses at level 10, the same level as the texts
    // already collected in written.
    OracleEnv env;
    for (const QString &sql : catalog) {
        const QString text = QString::fromStdString(OracleWritten(env, sql));
        EXPECT_FALSE(text.startsWith(QLatin1String("FAIL"))) << sql.toStdString();
        // Added even when the check above has failed, since leaving one out would shift every
        // later pair.
        written << text;
    }

    const QStringList originals = statements + catalog;
    // The reader gets all originals first and then all written texts in one call. With 20
    // statements and 8 catalog queries that makes 56 texts, and original 3 belongs with result 28
    // + 3 = 31.
    const std::vector<bool> accepted =
        OutsideReaderAccepts(originals + written, QStringLiteral("oracle"));
    ASSERT_EQ(accepted.size(), size_t(originals.size() * 2));
    int readable = 0;
    for (int i = 0; i < originals.size(); ++i) {
        // An original the reader does not accept says nothing about its written form, so that pair
        // is skipped; only losing acceptance through rewriting counts as a failure.
        if (!accepted[size_t(i)])
            continue;
        ++readable;
        EXPECT_TRUE(accepted[size_t(originals.size() + i)])
            << "the reader takes\n  " << originals[i].toStdString() << "\nbut not\n  "
            << written[i].toStdString();
    }
    // Shows how many pairs were really compared, because the loop also passes when the reader
    // accepts none of the originals.
    std::printf("[ Oracle   ] %d of %d statements read by the outside reader\n", readable,
                int(originals.size()));
}
