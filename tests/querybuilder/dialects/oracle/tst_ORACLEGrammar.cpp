// The Oracle grammar: what the parser makes of the edge cases at levels 8, 9 and 10 (the
// written text after a stable round trip, or the token where the parse fails), the trees of
// the constructs whose shape matters, criteria mode, the parse errors, and work per token.

#include "ORACLETestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/oracle/ORACLEPars.h"
#include "tests/support/qb/QbGrowth.h"
#include "tests/support/qb/QbTreeDump.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// One statement at one server version. Expected is compared with the result of OracleWritten, so
// it holds either the rewritten text or "FAIL token line:column"; a refusal is a result to pin
// like any other.
struct TextRow
{
    TztQBServerVersionOracle Version;
    const char *Text;
    const char *Expected;
};

// Every row gets its own environment, so a version set for one row can't carry over to the next.
// EXPECT_EQ lets the remaining rows run after a mismatch, and the message names the version
// because the same text often appears at two levels.
void CheckTexts(const std::vector<TextRow> &rows)
{
    for (const TextRow &row : rows) {
        OracleEnv env;
        // Must come before the parse: the level gates read the provider's version. "SELECT a FROM
        // t CROSS JOIN u" fails at CROSS with level 8 and would parse if the version were left at
        // a higher level.
        env.Provider.SetServerVersion(row.Version);
        EXPECT_EQ(OracleWritten(env, QString::fromUtf8(row.Text)), row.Expected)
            << "version " << int(row.Version) << ": " << row.Text;
    }
}

// One text, the grammar entry it is parsed through, and the shape of the resulting tree, where
// "nil" means that no tree came back.
struct ShapeRow
{
    TEntry Entry;
    const char *Text;
    const char *Expected;
    // True demands a complete predicate. False switches to criteria mode, where the left operand
    // may be missing: "> 5" then gives an OperatorBinary holding just the operator and the
    // constant, while with true the same text gives "nil".
    bool RequireLeftOperand = true;
};

// Compares trees instead of text, which catches differences the writer hides. No version is set,
// so rows run at the provider's default; that default has to be at least level 10, because one row
// uses SAMPLE with SEED, which level 9 refuses.
void CheckShapes(const std::vector<ShapeRow> &rows)
{
    // Has to run before the first dump. Without a registered describer, settings such as
    // {Wait=1/0} or {Block,10,Seed=3} would be missing and the rows with Oracle nodes would not
    // match.
    AddOracleDumpDescriber();
    for (const ShapeRow &row : rows) {
        OracleEnv env;
        EXPECT_EQ(ShapeOfEntry(env.Context, row.Entry, QString::fromUtf8(row.Text),
                               row.RequireLeftOperand),
                  row.Expected)
            << row.Text;
    }
}

constexpr auto v8 = svOracle8;
constexpr auto v9 = svOracle9;
constexpr auto v10 = svOracle10;
constexpr auto v11 = svOracle11;

} // namespace

