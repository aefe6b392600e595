#pragma once

// The Oracle parser: its grammar (productions, look-ahead, the level gates of WITH, keyword
// joins, CONNECT BY, WAIT, NOCYCLE and SEED, the criteria-mode gate) as a table for the
// grammar runtime, and one builder per production that makes the core's syntax-tree nodes
// and fills the Oracle clause nodes and extenders.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the Oracle grammar.
enum TOracleProduction {
    // Names.
    opIdentifier,
    opNonReservedKeyword,
    opKeywordFunctionName,
    opQualifiedName,
    opQualifiedObjectName,
    opColumnReference,
    // Conditions and expressions.
    opSearchCondition,
    opAndCondition,
    opNotCondition,
    opPredicate,
    opComparisonOperator,
    opQuantifiedSubQuery,
    opTypeTestItem,
    opExpressionList,
    opExpression,
    opAdditiveExpression,
    opMultiplicativeExpression,
    opUnaryExpression,
    opPrimaryExpression,
    opRowValue,
    opConstant,
    opStringConstant,
    opIntervalConstant,
    opFunctionCall,
    opAnalyticFunctionCall,
    opWindowFrameBound,
    opCaseExpression,
    opCastFunction,
    opSubstringFunction,
    opExtractFunction,
    opExtractField,
    opExtractDateTimeField,
    opExtractTimeZoneField,
    opNonSecondField,
    // Data types.
    opDataType,
    opUserTypeName,
    opIntervalQualifier,
    opIntervalStartField,
    opIntervalEndField,
    opSingleIntervalField,
    // Queries.
    opQueryStatement,
    opWithClause,
    opWithClauseItem,
    opUnionQuery,
    opUnionOperand,
    opSubQuery,
    opSelectBlock,
    opSelectClause,
    opSelectList,
    opSelectItem,
    opColumnAlias,
    opGroupByClause,
    opHierarchicalClause,
    opFromClause,
    opFromList,
    opFromSource,
    opJoinedSource,
    opFromObject,
    opObjectAlias,
    opFromFunctionArguments,
    opPartitionExtension,
    opSampleClause,
    opOrderByClause,
    opOrderByItem,
    opForUpdateClause,
    opSubQueryRestriction,
    // MODEL.
    opModelClause,
    opCellReferenceOptions,
    opReturnRowsClause,
    opReferenceModel,
    opMainModel,
    opModelColumnClauses,
    opModelPartitionBy,
    opModelColumnList,
    opModelColumn,
    opModelRulesClause,
    opModelRule,
    opCellReference,
    opCellIndex,
    opProductionCount
};

/// The Oracle grammar, built once and shared by every parser on any thread.
const TztGrammar &ORACLEGrammar();

class ORACLEParser : public TztGrammarParser
{
public:
    ORACLEParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
