// The DB2 grammar: what each entry makes of the edge cases of names, expressions, conditions,
// statements, the select block and FROM (the tree's shape, or the token where the parse fails).

#include "DB2FromForms.h"
#include "DB2GrammarEnv.h"

#include "querybuilder/core/ztSQLBuilder.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Pins which keywords the DB2 grammar also takes as names. The exact count catches an addition or
// a removal, and the two sample lists catch a swap that leaves the count unchanged, though only
// when one of the sampled kinds is involved. Anyone who changes the set must change the number
// with it. The effect shows in the other tests: SELECT a AS select FROM t parses because select is
// a member, while YEAR as an identifier gives nil because it is not.
TEST(DB2Grammar, NonReservedKeywordsAreThe484Listed)
{
    // Bound as a reference because the set is only read here; the count and both loops ask the
    // same object.
    const TztKindSet &set = DB2NonReservedKeywords();
    // The count covers the entire set, so it notices any net change, but one kind exchanged for
    // another still gives 484. It is an EXPECT, so when it fails the samples below still run and
    // can help to show which way the set has moved.
    EXPECT_EQ(set.Count(), 484);
    // Members that might be expected to be reserved. SELECT and FROM are names in this grammar,
    // which is why both read as identifiers in the next test and why several readings of a select
    // list compete. END-EXEC is the member whose spelling holds a hyphen, and it still has to come
    // through as one name. A failure prints the kind's number, not its word, so it must be looked
    // up among the token kinds.
    for (int kind : {dbCount, dbDate, dbSelect, dbFrom, dbEndExec, dbValue, dbType, dbWithin})
        EXPECT_TRUE(set.Contains(kind)) << kind;
    // Kinds that must stay out. Since DAY is no name, SELECT a DAY FROM t cannot take it as an
    // alias and reads it as the unit of a duration; with DAY in the set, a second reading would
    // open up. DESC has a similar part to play after an ORDER BY item. The tilde and the plain
    // identifier are token kinds but not keywords, so they have no place here either, although a
    // plain identifier is of course a name.
    for (int kind : {dbYear, dbYears, dbDay, dbHours, dbMicroseconds, dbFirst, dbZone, dbBit,
                     dbDesc, dbTilde, dbRr, dbWrkstnname, dbIdent})
        EXPECT_FALSE(set.Contains(kind)) << kind;
}

// Compares how three entries treat names. The identifier and name entries answer a refused text
// with nil, while the expression entry reports the token and its position. Parts are stored last
// first, so a.b.c.d becomes d, c, b, a, and the letters keep the case they were typed in. A quoted
// name loses its outer quotes, has each doubled quote halved and is marked CaseSensitive; quoting
// also lets YEAR through, which is refused bare.
TEST(DB2Grammar, NamesAndIdentifiers)
{
    // A row holds the entry, the text and the expected shape. The length limits depend on the
    // entry: four parts for an object name, so a.b.c.d.e is nil there, and five for a column, so
    // the same text is accepted as an expression. Positions are written as row:column counted from
    // 1. The six-part name has six letters and five dots, 11 characters in all, so the end of the
    // text lies at 1:12.
    CheckDB2Rows({
        {enIdentifier, "x", "Identifier'x'"},
        {enIdentifier, "\"a\"\"b\"", "Identifier'a\"b'{CaseSensitive}"},
        {enIdentifier, "count", "Identifier'count'"},
        {enIdentifier, "DATE", "Identifier'DATE'"},
        {enIdentifier, "SELECT", "Identifier'SELECT'"},
        {enIdentifier, "from", "Identifier'from'"},
        {enIdentifier, "end-exec", "Identifier'end-exec'"},
        {enIdentifier, "YEAR", "nil"},
        {enIdentifier, "FIRST", "nil"},
        {enIdentifier, "zone", "nil"},
        {enIdentifier, "BIT", "nil"},
        {enIdentifier, "desc", "nil"},
        {enIdentifier, "\"YEAR\"", "Identifier'YEAR'{CaseSensitive}"},
        {enName, "a.b.c.d",
         "DatabaseObject(Identifier'd' Identifier'c' Identifier'b' Identifier'a')"},
        {enName, "a.b.c.d.e", "nil"},
        {enName, "TABLE", "DatabaseObject(Identifier'TABLE')"},
        {enExpression, "a.b.c.d.e",
         "Column(ObjectColumn(Identifier'e' Identifier'd' Identifier'c' Identifier'b' "
         "Identifier'a'))"},
        // Six parts may still begin a function name (its qualifiers are not limited): the
        // text fails where the "(" would be.
        {enExpression, "a.b.c.d.e.f", "FAIL EOF 1:12"},
    });
}