// A gated clause usually has a row on both sides of its level: JOIN fails at 8 and passes at 9,
// NOCYCLE fails at 9 and passes at 10. The failing token isn't always the new keyword. At level 9
// "SAMPLE BLOCK (10) SEED (5)" fails at column 40, the parenthesis after SEED, so SEED itself was
// still accepted there. When a gate moves, change both rows.
TEST(ORACLEGrammar, QueriesReadAndWrittenAtEachLevel)
{
    // The written text is normalised, so it often differs from the input: a closing ";" or "/" is
    // dropped, JOIN becomes Inner Join, "s.t @ lnk" loses its blanks, and START WITH moves ahead
    // of CONNECT BY. An ON belongs to the nearest open join: in "t1 JOIN t2 JOIN t3 ON x = y ON u
    // = v" the first ON closes t2 with t3 and the second closes t1 with that pair, which the
    // writer shows with parentheses. Clause order is strict on input too: CONNECT BY after GROUP
    // BY, or GROUP BY after HAVING, is refused.
    CheckTexts({
        // Empty lists, statement endings.
        {v11, "SELECT", "Select"},
        {v11, "SELECT FROM t", "Select From t"},
        {v11, "SELECT a FROM", "Select a From"},
        {v11, "SELECT a FROM t;", "Select a From t"},
        {v11, "SELECT a FROM t /", "Select a From t"},
        // Level gates.
        {v8, "WITH q AS (SELECT a FROM t) SELECT a FROM q", "FAIL WITH 1:1"},
        {v9, "WITH q AS (SELECT a FROM t) SELECT a FROM q",
         "With q As (Select a From t) Select a From q"},
        {v8, "SELECT a FROM t JOIN u ON t.a = u.a", "FAIL JOIN 1:17"},
        {v9, "SELECT a FROM t JOIN u ON t.a = u.a", "Select a From t Inner Join u On t.a = u.a"},
        {v8, "SELECT a FROM t CROSS JOIN u", "FAIL CROSS 1:17"},
        {v9, "SELECT a FROM t LEFT OUTER JOIN u ON t.a = u.a",
         "Select a From t Left Outer Join u On t.a = u.a"},
        {v8, "SELECT a FROM t, u WHERE t.a = u.a(+)", "Select a From t, u Where t.a = u.a(+)"},
        {v8, "SELECT a FROM t CONNECT BY a = b", "FAIL CONNECT 1:17"},
        {v9, "SELECT a FROM t CONNECT BY NOCYCLE a = b", "FAIL NOCYCLE 1:28"},
        {v10, "SELECT a FROM t CONNECT BY NOCYCLE PRIOR a = b",
         "Select a From t Connect By NoCycle Prior a = b"},
        {v9, "SELECT a FROM t CONNECT BY a = b START WITH a = 1",
         "Select a From t Start With a = 1 Connect By a = b"},
        {v8, "SELECT a FROM t FOR UPDATE WAIT 5", "FAIL WAIT 1:28"},
        {v9, "SELECT a FROM t FOR UPDATE OF a, b WAIT 5",
         "Select a From t For Update Of a, b Wait 5"},
        {v8, "SELECT a FROM t FOR UPDATE NOWAIT", "Select a From t For Update NoWait"},
        {v9, "SELECT a FROM t SAMPLE BLOCK (10) SEED (5)", "FAIL ( 1:40"},
        {v10, "SELECT a FROM t SAMPLE BLOCK (10) SEED (5)",
         "Select a From t Sample Block (10) Seed (5)"},
        {v8, "SELECT a FROM t SAMPLE (0.5) x", "Select a From t Sample (0.5) x"},
        // Sources.
        {v11, "SELECT * FROM s.t @ lnk", "Select * From s.t@lnk"},
        {v11, "SELECT a FROM t PARTITION (p) x", "Select a From t Partition(p) x"},
        {v11, "SELECT a FROM t x PARTITION (p)", "FAIL PARTITION 1:19"},
        {v11, "SELECT a FROM t SUBPARTITION (p2)", "Select a From t SubPartition(p2)"},
        {v11, "SELECT a FROM ONLY (v) x", "Select a From Only(v) x"},
        {v11, "SELECT a FROM TABLE (f(1)) x", "Select a From Table(f(1)) x"},
        {v11, "SELECT a FROM f(1, 2)", "Select a From f(1, 2)"},
        {v11, "SELECT a FROM f()", "Select a From f()"},
        {v11, "SELECT a FROM (SELECT a FROM t WITH READ ONLY) x",
         "Select a From (Select a From t With Read Only) x"},
        {v11, "SELECT a FROM (t1, t2) x", "FAIL x 1:24"},
        {v11, "SELECT a FROM t AS 'x'", "FAIL 'x' 1:20"},
        {v11, "SELECT a AS \"x\", b 'y' FROM t", "Select a As \"x\", b 'y' From t"},
        // Joins.
        {v11, "SELECT a FROM t1 JOIN t2 JOIN t3 ON x = y ON u = v",
         "Select a From t1 Inner Join (t2 Inner Join t3 On x = y) On u = v"},
        {v11, "SELECT a FROM t1 JOIN t2, t3 ON x = y",
         "Select a From t1 Inner Join (t2, t3) On x = y"},
        // Unions and order.
        {v11, "(SELECT a FROM t) UNION (SELECT b FROM u)",
         "(Select a From t) Union (Select b From u)"},
        {v11, "SELECT a FROM t MINUS SELECT a FROM u INTERSECT SELECT a FROM w ORDER BY 1",
         "Select a From t Minus Select a From u Intersect Select a From w Order By 1"},
        {v11, "(SELECT a FROM t ORDER BY a) UNION SELECT b FROM u", "FAIL ORDER 1:18"},
        {v11, "WITH q (a, b) AS (SELECT 1, 2 FROM dual) SELECT a FROM q", "FAIL ( 1:8"},
        {v11, "SELECT a FROM t FOR UPDATE ORDER BY a", "FAIL ORDER 1:28"},
        {v11, "SELECT a FROM t CONNECT BY a = b GROUP BY a",
         "Select a From t Connect By a = b Group By a"},
        {v11, "SELECT a FROM t GROUP BY a CONNECT BY a = b", "FAIL CONNECT 1:28"},
        {v11, "SELECT a FROM t HAVING a > 1 GROUP BY a", "FAIL GROUP 1:30"},
        {v11, "SELECT a FROM t ORDER SIBLINGS BY a DESC NULLS LAST",
         "Select a From t Order Siblings By a Desc Nulls Last"},
        {v11, "SELECT a FROM v WITH CHECK OPTION CONSTRAINT c1",
         "Select a From v With Check Option Constraint c1"},
        {v11, "SELECT model FROM t x", "Select model From t x"},
        {v11, "SELECT DISTINCT (a) FROM t", "Select Distinct (a) From t"},
        {v11, "SELECT UNIQUE a FROM t", "Select Unique a From t"},
    });
}

