// The DB2 grammar's function and OLAP calls, CASE, CAST, SUBSTRING and data types: what the
// expression entry makes of each edge case (the tree's shape, or the token where it fails),
// and how the calls are written back.

#include "DB2GrammarEnv.h"

#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// The brackets decide the node as much as the name does. COUNT(*) has no ExpressionsList and keeps
// its name as typed, COUNT() has an empty ExpressionsList, and that difference alone keeps the two
// apart in the tree. AggregateMode is 1 for DISTINCT and 0 for ALL or nothing, so SUM(ALL a) has
// the same mode as a plain SUM. DISTINCT directly before the closing bracket is read as a column
// of that name, so f(DISTINCT) stays a Function and COUNT(DISTINCT) stays in mode 0.
TEST(DB2Calls, FunctionCalls)
{
    // Each row gives three fields, so RequireLeftOperand keeps its default of true. Qualified
    // names list the last part first: a.b.c.d(x) gives d, c, b, a. A failure names the token and
    // its line and column counted from 1, so in "f(a,)" the closing bracket is the fifth character
    // and the row expects 1:5.
    CheckDB2Rows({
        {enExpression, "COUNT(*)", "Aggregate{AggregateMode=0}(QualifiedName(Identifier'COUNT'))"},
        {enExpression, "count(a)",
         "Aggregate{AggregateMode=0}(QualifiedName(Builtin'Count') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "COUNT(DISTINCT a)",
         "Aggregate{AggregateMode=1}(QualifiedName(Builtin'Count') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "SUM(ALL a)",
         "Aggregate{AggregateMode=0}(QualifiedName(Builtin'Sum') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a'))))"},
        // DISTINCT makes an aggregate of any name: dropping it would change the rows.
        {enExpression, "f(DISTINCT a)",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "listagg(distinct a, ',')",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'listagg') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')) Constant(String'','')))"},
        {enExpression, "f()", "Function(QualifiedName(Identifier'f'))"},
        {enExpression, "f(a, b)",
         "Function(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')) "
         "Column(ObjectColumn(Identifier'b'))))"},
        // No argument: the brackets stay empty (not "*").
        {enExpression, "COUNT()",
         "Aggregate{AggregateMode=0}(QualifiedName(Builtin'Count') ExpressionsList)"},
        {enExpression, "f(DISTINCT)",
         "Function(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'DISTINCT'))))"},
        {enExpression, "COUNT(DISTINCT)",
         "Aggregate{AggregateMode=0}(QualifiedName(Builtin'Count') "
         "ExpressionsList(Column(ObjectColumn(Identifier'DISTINCT'))))"},
        {enExpression, "s.f(a)",
         "Function(QualifiedName(Identifier'f' Identifier's') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a'))))"},
        {enExpression, "a.b.c.d(x)",
         "Function(QualifiedName(Identifier'd' Identifier'c' Identifier'b' Identifier'a') "
         "ExpressionsList(Column(ObjectColumn(Identifier'x'))))"},
        {enExpression, "YEAR(d)",
         "Function(QualifiedName(Builtin'Year') "
         "ExpressionsList(Column(ObjectColumn(Identifier'd'))))"},
        {enExpression, "count_big(*)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'count_big'))"},
        {enExpression, "f(a,)", "FAIL ) 1:5"},
    });
}

