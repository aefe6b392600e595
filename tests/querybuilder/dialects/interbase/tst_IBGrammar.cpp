// The InterBase grammar: what each entry makes of the edge cases of names, expressions,
// conditions (criteria cells both ways), statements, the select block, FROM, the access plan,
// calls and data types (the tree's shape, or the token where the parse fails), the errors'
// token, line and column, and the work per token.

#include "IBTestSupport.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// One expectation of the grammar table: Text is parsed from the production Entry, and the result,
// turned into one string, must equal Expected in full. The rows are brace-initialised by position,
// so a new field belongs at the end and needs a default, or the existing rows would shift or stop
// compiling. RequireLeftOperand sits last for that reason: the condition rows for criteria cells
// write false after the shape, and rows that leave it out get true.
struct GrammarRow
{
    // The starting production matters as much as the text. The word count read by enExpression
    // gives a Column around an ObjectColumn, while enIdentifier gives the bare Identifier. The
    // word select is a complete statement with an empty SelectItems for enStatement, yet
    // enIdentifier answers nil because a keyword is no plain name. Likewise enName accepts t but
    // answers nil for t.u, so it takes an unqualified name only.
    TEntry Entry;
    // Decoded as UTF-8 and parsed as it stands, trailing blanks included: "a + " is four
    // characters long, so its missing operand is reported as EOF at column 5. Quotes come out
    // differently by kind. A quoted identifier loses its outer quotes and has doubled ones
    // reduced, so "x""y" is dumped as x"y with CaseSensitive, while a string constant keeps its
    // source spelling, so 'it''s' is dumped with both the outer and the doubled quotes.
    const char *Text;
    // One of three forms: a tree, "FAIL token line:column", or "nil" when the entry yields no node
    // without raising an error. In a tree, settings stand in braces, children in parentheses.
    // Children follow the node's own order, not the text's: ORDER BY is dumped ahead of the select
    // it sorts, a prefix operator after its operand, and t.b as b, then t. The long literals are
    // cut at a fixed width, even inside words, and the compiler joins them, so a blank at a seam
    // is part of the expected string.
    const char *Expected;
    // With true, "> 5" answers nil; with false it becomes an OperatorBinary holding just the
    // operator and the 5, with no left child. The flag also changes what words mean. In a cell "=
    // true" gives the constant True, but "a = true" as a full condition compares a with a column
    // called true. Negation is not uniform either: "not like 'a%'" in a cell sets Negated on the
    // LikeTemplate, while "not containing 'x'" is wrapped in a separate Not node.
    bool RequireLeftOperand = true;
};

// Runs the table from top to bottom through a single environment. A mismatch is recorded with
// EXPECT_EQ, which does not leave the function, so one run lists all the rows that a grammar
// change has moved. An ASSERT here would stop at the first of them and hide the rest. Because the
// rows share a context, a row also shows whether parsing still works after the failing texts ahead
// of it, such as the second semicolon in the third row.
void CheckRows(const std::vector<GrammarRow> &rows)
{
    // Must exist before the first dump, as its constructor registers the describer that prints the
    // InterBase settings; without it the braces after the plan nodes would be missing and those
    // rows would fail. The kinds are printed as numbers, which ties the rows to their values. For
    // PlanKind a bare PLAN gives 0, JOIN 1, MERGE 2, SORT 3 and SORT MERGE 4; for AccessKind
    // NATURAL gives 0, INDEX 1 and ORDER 2. Renumbering either means changing the expected shapes.
    IBEnv env;
    // Every mismatch is reported at this same source position, so the row's text is added to the
    // message to identify it. The text alone is not unique: "> 5" and five other conditions stand
    // in the table twice, once as a cell and once as a full condition. The expected value tells
    // the two apart, since the full condition expects nil and the cell expects a tree.
    for (const GrammarRow &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
}

} // namespace

