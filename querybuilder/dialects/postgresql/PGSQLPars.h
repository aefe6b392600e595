#pragma once

// The PostgreSQL parser: its grammar (productions, the criteria-mode gates, the comparison-
// operator look-ahead and the INTO gate) as a table for the grammar runtime, and one builder
// per production that makes the core's syntax-tree nodes and fills the PostgreSQL clause nodes
// and extenders.

#include "querybuilder/core/ztGrammar.h"

#include <QStringList>

namespace Qb {

/// The productions of the PostgreSQL grammar.
enum TPGSQLProduction {
    ppIdentifier,
    ppNonReservedWord,
    ppQualifiedName,
    ppQualifiedObjectName,
    ppColumnReference,
    ppUserTypeName,
    ppExpression,
    ppAndCondition,
    ppNotCondition,
    ppEqualsComparison,
    ppLessGreaterComparison,
    ppQuantifiedOperand,
    ppPredicate,
    ppBetweenPredicate,
    ppOverlapsPredicate,
    ppLikePredicate,
    ppInPredicate,
    ppInValueList,
    ppOperatorExpression,
    ppOperatorName,
    ppNotNullTest,
    ppIsNullTest,
    ppIsTest,
    ppAdditiveExpression,
    ppMultiplicativeExpression,
    ppPowerExpression,
    ppSignedExpression,
    ppSubscriptExpression,
    ppCastSuffixExpression,
    ppPrimaryExpression,
    ppFunctionCall,
    ppCaseExpression,
    ppCastExpression,
    ppSpecialFunction,
    ppExtractFunction,
    ppLengthFunction,
    ppExtractField,
    ppDateTimeField,
    ppTimeZoneField,
    ppNonSecondField,
    ppConstant,
    ppStringConstant,
    ppIntervalConstant,
    ppIntervalQualifier,
    ppIntervalStartField,
    ppIntervalEndField,
    ppSingleIntervalField,
    ppDataType,
    ppQueryStatement,
    ppUnionQuery,
    ppUnionOperand,
    ppSelectBlock,
    ppSelectClause,
    ppSelectList,
    ppSelectItem,
    ppColumnAlias,
    ppIntoClause,
    ppFromClause,
    ppFromList,
    ppFromSource,
    ppFromFunctionArguments,
    ppObjectAlias,
    ppJoinPart,
    ppOrderByClause,
    ppOrderByItem,
    ppLimitClause,
    ppOffsetClause,
    ppSubQuery,
    ppGroupByClause,
    ppProductionCount
};

/// The PostgreSQL grammar, built once and shared by every parser on any thread.
const TztGrammar &PGSQLGrammar();

class PGSQLParser : public TztGrammarParser
{
public:
    PGSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context);

    /// The operators that may not begin the first operand of an operator expression (the
    /// provider's comparison operators); compared without regard to case.
    const QStringList &ComparisonOperators() const { return m_comparisonOperators; }
    /// Replaces the list by a copy of \a operators.
    void SetComparisonOperators(const QStringList &operators);

private:
    QStringList m_comparisonOperators;
};

} // namespace Qb
