// The test dialect end to end: what it reads, how the tree writes back, the seven entry
// points and the exact parse errors.

#include "QbTestSupport.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// One row of the round-trip table: the SQL to read and the exact text the tree must write back.
struct WriteCase
{
    const char *Sql;
    const char *Expected;   // one line, builder defaults
};

// Expected texts differ from the input wherever the tree does not keep the original spelling. A
// plain join becomes Inner Join, asc and comments vanish, avg(all b) becomes avg(b), and "? 4"
// closes up to ?4. Brackets can also appear: "a = 1 or b = 2 and c = 3" is written as "a = 1 Or (b
// = 2 And c = 3)", which shows the grouping the parser chose.
const WriteCase kWriteCases[] = {
    {"select a, b from t", "Select a, b From t"},
    {"SELECT DISTINCT a FROM t", "Select Distinct a From t"},
    {"select all a from t", "Select All a From t"},
    {"select * from t", "Select * From t"},
    {"select t.*, u.x from t, u", "Select t.*, u.x From t, u"},
    {"select a as x, b y from t z, u as w", "Select a As x, b y From t z, u As w"},
    {"select * from a join b on a.i = b.i left outer join c on c.i = b.i right join d on true "
     "full join e on 1 = 1 cross join f inner join g on g.i=a.i",
     "Select * From a Inner Join b On a.i = b.i Left Outer Join c On c.i = b.i Right Join d On "
     "True Full Join e On 1 = 1 Cross Join f Inner Join g On g.i = a.i"},
    {"select * from (a join b on a.x = b.x) join c on c.y = a.y",
     "Select * From (a Inner Join b On a.x = b.x) Inner Join c On c.y = a.y"},
    {"select * from (select 1 as a) as q (x)", "Select * From (Select 1 As a) As q(x)"},
    {"select * from generate_series(1, 3) g, f() h",
     "Select * From generate_series(1, 3) g, f() h"},
    {"select a from t where x = 1 group by a, b having count(*) > 1 order by a desc",
     "Select a From t Where x = 1 Group By a, b Having count(*) > 1 Order By a Desc"},
    {"select a from t order by a asc nulls first, b desc nulls last, c",
     "Select a From t Order By a Nulls First, b Desc Nulls Last, c"},
    {"select 1 union all select 2 except select 3 intersect select 4",
     "Select 1 Union All Select 2 Except Select 3 Intersect Select 4"},
    {"(select 1 union select 2) intersect (select 3)",
     "(Select 1 Union Select 2) Intersect (Select 3)"},
    {"select 1 union distinct select 2", "Select 1 Union Select 2"},
    {"with recursive c(n) as (select 1 union all select n + 1 from c where n < 5) select n from c",
     "With Recursive c(n) As (Select 1 Union All Select n + 1 From c Where n < 5) Select n From "
     "c"},
    {"with a as (select 1 x), b as (select x from a) select * from b",
     "With a As (Select 1 x), b As (Select x From a) Select * From b"},
    {"select (select max(x) from t) from u where exists (select 1 from v where v.a = u.a) and b "
     "in (select c from w)",
     "Select (Select max(x) From t) From u Where Exists(Select 1 From v Where v.a = u.a) And b "
     "In (Select c From w)"},
    {"select case when a > 1 then 'x' when a < 0 then 'y' else 'z' end from t",
     "Select Case When a > 1 Then 'x' When a < 0 Then 'y' Else 'z' End From t"},
    {"select case a when 1 then 2 end from t", "Select Case a When 1 Then 2 End From t"},
    {"select cast(a as varchar(20)), a::int, b::numeric(10,2)::text, c::double precision from t",
     "Select Cast(a As varchar(20)), a::int, b::numeric(10,2)::text, c::double precision From t"},
    {"select * from t where a in (1, 2) and b not between 1 and 2 and c like 'x!%' escape '!' "
     "and d is not null and e is distinct from f and g is not true",
     "Select * From t Where a In (1, 2) And b Not Between 1 And 2 And c Like 'x!%' Escape '!' "
     "And d Is Not Null And e Is Distinct From f And g Is Not True"},
    {"select * from t where a = any (select b from u) or a > all (1, 2) or a < some (3)",
     "Select * From t Where a = Any(Select b From u) Or a > All(1, 2) Or a < Some(3)"},
    {"select * from t where a = ? and b = :p and c = ?3 and d <> ? 4",
     "Select * From t Where a = ? And b = :p And c = ?3 And d <> ?4"},
    {"select \"Gr\u00f6\u00dfe\", \"a\"\"b\", \"UP\" from \"T\u00ebst\"",
     "Select \"Gr\u00f6\u00dfe\", \"a\"\"b\", UP From \"T\u00ebst\""},
    {"select `x`, \u00e4rger from t", "Select \"x\", \u00e4rger From t"},
    {"select /* one\ntwo */ a -- tail\n from t -- end", "Select a From t"},
    {"select a into b from t", "Select a Into b From t"},
    {"select a from t limit 5 offset 2", "Select a From t Limit 5 Offset 2"},
    {"select a from t limit 5", "Select a From t Limit 5"},
    {"select a from t offset 3", "Select a From t Offset 3"},
    {"select -a, - -b, +c, not x, a || b from t", "Select -a, - -b, +c, Not x, a || b From t"},
    {"select a - b - c, a + b * c, (a + b) * c from t",
     "Select a - b - c, a + b * c, (a + b) * c From t"},
    {"select count(distinct a), count(*), avg(all b), coalesce(a, b), f() from t",
     "Select count(Distinct a), count(*), avg(b), coalesce(a, b), f() From t"},
    {"select count, sum, first, last, nulls from t",
     "Select count, sum, first, last, nulls From t"},
    {"select 1.5, .5, 1e3, 'it''s', null, true, false",
     "Select 1.5, .5, 1e3, 'it''s', Null, True, False"},
    {"select a from t where (a = 1 or b = 2) and not (c = 3 and d = 4)",
     "Select a From t Where (a = 1 Or b = 2) And Not (c = 3 And d = 4)"},
    {"select a from t where a = 1 or b = 2 and c = 3",
     "Select a From t Where a = 1 Or (b = 2 And c = 3)"},
    {"select a from t;", "Select a From t"},
};

} // namespace

