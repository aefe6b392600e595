/*
 * Rewrites boolean expression trees into a simpler equivalent form, moving nodes between owners
 * instead of copying them. NormalizeCondition is the outermost step: it drops the enclosing
 * brackets and calls NormalizeBooleanExpression, which cancels double NOTs, applies De Morgan,
 * flattens groups and unwraps operands. Flattening calls it again for the operands, so the tree is
 * worked through recursively. SimplifyBooleanComparison is a separate pass that normalisation does
 * not call. A subtree is taken out of its parent before the parent is destroyed, and callers must
 * go on with the returned pointer, since the node passed in may be gone.
 */
#include "querybuilder/core/ztConditions.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"

namespace Qb {

// Looks through the brackets without changing the tree: ((a)) gives a, which its bracket still
// owns.
TSQLExpressionItem *SkipExpressionBrackets(TSQLExpressionItem *expression)
{
    while (auto *brackets = dynamic_cast<TSQLExpressionBrackets *>(expression))
        expression = AsExpression(brackets->Operand);
    return expression;
}

// Takes the operand out of the innermost bracket only. The emptied chain stays allocated, and the
// caller must free it when the result differs from the argument.
TSQLExpressionItem *DetachFromExpressionBrackets(TSQLExpressionItem *expression)
{
    TSQLExpressionBrackets *innermost = nullptr;
    while (auto *brackets = dynamic_cast<TSQLExpressionBrackets *>(expression)) {
        innermost = brackets;
        expression = AsExpression(brackets->Operand);
    }
    if (innermost)
        innermost->Operand.Take();
    return expression;
}

TSQLExpressionOperatorBinary *GetBinaryOperatorExpression(TSQLExpressionItem *expression)
{
    return dynamic_cast<TSQLExpressionOperatorBinary *>(SkipExpressionBrackets(expression));
}

// Two missing expressions count as equal, one missing as different. Both are written by the same
// builder, so formatting cannot cause a difference.
bool SameExpressionText(TSQLExpressionItem *a, TSQLExpressionItem *b)
{
    if (!a || !b)
        return !a && !b;
    TSQLBuilder *builder = a->Context()->SQLBuilderExpanded();
    const QString textA = GetNodeSQL(a, builder);
    const QString textB = GetNodeSQL(b, builder);
    return textA == textB;
}

bool IsDoubleNot(TSQLExpressionItem *expression, TSQLExpressionNot *&innerNot)
{
    innerNot = nullptr;
    auto *outer = dynamic_cast<TSQLExpressionNot *>(SkipExpressionBrackets(expression));
    if (!outer)
        return false;
    auto *inner =
        dynamic_cast<TSQLExpressionNot *>(SkipExpressionBrackets(AsExpression(outer->Operand)));
    if (!inner)
        return false;
    innerNot = inner;
    return true;
}

// NOT NOT NOT a becomes NOT a: the first pass cancels a pair, the second finds a single NOT and
// stops. An inner NOT without operand makes the result nil.
TSQLExpressionItem *RemoveDoubleNot(TSQLExpressionItem *expression)
{
    TSQLExpressionNot *inner = nullptr;
    while (IsDoubleNot(expression, inner)) {
        // Taken out before the destroy below, which would otherwise free the operand with the
        // chain above it.
        TSQLExpressionItem *operand = AsExpression(inner->Operand.Take());
        DestroyNode(expression);   // outer brackets, outer NOT, middle brackets, inner NOT
        expression = operand;
    }
    return expression;
}

bool IsNotOverGroup(TSQLExpressionItem *expression, TSQLExpressionLogicalCollection *&group)
{
    group = nullptr;
    auto *negation = dynamic_cast<TSQLExpressionNot *>(SkipExpressionBrackets(expression));
    if (!negation)
        return false;
    group = dynamic_cast<TSQLExpressionLogicalCollection *>(
        SkipExpressionBrackets(AsExpression(negation->Operand)));
    return group != nullptr;
}

// NOT (a AND b) becomes NOT a OR NOT b. The group must be the one IsNotOverGroup found inside
// expression, because destroying expression is what frees it.
TSQLExpressionLogicalCollection *ApplyDeMorgan(TSQLExpressionItem *expression,
                                               TSQLExpressionLogicalCollection *group)
{
    TSQLExpressionLogicalCollection *opposite = nullptr;
    if (dynamic_cast<TSQLExpressionAnd *>(group))
        opposite = new TSQLExpressionOr(group->Context());
    else
        opposite = new TSQLExpressionAnd(group->Context());
    opposite->MergeItems(group, true);
    DestroyNode(expression);   // the NOT, its brackets and the now empty group
    return opposite;
}

// Normalises the operands and splices those that turn into a group of the same class. In a AND NOT
// (b OR c) the second operand becomes NOT b AND NOT c, so the group ends as a, NOT b, NOT c.
// Operands that normalise to nil drop out, which can leave the group empty.
void FlattenLogicalCollection(TSQLExpressionLogicalCollection *group)
{
    // Runs backwards so that removing or inserting at n leaves the indexes still to be visited
    // unchanged.
    for (int n = group->GetCount() - 1; n >= 0; --n) {
        TSQLExpressionItem *operand = AsExpression(group->ExtractItem(n));
        TSQLExpressionItem *result = operand ? NormalizeBooleanExpression(operand) : nullptr;
        if (!result)
            continue;
        auto *same = dynamic_cast<TSQLExpressionLogicalCollection *>(result);
        if (same && same->ClassType() == group->ClassType()) {
            // Inserting from last to first at the same index keeps the text order: c goes in at n,
            // then b at n pushes it back.
            for (int i = same->GetCount() - 1; i >= 0; --i)
                group->InsertItem(n, same->ExtractItem(i));
            DestroyNode(same);
        } else {
            group->InsertItem(n, result);
        }
    }
}

namespace {

void UnwrapOperand(TSQLExpressionLogicalCollection *group, int index)
{
    auto *brackets = dynamic_cast<TSQLExpressionBrackets *>(group->GetItem(index));
    if (!brackets)
        return;
    TSQLExpressionItem *inner = DetachFromExpressionBrackets(brackets);
    group->SetItem(index, inner);   // frees the bracket chain
}

} // namespace

// An OR operand keeps its brackets because AND binds tighter: a AND (b OR c) without them would
// read as (a AND b) OR c.
void UnwrapAndItems(TSQLExpressionAnd *group)
{
    for (int i = 0; i < group->GetCount(); ++i) {
        TSQLExpressionItem *inner = SkipExpressionBrackets(AsExpression(group->GetItem(i)));
        if (!dynamic_cast<TSQLExpressionOr *>(inner))
            UnwrapOperand(group, i);
    }
}

// OR binds weakest, so its operands can lose their brackets. They come off first so that the cast
// sees an AND directly and its own operands can be unwrapped too.
void UnwrapOrItems(TSQLExpressionOr *group)
{
    for (int i = 0; i < group->GetCount(); ++i) {
        UnwrapOperand(group, i);
        if (auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(group->GetItem(i)))
            UnwrapAndItems(conjunction);
    }
}

// Returns nil when a group loses all its operands. An expression that is neither NOT nor a group
// comes back untouched, brackets included.
TSQLExpressionItem *NormalizeBooleanExpression(TSQLExpressionItem *expression)
{
    TSQLExpressionItem *inner = SkipExpressionBrackets(expression);
    if (!dynamic_cast<TSQLExpressionNot *>(inner)
        && !dynamic_cast<TSQLExpressionLogicalCollection *>(inner))
        return expression;
    // Double NOTs go first, so at most one NOT is left for De Morgan. The operands it negates are
    // normalised by the flattening below: NOT (a AND NOT b) ends as NOT a OR b.
    TSQLExpressionItem *c = RemoveDoubleNot(expression);
    TSQLExpressionLogicalCollection *group = nullptr;
    if (IsNotOverGroup(c, group))
        c = ApplyDeMorgan(c, group);
    if (auto *collection = dynamic_cast<TSQLExpressionLogicalCollection *>(c)) {
        FlattenLogicalCollection(collection);
        if (collection->GetCount() == 0) {
            DestroyNode(collection);
            return nullptr;
        }
    }
    if (auto *disjunction = dynamic_cast<TSQLExpressionOr *>(c))
        UnwrapOrItems(disjunction);
    else if (auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(c))
        UnwrapAndItems(conjunction);
    return c;
}

// The outer brackets have to go first, because NormalizeBooleanExpression flattens and unwraps a
// group only when no brackets enclose it.
TSQLExpressionItem *NormalizeCondition(TSQLExpressionItem *expression)
{
    if (!expression)
        return nullptr;
    TSQLExpressionItem *inner = DetachFromExpressionBrackets(expression);
    if (inner != expression)
        DestroyNode(expression);   // the emptied bracket chain
    return inner ? NormalizeBooleanExpression(inner) : nullptr;
}

// Turns x = TRUE into x and x = FALSE into NOT x, where x is a logical expression on the left and
// the constant is on the right. Groups, NOTs and brackets are searched for such comparisons and
// stay in place themselves.
TSQLExpressionItem *SimplifyBooleanComparison(TSQLExpressionItem *expression)
{
    if (auto *collection = dynamic_cast<TSQLExpressionLogicalCollection *>(expression)) {
        for (int i = collection->GetCount() - 1; i >= 0; --i) {
            TSQLExpressionItem *operand = AsExpression(collection->ExtractItem(i));
            if (TSQLExpressionItem *result =
                    operand ? SimplifyBooleanComparison(operand) : nullptr)
                collection->InsertItem(i, result);
        }
        return expression;
    }
    if (auto *item = dynamic_cast<TSQLExpressionNot *>(expression)) {
        if (TSQLExpressionItem *operand = AsExpression(item->Operand.Take()))
            item->Operand = SimplifyBooleanComparison(operand);
        return expression;
    }
    if (auto *item = dynamic_cast<TSQLExpressionBrackets *>(expression)) {
        if (TSQLExpressionItem *operand = AsExpression(item->Operand.Take()))
            item->Operand = SimplifyBooleanComparison(operand);
        return expression;
    }
    auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(expression);
    if (!binary || binary->OperatorText() != QLatin1String("="))
        return expression;
    TSQLExpressionItem *left = AsExpression(binary->Operand);
    auto *constant = dynamic_cast<TSQLExpressionConstant *>(binary->RightOperand.Get());
    if (!left || !left->IsLogical() || !constant || constant->GetCount() != 1)
        return expression;
    auto *keyword = dynamic_cast<TastTokenKeyword *>(constant->GetItem(0));
    // An upper-cased copy, so the word can still be compared after the constant has been freed
    // with the comparison.
    const QString word = keyword ? keyword->Text().toUpper() : QString();
    if (word != QLatin1String("TRUE") && word != QLatin1String("FALSE"))
        return expression;
    // Releases the left side so that destroying the comparison frees only the operator and the
    // constant.
    binary->Operand.Take();
    DestroyNode(binary);
    if (word == QLatin1String("TRUE"))
        return left;
    return NewWithOperand<TSQLExpressionNot>(left->Context(), left);
}

} // namespace Qb