// Names the dialect knows are written in its own spelling, others as typed: stddev becomes StdDev
// and rank becomes Rank, but regr_slope stays. Context matters as well. ROWID alone becomes RowId,
// while t.ROWID is a column and keeps its case; count() becomes Count(), yet COUNT(*) is left as
// it was.
TEST(ORACLEGrammar, ExpressionsAndTypesReadAndWritten)
{
    // The blank in "- -1" must survive writing, since two minus signs together would start a
    // comment and swallow the rest of the line. VARCHAR2 needs a length, so the parse fails at the
    // closing parenthesis in column 26, whereas RAW passes with or without one. Conditions are not
    // values here: "WHERE flag" runs into the end of the text at column 27 still looking for a
    // predicate, and "a = b = c" stops at the second "=", column 29.
    CheckTexts({
        {v11, "SELECT 1 - 2 - 3, 'A' || 'B' + 1, - - 1, 2 * - 3 FROM dual",
         "Select 1 - 2 - 3, 'A' || 'B' + 1, - -1, 2 * -3 From dual"},
        {v11, "SELECT COUNT(*), count(), COUNT(DISTINCT a), NVL(DISTINCT a, 0), f() FROM t",
         "Select COUNT(*), Count(), Count(Distinct a), NVL(Distinct a, 0), f() From t"},
        {v11, "SELECT regr_slope(a, b), stddev(a) FROM t",
         "Select regr_slope(a, b), StdDev(a) From t"},
        {v11,
         "SELECT SUM(a) OVER (PARTITION BY b, c ORDER BY d ROWS BETWEEN UNBOUNDED PRECEDING "
         "AND CURRENT ROW) FROM t",
         "Select Sum(a) Over (Partition By b, c Order By d Rows Between Unbounded Preceding "
         "And Current Row) From t"},
        {v11, "SELECT rank() OVER () FROM t", "Select Rank() Over () From t"},
        {v11, "SELECT a FROM t CONNECT BY PRIOR a + 1 = b",
         "Select a From t Connect By Prior a + 1 = b"},
        {v11, "SELECT ROWID, t.ROWID, LEVEL, SYSDATE, UID, USER, ROWNUM FROM t",
         "Select RowId, t.ROWID, Level, SysDate, UId, User, RowNum From t"},
        {v11, "SELECT ?, :P1, &P1, :\"x y\" FROM t", "Select ?, :P1, &P1, :\"x y\" From t"},
        {v11, "SELECT N'abc', X'4D' FROM t", "FAIL X'4D' 1:16"},
        {v11, "SELECT N'abc' FROM t", "Select N'abc' From t"},
        {v11, "SELECT {d '2001-01-01'}, 0x1F FROM t", "Select {d '2001-01-01'}, 0x1F From t"},
        {v11, "SELECT CASE a WHEN 1 THEN 'x' ELSE 'y' END, CASE WHEN a > 1 THEN 2 END FROM t",
         "Select Case a When 1 Then 'x' Else 'y' End, Case When a > 1 Then 2 End From t"},
        {v11, "SELECT SUBSTRING(a FROM 2 FOR 3), EXTRACT(YEAR FROM d), "
              "EXTRACT(TIMEZONE_HOUR FROM d) FROM t",
         "Select SubString(a From 2 For 3), Extract(Year From d), "
         "Extract(TimeZone_Hour From d) From t"},
        {v11, "SELECT INTERVAL '1-2' YEAR TO MONTH, INTERVAL -'5' DAY(3) FROM t",
         "Select Interval '1-2' Year To Month, Interval -'5' Day(3) From t"},
        {v11, "SELECT (1, 2) FROM t", "Select (1, 2) From t"},
        // Data types.
        {v11, "SELECT CAST(x AS VARCHAR2(10 CHAR)), CAST(x AS NUMBER(10, 2)) FROM t",
         "Select Cast(x As VarChar2(10 Char)), Cast(x As Number(10,2)) From t"},
        {v11, "SELECT CAST(x AS FLOAT(5)), CAST(x AS TIMESTAMP(6) WITH LOCAL TIME ZONE) FROM t",
         "Select Cast(x As Float(5)), Cast(x As TimeStamp(6) With Local Time Zone) From t"},
        {v11, "SELECT CAST(x AS LONG_RAW), CAST(x AS DOUBLE PRECISION) FROM t",
         "Select Cast(x As Long_Raw), Cast(x As Double Precision) From t"},
        {v11, "SELECT CAST(x AS ROWID), CAST(x AS RAW(16)), CAST(x AS RAW) FROM t",
         "Select Cast(x As ROWID), Cast(x As Raw(16)), Cast(x As RAW) From t"},
        {v11, "SELECT CAST(x AS S1.MYTYPE), CAST(x AS t@lnk) FROM t",
         "Select Cast(x As S1.MYTYPE), Cast(x As t@lnk) From t"},
        {v11, "SELECT CAST(x AS INTERVAL DAY(3) TO SECOND(2)), "
              "CAST(x AS INTERVAL SECOND(2, 6)) FROM t",
         "Select Cast(x As Interval Day(3) To Second(2)), Cast(x As Interval Second(2,6)) "
         "From t"},
        {v11, "SELECT CAST(x AS VARCHAR2) FROM t", "FAIL ) 1:26"},
        {v11, "SELECT CAST(x AS NATIONAL CHARACTER VARYING(4)), CAST(x AS UROWID(9)) FROM t",
         "Select Cast(x As National Character Varying(4)), Cast(x As URowId(9)) From t"},
        // Conditions.
        {v11, "SELECT a FROM t WHERE a = ALL (1, 2) OR a = ANY (1, 2) OR a = ALL (SELECT 1 FROM "
            "dual)",
         "Select a From t Where a = All(1, 2) Or a = Any(1, 2) Or a = All(Select 1 From dual)"},
        {v11, "SELECT a FROM t WHERE x IS NOT OF TYPE (ONLY t1, t2) AND y IS NAN AND z IS NOT "
            "EMPTY",
         "Select a From t Where x Is Not Of Type (Only t1, t2) And y Is NaN And z Is Not Empty"},
        {v11, "SELECT a FROM t WHERE a NOT LIKE 'x%' ESCAPE '\\' AND NOT a BETWEEN 1 AND 2",
         "Select a From t Where a Not Like 'x%' Escape '\\' And Not a Between 1 And 2"},
        {v11, "SELECT a FROM t WHERE a = b = c", "FAIL = 1:29"},
        {v11, "SELECT a FROM t WHERE flag", "FAIL EOF 1:27"},
        {v11, "SELECT a FROM t WHERE a IN ((SELECT 1 FROM dual)) AND EXISTS (SELECT 1 FROM u)",
         "Select a From t Where a In ((Select 1 From dual)) And Exists(Select 1 From u)"},
    });
}

