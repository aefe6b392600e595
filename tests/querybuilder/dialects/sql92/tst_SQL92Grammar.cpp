// The SQL-92 grammar: the look-ahead sets as named, and what each entry makes of the edge cases
// of names, expressions, conditions, statements, the select block, FROM, calls and data types
// (the tree's shape, or the token where the parse fails).

#include "SQL92TestSupport.h"

#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"
#include "tests/support/qb/QbGrowth.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// These numbers are the sizes of the sets of token kinds that can begin a construct. A grammar
// change that lets a construct start with a new kind, or no longer start with an old one, moves a
// number here, often in several sets at once because an expression can begin a predicate or a
// select item. Sizes do not show which kinds are inside: swapping one kind for another keeps the
// count and passes, so the shape rows further down are needed to pin the behaviour.
TEST(SQL92Grammar, LookAheadSetsAreTheNamedOnes)
{
    const TztGrammar &g = SQL92Grammar();
    // The set holds more than plain and quoted names. The identifier rows below accept Count,
    // which is also the name of an aggregate, but answer nil for order, so a keyword must belong
    // to this set to be usable as a name without quotes.
    EXPECT_EQ(g.FirstSet(spIdentifier).Count(), 9);        // IdentifierStart
    // 42 is three more than the 39 of a primary expression. The rows below read three prefix
    // operators, minus, plus and tilde, which may stand before an operand but do not begin a
    // primary themselves.
    EXPECT_EQ(g.FirstSet(spExpression).Count(), 42);       // ExpressionStart
    EXPECT_EQ(g.FirstSet(spPrimaryExpression).Count(), 39);   // PrimaryStart
    // The predicate set has one kind more than the 56 counted for the operand set below. A
    // predicate need not begin with an operand: EXISTS opens one directly, and the row with x in
    // front of EXISTS answers nil.
    EXPECT_EQ(g.FirstSet(spPredicate).Count(), 57);        // PredicateStart
    // OperandStart: the left operand (an Expression, or none) and the predicate's tail.
    TztKindSet operand = g.FirstSet(spExpression);
    // The set is a local copy, so adding to it leaves the shared grammar unchanged. Nine
    // comparison kinds and five keywords make 14, and 42 + 14 = 56 holds only if none of them
    // could already begin an expression. An overlap would make the sum smaller, because adding a
    // kind that is present changes nothing. That separation lets the parser tell from the first
    // token whether the left operand was left out, as in "= 5".
    for (int k : {sqEq, sqNe, sqNe2, sqLe, sqNotGt, sqLt, sqGe, sqNotLt, sqGt, sqIs, sqNot,
                  sqLike, sqBetween, sqIn})
        operand.Add(k);
    EXPECT_EQ(operand.Count(), 56);
    // One more than the 42 of an expression: a lone star is a select item, while it cannot begin
    // an expression, as the failing row count(distinct *) shows. Items such as "t.*" and "total =
    // a + 1" need no kind of their own, because they begin with a name.
    EXPECT_EQ(g.FirstSet(spSelectItem).Count(), 43);       // SelectItemStart
    // INTERVAL has a type syntax of its own, with fields, precisions and TO. The cast rows below
    // depend on it being accepted as the start of a data type.
    EXPECT_TRUE(g.FirstSet(spDataType).Contains(sqInterval));
}

