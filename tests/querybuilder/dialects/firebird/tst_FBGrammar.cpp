// The Firebird grammar: what each entry makes of the edge cases at the server versions'
// levels (the text written back, the tree's shape, or the token where the parse fails), with
// partial mode both ways, PLAN kept and written before ORDER BY, DISTINCT kept in every call.

#include "FBTestSupport.h"

#include "querybuilder/dialects/firebird/FBPars.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Runs tables of small inputs through single grammar entries and compares each result with a
// string. A row carries its server level, its entry, its input and the expected string; Check
// turns the level into a version with VersionOfLevel, parses in a context made for that row alone,
// and compares either the text written back or the shape of the tree. The last test works
// differently: it keeps one context, checks the token and position of parse errors, and lowers the
// server version between its two groups, so the order of those groups matters.
struct Row
{
    // The server version times ten: 10, 15, 20 or 25.
    int Level;
    TEntry Entry;
    const char *Text;
    // Besides written text or a shape, this can be "FAIL" with the offending token and its
    // line:column, both counted from 1, or "nil", which names no token. For example, "select skip
    // 20 a from t" gives "FAIL skip 1:8", while "x in ()" as a condition gives "nil".
    const char *Expected;
    // When false, a condition may begin at its operator: "is not null" then gives " Is Not Null"
    // instead of "nil". Complete conditions such as "a = 1" are still read.
    bool RequireLeftOperand = true;
    // Rows are filled by position, so a row that sets this must also spell out RequireLeftOperand
    // before it, as in the endings "true, true" and "false, true".
    bool Shape = false;   ///< the expectation is the tree's shape, not the text written
};

// Every number without a case of its own gives svFirebird2, not just 20, so a row at a new level
// needs a case here or it is checked at version 2.
TztFirebirdVersion VersionOfLevel(int level)
{
    switch (level) {
    case 10:
        return svFirebird1;
    case 15:
        return svFirebird1_5;
    case 25:
        return svFirebird2_5;
    default:
        return svFirebird2;
    }
}

// A mismatch does not stop the loop, so one run reports every row that differs.
void Check(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        // A new context for each row keeps the version and anything the parser leaves behind from
        // reaching the next row, so rows can be added or reordered freely.
        FbEnv env;
        env.Provider.SetServerVersion(VersionOfLevel(row.Level));
        const QString text = QString::fromUtf8(row.Text);
        // Only the written form needs a builder. The shape shows what the text can hide, such as
        // how operators group or whether a word became a column or a constant.
        const std::string got =
            row.Shape ? ShapeOfEntry(env.Context, row.Entry, text, row.RequireLeftOperand)
                      : WrittenOfEntry(env.Context, row.Entry, text, &env.Fast,
                                       row.RequireLeftOperand);
        // Rows have no names, so the level and the input are what identify a failing one.
        EXPECT_EQ(got, row.Expected) << "level " << row.Level << ": " << row.Text;
    }
}

} // namespace

