// Generated statements against the servers: each server gets statements of its own SQL from a
// seeded generator (QbQueryGenerator.h), and each is loaded into the model in every dialect of
// the server that reads it, offline and with the tables' fields, and written by GetSQL and by
// the query dialog's plain-text builder (QbNameMeaning.h). Every written text must read back
// to itself and return the rows and the column names of the statement as typed.
//
// QB_GEN_SEED sets the seed (printed with every fault), QB_GEN_COUNT the statements per server
// (300 by default), QB_GEN_ONLY one statement number of the seed, to see a fault again;
// QB_GEN_SHOW=1 prints every statement with what the server says of it as typed;
// QB_GEN_QUOTE_TABLES=1 quotes the tables' own names too (DB2's texts then differ on
// PostgreSQL, which folds names otherwise); QB_GEN_DUPLICATE_SORTS=0 keeps ORDER BY from naming
// a column twice.

#include "QbControlSupport.h"
#include "QbNameMeaning.h"
#include "QbQueryGenerator.h"

#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace qbtest;

namespace {

int EnvNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

TQueryProfile ProfileOf(const TNameServer &server)
{
    TQueryProfile profile;
    profile.Quote = server.Quote;
    profile.QuoteTableNames = EnvNumber("QB_GEN_QUOTE_TABLES", 0) != 0;
    profile.DuplicateSortKeys = EnvNumber("QB_GEN_DUPLICATE_SORTS", 1) != 0;
    switch (server.Backend->Kind) {
    case TBackend::MariaDB:
        // The mysql dialect reads neither WITH nor INTERSECT and EXCEPT; the server has no
        // FULL JOIN.
        profile.FullJoin = false;
        profile.IntersectExcept = false;
        profile.With = false;
        profile.AliasInHaving = true;
        break;
    case TBackend::SQLite:
        profile.AliasInHaving = true;
        profile.OnSeesWholeFrom = true;
        profile.OrderByAliasesOnly = true;
        break;
    case TBackend::PostgreSQL:
        break;
    }
    return profile;
}

} // namespace

TEST(QbGeneratedQueries, EveryStatementKeepsItsRowsAndNamesInEveryDialect)
{
    const std::uint64_t seed = std::uint64_t(EnvNumber("QB_GEN_SEED", 79));
    const int count = EnvNumber("QB_GEN_COUNT", 300);
    const int only = EnvNumber("QB_GEN_ONLY", -1);
    const bool show = EnvNumber("QB_GEN_SHOW", 0) != 0;
    for (TNameServer &server : NameServers()) {
        TQueryGenerator generator(ProfileOf(server));
        TNameTally tally;
        for (int i = only >= 0 ? only : 0; i < (only >= 0 ? only + 1 : count); ++i) {
            const TGeneratedQuery query = generator.Make(seed, i);
            if (show)
                std::cout << i << ": " << query.Sql.toStdString() << "\n    "
                          << AskServer(*server.Db, query.Sql, query.Ordered)
                                 .Error.section(QLatin1Char('\n'), -1)
                                 .toStdString()
                          << std::endl;
            CheckOnServer(server, query.Sql, query.Ordered, tally,
                          QStringLiteral("seed %1, statement %2").arg(seed).arg(i));
        }
        const std::string label = server.Label().toStdString();
        std::cout << "[ GENERATED] " << label << ", seed " << seed << ": "
                  << tally.Summary().toStdString() << std::endl;
        for (const QString &fault : tally.Faults)
            ADD_FAILURE() << fault.toStdString();
        EXPECT_EQ(tally.Differ + tally.Refused + tally.Unstable + tally.Failed, 0)
            << label << ", seed " << seed << " (QB_GEN_SEED=" << seed
            << " QB_GEN_ONLY=<statement> shows one): " << tally.Summary().toStdString();
        // The generator writes statements the server answers: most of them reach the model.
        if (only < 0)
            EXPECT_GE(tally.Statements * 10, count * 7)
                << label << ": the server refuses too many generated statements as typed";
    }
}