// The position of ORDER BY in the tree depends on FETCH FIRST. Without it the clause belongs to
// the statement; with it the clause moves into the select block, and after a UNION into the last
// one. Hence (SELECT a FROM t ORDER BY a) fails at the bracket in 1:28, yet parses once FETCH
// FIRST 1 ROW ONLY follows. A failure can also point well past its cause: in t1 NATURAL JOIN t2
// the word NATURAL is taken as an alias, so the error is the absent ON at the end, 1:33.
TEST(DB2Grammar, StatementsSelectBlocksItemsAndFromSources)
{
    // Statement level, the SELECT block, select items and FROM sources: each text
    // through the SELECT entry, or the FROM-object entry.
    CheckDB2Rows({
        {enStatement,
         "SELECT a FROM t ORDER BY a",
         "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(Identifier'a')))) SubQ"
         "uerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier"
         "'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t ORDER BY a FETCH FIRST 5 ROWS ONLY",
         "SelectStatement(SubQuerySelectExpression(TDB2SubQuerySelectExpressionExtender(FetchF"
         "irst(Number'5')) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')"
         "))) FromClause(FromObject(DatabaseObject(Identifier't'))) OrderByClause(OrderByItem("
         "Column(ObjectColumn(Identifier'a'))))))"},
        {enStatement,
         "SELECT a FROM t UNION ALL SELECT b FROM u ORDER BY 1",
         "SelectStatement(OrderByClause(OrderByItem(Constant(Number'1'))) SubQuerySelectExpres"
         "sion(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClau"
         "se(FromObject(DatabaseObject(Identifier't')))) SubQuerySelectExpression{UnionOperato"
         "r=UNION,UnionAll}(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'b'"
         ")))) FromClause(FromObject(DatabaseObject(Identifier'u')))))"},
        {enStatement,
         "select a from t union select b from u",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=union}(SelectItems(SelectItemExpression(Column"
         "(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier'u'))"
         ")))"},
        {enStatement,
         "SELECT a FROM t INTERSECT ALL SELECT b FROM u EXCEPT ALL SELECT c FROM v",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=INTERSECT,UnionAll}(SelectItems(SelectItemExpr"
         "ession(Column(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Id"
         "entifier'u')))) SubQuerySelectExpression{UnionOperator=EXCEPT,UnionAll}(SelectItems("
         "SelectItemExpression(Column(ObjectColumn(Identifier'c')))) FromClause(FromObject(Dat"
         "abaseObject(Identifier'v')))))"},
        {enStatement,
         "(SELECT a FROM t) UNION (SELECT b FROM u)",
         "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemE"
         "xpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject"
         "(Identifier't'))))) SubQueryExpressions{UnionOperator=UNION}(SubQuerySelectExpressio"
         "n(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'b')))) FromClause("
         "FromObject(DatabaseObject(Identifier'u'))))))"},
        {enStatement,
         "SELECT a FROM t UNION ALL (SELECT b FROM u UNION SELECT c FROM v)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQueryExpressions{UnionOperator=UNION,UnionAll}(SubQuerySelectExpression(SelectItem"
         "s(SelectItemExpression(Column(ObjectColumn(Identifier'b')))) FromClause(FromObject(D"
         "atabaseObject(Identifier'u')))) SubQuerySelectExpression{UnionOperator=UNION}(Select"
         "Items(SelectItemExpression(Column(ObjectColumn(Identifier'c')))) FromClause(FromObje"
         "ct(DatabaseObject(Identifier'v'))))))"},
        {enStatement,
         "(SELECT a FROM t ORDER BY a)",
         "FAIL ) 1:28"},
        {enStatement,
         "SELECT a FROM t UNION (SELECT b FROM u ORDER BY b)",
         "FAIL ) 1:50"},
        {enStatement,
         "(SELECT a FROM t ORDER BY a FETCH FIRST 1 ROW ONLY) UNION SELECT b FROM u",
         "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(TDB2SubQuerySelectExpre"
         "ssionExtender(FetchFirst(Number'1')) SelectItems(SelectItemExpression(Column(ObjectC"
         "olumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) OrderB"
         "yClause(OrderByItem(Column(ObjectColumn(Identifier'a')))))) SubQuerySelectExpression"
         "{UnionOperator=UNION}(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifie"
         "r'b')))) FromClause(FromObject(DatabaseObject(Identifier'u')))))"},
        {enStatement,
         "WITH x (c1, c2) AS (SELECT a, b FROM t ORDER BY a) SELECT * FROM x",
         "SelectStatement(WithClause(WithClauseItem(Identifier'x' AliasExpressionsList(AliasEx"
         "pression(Identifier'c1') AliasExpression(Identifier'c2')) SubSelectStatement(OrderBy"
         "Clause(OrderByItem(Column(ObjectColumn(Identifier'a')))) SubQuerySelectExpression(Se"
         "lectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a'))) SelectItemExpres"
         "sion(Column(ObjectColumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Iden"
         "tifier't'))))))) SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClau"
         "se(FromObject(DatabaseObject(Identifier'x')))))"},
        {enStatement,
         "WITH x AS (VALUES 1) SELECT * FROM x",
         "FAIL VALUES 1:12"},
        {enStatement,
         "SELECT a FROM t;",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t ; ;",
         "FAIL ; 1:19"},
        {enStatement,
         "SELECT a FROM t OPTIMIZE FOR 1 ROW FOR READ ONLY",
         "FAIL FOR 1:36"},
        {enStatement,
         "SELECT a FROM t FOR UPDATE FOR READ ONLY",
         "FAIL FOR 1:28"},
        {enStatement,
         "SELECT a FROM t FOR UPDATE OF a, s.t.c",
         "SelectStatement(TDB2SQLSelectStatementExtender(TDB2SQLForUpdateClause(ObjectColumn(I"
         "dentifier'a') ObjectColumn(Identifier'c' Identifier't' Identifier's'))) SubQuerySele"
         "ctExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) "
         "FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t FOR UPDATE WITH UR",
         "SelectStatement(TDB2SQLSelectStatementExtender(TDB2SQLForUpdateClause TDB2SQLIsolati"
         "onClause(Keyword'UR')) SubQuerySelectExpression(SelectItems(SelectItemExpression(Col"
         "umn(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't"
         "')))))"},
        {enStatement,
         "SELECT a FROM t FOR FETCH ONLY OPTIMIZE FOR 1 ROWS WITH CS USE AND KEEP EXCLUSIVE LO"
         "CKS",
         "SelectStatement(TDB2SQLSelectStatementExtender(TDB2SQLForFetchOnlyClause TDB2SQLOpti"
         "mizeForClause(Number'1') TDB2SQLIsolationClause(Keyword'CS' Keyword'Exclusive')) Sub"
         "QuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifie"
         "r'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t ORDER BY a DESC NULLS LAST, b ASC",
         "SelectStatement(OrderByClause(OrderByItem{Descending,NullsOrder=2}(Column(ObjectColu"
         "mn(Identifier'a'))) OrderByItem(Column(ObjectColumn(Identifier'b')))) SubQuerySelect"
         "Expression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) Fr"
         "omClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT ALL a, b FROM t",
         "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectIte"
         "mExpression(Column(ObjectColumn(Identifier'a'))) SelectItemExpression(Column(ObjectC"
         "olumn(Identifier'b')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseO"
         "bject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause))"},
        {enStatement,
         "SELECT a FROM t WHERE a = 1 OR b = 2 OR c = 3",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) Or"
         "(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Number"
         "'1')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Text==} Constant(N"
         "umber'2')) OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Const"
         "ant(Number'3')))))"},
        {enStatement,
         "SELECT a FROM t FETCH FIRST ROW ONLY",
         "SelectStatement(SubQuerySelectExpression(TDB2SubQuerySelectExpressionExtender(FetchF"
         "irst) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromCla"
         "use(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t FETCH FIRST 10 ROW ONLY",
         "SelectStatement(SubQuerySelectExpression(TDB2SubQuerySelectExpressionExtender(FetchF"
         "irst(Number'10')) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a'"
         ")))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a FROM t FETCH FIRST 1.5 ROWS ONLY",
         "FAIL 1.5 1:29"},
        {enStatement,
         "SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 FETCH FIRST 1 ROW ONLY",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't')))) S"
         "ubQuerySelectExpression{UnionOperator=UNION}(TDB2SubQuerySelectExpressionExtender(Fe"
         "tchFirst(Number'1')) SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier"
         "'b')))) FromClause(FromObject(DatabaseObject(Identifier'u'))) OrderByClause(OrderByI"
         "tem(Constant(Number'1')))))"},
        {enStatement,
         "(SELECT a FROM t UNION SELECT b FROM u) FETCH FIRST 1 ROW ONLY",
         "FAIL FETCH 1:41"},
        {enStatement,
         "SELECT a FROM t GROUP BY a, b HAVING COUNT = 1",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))) Gr"
         "oupByList(Column(ObjectColumn(Identifier'a')) Column(ObjectColumn(Identifier'b'))) O"
         "peratorBinary(Column(ObjectColumn(Identifier'COUNT')) Operator{Text==} Constant(Numb"
         "er'1'))))"},
        {enStatement,
         "SELECT * FROM (VALUES (1), (2, 3), 4) AS v",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromNodesList(AliasObjectAlias{ExplicitAs}(Identifier'v') NodeWithList(Symbol'(' N"
         "odeWithList(Keyword'Values' NodeSpace{Kind=2} NodeWithList(Brackets(Constant(Number'"
         "1'))) Symbol',' NodeSpace{Kind=2} NodeWithList(Symbol'(' Constant(Number'2') Symbol'"
         ",' NodeSpace{Kind=2} Constant(Number'3') Symbol')') Symbol',' NodeSpace{Kind=2} Node"
         "WithList(Constant(Number'4'))) Symbol')')))))"},
        {enStatement,
         "SELECT t.*, s.t.* FROM s.t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(Datab"
         "aseObject(Identifier't')) SelectItemAllTableColumns(DatabaseObject(Identifier't' Ide"
         "ntifier's'))) FromClause(FromObject(DatabaseObject(Identifier't' Identifier's')))))"},
        {enStatement,
         "SELECT t . * FROM t",
         "FAIL * 1:12"},
        {enStatement,
         "SELECT a, b AS x, c y FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Obj"
         "ectColumn(Identifier'a'))) SelectItemExpression(AliasExpressionAlias{ExplicitAs}(Ide"
         "ntifier'x') Column(ObjectColumn(Identifier'b'))) SelectItemExpression(AliasExpressio"
         "nAlias(Identifier'y') Column(ObjectColumn(Identifier'c')))) FromClause(FromObject(Da"
         "tabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT total = a + b FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasEqual"
         "sExpression(Identifier'total') OperatorBinary(Column(ObjectColumn(Identifier'a')) Op"
         "erator{Text=+} Column(ObjectColumn(Identifier'b'))))) FromClause(FromObject(Database"
         "Object(Identifier't')))))"},
        {enStatement,
         "SELECT a AS select FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpre"
         "ssionAlias{ExplicitAs}(Identifier'select') Column(ObjectColumn(Identifier'a')))) Fro"
         "mClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a.b.c.d.* FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(Datab"
         "aseObject(Identifier'd' Identifier'c' Identifier'b' Identifier'a'))) FromClause(From"
         "Object(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a.b.c.d.e.* FROM t",
         "FAIL .* 1:17"},
        {enStatement,
         "SELECT a order FROM t",
         "FAIL order 1:10"},
        {enStatement,
         "SELECT * FROM t1, t2",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(DatabaseObject(Identifier't2"
         "')))))"},
        {enStatement,
         "SELECT * FROM t1 CROSS JOIN t2",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindCross DatabaseObject"
         "(Identifier't2')))))"},
        {enStatement,
         "SELECT * FROM t1 JOIN t2 ON a = b",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindInner{ExplicitInner}"
         " OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectCo"
         "lumn(Identifier'b'))) DatabaseObject(Identifier't2')))))"},
        {enStatement,
         "SELECT * FROM t1 LEFT OUTER JOIN t2 ON a = b",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindLeft{ExplicitOuter} "
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectCol"
         "umn(Identifier'b'))) DatabaseObject(Identifier't2')))))"},
        {enStatement,
         "SELECT * FROM t1 FULL JOIN t2 ON a = b",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindFull OperatorBinary("
         "Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectColumn(Identifier'"
         "b'))) DatabaseObject(Identifier't2')))))"},
        {enStatement,
         "SELECT * FROM t1 JOIN t2",
         "FAIL EOF 1:25"},
        {enStatement,
         "SELECT * FROM t1 JOIN t2 ON a = b JOIN t3 ON c = d",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindInner{ExplicitInner}"
         " OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectCo"
         "lumn(Identifier'b'))) DatabaseObject(Identifier't2')) FromObject(JoinKindInner{Expli"
         "citInner} OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Column"
         "(ObjectColumn(Identifier'd'))) DatabaseObject(Identifier't3')))))"},
        {enStatement,
         "SELECT * FROM a LEFT JOIN b INNER JOIN c ON b.x = c.x ON a.y = b.y",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromGroup(JoinKindLeft OperatorBinary(Co"
         "lumn(ObjectColumn(Identifier'y' Identifier'a')) Operator{Text==} Column(ObjectColumn"
         "(Identifier'y' Identifier'b'))) FromObject(DatabaseObject(Identifier'b')) FromObject"
         "(JoinKindInner{ExplicitInner} OperatorBinary(Column(ObjectColumn(Identifier'x' Ident"
         "ifier'b')) Operator{Text==} Column(ObjectColumn(Identifier'x' Identifier'c'))) Datab"
         "aseObject(Identifier'c'))))))"},
        {enStatement,
         "SELECT * FROM a JOIN b, c ON x = y",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromGroup(JoinKindInner{ExplicitInner} O"
         "peratorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Column(ObjectColu"
         "mn(Identifier'y'))) FromObject(DatabaseObject(Identifier'b')) FromObject(DatabaseObj"
         "ect(Identifier'c'))))))"},
        {enStatement,
         "SELECT * FROM a JOIN b CROSS JOIN c ON x = y",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromGroup(JoinKindInner{ExplicitInner} O"
         "peratorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} Column(ObjectColu"
         "mn(Identifier'y'))) FromObject(DatabaseObject(Identifier'b')) FromObject(JoinKindCro"
         "ss DatabaseObject(Identifier'c'))))))"},
        {enStatement,
         "SELECT * FROM a, b LEFT JOIN c ON x = y",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'a')) FromObject(DatabaseObject(Identifier'b')"
         ") FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(Identifier'x')) Operato"
         "r{Text==} Column(ObjectColumn(Identifier'y'))) DatabaseObject(Identifier'c')))))"},
        {enStatement,
         "SELECT * FROM (t1 JOIN t2 ON a = b)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromGroup(FromObject(DatabaseObject(Identifier't1')) FromObject(JoinKindInner{Expl"
         "icitInner} OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Colum"
         "n(ObjectColumn(Identifier'b'))) DatabaseObject(Identifier't2'))))))"},
        {enStatement,
         "SELECT * FROM ((t1))",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromGroup(FromGroup(FromObject(DatabaseObject(Identifier't1')))))))"},
        {enStatement,
         "SELECT * FROM (SELECT a FROM t) AS x (c1)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(AliasObjectAlias{ExplicitAs}(Identifier'x') SubSelectStatement(SubQueryS"
         "electExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a'))"
         ")) FromClause(FromObject(DatabaseObject(Identifier't'))))) AliasExpressionsList(Alia"
         "sExpression(Identifier'c1'))))))"},
        {enStatement,
         "SELECT * FROM (SELECT a FROM t)",
         "FAIL EOF 1:32"},
        {enStatement,
         "SELECT * FROM lateral (SELECT a FROM t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(TDB2SQLFromQueryExtender(Keyword'Lateral') AliasObjectAlias(Identifier'x"
         "') SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Colu"
         "mn(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'"
         ")))))))))"},
        {enStatement,
         "SELECT * FROM TABLE (SELECT a FROM t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(TDB2SQLFromQueryExtender(Keyword'Table') AliasObjectAlias(Identifier'x')"
         " SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column"
         "(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifier't'))"
         ")))))))"},
        {enStatement,
         "SELECT * FROM LATERAL RETURN DATA UNTIL FEDERATED SQLSTATE VALUE '01234' WITHIN (SEL"
         "ECT a FROM t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(TDB2SQLFromQueryExtender(Keyword'Lateral' NodeWithList(Keyword'Return' N"
         "odeSpace{Kind=2} Keyword'Data' NodeSpace{Kind=2} Keyword'Until' NodeSpace{Kind=2} No"
         "deWithList(Keyword'Federated' NodeSpace{Kind=2} Keyword'SQLState' NodeSpace{Kind=2} "
         "Keyword'Value' NodeSpace{Kind=2} String''01234'' NodeSpace{Kind=2}) NodeSpace{Kind=2"
         "} Keyword'Within')) AliasObjectAlias(Identifier'x') SubSelectStatement(SubQuerySelec"
         "tExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) F"
         "romClause(FromObject(DatabaseObject(Identifier't')))))))))"},
        {enStatement,
         "SELECT * FROM LATERAL RETURN DATA UNTIL FEDERATED SQLSTATE 'abc' SQLCODE 1, FEDERATE"
         "D SQLSTATE 'x' SQLCODE 2, 3 WITHIN (SELECT a FROM t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromQuery(TDB2SQLFromQueryExtender(Keyword'Lateral' NodeWithList(Keyword'Return' N"
         "odeSpace{Kind=2} Keyword'Data' NodeSpace{Kind=2} Keyword'Until' NodeSpace{Kind=2} No"
         "deWithList(Keyword'Federated' NodeSpace{Kind=2} Keyword'SQLState' NodeSpace{Kind=2} "
         "String''abc'' NodeSpace{Kind=2} Keyword'SQLCode' NodeSpace{Kind=2} Number'1') Symbol"
         "',' NodeSpace{Kind=2} NodeWithList(Keyword'Federated' NodeSpace{Kind=2} Keyword'SQLS"
         "tate' NodeSpace{Kind=2} String''x'' NodeSpace{Kind=2} Keyword'SQLCode' NodeSpace{Kin"
         "d=2} Number'2' Symbol',' NodeSpace{Kind=2} Number'3') NodeSpace{Kind=2} Keyword'With"
         "in')) AliasObjectAlias(Identifier'x') SubSelectStatement(SubQuerySelectExpression(Se"
         "lectItems(SelectItemExpression(Column(ObjectColumn(Identifier'a')))) FromClause(From"
         "Object(DatabaseObject(Identifier't')))))))))"},
        {enStatement,
         "SELECT * FROM RETURN DATA UNTIL FEDERATED SQLSTATE 'a' WITHIN (SELECT a FROM t) x",
         "FAIL UNTIL 1:27"},
        {enStatement,
         "SELECT * FROM TABLE RETURN DATA UNTIL FEDERATED SQLSTATE 'a' (SELECT a FROM t) x",
         "FAIL ( 1:62"},
        {enStatement,
         "SELECT * FROM (VALUES (1, 2), (3, 4)) AS v (a, b)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromNodesList(AliasObjectAlias{ExplicitAs}(Identifier'v') NodeWithList(Symbol'(' N"
         "odeWithList(Keyword'Values' NodeSpace{Kind=2} NodeWithList(Symbol'(' Constant(Number"
         "'1') Symbol',' NodeSpace{Kind=2} Constant(Number'2') Symbol')') Symbol',' NodeSpace{"
         "Kind=2} NodeWithList(Symbol'(' Constant(Number'3') Symbol',' NodeSpace{Kind=2} Const"
         "ant(Number'4') Symbol')')) Symbol')') AliasExpressionsList(AliasExpression(Identifie"
         "r'a') AliasExpression(Identifier'b'))))))"},
        {enStatement,
         "SELECT * FROM TABLE (s.f(1, 2)) AS r",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromFunction(AliasObjectAlias{ExplicitAs}(Identifier'r') DatabaseObject(Identifier"
         "'f' Identifier's') ExpressionsList(Constant(Number'1') Constant(Number'2'))))))"},
        {enStatement,
         "SELECT * FROM TABLE (f())",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromFunction(DatabaseObject(Identifier'f')))))"},
        {enStatement,
         "SELECT * FROM t x TABLESAMPLE BERNOULLI (10) REPEATABLE (5)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(TDB2SQLFromObjectExtender(NodeWithList(Keyword'TableSample' NodeSpace{K"
         "ind=2} Keyword'Bernoulli' NodeSpace{Kind=2} Symbol'(' Constant(Number'10') Symbol')'"
         " NodeSpace{Kind=2} Keyword'Repeatable' Symbol'(' Constant(Number'5') Symbol')')) Ali"
         "asObjectAlias(Identifier'x') DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT * FROM t x TABLESAMPLE system (2.5)",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(TDB2SQLFromObjectExtender(NodeWithList(Keyword'TableSample' NodeSpace{K"
         "ind=2} Keyword'System' Symbol'(' Constant(Number'2.5') Symbol')')) AliasObjectAlias("
         "Identifier'x') DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT * FROM t TABLESAMPLE BERNOULLI (10) x",
         "FAIL x 1:44"},
        {enStatement,
         "SELECT * FROM t TABLESAMPLE (10)",
         "FAIL ( 1:29"},
        {enStatement,
         "SELECT * FROM ONLY (s.t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(TDB2SQLFromObjectExtender(Keyword'Only') AliasObjectAlias(Identifier'x') "
         "DatabaseObject(Identifier't' Identifier's')))))"},
        {enStatement,
         "SELECT * FROM OUTER (s.t) x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(TDB2SQLFromObjectExtender(Keyword'Outer') AliasObjectAlias(Identifier'x') "
         "DatabaseObject(Identifier't' Identifier's')))))"},
        {enStatement,
         "SELECT * FROM TABLE",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'TABLE')))))"},
        {enStatement,
         "SELECT * FROM ONLY",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(DatabaseObject(Identifier'ONLY')))))"},
        {enStatement,
         "SELECT * FROM LATERAL x",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClaus"
         "e(FromObject(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier'LATERAL')))))"},
        {enStatement,
         "SELECT * FROM t x (a, b)",
         "FAIL ( 1:19"},
        {enStatement,
         "SELECT * FROM LATERAL (VALUES (1)) x",
         "FAIL VALUES 1:24"},
        {enStatement,
         "SELECT * FROM t1 NATURAL JOIN t2",
         "FAIL EOF 1:33"},
        {enStatement,
         "SELECT * FROM t1 JOIN t2 USING (a)",
         "FAIL ( 1:32"},
        {enStatement,
         "SELECT * FROM LATERAL RETURN DATA UNTIL FEDERATED SQLSTATE VALUE VALUE 'abc' WITHIN "
         "(SELECT a FROM t) x",
         "FAIL VALUE 1:66"},
        {enStatement,
         "SELECT * FROM LATERAL RETURN DATA UNTIL FEDERATED SQLSTATE 1 WITHIN (SELECT a FROM t"
         ") x",
         "FAIL 1 1:60"},
        {enStatement,
         "SELECT * FROM LATERAL RETURN DATA UNTIL FEDERATED SQLSTATE 'a' SQLCODE -1 WITHIN (SE"
         "LECT a FROM t) x",
         "FAIL - 1:72"},
        {enStatement,
         "SELECT a DAY FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(NodesList("
         "NodeWithList(Column(ObjectColumn(Identifier'a')) NodeSpace{Kind=2} Keyword'Day')))) "
         "FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT a days b FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpre"
         "ssionAlias(Identifier'b') NodesList(NodeWithList(Column(ObjectColumn(Identifier'a'))"
         " NodeSpace{Kind=2} Keyword'Days')))) FromClause(FromObject(DatabaseObject(Identifier"
         "'t')))))"},
        {enStatement,
         "SELECT CURRENT DATE AS x, CURRENT DATE + 1, CURRENT TIMESTAMP FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpre"
         "ssionAlias{ExplicitAs}(Identifier'x') Constant(Builtin'Current' NodeSpace{Kind=2} Bu"
         "iltin'Date')) SelectItemExpression(OperatorBinary(Constant(Builtin'Current' NodeSpac"
         "e{Kind=2} Builtin'Date') Operator{Text=+} Constant(Number'1'))) SelectItemExpression"
         "(Constant(Builtin'Current' NodeSpace{Kind=2} Builtin'TimeStamp'))) FromClause(FromOb"
         "ject(DatabaseObject(Identifier't')))))"},
        {enStatement,
         "SELECT CURRENT SCHEMA FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(B"
         "uiltin'Current' NodeSpace{Kind=2} Builtin'Schema'))) FromClause(FromObject(DatabaseO"
         "bject(Identifier't')))))"},
        {enFrom,
         "t1 x",
         "FromObject(AliasObjectAlias(Identifier'x') DatabaseObject(Identifier't1'))"},
        {enFrom,
         "t1, t2",
         "FAIL , 1:3"},
        {enFrom,
         "only (s.t)",
         "FromObject(TDB2SQLFromObjectExtender(Keyword'Only') DatabaseObject(Identifier't' "
         "Identifier's'))"},
        {enFrom,
         "Outer (t) AS y",
         "FromObject(TDB2SQLFromObjectExtender(Keyword'Outer') AliasObjectAlias{ExplicitAs}("
         "Identifier'y') DatabaseObject(Identifier't'))"},
        {enStatement,
         "SELECT * FROM ONLY (t) x TABLESAMPLE BERNOULLI (10)",
         "FAIL TABLESAMPLE 1:26"},
    });
}

// Runs two kinds of check on each form. The text comparison fixes the exact one-line output, which
// a tree comparison would not notice changing. The tree comparison proves that the output still
// means the same, in the narrow layouts too, whose exact text is not fixed here. The brackets
// matter because ONLY and OUTER are names as well: SELECT * FROM ONLY reads as a table called
// ONLY, so the keyword counts as one only with a bracketed name behind it.
TEST(DB2Grammar, EveryFromFormIsWrittenBackToTheTreeItWasReadAs)
{
    // Every FROM source and join of the grammar: the one-line text it is written as, and in
    // each layout the written text reads to the tree the original reads to. ONLY and OUTER
    // change the rows of a typed table, so they are written back with the name in brackets.
    TDB2GrammarEnv env;
    // Serves twice: its output is compared word for word with the row's Written text, and it is
    // also the first of the three layouts read back. All three writers are made once and used for
    // every form, so anything one of them carried over from a previous statement could show up as
    // a difference in a later row.
    TSQLBuilderFast fast;
    // Together with the next writer this covers the multi-line layout. The two share the same
    // margin and differ just in the case of their keywords, so when one fails and the other
    // passes, the case is the place to look; when both fail and the one-line writer passes, the
    // line breaking is.
    TSQLBuilderPiped upper;
    // The margin is narrow for these statements, so that breaks have to be considered inside the
    // FROM clause and not just between clauses. SELECT * FROM t1, t2 already takes 20 characters,
    // and SELECT * FROM t1 CROSS JOIN t2 takes 30. A generous margin would leave short forms on
    // one line and test little beyond what the first writer does.
    upper.SetRightMargin(20);
    // Keyword case must not reach the tree. The reader gives keyword nodes a fixed spelling, so
    // that both only (s.t) and ONLY (s.t) yield Keyword'Only', and text written in capitals can
    // therefore be compared with the tree of a source typed in another case.
    upper.SetKeywordFormat(akfUpperCase);
    // The same layout again with the opposite keyword case. Whatever case a form is typed in, at
    // least one of the two piped writers is asked for a different one.
    TSQLBuilderPiped lower;
    // Must stay equal to the margin of the upper-case writer; otherwise the two would differ in
    // two respects, and a failure in one alone would no longer point at the keyword case.
    lower.SetRightMargin(20);
    // Lower case puts names that look like keywords to the test. In SELECT * FROM TABLE the word
    // is an object's name, and its node keeps the typed letters as Identifier'TABLE'. A writer
    // that lowered it along with the real keywords would produce Identifier'table' on reading
    // back, and the shapes would differ.
    lower.SetKeywordFormat(akfLowerCase);
    // The forms come from a table shared through DB2FromForms.h, each with its source in Sql and
    // its one-line text in Written. A new FROM source or join is added there and then passes
    // through every check of this loop without a change here.
    for (const TDB2FromForm &row : kDB2FromForms) {
        // Converted once, so that the written text, the reference tree and the three trees to be
        // written all start from the same string.
        const QString sql = QString::fromUtf8(row.Sql);
        // Goes through the statement entry and the one-line writer in a single call. Being an
        // EXPECT, a mismatch is recorded and the row goes on to the tree checks, which tell
        // whether the output merely looks different or has changed its meaning.
        EXPECT_EQ(WrittenOfEntry(env.Context, enStatement, sql, &fast), row.Written) << row.Sql;
        // The reference for the three comparisons below. It is taken from the source text itself,
        // before a writer of the inner loop has touched anything, so a mistake in writing cannot
        // slip into the expected side.
        const std::string tree = ShapeOfEntry(env.Context, enStatement, sql);
        // A failed parse comes back as text starting with FAIL, and two failures with equal text
        // would compare as equal, so the reference has to be a real tree. Searching backwards from
        // position 0 can match only at the very start, which makes this a prefix test: FAIL 1.5
        // 1:29 is caught, a name spelled FAIL deep inside a shape is not. The ASSERT ends the
        // whole test, so the rows after a form that does not parse are left unchecked.
        ASSERT_EQ(tree.rfind("FAIL", 0), std::string::npos) << row.Sql << ": " << tree;
        // The casts give the braced list a single element type; the addresses of two different
        // writer classes would leave it without one and the loop would not compile. The list holds
        // plain pointers, and the writers they point to belong to the test's own scope and outlive
        // the loop.
        for (TSQLBuilder *builder : {static_cast<TSQLBuilder *>(&fast),
                                     static_cast<TSQLBuilder *>(&upper),
                                     static_cast<TSQLBuilder *>(&lower)}) {
            // Parsed anew for each writer, so that every layout starts from a tree nobody has
            // written yet and the result does not depend on the order of the writers. The smart
            // pointer keeps the tree until the end of this pass, which the raw pointer handed over
            // in the next line relies on.
            TastPtr<TSQLSelectStatement> parsed(env.Context.ParseSelectStatement(sql));
            // Kept in a variable because it is needed twice: as the input of the second parse and,
            // if the shapes differ, in the failure message, where the line breaks chosen by the
            // writer are often the clue.
            const QString written = WriteText(parsed.get(), builder);
            // Shapes are compared instead of texts, so blanks, line breaks and keyword case are
            // free to differ while names, operators, nesting and the order of nodes are not.
            // Should the written text not parse at all, the left side is a FAIL text with the
            // token and its place in the written text, not in the original, which is why the
            // message shows both.
            EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, written), tree)
                << row.Sql << "\nwritten as\n" << written.toStdString();
        }
    }
}