TEST(QbDialect, WritesWhatItReadsOnOneLine)
{
    QbEnv env;
    for (const WriteCase &c : kWriteCases) {
        const QString sql = QString::fromUtf8(c.Sql);
        // StableText already checks that the written text parses and writes to itself, so a row
        // fails either on an unstable text or on one that differs from Expected.
        const QString written = StableText(env, sql, &env.Fast);
        EXPECT_EQ(written.toStdString(), std::string(c.Expected)) << "from: " << c.Sql;
    }
}

// The gates live in the provider and are read at parse time, so the same environment gives
// different answers as the settings change. The order matters: the first check needs the starting
// level, and level 1 stays set for everything after it. OneLine turns a syntax error into text
// starting with ERROR, which is what the refusals look for.
TEST(QbDialect, GatesFollowProviderAndParserState)
{
    QbEnv env;
    // MySQL's "LIMIT offset, count" only from level 1 on.
    EXPECT_TRUE(env.OneLine(QStringLiteral("select a from t limit 2, 5")).startsWith("ERROR"));
    // The same text as in the refused case is parsed again, so the level alone makes the
    // difference.
    env.Provider.SetLevel(1);
    EXPECT_EQ(env.OneLine(QStringLiteral("select a from t limit 2, 5")).toStdString(),
              "Select a From t Limit 2, 5");
    // SELECT ... INTO refused while the provider denies it.
    env.Provider.SetDenyIntoClause(true);
    EXPECT_TRUE(env.OneLine(QStringLiteral("select a into b from t")).startsWith("ERROR"));
    // Lifts the ban so that the next refusal can only come from the LIMIT value.
    env.Provider.SetDenyIntoClause(false);
    // A LIMIT that does not fit 32 bits is refused rather than changed.
    EXPECT_TRUE(
        env.OneLine(QStringLiteral("select a from t limit 99999999999")).startsWith("ERROR"));
}

