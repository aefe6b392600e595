// Fixed-seed fuzzing of the Access parser and the writers (the shared fuzz run over the
// dialect's words, its fixture and the catalog scripts).

#include "ACCESSTestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"
#include "tests/support/qb/QbOutsideReader.h"

#include <gtest/gtest.h>

using namespace qbtest;

// The checks themselves are made inside RunParserFuzz; this body only gathers its input.
TEST(ACCESSFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    // The path is built from the source directory macro, so the working directory does not matter,
    // but the source tree must be present.
    for (const char *file : {"access.sql", "live.sql"})
        corpus << FixtureStatements(
            QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/access/fixtures/")
            + QLatin1String(file));
    // PostgreSQL-only queries stay in, because no server runs them and a parse error is an
    // accepted outcome.
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    corpus << CorpusQueries();
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "all",
          "distinct", "distinctrow", "top", "percent", "into", "as", "on", "join", "left",
          "right", "full", "outer", "inner", "cross", "and", "or", "not", "in", "between",
          "like", "escape", "is", "null", "exists", "mod", "yes", "no", "true", "false", "date",
          "count", "sum", "avg", "a", "t", "[Q q]", "[a]]b]", "1", "2.5", "'s'", "\"s\"",
          "0x1F", "#1/1/2000#", "?[p q]", "?", ":p", "@p", "(", ")", ",", ".", ".*", "!", ";",
          "*", "+", "-", "/", "\\", "^", "&", "=", "<>", "<", ">=", "end-exec", "--", "/*",
          "*/", "'", "[", "#", "\n"})
        vocabulary << QString::fromUtf8(word);
    AccessEnv env;
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261218U, 3000));
}
