#pragma once

// The ANSI SQL-92 parser: its grammar (productions, look-ahead sets and gates) as a table for
// the grammar runtime, and one builder per production that makes the core's syntax-tree nodes.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the SQL-92 grammar.
enum TSQL92Production {
    spIdentifier,
    spKeywordAsIdentifier,
    spQualifiedName,
    spExpression,
    spAdditiveExpression,
    spMultiplicativeExpression,
    spPrefixExpression,
    spPrimaryExpression,
    spConstant,
    spStringLiteral,
    spColumnReference,
    spSearchCondition,
    spAndCondition,
    spNotCondition,
    spPredicate,
    spComparisonOperator,
    spQuantifiedSubSelect,
    spInValueList,
    spSelectStatement,
    spQueryExpression,
    spQueryTerm,
    spSubSelect,
    spOrderByClause,
    spOrderByItem,
    spColumnAlias,
    spSelectBlock,
    spSelectHead,
    spSelectList,
    spSelectItem,
    spFromClause,
    spGroupByClause,
    spFromItemList,
    spJoinedItem,
    spFromItem,
    spDatabaseObject,
    spObjectAlias,
    spFunctionCall,
    spFunctionNameKeyword,
    spArgumentList,
    spCaseExpression,
    spCastExpression,
    spSubstringExpression,
    spExtractExpression,
    spExtractCall,
    spExtractField,
    spPrimaryDateTimeField,
    spTimeZoneField,
    spDateTimeField,
    spDataType,
    spUserType,
    spIntervalLeadingField,
    spIntervalTrailingField,
    spIntervalSingleField,
    spProductionCount
};

/// The SQL-92 grammar, built once and shared by every parser on any thread.
const TztGrammar &SQL92Grammar();

class SQL92Parser : public TztGrammarParser
{
public:
    SQL92Parser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