// Entry points report bad input in two ways, and callers must know which applies. Names,
// identifiers, select items and search conditions give a null pointer in the cases below, while
// expressions and FROM objects throw EztSQLError. Returned nodes belong to the caller, so each
// goes straight into a TastPtr, even where null is expected.
TEST(QbDialect, SevenEntryPoints)
{
    QbEnv env;
    TztBaseSQLContext &c = env.Context;

    // Dots split the name into parts, but the blank inside the quotes does not, so this gives
    // three parts: db, S c and t. Writing puts the quotes back around the middle one.
    TastPtr<TSQLQualifiedName> name(c.ParseQualifiedName(QStringLiteral("db.\"S c\".t")));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->PartCount(), 3);
    EXPECT_EQ(env.Write(name.get()).toStdString(), "db.\"S c\".t");
    // An empty part between two dots makes the whole name invalid; no partial name comes back.
    EXPECT_FALSE(TastPtr<TSQLQualifiedName>(c.ParseQualifiedName(QStringLiteral("a..b"))));

    TastPtr<TastNode> expression(c.ParseExpression(QStringLiteral("a + 1 > b")));
    // Checks the class of the root only, not which of the two operators ended up there.
    ASSERT_TRUE(dynamic_cast<TSQLExpressionOperatorBinary *>(expression.get()));
    EXPECT_THROW(c.ParseExpression(QStringLiteral("a +")), EztSQLError);

    TastPtr<TastNode> item(c.ParseSelectItem(QStringLiteral("t.x as y")));
    ASSERT_TRUE(dynamic_cast<TSQLSelectItemExpression *>(item.get()));
    // After "a b" is read as a column with its alias, c is left over, and an item must use up the
    // whole text.
    EXPECT_FALSE(TastPtr<TastNode>(c.ParseSelectItem(QStringLiteral("a b c"))));

    // A criteria cell: the operator comes first and the left operand is implied.
    EXPECT_FALSE(TastPtr<TastNode>(c.ParseSearchCondition(QStringLiteral("> 5"))));
    // Passing false accepts the text that the default argument has just refused, so the flag
    // decides whether a condition may lack its left operand.
    TastPtr<TastNode> criterion(c.ParseSearchCondition(QStringLiteral("> 5"), false));
    auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(criterion.get());
    ASSERT_TRUE(binary);
    // The implied operand is a null Operand, so code walking such a tree must test it before use.
    EXPECT_FALSE(binary->Operand);
    TastPtr<TastNode> between(c.ParseSearchCondition(QStringLiteral("between 1 and 2"), false));
    ASSERT_TRUE(dynamic_cast<TSQLExpressionBetween *>(between.get()));

    TastPtr<TSQLFromSource> from(c.ParseFromObject(QStringLiteral("(select 1) q")));
    ASSERT_TRUE(dynamic_cast<TSQLFromQuery *>(from.get()));
    // The second t is taken as the alias, which leaves the third as the unexpected token.
    EXPECT_THROW(c.ParseFromObject(QStringLiteral("t t t")), EztSQLError);

    TastPtr<TastTokenIdentifier> id(c.ParseIdentifier(QStringLiteral("\"a b\"")));
    ASSERT_TRUE(id);
    // Text() holds the name without its quotes; that it was quoted survives only in
    // CaseSensitive().
    EXPECT_EQ(id->Text().toStdString(), "a b");
    EXPECT_TRUE(id->CaseSensitive());
    // Blanks and comments are not skipped: the text must be exactly one identifier.
    EXPECT_FALSE(TastPtr<TastTokenIdentifier>(c.ParseIdentifier(QStringLiteral(" a"))));
    EXPECT_FALSE(TastPtr<TastTokenIdentifier>(c.ParseIdentifier(QStringLiteral("a /*x*/"))));
    // A reserved word is no identifier when bare. ParseIdentifierQuoted accepts the same word, as
    // the next test shows.
    EXPECT_FALSE(TastPtr<TastTokenIdentifier>(c.ParseIdentifier(QStringLiteral("select"))));
}

