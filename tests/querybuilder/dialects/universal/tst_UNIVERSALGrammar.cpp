// The universal grammar: the look-ahead sets as named, and what it reads unlike SQL-92 (square
// bracket and back-quote names, "@" parameters, the date-part and LEFT/RIGHT function names,
// no EXTRACT form, a search condition as a call's first argument, an argument list even when
// empty, aggregate names as written), its parse errors and its work per token.

#include "UNIVERSALTestSupport.h"

#include "querybuilder/dialects/universal/UNIVERSALPars.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"
#include "tests/support/qb/QbGrowth.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Checks the universal parser in stages, from its look-ahead tables to the SQL written from its
// trees. The first test reads the grammar object directly. The later ones build their own
// UniversalEnv, so no test depends on the context of another. Trees are compared as one-line shape
// strings, parse errors by token and place, and written SQL as exact text. A change to the grammar
// or to the node names therefore shows up as a changed string or count here.
TEST(UNIVERSALGrammar, LookAheadSetsAreTheNamedOnes)
{
    const TztGrammar &g = UNIVERSALGrammar();
    EXPECT_EQ(g.FirstSet(spIdentifier).Count(), 11);       // IdentifierStart
    EXPECT_EQ(g.FirstSet(spExpression).Count(), 54);       // ExpressionStart
    EXPECT_EQ(g.FirstSet(spPredicate).Count(), 69);        // PredicateStart
    TztKindSet operand = g.FirstSet(spExpression);        // OperandStart
    for (int k : {ukEq, ukNe, ukNe2, ukLe, ukNotGt, ukLt, ukGe, ukNotLt, ukGt, ukIs, ukNot,
                  ukLike, ukBetween, ukIn})
        operand.Add(k);
    // The set starts with the 54 kinds that begin an expression and gains 14 operator kinds. 54 +
    // 14 = 68 holds only while none of the 14 can begin an expression itself, since adding a kind
    // already present would not raise the count.
    EXPECT_EQ(operand.Count(), 68);
    EXPECT_EQ(g.FirstSet(spSelectItem).Count(), 55);       // SelectItemStart
    EXPECT_EQ(g.FirstSet(spColumnAlias).Count(), 12);      // ColumnAliasStart
    // The counts alone would miss one kind being swapped for another, so two kinds that matter to
    // this dialect are also looked up by name.
    EXPECT_TRUE(g.FirstSet(spExpression).Contains(ukAt));
    EXPECT_TRUE(g.FirstSet(spExpression).Contains(ukMicrosecond));
}

namespace {

// One parse to check: the grammar rule to start from, the text to read, and the outcome as a
// string.
struct GrammarRow
{
    TEntry Entry;
    const char *Text;
    // Holds one of three outcomes: the shape of the tree, "nil" when the entry yields no tree, or
    // "FAIL" with the offending token and its line:column. For "f(c, a = b)" it is "FAIL = 1:8",
    // because the condition is not the first argument and the "=" stands in column 8.
    const char *Expected;
    // Matters for a condition that begins with its operator. With false, "= TRUE" gives a
    // comparison holding just the operator and the constant; with true, the same text gives "nil".
    // Rows that leave it out get true.
    bool RequireLeftOperand = true;
};

// Runs the rows in order through one shared context. A mismatch is recorded with the row's text
// and the loop goes on, so one run reports all the rows that differ.
void CheckRows(const std::vector<GrammarRow> &rows)
{
    UniversalEnv env;
    for (const GrammarRow &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand, false),
                  row.Expected)
            << row.Text;
}

} // namespace