// One input and what an entry makes of it. The rows are filled by position, so the order of the
// fields is part of the table's format: a new field belongs at the end and needs a default, or the
// existing rows would shift or stop compiling. Rows of three values take both defaults; a row that
// sets LeftOperandLogical has to spell out RequireLeftOperand before it.
struct GrammarRow
{
    // The entry decides how a failure looks. Expression and statement rows give FAIL with the
    // token and its place, while condition, identifier, name and select item rows give a bare nil.
    // An entry has to use up its whole text: "x y" is no identifier and "a, b" no single select
    // item. A statement may end in one semicolon, but in "select a from t; go" the word after it
    // is the error, at column 18.
    TEntry Entry;
    const char *Text;
    // In a shape, children stand in parentheses, properties in braces and a token's text in
    // quotes. Long shapes are split at a fixed width, often inside a word, and the language joins
    // neighbouring literals without a space: a piece ending in "C" followed by one starting with
    // "olumn" gives Column. A blank added at a seam therefore breaks the row. A failure reads
    // FAIL, token, line:column, both counted from 1, with EOF one past the text: "(a" has two
    // characters and fails at EOF 1:3.
    const char *Expected;
    // With true, a condition that lacks its left side is refused, so "= 5" gives nil. With false
    // the same text gives an OperatorBinary holding just the operator and the constant, and "is
    // not null" an IsNull without children, so code that walks such a tree must expect the left
    // operand to be absent. A complete condition such as "not x = 1" still parses with false.
    bool RequireLeftOperand = true;
    // This flag is passed on beside RequireLeftOperand. The one row that sets it, "= true",
    // expects the same tree as the row without it: a Constant with the keyword True. With a
    // required left operand the word reads differently, since in "x = true" it becomes a column
    // named true.
    bool LeftOperandLogical = false;
};

// Runs the rows through ShapeOfEntry and compares the resulting text. EXPECT_EQ does not stop the
// loop, so one run lists all rows that a grammar change has moved, and the input is printed with
// each because the shapes alone are hard to tell apart.
static void CheckRows(const std::vector<GrammarRow> &rows)
{
    // One context serves the whole table, so a row must parse the same whatever was parsed before
    // it, including rows that failed halfway.
    SQL92Env env;
    // The texts are decoded as UTF-8, so a row may hold characters outside ASCII. The columns in
    // an expected failure then count UTF-16 units, not bytes.
    for (const GrammarRow &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand, row.LeftOperandLogical),
                  row.Expected)
            << row.Text;
}

