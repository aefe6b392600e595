#pragma once

// The DB2 parser: its grammar (productions, keyword sets, filters and marks) as a table for the
// grammar runtime, one builder per production, and the choice between twin readings that the
// order of alternatives alone does not settle (a select mode before a name, a two-word special
// register before a column with an alias): the losing reading is marked while it is
// recognized, and the finished paths with fewer marks are built first.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the DB2 grammar.
enum TDB2Production {
    // Statement level and fullselect.
    dpSelectStatement,
    dpWithClause,
    dpFullselect,
    dpOrderByClause,
    dpForUpdateClause,
    dpReadOnlyClause,
    dpOptimizeForClause,
    dpIsolationClause,
    dpOrderedFullselect,
    dpCommonTableExpression,
    dpColumnNameList,
    dpColumnAliasName,
    dpSortKey,
    dpFullselectOperand,
    // SELECT block, names and entries.
    dpQualifiedColumnName,
    dpValuesClause,
    dpValuesRow,
    dpExpression,
    dpIdentifier,
    dpSubselect,
    dpSelectClause,
    dpFromClause,
    dpSearchCondition,
    dpGroupByClause,
    dpFetchFirstClause,
    dpSelectList,
    // Select items and object names.
    dpSelectItem,
    dpQualifiedObjectName,
    // FROM sources and joins.
    dpFromList,
    dpFromObject,
    dpJoinPart,
    dpReturnDataUntilClause,
    dpObjectAlias,
    // Search conditions and predicates.
    dpExpressionList,
    dpBooleanTerm,
    dpBooleanFactor,
    dpBooleanPrimary,
    dpComparisonOperator,
    dpQuantifiedSubquery,
    // Expression operators.
    dpArgumentList,
    dpAdditiveExpression,
    dpMultiplicativeExpression,
    dpUnaryExpression,
    dpDurationOperand,
    // Sampling, federated conditions, string literals.
    dpTableSampleClause,
    dpFederatedSqlstateCondition,
    dpStringLiteral,
    // Primary expressions and constants.
    dpPrimaryExpression,
    dpConstantOrRegister,
    // Function calls and OLAP calls.
    dpFunctionCall,
    dpOlapFunctionCall,
    dpTypeName,
    dpQualifiedFunctionName,
    // CASE, CAST and SUBSTRING.
    dpCaseExpression,
    dpCastExpression,
    dpSubstringExpression,
    // Data types.
    dpDataType,
    dpIntervalStartField,
    dpIntervalEndField,
    dpIntervalSingleField,
    dpNonSecondDatetimeField,
    // Keywords as names.
    dpDatetimeFunctionName,
    dpNonReservedKeyword,
    dpProductionCount
};

/// The keyword kinds that may stand as names (484 kinds).
const TztKindSet &DB2NonReservedKeywords();

/// The DB2 grammar, built once and shared by every parser on any thread.
const TztGrammar &DB2Grammar();

class DB2Parser : public TztGrammarParser
{
public:
    DB2Parser(TztBaseScanner *scanner, TztBaseSQLContext *context);

    /// The finished paths with fewer marks first, in their order otherwise.
    void ReorderFinishedPaths(TztWayPointsList *list) override;
    /// A path's key is its mark count: of twins on one token the one with fewer marks stays
    /// (it always finishes ahead), so merging never drops a reading for a twin that ranks
    /// below it.
    bool RanksByPathKey() const override { return true; }
    std::int64_t PathKey(const TztWayPoint *point) const override;
};

} // namespace Qb