// Keywords come back with a first capital and names as typed, but the set operator keeps its typed
// letters: "union all" becomes "union All". Some input is not written back: ALL in "count(all a)",
// the empty brackets of "g()" in FROM, and one closing semicolon. A second semicolon is an error,
// at column 17 of "select a from t;;". An empty select list or an empty FROM is accepted, so
// "select from t" is not a parse failure.
TEST(FBGrammar, StatementsReadAndWrittenAtEachLevel)
{
    // Each ON closes the nearest join still open. In "a left join b join c on x = 1 on y = 2", x =
    // 1 belongs to b and c, and y = 2 to the left join, hence the brackets around b and c in the
    // output. A derived table needs an alias, so without one the parse fails at EOF, 1:32, even at
    // level 25; a bracketed join takes none and fails at the alias, 1:35. Below level 25, one
    // SIMILAR TO makes the whole condition "nil", even when joined to others by AND.
    Check({
        {20, enStatement,
         "select a from t union all select b from u",
         "Select a From t union All Select b From u"},
        {20, enStatement,
         "select first 5 skip 10 distinct a from t plan (t natural)",
         "Select First 5 Skip 10 Distinct a From t Plan (t Natural)"},
        {20, enStatement,
         "select a from t plan join (t order pk_t, u index (ix_a, ix_b))",
         "Select a From t Plan Join (t Order pk_t, u Index (ix_a, ix_b))"},
        {20, enStatement,
         "select a from t plan sort merge (sort (t natural), sort ((u order ix index (a))))",
         "Select a From t Plan Sort Merge (Sort (t Natural), Sort ((u Order ix Index (a))))"},
        {20, enStatement,
         "select a from t plan ((t natural u natural))",
         "Select a From t Plan ((t Natural u Natural))"},
        {20, enStatement,
         "select a from t where a > 1 group by a having count(*) > 1 plan (t natural) order"
         " by a",
         "Select a From t Where a > 1 Group By a Having count(*) > 1 Plan (t Natural) Order"
         " By a"},
        {20, enStatement,
         "select transaction tr1 first 1 a from t",
         "Select Transaction tr1 First 1 a From t"},
        {20, enStatement,
         "with recursive r (n, \"m\") as (select 1, 2 from rdb$database union all select n +"
         " 1, m from r where n < 3) select n from r",
         "With Recursive r(n, \"m\") As (Select 1, 2 From rdb$database union All Select n +"
         " 1, m From r Where n < 3) Select n From r"},
        {20, enStatement,
         "select a from t order by a desc nulls last, b nulls first for update of a, b",
         "Select a From t Order By a Desc Nulls Last, b Nulls First For Update Of a, b"},
        {20, enStatement,
         "select a from t for update",
         "Select a From t For Update"},
        {20, enStatement,
         "select a from t where a containing 'x' and b not starting with 'y' and c starting"
         " 'z' and d not containing 'w'",
         "Select a From t Where a Containing 'x' And b Not Starting With 'y' And c Starting"
         " 'z' And d Not Containing 'w'"},
        {20, enStatement,
         "select a from t where a is not distinct from b or a is distinct from c",
         "Select a From t Where a Is Not Distinct From b Or a Is Distinct From c"},
        {20, enStatement,
         "select case when a = 1 then 'x' else 'y' end, iif(a = 1, 2, 3), list(distinct a),"
         " count(), count(*), count(all a), cast(a as numeric(10,2)), cast(b as national"
         " character varying(5)), cast(c as double precision), extract(year from d),"
         " substring(s from 1 for 2) from t",
         "Select Case When a = 1 Then 'x' Else 'y' End, iif(a = 1, 2, 3), list(Distinct a),"
         " Count(), count(*), Count(a), Cast(a As Numeric(10,2)), Cast(b As National"
         " Character Varying(5)), Cast(c As Double Precision), Extract(Year From d),"
         " SubString(s From 1 For 2) From t"},
        {20, enStatement,
         "select user, rdb$db_key, date '2001-01-01', current_date, current_time,"
         " current_timestamp, null, 0x1F, x'41', 1.5, ?, ?1, :p, :2, @q from t",
         "Select User, RDB$DB_Key, Date '2001-01-01', Current_Date, Current_Time,"
         " Current_Timestamp, Null, 0x1F, x'41', 1.5, ?, ?1, :p, :2, @q From t"},
        {20, enStatement,
         "select * from (select a from t) x",
         "Select * From (Select a From t) x"},
        {15, enStatement,
         "select * from (select a from t) x",
         "FAIL select 1:16"},
        {10, enStatement,
         "select * from (select a from t) x",
         "FAIL select 1:16"},
        {25, enStatement,
         "select * from (select a from t)",
         "FAIL EOF 1:32"},
        {20, enStatement,
         "select a from t;",
         "Select a From t"},
        {20, enStatement,
         "select a from t;;",
         "FAIL ; 1:17"},
        {20, enStatement,
         "select from t",
         "Select From t"},
        {20, enStatement,
         "select a from",
         "Select a From"},
        {20, enStatement,
         "select skip 20 a from t",
         "FAIL skip 1:8"},
        {20, enStatement,
         "select t.* from t",
         "Select t.* From t"},
        {20, enStatement,
         "select s.t.* from t",
         "FAIL .* 1:11"},
        {20, enExpression,
         "upper(a)",
         "FAIL upper 1:1"},
        {20, enExpression,
         "trim(a)",
         "FAIL trim 1:1"},
        {20, enExpression,
         "sum(distinct a) + iif(a = 1, 2, 3)",
         "Sum(Distinct a) + iif(a = 1, 2, 3)"},
        {25, enCondition,
         "a similar to 'x%' escape '!'",
         "a Similar To 'x%' Escape '!'"},
        {20, enCondition,
         "a similar to 'x%'",
         "nil"},
        {10, enExpression,
         "case a when 1 then 2 end",
         "FAIL case 1:1"},
        {15, enExpression,
         "case a when 1 then 2 end",
         "Case a When 1 Then 2 End"},
        {20, enCondition,
         "= true",
         "nil"},
        {20, enCondition,
         "> 5",
         "nil"},
        {20, enStatement,
         "select * from a join b on x = 1 join c on y = 2",
         "Select * From a Join b On x = 1 Join c On y = 2"},
        {20, enStatement,
         "select * from a left outer join b on x = 1 inner join c on y = 2, d full join e on"
         " 1 = 1",
         "Select * From a Left Outer Join b On x = 1 Inner Join c On y = 2, d Full Join e On"
         " 1 = 1"},
        {20, enCondition,
         "x in (select a from t)",
         "x In (Select a From t)"},
        {20, enCondition,
         "x in (1, 2)",
         "x In (1, 2)"},
        {20, enCondition,
         "x in ()",
         "nil"},
        {20, enStatement,
         "select {d '2001-01-01'} from t",
         "FAIL {d '2001-01-01'} 1:8"},
        {20, enSelectItem,
         "a as \"b\"",
         "a As \"b\""},
        {20, enStatement,
         "select a from t where exists (select 1 from u) and singular (select 1 from u) and a"
         " > all (select b from u)",
         "Select a From t Where Exists(Select 1 From u) And Singular(Select 1 From u) And a >"
         " All(Select b From u)"},
        {20, enStatement,
         "select a from t where a like 'x' escape '\\' and not a between 1 and 2",
         "Select a From t Where a Like 'x' Escape '\\' And Not a Between 1 And 2"},
        {20, enStatement,
         "select a from f(1, 2) x, g() join h on 1 = 1",
         "Select a From f(1, 2) x, g Join h On 1 = 1"},
        // Nested joins come back as a bracketed group, which reads as the same joins.
        {20, enStatement, "select * from a left join b join c on x = 1 on y = 2",
         "Select * From a Left Join (b Join c On x = 1) On y = 2"},
        {10, enStatement, "select * from a join (b join (c join d on 1 = 1) on 2 = 2) on 3 = 3",
         "Select * From a Join (b Join (c Join d On 1 = 1) On 2 = 2) On 3 = 3"},
        {20, enStatement, "select * from (a join b on 1 = 1) x", "FAIL x 1:35"},
        // Every gate at the four levels: CASE from 15, derived tables from 20, SIMILAR TO at 25.
        {10, enStatement, "select a from t plan (t natural)", "Select a From t Plan (t Natural)"},
        {15, enStatement, "select * from (select a from t) x", "FAIL select 1:16"},
        {25, enStatement, "select * from (select a from t) x", "Select * From (Select a From t) x"},
        {20, enCondition, "a similar to 'x'", "nil"},
        {10, enCondition, "a similar to 'x'", "nil"},
        {25, enExpression, "case when a = 1 then 2 end", "Case When a = 1 Then 2 End"},
        {20, enCondition, "a similar to 'x' and b not similar to 'y'", "nil"},
        {25, enCondition, "a similar to 'x' and b not similar to 'y'",
         "a Similar To 'x' And b Not Similar To 'y'"},
    });
}

