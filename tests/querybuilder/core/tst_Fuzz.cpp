// Fixed-seed fuzzing of the test dialect's parser and the writers (the shared fuzz run of
// tests/support/qb over the test dialect's words and the catalog scripts).

#include "tests/support/qb/QbCorpus.h"
#include "QbTestSupport.h"
#include "tests/support/qb/QbFuzz.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztScanner.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

const char *const kVocabulary[] = {
    "select", "from", "where", "group", "by", "having", "order", "union", "all", "except",
    "intersect", "with", "recursive", "as", "on", "join", "left", "right", "full", "outer",
    "inner", "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
    "true", "false", "exists", "any", "some", "case", "when", "then", "else", "end", "cast",
    "limit", "offset", "into", "count", "sum", "min", "max", "distinct", "asc", "desc", "nulls",
    "first", "last", "a", "b", "t", "x1", "\"Q q\"", "`b`", "1", "2.5", "'s'", "'it''s'", "(",
    ")", ",", ".", ";", "*", "+", "-", "/", "%", "||", "=", "<>", "!=", "<", "<=", ">", ">=",
    "::", ":", "?", "[", "]", "--", "/*", "*/", "'", "\"", "\n", "\xC3\xA4", "\xF0\x9F\x98\x80"};

QStringList SmallCorpus()
{
    // Each query covers its own group of clauses, from a recursive "with" to a quoted non-ASCII
    // table name, so these constructs are in the corpus whatever the catalog scripts contain.
    return {
        QStringLiteral(
            "select a, b from t where x = 1 and y in (1, 2) order by a desc nulls first"),
        QStringLiteral("with w(c) as (select 1 union all select c + 1 from w where c < 3) "
                       "select * from w"),
        QStringLiteral("select p.*, case when q.x is null then 'n' else q.y::text end as z from "
                       "p left join (select x, y from q) q on q.x = p.x limit 5 offset 1"),
        QStringLiteral("select count(distinct a) from t group by b having sum(c) > all "
                       "(select d from u) or exists (select 1) and e like 'x%' escape '!'"),
        QStringLiteral("select ?, :p, cast(a as numeric(10,2)) from \"T\u00e4\" t cross join "
                       "f(1, 2) g where not a between 1 and 2")};
}

} // namespace

TEST(QbFuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus = SmallCorpus();
    corpus << CorpusQueries();
    QStringList vocabulary;
    // The words are UTF-8 bytes, so they go through fromUtf8; a Latin-1 conversion would turn each
    // non-ASCII word into several wrong characters.
    for (const char *word : kVocabulary)
        vocabulary << QString::fromUtf8(word);
    QbEnv env;
    // The body asserts nothing itself; judging each input is left to RunParserFuzz, which gets the
    // handwritten queries first and the catalog queries after them.
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20240611U, 3000));
}