// The quoted variants accept names as a user might type them. Text that is already a valid
// identifier is taken as it stands; otherwise it is wrapped in quotes and parsed once more.
// CaseSensitive tells the two apart for unquoted input: abc stays false, while "a b" becomes true.
// For a"b the retry reads "a""b", whose doubled quote collapses again, so the text comes back
// unchanged.
TEST(QbDialect, QuotedRetriesKeepQuotesInsideNames)
{
    QbEnv env;
    TztBaseSQLContext &c = env.Context;
    const struct
    {
        const char *Text;
        const char *Parsed;
        bool CaseSensitive;
    } cases[] = {
        {"abc", "abc", false},
        {"a b", "a b", true},          // the quoted retry
        {"a\"b", "a\"b", true},        // the closing quote doubled in the retry
        {"\"x\"", "x", true},          // already quoted
        {"select", "select", true},    // a reserved word only as a quoted name
    };
    for (const auto &cs : cases) {
        TastPtr<TastTokenIdentifier> id(c.ParseIdentifierQuoted(QString::fromUtf8(cs.Text)));
        ASSERT_TRUE(id) << cs.Text;
        EXPECT_EQ(id->Text().toStdString(), cs.Parsed) << cs.Text;
        EXPECT_EQ(id->CaseSensitive(), cs.CaseSensitive) << cs.Text;
    }
    TastPtr<TSQLQualifiedName> name(
        c.ParseQualifiedNameQuoted(QStringLiteral("my \"odd\" table")));
    ASSERT_TRUE(name);
    // Has to stop the test on failure, because the cast below relies on the last part being the
    // single name token.
    ASSERT_EQ(name->PartCount(), 1);
    // The blanks and inner quotes all belong to one part, so the whole input comes back as the
    // name.
    EXPECT_EQ(static_cast<TastToken *>(name->LastPart())->Text().toStdString(),
              "my \"odd\" table");
    // Quoting does not rescue an empty text: the result is null, not a name with an empty part.
    EXPECT_FALSE(TastPtr<TSQLQualifiedName>(c.ParseQualifiedNameQuoted(QString())));
}

namespace {

// The token is the source text as written, quotes included, or EOF at the end of the input. Line
// and Column count from 1.
struct ErrorCase
{
    const char *Sql;
    const char *Token;
    int Line;
    int Column;
};

} // namespace

TEST(QbDialect, ParseErrorsNameTheTokenLineAndColumn)
{
    // The rows fix how positions are counted. "select a from t where" has 21 characters, so EOF is
    // at column 22. CR LF, a lone LF and a lone CR each end one line, and line breaks inside
    // comments count too. Columns count UTF-16 units: the emoji takes columns 9 and 10, which puts
    // the bracket at 14. An unterminated string is reported from its opening quote, with all the
    // text after it as the token.
    const ErrorCase cases[] = {
        {"", "EOF", 1, 1},
        {"selec a from t", "selec", 1, 1},
        {"select distinct , from t", ",", 1, 17},
        {"select a from t )", ")", 1, 17},
        {"select a from t where", "EOF", 1, 22},
        {"select a\r\nfrom t\r\nwhere )", ")", 3, 7},
        {"select a\nfrom )", ")", 2, 6},
        {"select a\rfrom )", ")", 2, 6},
        {"select a /* one\ntwo */ from )", ")", 2, 13},
        {"select '\U0001F600', )", ")", 1, 14},
        {"select 'abc from t", "'abc from t", 1, 8},
        {"select a from `` x", "``", 1, 15},
        {"select \"\" from t", "\"\"", 1, 8},
        {"select a from t where\n\n", "EOF", 3, 1},
    };
    QbEnv env;
    for (const ErrorCase &c : cases) {
        try {
            env.Parse(QString::fromUtf8(c.Sql));
            // Reached only if the parse did not throw; the failure is recorded and the remaining
            // rows still run.
            ADD_FAILURE() << "no error for: " << c.Sql;
        } catch (const EztSQLError &e) {
            const std::string expected =
                std::string("Invalid SELECT statement.\r\n Unexpected token \"") + c.Token
                + "\" at line " + std::to_string(c.Line) + ", pos " + std::to_string(c.Column);
            EXPECT_EQ(e.Message().toStdString(), expected) << c.Sql;
            // The parts are also checked apart from the message, since callers can read the token
            // and position without taking the text to pieces.
            EXPECT_EQ(e.TokenText().toStdString(), c.Token) << c.Sql;
            EXPECT_EQ(e.ErrorPos().Line, c.Line) << c.Sql;
            EXPECT_EQ(e.ErrorPos().Column, c.Column) << c.Sql;
        }
    }
}

