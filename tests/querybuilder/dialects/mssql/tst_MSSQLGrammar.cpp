// The SQL Server grammar: the look-ahead sets as named, what the parser makes of the edge cases
// at each server generation (the written text, or the token where the parse fails), the
// options that refuse INTO or let a criterion stand without its left operand, the parse
// errors, and work per token that stays flat.

#include "MSSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/dialects/mssql/MSSQLPars.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// The statement as written on one line after a stable round trip, or "FAIL <token>
/// <line>:<column>".
std::string Written(MSSQLEnv &env, const QString &sql)
{
    // Only EztSQLError becomes text. Any other exception leaves this helper and fails the calling
    // test, so an unexpected kind of failure cannot pass for a refused statement.
    try {
        return StableText(env, sql, nullptr).toStdString();
    } catch (const EztSQLError &e) {
        // Lines and columns count from 1 and point at the first character of the offending token.
        // In "select order from t" the word "from" follows 13 characters, which gives "FAIL from
        // 1:14".
        return QStringLiteral("FAIL %1 %2:%3")
            .arg(e.TokenText())
            .arg(e.ErrorPos().Line)
            .arg(e.ErrorPos().Column)
            .toStdString();
    }
}

// One case of a text table. Expected holds either the rewritten statement or the FAIL string that
// Written builds, so accepted and refused texts can stand side by side in the same table.
struct TextRow
{
    TztQBServerVersionMSSQL Version;
    const char *Text;
    const char *Expected;
};

// Runs each row through Written and compares the whole string, so spacing and keyword case count
// as well as structure.
void CheckTexts(const std::vector<TextRow> &rows)
{
    for (const TextRow &row : rows) {
        // A new environment per row keeps the version and any parser state of one row from
        // reaching the next, so rows can be added or reordered freely.
        MSSQLEnv env;
        // The version has to be set before the parse, since it decides what is read: INTERSECT
        // fails at svMSSQL2000 and is written back at svMSSQLAuto.
        env.Provider.SetServerVersion(row.Version);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
        // version and text tell which row failed.
        EXPECT_EQ(Written(env, QString::fromUtf8(row.Text)), row.Expected)
            << "version " << row.Version << ": " << row.Text;
    }
}

// One case of a tree table. Unlike TextRow it starts the parser at a chosen entry, so a lone
// expression, condition or name can be tested without a SELECT around it. Expected is the printed
// shape of the tree, "nil" for texts such as "a *= b" at 2005, or a FAIL string with its position.
struct ShapeRow
{
    TztQBServerVersionMSSQL Version;
    TEntry Entry;
    const char *Text;
    const char *Expected;
    // Both flags have defaults, so most rows stop after Expected. Rows are filled by position: one
    // that sets LeftOperandLogical must also spell out RequireLeftOperand before it.
    bool RequireLeftOperand = true;
    bool LeftOperandLogical = false;
};

// Works as CheckTexts does, with a new environment for each row, but compares the tree instead of
// the written text. It therefore shows differences that the writer would hide, such as whether
// TRUE became a column or a constant.
void CheckShapes(const std::vector<ShapeRow> &rows)
{
    for (const ShapeRow &row : rows) {
        MSSQLEnv env;
        env.Provider.SetServerVersion(row.Version);
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand, row.LeftOperandLogical),
                  row.Expected)
            << "version " << row.Version << ": " << row.Text;
    }
}

} // namespace