// A row's fourth field set to false lets the left operand be absent, and that changes how the same
// words read. NOT LIKE 'a%' takes NOT as a column when an operand is required, but as a negation
// otherwise; NOT = 5 switches in the same way. Likewise TRUE and FALSE are columns in the first
// mode and constants in the second. The text > 5 is nil in the first and an operator with just a
// right operand in the second. A refused condition gives nil, with no position.
TEST(DB2Grammar, SearchConditionsAndPredicates)
{
    // Conditions, with the left operand required and (false) left out, as the criteria of
    // a select-list row are read.
    CheckDB2Rows({
        {enCondition,
         "a = 1 AND b = 2 AND c = 3",
         "And(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Num"
         "ber'1')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Text==} Constan"
         "t(Number'2')) OperatorBinary(Column(ObjectColumn(Identifier'c')) Operator{Text==} Co"
         "nstant(Number'3')))"},
        {enCondition,
         "(a = 1 OR b = 2) AND c = 3",
         "And(Brackets(Or(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} "
         "Constant(Number'1')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Tex"
         "t==} Constant(Number'2')))) OperatorBinary(Column(ObjectColumn(Identifier'c')) Opera"
         "tor{Text==} Constant(Number'3')))"},
        {enCondition,
         "a",
         "nil"},
        {enCondition,
         "NOT a",
         "nil"},
        {enCondition,
         "NOT NOT a = 1",
         "Not(Not(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant"
         "(Number'1'))))"},
        {enCondition,
         "NOT (a = 1)",
         "Not(Brackets(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Con"
         "stant(Number'1'))))"},
        {enCondition,
         "NOT a BETWEEN 1 AND 2",
         "Not(Between(Column(ObjectColumn(Identifier'a')) Constant(Number'1') Constant(Number'"
         "2')))"},
        {enCondition,
         "a NOT BETWEEN 1 AND 2",
         "Between{Negated}(Column(ObjectColumn(Identifier'a')) Constant(Number'1') Constant(Nu"
         "mber'2'))"},
        {enCondition,
         "a BETWEEN 1 AND 2 AND b = 3",
         "And(Between(Column(ObjectColumn(Identifier'a')) Constant(Number'1') Constant(Number'"
         "2')) OperatorBinary(Column(ObjectColumn(Identifier'b')) Operator{Text==} Constant(Nu"
         "mber'3')))"},
        {enCondition,
         "a <> b OR a != b OR a !> b",
         "Or(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=<>} Column(Objec"
         "tColumn(Identifier'b'))) OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator"
         "{Text=!=} Column(ObjectColumn(Identifier'b'))) OperatorBinary(Column(ObjectColumn(Id"
         "entifier'a')) Operator{Text=!>} Column(ObjectColumn(Identifier'b'))))"},
        {enCondition,
         "a NOT LIKE 'x%' ESCAPE '!'",
         "LikeTemplate{Predicate=Like,Negated}(Column(ObjectColumn(Identifier'a')) Constant(St"
         "ring''x%'') Constant(String''!''))"},
        {enCondition,
         "a IS NOT NULL",
         "IsNull{Negated}(Column(ObjectColumn(Identifier'a')))"},
        {enCondition,
         "a IN (1, 2, 3)",
         "InSet(Column(ObjectColumn(Identifier'a')) ExpressionsList(Constant(Number'1') Consta"
         "nt(Number'2') Constant(Number'3')))"},
        {enCondition,
         "a NOT IN (SELECT x FROM t)",
         "InSubQuery{Negated}(Column(ObjectColumn(Identifier'a')) SubSelectStatement(SubQueryS"
         "electExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier'x'))"
         ")) FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enCondition,
         "a IN ((SELECT x FROM t))",
         "InSubQuery(Column(ObjectColumn(Identifier'a')) SubSelectStatement(SubQueryExpression"
         "s(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Iden"
         "tifier'x')))) FromClause(FromObject(DatabaseObject(Identifier't')))))))"},
        {enCondition,
         "a IN ()",
         "nil"},
        {enCondition,
         "a >= ALL (SELECT x FROM t)",
         "CompWithSubQuery{Quantifier=0}(Column(ObjectColumn(Identifier'a')) Operator{Text=>=}"
         " SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column"
         "(ObjectColumn(Identifier'x')))) FromClause(FromObject(DatabaseObject(Identifier't'))"
         "))))"},
        {enCondition,
         "a = SOME (SELECT x FROM t)",
         "CompWithSubQuery{Quantifier=1}(Column(ObjectColumn(Identifier'a')) Operator{Text==} "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column("
         "ObjectColumn(Identifier'x')))) FromClause(FromObject(DatabaseObject(Identifier't')))"
         ")))"},
        {enCondition,
         "a = (SELECT 1 FROM t)",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Select(SubSelect"
         "Statement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(Number'"
         "1'))) FromClause(FromObject(DatabaseObject(Identifier't')))))))"},
        {enCondition,
         "EXISTS (SELECT 1 FROM t)",
         "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Constant(Number'1'))) FromClause(FromObject(DatabaseObject(Identifier't'))))))"},
        {enCondition,
         "EXISTS SELECT 1 FROM t",
         "nil"},
        {enCondition,
         "(a, b) = (1, 2)",
         "nil"},
        {enCondition,
         "> 5",
         "nil"},
        {enCondition,
         "a = TRUE",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Column(ObjectCol"
         "umn(Identifier'TRUE')))"},
        {enCondition,
         "NOT LIKE 'a%'",
         "LikeTemplate{Predicate=Like}(Column(ObjectColumn(Identifier'NOT')) Constant(String''"
         "a%''))"},
        {enCondition,
         "> 5",
         "OperatorBinary(Operator{Text=>} Constant(Number'5'))", false},
        {enCondition,
         "IS NULL",
         "IsNull", false},
        {enCondition,
         "NOT LIKE 'a%'",
         "LikeTemplate{Predicate=Like,Negated}(Constant(String''a%''))", false},
        {enCondition,
         "BETWEEN 1 AND 2",
         "Between(Constant(Number'1') Constant(Number'2'))", false},
        {enCondition,
         "IN (1, 2)",
         "InSet(ExpressionsList(Constant(Number'1') Constant(Number'2')))", false},
        {enCondition,
         "= TRUE",
         "OperatorBinary(Operator{Text==} Constant(Keyword'True'))", false},
        {enCondition,
         "a = false",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text==} Constant(Keyword"
         "'False'))", false},
        {enCondition,
         "(> 5)",
         "Brackets(OperatorBinary(Operator{Text=>} Constant(Number'5')))", false},
        {enCondition,
         "= 5 AND < 10",
         "And(OperatorBinary(Operator{Text==} Constant(Number'5')) OperatorBinary(Operator{Tex"
         "t=<} Constant(Number'10')))", false},
        {enCondition,
         "NOT = 5",
         "Not(OperatorBinary(Operator{Text==} Constant(Number'5')))", false},
        {enCondition,
         "NOT = 5",
         "OperatorBinary(Column(ObjectColumn(Identifier'NOT')) Operator{Text==} Constant(Numbe"
         "r'5'))"},
    });
}

// Operators of one level group to the left, and CONCAT shares its level with ||. A duration unit
// binds tighter than a sign, so - 3 DAYS is the minus of a duration, and it is taken once: a DAYS
// DAYS fails at the second unit, 1:8. A blank decides about the tilde: ~ a is an operator on a
// column, ~a a single name. CURRENT alone falls back to a column, whereas CLIENT alone fails at
// the end of the text, where a second word is still expected.
TEST(DB2Grammar, ExpressionsConstantsAndRegisters)
{
    // Operator levels, durations, constants, registers, parameters and sub-queries.
    CheckDB2Rows({
        {enExpression,
         "a + b * c",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} OperatorBinary(C"
         "olumn(ObjectColumn(Identifier'b')) Operator{Text=*} Column(ObjectColumn(Identifier'c"
         "'))))"},
        {enExpression,
         "a - b - c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=-} C"
         "olumn(ObjectColumn(Identifier'b'))) Operator{Text=-} Column(ObjectColumn(Identifier'"
         "c')))"},
        {enExpression,
         "a * b / c % d",
         "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Ope"
         "rator{Text=*} Column(ObjectColumn(Identifier'b'))) Operator{Text=/} Column(ObjectCol"
         "umn(Identifier'c'))) Operator{Text=%} Column(ObjectColumn(Identifier'd')))"},
        {enExpression,
         "a || b CONCAT c",
         "OperatorBinary(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=||} "
         "Column(ObjectColumn(Identifier'b'))) Operator{Text=Concat} Column(ObjectColumn(Ident"
         "ifier'c')))"},
        {enExpression,
         "a concat b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=Concat} Column(Obje"
         "ctColumn(Identifier'b')))"},
        {enExpression,
         "- - a",
         "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(Identifier'a')) Operator{Text=-}) "
         "Operator{Text=-})"},
        {enExpression,
         "a + - b",
         "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} OperatorPrefix(C"
         "olumn(ObjectColumn(Identifier'b')) Operator{Text=-}))"},
        {enExpression,
         "~ a",
         "OperatorPrefix(Column(ObjectColumn(Identifier'a')) Operator{Text=~})"},
        {enExpression,
         "~(a)",
         "OperatorPrefix(Brackets(Column(ObjectColumn(Identifier'a'))) Operator{Text=~})"},
        {enExpression,
         "~a",
         "Column(ObjectColumn(Identifier'~a'))"},
        {enExpression,
         "3 DAYS",
         "NodesList(NodeWithList(Constant(Number'3') NodeSpace{Kind=2} Keyword'Days'))"},
        {enExpression,
         "a hour",
         "NodesList(NodeWithList(Column(ObjectColumn(Identifier'a')) NodeSpace{Kind=2} Keyword"
         "'Hour'))"},
        {enExpression,
         "- 3 DAYS",
         "OperatorPrefix(NodesList(NodeWithList(Constant(Number'3') NodeSpace{Kind=2} Keyword'"
         "Days')) Operator{Text=-})"},
        {enExpression,
         "d YEAR + 1 MONTH",
         "OperatorBinary(NodesList(NodeWithList(Column(ObjectColumn(Identifier'd')) NodeSpace{"
         "Kind=2} Keyword'Year')) Operator{Text=+} NodesList(NodeWithList(Constant(Number'1') "
         "NodeSpace{Kind=2} Keyword'Month')))"},
        {enExpression,
         "a DAYS DAYS",
         "FAIL DAYS 1:8"},
        {enExpression,
         "a +",
         "FAIL EOF 1:4"},
        {enExpression,
         "HOURS",
         "FAIL HOURS 1:1"},
        {enExpression,
         "NULL",
         "Constant(Keyword'Null')"},
        {enExpression,
         "USER",
         "Constant(Builtin'User')"},
        {enExpression,
         "current_timestamp",
         "Constant(Builtin'Current_TimeStamp')"},
        {enExpression,
         "current date",
         "Constant(Builtin'Current' NodeSpace{Kind=2} Builtin'Date')"},
        {enExpression,
         "CURRENT_DATE",
         "Constant(Builtin'Current_Date')"},
        {enExpression,
         "CLIENT",
         "FAIL EOF 1:7"},
        {enExpression,
         "CLIENT_ACCTNG",
         "FAIL CLIENT_ACCTNG 1:1"},
        {enExpression,
         "CURRENT",
         "Column(ObjectColumn(Identifier'CURRENT'))"},
        {enExpression,
         "42",
         "Constant(Number'42')"},
        {enExpression,
         "1.5e3",
         "Constant(Number'1.5e3')"},
        {enExpression,
         "0x1F",
         "Constant(Number'0x1F')"},
        {enExpression,
         "{d '2001-01-01'}",
         "Constant(String'{d '2001-01-01'}')"},
        {enExpression,
         "?",
         "Parameter(Symbol'?')"},
        {enExpression,
         "? 3",
         "Parameter(Symbol'?' Number'3')"},
        {enExpression,
         ":name",
         "Parameter(Symbol':' Identifier'name')"},
        {enExpression,
         ":2",
         "Parameter(Symbol':' Number'2')"},
        {enExpression,
         "(a + 1)",
         "Brackets(OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=+} Constan"
         "t(Number'1')))"},
        {enExpression,
         "(SELECT a FROM t)",
         "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression("
         "Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Identifie"
         "r't'))))))"},
        {enExpression,
         "((SELECT a FROM t))",
         "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemEx"
         "pression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject("
         "Identifier't')))))))"},
        {enExpression,
         "N'abc'",
         "Constant(String'N'abc'')"},
        {enExpression,
         "'it''s'",
         "Constant(String''it''s'')"},
    });
}

// The spelling in the tree belongs to the grammar and not to the typed text: CURRENT
// DBPARTITIONNUM has to come out as Current and DBPartitionNum. Each pair is turned into a grammar
// row by sending the left side in capitals and building the expected shape from the right side,
// one Builtin node for each word. That keeps the table readable, and a new register needs one line
// in it plus a new total in the count below.
TEST(DB2Grammar, TheFortySpecialRegistersGiveTheirFixedWords)
{
    // Input (any case) -> the built-in words of the constant, a space node between two.
    const std::pair<const char *, const char *> registers[] = {
        {"current client_acctng", "Current Client_Acctng"},
        {"current client_applname", "Current Client_ApplName"},
        {"current client_userid", "Current Client_UserId"},
        {"current client_wrkstnname", "Current Client_WrkStnName"},
        {"current date", "Current Date"},
        {"current dbpartitionnum", "Current DBPartitionNum"},
        {"current default transform group", "Current Default Transform Group"},
        {"current degree", "Current Degree"},
        {"current explain mode", "Current Explain Mode"},
        {"current explain snapshot", "Current Explain Snapshot"},
        {"current federated asynchrony", "Current Federated Asynchrony"},
        {"current implicit xmlparse option", "Current Implicit XMLParse Option"},
        {"current isolation", "Current Isolation"},
        {"current lock timeout", "Current Lock Timeout"},
        {"current maintained table types for optimization",
         "Current Maintained Table Types For Optimization"},
        {"current package path", "Current Package Path"},
        {"current path", "Current Path"},
        {"current query optimization", "Current Query Optimization"},
        {"current refresh age", "Current Refresh Age"},
        {"current schema", "Current Schema"},
        {"current server", "Current Server"},
        {"current time", "Current Time"},
        {"current timestamp", "Current TimeStamp"},
        {"current timezone", "Current TimeZone"},
        {"current user", "Current User"},
        {"client acctng", "Client Acctng"},
        {"client applname", "Client ApplName"},
        {"client userid", "Client UserId"},
        {"client wrkstnname", "Client WrkStnName"},
        {"current_date", "Current_Date"},
        {"current_path", "Current_Path"},
        {"current_schema", "Current_Schema"},
        {"current_server", "Current_Server"},
        {"current_time", "Current_Time"},
        {"current_timestamp", "Current_TimeStamp"},
        {"current_timezone", "Current_TimeZone"},
        {"current_user", "Current_User"},
        {"session_user", "Session_User"},
        {"user", "User"},
        {"system_user", "System_User"},
    };
    // A row keeps bare character pointers, so unlike the literal rows of the other tests these
    // depend on strings built at run time, which have to stay alive and in place until the rows
    // have been checked.
    std::vector<TDB2GrammarRow> rows;
    std::vector<std::string> texts;   // owned here, the rows point into them
    // Needed for correctness, not for speed. Every register adds two strings, 80 in all, and the
    // rows already hold pointers into the earlier ones. If the vector had to grow, its strings
    // would move, and a short text such as USER is commonly stored inside the string object
    // itself, so its characters would move too and the pointer would dangle. Storing a further
    // string for each register would require a larger factor here.
    texts.reserve(2 * std::size(registers));
    // Both names refer to the literals in the table, so nothing is copied at this point; the
    // conversions below build new strings and leave the table as it is.
    for (const auto &[input, words] : registers) {
        // Starts the expected shape afresh for every register. For Current Lock Timeout it grows
        // to Constant(Builtin'Current' NodeSpace{Kind=2} Builtin'Lock' NodeSpace{Kind=2}
        // Builtin'Timeout'), that is three words with two space nodes between them.
        std::string shape = "Constant(";
        // Declared inside the outer loop so that it is true again for every register; otherwise
        // the second register onward would open with a space node that the tree does not have.
        bool first = true;
        // Splitting on a single blank also keeps empty parts, so the words in the table must be
        // separated by exactly one blank: two in a row would ask for a node Builtin'' that no
        // register yields. Words joined by an underscore stay together, which is why Current_Date
        // expects one node while Current Date expects two. The list owns its strings, so it stays
        // valid although the string it was split from is gone when the loop begins.
        for (const QString &word : QString::fromLatin1(words).split(u' ')) {
            // The brackets around the choice are needed because + binds tighter than the
            // conditional operator. The space node is put in front of a word instead of behind it,
            // so a register of one word gets none: User gives Constant(Builtin'User').
            shape += (first ? "Builtin'" : " NodeSpace{Kind=2} Builtin'") + word.toStdString() + "'";
            first = false;
        }
        // Closed after the last word, so the number of words has no influence on the ending; the
        // comparison is with the entire shape and needs this bracket.
        shape += ")";
        // The input is sent in capitals although the table lists it in small letters. As a result
        // neither the typed case nor the case in the table matches the expected spelling of the
        // mixed-case words, and a parser that passed the typed word through would fail: CLIENT
        // APPLNAME must give Client and ApplName.
        texts.push_back(QString::fromLatin1(input).toUpper().toStdString());
        // The order of the two additions counts, because the next line finds the input as the last
        // but one string and the shape as the last.
        texts.push_back(shape);
        // For the first register the two pointers lead to strings 0 and 1, for the last to 78 and
        // 79. They may be taken only after both strings are stored, and neither string may be
        // altered afterwards. The expression entry is used because a register is a constant within
        // an expression and needs no statement around it.
        rows.push_back({enExpression, texts[texts.size() - 2].c_str(), texts.back().c_str()});
    }
    // Guards the table itself: a register deleted by accident would otherwise just go untested and
    // the test would still pass. It counts lines, so a register listed twice would count twice.
    // The suffix makes the number unsigned, like the size it is compared with.
    EXPECT_EQ(rows.size(), 40u);
    // All rows are checked in one call at the end, while the strings they point into are still in
    // scope; the rows must not be kept beyond this test.
    CheckDB2Rows(rows);
}
