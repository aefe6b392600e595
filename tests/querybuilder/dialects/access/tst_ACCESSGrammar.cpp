// The Access grammar: what each entry makes of the edge cases (the tree's shape, or the token
// where the parse fails), at JET 3 and JET 4, with and without INTO, with the left operand
// required and implied, the readings chosen where two complete ones exist, and the words that
// may not name a column.

#include "ACCESSTestSupport.h"

#include "querybuilder/core/ztSQLContext.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Parses short Access SQL texts and compares the resulting tree, written out as one line of text,
// with a stored string, so a change in the grammar shows up as a changed shape or a changed
// failure position. The largest test feeds a table of rows through CheckRows, which hands them to
// ShapeOfEntry on one shared context. The other tests change the provider's version and INTO
// settings between parses, set competing readings against each other, or build statements around
// single words. An AccessEnv supplies both the context and the provider behind it, so a setting
// written to the provider affects the parses that follow it.
struct GrammarRow
{
    // Grammar rule the parse starts from, which can decide the result for one and the same text.
    // "a.b.c.d.e" gives nil as enName, where four parts are the limit, but a Column as
    // enExpression, where five are allowed and a sixth fails.
    TEntry Entry;
    // Source text as UTF-8. It is also the message printed on a mismatch, and "= 5" occurs in two
    // rows that differ in RequireLeftOperand, so look at the expected shape to tell those two
    // apart.
    const char *Text;
    // Expected shape. Children stand in parentheses, flags and properties in braces, and source
    // words in single quotes. Name parts run from the last to the first, so a.b.c.d is written as
    // d, c, b, a. Two other forms exist: "nil", where the entry yields no tree, and "FAIL token
    // line:column", where the parse stops at a token. Both numbers count from 1, and the end of
    // the text is a token too: "a.b.c.d.e.f" has eleven characters and fails at EOF 1:12.
    const char *Expected;
    // Rows that leave out the fourth value get true. With false the text may begin at the
    // operator, and the node is then built without its left child: "= 5" is nil under true, but
    // under false an OperatorBinary holding just the operator and the constant 5. The prefix forms
    // of LIKE, IS NULL, BETWEEN and IN lose their first child in the same way.
    bool RequireLeftOperand = true;
};

// Runs the rows against the environment as the caller left it, so a version or INTO setting has to
// be written before the call. Rows share one context and run in table order.
void CheckRows(AccessEnv &env, const std::vector<GrammarRow> &rows)
{
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a mismatch, so one run
    // lists the full effect of a grammar change. ShapeOfEntry returns a std::string, so the
    // comparison with the const char pointer is by content and not by address.
    for (const GrammarRow &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
}

} // namespace

