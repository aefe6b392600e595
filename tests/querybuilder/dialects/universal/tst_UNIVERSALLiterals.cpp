// The universal dialect on the tests' servers: prefixed literals are read as one constant and
// a quoted reserved word keeps its quotes; written again, each query returns the rows of the
// original.

#include "UNIVERSALTestSupport.h"

#include "../QbLiveRoundTrip.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Sends each server's own queries through parsing and rewriting and compares the results on that
// server. The outer loop picks a query list, the inner one the usable backends of that kind, and
// each backend gets a new connection and context. A failed connection ends the whole test.
TEST(UNIVERSALLiterals, PrefixedLiteralsAndQuotedWordsReturnTheSameRows)
{
    struct Server
    {
        TBackend Kind;
        QStringList Queries;
    };
    // SQLite has hex strings only; PostgreSQL and MariaDB also national and bit strings.
    const Server servers[] = {
        {TBackend::SQLite,
         {QStringLiteral("select x'CC', X'cc', hex(X'4D41')"),
          QStringLiteral("select \"user\", \"rowid\" from (select 'u' as \"user\", 'r' as "
                         "\"rowid\") kw where \"user\" = 'u'")}},
        {TBackend::PostgreSQL,
         {QStringLiteral("select X'4D', N'abc', B'01'"),
          QStringLiteral("select \"user\" from (select 'u' as \"user\") as kw "
                         "where \"user\" = 'u'")}},
        {TBackend::MariaDB,
         {QStringLiteral("select hex(X'4D'), N'abc', B'01' + 0"),
          QStringLiteral("select `true` from (select 'x' as `true`) kw where `true` = 'x'")}},
    };
    // One list serves all the servers, though `true` occurs in the MariaDB query alone. The x'CC'
    // and X'cc' entries pin the case of the prefix and of the digits separately.
    const QStringList kept = {QStringLiteral("x'CC'"), QStringLiteral("X'cc'"),
                              QStringLiteral("X'4D41'"), QStringLiteral("X'4D'"),
                              QStringLiteral("N'abc'"), QStringLiteral("B'01'"),
                              QStringLiteral("\"user\""), QStringLiteral("\"rowid\""),
                              QStringLiteral("`true`")};
    int servedBy = 0;
    for (const Server &server : servers) {
        for (const MetaBackend *backend : UsableMetaBackends({server.Kind})) {
            std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
            ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
            UniversalEnv env;
            TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
            env.Context.SetMetadataProvider(&metadata);
            // Needs the metadata provider set above. A new provider answers for SQL Server, with
            // square brackets as quotes, until another descriptor is made current.
            env.Provider.UpdateCurrentDescriptor(&env.Context);
            EXPECT_EQ(RoundTripQueries(env.Context, *db, server.Queries, kept),
                      server.Queries.size())
                << backend->Label.toStdString();
            // The metadata object is declared after env and so destroyed first; detaching it keeps
            // the context from holding a dangling pointer.
            env.Context.SetMetadataProvider(nullptr);
            db->Disconnect();
            ++servedBy;
        }
    }
    // Without a usable server the loops do nothing, and the test would pass unchecked.
    EXPECT_GT(servedBy, 0);
}