// The same inputs appear in both modes: "between 1 and 2" is "nil" while a left operand is
// required and is written once it may be missing.
TEST(FBGrammar, PartialModeLeavesOutTheLeftOperand)
{
    // The leading space in expectations such as " Is Not Null" and " = False" is part of the
    // comparison: it stands where the operand would have ended. Starting With and Containing are
    // written without it, so the two forms must not be made alike when rows are edited.
    Check({
        {20, enCondition,
         "is not null",
         " Is Not Null", false, false},
        {20, enCondition,
         "between 1 and 2",
         " Between 1 And 2", false, false},
        {20, enCondition,
         "starting with 'x'",
         "Starting With 'x'", false, false},
        {20, enCondition, "is not null", "nil"},
        {20, enCondition, "not like 'A%'", "nil"},
        {20, enCondition, "between 1 and 2", "nil"},
        {20, enCondition, "containing 'x'", "Containing 'x'", false},
        {20, enCondition, "is distinct from 1", " Is Distinct From 1", false},
        {25, enCondition, "similar to 'x'", " Similar To 'x'", false},
        {20, enCondition, "= false", " = False", false},
        {20, enCondition, "a = 1", "a = 1", false},
    });
}

// Shapes pin differences that the written text does not show. After a left operand, "a = true"
// reads true as a column name, while the partial "= true" makes it a keyword constant. NOT is kept
// in two ways: as a flag on the LIKE node, but as a separate Not node around Containing.
TEST(FBGrammar, TreesOfTheEntries)
{
    // Subtraction groups to the left: "a - b - c" is (a - b) - c, so 5, 2 and 1 would give 2,
    // where grouping to the right would give 4. A qualified name lists the column first and its
    // table after it, so "t1.c" holds c, then t1. "count(all a)" has the same AggregateMode=0 as
    // "count(*)", so ALL leaves no mark in the tree. A cast type keeps its brackets and comma as
    // symbols between the numbers.
    Check({
        {20, enCondition,
         "a = true",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==}"
         " Column(ObjectColumn(Identifier'true')))", true, true},
        {20, enCondition,
         "= true",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false, true},
        {20, enCondition,
         "> 5",
         "OperatorBinary(Operator{Text=>} Constant(Number'5'))", false, true},
        {20, enCondition,
         "not like 'A%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''A%''))", false, true},
        {20, enCondition,
         "Not Containing 'x'",
         "Not(Containing(Constant(String''x'')))", false, true},
        {20, enExpression,
         "a - b - c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=-}"
         " Column(ObjectColumn(Identifier'b'))) Operator{Text=-}"
         " Column(ObjectColumn(Identifier'c')))", true, true},
        {20, enExpression,
         "- - a",
         "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(Identifier'a')) Operator{Text=-})"
         " Operator{Text=-})", true, true},
        {20, enIdentifier,
         "\"My Col\"",
         "Identifier'My Col'{CaseSensitive}", true, true},
        {20, enIdentifier,
         "Count",
         "Identifier'Count'", true, true},
        {20, enExpression,
         "t1.c",
         "Column(ObjectColumn(Identifier'c' Identifier't1'))", true, true},
        {20, enExpression,
         "count(*)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'count'))", true, true},
        {20, enExpression,
         "coalesce(a, b)",
         "Function(QualifiedName(Identifier'coalesce')"
         " ExpressionsList(Column(ObjectColumn(Identifier'a'))"
         " Column(ObjectColumn(Identifier'b'))))", true, true},
        {20, enExpression,
         "count(all a)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'Count')"
         " ExpressionsList(Column(ObjectColumn(Identifier'a'))))", true, true},
        {20, enExpression,
         "cast(a as numeric(10,2))",
         "Cast(Column(ObjectColumn(Identifier'a')) TypeStandard(NodeWithList(Keyword'Numeric'"
         " Symbol'(' Number'10' Symbol',' Number'2' Symbol')')))", true, true},
        {20, enName,
         "t",
         "DatabaseObject(Identifier't')", true, true},
        {20, enSelectItem, "t.*", "SelectItemAllTableColumns(DatabaseObject(Identifier't'))", true,
         true},
        {20, enFrom, "f(1) as x",
         "FromFunction(AliasObjectAlias{ExplicitAs}(Identifier'x') DatabaseObject(Identifier'f') "
         "ExpressionsList(Constant(Number'1')))", true, true},
    });
}