// Pins structure that the written text can't show, such as how operators nest and which node class
// a construct gets. Three conditions joined by OR make one Or node with three children, and AND
// nests below OR. NOT in front of a predicate wraps it in a Not node; NOT inside it, as in "A NOT
// LIKE 'x%'", sets Negated on the predicate itself.
TEST(ORACLEGrammar, EntriesMakeTheTreesOfTheDialect)
{
    // How to read the shapes: qualified names are stored last part first, so s.t@lnk lists lnk, t,
    // s. Extenders come before a node's ordinary children. PRIOR takes the whole sum, so "PRIOR A
    // + 1 = B" compares Prior(A + 1) with B. ALL and ANY over a value list differ: ALL becomes a
    // Function named All, ANY a CompWithSetSetOfExpressions. The two CONNECT BY statements use
    // opposite clause orders but store the START WITH condition first in both.
    CheckShapes({
        {enCondition, "A = 1 OR B = 1 OR C = 1",
         "Or(OperatorBinary(Column(ObjectColumn(Identifier'A')) Operator{Text==} "
         "Constant(Number'1')) OperatorBinary(Column(ObjectColumn(Identifier'B')) "
         "Operator{Text==} Constant(Number'1')) "
         "OperatorBinary(Column(ObjectColumn(Identifier'C')) Operator{Text==} "
         "Constant(Number'1')))"},
        {enCondition, "A = 1 AND B = 1 OR C = 1",
         "Or(And(OperatorBinary(Column(ObjectColumn(Identifier'A')) Operator{Text==} "
         "Constant(Number'1')) OperatorBinary(Column(ObjectColumn(Identifier'B')) "
         "Operator{Text==} Constant(Number'1'))) "
         "OperatorBinary(Column(ObjectColumn(Identifier'C')) Operator{Text==} "
         "Constant(Number'1')))"},
        {enCondition, "NOT NOT A = 1",
         "Not(Not(OperatorBinary(Column(ObjectColumn(Identifier'A')) Operator{Text==} "
         "Constant(Number'1'))))"},
        {enCondition, "NOT A LIKE 'x%'",
         "Not(LikeTemplate{Predicate=Like}(Column(ObjectColumn(Identifier'A')) "
         "Constant(String''x%'')))"},
        {enCondition, "A NOT LIKE 'x%'",
         "LikeTemplate{Predicate=Like,Negated}(Column(ObjectColumn(Identifier'A')) "
         "Constant(String''x%''))"},
        {enCondition, "PRIOR A + 1 = B",
         "OperatorBinary(NodesList(NodeWithList(Builtin'Prior' NodeSpace{Kind=2} "
         "OperatorBinary(Column(ObjectColumn(Identifier'A')) Operator{Text=+} "
         "Constant(Number'1')))) Operator{Text==} Column(ObjectColumn(Identifier'B')))"},
        {enCondition, "X IS NOT OF TYPE (ONLY T1, T2)",
         "IsOfType{Negated,TypeKeyword}(Column(ObjectColumn(Identifier'X')) "
         "NodeWithList(NodeWithList(Keyword'Only' NodeSpace{Kind=2} "
         "TypeUser(QualifiedName(Identifier'T1'))) "
         "NodeWithList(TypeUser(QualifiedName(Identifier'T2')))))"},
        {enCondition, "A = ALL (1, 2)",
         "OperatorBinary(Column(ObjectColumn(Identifier'A')) Operator{Text==} "
         "Function(QualifiedName(Builtin'All') ExpressionsList(Constant(Number'1') "
         "Constant(Number'2'))))"},
        {enCondition, "A = ANY (1, 2)",
         "CompWithSetSetOfExpressions{Quantifier=2}(Column(ObjectColumn(Identifier'A')) "
         "Operator{Text==} ExpressionsList(Constant(Number'1') Constant(Number'2')))"},
        {enCondition, "A IN ((SELECT 1 FROM dual))",
         "InSubQuery(Column(ObjectColumn(Identifier'A')) "
         "SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItem"
         "Expression(Constant(Number'1'))) "
         "FromClause(FromObject(DatabaseObject(Identifier'dual')))))))"},
        {enExpression, "COUNT(DISTINCT A)",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'Count') "
         "ExpressionsList(Column(ObjectColumn(Identifier'A'))))"},
        {enExpression, "NVL(DISTINCT A, 0)",
         "Aggregate{AggregateMode=1}(QualifiedName(Identifier'NVL') "
         "ExpressionsList(Column(ObjectColumn(Identifier'A')) Constant(Number'0')))"},
        {enExpression, "regr_slope(a, b)",
         "Aggregate{AggregateMode=0}(QualifiedName(Identifier'regr_slope') "
         "ExpressionsList(Column(ObjectColumn(Identifier'a')) "
         "Column(ObjectColumn(Identifier'b'))))"},
        {enExpression, "ROWID",
         "Constant(Keyword'RowId')"},
        {enExpression, "t.ROWID",
         "Column(ObjectColumn(Identifier'ROWID' Identifier't'))"},
        {enExpression, ":P1",
         "Parameter(Symbol':' Token'P1')"},
        {enExpression, "?",
         "Parameter(Symbol'?')"},
        {enExpression, "a.b@lnk(+)",
         "Column(ObjectColumn(Identifier'lnk' Identifier'b' Identifier'a'))"},
        {enFrom, "s.t@lnk PARTITION (p) SAMPLE BLOCK (10) SEED (3) x",
         "FromObject(ToraSQLFromObjectExtender(ToraSQLPartitionClause{Kind=0}(Identifier'p') "
         "ToraSQLSampleClause{Block,10,Seed=3}) AliasObjectAlias(Identifier'x') "
         "DatabaseObject(Identifier'lnk' Identifier't' Identifier's'))"},
        {enFrom, "(SELECT a FROM t WITH CHECK OPTION CONSTRAINT c1) q",
         "FromQuery(ToraSQLFromQueryExtender(ToraSQLSubQueryRestrictionClause{Kind=1}(Identifier"
         "'c1')) AliasObjectAlias(Identifier'q') "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Ob"
         "jectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enName, "s.t@lnk",
         "DatabaseObject(Identifier'lnk' Identifier't' Identifier's')"},
        {enCondition, "> 5",
         "OperatorBinary(Operator{Text=>} Constant(Number'5'))", false},
        {enCondition, "NOT LIKE 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition, "= TRUE",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false},
        {enCondition, "IS NULL",
         "IsNull", false},
        {enCondition, "> 5",
         "nil"},
        {enCondition, "= TRUE",
         "nil"},
        {enStatement, "SELECT a FROM t CONNECT BY a = b START WITH a = 1 FOR UPDATE OF a NOWAIT",
         "SelectStatement(ToraSQLSelectStatementExtender(ToraSQLForUpdateClause{Wait=1/0}(Object"
         "Column(Identifier'a'))) "
         "SubQuerySelectExpression(ToraSQLSubQueryExtender(ToraSQLHierarchicalQueryClause(Operat"
         "orBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Number'1')) "
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} "
         "Column(ObjectColumn(Identifier'b'))))) "
         "SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) "
         "FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT a FROM t START WITH a = 1 CONNECT BY a = b",
         "SelectStatement(SubQuerySelectExpression(ToraSQLSubQueryExtender(ToraSQLHierarchicalQu"
         "eryClause(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} "
         "Constant(Number'1')) OperatorBinary(Column(ObjectColumn(Identifier'a')) "
         "Operator{Text==} Column(ObjectColumn(Identifier'b'))))) "
         "SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) "
         "FromClause(FromObject(DatabaseObject(Identifier't')))))"},
    });
}