// Pins the sizes of the sets the parser uses to decide what may come next. A grammar change that
// lets a new token begin an identifier, expression or operand alters a count here, and the number
// must then be changed knowingly.
TEST(MSSQLGrammar, LookAheadSetsAreTheNamedOnes)
{
    const TztGrammar &g = MSSQLGrammar();
    // Only the size is compared. Exchanging one token for another would leave 86 unchanged, so
    // this check does not replace the parsing tables below.
    EXPECT_EQ(g.FirstSet(mpIdentifier).Count(), 86);    // IdentifierStart
    // ExpressionStart: the named 153 and "@@" of a server variable (@@ROWCOUNT is a constant).
    EXPECT_EQ(g.FirstSet(mpExpression).Count(), 154);
    // OperandStart: the left operand (an Expression, or none) and the predicate's tail.
    TztKindSet operand = g.FirstSet(mpExpression);
    // An operand may lack its left side, so it can also begin with any token that starts a
    // predicate's tail. The 15 kinds added here must all be new to the expression set: 154 + 15 =
    // 169. If one of them could already begin an expression, the total would come out smaller.
    for (int k : {msEq, msNe, msNe2, msLe, msNotGt, msLt, msGe, msNotLt, msGt, msStar, msIs,
                  msNot, msLike, msBetween, msIn})
        operand.Add(k);
    EXPECT_EQ(operand.Count(), 169);   // the named 168 and "@@"
}

