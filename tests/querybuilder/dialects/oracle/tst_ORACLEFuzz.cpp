// Fixed-seed fuzzing of the Oracle parser and the writers (the shared fuzz run over Oracle
// words and statements, with the edge-case fixture as corpus), at levels 8 and 10.

#include "ORACLETestSupport.h"

#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

// The body asserts nothing itself: a failure comes out of RunParserFuzz. Both runs share the
// corpus and vocabulary and differ in server version and seed.
TEST(ORACLEFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    // One statement chains clauses that seldom meet: analytic windows, a bind and a substitution
    // variable, CONNECT BY, a MODEL with a reference model and an iterated rule, and a closing
    // slash. Level 8 refuses WITH, as the grammar tests show, so in that run the unchanged text
    // already stops at its first word.
    corpus << QStringLiteral(
        "with q as (select a, d, m from t) select unique a, sum(m) over (partition by a order "
        "by d rows between unbounded preceding and current row) s, cast(a as varchar2(4 char)) "
        "from only (s.v@lnk) partition (p1) sample block (10) seed (3) x, table(f(1)) c "
        "left outer join (select a from u with read only) y on y.a = x.a "
        "where x.a = c.a(+) and :p = ? and &v is not null connect by nocycle prior a = d "
        "start with a = 1 group by a having count(*) > 0 model return updated rows "
        "reference r on (select a from w) dimension by (a) measures (b) ignore nav "
        "main mm partition by (a) dimension by (d) measures (m) rules upsert all sequential "
        "order iterate (3) until (m[1] > 2) (update m[d = 1, 2] order by d = 0) "
        "order siblings by a nulls first for update of x.a wait 5 with check option /");
    // Besides whole words the list holds halves of pairs: comment openers and closers, a lone
    // quote, single brackets. Joined at random they give unclosed strings and comments. The
    // newline entry is what can end a "--" comment before the text does.
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "siblings", "union",
          "minus", "intersect", "all", "distinct", "unique", "with", "as", "on", "join", "left",
          "right", "full", "outer", "inner", "cross", "only", "table", "partition",
          "subpartition", "sample", "block", "seed", "connect", "start", "prior", "nocycle",
          "model", "main", "reference", "dimension", "measures", "rules", "upsert", "update",
          "automatic", "sequential", "iterate", "until", "return", "updated", "rows", "nav",
          "ignore", "keep", "single", "for", "of", "wait", "nowait", "read", "check", "option",
          "constraint", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
          "nan", "empty", "type", "exists", "any", "some", "case", "when", "then", "else", "end",
          "cast", "interval", "year", "to", "month", "second", "extract", "substring", "over",
          "range", "unbounded", "preceding", "following", "current", "row", "rownum", "rowid",
          "level", "sysdate", "number", "varchar2", "timestamp", "zone", "count", "sum", "a",
          "t", "\"Q q\"", "@", "?", ":p", "&v", "1", "2.5", "'s'", "N's'", "0x1F",
          "{d '2001-01-01'}", "(", ")", "(+)", "[", "]", ",", ".", ".*", ";", "/", "*", "+",
          "-", "||", "=", "<>", "!=", "!<", "--", "/*", "*/", "'", "\n"})
        vocabulary << QString::fromUtf8(word);
    // The version has to be set before the run, since it decides which clauses the parser accepts.
    OracleEnv v8;
    v8.Provider.SetServerVersion(Qb::svOracle8);
    RunParserFuzz(v8.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261217U, 1200));
    // No version is set here, so this run uses the level the provider starts with.
    OracleEnv current;
    RunParserFuzz(current.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261218U, 1200));
}
