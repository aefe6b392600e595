// Fixed-seed fuzzing of the InterBase parser and the writers (the shared fuzz run over the
// dialect's words, the live fixture's queries and the field-list query).

#include "IBTestSupport.h"

#include "tests/support/qb/QbFuzz.h"
#include "tests/support/qb/QbOutsideReader.h"

#include <gtest/gtest.h>

using namespace qbtest;

// The seeds are meant to reach syntax that only this dialect reads, while the vocabulary also
// holds broken pieces such as a lone quote, an unopened comment end and a braces escape.
TEST(IBFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus = FixtureStatements(QStringLiteral(
        TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/interbase/fixtures/interbase.sql"));
    // This check has to stay ahead of the two appended texts: they would make the list non-empty
    // and hide a fixture file that gave no statements.
    ASSERT_FALSE(corpus.isEmpty());
    // The argument contains a quote, and the handwritten query packs TRANSACTION, FIRST, SKIP, a
    // nested PLAN and FOR UPDATE into one seed.
    corpus << Qb::TztIBSyntaxProvider::FieldsQuery(QStringLiteral("O'HARA"))
           << QStringLiteral("select transaction tr first :n skip ? distinct a.b, s.f(1) x "
                             "from t a join u on a.x = u.y plan sort merge (a natural, "
                             "join (u index (i1, i2), v order o)) order by 1 for update of a.b");
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "all",
          "distinct", "as", "on", "join", "left", "right", "full", "outer", "inner", "and", "or",
          "not", "in", "between", "like", "escape", "is", "null", "exists", "singular", "any",
          "some", "containing", "starting", "with", "first", "skip", "transaction", "plan",
          "natural", "index", "sort", "merge", "for", "update", "of", "cast", "varchar",
          "double", "precision", "national", "character", "varying", "count", "sum", "true",
          "false", "user", "rdb$db_key", "a", "t", "\"Q q\"", "1", "2.5", "'s'", "0x1F",
          "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-", "/", "||", "=",
          "<>", "!=", "!<", "<", ">=", ":", "?", "~", "--", "/*", "*/", "'", "\"", "\n"})
        vocabulary << QString::fromUtf8(word);
    // Built before the run because its constructor registers the InterBase describer and its
    // Context is what the fuzzer parses with.
    IBEnv env;
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261218U, 3000));
}
