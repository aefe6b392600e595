// Fixed-seed fuzzing of the DB2 parser and the writers: the shared fuzz run over the fixture
// statements, DB2's own forms, the catalog scripts and a soup of DB2's words (keywords that
// are names too, registers, durations, the clauses after a fullselect).

#include "DB2GrammarEnv.h"

#include "tests/support/TestSupport.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbFixtureQueries.h"
#include "tests/support/qb/QbFuzz.h"
#include "tests/support/qb/QbOutsideReader.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qbtest;

TEST(DB2Fuzz, EveryInputEndsInATreeOrTheParseError)
{
    QStringList corpus;
    for (const TFixtureQuery &q : StandardFixtureQueries())
        corpus << QString::fromUtf8(q.Sql);
    const QDir fixtures(testsupport::SourceDir()
                        + QStringLiteral("/tests/querybuilder/dialects/db2/fixtures"));
    for (const QString &name : fixtures.entryList({QStringLiteral("*.sql")}, QDir::Files))
        corpus << FixtureStatements(fixtures.filePath(name));
    corpus << Qb::TztDB2SyntaxProvider::FieldsQuery(QStringLiteral("T'x"), QStringLiteral("S"));
    const int ownFrom = int(corpus.size());
    corpus << QStringLiteral(
        "with c (k) as (select current date + 3 days - 1 month from sysibm.sysdummy1) "
        "select distinct current timestamp, count_big(*), row_number() over (partition by a "
        "order by b desc nulls last), cast(x as decimal(5, 2)), "
        "substring(s from 1 for 2), case when a is not null then 1 else 2 end "
        "from (values (1), (2)) as v (a), table(f(1, 'x')) as g, s.t tablesample bernoulli "
        "(10) repeatable (7) where a = any ((select b from t)) and b in (select 1 from u) "
        "union all select * from s.t x "
        "order by 1 fetch first 5 rows only for read only optimize for 3 rows with ur");
    corpus << QStringLiteral("select a from t for update of a, b with rs use and keep share "
                             "locks;");
    corpus << QStringLiteral("select * from lateral return data until federated sqlstate "
                             "value '01234' sqlcode 100 within (select a from r.t) as r, "
                             "lateral (select count(*) as n from u where u.a = r.a) as l");
    TDB2GrammarEnv env;
    for (int i = ownFrom; i < corpus.size(); ++i)   // the mutations start from whole statements
        EXPECT_NO_THROW(Qb::TastPtr<Qb::TSQLSelectStatement>(
            env.Context.ParseSelectStatement(corpus[i])))
            << corpus[i].toStdString();
    corpus << CorpusQueries();
    QStringList vocabulary;
    for (const char *word :
         {"select", "from", "where", "group", "by", "having", "order", "union", "except",
          "intersect", "all", "distinct", "as", "on", "join", "left", "right", "full", "outer",
          "inner", "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
          "exists", "any", "some", "case", "when", "then", "else", "end", "cast", "substring",
          "using", "octets", "codeunits32", "with", "values", "fetch", "first", "next", "row",
          "rows", "only", "optimize", "for", "read", "update", "of", "ur", "cs", "rs", "rr",
          "lateral", "table", "tablesample", "bernoulli", "system", "repeatable", "over",
          "partition", "preceding", "following", "current", "unbounded", "date", "time",
          "timestamp", "user", "schema", "path", "days", "months", "years", "hours",
          "microseconds", "year", "second", "zone", "nulls", "last", "desc", "count",
          "count_big", "sqlstate", "within", "until", "decimal", "varchar", "char", "graphic",
          "clob", "concat", "a", "t", "s.t", "\"Q q\"", "1", "2.5", "1e3", "0x1F", "x'41'",
          "g'a'", "'s'", "{d '2001-01-01'}", "(", ")", ",", ".", ".*", ";", "*", "+", "-",
          "/", "||", "=", "<>", "^=", "!=", "<", ">=", "?", ":", "~", "--", "/*", "*/", "'",
          "\"", "\r\n"})
        vocabulary << QString::fromUtf8(word);
    // Keyword-heavy soup: every fourth keyword that is a name too, as typed in upper case.
    const std::vector<int> names = Qb::DB2NonReservedKeywords().Kinds();
    for (size_t i = 0; i < names.size(); i += 4)
        vocabulary << Qb::DB2Scanner::KeywordText(names[i]).toUpper();
    RunParserFuzz(env.Context, corpus, vocabulary, FuzzRunFromEnvironment(20261218U, 3000));
}

// Inputs the fuzzing found, each written and read again: the written text must read back to
// the same tree.
TEST(DB2Fuzz, FoundInputsReadBackAsWritten)
{
    struct Row
    {
        TEntry Entry;
        const char *Text;
        const char *Written;
    };
    // "~" before a number: DB2 reads "~1" as one name, so the operator keeps its blank (the
    // expression writer starts a leading operator with one).
    const Row rows[] = {
        {enExpression, "\x0f~\x04" "1", " ~ 1"},
        {enExpression, "~ 1 + ~ 2.5", " ~ 1 + ~ 2.5"},
        {enExpression, "a * ~ 1", "a * ~ 1"},
        {enExpression, "~1", "~1"},
        {enExpression, "~ (1)", " ~ (1)"},
        {enCondition, "~ 1 = ~ a", " ~ 1 = ~ a"},
    };
    TDB2GrammarEnv env;
    Qb::TSQLBuilderFast fast;
    for (const Row &row : rows) {
        const std::string written =
            WrittenOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text), &fast);
        EXPECT_EQ(written, row.Written) << row.Text;
        EXPECT_EQ(WrittenOfEntry(env.Context, row.Entry, QString::fromStdString(written), &fast),
                  written)
            << row.Text;
    }
}
