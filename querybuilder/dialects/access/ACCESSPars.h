#pragma once

// The Access parser: its grammar (productions, look-ahead sets and gates) as a table for the
// grammar runtime, and the builders that make the core's nodes and fill the Access block
// extender (TOP n [PERCENT], INTO). The provider sets ParserLevel from the engine generation:
// 3 reads no derived tables, 4 does; DenyIntoClause removes the INTO clause.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the Access grammar.
enum TACCESSProduction {
    apSelectStatement,
    apQueryExpression,
    apQueryTerm,
    apSubQuery,
    apOrderByClause,
    apOrderItem,
    apSelectBlock,
    apSelectClause,
    apSelectList,
    apSelectItem,
    apColumnAlias,
    apFromClause,
    apGroupByClause,
    apFromList,
    apFromSource,
    apJoinPart,
    apObjectAlias,
    apObjectName,
    apQualifiedName,
    apColumnReference,
    apColumnName,
    apIdentifier,
    apIdentifierKeyword,
    apString,
    apSearchCondition,
    apExpression,
    apAndExpression,
    apNotExpression,
    apPredicate,
    apPredicateTail,
    apCompareOperator,
    apArithmeticExpression,
    apTerm,
    apFactor,
    apPrimary,
    apFunctionCall,
    apFunctionKeyword,
    apArgumentList,
    apExpressionList,
    apLiteral,
    apProductionCount
};

/// The Access grammar, built once and shared by every parser on any thread.
const TztGrammar &ACCESSGrammar();

/// The keywords that may name a column (besides the identifier forms and END-EXEC), in kind
/// order: every keyword but DISTINCTROW, IN, ININDEX, MOD, OF, OLEOBJECT, ON, ONLY, OR, ORDER
/// and YES (and the identifier keywords, which the identifier reading already takes).
const std::vector<int> &ACCESSColumnNameKeywords();

class ACCESSParser : public TztGrammarParser
{
public:
    ACCESSParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