// The expected texts carry the writer's normal form: keywords in its own case, "order" in double
// quotes turned into [order], and brackets dropped where a name does not need them, as in
// [VersionMajor]. A trailing "; GO GO" is read and not written. In "a left join b left join c on
// b.y = c.y on a.x = b.x" the first ON closes the inner join, which the writer shows with
// parentheses. Refusals pin the exact token: a WITH list lacking AS fails at the second "(",
// column 17.
TEST(MSSQLGrammar, StatementsReadAndWrittenAtEachGeneration)
{
    // Generation, text, the text written back on one line (or where the parse fails).
    CheckTexts({
        // operator levels: "|" and "^" below "+", "-" and "&"
        {svMSSQLAuto, "select a | b + c, a & b * c, a ^ b | c, a + b & c from t",
         "Select a | b + c, a & b * c, a ^ b | c, a + b & c From t"},
        {svMSSQLAuto, "select a + b collate c, (a + b) collate c from t",
         "Select a + b Collate c, (a + b) Collate c From t"},
        {svMSSQLAuto, "select [order], \"order\" from t", "Select [order], [order] From t"},
        {svMSSQLAuto, "select order from t", "FAIL from 1:14"},
        {svMSSQLAuto, "select a = b + 1, 'alias' = c, t.* from t",
         "Select a = b + 1, 'alias' = c, t.* From t"},
        {svMSSQLAuto, "select $x from t", "FAIL $ 1:8"},
        // set operators: EXCEPT and INTERSECT from 2005 on, ALL only after UNION
        {svMSSQLAuto, "SELECT a FROM t UNION ALL SELECT a FROM u",
         "Select a From t Union All Select a From u"},
        {svMSSQLAuto, "SELECT a FROM t EXCEPT ALL SELECT a FROM u", "FAIL ALL 1:24"},
        {svMSSQL2000, "SELECT a FROM t INTERSECT SELECT a FROM u", "FAIL INTERSECT 1:17"},
        {svMSSQLAuto, "SELECT a FROM t INTERSECT SELECT a FROM u",
         "Select a From t Intersect Select a From u"},
        {svMSSQL2008, "SELECT a FROM t EXCEPT SELECT a FROM u",
         "Select a From t Except Select a From u"},
        // WITH, ";" and GO
        {svMSSQLAuto, "WITH c (x, 'y') AS (SELECT 1 AS x, 2 AS y) SELECT x FROM c",
         "With c(x, 'y') As (Select 1 As x, 2 As y) Select x From c"},
        {svMSSQLAuto, "WITH c (x, 'y') (SELECT 1 AS x, 2 AS y) SELECT x FROM c",
         "FAIL ( 1:17"},
        {svMSSQLAuto, "SELECT a FROM t; GO GO", "Select a From t"},
        // FOR and OPTION are kept (FOR XML changes what comes back), after COMPUTE
        {svMSSQLAuto, "SELECT a FROM t FOR XML AUTO, ELEMENTS",
         "Select a From t FOR XML AUTO, ELEMENTS"},
        {svMSSQLAuto, "SELECT a FROM t FOR BROWSE", "Select a From t FOR BROWSE"},
        {svMSSQLAuto, "SELECT a FROM t FOR XML AUTO, ELEMENTS, XMLDATA", "FAIL XMLDATA 1:41"},
        {svMSSQLAuto, "SELECT a FROM t OPTION (FAST 10, MAXDOP 1, HASH JOIN)",
         "Select a From t OPTION (FAST 10, MAXDOP 1, HASH JOIN)"},
        {svMSSQLAuto, "SELECT a FROM t OPTION ()", "FAIL ) 1:25"},
        {svMSSQLAuto,
         "SELECT a, b FROM t ORDER BY a COMPUTE SUM(a), AVG(b) BY a FOR XML RAW OPTION (FAST 1)",
         "Select a, b From t Order By a Compute Sum(a), Avg(b) By a FOR XML RAW OPTION (FAST 1)"},
        {svMSSQLAuto, "SELECT a, b FROM t COMPUTE COUNT_BIG(a)", "FAIL COUNT_BIG 1:28"},
        // the select block: TOP, INTO, GROUP BY ALL / WITH
        {svMSSQLAuto, "SELECT TOP 10 PERCENT WITH TIES a FROM t ORDER BY a",
         "Select Top 10 Percent With Ties a From t Order By a"},
        {svMSSQLAuto, "SELECT TOP 5 a FROM t", "Select Top 5 a From t"},
        {svMSSQLAuto, "SELECT top FROM t", "FAIL FROM 1:12"},
        {svMSSQLAuto, "SELECT a INTO n.dbo.t FROM u", "Select a Into n.dbo.t From u"},
        {svMSSQLAuto, "SELECT a, COUNT(*) FROM t GROUP BY ALL a WITH ROLLUP",
         "Select a, COUNT(*) From t Group By All a With Rollup"},
        {svMSSQLAuto, "SELECT a, COUNT(*) FROM t GROUP BY a WITH CUBE",
         "Select a, COUNT(*) From t Group By a With Cube"},
        // calls: DISTINCT is never dropped, "()" stays empty
        {svMSSQLAuto,
         "select CHAR(65), DISTINCT(x), COUNT(DISTINCT (x)), upper(distinct x), count(), "
         "count(*) from t",
         "Select Char(65), Distinct(x), Count(Distinct (x)), upper(Distinct x), Count(), "
         "count(*) From t"},
        {svMSSQLAuto,
         "select cast(x as varchar(50)), cast(x as [int]), cast(x as dbo.MyType), "
         "convert(char, x), convert(national character varying(20), x, 120), "
         "cast(x as double precision), cast(x as binary varying) from t",
         "Select Cast(x As varchar(50)), Cast(x As [int]), Cast(x As dbo.MyType), "
         "Convert(char,x), Convert(National Character Varying(20),x,120), "
         "Cast(x As Double Precision), Cast(x As Binary Varying) From t"},
        {svMSSQLAuto, "select cast(x as decimal(10,)) from t", "FAIL ) 1:29"},
        {svMSSQLAuto, "select datediff(day, a, b), dateadd(mm, 1, a), datepart(yy, a) from t",
         "Select DateDiff(day, a, b), DateAdd(mm, 1, a), DatePart(yy, a) From t"},
        {svMSSQLAuto,
         "select row_number() over (partition by a order by b desc), "
         "sum(x) over (partition by a) from t",
         "Select Row_Number() Over (Partition By a Order By b Desc), "
         "Sum(x) Over (Partition By a) From t"},
        // table hints, kept in their fixed spelling; join hints read and not kept
        {svMSSQLAuto, "select * from t with (nolock)", "Select * From t With(NoLock)"},
        {svMSSQLAuto, "select * from t with (NOLOCK, ROWLOCK)",
         "Select * From t With(NoLock, RowLock)"},
        {svMSSQLAuto,
         "select * from t with (INDEX(1)), u with (index(ix_a, 2)), v with (index = ix_a)",
         "Select * From t With(Index(1)), u With(Index(ix_a, 2)), v With(Index=ix_a)"},
        {svMSSQLAuto, "select * from t with (INDEX(a, b, c))", "FAIL , 1:33"},
        {svMSSQLAuto, "select * from t x with (TABLOCKX)", "Select * From t x With(TabLockX)"},
        {svMSSQLAuto, "select * from t with (TABLOCKX) x", "FAIL x 1:33"},
        {svMSSQLAuto, "select * from t with ()", "FAIL ) 1:23"},
        {svMSSQLAuto, "select * from t with (noexpand)", "FAIL noexpand 1:23"},
        {svMSSQLAuto, "select * from a LEFT OUTER MERGE JOIN b ON c = d",
         "Select * From a Left Outer Merge Join b On c = d"},
        {svMSSQLAuto, "select * from a HASH JOIN b ON c = d",
         "Select * From a HASH Join b On c = d"},
        {svMSSQLAuto, "select * from a inner loop join b on a.x = b.x cross join c, d",
         "Select * From a Inner Loop Join b On a.x = b.x Cross Join c, d"},
        // Server variables are constants, written as read; "@@" of a FROM function is kept.
        {svMSSQLAuto, "select @@rowcount, @@VERSION, @@identity + 1, @@textsize from t",
         "Select @@rowcount, @@VERSION, @@identity + 1, @@textsize From t"},
        {svMSSQLAuto, "SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]",
         "Select (@@microsoftversion / 0x1000000) & 0xff As VersionMajor"},
        {svMSSQLAuto, "select @@ from t", "FAIL from 1:11"},
        {svMSSQLAuto, "select ~ w, ~w from t", "Select ~ w, ~w From t"},
        {svMSSQLAuto, "select * from @@f(1) x", "Select * From @@f(1) x"},
        // FROM sources of their own
        {svMSSQLAuto,
         "select * from containstable(t, *, 'x') k, freetexttable(t, c, N'y', 10) as m",
         "Select * From ContainsTable(t,*,'x') k, FreeTextTable(t,c,N'y',10) As m"},
        {svMSSQLAuto,
         "select * from openquery(srv, 'select 1') q, dbo.f(1, 2) g, (select 1 as a) d (x)",
         "Select * From OpenQuery(srv, 'select 1') q, dbo.f(1, 2) g, (Select 1 As a) d(x)"},
        {svMSSQLAuto, "select * from a left join b left join c on b.y = c.y on a.x = b.x",
         "Select * From a Left Join (b Left Join c On b.y = c.y) On a.x = b.x"},
        {svMSSQLAuto,
         "select a from t where a = any (select b from u) and exists (select 1) and "
         "c like 'x%' escape '\\' and d not between 1 and 2 and e in (1, 2)",
         "Select a From t Where a = Any(Select b From u) And Exists(Select 1) And "
         "c Like 'x%' Escape '\\' And d Not Between 1 And 2 And e In (1, 2)"},
    });
}

