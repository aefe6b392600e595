#pragma once

// The SQL Server parser: its grammar (productions, look-ahead sets and gates) as a table for
// the grammar runtime, and the builders that make the core's nodes and fill the SQL Server
// extenders (TOP, INTO, COMPUTE, COLLATE, table hints, full-text sources and predicates, FOR
// and OPTION). The provider sets ParserLevel from the server generation: 7 and 8 read "*=" and
// "=*", 9 and up read EXCEPT, INTERSECT and IS [NOT] TRUE/FALSE/UNKNOWN.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the SQL Server grammar.
enum TMSSQLProduction {
    mpIdentifier,
    mpKeywordAsIdentifier,
    mpQualifiedName,
    mpExpression,
    mpBitwiseOrExpression,
    mpAdditiveExpression,
    mpMultiplicativeExpression,
    mpPrefixExpression,
    mpPrimaryExpression,
    mpCollateClause,
    mpConstant,
    mpSystemValueKeyword,
    mpStringLiteral,
    mpColumnReference,
    mpSearchCondition,
    mpAndCondition,
    mpNotCondition,
    mpPredicate,
    mpComparisonOperator,
    mpQuantifiedSubSelect,
    mpInValueList,
    mpSelectStatement,
    mpWithClause,
    mpWithClauseItem,
    mpColumnAliasList,
    mpColumnAlias,
    mpQueryExpression,
    mpQueryTerm,
    mpSubSelect,
    mpOrderByClause,
    mpOrderByItem,
    mpComputeClause,
    mpComputeAggregate,
    mpForClause,
    mpOptionClause,
    mpQueryHint,
    mpSelectBlock,
    mpSelectHead,
    mpIntoClause,
    mpSelectList,
    mpSelectItem,
    mpFromClause,
    mpGroupByClause,
    mpFromItemList,
    mpJoinedItem,
    mpFromItem,
    mpDatabaseObject,
    mpObjectAlias,
    mpTableHintClause,
    mpTableHint,
    mpJoinHint,
    mpFunctionCall,
    mpFunctionNameKeyword,
    mpArgumentList,
    mpWindowedFunctionCall,
    mpCaseExpression,
    mpCastExpression,
    mpConvertExpression,
    mpDateFunction,
    mpDatePartName,
    mpDataType,
    mpProductionCount
};

/// The SQL Server grammar, built once and shared by every parser on any thread.
const TztGrammar &MSSQLGrammar();

class MSSQLParser : public TztGrammarParser
{
public:
    MSSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
