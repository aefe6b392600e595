// Fixed-seed fuzzing of the SQL-92 parser and the writers (the shared fuzz run over the
// dialect's words and the catalog scripts).

#include "SQL92TestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

// The corpus supplies whole queries and the vocabulary single tokens, both handed to the shared
// fuzz run with the SQL-92 context.
TEST(SQL92Fuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    // This query adds forms with a syntax of their own: interval ranges, EXTRACT and SUBSTRING
    // with keywords, both parameter styles and a date literal in braces.
    corpus << QStringLiteral("select cast(x as interval year(2) to month), extract(year from d), "
                             "substring(s from 1 for 2), ? , :p, {d '2001-01-01'} from t");
    corpus << CorpusQueries();
    QStringList vocabulary;
    // Single quotes, double quotes and comment marks stand alone here, so an inserted word can
    // leave a string or comment open or close one early. The line break matters as well, because
    // it ends a comment begun by two dashes.
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "except",
          "intersect", "all", "distinct", "as", "on", "join", "left", "right", "full", "outer",
          "inner", "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
          "exists", "any", "some", "case", "when", "then", "else", "end", "cast", "extract",
          "substring", "for", "interval", "year", "to", "second", "time", "zone", "with",
          "count", "sum", "true", "false", "a", "t", "\"Q q\"", "1", "2.5", "'s'", "0x1F",
          "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-", "/", "%", "||", "=",
          "<>", "!=", "!<", "<", ">=", ":", "?", "~", "end-exec", "--", "/*", "*/", "'", "\"",
          "\n"})
        vocabulary << QString::fromUtf8(word);
    // The context must outlive the run, which works on it throughout.
    SQL92Env env;
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20240612U, 3000));
}
