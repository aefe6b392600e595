// Fixed-seed fuzzing of the SQL Server parser and the writers (the shared fuzz run over T-SQL
// words and statements and the catalog scripts).

#include "MSSQLTestSupport.h"

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"

#include <gtest/gtest.h>

using namespace qbtest;

// Gathers one corpus and one vocabulary, then passes both to the shared fuzz run twice under
// different server versions. Each pass has its own environment and fixed seed, so a failing input
// can be produced again.
TEST(MSSQLFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    // This dense statement mixes "*=", read only up to 2000, with "is not unknown", read only from
    // 2005 on, so neither pass meets only constructs of its own generation.
    corpus << QStringLiteral(
        "with c (x) as (select 1) select distinct top 10 percent with ties a collate l, "
        "sum(b) over (partition by a order by b) into n.dbo.t from t with (nolock, index(i, 2)) "
        "left outer merge join containstable(u, *, N'x', 5) k on k.[key] = t.id "
        "where contains(*, 'w') and a *= b and c is not unknown and @p = ? "
        "group by all a with rollup having count_big(*) > 1 union select @@rowcount "
        "order by 1 compute sum(b) by a for xml auto, elements option (maxdop 1); go");
    corpus << CorpusQueries();
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "except",
          "intersect", "all", "distinct", "top", "percent", "with", "ties", "into", "as", "on",
          "join", "left", "right", "full", "outer", "inner", "cross", "hash", "loop", "merge",
          "and", "or", "not", "in", "between", "like", "escape", "is", "null", "unknown",
          "exists", "any", "case", "when", "then", "else", "end", "cast", "convert", "collate",
          "compute", "rollup", "cube", "for", "xml", "browse", "option", "maxdop", "nolock",
          "index", "containstable", "contains", "freetext", "openquery", "over", "partition",
          "dateadd", "go", "count", "sum", "a", "t", "[Q q]", "\"x\"", "@v", "@@", "?", ":p",
          "1", "2.5", "'s'", "N's'", "0x1F", "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";",
          "*", "+", "-", "/", "%", "&", "|", "^", "~", "=", "<>", "!=", "!<", "*=", "=*", "--",
          "/*", "*/", "'", "[", "]", "\n"})
        vocabulary << QString::fromUtf8(word);
    MSSQLEnv env;
    env.Provider.SetServerVersion(Qb::svMSSQL2000);   // "*=" read, EXCEPT refused
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261217U, 1500));
    // The version is left at its default here, so "*=" is refused and EXCEPT is read, the reverse
    // of the first pass.
    MSSQLEnv current;
    RunParserFuzz(current.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261218U, 1500));
}