// A call with OVER is not a node type of its own. The call stays a normal Function or Aggregate
// and becomes the first child of a NodeWithList, followed by the keywords, spaces and brackets of
// the window as a flat run. PARTITION BY columns lie directly in that run with a comma symbol
// between them, while the ORDER BY items are gathered in an OrderByClause. Code that looks for
// window parts must therefore walk the list in order.
TEST(DB2Calls, OlapCalls)
{
    // The star makes f(*) an Aggregate of mode 0 although f is an unknown name, while rank() with
    // empty brackets remains a Function without an ExpressionsList. Both parts of the window are
    // optional, but PARTITION BY needs at least one column: the last row fails on the closing
    // bracket at column 24, right after BY.
    CheckDB2Rows({
        {enExpression, "f(a) OVER ()",
         "NodesList(NodeWithList(Function(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')))) NodeSpace{Kind=2} "
         "Keyword'Over' NodeSpace{Kind=2} Symbol'(' Symbol')'))"},
        {enExpression, "f(a) OVER (PARTITION BY x, y ORDER BY z)",
         "NodesList(NodeWithList(Function(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')))) NodeSpace{Kind=2} "
         "Keyword'Over' NodeSpace{Kind=2} Symbol'(' Keyword'Partition' NodeSpace{Kind=2} "
         "Keyword'By' NodeSpace{Kind=2} Column(ObjectColumn(Identifier'x')) Symbol',' "
         "NodeSpace{Kind=2} Column(ObjectColumn(Identifier'y')) NodeSpace{Kind=2} "
         "Keyword'Order' NodeSpace{Kind=2} Keyword'By' NodeSpace{Kind=2} "
         "OrderByClause(OrderByItem(Column(ObjectColumn(Identifier'z')))) Symbol')'))"},
        {enExpression, "f(a) OVER (ORDER BY z)",
         "NodesList(NodeWithList(Function(QualifiedName(Identifier'f') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')))) NodeSpace{Kind=2} "
         "Keyword'Over' NodeSpace{Kind=2} Symbol'(' Keyword'Order' NodeSpace{Kind=2} "
         "Keyword'By' NodeSpace{Kind=2} "
         "OrderByClause(OrderByItem(Column(ObjectColumn(Identifier'z')))) Symbol')'))"},
        {enExpression, "f(*) OVER (ORDER BY z)",
         "NodesList(NodeWithList(Aggregate{AggregateMode=0}(QualifiedName(Identifier'f')) "
         "NodeSpace{Kind=2} Keyword'Over' NodeSpace{Kind=2} Symbol'(' Keyword'Order' "
         "NodeSpace{Kind=2} Keyword'By' NodeSpace{Kind=2} "
         "OrderByClause(OrderByItem(Column(ObjectColumn(Identifier'z')))) Symbol')'))"},
        {enExpression, "rank() over (partition by x)",
         "NodesList(NodeWithList(Function(QualifiedName(Identifier'rank')) NodeSpace{Kind=2} "
         "Keyword'Over' NodeSpace{Kind=2} Symbol'(' Keyword'Partition' NodeSpace{Kind=2} "
         "Keyword'By' NodeSpace{Kind=2} Column(ObjectColumn(Identifier'x')) Symbol')'))"},
        {enExpression, "f(a) OVER (PARTITION BY)", "FAIL ) 1:24"},
    });
}

// The keywords inside the brackets choose the node here. CAST with AS gives a Cast and SUBSTRING
// with FROM gives a FunctionSubString, but the same names with commas fall back to a plain
// Function, where INTEGER is just another column. CASE puts its operand first, then the ELSE
// value, then the WHEN items, so 'z' stands before 'x' and 'y' in the tree although it is typed
// last. A searched CASE has no operand child.
TEST(DB2Calls, CaseCastAndSubstring)
{
    // In "CASE WHEN WHEN a THEN b END" the first WHEN is the operand, a column named WHEN, and the
    // second one opens the item. At least one WHEN item is required, so ELSE or END straight after
    // the operand fails at column 8. Once there is an operand, a WHEN takes a value and not a
    // comparison: "WHEN b > 1" stops at the > in column 29.
    CheckDB2Rows({
        {enExpression, "CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END",
         "CaseFunction(Column(ObjectColumn(Identifier'a')) Constant(String''z'') "
         "CaseFunctionItem(Constant(Number'1') Constant(String''x'')) "
         "CaseFunctionItem(Constant(Number'2') Constant(String''y'')))"},
        {enExpression, "CASE WHEN a > 1 THEN 'x' END",
         "CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(Identifier'a')) "
         "Operator{Text=>} Constant(Number'1')) Constant(String''x'')))"},
        {enExpression, "CASE WHEN WHEN a THEN b END",
         "CaseFunction(Column(ObjectColumn(Identifier'WHEN')) "
         "CaseFunctionItem(Column(ObjectColumn(Identifier'a')) "
         "Column(ObjectColumn(Identifier'b'))))"},
        {enExpression, "CASE a ELSE 1 END", "FAIL ELSE 1:8"},
        {enExpression, "CASE a END", "FAIL END 1:8"},
        {enExpression, "CASE a WHEN 1 THEN 2 WHEN b > 1 THEN 3 END", "FAIL > 1:29"},
        {enExpression, "CAST(a AS INTEGER)",
         "Cast(Column(ObjectColumn(Identifier'a')) "
         "TypeUser(QualifiedName(Identifier'INTEGER')))"},
        {enExpression, "CAST(a, INTEGER)",
         "Function(QualifiedName(Identifier'CAST') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')) "
         "Column(ObjectColumn(Identifier'INTEGER'))))"},
        {enExpression, "SUBSTRING(s FROM 2)",
         "FunctionSubString(ExpressionsList(Column(ObjectColumn(Identifier's')) "
         "Constant(Number'2')))"},
        {enExpression, "SUBSTRING(s FROM 2 FOR 3)",
         "FunctionSubString(ExpressionsList(Column(ObjectColumn(Identifier's')) "
         "Constant(Number'2') Constant(Number'3')))"},
        {enExpression, "SUBSTRING(s, 2, 3)",
         "Function(QualifiedName(Identifier'SUBSTRING') "
         "ExpressionsList(Column(ObjectColumn(Identifier's')) Constant(Number'2') "
         "Constant(Number'3')))"},
        {enExpression, "CAST(x AS s.money)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeUser(QualifiedName(Identifier'money' "
         "Identifier's')))"},
    });
}

