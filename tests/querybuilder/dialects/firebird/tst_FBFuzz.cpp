// Fixed-seed fuzzing of the Firebird parser and the writers (the shared fuzz run over the
// dialect's words, the fixture statements and the corpus).

#include "FBTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"
#include "tests/support/qb/QbOutsideReader.h"

#include <gtest/gtest.h>

using namespace qbtest;

// Gathers starting statements and a list of words, then passes both to the shared parser fuzz run
// once for each of two server versions, each time in a new context. Both lists are built once and
// reused, so the two runs differ only in version and seed.
TEST(FBFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    corpus << FixtureStatements(
        testsupport::SourceDir()
        + QStringLiteral("/tests/querybuilder/dialects/firebird/fixtures/firebird.sql"));
    // Puts TRANSACTION, FIRST and SKIP with parameters, nested PLAN groups, NULLS LAST and FOR
    // UPDATE OF side by side in one input.
    corpus << QStringLiteral("select transaction t first ? skip :n all a from t "
                             "plan sort merge (sort (t natural), sort ((u order ix index (a)))) "
                             "order by 1 desc nulls last for update of a;");
    corpus << CorpusQueries();
    QStringList vocabulary;
    // A lone quote or comment opener can swallow the rest of a statement, so inputs can also end
    // inside a token.
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "all",
          "distinct", "as", "on", "join", "left", "full", "outer", "inner", "and", "or", "not",
          "in", "between", "like", "similar", "to", "escape", "is", "null", "exists",
          "singular", "any", "some", "case", "when", "then", "else", "end", "cast", "extract",
          "substring", "iif", "year", "second", "with", "recursive", "first", "skip", "nulls",
          "last", "plan", "natural", "index", "sort", "merge", "transaction", "for", "update",
          "of", "containing", "starting", "count", "list", "true", "false", "user",
          "rdb$db_key", "date", "numeric", "varchar", "a", "t", "\"Q q\"", "1", "2.5", "0x1F",
          "'s'", "x'41'", "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-",
          "/", "||", "=", "<>", "!=", "!<", "<", ">=", ":", "?", "@", "~", "--", "/*", "*/",
          "'", "\"", "\n"})
        vocabulary << QString::fromUtf8(word);
    // The first version refuses CASE, derived tables and SIMILAR TO, and 2.5 reads them, so the
    // pair covers both sides of those gates.
    for (Qb::TztFirebirdVersion version : {Qb::svFirebird1, Qb::svFirebird2_5}) {
        FbEnv env;
        env.Provider.SetServerVersion(version);
        // Adding the version's value keeps the two seeds different but repeatable.
        RunParserFuzz(env.Context, corpus, vocabulary,
                      FuzzRunFromEnvironment(20261218U + unsigned(version), 1500));
    }
}