// Pins tree shapes and failures entry by entry. Some texts appear twice or in near pairs to mark a
// border: "extract(x)" is a plain call while "extract(year from d)" fails at "from", and "year(d)"
// is a call while "year" alone fails at the end of the text.
TEST(UNIVERSALGrammar, EntriesReadTheirEdgeCases)
{
    // Reading the expected shapes: a qualified name lists its last part first, so [db].`s`."t"
    // prints t, s, db. CaseSensitive marks names that were written in quotes. Operators of equal
    // rank nest to the left, so 'x' || 'y' + 1 is the concatenation first and then the sum. The
    // FROM and FOR parts of SUBSTRING end up as the second and third items of an ordinary argument
    // list.
    CheckRows({
        // Names in every quoted form, their quotes doubled inside.
        {enIdentifier, "[a]]b]", "Identifier'a]b'{CaseSensitive}"},
        {enIdentifier, "`a``b`", "Identifier'a`b'{CaseSensitive}"},
        {enIdentifier, "\"a\"\"b\"", "Identifier'a\"b'{CaseSensitive}"},
        {enIdentifier, "count", "Identifier'count'"},
        {enName, "[db].`s`.\"t\"",
         "DatabaseObject(Identifier't'{CaseSensitive} Identifier's'{CaseSensitive} Identifier'"
         "db'{CaseSensitive})"},
        {enName, "a..t", "nil"},
        {enExpression, "a.b.c.d.e.f", "FAIL EOF 1:12"},
        // Parameters.
        {enExpression, "@p", "Parameter(Symbol'@' Identifier'p')"},
        {enExpression, "@ 7", "Parameter(Symbol'@' Number'7')"},
        {enExpression, "@[a b]", "Parameter(Symbol'@' Identifier'a b'{CaseSensitive})"},
        {enExpression, "@", "FAIL EOF 1:2"},
        {enExpression, "?2", "Parameter(Symbol'?' Number'2')"},
        {enExpression, ":p", "Parameter(Symbol':' Identifier'p')"},
        // Function-name keywords, EXTRACT only as a plain call.
        {enExpression, "left(s, 2)",
         "Function(QualifiedName(Builtin'Left') ExpressionsList(Column(ObjectColumn(Identifier"
         "'s')) Constant(Number'2')))"},
        {enExpression, "year(d)",
         "Function(QualifiedName(Builtin'Year') ExpressionsList(Column(ObjectColumn(Identifier"
         "'d'))))"},
        {enExpression, "microsecond(d)",
         "Function(QualifiedName(Builtin'Microsecond') ExpressionsList(Column(ObjectColumn(Ide"
         "ntifier'd'))))"},
        {enExpression, "extract(year from d)", "FAIL from 1:14"},
        {enExpression, "extract(x)",
         "Function(QualifiedName(Builtin'Extract') ExpressionsList(Column(ObjectColumn(Identif"
         "ier'x'))))"},
        {enExpression, "year", "FAIL EOF 1:5"},
        {enExpression, "substring(s from 2 for 3)",
         "FunctionSubString(ExpressionsList(Column(ObjectColumn(Identifier's')) Constant(Numbe"
         "r'2') Constant(Number'3')))"},
        // Arguments: a search condition first, a list even when empty.
        {enExpression, "f()", "Function(QualifiedName(Identifier'f') ExpressionsList)"},
        {enExpression, "f(a = b, c)",
         "Function(QualifiedName(Identifier'f') ExpressionsList(OperatorBinary(Column(ObjectCo"
         "lumn(Identifier'a')) Operator{Text==} Column(ObjectColumn(Identifier'b'))) Column(Ob"
         "jectColumn(Identifier'c'))))"},
        {enExpression, "f(c, a = b)", "FAIL = 1:8"},
        {enExpression, "f(exists (select 1))",
         "Function(QualifiedName(Identifier'f') ExpressionsList(Exists(SubSelectStatement(SubQ"
         "uerySelectExpression(SelectItems(SelectItemExpression(Constant(Number'1'))))))))"},
        {enExpression, "f(a)",
         "Function(QualifiedName(Identifier'f') ExpressionsList(Column(ObjectColumn(Identifier"
         "'a'))))"},
        // Aggregates keep the written name; DISTINCT is never dropped.
        {enExpression, "sum(x)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'sum') ExpressionsList(Column(Obj"
         "ectColumn(Identifier'x'))))"},
        {enExpression, "COUNT(distinct x)",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'COUNT') ExpressionsList(Column(O"
         "bjectColumn(Identifier'x'))))"},
        {enExpression, "upper(distinct x)",
         "Aggregate{AggregateMode=1}(QualifiedName(Builtin'Upper') ExpressionsList(Column(Obje"
         "ctColumn(Identifier'x'))))"},
        {enExpression, "count()",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'count') ExpressionsList)"},
        // What SQL-92 reads alike.
        {enExpression, "'x' || 'y' + 1",
         "OperatorBinary(OperatorBinary(Constant(String''x'') Operator{Text=||} Constant(Strin"
         "g''y'')) Operator{Text=+} Constant(Number'1'))"},
        {enCondition, "a is not null", "IsNull{Negated}(Column(ObjectColumn(Identifier'a')))"},
        {enCondition, "a is true", "nil"},
        {enCondition, "= TRUE", "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false},
        {enCondition, "= TRUE", "nil"},
        {enStatement, "select a from t except all select b from u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=except,UnionAll}(SelectItems(SelectItemExpress"
         "ion(Column(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Ident"
         "ifier'u')))))"},
        {enStatement, "select top 5 a from t", "FAIL 5 1:12"},
        {enStatement, "select a into x from t", "FAIL x 1:15"},
        {enStatement, "select a from t; go", "FAIL go 1:18"},
        {enFrom, "t1 join t2 on t1.a = t2.a", "FAIL join 1:4"},
        {enStatement, "select [a b] as `c` from [d].[t] x cross join `u` where @p = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpre"
         "ssionAlias{ExplicitAs}(Identifier'c'{CaseSensitive}) Column(ObjectColumn(Identifier'"
         "a b'{CaseSensitive})))) FromClause(FromObject(AliasObjectAlias(Identifier'x') Databa"
         "seObject(Identifier't'{CaseSensitive} Identifier'd'{CaseSensitive})) FromObject(Join"
         "KindCross DatabaseObject(Identifier'u'{CaseSensitive}))) OperatorBinary(Parameter(Sy"
         "mbol'@' Identifier'p') Operator{Text==} Constant(Number'1'))))"},
        {enExpression, "cast(x as interval year(2) to month)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Interval'"
         " NodeSpace{Kind=2} Keyword'Year' Symbol'(' Number'2' Symbol')' NodeSpace{Kind=2} Nod"
         "eSpace{Kind=2} Keyword'To' NodeSpace{Kind=2} Keyword'Month')))"},
        {enExpression, "cast(x as mytype(10))", "FAIL ( 1:17"},
    });
}

// Each row gives the text, the token named in the error, its position counted from 0, and its line
// and column counted from 1. On the first line the column is therefore the position plus one.
TEST(UNIVERSALGrammar, ParseErrorsNameTheTokenLineAndColumn)
{
    UniversalEnv env;
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"selct a from t", "selct", 0, 1, 1},                     // the first token
        {"select a from t where", "EOF", 21, 1, 22},              // token k + 1
        {"select 'abc", "'abc", 7, 1, 8},                          // an unclosed string
        {"select [abc from t", "[abc from t", 7, 1, 8},            // an unclosed bracket name
        {"select a from t where !b", "!", 22, 1, 23},              // no token here
        {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
        {"select /* one\r\ntwo */ a from t order", "EOF", 36, 2, 22},   // a two-line comment
        {"select a \xF0\x9F\x98\x80 b from t", "b", 12, 1, 13},   // a 4-byte character
        {"select (a from t", "from", 10, 1, 11},                   // an unclosed bracket
    });
}