// Some rows differ by one detail that is easy to lose when editing. Count(*) is an Aggregate with
// no argument list, while count() carries an empty ExpressionsList. Nz(DISTINCT a) becomes an
// Aggregate with mode 1, but Nz(ALL a) stays a plain Function. An ORDER BY after a UNION hangs on
// the SelectStatement, not on the last select. In "a JOIN b JOIN c ON c.y = b.y ON b.x = a.x" the
// first ON closes the inner join, so b and c form a FromGroup that is joined to a.
TEST(ACCESSGrammar, EntriesReadTheirEdgeCases)
{
    // JET 4, INTO allowed (the provider's defaults). A search condition row with false has its
    // left operand implied by the caller (a criterion of the control's grid).
    AccessEnv env;
    CheckRows(env, {
        {enStatement, "SELECT DISTINCTROW TOP 10 PERCENT * FROM t",
         "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(Sub"
         "QueryTopPercent(Constant(Number'10'))) SubQuerySelectModeDistinctRow SelectItems(Sel"
         "ectItemAllColumns) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT a INTO [New Table] IN x FROM t",
         "FAIL IN 1:27"},
        {enStatement, "SELECT a INTO db.newtab FROM t",
         "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(Qua"
         "lifiedName(Identifier'newtab' Identifier'db')) SelectItems(SelectItemExpression(Colu"
         "mn(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'"
         ")))))"},
        {enStatement, "SELECT [Order Details].[Unit Price] FROM [Order Details]",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'Unit Price'{CaseSensitive} Identifier'Order Details'{CaseSensit"
         "ive})))) FromClause(FromObject(DatabaseObject(Identifier'Order Details'{CaseSensitiv"
         "e})))))"},
        {enStatement, "SELECT t!a FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a' Identifier't')))) FromClause(FromObject(DatabaseObject(Ident"
         "ifier't')))))"},
        {enStatement, "SELECT Count(*), Sum(DISTINCT a), Nz(DISTINCT a), Nz(ALL a), count() FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate{"
         "AggregateMode=0}(QualifiedName(Identifier'Count'))) SelectItemExpression(Aggregate{A"
         "ggregateMode=1}(QualifiedName(Identifier'Sum') ExpressionsList(Column(ObjectColumn(I"
         "dentifier'a'))))) SelectItemExpression(Aggregate{AggregateMode=1}(QualifiedName(Iden"
         "tifier'Nz') ExpressionsList(Column(ObjectColumn(Identifier'a'))))) SelectItemExpress"
         "ion(Function(QualifiedName(Identifier'Nz') ExpressionsList(Column(ObjectColumn(Ident"
         "ifier'a'))))) SelectItemExpression(Aggregate{AggregateMode=0}(QualifiedName(Identifi"
         "er'Count') ExpressionsList))) FromClause(FromObject(DatabaseObject(Identifier't'))))"
         ")"},
        {enStatement, "SELECT Date(), LEFT(a, 2), Not(x), Trim(s) FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Function(Q"
         "ualifiedName(Builtin'Date'))) SelectItemExpression(Function(QualifiedName(Builtin'Le"
         "ft') ExpressionsList(Column(ObjectColumn(Identifier'a')) Constant(Number'2')))) Sele"
         "ctItemExpression(Not(Brackets(Column(ObjectColumn(Identifier'x'))))) SelectItemExpre"
         "ssion(Function(QualifiedName(Builtin'Trim') ExpressionsList(Column(ObjectColumn(Iden"
         "tifier's')))))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enCondition, "a NOT LIKE 'x%' ESCAPE '!'",
         "LikeTemplate{Predicate=Like,Negated}(Column(ObjectColumn(Identifier'a')) Constant(St"
         "ring''x%'') Constant(String''!''))"},
        {enCondition, "a = b OR c = d AND e = f",
         "Or(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(Object"
         "Column(Identifier'b'))) And(OperatorBinary(Column(ObjectColumn(Identifier'c')) Opera"
         "tor{Text==} Column(ObjectColumn(Identifier'd'))) OperatorBinary(Column(ObjectColumn("
         "Identifier'e')) Operator{Text==} Column(ObjectColumn(Identifier'f')))))"},
        {enStatement, "SELECT * FROM a JOIN b JOIN c ON c.y = b.y ON b.x = a.x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromGroup(JoinKindInner OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'x' Identifier'b')) Operator{Text==} Column(ObjectColum"
         "n(Identifier'x' Identifier'a'))) FromObject(DatabaseObject(Identifier'b')) FromObjec"
         "t(JoinKindInner OperatorBinary(Column(ObjectColumn(Identifier'y' Identifier'c')) Ope"
         "rator{Text==} Column(ObjectColumn(Identifier'y' Identifier'b'))) DatabaseObject(Iden"
         "tifier'c'))))))"},
        {enStatement, "SELECT * FROM (SELECT a FROM t) q",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(AliasObjectAlias(Identifier'q') SubSelectStatement(SubQuerySelectExpress"
         "ion(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't')))))))))"},
        {enCondition, "= 5",
         "nil"},
        {enCondition, "= 5",
         "OperatorBinary(Operator{Text==} Constant(Number'5'))", false},
        {enCondition, "NOT LIKE 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition, "IS NULL",
         "IsNull", false},
        {enCondition, "BETWEEN 1 AND 2",
         "Between(Constant(Number'1') Constant(Number'2'))", false},
        {enCondition, "IN (1, 2)",
         "InSet(ExpressionsList(Constant(Number'1') Constant(Number'2')))", false},
        {enExpression, "TRUE + true + True",
         "OperatorBinary(OperatorBinary(Constant(Keyword'True') Operator{Text=+} Constant(Keyw"
         "ord'True')) Operator{Text=+} Constant(Keyword'True'))"},
        {enStatement, "SELECT FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseO"
         "bject(Identifier't')))))"},
        {enStatement, "SELECT * FROM",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e))"},
        {enStatement, "SELECT a b FROM t",
         "FAIL b 1:10"},
        {enStatement, "SELECT * FROM t x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT t.select, select FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'select' Identifier't'))) SelectItemExpression(Column(ObjectColu"
         "mn(Identifier'select')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT t.order FROM t",
         "FAIL order 1:10"},
        {enStatement, "SELECT a FROM t;",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT a FROM t; SELECT b FROM t",
         "FAIL SELECT 1:18"},
        {enStatement, "(SELECT a FROM t) UNION (SELECT b FROM u) ORDER BY 1",
         "SelectStatement(OrderByClause(OrderByItem(Constant(Number'1'))) SubQueryExpressions("
         "SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identi"
         "fier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))))) SubQueryExpressi"
         "ons{UnionOperator=UNION}(SubQuerySelectExpression(SelectItems(SelectItemExpression(C"
         "olumn(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier"
         "'u'))))))"},
        {enStatement, "SELECT a FROM t UNION ALL SELECT b FROM u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=UNION,UnionAll}(SelectItems(SelectItemExpressi"
         "on(Column(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identi"
         "fier'u')))))"},
        {enStatement, "SELECT a FROM t UNION ORDER BY 1",
         "FAIL ORDER 1:23"},
        {enStatement, "SELECT * FROM a JOIN b ON a.x = b.x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindInner OperatorBinary("
         "Column(ObjectColumn(Identifier'x' Identifier'a')) Operator{Text==} Column(ObjectColu"
         "mn(Identifier'x' Identifier'b'))) DatabaseObject(Identifier'b')))))"},
        {enStatement, "SELECT * FROM a, b CROSS JOIN c",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(DatabaseObject(Identifier'b')"
         ") FromObject(JoinKindCross DatabaseObject(Identifier'c')))))"},
        {enStatement, "SELECT * FROM ((a INNER JOIN b ON a.x = b.x) LEFT OUTER JOIN c ON c.y = b.y)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromGroup(FromGroup(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindI"
         "nner{ExplicitInner} OperatorBinary(Column(ObjectColumn(Identifier'x' Identifier'a'))"
         " Operator{Text==} Column(ObjectColumn(Identifier'x' Identifier'b'))) DatabaseObject("
         "Identifier'b'))) FromObject(JoinKindLeft{ExplicitOuter} OperatorBinary(Column(Object"
         "Column(Identifier'y' Identifier'c')) Operator{Text==} Column(ObjectColumn(Identifier"
         "'y' Identifier'b'))) DatabaseObject(Identifier'c'))))))"},
        {enStatement, "SELECT * FROM a LEFT JOIN b ON a.x = b.x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(JoinKindLeft OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'x' Identifier'a')) Operator{Text==} Column(ObjectColum"
         "n(Identifier'x' Identifier'b'))) DatabaseObject(Identifier'b')))))"},
        {enStatement, "SELECT * FROM f(1, 2) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromFunction(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier'f') Express"
         "ionsList(Constant(Number'1') Constant(Number'2'))))))"},
        {enName, "a.b.c.d",
         "DatabaseObject(Identifier'd' Identifier'c' Identifier'b' Identifier'a')"},
        {enName, "a.b.c.d.e",
         "nil"},
        {enName, "t!a",
         "nil"},
        {enExpression, "a.b.c.d.e",
         "Column(ObjectColumn(Identifier'e' Identifier'd' Identifier'c' Identifier'b' Identifi"
         "er'a'))"},
        {enExpression, "a!b.c!d!e",
         "Column(ObjectColumn(Identifier'e' Identifier'd' Identifier'c' Identifier'b' Identifi"
         "er'a'))"},
        {enExpression, "a.b.c.d.e.f",
         "FAIL EOF 1:12"},
        {enStatement, "SELECT TOP 5 * FROM t",
         "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(Sub"
         "QueryTopRows(Constant(Number'5'))) SelectItems(SelectItemAllColumns) FromClause(From"
         "Object(DatabaseObject(Identifier't')))))"},
        {enExpression, "NOT (x)",
         "Not(Brackets(Column(ObjectColumn(Identifier'x'))))"},
        {enExpression, "t.avg",
         "Column(ObjectColumn(Identifier'avg' Identifier't'))"},
        {enExpression, "a = b = c",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'b')) Operator{Text==} Column(ObjectColumn(Identifier'c"
         "'))))"},
        {enExpression, "a & b + c \\ d ^ e MOD f",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=&} C"
         "olumn(ObjectColumn(Identifier'b'))) Operator{Text=+} OperatorBinary(OperatorBinary(O"
         "peratorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text=\\} Column(ObjectCol"
         "umn(Identifier'd'))) Operator{Text=^} Column(ObjectColumn(Identifier'e'))) Operator{"
         "Text=MOD} Column(ObjectColumn(Identifier'f'))))"},
        {enExpression, "?[unit price] + :p1 + @p + ?",
         "OperatorBinary(OperatorBinary(OperatorBinary(Parameter(Symbol'?' Token'[unit price]'"
         ") Operator{Text=+} Parameter(Symbol':' Token'p1')) Operator{Text=+} Parameter(Symbol"
         "'@' Token'p')) Operator{Text=+} Parameter(Symbol'?'))"},
        {enExpression, "#1/1/2000# + 0x1F + 1.5 + NULL + Yes + No + False",
         "OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(OperatorB"
         "inary(Constant(String'#1/1/2000#') Operator{Text=+} Constant(Number'0x1F')) Operator"
         "{Text=+} Constant(Number'1.5')) Operator{Text=+} Constant(Keyword'Null')) Operator{T"
         "ext=+} Constant(Keyword'Yes')) Operator{Text=+} Constant(Keyword'No')) Operator{Text"
         "=+} Constant(Keyword'False'))"},
        {enExpression, "t.null + t.from + t.end-exec + end-exec",
         "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'null' Id"
         "entifier't')) Operator{Text=+} Column(ObjectColumn(Identifier'from' Identifier't')))"
         " Operator{Text=+} Column(ObjectColumn(Identifier'end-exec' Identifier't'))) Operator"
         "{Text=+} Column(ObjectColumn(Identifier'end-exec')))"},
        {enExpression, "(SELECT a FROM t)",
         "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifie"
         "r't'))))))"},
        {enExpression, "EXISTS (SELECT a FROM t)",
         "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifie"
         "r't'))))))"},
        {enCondition, "a IS NOT NULL AND b NOT BETWEEN 1 AND 2 AND c NOT IN (SELECT d FROM u) AND NOT e IN (1)",
         "And(IsNull{Negated}(Column(ObjectColumn(Identifier'a'))) Between{Negated}(Column(Obj"
         "ectColumn(Identifier'b')) Constant(Number'1') Constant(Number'2')) InSubQuery{Negate"
         "d}(Column(ObjectColumn(Identifier'c')) SubSelectStatement(SubQuerySelectExpression(S"
         "electItems(SelectItemExpression(Column(ObjectColumn(Identifier'd')))) FromClause(Fro"
         "mObject(DatabaseObject(Identifier'u')))))) Not(InSet(Column(ObjectColumn(Identifier'"
         "e')) ExpressionsList(Constant(Number'1')))))"},
        {enIdentifier, "[a]]b]",
         "Identifier'a]b'{CaseSensitive}"},
        {enIdentifier, "avg",
         "Identifier'avg'"},
        {enFrom, "(SELECT a FROM t) AS q",
         "FromQuery(AliasObjectAlias{ExplicitAs}(Identifier'q') SubSelectStatement(SubQuerySel"
         "ectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a'))))"
         " FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
    });
}

// Two provider settings gate the grammar independently: the version decides whether a SELECT may
// stand in FROM, and DenyIntoClause decides whether INTO is read. One environment serves the whole
// test, so the order of the writes matters, and each expectation relies on the settings made just
// above it.
TEST(ACCESSGrammar, LevelAndIntoGatesChangeWhatIsAccepted)
{
    const char *derived = "SELECT * FROM (SELECT a FROM t) AS q";
    const char *into = "SELECT a INTO x FROM t";
    AccessEnv env;
    // rfind with position 0 can match at the start of the string and nowhere else, so npos means
    // that the shape does not begin with FAIL. The exact tree is left open here because the table
    // above already holds the shape of a derived table.
    EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QString::fromUtf8(derived)).rfind("FAIL", 0),
              std::string::npos);
    // The switch to JET 3 has to come after the check above, which relies on the JET 4 default.
    // From here the derived table is refused at its inner SELECT: "SELECT * FROM " fills 14
    // columns, the bracket is column 15 and SELECT starts at 16. The bracket itself is accepted,
    // since it may also open a group of tables.
    env.Provider.SetServerVersion(svMSJET3);
    EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QString::fromUtf8(derived)),
              "FAIL SELECT 1:16");
    // Brackets around a FROM list still read at JET 3.
    EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QStringLiteral("SELECT * FROM (a)")),
              "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromCla"
              "use(FromGroup(FromObject(DatabaseObject(Identifier'a'))))))");
    // Both versions are run to show that INTO does not depend on the level: the accepted tree and
    // the failure are the same in each pass.
    for (TztQBServerVersionMSAccess version : {svMSJET3, svMSJET4}) {
        env.Provider.SetServerVersion(version);
        // Needed in the second pass, because the first one leaves the clause denied in the shared
        // provider.
        env.Provider.SetDenyIntoClause(false);
        EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QString::fromUtf8(into)),
                  "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExte"
                  "nder(QualifiedName(Identifier'x')) SelectItems(SelectItemExpression(Column(Ob"
                  "jectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier'"
                  "t')))))");
        // The same text that has just been read is now refused at the word INTO, at column 10
        // after "SELECT a ", so the denial acts during parsing and not on a finished tree.
        env.Provider.SetDenyIntoClause(true);
        EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QString::fromUtf8(into)),
                  "FAIL INTO 1:10");
    }
}

