// The MySQL grammar and clause writers: what each entry makes of the edge cases of statements,
// the select block's MySQL clauses, FROM, names, expressions, calls and types, written back on
// one line (the statement rows also parse their own text again to the same text), or the
// token where the parse fails.

#include "MYSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// One row of a table test: the grammar entry to start from, the SQL to give it and the result
// wanted. CheckRows passes the first two to WrittenEntry and compares its answer with the third,
// so a new edge case needs a new row and no new code.
struct Row
{
    TMyEntry Entry;
    const char *Text;
    // Takes one of three forms: the text as the builder writes it back, "nil" where the entry
    // yields nothing to write, or "FAIL token line:column" for a refused text. Columns count from
    // 1, and a text that ends too early reports EOF one past its last character: the 24 characters
    // of "SELECT 1 FROM (SELECT 1)" give "FAIL EOF 1:25".
    const char *Expected;
};

// Runs the rows in order against one shared env, so a provider setting made before the call holds
// for the whole table. A mismatch is reported with the SQL of its row and the loop goes on,
// because EXPECT_EQ does not end the test.
void CheckRows(MySQLEnv &env, std::initializer_list<Row> rows)
{
    for (const Row &row : rows)
        EXPECT_EQ(WrittenEntry(env, row.Entry, QString::fromUtf8(row.Text)), row.Expected)
            << row.Text;
}

} // namespace