// MODEL isn't gated: the first row passes at level 8. The long row visits most of the optional
// parts in one statement, so a part that is lost or moved by the writer shows up there.
TEST(ORACLEGrammar, ModelClausesReadAndWrittenWhole)
{
    // In the long row the rule's own ORDER BY and the query's final ORDER BY both have to survive,
    // the first inside the rules' parentheses and the second after them. ITERATE takes a whole
    // number; 2.5 is refused at the number itself, column 68. The last row fixes MODEL's place
    // between HAVING and the query's ORDER BY, and lets an aggregate with an alias be a measure
    // that the rules then address as c[1].
    CheckTexts({
        {v8, "SELECT d, m FROM t MODEL DIMENSION BY (d) MEASURES (m) RULES (m[1] = 0)",
         "Select d, m From t Model Dimension By (d) Measures (m) Rules (m[1] = 0)"},
        {v11,
         "SELECT c, y, s FROM sales MODEL IGNORE NAV UNIQUE DIMENSION RETURN UPDATED ROWS "
         "REFERENCE r ON (SELECT c, rate FROM rates) DIMENSION BY (c) MEASURES (rate) KEEP NAV "
         "MAIN m PARTITION BY c, k p DIMENSION BY (y AS yr) MEASURES (s, 0 x) "
         "UNIQUE SINGLE REFERENCE "
         "RULES UPSERT ALL SEQUENTIAL ORDER ITERATE (4) UNTIL (x = 1) "
         "(UPDATE s[yr = 2001, 2] ORDER BY yr = yr * 2, UPSERT ALL s[3] = 0, "
         "s[4] = 1) ORDER BY c",
         "Select c, y, s From sales Model Ignore Nav Unique Dimension Return Updated Rows "
         "Reference r On (Select c, rate From rates) Dimension By (c) Measures (rate) Keep Nav "
         "MAIN m Partition By c, k p Dimension By (y As yr) Measures (s, 0 x) "
         "Unique Single Reference "
         "Rules Upsert All Sequential Order Iterate(4) Until(x = 1) "
         "(Update s[yr = 2001, 2] Order By yr = yr * 2, Upsert All s[3] = 0, "
         "s[4] = 1) Order By c"},
        {v11, "SELECT a FROM t MODEL DIMENSION BY (d) MEASURES (m) RULES ITERATE (2.5) (m[1] = 0)",
         "FAIL 2.5 1:68"},
        {v11, "SELECT a FROM t MODEL RETURN ALL ROWS DIMENSION BY (d) MEASURES (m) "
              "RULES AUTOMATIC ORDER (m[d > 1] = 1)",
         "Select a From t Model Return All Rows Dimension By (d) Measures (m) "
         "Rules Automatic Order (m[d > 1] = 1)"},
        {v11, "SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1 MODEL DIMENSION BY (a) "
              "MEASURES (COUNT(*) c) RULES (c[1] = 0) ORDER BY a",
         "Select a From t Group By a Having COUNT(*) > 1 Model Dimension By (a) "
         "Measures (COUNT(*) c) Rules (c[1] = 0) Order By a"},
    });
}

