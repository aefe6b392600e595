// Condition normalisation: double negations, negated groups, flattening, bracket removal and
// comparisons with TRUE or FALSE, checked on the shape of the resulting tree.

#include "QbTestSupport.h"

#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// The tree's shape: AND(..), OR(..), NOT(..), [..] for brackets; other nodes by their text.
QString Shape(QbEnv &env, TastNode *node)
{
    if (!node)
        return QStringLiteral("nil");
    auto list = [&](const char *name, TSQLExpressionItemWithList *group) {
        QStringList items;
        for (int i = 0; i < group->GetCount(); ++i)
            items << Shape(env, group->GetItem(i));
        return QString::fromLatin1(name) + "(" + items.join(QLatin1Char(',')) + ")";
    };
    if (auto *a = dynamic_cast<TSQLExpressionAnd *>(node))
        return list("AND", a);
    if (auto *o = dynamic_cast<TSQLExpressionOr *>(node))
        return list("OR", o);
    if (auto *n = dynamic_cast<TSQLExpressionNot *>(node))
        return "NOT(" + Shape(env, n->Operand.Get()) + ")";
    if (auto *b = dynamic_cast<TSQLExpressionBrackets *>(node))
        return "[" + Shape(env, b->Operand.Get()) + "]";
    return env.Write(node);
}

TSQLExpressionItem *Condition(QbEnv &env, const char *text)
{
    auto *e = AsExpression(env.Context.ParseSearchCondition(QString::fromUtf8(text), false));
    EXPECT_NE(e, nullptr) << text;
    return e;
}

using Transform = TSQLExpressionItem *(*)(TSQLExpressionItem *);

struct Case
{
    const char *Input;
    const char *Shape;
};

void RunCases(Transform transform, std::initializer_list<Case> cases)
{
    QbEnv env;
    for (const Case &c : cases) {
        TastPtr<TSQLExpressionItem> result(transform(Condition(env, c.Input)));
        EXPECT_EQ(Shape(env, result.get()).toStdString(), c.Shape) << c.Input;
    }
}

} // namespace

TEST(QbConditions, NormalizeCondition)
{
    RunCases(NormalizeCondition, {
        {"not not not a = 1", "NOT(a = 1)"},
        {"not (not a = 1)", "a = 1"},
        {"((not (not (a = 1))))", "[a = 1]"},   // the innermost brackets stay
        {"not (a = 1 or b = 2)", "AND(NOT(a = 1),NOT(b = 2))"},
        {"not (a = 1 and not not b = 2)", "OR(NOT(a = 1),NOT(b = 2))"},
        // The bracketed OR under the new NOT is turned over again.
        {"not (a = 1 and (b = 2 or c = 3))", "OR(NOT(a = 1),AND(NOT(b = 2),NOT(c = 3)))"},
        // A group still bracketed when flattened is not merged; its brackets go afterwards.
        {"(a = 1 and (b = 2 and c = 3)) or ((d = 4))",
         "OR(AND(a = 1,AND(b = 2,c = 3)),d = 4)"},
        // Unbracketed groups of one kind merge at any depth.
        {"a = 1 and (not not (b = 2 and c = 3))", "AND(a = 1,AND(b = 2,c = 3))"},
        // The AND that a negated OR turns into merges into the AND around it.
        {"not (a = 1 or b = 2) and c = 3", "AND(NOT(a = 1),NOT(b = 2),c = 3)"},
        // In an AND, brackets around a comparison go, around an OR they stay.
        {"(a = 1) and (b = 2 or c = 3)", "AND(a = 1,[OR(b = 2,c = 3)])"},
        // In an OR every operand loses its brackets; an AND operand is unwrapped in turn.
        {"(a = 1) or ((b = 2) and (c = 3 or d = 4))", "OR(a = 1,AND(b = 2,[OR(c = 3,d = 4)]))"},
        // Neither a NOT nor a group: returned as it is, after the outer brackets.
        {"(a between 1 and 2)", "a Between 1 And 2"},
    });
}

TEST(QbConditions, NormalizeBooleanExpressionKeepsABracketedGroup)
{
    RunCases(NormalizeBooleanExpression, {
        {"(a = 1 or (b = 2))", "[OR(a = 1,[b = 2])]"},
        {"(a = 1)", "[a = 1]"},
        {"not not (a = 1)", "[a = 1]"},
    });
}

TEST(QbConditions, SimplifyBooleanComparison)
{
    RunCases(SimplifyBooleanComparison, {
        {"(a = 1) = true", "[a = 1]"},
        {"(a = 1) = FALSE", "NOT([a = 1])"},
        {"a = true", "a = True"},               // a plain column is not logical
        {"(a = 1) <> true", "(a = 1) <> True"},
        {"true = (a = 1)", "True = (a = 1)"},
        {"x = 1 and ((b > 2) = false or not ((c < 3) = true))",
         "AND(x = 1,[OR(NOT([b > 2]),NOT([[c < 3]]))])"},
    });
}

TEST(QbConditions, GroupsThatEmptyOutAndDetaching)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    // An AND whose only operand is an empty OR: the OR disappears, then the AND.
    auto *outer = new TSQLExpressionAnd(c);
    outer->AddItem(new TSQLExpressionOr(c));
    EXPECT_EQ(NormalizeBooleanExpression(outer), nullptr);

    // Detaching leaves the bracket chain empty and frees nothing.
    TastPtr<TSQLExpressionItem> brackets(Condition(env, "((a = 1))"));
    TastPtr<TSQLExpressionItem> inner(DetachFromExpressionBrackets(brackets.get()));
    EXPECT_EQ(Shape(env, inner.get()).toStdString(), "a = 1");
    EXPECT_EQ(Shape(env, brackets.get()).toStdString(), "[[nil]]");
    EXPECT_EQ(SkipExpressionBrackets(nullptr), nullptr);
    EXPECT_EQ(DetachFromExpressionBrackets(nullptr), nullptr);

    TastPtr<TSQLExpressionItem> comparison(Condition(env, "((a < 1))"));
    ASSERT_NE(GetBinaryOperatorExpression(comparison.get()), nullptr);
    TastPtr<TSQLExpressionItem> group(Condition(env, "(a < 1 or b = 2)"));
    EXPECT_EQ(GetBinaryOperatorExpression(group.get()), nullptr);

    // Texts compare exactly, letter case included.
    TastPtr<TSQLExpressionItem> same(Condition(env, "a<1"));
    TastPtr<TSQLExpressionItem> upper(Condition(env, "A < 1"));
    EXPECT_TRUE(SameExpressionText(inner.get(), inner.get()));
    EXPECT_FALSE(SameExpressionText(comparison.get(), same.get()));   // brackets differ
    EXPECT_TRUE(SameExpressionText(GetBinaryOperatorExpression(comparison.get()), same.get()));
    EXPECT_FALSE(SameExpressionText(same.get(), upper.get()));
    EXPECT_TRUE(SameExpressionText(nullptr, nullptr));
    EXPECT_FALSE(SameExpressionText(same.get(), nullptr));
}
