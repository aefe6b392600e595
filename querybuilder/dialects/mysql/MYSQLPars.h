#pragma once

// The MySQL parser: its grammar (productions, look-ahead, the criteria-mode and INTO gates) as
// a table for the grammar runtime, and one builder per production that makes the core's
// syntax-tree nodes and fills the MySQL clause nodes and extenders.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the MySQL grammar.
enum TMYSQLProduction {
    mpIdentifier,
    mpKeywordAsIdentifier,
    mpQualifiedName,
    mpUserTypeName,
    mpLeftRightName,
    mpExpression,
    mpAndCondition,
    mpNotCondition,
    mpPredicate,
    mpComparisonOperator,
    mpQuantifiedSubQuery,
    mpAdditiveExpression,
    mpMultiplicativeExpression,
    mpUnaryExpression,
    mpPrimaryExpression,
    mpConstant,
    mpServerVariableKeyword,
    mpColumnReference,
    mpFunctionCall,
    mpExtractFunction,
    mpExtractField,
    mpExtractDateTimeField,
    mpExtractTimeZoneField,
    mpNonSecondField,
    mpCaseExpression,
    mpCastFunction,
    mpGroupConcatFunction,
    mpConvertFunction,
    mpIntervalTerm,
    mpDataType,
    mpExpressionList,
    mpQueryStatement,
    mpUnionQuery,
    mpSubQuery,
    mpUnionOperand,
    mpSelectBlock,
    mpSelectClause,
    mpSelectList,
    mpSelectItem,
    mpColumnAlias,
    mpCharacterString,
    mpFromClause,
    mpFromList,
    mpFromSource,
    mpJoinedSource,
    mpObjectAlias,
    mpFromFunctionArguments,
    mpQualifiedObjectName,
    mpSearchCondition,
    mpGroupByClause,
    mpOrderByClause,
    mpOrderByItem,
    mpLimitClause,
    mpProcedureClause,
    mpLockingClause,
    mpProductionCount
};

/// The MySQL grammar, built once and shared by every parser on any thread.
const TztGrammar &MYSQLGrammar();

class MYSQLParser : public TztGrammarParser
{
public:
    MYSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