// Takes the MODEL node out of the parsed statement and compares its shape alone, so the expected
// strings needn't repeat the surrounding SELECT.
TEST(ORACLEGrammar, ModelClauseTrees)
{
    // This test doesn't go through CheckShapes, so it registers the describer itself; otherwise
    // the result would depend on whether another test had run first.
    AddOracleDumpDescriber();
    struct Row
    {
        // Appended to "SELECT a FROM t ", so it has to begin with the MODEL keyword.
        const char *Model;
        const char *Expected;   ///< the MODEL clause node's shape
    };
    // Omitted options still show: both cell reference nodes appear with zeros, and Update=0 or
    // Order=0 means that nothing was written. A missing RETURN clause, in contrast, has no node.
    // In the last row "PARTITION BY a, b p" makes p the name of the whole partition list, not an
    // alias of b. UPSERT ALL gives Update=3 on the rules, while the single rule's UPDATE gives 1.
    // In "ORDER BY d = 0" the ordering ends at d, and 0 is the value assigned to the cell.
    const Row rows[] = {
        {"MODEL DIMENSION BY (d) MEASURES (m) RULES (m[1] = 0)",
         "ToraSQLModelClause(ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelMain(ToraSQLModelColumnClauses(ToraSQLModelColumnsList(ToraSQLModelC"
         "olumn(Column(ObjectColumn(Identifier'd')))) "
         "ToraSQLModelColumnsList(ToraSQLModelColumn(Column(ObjectColumn(Identifier'm'))))"
         ") ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelRulesClause{Update=0,Order=0}(ToraSQLModelRuleItem{Update=0}(ToraSQL"
         "ModelCellAssignment(ObjectColumn(Identifier'm') Constant(Number'1')) "
         "Constant(Number'0')))))"},
        {"MODEL RETURN UPDATED ROWS DIMENSION BY (d) MEASURES (m) RULES (m[1] = 0)",
         "ToraSQLModelClause(ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelReturnRowsClause{Rows=1} "
         "ToraSQLModelMain(ToraSQLModelColumnClauses(ToraSQLModelColumnsList(ToraSQLModelC"
         "olumn(Column(ObjectColumn(Identifier'd')))) "
         "ToraSQLModelColumnsList(ToraSQLModelColumn(Column(ObjectColumn(Identifier'm'))))"
         ") ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelRulesClause{Update=0,Order=0}(ToraSQLModelRuleItem{Update=0}(ToraSQL"
         "ModelCellAssignment(ObjectColumn(Identifier'm') Constant(Number'1')) "
         "Constant(Number'0')))))"},
        {"MODEL PARTITION BY a, b p DIMENSION BY (d) MEASURES (m) "
         "RULES UPSERT ALL SEQUENTIAL ORDER ITERATE (4) UNTIL (x = 1) "
         "(UPDATE m[d = 1, 2] ORDER BY d = 0)",
        
         "ToraSQLModelClause(ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelMain(ToraSQLModelColumnClauses(ToraSQLQueryPartitionClause(Column(Ob"
         "jectColumn(Identifier'a')) Column(ObjectColumn(Identifier'b'))) Identifier'p' "
         "ToraSQLModelColumnsList(ToraSQLModelColumn(Column(ObjectColumn(Identifier'd'))))"
         " "
         "ToraSQLModelColumnsList(ToraSQLModelColumn(Column(ObjectColumn(Identifier'm'))))"
         ") ToraSQLModelCellReferenceOptions{Nav=0,Unique=0} "
         "ToraSQLModelRulesClause{Update=3,Order=2}(Number'4' "
         "OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} "
         "Constant(Number'1')) "
         "ToraSQLModelRuleItem{Update=1}(ToraSQLModelCellAssignment(ObjectColumn(Identifie"
         "r'm') OperatorBinary(Column(ObjectColumn(Identifier'd')) Operator{Text==} "
         "Constant(Number'1')) Constant(Number'2')) "
         "OrderByClause(OrderByItem(Column(ObjectColumn(Identifier'd')))) "
         "Constant(Number'0')))))"},
    };
    for (const Row &row : rows) {
        OracleEnv env;
        // Declared after env, so the tree is destroyed first, while the context it was parsed in
        // still exists. The raw pointers taken below point into this tree and are good for this
        // pass of the loop.
        TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(
            QStringLiteral("SELECT a FROM t ") + QString::fromLatin1(row.Model)));
        // For a plain SELECT the statement's first item is its query block. The cast yields null
        // for another node type, and the ASSERT then ends the whole test, later rows included,
        // before the pointer is used.
        auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(tree->GetItem(0));
        ASSERT_NE(block, nullptr);
        // MODEL hangs on the query block's Oracle extender, not on the block itself, so a missing
        // extender means that the clause was not kept.
        auto *extender = block->ExtenderAs<ToraSQLSubQueryExtender>();
        ASSERT_NE(extender, nullptr);
        EXPECT_EQ(TreeShape(extender->ModelClause.Get()).toStdString(), row.Expected)
            << row.Model;
    }
}