// Name parts are stored last part first, so "db..t.c" gives c, t, an empty part and db. An object
// name holds at most four parts here: "a...d" is read and "a....e" gives nil. In a column the part
// just before the name may not be empty, so "a..c" is taken as the start of a longer name and
// fails at the end of its 4 characters, column 5.
TEST(MSSQLGrammar, EntriesMakeTheNodesOfTheDialect)
{
    // Shapes show values after normalisation. The doubled bracket in "[a]]b]" becomes the single
    // one of the name a]b, and "* =" with a blank inside gives the same operator text as "*=".
    // Strings keep their N prefix and quotes, while a parameter splits into its marker and its
    // name.
    CheckShapes({
        {svMSSQLAuto, enExpression, "IDENTITYCOL", "Constant(Keyword'IdentityCol')"},
        {svMSSQLAuto, enExpression, "t.IDENTITYCOL",
         "Column(ObjectColumn(Keyword'IdentityCol' Identifier't'))"},
        {svMSSQLAuto, enExpression, "ROWGUIDCOL", "Column(ObjectColumn(Keyword'RowGUIDCol'))"},
        {svMSSQLAuto, enExpression, "N'abc'", "Constant(String'N'abc'')"},
        {svMSSQLAuto, enExpression, "{d '2001-01-01'}", "Constant(String'{d '2001-01-01'}')"},
        {svMSSQLAuto, enExpression, "0x1F", "Constant(Number'0x1F')"},
        {svMSSQLAuto, enExpression, "?", "Parameter(Symbol'?')"},
        {svMSSQLAuto, enExpression, "?p", "Parameter(Symbol'?' Token'p')"},
        {svMSSQLAuto, enExpression, ":p", "Parameter(Symbol':' Token'p')"},
        {svMSSQLAuto, enExpression, "@p", "Parameter(Symbol'@' Token'p')"},
        {svMSSQLAuto, enExpression, "@[a b]", "Parameter(Symbol'@' Token'[a b]')"},
        {svMSSQLAuto, enExpression, "[a]]b]",
         "Column(ObjectColumn(Identifier'a]b'{CaseSensitive}))"},
        {svMSSQLAuto, enExpression, "x COLLATE SQL_Latin1_General_CP1_CI_AS",
         "Column(TMSSQLExpressionItemExtender(TMSSQLCollate(Identifier'SQL_Latin1_General_CP1_"
         "CI_AS')) ObjectColumn(Identifier'x'))"},
        // "*=" and "=*" up to 2000 only; IS TRUE / UNKNOWN from 2005 on
        {svMSSQL2000, enCondition, "a *= b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=*=} Column(ObjectCo"
         "lumn(Identifier'b')))"},
        {svMSSQL2000, enCondition, "a * = b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=*=} Column(ObjectCo"
         "lumn(Identifier'b')))"},
        {svMSSQL7, enCondition, "a =* b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==*} Column(ObjectCo"
         "lumn(Identifier'b')))"},
        {svMSSQLAuto, enCondition, "a *= b", "nil"},
        {svMSSQL2005, enCondition, "a *= b", "nil"},
        {svMSSQL2008, enCondition, "a =* b", "nil"},
        {svMSSQL2000, enCondition, "a IS TRUE", "nil"},
        {svMSSQL2005, enCondition, "a IS TRUE", "IsTrue(Column(ObjectColumn(Identifier'a')))"},
        {svMSSQL2005, enCondition, "a IS NOT UNKNOWN",
         "IsUnknown{Negated}(Column(ObjectColumn(Identifier'a')))"},
        // Empty name parts: before any "." of a column, before the last of an object.
        {svMSSQLAuto, enExpression, "db..t.c",
         "Column(ObjectColumn(Identifier'c' Identifier't' Identifier'' Identifier'db'))"},
        {svMSSQLAuto, enExpression, "..t.c",
         "Column(ObjectColumn(Identifier'c' Identifier't' Identifier'' Identifier''))"},
        {svMSSQLAuto, enExpression, "a..c", "FAIL EOF 1:5"},
        {svMSSQLAuto, enExpression, ".c", "FAIL EOF 1:3"},
        {svMSSQLAuto, enName, "a...d",
         "DatabaseObject(Identifier'd' Identifier'' Identifier'' Identifier'a')"},
        {svMSSQLAuto, enName, ".t", "DatabaseObject(Identifier't' Identifier'')"},
        {svMSSQLAuto, enName, "a....e", "nil"},
        {svMSSQLAuto, enCondition, "CONTAINS(*, 'a')",
         "FulltextSearchItem(Keyword'Contains' String''a'')"},
        {svMSSQLAuto, enCondition, "FREETEXT(t.c, N'b')",
         "FulltextSearchItem(Keyword'FreeText' ObjectColumn(Identifier'c' Identifier't') Strin"
         "g'N'b'')"},
    });
}

