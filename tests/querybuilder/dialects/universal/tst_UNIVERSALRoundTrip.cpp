// The universal dialect on the tests' three servers: after detecting the server (its quotes
// and case rule), the fixture queries parse, are written in every layout, parse again to the
// same text and return the original's rows; the catalog scripts round-trip where they parse.

#include "UNIVERSALTestSupport.h"

#include "../QbLiveRoundTrip.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(UNIVERSALRoundTrip, FixtureQueriesReturnTheSameRowsOnEveryServer)
{
    for (const MetaBackend *backend : UsableMetaBackends(
             {TBackend::SQLite, TBackend::PostgreSQL, TBackend::MariaDB})) {
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        const bool mariadb = backend->Kind == TBackend::MariaDB;
        if (mariadb)   // the fixture queries are standard SQL: "||" joins, '"' quotes names
            db->ExecuteQuery(QStringLiteral("set session sql_mode = 'ANSI'"), qfNoResultSet);
        UniversalEnv env;
        TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
        env.Context.SetMetadataProvider(&metadata);
        env.Provider.UpdateCurrentDescriptor(&env.Context);
        EXPECT_NE(env.Provider.CurrentDescriptor()->ServerType(), ustUnknown);
        const int checked = RoundTripFixtureQueries(
            env.Context, *db, backend->Kind == TBackend::PostgreSQL,
            backend->Label.toStdString().c_str(), mariadb);
        EXPECT_GT(checked, 40) << backend->Label.toStdString();
        env.Context.SetMetadataProvider(nullptr);
        db->Disconnect();
    }
}

TEST(UNIVERSALRoundTrip, CatalogScriptsParseAndRoundTrip)
{
    std::unique_ptr<TODBCDatabase> postgres;
    for (const MetaBackend *backend : UsableMetaBackends({TBackend::PostgreSQL})) {
        postgres = backend->NewDatabase();
        ASSERT_TRUE(postgres->Connect());
        // The information schema's view bodies name its own domains and functions unqualified.
        postgres->ExecuteQuery(
            QStringLiteral("set search_path to information_schema, pg_catalog, public"),
            qfNoResultSet);
    }
    UniversalEnv env;
    // Written for PostgreSQL: its double-quoted names, its case rule.
    env.Provider.SetAutoDetectServer(false);
    env.Provider.SetPreferredServer(ustPostgreSQL);
    env.Provider.UpdateCurrentDescriptor(&env.Context);
    EXPECT_EQ(env.Provider.CurrentDescriptor()->ServerType(), ustPostgreSQL);
    EXPECT_GT(RoundTripCatalogScripts(env.Context, postgres.get()), 0);
}