// Operators of one level group to the left: "a - b - c" is (a - b) - c. Multiplication binds
// tighter than addition, while || shares the level of +, so 'x' || 'y' + 1 adds 1 to the joined
// string. Qualified names are stored last part first: a.b.c gives c, b, a. A column takes up to
// five parts and an object four, so "select * from a.b.c.d.e" fails at the dot in column 22.
// Children need not follow the text either: ORDER BY precedes the selects, and a join's condition
// precedes its object.
TEST(SQL92Grammar, EntriesReadTheirEdgeCases)
{
    // Entry, text, the tree's shape (or where the parse fails, or nil); the search-condition
    // rows without a left operand are the criteria of the control's grid
    // (RequireLeftOperand false), the last also with LeftOperandLogical.
    CheckRows({
        {enExpression, "a - b - c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=-} C"
         "olumn(ObjectColumn(Identifier'b'))) Operator{Text=-} Column(ObjectColumn(Identifier'"
         "c')))"},
        {enExpression, "a * b / c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=*} C"
         "olumn(ObjectColumn(Identifier'b'))) Operator{Text=/} Column(ObjectColumn(Identifier'"
         "c')))"},
        {enExpression, "a + b * c",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'b')) Operator{Text=*} Column(ObjectColumn(Identifier'c"
         "'))))"},
        {enExpression, "'x' || 'y' + 1",
         "OperatorBinary(OperatorBinary(Constant(String''x'') Operator{Text=||} Constant(Strin"
         "g''y'')) Operator{Text=+} Constant(Number'1'))"},
        {enExpression, "-5",
         "OperatorPrefix(Constant(Number'5') Operator{Text=-})"},
        {enExpression, "- - x",
         "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(Identifier'x')) Operator{Text=-}) "
         "Operator{Text=-})"},
        {enExpression, "+x",
         "OperatorPrefix(Column(ObjectColumn(Identifier'x')) Operator{Text=+})"},
        {enExpression, "~ x",
         "OperatorPrefix(Column(ObjectColumn(Identifier'x')) Operator{Text=~})"},
        {enExpression, "~x",
         "Column(ObjectColumn(Identifier'~x'))"},
        {enExpression, "((a))",
         "Brackets(Brackets(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "(select 1)",
         "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Constant(Number'1'))))))"},
        {enExpression, "NULL",
         "Constant(Keyword'Null')"},
        {enExpression, "current_timestamp",
         "Constant(Keyword'Current_TimeStamp')"},
        {enExpression, "?",
         "Parameter(Symbol'?')"},
        {enExpression, "?3",
         "Parameter(Symbol'?' Number'3')"},
        {enExpression, "? 3",
         "Parameter(Symbol'?' Number'3')"},
        {enExpression, ":p",
         "Parameter(Symbol':' Identifier'p')"},
        {enExpression, ": 7",
         "Parameter(Symbol':' Number'7')"},
        {enExpression, "@p",
         "FAIL @ 1:1"},
        {enExpression, "a.b.c.d.e",
         "Column(ObjectColumn(Identifier'e' Identifier'd' Identifier'c' Identifier'b' Identifi"
         "er'a'))"},
        {enExpression, "a.b.c.d.e.f",
         "FAIL EOF 1:12"},
        {enExpression, "a..b",
         "FAIL . 1:3"},
        {enExpression, "count",
         "Column(ObjectColumn(Identifier'count'))"},
        {enExpression, "count(*)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'count'))"},
        {enExpression, "anyname(*)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'anyname'))"},
        {enExpression, "count(distinct *)",
         "FAIL * 1:16"},
        {enExpression, "COUNT(distinct x)",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'Count') ExpressionsList(Column(O"
         "bjectColumn(Identifier'x'))))"},
        {enExpression, "count(all x)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'Count') ExpressionsList(Column(O"
         "bjectColumn(Identifier'x'))))"},
        {enExpression, "sum(x)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'Sum') ExpressionsList(Column(Obj"
         "ectColumn(Identifier'x'))))"},
        {enExpression, "upper(distinct x)",
         "Aggregate{AggregateMode=1}(QualifiedName(Builtin'Upper') ExpressionsList(Column(Obje"
         "ctColumn(Identifier'x'))))"},
        {enExpression, "f()",
         "Function(QualifiedName(Identifier'f'))"},
        {enExpression, "count()",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'Count') ExpressionsList)"},
        {enExpression, "f(a = b)",
         "FAIL = 1:5"},
        {enExpression, "substring(s from 2)",
         "FunctionSubString(ExpressionsList(Column(ObjectColumn(Identifier's')) Constant(Numbe"
         "r'2')))"},
        {enExpression, "substring(s from 2 for 3)",
         "FunctionSubString(ExpressionsList(Column(ObjectColumn(Identifier's')) Constant(Numbe"
         "r'2') Constant(Number'3')))"},
        {enExpression, "substring(s, 2, 3)",
         "Function(QualifiedName(Builtin'SubString') ExpressionsList(Column(ObjectColumn(Ident"
         "ifier's')) Constant(Number'2') Constant(Number'3')))"},
        {enExpression, "case end",
         "FAIL end 1:6"},
        {enExpression, "case else 1 end",
         "FAIL else 1:6"},
        {enExpression, "case x when 1 then 'a' end",
         "CaseFunction(Column(ObjectColumn(Identifier'x')) CaseFunctionItem(Constant(Number'1'"
         ") Constant(String''a'')))"},
        {enExpression, "case when a > 1 then 'x' else 'y' end",
         "CaseFunction(Constant(String''y'') CaseFunctionItem(OperatorBinary(Column(ObjectColu"
         "mn(Identifier'a')) Operator{Text=>} Constant(Number'1')) Constant(String''x'')))"},
        {enExpression, "extract(year from d)",
         "NodesList(NodeWithList(Builtin'Extract' Symbol'(' Keyword'Year' NodeSpace{Kind=2} Ke"
         "yword'From' NodeSpace{Kind=2} Column(ObjectColumn(Identifier'd')) Symbol')'))"},
        {enExpression, "extract(second from t)",
         "NodesList(NodeWithList(Builtin'Extract' Symbol'(' Keyword'Second' NodeSpace{Kind=2} "
         "Keyword'From' NodeSpace{Kind=2} Column(ObjectColumn(Identifier't')) Symbol')'))"},
        {enExpression, "extract(timezone_minute from t)",
         "NodesList(NodeWithList(Builtin'Extract' Symbol'(' Keyword'TimeZone_Minute' NodeSpace"
         "{Kind=2} Keyword'From' NodeSpace{Kind=2} Column(ObjectColumn(Identifier't')) Symbol'"
         ")'))"},
        {enExpression, "extract(x)",
         "Function(QualifiedName(Builtin'Extract') ExpressionsList(Column(ObjectColumn(Identif"
         "ier'x'))))"},
        {enExpression, "cast(x as float(8))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Float' Sy"
         "mbol'(' Number'8' Symbol')')))"},
        {enExpression, "cast(x as int(5))",
         "FAIL ( 1:14"},
        {enExpression, "cast(x as double)",
         "FAIL ) 1:17"},
        {enExpression, "cast(x as double precision)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Double' N"
         "odeSpace{Kind=2} Keyword'Precision')))"},
        {enExpression, "cast(x as varchar)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'VarChar')"
         "))"},
        {enExpression, "cast(x as smallint)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'SmallInt'"
         ")))"},
        {enExpression, "cast(x as mytype)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeUser(QualifiedName(Identifier'mytype')))"},
        {enExpression, "cast(x as mytype(10))",
         "FAIL ( 1:17"},
        {enExpression, "cast(x as decimal(10, 2))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Decimal' "
         "Symbol'(' Number'10' Symbol',' Number'2' Symbol')')))"},
        {enExpression, "cast(x as decimal(10,))",
         "FAIL ) 1:22"},
        {enExpression, "cast(x as national character varying(20))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'National'"
         " NodeSpace{Kind=2} Keyword'Character' NodeSpace{Kind=2} Keyword'Varying' Symbol'(' N"
         "umber'20' Symbol')')))"},
        {enExpression, "cast(x as timestamp(3) with time zone)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'TimeStamp"
         "' Symbol'(' Number'3' Symbol')' NodeSpace{Kind=2} Keyword'With' NodeSpace{Kind=2} Ke"
         "yword'Time' NodeSpace{Kind=2} Keyword'Zone')))"},
        {enExpression, "cast(x as interval year(2) to month)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Interval'"
         " NodeSpace{Kind=2} Keyword'Year' Symbol'(' Number'2' Symbol')' NodeSpace{Kind=2} Nod"
         "eSpace{Kind=2} Keyword'To' NodeSpace{Kind=2} Keyword'Month')))"},
        {enExpression, "cast(x as interval second(2, 3))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Interval'"
         " NodeSpace{Kind=2} Keyword'Second' Symbol'(' Number'2' Symbol',' Number'3' Symbol')'"
         ")))"},
        {enExpression, "cast(x as interval year to second(4))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Interval'"
         " NodeSpace{Kind=2} Keyword'Year' NodeSpace{Kind=2} NodeSpace{Kind=2} Keyword'To' Nod"
         "eSpace{Kind=2} Keyword'Second' Symbol'(' Number'4' Symbol')')))"},
        {enExpression, "cast(x as interval year to second(4, 2))",
         "FAIL , 1:36"},
        {enExpression, "{d '2001-01-01'}",
         "Constant(String'{d '2001-01-01'}')"},
        {enExpression, "0x1F",
         "Constant(Number'0x1F')"},
        {enExpression, "'a' + ",
         "FAIL EOF 1:7"},
        {enExpression, "(a",
         "FAIL EOF 1:3"},
        {enCondition, "a = 1 or b = 2 or c = 3",
         "Or(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Numb"
         "er'1')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Text==} Constant"
         "(Number'2')) OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Con"
         "stant(Number'3')))"},
        {enCondition, "a = 1 and b = 2 or c = 3 and d = 4",
         "Or(And(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant("
         "Number'1')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Text==} Cons"
         "tant(Number'2'))) And(OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Te"
         "xt==} Constant(Number'3')) OperatorBinary(Column(ObjectColumn(Identifier'd')) Operat"
         "or{Text==} Constant(Number'4'))))"},
        {enCondition, "not not a = 1",
         "Not(Not(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant"
         "(Number'1'))))"},
        {enCondition, "(a = 1)",
         "Brackets(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constan"
         "t(Number'1')))"},
        {enCondition, "(a) = 1",
         "OperatorBinary(Brackets(Column(ObjectColumn(Identifier'a'))) Operator{Text==} Consta"
         "nt(Number'1'))"},
        {enCondition, "(a + b) > c",
         "OperatorBinary(Brackets(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{"
         "Text=+} Column(ObjectColumn(Identifier'b')))) Operator{Text=>} Column(ObjectColumn(I"
         "dentifier'c')))"},
        {enCondition, "a != b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=!=} Column(ObjectCo"
         "lumn(Identifier'b')))"},
        {enCondition, "a !< b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=!<} Column(ObjectCo"
         "lumn(Identifier'b')))"},
        {enCondition, "a is true",
         "nil"},
        {enCondition, "a is not null",
         "IsNull{Negated}(Column(ObjectColumn(Identifier'a')))"},
        {enCondition, "x not like 'a!%' escape '!'",
         "LikeTemplate{Predicate=Like,Negated}(Column(ObjectColumn(Identifier'x')) Constant(St"
         "ring''a!%'') Constant(String''!''))"},
        {enCondition, "x like 'a%'",
         "LikeTemplate{Predicate=Like}(Column(ObjectColumn(Identifier'x')) Constant(String''a%"
         "''))"},
        {enCondition, "x not between 1 and 2 and y = 3",
         "And(Between{Negated}(Column(ObjectColumn(Identifier'x')) Constant(Number'1') Constan"
         "t(Number'2')) OperatorBinary(Column(ObjectColumn(Identifier'y')) Operator{Text==} Co"
         "nstant(Number'3')))"},
        {enCondition, "x not in (1, 2, 3)",
         "InSet{Negated}(Column(ObjectColumn(Identifier'x')) ExpressionsList(Constant(Number'1"
         "') Constant(Number'2') Constant(Number'3')))"},
        {enCondition, "x in (select a from t)",
         "InSubQuery(Column(ObjectColumn(Identifier'x')) SubSelectStatement(SubQuerySelectExpr"
         "ession(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromCl"
         "ause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enCondition, "x in ((select a from t))",
         "InSubQuery(Column(ObjectColumn(Identifier'x')) SubSelectStatement(SubQueryExpression"
         "s(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Iden"
         "tifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))))"},
        {enCondition, "x > all (select a from t)",
         "CompWithSubQuery{Quantifier=0}(Column(ObjectColumn(Identifier'x')) Operator{Text=>} "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column("
         "ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))"
         ")))"},
        {enCondition, "x > some (select a from t)",
         "CompWithSubQuery{Quantifier=1}(Column(ObjectColumn(Identifier'x')) Operator{Text=>} "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column("
         "ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))"
         ")))"},
        {enCondition, "x > any (select a from t)",
         "CompWithSubQuery{Quantifier=2}(Column(ObjectColumn(Identifier'x')) Operator{Text=>} "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column("
         "ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))"
         ")))"},
        {enCondition, "exists (select 1 from t)",
         "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Constant(Number'1'))) FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enCondition, "x exists (select 1 from t)",
         "nil"},
        {enCondition, "contains(*, 'a')",
         "nil"},
        {enCondition, "= 5",
         "nil"},
        {enCondition, "like 'a%'",
         "nil"},
        {enCondition, "not like 'a%'",
         "nil"},
        {enCondition, "is null",
         "nil"},
        {enCondition, "not in (1)",
         "nil"},
        {enCondition, "x = true",
         "OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Column(ObjectCol"
         "umn(Identifier'true')))"},
        {enCondition, "= 5",
         "OperatorBinary(Operator{Text==} Constant(Number'5'))", false},
        {enCondition, "not like 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition, "is not null",
         "IsNull{Negated}", false},
        {enCondition, "not x = 1",
         "Not(OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Constant(Num"
         "ber'1')))", false},
        {enCondition, "= true",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false},
        {enCondition, "= false",
         "OperatorBinary(Operator{Text==} Constant(Keyword'False'))", false},
        {enCondition, "= true",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false, true},
        {enStatement, "select a from t union select b from u order by 1",
         "SelectStatement(OrderByClause(OrderByItem(Constant(Number'1'))) SubQuerySelectExpres"
         "sion(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClau"
         "se(FromObject(DatabaseObject(Identifier't')))) SubQuerySelectExpression{UnionOperato"
         "r=union}(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'b')))) From"
         "Clause(FromObject(DatabaseObject(Identifier'u')))))"},
        {enStatement, "select a from t except all select a from u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=except,UnionAll}(SelectItems(SelectItemExpress"
         "ion(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Ident"
         "ifier'u')))))"},
        {enStatement, "select a from t intersect select a from u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=intersect}(SelectItems(SelectItemExpression(Co"
         "lumn(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier'"
         "u')))))"},
        {enStatement, "(select a from t union select a from u) union select a from v",
         "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemE"
         "xpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject"
         "(Identifier't')))) SubQuerySelectExpression{UnionOperator=union}(SelectItems(SelectI"
         "temExpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseOb"
         "ject(Identifier'u'))))) SubQuerySelectExpression{UnionOperator=union}(SelectItems(Se"
         "lectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(Datab"
         "aseObject(Identifier'v')))))"},
        {enStatement, "(select a from t order by a) union select a from u",
         "FAIL order 1:18"},
        {enStatement, "select a from t order by a desc, b asc, c",
         "SelectStatement(OrderByClause(OrderByItem{Descending}(Column(ObjectColumn(Identifier"
         "'a'))) OrderByItem(Column(ObjectColumn(Identifier'b'))) OrderByItem(Column(ObjectCol"
         "umn(Identifier'c')))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Colu"
         "mn(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'"
         ")))))"},
        {enStatement, "select a from t;",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t; go",
         "FAIL go 1:18"},
        {enStatement, "select all a from t",
         "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectIte"
         "mExpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObje"
         "ct(Identifier't')))))"},
        {enStatement, "select top 5 a from t",
         "FAIL 5 1:12"},
        {enStatement, "select top from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'top')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a into x from t",
         "FAIL into 1:10"},
        {enStatement, "select a from",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause))"},
        {enStatement, "select from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseO"
         "bject(Identifier't')))))"},
        {enStatement, "select a from t where a = 1 group by a having count(*) > 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) Op"
         "eratorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Number'1'"
         ")) GroupByList(Column(ObjectColumn(Identifier'a'))) OperatorBinary(Aggregate{Aggrega"
         "teMode=0}(QualifiedName(Identifier'count')) Operator{Text=>} Constant(Number'1'))))"},
        {enStatement, "select a from t group by a where a = 1",
         "FAIL where 1:28"},
        {enStatement, "select * from a, b",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(DatabaseObject(Identifier'b')"
         "))))"},
        {enStatement, "select * from a cross join b",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindCross DatabaseObject("
         "Identifier'b')))))"},
        {enStatement, "select * from a join b on c = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindInner{ExplicitInner} "
         "OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Constant(Number'"
         "1')) DatabaseObject(Identifier'b')))))"},
        {enStatement, "select * from a inner join b on c = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindInner{ExplicitInner} "
         "OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Constant(Number'"
         "1')) DatabaseObject(Identifier'b')))))"},
        {enStatement, "select * from a left outer join b on c = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindLeft{ExplicitOuter} O"
         "peratorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Constant(Number'1"
         "')) DatabaseObject(Identifier'b')))))"},
        {enStatement, "select * from a full join b on c = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindFull OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'c')) Operator{Text==} Constant(Number'1')) DatabaseObj"
         "ect(Identifier'b')))))"},
        {enStatement, "select * from a join b join c on x = 1",
         "FAIL EOF 1:39"},
        {enStatement, "select * from a join b on x = 1 join c on y = 2",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindInner{ExplicitInner} "
         "OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Constant(Number'"
         "1')) DatabaseObject(Identifier'b')) FromObject(JoinKindInner{ExplicitInner} Operator"
         "Binary(Column(ObjectColumn(Identifier'y')) Operator{Text==} Constant(Number'2')) Dat"
         "abaseObject(Identifier'c')))))"},
        {enStatement, "select * from (a join b on x = 1)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromGroup(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindInner{Expli"
         "citInner} OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Consta"
         "nt(Number'1')) DatabaseObject(Identifier'b'))))))"},
        {enStatement, "select * from (a join b on x = 1) g",
         "FAIL g 1:35"},
        {enStatement, "select * from (select 1)",
         "FAIL EOF 1:25"},
        {enStatement, "select * from srv.db..t",
         "FAIL . 1:22"},
        {enStatement, "select * from a.b.c.d",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'd' Identifier'c' Identifier'b' Identifier'a')"
         "))))"},
        {enStatement, "select * from a.b.c.d.e",
         "FAIL . 1:22"},
        {enStatement, "with w as (select 1) select * from w",
         "FAIL with 1:1"},
        {enStatement, "select a from t where a in (select b from u where b > all (select c from v))",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) In"
         "SubQuery(Column(ObjectColumn(Identifier'a')) SubSelectStatement(SubQuerySelectExpres"
         "sion(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'b')))) FromClau"
         "se(FromObject(DatabaseObject(Identifier'u'))) CompWithSubQuery{Quantifier=0}(Column("
         "ObjectColumn(Identifier'b')) Operator{Text=>} SubSelectStatement(SubQuerySelectExpre"
         "ssion(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'c')))) FromCla"
         "use(FromObject(DatabaseObject(Identifier'v')))))))))))"},
        {enIdentifier, "Count",
         "Identifier'Count'"},
        {enIdentifier, "\"a\"\"b\"",
         "Identifier'a\"b'{CaseSensitive}"},
        {enIdentifier, "\"a.b\"",
         "Identifier'a.b'{CaseSensitive}"},
        {enIdentifier, "[x]",
         "nil"},
        {enIdentifier, "order",
         "nil"},
        {enIdentifier, "x y",
         "nil"},
        {enName, "a.b.c",
         "DatabaseObject(Identifier'c' Identifier'b' Identifier'a')"},
        {enName, "a..b",
         "nil"},
        {enName, "Count.x",
         "DatabaseObject(Identifier'x' Identifier'Count')"},
        {enSelectItem, "*",
         "SelectItemAllColumns"},
        {enSelectItem, "t.*",
         "SelectItemAllTableColumns(DatabaseObject(Identifier't'))"},
        {enSelectItem, "a + 1 as total",
         "SelectItemExpression(AliasExpressionAlias{ExplicitAs}(Identifier'total') OperatorBin"
         "ary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} Constant(Number'1')))"},
        {enSelectItem, "total = a + 1",
         "SelectItemExpression(AliasEqualsExpression(Identifier'total') OperatorBinary(Column("
         "ObjectColumn(Identifier'a')) Operator{Text=+} Constant(Number'1')))"},
        {enSelectItem, "a, b",
         "nil"},
        {enFrom, "t r",
         "FromObject(AliasObjectAlias(Identifier'r') DatabaseObject(Identifier't'))"},
        {enFrom, "(select 1) q",
         "FromQuery(AliasObjectAlias(Identifier'q') SubSelectStatement(SubQuerySelectExpressio"
         "n(SelectItems(SelectItemExpression(Constant(Number'1'))))))"},
        {enFrom, "f(1) as r",
         "FromFunction(AliasObjectAlias{ExplicitAs}(Identifier'r') DatabaseObject(Identifier'f"
         "') ExpressionsList(Constant(Number'1')))"},
    });
}

// A row holds the text, the token blamed, its position counted from 0, and its line and column
// counted from 1. On the first line the column is thus the position plus one: "select a from t
// where" has 21 characters, so the end is at position 21, column 22. Application code can use
// these numbers to place a cursor, so a shift of one is an error even when the right token is
// named.
TEST(SQL92Grammar, ParseErrorsNameTheTokenLineAndColumn)
{
    SQL92Env env;
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"selct a from t", "selct", 0, 1, 1},                     // the first token
        {"select a from t where", "EOF", 21, 1, 22},              // token k + 1
        {"select 'abc", "'abc", 7, 1, 8},                          // an unclosed string
        {"select a from t where [b]", "[", 22, 1, 23},             // no token here
        {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
        {"select /* one\r\ntwo */ a from t order", "EOF", 36, 2, 22},   // a two-line comment
        {"select a \xF0\x9F\x98\x80 b from t", "b", 12, 1, 13},   // a 4-byte character
        {"select (a from t", "from", 10, 1, 11},                   // an unclosed bracket
    });
    // The entries that answer nil, and the expression and FROM entries' own messages.
    EXPECT_EQ(ShapeOfEntry(env.Context, enExpression, QStringLiteral("a +")),
              "FAIL EOF 1:4");
    // The FROM entry reports a failure by throwing, unlike the entries that answer nil. The text
    // stops after AS, where the alias name has to follow. Another exception type is not caught
    // here and fails the test as well.
    try {
        TastPtr<TSQLFromSource> from(env.Context.ParseFromObject(QStringLiteral("t as")));
        // Reached only if the incomplete text was accepted; without this line a parser that
        // stopped throwing would pass unnoticed.
        ADD_FAILURE();
    } catch (const EztSQLError &e) {
        // The first line of the message names the entry that failed, and CR LF separates it from
        // the details. Just this heading is compared, so the wording after it may change without
        // touching the test, but the line break belongs to the expected text.
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Invalid FROM object expression\r\n")))
            << e.what();
    }
}