TEST(UNIVERSALGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    UniversalEnv env;
    // The constructs and the limit come from the shared helper; this test supplies just the
    // dialect's context.
    CheckLinearGrowth(env.Context);
}

// Compares complete output strings, so keyword case, blanks and quotes all count.
TEST(UNIVERSALGrammar, WrittenTextsKeepWhatTheServerReads)
{
    // Names read in quotes keep the quotes they were read with (the servers behind the dialect
    // fold unquoted names each their own way), calls keep DISTINCT, "()" and a condition
    // argument; aggregates keep the written name.
    UniversalEnv env;
    // Expected differences from the input are part of the check. Keywords and built-in names take
    // the writer's case, so upper becomes Upper and year becomes Year. ALL inside an aggregate is
    // left out because it is the default and changes no result, so sum(all y) becomes sum(y). The
    // minus sign loses its blank, "- y" to "-y", while "~ x" may not.
    const std::pair<const char *, const char *> cases[] = {
        {"select upper(distinct x), count(), sum(all y), f(), f(a = 1, b) from t",
         "Select Upper(Distinct x), count(), sum(y), f(), f(a = 1, b) From t"},
        // "~x" is one name: the operator keeps its blank.
        {"select ~ x, ~x, - y from t", "Select ~ x, ~x, -y From t"},
        {"select [a b], `c``d`, \"e\", year(d), left(s, 2), @p, :q, ? from [t]",
         "Select [a b], `c``d`, \"e\", Year(d), Left(s, 2), @p, :q, ? From [t]"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(StableText(env, QString::fromUtf8(sql), nullptr).toStdString(), expected);
}