// Covers settings that change what the same grammar accepts: a provider option in the first block,
// then the two left operand flags passed with each shape row.
TEST(MSSQLGrammar, OptionsRefuseIntoAndLetCriteriaStandAlone)
{
    {
        // The block limits this environment to the INTO checks. CheckShapes below builds its own
        // environments, so the deny setting does not reach those rows.
        MSSQLEnv env;
        env.Provider.SetDenyIntoClause(true);
        // The refusal is reported at INTO itself, which follows the 9 characters of "SELECT a ",
        // hence column 10. The same text is accepted in the grammar table above, where the option
        // is not set.
        EXPECT_EQ(Written(env, QStringLiteral("SELECT a INTO n.dbo.t FROM u")), "FAIL INTO 1:10");
        // Parsing again in the same environment shows that the option blocks only the INTO clause,
        // and that a refused statement does not spoil the next parse.
        EXPECT_EQ(Written(env, QStringLiteral("SELECT a FROM u")), "Select a From u");
    }
    // A criterion of the control's grid: without its left operand; "= TRUE" only for a
    // logical column.
    CheckShapes({
        {svMSSQLAuto, enCondition, "> 5", "nil", true, false},
        // TRUE is a name unless the column is logical
        {svMSSQLAuto, enCondition, "= TRUE",
         "OperatorBinary(Operator{Text==} Column(ObjectColumn(Identifier'TRUE')))", false,
         false},
        {svMSSQLAuto, enCondition, "= TRUE", "OperatorBinary(Operator{Text==} Constant(Keyword'"
         "True'))", false, true},
        {svMSSQLAuto, enCondition, "> 5", "OperatorBinary(Operator{Text=>} Constant(Number'5'))",
         false, false},
        {svMSSQLAuto, enCondition, "IS NULL", "IsNull", false, false},
    });
}

