#pragma once

// Condition normalisation: brackets without meaning removed, double negations cancelled, a
// negated AND/OR turned into the opposite group of negated operands, nested groups of one
// kind flattened, comparisons of a logical expression with TRUE or FALSE simplified. Every
// function takes ownership of the expression passed in and returns the one that replaces it
// (the same node, another node of the old tree, a new node, or nil); nodes that drop out are
// freed.

namespace Qb {

class TSQLExpressionItem;
class TSQLExpressionLogicalCollection;
class TSQLExpressionAnd;
class TSQLExpressionOr;
class TSQLExpressionNot;
class TSQLExpressionOperatorBinary;

TSQLExpressionItem *SkipExpressionBrackets(TSQLExpressionItem *expression);
TSQLExpressionItem *DetachFromExpressionBrackets(TSQLExpressionItem *expression);
TSQLExpressionOperatorBinary *GetBinaryOperatorExpression(TSQLExpressionItem *expression);
bool SameExpressionText(TSQLExpressionItem *a, TSQLExpressionItem *b);
bool IsDoubleNot(TSQLExpressionItem *expression, TSQLExpressionNot *&innerNot);
TSQLExpressionItem *RemoveDoubleNot(TSQLExpressionItem *expression);
bool IsNotOverGroup(TSQLExpressionItem *expression, TSQLExpressionLogicalCollection *&group);
TSQLExpressionLogicalCollection *ApplyDeMorgan(TSQLExpressionItem *expression,
                                               TSQLExpressionLogicalCollection *group);
void FlattenLogicalCollection(TSQLExpressionLogicalCollection *group);
void UnwrapAndItems(TSQLExpressionAnd *group);
void UnwrapOrItems(TSQLExpressionOr *group);
TSQLExpressionItem *NormalizeBooleanExpression(TSQLExpressionItem *expression);
TSQLExpressionItem *NormalizeCondition(TSQLExpressionItem *expression);
TSQLExpressionItem *SimplifyBooleanComparison(TSQLExpressionItem *expression);

} // namespace Qb