TEST(ORACLEGrammar, CriteriaModeLetsAPredicateBeginWithItsOperator)
{
    // The rows above that omit the left operand parse only in criteria mode; here the other
    // predicate forms, both ways.
    for (const char *text : {"BETWEEN 1 AND 2", "IN (1, 2)", "IS NOT NAN", "<> 'x'",
                             "NOT BETWEEN 1 AND 2", "= ANY (SELECT a FROM t)"}) {
        // Both parses of a text share this environment, so the flag is the one thing that differs
        // between them.
        OracleEnv env;
        EXPECT_EQ(ShapeOfEntry(env.Context, enCondition, QString::fromLatin1(text), true), "nil")
            << text;
        // Checks just that some tree came back, not which one. The shapes of operand-less
        // predicates are pinned for "> 5", "= TRUE", "NOT LIKE" and "IS NULL" in the entries test;
        // a new form whose shape matters belongs there.
        EXPECT_NE(ShapeOfEntry(env.Context, enCondition, QString::fromLatin1(text), false), "nil")
            << text;
    }
}

// Positions count from 0 over the whole text, lines and columns from 1. In the CR LF row the
// second line starts at position 35, so the ")" at 42 is in column 42 - 35 + 1 = 8. Positions are
// UTF-16 units: the 4-byte character takes two, 9 and 10, which puts b at 12. EOF is reported just
// past the last character, so a text of 21 characters gives position 21 and column 22.
TEST(ORACLEGrammar, ParseErrorsNameTheTokenLineAndColumn)
{
    // One context takes all these failures and then the WAIT statement, so a failed parse has to
    // leave it usable.
    OracleEnv env;
    CheckSelectParseErrors(
        env.Context,
        {
            {"", "EOF", 0, 1, 1},
            {"selct a from t", "selct", 0, 1, 1},                  // the first token
            {"select a from t where", "EOF", 21, 1, 22},           // token k + 1
            {"select 'abc", "'abc", 7, 1, 8},                       // an unclosed string
            {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
            {"select /* one\r\ntwo */ a from t order", "EOF", 36, 2, 22},   // two-line comment
            {"select a \xF0\x9F\x98\x80 b from t", "b", 12, 1, 13},   // a 4-byte character
            {"select a from t model dimension by (d) measures (m) rules iterate (2.5) "
             "(m[1] = 0)",
             "2.5", 67, 1, 68},
        });
    // A WAIT count over 32 bits fails the build with the number as the failing token.
    try {
        // The number starts after 32 characters, hence position 32 and column 33 below. The digits
        // are valid as a token; it is their value that doesn't fit.
        TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(
            QStringLiteral("select a from t for update wait 99999999999")));
        // Reached just when nothing was thrown. Without it, a parser that accepted or cut down the
        // number would pass unnoticed.
        ADD_FAILURE() << "parsed";
    } catch (const EztSQLError &e) {
        EXPECT_EQ(e.TokenText().toStdString(), "99999999999");
        EXPECT_EQ(e.ErrorPos().Position, 32);
        EXPECT_EQ(e.ErrorPos().Column, 33);
    }
}

// Guards against work that grows faster than the text, as happens when a parser scans earlier
// tokens again for each further construct. The texts and the limit come from CheckLinearGrowth;
// this test supplies an Oracle context at the provider's default version.
TEST(ORACLEGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    OracleEnv env;
    CheckLinearGrowth(env.Context);
}