// Positions matter to whoever marks the error in an editor, so the offset is pinned together with
// line and column. The offset counts from 0 while line and column count from 1.
TEST(MSSQLGrammar, ParseErrorsNameTheTokenLineAndColumn)
{
    // One environment serves all rows, so every row after the first also checks that a failed
    // parse leaves nothing behind that would shift the next position.
    MSSQLEnv env;
    // Each row gives the text, the token, then offset, line and column. An error at the end of
    // input lies just past the last character: the 21 characters of "select a from t where" give
    // offset 21, column 22. CR and LF count as two in the offset but as one line break, so the ")"
    // at offset 42, on a line starting at offset 35, stands in column 8. The 4-byte character
    // counts as two UTF-16 units, which puts "b" at offset 12 instead of 11.
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"selct a from t", "selct", 0, 1, 1},                         // the first token
        {"select a from t where", "EOF", 21, 1, 22},                  // token k + 1
        {"select 'abc", "'abc", 7, 1, 8},                              // an unclosed string
        {"select [abc from t", "[abc from t", 7, 1, 8},                // an unclosed bracket
        {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
        {"select /* one\r\ntwo */ a from t order", "EOF", 36, 2, 22},  // a two-line comment
        {"select a \xF0\x9F\x98\x80 b from t", "b", 12, 1, 13},        // a 4-byte character
        {"select (a from t", "from", 10, 1, 11},
    });
}

TEST(MSSQLGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    // The version stays at its default, so the growth is checked on the paths of svMSSQLAuto,
    // where "*=" is not read. The measuring and its limits belong to the shared helper, and this
    // test supplies only the dialect.
    MSSQLEnv env;
    CheckLinearGrowth(env.Context);
}
