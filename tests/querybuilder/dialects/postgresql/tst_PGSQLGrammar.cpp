// The PostgreSQL grammar: what each entry makes of the edge cases of expressions, conditions,
// statements, the select block, FROM, calls and data types (the tree's shape, the text written
// back, or the token where the parse fails), with criteria mode, the comparison operators and
// DenyIntoClause.

#include "PGSQLTestSupport.h"

#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

struct Row
{
    TEntry Entry;
    const char *Text;
    const char *Expected;
    // False selects criteria mode, where the text may start at its operator, as in "> 5".
    bool RequireLeftOperand = true;
};

/// Rows whose expectation is the text written back on one line.
void CheckWritten(PgEnv &env, const std::vector<Row> &rows)
{
    for (const Row &row : rows)
        EXPECT_EQ(WrittenOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text), &env.Fast,
                                 row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
}

/// Rows whose expectation is the tree's shape.
void CheckShapes(PgEnv &env, const std::vector<Row> &rows)
{
    // A shape is a node name, its attributes in braces and its children in parentheses. Column
    // name parts run from the last one backwards: t.col gives Identifier'col' Identifier't'.
    // Shapes show grouping that written text hides, since "a = b = c" looks the same whichever
    // side is nested.
    for (const Row &row : rows)
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
}

} // namespace