// Access lets many keywords serve as names, so some texts have two complete parses and the grammar
// has to prefer one. The checks see the choice in two ways: through the shape, or through OneLine,
// which writes the statement back out and would show other text if the losing reading were taken.
// The first check compares two shapes with each other and would not notice if both changed alike;
// the absolute shape of "SELECT t!a FROM t" is held by the table in the first test.
TEST(ACCESSGrammar, ReadingsChosenWhereTwoComplete)
{
    AccessEnv env;
    // "!" and "." qualify a column alike.
    EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, QStringLiteral("SELECT t!a FROM t")),
              ShapeOfEntry(env.Context, enStatement, QStringLiteral("SELECT t.a FROM t")));
    // FROM may name a column: TOP (5 * from) with an item t is the losing reading.
    EXPECT_EQ(env.OneLine(QStringLiteral("SELECT TOP 5 * FROM t")),
              QStringLiteral("Select Top 5 * From t"));
    // LEFT may be an alias of a: the join type wins.
    EXPECT_EQ(env.OneLine(QStringLiteral("SELECT * FROM a LEFT JOIN b ON a.x = b.x")),
              QStringLiteral("Select * From a Left Join b On a.x = b.x"));
    // NOT may name a column: the negated LIKE tail wins over the column NOT with LIKE.
    EXPECT_EQ(ShapeOfEntry(env.Context, enCondition, QStringLiteral("NOT LIKE 5"), false),
              "LikeTemplate{Predicate=Like,Negated}(Constant(Number'5'))");
    // NULL, TRUE, FALSE and NO are literals before they are column names.
    EXPECT_EQ(ShapeOfEntry(env.Context, enExpression, QStringLiteral("no")),
              "Constant(Keyword'No')");
}

