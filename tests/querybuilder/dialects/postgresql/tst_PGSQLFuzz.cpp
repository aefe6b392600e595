// Fixed-seed fuzzing of the PostgreSQL parser and the writers (the shared fuzz run over the
// dialect's words and the catalog scripts).

#include "PGSQLTestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

// The corpus supplies whole statements and the vocabulary single words, and the shared run gets
// both.
TEST(PGSQLFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    // This statement packs in forms specific to the dialect. In it E'\'' holds an escaped quote,
    // $q$ ' $q$ a bare one, and a line break parts 'a' from 'b', so the scanner's literal rules
    // are exercised together.
    corpus << QStringLiteral("select a[1:2], (x).f, $1, E'\\'', $q$ ' $q$, 'a'\n'b', b'01', "
                             "x::numeric(5, 2), a operator(pg_catalog.~) b, a notnull isnull, "
                             "interval '1' day to second(3) into temp x from f(1) as y "
                             "order by 1 desc nulls last limit 1 offset 2");
    corpus << CorpusQueries();
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "except",
          "intersect", "all", "distinct", "as", "on", "join", "left", "full", "outer", "inner",
          "cross", "and", "or", "not", "in", "between", "like", "ilike", "similar", "to",
          "escape", "is", "null", "notnull", "isnull", "unknown", "overlaps", "exists", "any",
          "some", "case", "when", "then", "else", "end", "cast", "extract", "interval", "year",
          "second", "time", "zone", "with", "without", "limit", "offset", "nulls", "first",
          "last", "into", "temp", "table", "operator", "count", "sum", "true", "false", "a", "t",
          "\"Q q\"", "1", "2.5", "'s'", "E'\\''", "$$x$$", "$1", "B'01'", "X'1F'", "U&'a'",
          "(", ")", ",", ".", ".*", ";", "*", "+", "-", "/", "%", "^", "||", "=", "<>", "!~*",
          "<", ">=", "::", ":", "?", "[", "]", "~", "--", "/*", "*/", "'", "\"", "$", "\n"})
        vocabulary << QString::fromUtf8(word);
    PgEnv env;
    // Keep the seed fixed, so that a failing input can be produced again.
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261217U, 3000));
}
