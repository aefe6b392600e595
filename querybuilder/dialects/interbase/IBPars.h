#pragma once
// The InterBase grammar: SELECT statements only, one table of productions, each with the
// builder that turns its match into tree nodes.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

enum TIBProduction {
    ipIdentifier,
    ipObjectName,
    ipColumnRef,
    ipQualifiedName,
    ipExpression,
    ipTerm,
    ipFactor,
    ipPrimary,
    ipLiteral,
    ipFunctionCall,
    ipArgumentList,
    ipCastExpression,
    ipDataType,
    ipUserType,
    ipSearchCondition,
    ipAndCondition,
    ipNotCondition,
    ipConditionPrimary,
    ipComparisonOperator,
    ipQuantifiedSubQuery,
    ipInValueList,
    ipSelectStatement,
    ipQueryExpression,
    ipSubQuery,
    ipOrderByClause,
    ipOrderByItem,
    ipForUpdateClause,
    ipQuerySpecification,
    ipSelectClause,
    ipSelectList,
    ipSelectItem,
    ipColumnAlias,
    ipFromClause,
    ipFromItemList,
    ipJoinPart,
    ipFromObject,
    ipObjectAlias,
    ipGroupByClause,
    ipPlanExpression,
    ipPlanElement,
    ipPlanItem,
    ipStringLiteral,
    ipProductionCount
};

const TztGrammar &IBGrammar();

class IBParser : public TztGrammarParser
{
public:
    IBParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
