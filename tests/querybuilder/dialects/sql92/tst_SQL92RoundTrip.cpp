// SQL-92 on real servers: the fixture queries parse, are written in every layout, parse again
// to the same text and return the rows of the original on SQLite and PostgreSQL; the catalog
// scripts installed here parse where SQL-92 reads them, and what parses round-trips (and, for
// PostgreSQL's information schema, returns the same rows there).

#include "SQL92TestSupport.h"

#include "../QbLiveRoundTrip.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(SQL92RoundTrip, FixtureQueriesReturnTheSameRows)
{
    for (const MetaBackend *backend :
         UsableMetaBackends({TBackend::SQLite, TBackend::PostgreSQL})) {
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        SQL92Env env;
        RoundTripFixtureQueries(env.Context, *db, backend->Kind == TBackend::PostgreSQL,
                                backend->Label.toStdString().c_str());
        db->Disconnect();
    }
}

TEST(SQL92RoundTrip, CatalogScriptsParseAndRoundTrip)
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
    SQL92Env env;
    EXPECT_GT(RoundTripCatalogScripts(env.Context, postgres.get()), 0);
}