// Both loops place the word behind "t.", where it stands as a part of a column name and cannot
// open a clause of its own. That way SELECT or FROM can be tried as a name without ending the
// select list, and a refusal of ORDER is not mistaken for the start of ORDER BY.
TEST(ACCESSGrammar, WordsThatNameNoColumn)
{
    // The excluded set, each alone and qualified; a keyword outside it names a column.
    AccessEnv env;
    // A word added to or dropped from the grammar's exclusions has to be moved between this list
    // and the next one. NO is in neither: unqualified it reads as a literal, as the test above
    // shows.
    for (const char *word : {"DISTINCTROW", "IN", "ININDEX", "MOD", "OF", "OLEOBJECT", "ON",
                             "ONLY", "OR", "ORDER", "YES"}) {
        const QString qualified = QStringLiteral("SELECT t.%1 FROM t").arg(QLatin1String(word));
        // "SELECT t." takes nine columns, so the refused word stands at column 10 whatever its
        // length. The failure text repeats the word as it was spelled in the source. The
        // std::string is needed because two character pointers cannot be added.
        EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, qualified),
                  "FAIL " + std::string(word) + " 1:10")
            << word;
    }
    // The first three entries are two excluded words run together, such as OF and OLEOBJECT, and
    // they still name columns, which shows that exclusion goes by the whole word and not by how it
    // begins. The others are words with a role elsewhere in the language that stay usable as names
    // after a qualifier.
    for (const char *word : {"OFOLEOBJECT", "ONONLY", "ORORDER", "SELECT", "FROM", "WHERE", "ZONE",
                             "ABSOLUTE", "DISTINCT", "PERCENT", "TOP", "NOT"}) {
        const QString qualified = QStringLiteral("SELECT t.%1 FROM t").arg(QLatin1String(word));
        EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, qualified),
                  "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Col"
                  "umn(ObjectColumn(Identifier'" + std::string(word) +
                      "' Identifier't')))) FromClause(FromObject(DatabaseObject(Identifier't')))))")
            << word;
    }
}

// Guards against a grammar change that makes the parser try the same tokens again and again, which
// the shape tests would not notice, since the resulting trees can stay identical while the work
// grows.
TEST(ACCESSGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    AccessEnv env;
    // CASE arms are singled out by name because this dialect has no such construct to repeat.
    CheckLinearGrowth(env.Context, 2.0, {QStringLiteral("CASE arms")});   // no CASE here
}
