#pragma once

// The Firebird parser: its grammar (productions, the dialect-level gates for CASE, derived
// tables and SIMILAR TO, the partial-condition forms) as a table for the grammar runtime, and
// one builder per production that makes the core's syntax-tree nodes and fills the Firebird
// nodes and extenders (TRANSACTION, FIRST/SKIP, PLAN, FOR UPDATE).

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the Firebird grammar.
enum TFBProduction {
    fpIdentifier,
    fpKeywordName,
    fpObjectName,
    fpQualifiedName,
    fpColumnReference,
    fpStringLiteral,
    fpSelectStatement,
    fpWithClause,
    fpWithItem,
    fpColumnAliasList,
    fpAliasName,
    fpQueryExpression,
    fpQueryTerm,
    fpSubQuery,
    fpOrderByClause,
    fpOrderByItem,
    fpForUpdateClause,
    fpSelectBlock,
    fpSelectHead,
    fpSelectList,
    fpSelectItem,
    fpGroupByClause,
    fpFromClause,
    fpFromList,
    fpFromSource,
    fpJoinTail,
    fpSourceAlias,
    fpPlanClause,
    fpPlanExpression,
    fpPlanItems,
    fpPlanItem,
    fpPlanNatural,
    fpPlanIndex,
    fpPlanOrder,
    fpIndexList,
    fpPlanSort,
    fpPlanSortBody,
    fpPlanJoin,
    fpPlanJoinBody,
    fpPlanMerge,
    fpPlanMergeBody,
    fpSearchCondition,
    fpAndCondition,
    fpBooleanFactor,
    fpPredicate,
    fpComparisonOperator,
    fpQuantifiedSubQuery,
    fpExpressionList,
    fpExpression,
    fpAdditiveExpression,
    fpTerm,
    fpFactor,
    fpPrimary,
    fpLiteral,
    fpFunctionCall,
    fpArgumentList,
    fpCaseExpression,
    fpCastExpression,
    fpDataType,
    fpDomainName,
    fpIifExpression,
    fpExtractExpression,
    fpExtractPart,
    fpDateTimePart,
    fpDatePart,
    fpTimeZonePart,
    fpSubstringExpression,
    fpProductionCount
};

/// The Firebird grammar, built once and shared by every parser on any thread.
const TztGrammar &FBGrammar();

class FBParser : public TztGrammarParser
{
public:
    FBParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