// Several rows fix which construct owns a clause. FIRST, SKIP, TRANSACTION and PLAN all land in
// one extender at the front of their select, even though PLAN is written after FROM. SKIP needs
// FIRST ahead of it, so "select skip 20" fails at column 8. FOR UPDATE belongs to the outer
// statement, and a subquery stops at "for". In "t join u join v on c1 = 1 on c2 = 2" the first ON
// closes the inner pair, so u and v form a FromGroup that c2 = 2 joins to t.
TEST(IBGrammar, EntriesReadTheirEdgeCases)
{
    // Entry, text, the tree's shape (or where the parse fails, or nil); the rows marked false
    // are criteria cells (RequireLeftOperand false), where a condition may begin with its
    // operator; the same texts fail or answer nil in full conditions.
    CheckRows({
        {enStatement, "select a from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t;",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t;;",
         "FAIL ; 1:17"},
        {enStatement, "select first 10 skip 20 distinct a from t",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(SubQue"
         "ryFirstSkipClause(Constant(Number'10') Constant(Number'20'))) SubQuerySelectModeDistin"
         "ct SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClause(F"
         "romObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select skip 20 a from t",
         "FAIL skip 1:8"},
        {enStatement, "select first 5 skip 10 a from t",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(SubQue"
         "ryFirstSkipClause(Constant(Number'5') Constant(Number'10'))) SelectItems(SelectItemExp"
         "ression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Ide"
         "ntifier't')))))"},
        {enStatement, "select first :n a from t",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(SubQue"
         "ryFirstSkipClause(Parameter(Symbol':' Identifier'n'))) SelectItems(SelectItemExpressio"
         "n(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifie"
         "r't')))))"},
        {enStatement, "select first (5+5) all a from t",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(SubQue"
         "ryFirstSkipClause(Brackets(OperatorBinary(Constant(Number'5') Operator{Text=+} Constan"
         "t(Number'5'))))) SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectC"
         "olumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select transaction tr first ? a from t",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(Identi"
         "fier'tr' SubQueryFirstSkipClause(Parameter(Symbol'?'))) SelectItems(SelectItemExpressi"
         "on(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifi"
         "er't')))))"},
        {enStatement, "select a from t plan join (t natural, u index (i1, i2))",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(TIBSQL"
         "PlanExpression{PlanKind=1}(TIBSQLPlanItem{AccessKind=0}(DatabaseObject(Identifier't'))"
         " TIBSQLPlanItem{AccessKind=1}(DatabaseObject(Identifier'u') Identifier'i1' Identifier'"
         "i2'))) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClau"
         "se(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t plan (t order i)",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(TIBSQL"
         "PlanExpression{PlanKind=0}(TIBSQLPlanItem{AccessKind=2}(DatabaseObject(Identifier't') "
         "Identifier'i'))) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))"
         ") FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t plan sort merge (t natural, u index (i1, i2))",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(TIBSQL"
         "PlanExpression{PlanKind=4}(TIBSQLPlanItem{AccessKind=0}(DatabaseObject(Identifier't'))"
         " TIBSQLPlanItem{AccessKind=1}(DatabaseObject(Identifier'u') Identifier'i1' Identifier'"
         "i2'))) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClau"
         "se(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t plan merge (sort (t natural), u order ix)",
         "SelectStatement(SubQuerySelectExpression(TIBSQLSubQuerySelectExpressionExtender(TIBSQL"
         "PlanExpression{PlanKind=2}(TIBSQLPlanExpression{PlanKind=3}(TIBSQLPlanItem{AccessKind="
         "0}(DatabaseObject(Identifier't'))) TIBSQLPlanItem{AccessKind=2}(DatabaseObject(Identif"
         "ier'u') Identifier'ix'))) SelectItems(SelectItemExpression(Column(ObjectColumn(Identif"
         "ier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select * from p(1, 2) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause("
         "FromFunction(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier'p') Expressions"
         "List(Constant(Number'1') Constant(Number'2'))))))"},
        {enStatement, "select * from p() as x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause("
         "FromFunction(AliasObjectAlias{ExplicitAs}(Identifier'x') DatabaseObject(Identifier'p')"
         "))))"},
        {enStatement, "select a from t union all select b from u order by 1",
         "SelectStatement(OrderByClause(OrderByItem(Constant(Number'1'))) SubQuerySelectExpressi"
         "on(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClause(F"
         "romObject(DatabaseObject(Identifier't')))) SubQuerySelectExpression{UnionOperator=unio"
         "n,UnionAll}(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'b')))) Fro"
         "mClause(FromObject(DatabaseObject(Identifier'u')))))"},
        {enStatement, "(select a from t) union select b from u",
         "FAIL ( 1:1"},
        {enStatement, "select a from t union select b from u union all select c from v",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) SubQu"
         "erySelectExpression{UnionOperator=union}(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier'u')))) SubQu"
         "erySelectExpression{UnionOperator=union,UnionAll}(SelectItems(SelectItemExpression(Col"
         "umn(ObjectColumn(Identifier'c')))) FromClause(FromObject(DatabaseObject(Identifier'v')"
         "))))"},
        {enStatement, "select t.* from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(Databas"
         "eObject(Identifier't'))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select t .* from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(Databas"
         "eObject(Identifier't'))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select t. * from t",
         "FAIL * 1:11"},
        {enStatement, "select a.b.c from t",
         "FAIL from 1:14"},
        {enStatement, "select s.f(1) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Function(Qua"
         "lifiedName(Identifier'f' Identifier's') ExpressionsList(Constant(Number'1'))))) FromCl"
         "ause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select count(*), COUNT(*), count(distinct a), max(all a) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate{Ag"
         "gregateMode=0}(QualifiedName(Identifier'count'))) SelectItemExpression(Aggregate{Aggre"
         "gateMode=0}(QualifiedName(Identifier'COUNT'))) SelectItemExpression(Aggregate{Aggregat"
         "eMode=1}(QualifiedName(Builtin'Count') ExpressionsList(Column(ObjectColumn(Identifier'"
         "a'))))) SelectItemExpression(Aggregate{AggregateMode=0}(QualifiedName(Builtin'Max') Ex"
         "pressionsList(Column(ObjectColumn(Identifier'a')))))) FromClause(FromObject(DatabaseOb"
         "ject(Identifier't')))))"},
        {enStatement, "select count() from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate{Ag"
         "gregateMode=0}(QualifiedName(Builtin'Count') ExpressionsList))) FromClause(FromObject("
         "DatabaseObject(Identifier't')))))"},
        {enStatement, "select substr(a, 1, 2) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Function(Qua"
         "lifiedName(Identifier'substr') ExpressionsList(Column(ObjectColumn(Identifier'a')) Con"
         "stant(Number'1') Constant(Number'2'))))) FromClause(FromObject(DatabaseObject(Identifi"
         "er't')))))"},
        {enStatement, "select a from t where a containing 'x' and b not starting with 'y'",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) And(Co"
         "ntaining(Column(ObjectColumn(Identifier'a')) Constant(String''x'')) Starting{Negated,W"
         "ithWritten}(Column(ObjectColumn(Identifier'b')) Constant(String''y'')))))"},
        {enStatement, "select a from t where a starting 'x'",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) Starti"
         "ng(Column(ObjectColumn(Identifier'a')) Constant(String''x''))))"},
        {enStatement, "select a from t where a not is null",
         "FAIL is 1:29"},
        {enStatement, "select cast(a as varchar(10)),"
         " cast(b as numeric(10,2)), cast(c as my_domain) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Cast(Column("
         "ObjectColumn(Identifier'a')) TypeStandard(NodeWithList(Keyword'VarChar' Symbol'(' Numb"
         "er'10' Symbol')')))) SelectItemExpression(Cast(Column(ObjectColumn(Identifier'b')) Typ"
         "eStandard(NodeWithList(Keyword'Numeric' Symbol'(' Number'10' Symbol',' Number'2' Symbo"
         "l')')))) SelectItemExpression(Cast(Column(ObjectColumn(Identifier'c')) TypeUser(Qualif"
         "iedName(Identifier'my_domain'))))) FromClause(FromObject(DatabaseObject(Identifier't')"
         "))))"},
        {enStatement, "select cast(a as national character varying (20)) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Cast(Column("
         "ObjectColumn(Identifier'a')) TypeStandard(NodeWithList(Keyword'National' NodeSpace{Kin"
         "d=2} Keyword'Character' NodeSpace{Kind=2} Keyword'Varying' Symbol'(' Number'20' Symbol"
         "')'))))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select cast(a as double) from t",
         "FAIL ) 1:24"},
        {enStatement, "select cast(a as double precision),"
         " cast(b as blob), cast(c as nchar varying(3)) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Cast(Column("
         "ObjectColumn(Identifier'a')) TypeStandard(NodeWithList(Keyword'Double' NodeSpace{Kind="
         "2} Keyword'Precision')))) SelectItemExpression(Cast(Column(ObjectColumn(Identifier'b')"
         ") TypeStandard(NodeWithList(Keyword'BLOb')))) SelectItemExpression(Cast(Column(ObjectC"
         "olumn(Identifier'c')) TypeStandard(NodeWithList(Keyword'NChar' NodeSpace{Kind=2} Keywo"
         "rd'Varying' Symbol'(' Number'3' Symbol')'))))) FromClause(FromObject(DatabaseObject(Id"
         "entifier't')))))"},
        {enStatement, "select date from t",
         "FAIL date 1:8"},
        {enStatement, "select \"date\" from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'date'{CaseSensitive})))) FromClause(FromObject(DatabaseObject(Ident"
         "ifier't')))))"},
        {enStatement, "select a from t where x = any (select b from u)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) CompWi"
         "thSubQuery{Quantifier=2}(Column(ObjectColumn(Identifier'x')) Operator{Text==} SubSelec"
         "tStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColu"
         "mn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier'u'))))))))"},
        {enStatement, "select a from t where exists (select 1 from u) "
         "and singular (select 1 from u)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) And(Ex"
         "ists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Cons"
         "tant(Number'1'))) FromClause(FromObject(DatabaseObject(Identifier'u')))))) Singular(Su"
         "bSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(Nu"
         "mber'1'))) FromClause(FromObject(DatabaseObject(Identifier'u')))))))))"},
        {enStatement, "select a from t order by a desc for update of a, t.b",
         "SelectStatement(TIBSQLSelectStatementExtender(TIBSQLForUpdateClause(ObjectColumn(Ident"
         "ifier'a') ObjectColumn(Identifier'b' Identifier't'))) OrderByClause(OrderByItem{Descen"
         "ding}(Column(ObjectColumn(Identifier'a')))) SubQuerySelectExpression(SelectItems(Selec"
         "tItemExpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseOb"
         "ject(Identifier't')))))"},
        {enStatement, "select a from t for update",
         "SelectStatement(TIBSQLSelectStatementExtender(TIBSQLForUpdateClause) SubQuerySelectExp"
         "ression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromCla"
         "use(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t where a in (select b from u for update)",
         "FAIL for 1:45"},
        {enStatement, "select",
         "SelectStatement(SubQuerySelectExpression(SelectItems))"},
        {enStatement, "SELECT FROM",
         "SelectStatement(SubQuerySelectExpression(SelectItems FromClause))"},
        {enStatement, "select upper(a) from t",
         "FAIL upper 1:8"},
        {enStatement, "select a from t cross join u",
         "FAIL EOF 1:29"},
        {enStatement, "select a 'x' from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpress"
         "ionAlias(String''x'') Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(Data"
         "baseObject(Identifier't')))))"},
        {enStatement, "select a from t as x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(AliasObjectAlias{ExplicitAs}(Identifie"
         "r'x') DatabaseObject(Identifier't')))))"},
        {enStatement, "select a.max from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'max' Identifier'a')))) FromClause(FromObject(DatabaseObject(Identif"
         "ier't')))))"},
        {enStatement, "select x.\"Name\" from t x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'Name'{CaseSensitive} Identifier'x')))) FromClause(FromObject(AliasO"
         "bjectAlias(Identifier'x') DatabaseObject(Identifier't')))))"},
        {enStatement, "select 'it''s' from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(Str"
         "ing''it''s''))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t join u on t.a = u.a",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')) FromObj"
         "ect(JoinKindInner OperatorBinary(Column(ObjectColumn(Identifier'a' Identifier't')) Ope"
         "rator{Text==} Column(ObjectColumn(Identifier'a' Identifier'u'))) DatabaseObject(Identi"
         "fier'u')))))"},
        {enStatement, "select a from t left outer join u on t.a = u.a",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')) FromObj"
         "ect(JoinKindLeft{ExplicitOuter} OperatorBinary(Column(ObjectColumn(Identifier'a' Ident"
         "ifier't')) Operator{Text==} Column(ObjectColumn(Identifier'a' Identifier'u'))) Databas"
         "eObject(Identifier'u')))))"},
        {enStatement, "select a from t, u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')) FromObj"
         "ect(DatabaseObject(Identifier'u')))))"},
        {enStatement, "select a from t join u join v on c1 = 1 on c2 = 2",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')) FromGro"
         "up(JoinKindInner OperatorBinary(Column(ObjectColumn(Identifier'c2')) Operator{Text==} "
         "Constant(Number'2')) FromObject(DatabaseObject(Identifier'u')) FromObject(JoinKindInne"
         "r OperatorBinary(Column(ObjectColumn(Identifier'c1')) Operator{Text==} Constant(Number"
         "'1')) DatabaseObject(Identifier'v'))))))"},
        {enStatement, "select a from t where not a like 'x'",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) Not(Li"
         "keTemplate{Predicate=Like}(Column(ObjectColumn(Identifier'a')) Constant(String''x'')))"
         "))"},
        {enStatement, "select a from t group by a, b having count(*) > 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Objec"
         "tColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) GroupB"
         "yList(Column(ObjectColumn(Identifier'a')) Column(ObjectColumn(Identifier'b'))) Operato"
         "rBinary(Aggregate{AggregateMode=0}(QualifiedName(Identifier'count')) Operator{Text=>} "
         "Constant(Number'1'))))"},
        {enStatement, "select list(distinct a) from t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate{Ag"
         "gregateMode=1}(QualifiedName(Identifier'list') ExpressionsList(Column(ObjectColumn(Ide"
         "ntifier'a')))))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "select a from t order by 1 asc, 2 desc",
         "SelectStatement(OrderByClause(OrderByItem(Constant(Number'1')) OrderByItem{Descending}"
         "(Constant(Number'2'))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Colum"
         "n(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))"
         "))"},
        {enCondition, "a = b and c = d and e = f",
         "And(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectC"
         "olumn(Identifier'b'))) OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Tex"
         "t==} Column(ObjectColumn(Identifier'd'))) OperatorBinary(Column(ObjectColumn(Identifie"
         "r'e')) Operator{Text==} Column(ObjectColumn(Identifier'f'))))"},
        {enCondition, "a = b or c = d",
         "Or(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectCo"
         "lumn(Identifier'b'))) OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text"
         "==} Column(ObjectColumn(Identifier'd'))))"},
        {enCondition, "not not a = b",
         "Not(Not(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(Obj"
         "ectColumn(Identifier'b')))))"},
        {enCondition, "a not like 'x%' escape '!'",
         "LikeTemplate{Predicate=Like,Negated}(Column(ObjectColumn(Identifier'a')) Constant(Stri"
         "ng''x%'') Constant(String''!''))"},
        {enCondition, "a between 1 and 2 and b not in (1, 2)",
         "And(Between(Column(ObjectColumn(Identifier'a')) Constant(Number'1') Constant(Number'2'"
         ")) InSet{Negated}(Column(ObjectColumn(Identifier'b')) ExpressionsList(Constant(Number'"
         "1') Constant(Number'2'))))"},
        {enCondition, "a is not null",
         "IsNull{Negated}(Column(ObjectColumn(Identifier'a')))"},
        {enCondition, "> 5",
         "OperatorBinary(Operator{Text=>} Constant(Number'5'))", false},
        {enCondition, "is not null",
         "IsNull{Negated}", false},
        {enCondition, "between 1 and 2",
         "Between(Constant(Number'1') Constant(Number'2'))", false},
        {enCondition, "in (1, 2)",
         "InSet(ExpressionsList(Constant(Number'1') Constant(Number'2')))", false},
        {enCondition, "not like 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition, "= true",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false},
        {enCondition, "= FALSE",
         "OperatorBinary(Operator{Text==} Constant(Keyword'False'))", false},
        {enCondition, "not containing 'x'",
         "Not(Containing(Constant(String''x'')))", false},
        {enCondition, "starting with 'y'",
         "Starting{WithWritten}(Constant(String''y''))", false},
        {enCondition, "> 5",
         "nil"},
        {enCondition, "is not null",
         "nil"},
        {enCondition, "between 1 and 2",
         "nil"},
        {enCondition, "in (1, 2)",
         "nil"},
        {enCondition, "not like 'a%'",
         "nil"},
        {enCondition, "= true",
         "nil"},
        {enCondition, "a = true",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectColum"
         "n(Identifier'true')))"},
        {enExpression, "a - b - c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=-} Col"
         "umn(ObjectColumn(Identifier'b'))) Operator{Text=-} Column(ObjectColumn(Identifier'c'))"
         ")"},
        {enExpression, "a || b * -c",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=||} Operator"
         "Binary(Column(ObjectColumn(Identifier'b')) Operator{Text=*} OperatorPrefix(Column(Obje"
         "ctColumn(Identifier'c')) Operator{Text=-})))"},
        {enExpression, "- ~ +a",
         "OperatorPrefix(OperatorPrefix(OperatorPrefix(Column(ObjectColumn(Identifier'a')) Opera"
         "tor{Text=+}) Operator{Text=~}) Operator{Text=-})"},
        {enExpression, "?",
         "Parameter(Symbol'?')"},
        {enExpression, "?3",
         "Parameter(Symbol'?' Number'3')"},
        {enExpression, ":n",
         "Parameter(Symbol':' Identifier'n')"},
        {enExpression, ":1",
         "Parameter(Symbol':' Number'1')"},
        {enExpression, "rdb$db_key",
         "Constant(Keyword'RDB$DB_Key')"},
        {enExpression, "user",
         "Constant(Keyword'User')"},
        {enExpression, "NULL",
         "Constant(Keyword'Null')"},
        {enExpression, "0x1F",
         "Constant(Number'0x1F')"},
        {enExpression, "1.5e3",
         "Constant(Number'1.5e3')"},
        {enExpression, "{d '2001-01-01'}",
         "FAIL {d '2001-01-01'} 1:1"},
        {enExpression, "count",
         "Column(ObjectColumn(Identifier'count'))"},
        {enExpression, "a + ",
         "FAIL EOF 1:5"},
        {enIdentifier, "count",
         "Identifier'count'"},
        {enIdentifier, "\"x\"\"y\"",
         "Identifier'x\"y'{CaseSensitive}"},
        {enIdentifier, "select",
         "nil"},
        {enName, "t",
         "DatabaseObject(Identifier't')"},
        {enName, "t.u",
         "nil"},
        {enSelectItem, "t.*",
         "SelectItemAllTableColumns(DatabaseObject(Identifier't'))"},
        {enSelectItem, "*",
         "SelectItemAllColumns"},
        {enSelectItem, "a as \"b c\"",
         "SelectItemExpression(AliasExpressionAlias{ExplicitAs}(Identifier'b c'{CaseSensitive}) "
         "Column(ObjectColumn(Identifier'a')))"},
        {enFrom, "p(1) as x",
         "FromFunction(AliasObjectAlias{ExplicitAs}(Identifier'x') DatabaseObject(Identifier'p')"
         " ExpressionsList(Constant(Number'1')))"},
        {enFrom, "t x",
         "FromObject(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier't'))"},
    });
}

TEST(IBGrammar, ParseErrorsNameTheTokenLineAndColumn)
{
    // Lives until the end of the test, since the helper works on the Context it owns.
    IBEnv env;
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"select t.order from t", "order", 9, 1, 10},             // a keyword as a column
        {"select upper(a) from t", "upper", 7, 1, 8},             // a keyword as a function
        {"select a from t;;", ";", 16, 1, 17},                    // one ";" at most
        {"select 'abc", "'abc", 7, 1, 8},                          // an unclosed string
        {"select {d '2001-01-01'} from t", "{d '2001-01-01'}", 7, 1, 8},   // no escapes
        {"select a from t where [b]", "[", 22, 1, 23},             // no token here
        {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
        {"select /* one\r\ntwo */ a from t order", "EOF", 36, 2, 22},   // a two-line comment
        {"select '\xF0\x9F\x98\x80' b c from t", "c", 14, 1, 15},   // a 4-byte character
        {"select a from t where a not is null", "is", 28, 1, 29},
    });
}

// Guards cost rather than results. A grammar change can leave every shape in the table above
// intact and still read the same tokens again and again, for instance by trying one alternative to
// its end before starting the next; this test is the place where that would show.
TEST(IBGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    IBEnv env;
    // The shared helper brings its own constructs and does its own checking, so this call adds
    // only what is particular to the dialect: its context, the factor and the name of the
    // construct that the grammar does not have.
    CheckLinearGrowth(env.Context, 2.0, {QStringLiteral("CASE arms")});   // no CASE here
}

// Takes calls through the parser and then the writer, where the grammar table stops at the tree.
// The writer depends on a small difference in that tree: count(*) has no ExpressionsList at all,
// while count() has an empty one. If the parser dropped the empty list, the two would look alike
// and "()" could come back as "(*)", which asks for something else. DISTINCT is kept as
// AggregateMode 1, also on a name such as list that is otherwise an ordinary identifier.
TEST(IBGrammar, CallsKeepDistinctAndEmptyBrackets)
{
    // A call with DISTINCT is an aggregate whatever its name (the word changes the rows), and
    // an aggregate called with "()" is not written as "(*)".
    IBEnv env;
    // Source on the left, the writer's text on the right. Spelling depends on how the name was
    // stored: count() and count(distinct a) hold a builtin name and come out as Count, whereas
    // COUNT(*) and list hold an identifier and keep the letters of the source. In sum(all b) the
    // ALL is the default mode, 0, so it is not written and the result is Sum(b). The second pair
    // covers plain functions: s.f() keeps its qualifier and its empty brackets, and substr is not
    // recased.
    const std::pair<const char *, const char *> cases[] = {
        {"select count(), COUNT(*), count(distinct a), list(distinct a), sum(all b) from t",
         "Select Count(), COUNT(*), Count(Distinct a), list(Distinct a), Sum(b) From t"},
        {"select s.f(), substr(a, 1, 2) from t", "Select s.f(), substr(a, 1, 2) From t"},
    };
    // The result is converted to std::string, so the comparison with the C string is by content,
    // and a failure prints both texts readably. As in the grammar table the check does not end the
    // loop, and the second statement is tested even when the first one differs. The whole text is
    // compared, so the casing of Select, Distinct and From and the blank after each comma are part
    // of what is expected.
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(StableText(env, QString::fromUtf8(sql), nullptr).toStdString(), expected);
}