// The shapes fix the binding order. A cast binds tighter than a sign and a sign tighter than ^, so
// "- a ^ b" is (- a) ^ b, while "- a::int" negates the cast value. The prefix |/ is looser than +
// and takes the whole sum. ">=" and "||" share a level and group from the left, giving (a >= b) ||
// c. "=" is looser than "<" and groups from the right, as a = (b = c); a second "<" in "a < b < c"
// is refused.
TEST(PGSQLGrammar, OperatorsGroupAsTheServerReadsThem)
{
    PgEnv env;
    // Predicates can stack: the second IN of "x NOT IN (1) IN (2)" tests the result of the first.
    // ISNULL binds tighter than NOTNULL, so one order nests and the other fails. In the written
    // rows "a@-1" holds the single operator "@-", because an operator may end in a minus if it
    // contains a character such as "@"; "=-" has none and splits before the sign. The space in "a
    // - -1" is needed, since "--" would start a comment.
    CheckShapes(env, {
        {enExpression, "a = b = c",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} OperatorBinary(Colum"
         "n(ObjectColumn(Identifier'b')) Operator{Text==} Column(ObjectColumn(Identifier'c'))))"},
        {enExpression, "a < b = c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=<} Colum"
         "n(ObjectColumn(Identifier'b'))) Operator{Text==} Column(ObjectColumn(Identifier'c')))"},
        {enExpression, "a + b * c ^ d",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} OperatorBinary(Colum"
         "n(ObjectColumn(Identifier'b')) Operator{Text=*} OperatorBinary(Column(ObjectColumn(Iden"
         "tifier'c')) Operator{Text=^} Column(ObjectColumn(Identifier'd')))))"},
        {enExpression, "- a ^ b",
         "OperatorBinary(OperatorPrefix(Column(ObjectColumn(Identifier'a')) Operator{Text=-}) Oper"
         "ator{Text=^} Column(ObjectColumn(Identifier'b')))"},
        {enExpression, "a >= b || c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=>=} Colu"
         "mn(ObjectColumn(Identifier'b'))) Operator{Text=||} Column(ObjectColumn(Identifier'c')))"},
        {enExpression, "x NOT IN (1) IN (2)",
         "InSet(InSet{Negated}(Column(ObjectColumn(Identifier'x')) ExpressionsList(Constant(Number"
         "'1'))) ExpressionsList(Constant(Number'2')))"},
        {enExpression, "x IS NOT NULL IS TRUE",
         "IsTrue(IsNull{Negated}(Column(ObjectColumn(Identifier'x'))))"},
        {enExpression, "NOT x LIKE 'a'",
         "Not(LikeTemplate{Predicate=Like}(Column(ObjectColumn(Identifier'x')) Constant(String''a"
         "'')))"},
        {enExpression, "t.col::text[1]",
         "TPGSQLExpressionArraySelection(CastOperator(Column(ObjectColumn(Identifier'col' Identifi"
         "er't')) TypeStandard(NodeWithList(Keyword'Text'))) Constant(Number'1'))"},
        {enExpression, "a[1][2:3]",
         "TPGSQLExpressionArraySelection(TPGSQLExpressionArraySelection(Column(ObjectColumn(Ident"
         "ifier'a')) Constant(Number'1')) Constant(Number'2') Constant(Number'3'))"},
        {enExpression, "- a::int",
         "OperatorPrefix(CastOperator(Column(ObjectColumn(Identifier'a')) TypeStandard(NodeWithLis"
         "t(Keyword'Int'))) Operator{Text=-})"},
        {enExpression, "|/ a + b",
         "OperatorPrefix(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} Colum"
         "n(ObjectColumn(Identifier'b'))) Operator{Text=|/})"},
        {enExpression, "a >= ANY (SELECT b FROM t)",
         "CompWithSubQuery{Quantifier=2}(Column(ObjectColumn(Identifier'a')) Operator{Text=>=} Sub"
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Object"
         "Column(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enExpression, "a + ALL (1)",
         "CompWithSetExpression{Quantifier=0}(Column(ObjectColumn(Identifier'a')) Operator{Text=+}"
         " Constant(Number'1'))"},
        {enExpression, "a OPERATOR(pg_catalog.||) b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) TPGSQLOperator{Text=||}(Identifier'pg"
         "_catalog') Column(ObjectColumn(Identifier'b')))"},
        {enExpression, "a !",
         "OperatorPostfix(Column(ObjectColumn(Identifier'a')) Operator{Text=!})"},
        {enExpression, "a ISNULL NOTNULL",
         "NotNull(IsNullOp(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "a NOTNULL ISNULL", "FAIL ISNULL 1:11"},
        {enExpression, "(a, b) OVERLAPS (c, d)",
         "Overlaps(Column(ObjectColumn(Identifier'a')) Column(ObjectColumn(Identifier'b')) Column("
         "ObjectColumn(Identifier'c')) Column(ObjectColumn(Identifier'd')))"},
    });
    // Written back: the brackets the tree holds and nothing more; a sign after an operator
    // stays apart from it.
    CheckWritten(env, {
        {enExpression, "a=-1", "a = -1"},
        {enExpression, "a<-1", "a < -1"},
        {enExpression, "a<>-1", "a <> -1"},
        {enExpression, "a - - 1", "a - -1"},
        {enExpression, "a@-1", "a @- 1"},
        {enExpression, "a < b < c", "FAIL < 1:7"},
        {enExpression, "a OPERATOR(pg_catalog.+) b", "FAIL + 1:23"},
        {enExpression, "a OPERATOR(+) b", "FAIL + 1:12"},
        {enExpression, "a & b << c # d", "a & b << c # d"},
        {enExpression, "x ILIKE 'a' ESCAPE '!'", "x ILike 'a' Escape '!'"},
        {enExpression, "x NOT SIMILAR TO 'a'", "x Not Similar To 'a'"},
        {enExpression, "x NOT BETWEEN 1 AND 2 BETWEEN a AND b",
         "x Not Between 1 And 2 Between a And b"},
        {enExpression, "a = |/ 5", "a = |/5"},
        {enExpression, "a = >= 5", "FAIL >= 1:5"},
        {enExpression, "a >= ~ 5", "a >= ~5"},
        {enExpression, "a IS DISTINCT FROM b", "FAIL DISTINCT 1:6"},
    });
}

// Capitals in the output show how a word was read: keywords come back as Cast or Extract, ordinary
// names as typed. ARRAY and ROW keep theirs because they are plain names here, so "ARRAY[1]" is a
// subscripted column and the comma in "ARRAY[1, 2]" is refused.
TEST(PGSQLGrammar, PrimariesConstantsCallsAndTypes)
{
    PgEnv env;
    // In "x::int[]" the bracket opens a subscript of the cast value, and being empty it fails at
    // column 8. The ALL in sum(ALL x) is dropped, as it is the default meaning. "$" and its number
    // are separate tokens, so "$ 2" is written "$2", and a number beyond 32 bits fails at column
    // 2, not 1. Literals parted by a line break are joined into 'ab'. A column name may have five
    // parts; with six the parse fails at the end, column 12.
    CheckWritten(env, {
        {enExpression, "count(*)", "count(*)"},
        {enExpression, "foo(*)", "foo(*)"},
        {enExpression, "COUNT()", "Count()"},
        {enExpression, "count(DISTINCT x)", "Count(Distinct x)"},
        {enExpression, "sum(ALL x)", "Sum(x)"},
        {enExpression, "string_agg(DISTINCT a, ',')", "string_agg(Distinct a, ',')"},
        {enExpression, "lower(x)", "lower(x)"},
        {enExpression, "pg_catalog.f(1, 2)", "pg_catalog.f(1, 2)"},
        {enExpression, "CAST(x AS TIME(3) WITHOUT TIME ZONE)",
         "Cast(x As Time(3) Without Time Zone)"},
        {enExpression, "x::character varying(10)", "x::Character Varying(10)"},
        {enExpression, "x::double precision", "x::Double Precision"},
        {enExpression, "x::numeric(10, 2)", "x::Numeric(10,2)"},
        {enExpression, "x::timestamp with time zone", "x::TimeStamp With Time Zone"},
        {enExpression, "x::bit varying(3)::binary varying", "x::Bit Varying(3)::Binary Varying"},
        {enExpression, "x::pg_catalog.regclass", "x::pg_catalog.regclass"},
        {enExpression, "x::int[]", "FAIL ] 1:8"},
        {enExpression, "EXTRACT(epoch FROM t)", "FAIL epoch 1:9"},
        {enExpression, "extract(timezone_hour from t)", "Extract(TimeZone_Hour From t)"},
        {enExpression, "char_length(x) + octet_length(y)", "Char_Length(x) + Octet_Length(y)"},
        {enExpression, "INTERVAL '1' DAY TO SECOND(3)", "Interval '1' Day To Second(3)"},
        {enExpression, "interval - '2' second(3, 1)", "Interval -'2' Second(3,1)"},
        {enExpression, "CASE WHEN a THEN 1 WHEN b THEN 2 ELSE 3 END",
         "Case When a Then 1 When b Then 2 Else 3 End"},
        {enExpression, "case x when 1 then 'a' end", "Case x When 1 Then 'a' End"},
        {enExpression, "ARRAY[1]", "ARRAY[1]"},
        {enExpression, "ARRAY[1, 2]", "FAIL , 1:8"},
        {enExpression, "ROW(1, 2)", "ROW(1, 2)"},
        {enExpression, "$1 + $ 2", "$1 + $2"},
        {enExpression, "$2147483648", "FAIL 2147483648 1:2"},
        {enExpression, "$abc", "$abc"},
        {enExpression, "(x).f.g", "(x).f.g"},
        {enExpression, "$1 .f", "$1.f"},
        {enExpression, "? + ?2 + :a + :3", "? + ?2 + :a + :3"},
        {enExpression, "EXISTS (SELECT 1)", "Exists(Select 1)"},
        {enExpression, "(SELECT 1) + (1)", "(Select 1) + (1)"},
        {enExpression, "E'it\\'s' || $$x$$ || U&'a' || B'01' || X'1F' || 0x'ff'",
         "E'it\\'s' || $$x$$ || U&'a' || B'01' || X'1F' || 0x'ff'"},
        {enExpression, "'a'\n'b'", "'ab'"},
        {enExpression, "NULL OR TRUE AND NOT FALSE", "Null Or True And Not False"},
        {enExpression, "a..t.c + .t.c", "a..t.c + .t.c"},
        {enExpression, "a.b.c.d.e", "a.b.c.d.e"},
        {enExpression, "a.b.c.d.e.f", "FAIL EOF 1:12"},
        {enExpression, "avg + unnamed + name", "avg + unnamed + name"},
        {enExpression, "\"Mixed\"\"Name\"", "\"Mixed\"\"Name\""},
    });
}

// A table alias needs no AS, so some words end up as aliases. NATURAL names t1, and the join then
// misses its ON at the end, column 33. USING names t2, and the parse stops at the bracket, column
// 32. ONLY is read as the table and t as its alias. A column alias does need AS, which is why
// "SELECT a b" stops at b.
TEST(PGSQLGrammar, StatementsReadAndWrittenBack)
{
    PgEnv env;
    // LIMIT takes a plain integer and must come before OFFSET; "1 + 1" stops at the plus, column
    // 25. The select list and FROM may be empty. The writer normalises: TEMP becomes Temporary,
    // INTO gains Table, JOIN becomes Inner Join, and one closing semicolon is dropped. A join
    // nested on the right gets brackets, which show that c2 joins t2 and t3. A table name in FROM
    // has at most four parts, so a fifth is refused at its dot, column 22.
    CheckWritten(env, {
        {enStatement, "SELECT a FROM t LIMIT 10 OFFSET 5", "Select a From t Limit 10 Offset 5"},
        {enStatement, "SELECT a FROM t OFFSET 5", "Select a From t Offset 5"},
        {enStatement, "SELECT a FROM t OFFSET 1 LIMIT 2", "FAIL LIMIT 1:26"},
        {enStatement, "SELECT a FROM t LIMIT ALL", "FAIL ALL 1:23"},
        {enStatement, "SELECT a FROM t LIMIT 1 + 1", "FAIL + 1:25"},
        {enStatement, "SELECT a FROM t LIMIT 2147483647", "Select a From t Limit 2147483647"},
        {enStatement, "SELECT a FROM t LIMIT 2147483648", "FAIL 2147483648 1:23"},
        {enStatement, "SELECT a FROM t OFFSET 99999999999", "FAIL 99999999999 1:24"},
        {enStatement, "SELECT DISTINCT ON (a) a FROM t", "FAIL ON 1:17"},
        {enStatement, "SELECT ALL a", "Select All a"},
        {enStatement, "SELECT DISTINCT a", "Select Distinct a"},
        {enStatement, "SELECT a b FROM t", "FAIL b 1:10"},
        {enStatement, "SELECT a AS b FROM t x", "Select a As b From t x"},
        {enStatement, "SELECT a FROM t AS x", "Select a From t As x"},
        {enStatement, "SELECT * FROM (SELECT 1) AS s", "Select * From (Select 1) As s"},
        {enStatement, "SELECT * FROM (SELECT 1)", "FAIL EOF 1:25"},
        {enStatement, "SELECT", "Select"},
        {enStatement, "SELECT FROM t", "Select From t"},
        {enStatement, "SELECT a FROM", "Select a From"},
        {enStatement, "SELECT a INTO TEMP TABLE s.x FROM t",
         "Select a Into Temporary Table s.x From t"},
        {enStatement, "SELECT a INTO x", "Select a Into Table x"},
        {enStatement, "(SELECT 1) UNION ALL SELECT 2 EXCEPT SELECT 3 ORDER BY 1",
         "(Select 1) UNION All Select 2 EXCEPT Select 3 Order By 1"},
        {enStatement, "SELECT 1 INTERSECT (SELECT 2 UNION SELECT 3) LIMIT 1",
         "Select 1 INTERSECT (Select 2 UNION Select 3) Limit 1"},
        {enStatement, "SELECT 1;", "Select 1"},
        {enStatement, "SELECT 1;;", "FAIL ; 1:10"},
        {enStatement, "SELECT * FROM (SELECT 1;) s", "FAIL ; 1:24"},
        {enStatement, "SELECT * FROM t1 JOIN t2 JOIN t3 ON c2 ON c1",
         "Select * From t1 Inner Join (t2 Inner Join t3 On c2) On c1"},
        {enStatement, "SELECT * FROM t1 LEFT OUTER JOIN t2 ON c",
         "Select * From t1 Left Outer Join t2 On c"},
        {enStatement, "SELECT * FROM t1 FULL JOIN t2 ON c CROSS JOIN t3, t4",
         "Select * From t1 Full Join t2 On c Cross Join t3, t4"},
        {enStatement, "SELECT * FROM t1 NATURAL JOIN t2", "FAIL EOF 1:33"},
        {enStatement, "SELECT * FROM t1 JOIN t2 USING (a)", "FAIL ( 1:32"},
        {enStatement, "SELECT * FROM f(1, 2) AS x", "Select * From f(1, 2) As x"},
        {enStatement, "SELECT * FROM f()", "Select * From f()"},
        {enStatement, "SELECT * FROM a..b", "Select * From a..b"},
        {enStatement, "SELECT * FROM a.b.c.d.e", "FAIL . 1:22"},
        {enStatement, "SELECT * FROM ONLY t", "Select * From ONLY t"},
        {enStatement, "SELECT * FROM t AS x (a, b)", "FAIL ( 1:22"},
        {enStatement, "SELECT * FROM (t1 JOIN t2 ON c)", "Select * From (t1 Inner Join t2 On c)"},
        {enStatement, "SELECT a FROM t ORDER BY a USING <", "FAIL USING 1:28"},
        {enStatement, "SELECT a FROM t ORDER BY a DESC NULLS LAST, b NULLS FIRST",
         "Select a From t Order By a Desc Nulls Last, b Nulls First"},
        {enStatement, "SELECT a, count(*) FROM t WHERE a > 1 GROUP BY a HAVING count(*) > 1",
         "Select a, count(*) From t Where a > 1 Group By a Having count(*) > 1"},
        {enStatement, "SELECT t.*, s.t.* FROM t", "Select t.*, s.t.* From t"},
        {enStatement, "SELECT (SELECT 1 LIMIT 1 OFFSET 2)", "Select (Select 1 Limit 1 Offset 2)"},
    });
}

// The parse must stop at the INTO keyword itself, column 10, and not at a later word of the
// clause.
TEST(PGSQLGrammar, DenyIntoClauseRefusesIntoAtInto)
{
    PgEnv env;
    const QString text = QStringLiteral("SELECT a INTO TEMP TABLE s.x FROM t");
    env.Provider.SetDenyIntoClause(true);
    EXPECT_EQ(WrittenOfEntry(env.Context, enStatement, text, &env.Fast), "FAIL INTO 1:10");
    // Clearing the flag brings the clause back for the next parse with the same context.
    env.Provider.SetDenyIntoClause(false);
    EXPECT_EQ(WrittenOfEntry(env.Context, enStatement, text, &env.Fast),
              "Select a Into Temporary Table s.x From t");
}

// The left operand may be missing from the outermost predicate alone. The second half of "> 5 And
// < 6", the bracketed part of "= (> 1)" and the argument in "> f(> 1)" follow the full rules, so
// the whole text gives nil.
TEST(PGSQLGrammar, CriteriaModeLeavesOutOnlyTheLeadingLeftOperand)
{
    // A search condition without its left operand (the criteria cells of the grid): "nil" is
    // an empty criterion, or a text that does not parse.
    PgEnv env;
    // A missing operand leaves no placeholder: the tree for "> 5" has the operator as its first
    // child, so operands cannot be found by position. NOT becomes the Negated attribute for Like,
    // Between and Is Null, but "Not ILike" gives a Not node around the predicate.
    CheckShapes(env, {
        {enCondition, "> 5", "OperatorBinary(Operator{Text=>} Constant(Number'5'))", false},
        {enCondition, "= 5", "OperatorBinary(Operator{Text==} Constant(Number'5'))", false},
        {enCondition, ">= 5", "OperatorBinary(Operator{Text=>=} Constant(Number'5'))", false},
        {enCondition, "!~* 'x'", "OperatorBinary(Operator{Text=!~*} Constant(String''x''))",
         false},
        {enCondition, "Like 'a%'", "LikeTemplate{Predicate=Like}(Constant(String''a%''))", false},
        {enCondition, "Not Like 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition, "Not ILike 'a%'",
         "Not(LikeTemplate{Predicate=ILike}(Constant(String''a%'')))", false},
        {enCondition, "In (1, 2)", "InSet(ExpressionsList(Constant(Number'1') Constant(Number'2')))",
         false},
        {enCondition, "Not Between 1 And 2",
         "Between{Negated}(Constant(Number'1') Constant(Number'2'))", false},
        {enCondition, "Is Not Null", "IsNull{Negated}", false},
        {enCondition, "IsNull", "IsNullOp", false},
        {enCondition, "NotNull", "NotNull", false},
        {enCondition, "", "nil", false},
        {enCondition, "In (1, )", "nil", false},
        {enCondition, "In ()", "nil", false},
        {enCondition, "> 5 And < 6", "nil", false},
        {enCondition, "= (> 1)", "nil", false},
        {enCondition, "> f(1)",
         "OperatorBinary(Operator{Text=>} Function(QualifiedName(Identifier'f') ExpressionsList(C"
         "onstant(Number'1'))))",
         false},
        {enCondition, "> f(> 1)", "nil", false},
        // Full mode: the same texts need their left operand.
        {enCondition, "> 5", "nil"},
        {enCondition, "a > 5", "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=>}"
                               " Constant(Number'5'))"},
    });
}

// An operator in the list, such as ">=", may not open the right operand of another one. Without
// this rule "a = >= 5" would parse, with ">=" as a prefix operator of 5.
TEST(PGSQLGrammar, ComparisonOperatorsKeepTheFirstOperandFromAPrefixOperator)
{
    PgEnv env;
    EXPECT_EQ(WrittenOfEntry(env.Context, enExpression, QStringLiteral("a = >= 5"), &env.Fast),
              "FAIL >= 1:5");
    // The list does not stop ">=" from opening a criterion, where it is the comparison itself and
    // its left operand is missing.
    EXPECT_EQ(ShapeOfEntry(env.Context, enCondition, QStringLiteral(">= 5"), false),
              "OperatorBinary(Operator{Text=>=} Constant(Number'5'))");
    // An edited list reaches every parser made afterwards; an empty one lets ">=" be a prefix
    // operator of 5.
    env.Provider.SetComparisonOperators({});
    // The missing space in ">=5" tells that it was written as a prefix operator; a binary one has
    // spaces on both sides.
    EXPECT_EQ(WrittenOfEntry(env.Context, enExpression, QStringLiteral("a = >= 5"), &env.Fast),
              "a = >=5");
    // Setting a list replaces the former one: |/ now loses its prefix use, while ">=" stays a
    // prefix operator.
    env.Provider.SetComparisonOperators({QStringLiteral("|/")});
    EXPECT_EQ(WrittenOfEntry(env.Context, enExpression, QStringLiteral("a = |/ 5"), &env.Fast),
              "FAIL |/ 1:5");
    EXPECT_EQ(WrittenOfEntry(env.Context, enExpression, QStringLiteral("a = >= 5"), &env.Fast),
              "a = >=5");
}

// With 18 levels to a bracket, 600 brackets descend through about 10,800 levels and 1,000 through
// about 18,000, and the depth bound has to fall between the two. More precedence levels or a lower
// bound can break the first check, a higher bound the second.
TEST(PGSQLGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    // Every bracket here nests the 18 operator levels once more, so 1,000 nested brackets
    // pass the parser's depth bound (which also keeps trees within a worker's stack): the
    // nesting repeats 600 times, and 1,000 are refused as too complex, not crashed on.
    PgEnv env;
    CheckLinearGrowth(env.Context, 2.0, {}, 600);
    // The construct is picked by its position, so reordering the shared list changes what is
    // tested here.
    const QString deep = GrowthConstructs()[3].Make(1000);
    // OneLine returns a parse error as text. The comparison covers its first 43 characters, which
    // end inside a word, so the rest of the message is free to change.
    EXPECT_EQ(env.OneLine(deep).left(43),
              QStringLiteral("ERROR: The statement is too complex to pars"));
}
