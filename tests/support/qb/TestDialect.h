#pragma once

// A small SQL dialect for the query builder's tests, built the way the real dialects are: a
// scanner on the scanner base, a grammar table with builders, a syntax provider with two
// extenders (LIMIT/OFFSET after a statement, SELECT ... INTO in a block). It reads the SQL that
// SQLite and PostgreSQL share plus the common extras: SELECT [DISTINCT], *, t.*, aliases,
// every join, derived tables with column lists, table functions, WHERE, GROUP BY, HAVING,
// ORDER BY ... NULLS FIRST/LAST, UNION/EXCEPT/INTERSECT (bracketed too), WITH [RECURSIVE],
// sub-queries, CASE, CAST, "::", IN, BETWEEN, LIKE ... ESCAPE, IS [NOT] NULL, IS DISTINCT FROM,
// EXISTS, ANY/SOME/ALL, "?" and ":p" parameters, quoted names ("..." and `...`), comments.
// What the query builder meets in the wild: an empty FROM (the filter builder's
// "select * from where ..."), an empty select list, a bracketed union member with its own
// ORDER BY, and the old outer joins in WHERE, "a = b(+)" and "a *= b" / "a =* b", read only
// where the syntax provider has them.

#include "querybuilder/core/ztGrammar.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QHash>

namespace qbtest {

/// Token kinds of the test dialect. 0 is the end of the text; tkError is a token no rule
/// accepts (a character that begins no token, an unterminated quote).
enum TTestKind {
    tkEOF = 0,
    tkInt,
    tkReal,
    tkString,
    tkIdent,
    tkQuotedIdent,
    tkBackQuotedIdent,
    // symbols
    tkLParen,
    tkRParen,
    tkComma,
    tkDot,
    tkSemicolon,
    tkStar,
    tkPlus,
    tkMinus,
    tkSlash,
    tkPercent,
    tkConcat,
    tkEq,
    tkNe,
    tkNe2,
    tkLt,
    tkLe,
    tkGt,
    tkGe,
    tkCastOp,
    tkColon,
    tkQuestion,
    tkLBracket,
    tkRBracket,
    tkStarEq,
    tkEqStar,
    // keywords
    tkSelect,
    tkDistinct,
    tkAll,
    tkFrom,
    tkWhere,
    tkGroup,
    tkBy,
    tkHaving,
    tkOrder,
    tkAsc,
    tkDesc,
    tkNulls,
    tkFirst,
    tkLast,
    tkUnion,
    tkExcept,
    tkIntersect,
    tkWith,
    tkRecursive,
    tkAs,
    tkOn,
    tkJoin,
    tkInner,
    tkLeft,
    tkRight,
    tkFull,
    tkOuter,
    tkCross,
    tkAnd,
    tkOr,
    tkNot,
    tkIn,
    tkBetween,
    tkLike,
    tkEscape,
    tkIs,
    tkNull,
    tkTrue,
    tkFalse,
    tkExists,
    tkAny,
    tkSome,
    tkCase,
    tkWhen,
    tkThen,
    tkElse,
    tkEnd,
    tkCast,
    tkLimit,
    tkOffset,
    tkInto,
    tkCount,
    tkSum,
    tkAvg,
    tkMin,
    tkMax,
    tkError,
    tkKindCount
};

/// Productions of the test grammar.
enum TTestProduction {
    tpSelectStatement,
    tpSubSelect,
    tpWithClause,
    tpWithItem,
    tpColumnAliasList,
    tpQueryExpression,
    tpSetOperator,
    tpQueryTerm,
    tpSelectBlock,
    tpSelectList,
    tpSelectItem,
    tpFromList,
    tpJoinPart,
    tpJoinType,
    tpTablePrimary,
    tpTableAlias,
    tpExpression,
    tpOrExpr,
    tpAndExpr,
    tpNotExpr,
    tpPredicate,
    tpPredicateTail,
    tpCompOp,
    tpQuantifier,
    tpAdditive,
    tpMultiplicative,
    tpUnary,
    tpPostfix,
    tpPrimary,
    tpAggregate,
    tpAggregateName,
    tpConstant,
    tpCaseExpr,
    tpWhenClause,
    tpTypeName,
    tpTypeWord,
    tpExpressionList,
    tpOrderByClause,
    tpOrderItem,
    tpLimitClause,
    tpIdentifier,
    tpKeywordAsIdentifier,
    tpQualifiedName,
    tpLimitInt,
    tpProductionCount
};

class TTestScanner : public Qb::TztBaseScanner
{
protected:
    void CheckLiteral(Qb::TztToken &token) override;
    Qb::TztToken NextToken() override;
    void Init() override;

private:
    bool SkipComment();
    void ReadQuoted(Qb::TztToken &token, char16_t quote, int kind);
    void ReadNumber(Qb::TztToken &token);
    void ReadSymbol(Qb::TztToken &token);
    void Accept(Qb::TztToken &token);
};

/// The grammar of the test dialect (built once, shared by every parser).
const Qb::TztGrammar &TestGrammar();

class TTestParser : public Qb::TztGrammarParser
{
public:
    TTestParser(Qb::TztBaseScanner *scanner, Qb::TztBaseSQLContext *context);
};

/// LIMIT/OFFSET of a statement, written after its ORDER BY.
class TTestStatementExtender : public Qb::TastExtender
{
    QB_NODE_CLASS
public:
    explicit TTestStatementExtender(Qb::TztBaseSQLContext *context);
    Qb::TastChild<Qb::TSQLLimit> Limit;
    Qb::TastChild<Qb::TSQLOffset> Offset;
    void WriteNodeSQL(Qb::TastNode *node, Qb::TSQLBuilder *builder,
                      Qb::TSQLBuilderSelectFormat *format) override;
};

/// SELECT ... INTO of a block, written after the select list.
class TTestSelectExtender : public Qb::TastExtender
{
    QB_NODE_CLASS
public:
    explicit TTestSelectExtender(Qb::TztBaseSQLContext *context);
    Qb::TastChild<Qb::TSQLQualifiedName> Into;
    void WriteNodeSQL(Qb::TastNode *node, Qb::TSQLBuilder *builder,
                      Qb::TSQLBuilderSelectFormat *format) override;
};

class TTestSyntaxProvider : public Qb::TztBaseSyntaxProvider
{
public:
    explicit TTestSyntaxProvider(Qb::TztObject *owner = nullptr);
    static const Qb::TztSyntaxProviderClass Class;

    const Qb::TztScannerClass *GetScannerClass() const override;
    const Qb::TztParserClass *GetParserClass() const override;
    void PrepareParser(Qb::TztBaseParser *parser) const override;
    bool SupportsNullsOrdering() const override { return true; }
    /// A few functions every SQL server knows: written as built-in words, never quoted.
    void GetBuiltinFunctionNames(Qb::TSQLQualifiedNamesList &list) const override;

    /// The parser level: 1 and above also reads MySQL's "LIMIT offset, count".
    int Level() const { return m_level; }
    void SetLevel(int level);
    bool SupportsSchemasFlag = true;
    bool SupportsDatabasesFlag = true;
    bool SupportsSchemas() const override { return SupportsSchemasFlag; }
    bool SupportsMultipleDatabases() const override { return SupportsDatabasesFlag; }

private:
    int m_level = 0;
};

/// Registers the test dialect's provider class (once).
void RegisterTestDialect();

} // namespace qbtest