// Unlike Check, this test uses one context throughout, and its first group runs at the version the
// provider starts with.
TEST(FBGrammar, ParseErrorsNameTheTokenLineAndColumn)
{
    FbEnv env;
    CheckSelectParseErrors(env.Context,
                           {
                               {"", "EOF", 0, 1, 1},
                               {"select a b c from t", "c", 11, 1, 12},
                               {"SELECT t.order FROM t", "order", 9, 1, 10},
                               {"select upper(a) from t", "upper", 7, 1, 8},
                               {"select a from t;;", ";", 16, 1, 17},
                               {"select skip 20 a from t", "skip", 7, 1, 8},
                               {"select {d '2001-01-01'} from t", "{d '2001-01-01'}", 7, 1, 8},
                               {"select a\r\nfrom t\r\nwhere", "EOF", 23, 3, 6},
                               {"select '\xF0\x9D\x84\x9E' x y", "y", 14, 1, 15},
                               {"select 'open", "'open", 7, 1, 8},
                           });
    // A derived table before level 20 fails at its SELECT (a bracket there opens joins only).
    env.Provider.SetServerVersion(svFirebird1_5);
    CheckSelectParseErrors(env.Context,
                           {{"select *\nfrom (select a from t) x", "select", 15, 2, 7}});
}