// Some constructs look alike until late: "(a = 1)" is a bracketed condition and "(a) = 1" a
// comparison, and the opening bracket does not tell which. A parser that reads the inside once to
// find out and once more to build the tree doubles its work with each nested level, so 20 levels
// would cost 2^20, over a million, readings of the innermost part. Run this test after a change to
// look-ahead or backtracking, because the shape rows are too short to show such growth.
TEST(SQL92Grammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    SQL92Env env;
    CheckLinearGrowth(env.Context);
}

// Checks the written SQL, where the table above checks the tree. Both are needed: "count(*)" and
// "count()" are both an Aggregate with mode 0, and differ just in the empty ExpressionsList that
// the second one has. A writer that ignored this list would turn one call into the other.
TEST(SQL92Grammar, CallsKeepDistinctAndEmptyBrackets)
{
    // A call with DISTINCT is an aggregate whatever its name (the word changes the rows), and
    // an aggregate called with "()" is not written as "(*)".
    SQL92Env env;
    // ALL is the default of an aggregate and leaves no mark in the tree, so "sum(all y)" comes
    // back as Sum(y), while DISTINCT sets AggregateMode to 1 and is written. The case of the names
    // differs too: "count(*)" keeps its spelling, but "count()" becomes Count, as in the shape
    // rows. In the second case SUBSTRING and EXTRACT must keep their keyword syntax, FROM and FOR,
    // and not turn into calls with commas, and f() must keep its empty brackets.
    const std::pair<const char *, const char *> cases[] = {
        {"select upper(distinct x), count(), count(*), sum(all y) from t",
         "Select Upper(Distinct x), Count(), count(*), Sum(y) From t"},
        {"select f(), substring(s from 2 for 3), extract(year from d) from t",
         "Select f(), SubString(s From 2 For 3), Extract(Year From d) From t"},
    };
    // No builder is passed, so the texts are in the default layout: keywords and known function
    // names with a capital, other names as typed, everything on one line. A change to those
    // defaults shows up here even if the grammar is untouched.
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(StableText(env, QString::fromUtf8(sql), nullptr).toStdString(), expected);
}