// Statement rows fix what is normalised and what is refused. LIMIT values are read as numbers, so
// 007 comes back as 7, while 99999999999, too large for 32 bits, fails at the number itself. Empty
// FIELDS and LINES parts are dropped. One closing semicolon is accepted and not written back; a
// second one fails. A derived table needs an alias, whereas a parenthesised table list must not
// have one.
TEST(MYSQLGrammar, Statements)
{
    MySQLEnv env;
    // Two groups of rows depend on order. The SELECT options may be read in mixed order but are
    // written in one fixed order, High_Priority first and SQL_Calc_Found_Rows last; DISTINCT must
    // still come before them, so "HIGH_PRIORITY DISTINCT" fails at column 22. In "a JOIN b JOIN c
    // ON x ON y" the first ON closes the inner join and the second the outer one, and the writer
    // adds parentheses to show that grouping.
    CheckRows(env, {
        {meStatement, "SELECT x 'abc'", "Select x 'abc'"},
        // A string after "_charset" is one introduced string, as for the server.
        {meStatement, "SELECT _utf8 'abc', _nocharset 'x'", "Select _utf8'abc', _nocharset 'x'"},
        {meStatement, "SELECT a 'x' COLLATE y", "Select a'x' Collate y"},
        {meStatement, "SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 LIMIT 5",
         "Select a From t UNION Select b From u Order By 1 Limit 5"},
        {meStatement, "(SELECT a FROM t) ORDER BY 1", "FAIL ORDER 1:19"},
        {meStatement, "SELECT a FROM t union all SELECT b FROM u",
         "Select a From t union All Select b From u"},
        {meStatement, "SELECT a FROM t LIMIT 10, 5", "Select a From t Limit 10, 5"},
        {meStatement, "SELECT a FROM t LIMIT 5 OFFSET 10", "Select a From t Limit 5 Offset 10"},
        {meStatement, "SELECT a FROM t LIMIT 007", "Select a From t Limit 7"},
        {meStatement, "SELECT a FROM t LIMIT 99999999999", "FAIL 99999999999 1:23"},
        {meStatement, "SELECT FROM t", "Select From t"},
        {meStatement, "SELECT 1 FROM", "Select 1 From"},
        {meStatement, "SELECT 1 FROM (SELECT 1)", "FAIL EOF 1:25"},
        {meStatement, "SELECT 1 FROM (SELECT 1) AS d, (SELECT 2) e",
         "Select 1 From (Select 1) As d, (Select 2) e"},
        {meStatement, "SELECT 1 FROM (t1, t2)", "Select 1 From (t1, t2)"},
        {meStatement, "SELECT 1 FROM (t1, t2) x", "FAIL x 1:24"},
        {meStatement, "SELECT 1 FROM a JOIN b JOIN c ON x ON y",
         "Select 1 From a Join (b Join c On x) On y"},
        {meStatement, "SELECT 1 FROM a INNER JOIN b ON x LEFT OUTER JOIN c ON y CROSS JOIN d",
         "Select 1 From a Inner Join b On x Left Outer Join c On y Cross Join d"},
        {meStatement, "SELECT 1 FROM a NATURAL JOIN b", "FAIL NATURAL 1:17"},
        {meStatement, "SELECT SQL_CACHE SQL_NO_CACHE a", "Select SQL_Cache SQL_No_Cache a"},
        {meStatement, "SELECT DISTINCTROW a FROM t", "Select DistinctRow a From t"},
        {meStatement, "SELECT DISTINCT HIGH_PRIORITY a", "Select Distinct High_Priority a"},
        {meStatement, "SELECT HIGH_PRIORITY DISTINCT a", "FAIL DISTINCT 1:22"},
        {meStatement, "SELECT sql_calc_found_rows SQL_BUFFER_RESULT straight_join "
                      "SQL_BIG_RESULT SQL_SMALL_RESULT SQL_NO_CACHE SQL_CACHE HIGH_PRIORITY 1",
         "Select High_Priority Straight_Join SQL_Small_Result SQL_Big_Result SQL_Buffer_Result "
         "SQL_Cache SQL_No_Cache SQL_Calc_Found_Rows 1"},
        {meStatement, "SELECT a FROM t LIMIT 1 FOR UPDATE", "Select a From t Limit 1 For Update"},
        {meStatement, "SELECT a FROM t FOR UPDATE LIMIT 1", "FAIL LIMIT 1:28"},
        {meStatement, "SELECT a FROM t LIMIT 1 PROCEDURE analyse(1, 2) LOCK IN SHARE MODE",
         "Select a From t Limit 1 Procedure analyse(1, 2) Lock In Share Mode"},
        {meStatement, "SELECT a INTO DUMPFILE 'f' FROM t", "Select a Into Dumpfile 'f' From t"},
        {meStatement, "SELECT a INTO OUTFILE 'f' FIELDS LINES", "Select a Into Outfile 'f'"},
        {meStatement, "SELECT a INTO OUTFILE 'f' FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED "
                      "BY '\"' ESCAPED BY '\\\\' LINES STARTING BY '>' TERMINATED BY '\\n'",
         "Select a Into Outfile 'f' Fields Terminated By ',' Optionally Enclosed By '\"' "
         "Escaped By '\\\\' Lines Starting By '>' Terminated By '\\n'"},
        {meStatement, "SELECT a INTO OUTFILE 'f' LINES STARTING BY 'x'",
         "Select a Into Outfile 'f' Lines Starting By 'x'"},
        {meStatement, "SELECT a;", "Select a"},
        {meStatement, "SELECT a;;", "FAIL ; 1:10"},
        {meStatement, "SELECT a, COUNT(*) FROM t GROUP BY a WITH ROLLUP",
         "Select a, COUNT(*) From t Group By a With Rollup"},
        {meStatement, "SELECT _latin1'x' COLLATE latin1_bin",
         "Select _latin1'x' Collate latin1_bin"},
        {meStatement, "SELECT `a``b` FROM .t", "Select `a``b` From .t"},
        {meStatement, "SELECT t.*, db.t.* FROM db.t", "Select t.*, db.t.* From db.t"},
    });
}

// The same INTO forms are accepted by the Statements rows, so the refusal here comes from the
// provider's setting and not from the grammar alone. The error stands at the INTO token, column
// 10, and the last row shows that a statement without the clause still parses.
TEST(MYSQLGrammar, IntoIsRefusedWhileDenied)
{
    MySQLEnv env;
    // Has to come before CheckRows, which parses with this env. The env is local to the test, so
    // the other tests keep the setting they start with.
    env.Provider.SetDenyIntoClause(true);
    CheckRows(env, {
        {meStatement, "SELECT a INTO DUMPFILE 'f'", "FAIL INTO 1:10"},
        {meStatement, "SELECT a INTO OUTFILE 'f'", "FAIL INTO 1:10"},
        {meStatement, "SELECT a FROM t", "Select a From t"},
    });
}

