// Fixed-seed fuzzing of the universal parser and the writers (the shared fuzz run over the
// dialect's words and the catalog scripts).

#include "UNIVERSALTestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

// Assembles seed statements and a list of loose words, then passes both with one universal context
// to the shared fuzz run. The seeds are the standard fixture queries, one dense hand-written
// statement and the corpus queries. The words cover keywords, names, literals, operators and bare
// delimiters. The context is built once and serves the whole run.
TEST(UNIVERSALFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    // Packs the constructs that set this dialect apart into one seed, among them a condition as
    // first argument and each quoted name form.
    corpus << QStringLiteral("select cast(x as interval year(2) to month), year(d), left(s, 2), "
                             "f(a = b, c), substring(s from 1 for 2), ?, :p, @q, [a b], `c`, "
                             "{d '2001-01-01'} from [t] x cross join `u`");
    corpus << CorpusQueries();
    QStringList vocabulary;
    // The lone quotes, the open bracket and the comment marks are here on purpose: they can leave
    // a token unclosed, where a scanner meets the end of the text.
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "except",
          "intersect", "all", "distinct", "as", "on", "join", "left", "right", "full", "outer",
          "inner", "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
          "exists", "any", "some", "case", "when", "then", "else", "end", "cast", "extract",
          "substring", "for", "interval", "year", "microsecond", "to", "second", "time", "zone",
          "with", "count", "sum", "true", "false", "a", "t", "\"Q q\"", "[b]]c]", "`d``e`", "1",
          "2.5", "'s'", "0x1F", "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-",
          "/", "%", "||", "=", "<>", "!=", "!<", "<", ">=", ":", "?", "@", "~", "--", "/*", "*/",
          "'", "\"", "[", "`", "\n"})
        vocabulary << QString::fromUtf8(word);
    UniversalEnv env;
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20240613U, 3000));
}