// Each entry point puts its own first line before the shared token line. Errors built directly,
// without a parse, cover the forms that have no position.
TEST(QbDialect, ErrorMessagesOfTheOtherEntries)
{
    QbEnv env;
    try {
        env.Context.ParseExpression(QStringLiteral("a + * b"));
        ADD_FAILURE() << "no error";
    } catch (const EztSQLError &e) {
        EXPECT_EQ(e.Message().toStdString(),
                  "Bad expression\r\n Unexpected token \"*\" at line 1, pos 5");
        // Position is an offset from 0 while Column counts from 1, so the asterisk in "a + * b" is
        // at offset 4 and column 5.
        EXPECT_EQ(e.ErrorPos().Position, 4);
    }
    try {
        env.Context.ParseFromObject(QStringLiteral("t u v"));
        ADD_FAILURE() << "no error";
    } catch (const EztSQLError &e) {
        EXPECT_EQ(e.Message().toStdString(),
                  "Invalid FROM object expression\r\n Unexpected token \"v\" at line 1, pos 5");
    }
    // The percent signs in this token and in the plain message below must come through unchanged,
    // which proves that neither text is used as a format string.
    const EztSQLError short_ = EztSQLError::CreateForTokenText(QStringLiteral("Oops"),
                                                               QStringLiteral("x%sy"));
    EXPECT_EQ(short_.Message().toStdString(), "Oops\r\n Unexpected token \"x%sy\"");
    // No position was given, so the message ends after the token and Line is 0, a value no real
    // line has.
    EXPECT_EQ(short_.ErrorPos().Line, 0);
    const EztSQLError bare(QStringLiteral("Plain %d message"), nullptr);
    EXPECT_EQ(bare.Message().toStdString(), "Plain %d message");
    // A null second argument leaves the column at -1, which cannot be mistaken for a column
    // counted from 1.
    EXPECT_EQ(bare.ErrorPos().Column, -1);
}

// Covers a context that never had a provider. Parsing statements, expressions and conditions needs
// the dialect and fails with an exception, whereas names still work in a reduced form.
TEST(QbDialect, WithoutSyntaxProvider)
{
    TztBaseSQLContext context;
    EXPECT_THROW(context.ParseSelectStatement(QStringLiteral("select 1")), Exception);
    EXPECT_THROW(context.ParseExpression(QStringLiteral("1")), Exception);
    try {
        context.ParseSearchCondition(QStringLiteral("a = 1"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message().toStdString(), "Syntax provider is not specified");
    }
    // Names fall back to one unparsed part.
    TastPtr<TSQLQualifiedName> name(context.ParseQualifiedName(QStringLiteral("a.b c")));
    ASSERT_TRUE(name);
    // Nothing splits at the dot without a dialect, so "a.b c" stays one part, where the test
    // dialect would see a separator.
    EXPECT_EQ(name->PartCount(), 1);
    TastPtr<TastTokenIdentifier> id(context.ParseIdentifier(QStringLiteral("x y")));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Text().toStdString(), "x y");
    // The text is kept whole but not treated as quoted, unlike the quoted retry, which marks a
    // name with a blank as case-sensitive.
    EXPECT_FALSE(id->CaseSensitive());
}