// Expression rows fix precedence, the spelling of names and the limits of the grammar. Comparisons
// do not chain: "a = b = c" fails at the second "=", column 7. In "x BETWEEN 1 AND 2 AND y" the
// first AND belongs to the range and the second joins two conditions. XOR, REGEXP, "||" and "&"
// are refused at the operator, so a change that starts to accept one of them has to change its
// row.
TEST(MYSQLGrammar, Expressions)
{
    MySQLEnv env;
    // Spelling depends on how a call is parsed. A plain "count(*)" keeps its letters, while
    // "count(distinct x)" becomes "Count(Distinct x)"; likewise GROUP_CONCAT with a single
    // distinct argument stays as read, but with a list, ORDER BY and SEPARATOR it is written
    // "Group_Concat". "5--1" is written "5 - -1", which keeps the minus signs apart, and "`a`"
    // loses quotes it does not need. A leading minus is written with a blank before it.
    CheckRows(env, {
        {meExpression, "a OR b OR c AND d", "a Or b Or c And d"},
        {meExpression, "NOT NOT a", "Not Not a"},
        {meExpression, "a NOT LIKE 'x%' ESCAPE '!'", "a Not Like 'x%' Escape '!'"},
        {meExpression, "a = b = c", "FAIL = 1:7"},
        {meExpression, "a < b > c", "FAIL > 1:7"},
        {meExpression, "x BETWEEN 1 AND 2 AND y", "x Between 1 And 2 And y"},
        {meExpression, "-a * b", " -a * b"},
        {meExpression, "2 div 3 MOD 4 % 5", "2 div 3 MOD 4 % 5"},
        {meExpression, "a <=> b", "a <=> b"},
        {meExpression, "a XOR b", "FAIL XOR 1:3"},
        {meExpression, "a REGEXP 'x'", "FAIL REGEXP 1:3"},
        {meExpression, "a || b", "FAIL || 1:3"},
        {meExpression, "a & b", "FAIL & 1:3"},
        {meExpression, "a IS TRUE", "FAIL TRUE 1:6"},
        {meExpression, "a IS NOT NULL", "a Is Not Null"},
        {meExpression, "count(*) + foo(*)", "count(*) + foo(*)"},
        {meExpression, "count(distinct x)", "Count(Distinct x)"},
        {meExpression, "bit_and(x) + STDDEV(y)", "Bit_And(x) + StdDev(y)"},
        {meExpression, "now()", "Now()"},
        {meExpression, "count()", "Count()"},
        {meExpression, "left(s, 2) + right(s, 2)", "Left(s, 2) + Right(s, 2)"},
        {meExpression, "char(65)", "FAIL char 1:1"},
        {meExpression, "if(a, b, c)", "If(a, b, c)"},
        {meExpression, "db.t.c", "db.t.c"},
        {meExpression, ".t.c", ".t.c"},
        {meExpression, "CURRENT_DATE + CURRENT_DATE()", "Current_Date + Current_Date()"},
        {meExpression, "? + ?id + :name + @v", "? + ?id + :name + @v"},
        {meExpression, "CAST(x AS NATIONAL CHAR VARYING(10))",
         "Cast(x As National Char Varying(10))"},
        {meExpression, "CAST(x AS DECIMAL(10, 2))", "Cast(x As Decimal(10,2))"},
        {meExpression, "CAST(x AS SIGNED)", "Cast(x As SIGNED)"},
        {meExpression, "CAST(x AS UNSIGNED)", "FAIL UNSIGNED 1:11"},
        {meExpression, "CAST(x AS DATE)", "Cast(x As DATE)"},
        {meExpression, "CAST(x AS ENUM('a', 'b'))", "Cast(x As Enum('a','b'))"},
        {meExpression, "CONVERT(x USING utf8)", "Convert(x Using utf8)"},
        {meExpression, "CONVERT(x, SIGNED)", "Convert(x, SIGNED)"},
        {meExpression, "CONVERT(x, CHAR)", "FAIL CHAR 1:12"},
        {meExpression, "INTERVAL 1 + 1 DAY", "Interval 1 + 1 Day"},
        {meExpression, "d + INTERVAL 2 year_month", "d + Interval 2 Year_Month"},
        {meExpression, "EXTRACT(YEAR FROM d)", "Extract(Year From d)"},
        {meExpression, "EXTRACT(WEEK FROM d)", "FAIL WEEK 1:9"},
        {meExpression, "x IN (SELECT y FROM t)", "x In (Select y From t)"},
        {meExpression, "x IN ((SELECT y FROM t))", "x In ((Select y From t))"},
        {meExpression, "x IN (1, (SELECT y FROM t))", "x In (1, (Select y From t))"},
        {meExpression, "((SELECT 1))", "((Select 1))"},
        {meExpression, "x > ALL (SELECT y FROM t)", "x > All(Select y From t)"},
        {meExpression, "EXISTS (SELECT 1)", "Exists(Select 1)"},
        {meExpression, "CASE a WHEN 1 THEN 'x' ELSE 'y' END",
         "Case a When 1 Then 'x' Else 'y' End"},
        {meExpression, "CASE WHEN a > 1 THEN 'x' END", "Case When a > 1 Then 'x' End"},
        {meExpression, "GROUP_CONCAT(DISTINCT a)", "GROUP_CONCAT(Distinct a)"},
        {meExpression, "GROUP_CONCAT(DISTINCT a, b ORDER BY a DESC SEPARATOR ';')",
         "Group_Concat(Distinct a, b Order By a Desc Separator ';')"},
        {meExpression, "'it\\'s' + 'C:\\\\' + 5--1", "'it\\'s' + 'C:\\\\' + 5 - -1"},
        {meExpression, "x = TRUE", "x = TRUE"},
        {meExpression, "{d '2001-02-03'} + 0x1F + 1.5e3 + NULL",
         "{d '2001-02-03'} + 0x1F + 1.5e3 + Null"},
        {meExpression, "`a`", "a"},
    });
}

