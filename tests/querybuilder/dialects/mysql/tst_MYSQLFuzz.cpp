// Fixed-seed fuzzing of the MySQL parser and writers (the shared fuzz run over the dialect's
// words and the catalog scripts), with and without ANSI quotes.

#include "MYSQLTestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

TEST(MYSQLFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus = CorpusQueries();
    // These two statements add clauses and literals to the corpus. In the second, 5--1 is a
    // subtraction of -1, since MySQL starts a comment at two dashes only when a blank or control
    // character follows.
    corpus << QStringLiteral(
        "select distinctrow high_priority sql_no_cache a into outfile 'f' fields terminated "
        "by ',' optionally enclosed by '\"' lines starting by '>' from t group by a with "
        "rollup limit 2, 3 procedure p(1) lock in share mode")
           << QStringLiteral("select group_concat(distinct a order by b separator ';'), "
                             "convert(x using utf8), interval 1 day + d, _utf8'x' collate c, "
                             "@v, ?, :p, `a``b`, 'it\\'s', 5--1 from t limit 5 offset 2");
    // Besides whole words, the list has lone quotes and comment openers, so generated texts can
    // also break off inside a string, name or comment.
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "all",
          "distinct", "distinctrow", "as", "on", "join", "left", "right", "outer", "inner",
          "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
          "exists", "any", "case", "when", "then", "else", "end", "cast", "convert", "using",
          "extract", "interval", "day", "year", "limit", "offset", "procedure", "for",
          "update", "lock", "share", "mode", "into", "outfile", "dumpfile", "fields", "lines",
          "terminated", "with", "rollup", "group_concat", "separator", "collate", "count",
          "div", "mod", "true", "a", "t", "`Q q`", "\"d q\"", "_utf8", "1", "2.5", "'s'",
          "'\\''", "0x1F", "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-",
          "/", "%", "=", "<=>", "<>", "!=", "<", ">=", ":", "?", "@v", "~", "--", "-- ", "#",
          "/*", "/*!", "*/", "'", "\"", "`", "\n"})
        vocabulary << QString::fromUtf8(word);
    MySQLEnv env;
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20241217U, 2000));
    // A second environment keeps the changed settings away from the first run.
    MySQLEnv ansi;
    ansi.Provider.SetAnsiQuotes(true);
    // Both settings change how the same inputs are cut. With backslash escapes '\'' is a complete
    // string; without them the backslash is an ordinary character, the next two quotes are a
    // doubled quote, and the string stays open. Likewise "d q" turns from a string into a name
    // under ANSI quotes.
    ansi.Provider.SetNoBackslashEscapes(true);
    RunParserFuzz(ansi.Context, corpus, vocabulary, FuzzRunFromEnvironment(20241218U, 1000));
}