// A type becomes TypeStandard only when the words typed fit one of the grammar's standard forms,
// and otherwise it is a TypeUser holding a name. So CHAR, DOUBLE and INTERVAL alone are user
// types, while CHAR(10), DOUBLE PRECISION and INTERVAL YEAR TO MONTH are standard, and BIT is
// standard even alone. A user type takes no length: CLOB(1000) and GRAPHIC(10) fail on their
// opening bracket. Code that asks for a column's type must expect both nodes for the same SQL
// type.
TEST(DB2Calls, DataTypes)
{
    // Lengths must be whole numbers and may not be left out once a bracket or comma promises one,
    // so 10.5 fails as a token and DECIMAL(10,) fails on its closing bracket. SECOND takes two
    // numbers when it stands alone, as in SECOND(2, 3), but one after TO, where the comma at
    // column 35 is the error. SECOND cannot start a range, so TO after it fails. The two spaces in
    // a row before To are part of the expected tree.
    CheckDB2Rows({
        {enExpression, "CAST(x AS CHAR)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeUser(QualifiedName(Identifier'CHAR')))"},
        {enExpression, "CAST(x AS CHAR(10))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Char' "
         "Symbol'(' Number'10' Symbol')')))"},
        {enExpression, "CAST(x AS BIT)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Bit')))"},
        {enExpression, "CAST(x AS DOUBLE)",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeUser(QualifiedName(Identifier'DOUBLE')))"},
        {enExpression, "CAST(x AS DOUBLE PRECISION)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Double' "
         "NodeSpace{Kind=2} Keyword'Precision')))"},
        {enExpression, "CAST(x AS DATE)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeUser(QualifiedName(Identifier'DATE')))"},
        {enExpression, "CAST(x AS myschema.mytype)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeUser(QualifiedName(Identifier'mytype' "
         "Identifier'myschema')))"},
        {enExpression, "CAST(x AS CLOB(1000))", "FAIL ( 1:15"},
        {enExpression, "CAST(x AS GRAPHIC(10))", "FAIL ( 1:18"},
        {enExpression, "CAST(x AS national character varying(20))",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeStandard(NodeWithList(Keyword'National' NodeSpace{Kind=2} Keyword'Character' "
         "NodeSpace{Kind=2} Keyword'Varying' Symbol'(' Number'20' Symbol')')))"},
        {enExpression, "CAST(x AS FLOAT(53))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Float' "
         "Symbol'(' Number'53' Symbol')')))"},
        {enExpression, "CAST(x AS DECIMAL(10, 2))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Decimal' "
         "Symbol'(' Number'10' Symbol',' Number'2' Symbol')')))"},
        {enExpression, "CAST(x AS DECIMAL(10,))", "FAIL ) 1:22"},
        {enExpression, "CAST(x AS DECIMAL())", "FAIL ) 1:19"},
        {enExpression, "CAST(x AS CHAR(10.5))", "FAIL 10.5 1:16"},
        {enExpression, "CAST(x AS TIMESTAMP(6) WITH TIME ZONE)",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeStandard(NodeWithList(Keyword'TimeStamp' Symbol'(' Number'6' Symbol')' "
         "NodeSpace{Kind=2} Keyword'With' NodeSpace{Kind=2} Keyword'Time' NodeSpace{Kind=2} "
         "Keyword'Zone')))"},
        {enExpression, "CAST(x AS TIME WITH TIME ZONE)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Time' "
         "NodeSpace{Kind=2} Keyword'With' NodeSpace{Kind=2} Keyword'Time' NodeSpace{Kind=2} "
         "Keyword'Zone')))"},
        {enExpression, "CAST(x AS INTERVAL DAY(2) TO SECOND(3))",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeStandard(NodeWithList(Keyword'Interval' NodeSpace{Kind=2} Keyword'Day' "
         "Symbol'(' Number'2' Symbol')' NodeSpace{Kind=2} NodeSpace{Kind=2} Keyword'To' "
         "NodeSpace{Kind=2} Keyword'Second' Symbol'(' Number'3' Symbol')')))"},
        {enExpression, "CAST(x AS INTERVAL YEAR TO MONTH)",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeStandard(NodeWithList(Keyword'Interval' NodeSpace{Kind=2} Keyword'Year' "
         "NodeSpace{Kind=2} NodeSpace{Kind=2} Keyword'To' NodeSpace{Kind=2} Keyword'Month')))"},
        {enExpression, "CAST(x AS INTERVAL SECOND(2, 3))",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeStandard(NodeWithList(Keyword'Interval' NodeSpace{Kind=2} Keyword'Second' "
         "Symbol'(' Number'2' Symbol',' Number'3' Symbol')')))"},
        {enExpression, "CAST(x AS INTERVAL DAY TO SECOND(2, 3))", "FAIL , 1:35"},
        {enExpression, "CAST(x AS INTERVAL SECOND TO MINUTE)", "FAIL TO 1:27"},
        {enExpression, "CAST(x AS INTERVAL)",
         "Cast(Column(ObjectColumn(Identifier'x')) "
         "TypeUser(QualifiedName(Identifier'INTERVAL')))"},
        {enExpression, "CAST(x AS bit varying(8))",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'Bit' "
         "NodeSpace{Kind=2} Keyword'Varying' Symbol'(' Number'8' Symbol')')))"},
        {enExpression, "CAST(x AS nchar varying)",
         "Cast(Column(ObjectColumn(Identifier'x')) TypeStandard(NodeWithList(Keyword'NChar' "
         "NodeSpace{Kind=2} Keyword'Varying')))"},
    });
}

// Names that the tree holds as Builtin come back in the builder's own case, such as count(a) as
// Count(a) and year(d) as Year(d), while Identifier names keep the typed case, such as rank and
// count_big. COUNT(*) stays in capitals for that reason, as its name is an Identifier. Spacing
// follows the NodeSpace entries of the tree: decimal(10, 2) loses the blank after its comma
// because the type's list has none there, and the double space before To in an interval is written
// as one blank.
TEST(DB2Calls, WrittenBackAndReadAgain)
{
    // DISTINCT is never dropped (a user aggregate or LISTAGG would change its rows), COUNT()
    // keeps its empty brackets, and a qualified function keeps every part.
    const struct
    {
        // A whole statement rather than a bare expression, typed in lower case apart from
        // COUNT(*), so that a change of case in the result can be traced to the writer.
        const char *Sql;
        // The exact text on one line, compared character by character, so a change in the writer's
        // blanks or keyword case shows up here as well as a lost part.
        const char *Written;
    } rows[] = {
        {"select COUNT(*), count(a), count(), count_big(*) from t",
         "Select COUNT(*), Count(a), Count(), count_big(*) From t"},
        {"select f(distinct a), listagg(distinct a, ',') from t",
         "Select f(Distinct a), listagg(Distinct a, ',') From t"},
        {"select s.f(a), a.b.c.d(x), year(d) from t",
         "Select s.f(a), a.b.c.d(x), Year(d) From t"},
        {"select rank() over (partition by x, y order by z desc) from t",
         "Select rank() Over (Partition By x, y Order By z Desc) From t"},
        {"select case a when 1 then 'x' else 'z' end, case when a > 1 then 2 end from t",
         "Select Case a When 1 Then 'x' Else 'z' End, Case When a > 1 Then 2 End From t"},
        {"select cast(a as decimal(10, 2)), cast(b as s.money), substring(c from 2 for 3) "
         "from t",
         "Select Cast(a As Decimal(10,2)), Cast(b As s.money), "
         "SubString(c From 2 For 3) From t"},
        {"select cast(x as interval day(2) to second(3)), cast(y as timestamp(6) with time zone)"
         " from t",
         "Select Cast(x As Interval Day(2) To Second(3)), "
         "Cast(y As TimeStamp(6) With Time Zone) From t"},
    };
    // One context serves every row, so no statement may leave anything behind in it that alters
    // how the next one is read or written.
    TDB2GrammarEnv env;
    // The builder is reused for all rows too, and each text must start afresh: leftovers from one
    // statement would show at the front of the next result.
    TSQLBuilderFast fast;
    // A mismatch does not end the loop, since EXPECT_EQ records the failure and goes on, so one
    // run reports every row that differs.
    for (const auto &row : rows)
        EXPECT_EQ(StableText(env.Context, QString::fromUtf8(row.Sql), &fast).toStdString(),
                  row.Written);
}