// The criterion entry takes a condition whose left operand is left out, as well as a whole one
// such as "x > 5". Where the operand is missing the text mostly begins with the blank that would
// have followed it, and the rows keep that blank; "Not = 5" is written without it. Given to the
// condition entry, "Is Not Null" and "= False" yield nil instead of a FAIL.
TEST(MYSQLGrammar, CriteriaWithoutLeftOperand)
{
    MySQLEnv env;
    CheckRows(env, {
        {meCriterion, "Is Not Null", " Is Not Null"},
        {meCriterion, "Not In (1, 2)", " Not In (1, 2)"},
        {meCriterion, "= False", " = False"},
        {meCriterion, "Not = 5", "Not = 5"},
        {meCriterion, "Not Like 'a%'", " Not Like 'a%'"},
        {meCriterion, "x > 5", "x > 5"},
        {meCondition, "Is Not Null", "nil"},
        {meCondition, "= False", "nil"},
    });
}

// A name here has at most two parts: "db.t" and the form with an empty first part, ".t", are
// written back as read, and "a.b.c" gives nil. In the FROM rows the alias keeps the form it was
// read in, with AS for "t AS x" and without it for the function call and the derived table.
TEST(MYSQLGrammar, NamesAndSources)
{
    MySQLEnv env;
    CheckRows(env, {
        {meName, "db.t", "db.t"},
        {meName, ".t", ".t"},
        {meName, "a.b.c", "nil"},
        {meFrom, "t AS x", "t As x"},
        {meFrom, "f(1, 2) y", "f(1, 2) y"},
        {meFrom, "(SELECT 1) d", "(Select 1) d"},
    });
}

// The rows above compare results alone, so a parser that reads the same tokens again and again
// would still pass them while its cost grew faster than the text. This test watches the cost
// instead, on the context of a fresh env.
TEST(MYSQLGrammar, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    MySQLEnv env;
    CheckLinearGrowth(env.Context);
}
