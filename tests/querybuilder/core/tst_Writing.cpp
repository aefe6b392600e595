// How statement, FROM and expression nodes write themselves: the layouts of the formats, the
// keyword switches, and the parts the dialects write through their extenders.

#include "QbTestSupport.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// With the base builder (line breaks as "\n" for readability).
QString Lines(QbEnv &env, TastNode *node, TSQLBuilder *builder = nullptr)
{
    // Used when the caller passes no builder, so the default format applies and no setting carries
    // over from an earlier call.
    TSQLBuilder base;
    QString text = GetNodeSQL(node, builder ? builder : &base);
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    (void)env;
}

// Returns a node that the caller has to own: put it in a TastPtr, hand it to a parent node, or
// destroy it with DestroyNode.
TastNode *Expr(QbEnv &env, const char *sql)
{
    return env.Context.ParseExpression(QString::fromLatin1(sql));
}

} // namespace

TEST(QbWriting, SelectLayoutWithTheDefaultFormat)
{
    QbEnv env;
    TastPtr<TSQLSelectStatement> s = env.Parse(QStringLiteral(
        "select a, b from t where x = 1 order by a desc"));
    EXPECT_EQ(Lines(env, s.get()).toStdString(),
              "Select a, b\nFrom t\nWhere x = 1\nOrder By a Desc");

    // A block with only a select list, and one with none.
    TastPtr<TSQLSubQuerySelectExpression> block(new TSQLSubQuerySelectExpression(&env.Context));
    EXPECT_EQ(Lines(env, block.get()).toStdString(), "Select");
    block->SelectMode = new TSQLSubQuerySelectModeDistinct(&env.Context);
    block->SelectItems = new TSQLSelectItems(&env.Context);
    EXPECT_EQ(Lines(env, block.get()).toStdString(), "Select Distinct");
    block->SelectItems->AddItem(new TSQLSelectItemAllColumns(&env.Context));
    EXPECT_EQ(Lines(env, block.get()).toStdString(), "Select Distinct *");

    // GROUP BY and ORDER BY without items are not written.
    block->GroupBy = new TSQLGroupByList(&env.Context);
    block->OrderBy = new TSQLOrderByClause(&env.Context);
    EXPECT_EQ(Lines(env, block.get()).toStdString(), "Select Distinct *");

    // A union of three blocks: the set operators on lines of their own; a nested union is
    // bracketed, a SELECT block never.
    TastPtr<TSQLSelectStatement> u = env.Parse(QStringLiteral(
        "select 1 union select 2 union all (select 3 union select 4)"));
    EXPECT_EQ(Lines(env, u.get()).toStdString(),
              "Select 1\nUnion\nSelect 2\nUnion All\n(Select 3\nUnion\nSelect 4)");

    // With every part keyword on a line of its own and items one per line.
    TSQLBuilder builder;
    TSQLBuilderSelectFormat *f = builder.MainQueryFormat();
    f->SetNewLineAfterPartKeywords(true);
    f->SelectListFormat()->SetNewLineAfterItem(true);
    // The indent applies to what follows a part keyword on its new line, hence the four spaces
    // before each item and condition.
    f->SetIndentInPart(4);
    EXPECT_EQ(Lines(env, s.get(), &builder).toStdString(),
              "Select\n    a,\n    b\nFrom\n    t\nWhere\n    x = 1\nOrder By\n    a Desc");
}

TEST(QbWriting, RowLimitingParts)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    TSQLBuilderFast &b = env.Fast;
    // Takes over the node and destroys it on return, so a node passed here must not be used
    // afterwards. Trimming drops spaces that a part may write around itself.
    auto text = [&](TastNode *node) {
        TastPtr<TastNode> owned(node);
        return GetNodeSQL(owned.get(), &b).trimmed().toStdString();
    };
    // Returns an unowned constant; the tests give it to a clause, which is later destroyed by
    // text.
    auto number = [&](const char *n) {
        auto *constant = new TSQLExpressionConstant(c);
        constant->AddNumber(QString::fromLatin1(n));
        return constant;
    };
    // The two limit nodes get the same values and differ in how they write them: this one puts the
    // offset first, the next one puts the row count first and names the offset.
    auto *offsetLimit = new TSQLOffsetLimit(c);
    offsetLimit->RowOffset = 10;
    offsetLimit->RowLimit = 20;
    EXPECT_EQ(text(offsetLimit), "Limit 10, 20");
    auto *limitOffset = new TSQLLimitOffset(c);
    limitOffset->RowOffset = 10;
    limitOffset->RowLimit = 20;
    EXPECT_EQ(text(limitOffset), "Limit 20 Offset 10");

    auto *top = new TSQLSubQueryTopRows(c);
    top->RowCount = number("5");
    top->StartAt = number("2");
    top->WithTies = new TSQLSubQueryTopWithTies(c);
    EXPECT_EQ(text(top), "Top 5 Starting At 2 With Ties");
    auto *percent = new TSQLSubQueryTopPercent(c);
    percent->RowCount = number("5");
    // A start is set on purpose: the percent form is expected to leave it out, unlike the plain
    // row count above.
    percent->StartAt = number("2");
    EXPECT_EQ(text(percent), "Top 5 Percent");

    // FIRST/SKIP: both, first only, and skip only (written as "Skip n", not "First").
    auto firstSkip = [&](const char *first, const char *skip) {
        auto *clause = new TSQLSubQueryFirstSkipClause(c);
        if (first)
            clause->FirstCount = number(first);
        if (skip)
            clause->SkipCount = number(skip);
        return text(clause);
    };
    EXPECT_EQ(firstSkip("3", "4"), "First 3 Skip 4");
    EXPECT_EQ(firstSkip("3", nullptr), "First 3");
    EXPECT_EQ(firstSkip(nullptr, "4"), "Skip 4");

    // ORDER BY items: NULLS only for 1 and 2, never "Asc".
    auto *item = new TSQLOrderByItem(c);
    item->Expression = number("1");
    // 3 lies outside the two values that write a NULLS part, so just the expression remains.
    item->NullsOrder = 3;
    EXPECT_EQ(text(item), "1");
}

namespace {

/// A proxy that makes a new statement from its text every time it is asked.
class TTextProxy : public TSQLSubSelectStatementProxy
{
public:
    // The counter belongs to the caller and must outlive the proxy. It is held by pointer because
    // CreateStatement is const and still has to count its calls.
    TTextProxy(TztBaseSQLContext *context, int *made)
        : TSQLSubSelectStatementProxy(context), m_made(made)
    {
    }
    // Returns a new statement that the caller owns.
    TSQLSubSelectStatement *CreateStatement(TztBaseSQLContext *context) const override
    {
        ++*m_made;
        auto *statement = new TSQLSubSelectStatement(context);
        TastPtr<TSQLSelectStatement> parsed(
            context->ParseSelectStatement(QStringLiteral("select 42")));
        // ExtractAt detaches the block from the parsed statement, which is destroyed at the end of
        // this function. A block merely read from it would be destroyed along with it.
        statement->Add(static_cast<TSQLSubQueryExpression *>(parsed->ExtractAt(0)));
        return statement;
    }

private:
    int *m_made;
};

} // namespace

TEST(QbWriting, SubSelectProxyProducesAStatementEveryTime)
{
    QbEnv env;
    int made = 0;
    TastPtr<TTextProxy> proxy(new TTextProxy(&env.Context, &made));
    EXPECT_EQ(env.Write(proxy.get()).toStdString(), "Select 42");
    EXPECT_EQ(env.Write(proxy.get()).toStdString(), "Select 42");
    // Two writes made two statements, so the proxy keeps none between calls.
    EXPECT_EQ(made, 2);
    // Cloning a proxy gives a statement made by it, not another proxy. The copy can therefore be
    // edited freely.
    TastPtr<TastNodeBase> copy(proxy->Clone(&env.Context));
    auto *statement = dynamic_cast<TSQLSubSelectStatement *>(copy.get());
    ASSERT_TRUE(statement);
    EXPECT_FALSE(dynamic_cast<TSQLSubSelectStatementProxy *>(statement));
    statement->Add(new TSQLSubQuerySelectExpression(&env.Context));   // a plain, editable one
    // One block came from "select 42" and one was added.
    EXPECT_EQ(statement->GetCount(), 2);
    try {
        // Calls that would change a proxy throw, because it has no content of its own to change.
        // ADD_FAILURE is reached just when Assign returns normally.
        proxy->Assign(statement);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message().toStdString(),
                  "Assign can't be called with TSQLSubSelectStatementProxy");
    }
    EXPECT_THROW(proxy->Add(nullptr), Exception);
    EXPECT_THROW(proxy->Clear(), Exception);
    // The proxy counts as empty and reports no children, so code that walks the tree sees a leaf
    // and does not enter the produced statement.
    EXPECT_EQ(proxy->GetCount(), 0);
    TastNodeList children;
    proxy->GetChildren(children);
    EXPECT_TRUE(children.empty());

    // ReplaceSubSelects puts proxies in the place of sub-queries.
    TastPtr<TSQLSelectStatement> s = env.Parse(QStringLiteral(
        "select (select 1) from t where a in (select 2)"));
    // The callback receives the replaced sub-query and has to dispose of it. The lambda captures
    // nothing, so the counter travels through the untyped parameter and is cast back inside.
    ReplaceSubSelects(s.get(), &made, [](TztBaseSQLContext *c, TSQLSubSelectStatement *sub,
                                          void *parameter) -> TSQLSubSelectStatementProxy * {
        DestroyNode(sub);   // the proxy's producer stands for it
        return new TTextProxy(c, static_cast<int *>(parameter));
    });
    // Both places are covered: a sub-query in the select list and one inside IN.
    EXPECT_EQ(env.Write(s.get()).toStdString(),
              "Select (Select 42) From t Where a In (Select 42)");
}

TEST(QbWriting, FromClauseLayoutAndKeywords)
{
    QbEnv env;
    TastPtr<TSQLSelectStatement> comma = env.Parse(QStringLiteral("select * from a, b"));
    // A comma join: the comma right after the source, the break after it.
    EXPECT_EQ(Lines(env, comma.get()).toStdString(), "Select *\nFrom a,\n  b");
    // In a join the break comes after the join keywords, and the joined source is indented on the
    // next line.
    TastPtr<TSQLSelectStatement> left = env.Parse(QStringLiteral(
        "select * from t1 left join t2 on t1.x = t2.x"));
    EXPECT_EQ(Lines(env, left.get()).toStdString(),
              "Select *\nFrom t1 Left Join\n  t2 On t1.x = t2.x");

    // INNER, OUTER and AS follow the builder's modes and the dialect's requirements.
    struct Case
    {
        const char *Sql;
        TztSkipKeywordMode Inner, Outer, As;
        // The dialect's requirement outranks the builder's mode. With skSkipIfPossible, "a inner
        // join b" loses its Inner when this is false and keeps it when true; with skDontCare, a
        // plain "join" gains Inner when it is true.
        bool RequiresInner;
        const char *Written;
    };
    const Case cases[] = {
        {"select * from a join b on 1 = 1", skDontCare, skDontCare, skDontCare, false,
         "Select * From a Join b On 1 = 1"},
        {"select * from a join b on 1 = 1", skDontCare, skDontCare, skDontCare, true,
         "Select * From a Inner Join b On 1 = 1"},
        {"select * from a inner join b on 1 = 1", skSkipIfPossible, skDontCare, skDontCare, false,
         "Select * From a Join b On 1 = 1"},
        {"select * from a inner join b on 1 = 1", skSkipIfPossible, skDontCare, skDontCare, true,
         "Select * From a Inner Join b On 1 = 1"},
        {"select * from a join b on 1 = 1", skPrintAlways, skDontCare, skDontCare, false,
         "Select * From a Inner Join b On 1 = 1"},
        {"select * from a left outer join b on 1 = 1", skDontCare, skSkipIfPossible, skDontCare,
         false, "Select * From a Left Join b On 1 = 1"},
        {"select * from a left join b on 1 = 1", skDontCare, skPrintAlways, skDontCare, false,
         "Select * From a Left Outer Join b On 1 = 1"},
        {"select x as y from a as b", skDontCare, skDontCare, skSkipIfPossible, false,
         "Select x y From a b"},
        {"select x y from a b", skDontCare, skDontCare, skPrintAlways, false,
         "Select x As y From a As b"},
    };
    // A local dialect whose answer can be switched per case, so one class serves both values of
    // RequiresInner.
    class TInnerProvider : public TTestSyntaxProvider
    {
    public:
        bool Requires = false;
        bool RequiresInnerKeyword() const override { return Requires; }
    };
    for (const Case &c : cases) {
        // The provider is declared before the context that points to it, so it is destroyed after
        // it.
        TInnerProvider provider;
        provider.Requires = c.RequiresInner;
        TztBaseSQLContext context;
        context.SetSyntaxProvider(&provider);
        TSQLBuilderFast builder;
        builder.SetInnerKeywordInLinks(c.Inner);
        builder.SetOuterKeywordInLinks(c.Outer);
        // One mode of the case drives both alias settings, which is why the last two cases have an
        // alias on the column and on the table.
        builder.SetAsKeywordInObjectAlias(c.As);
        builder.SetAsKeywordInExpressionAlias(c.As);
        TastPtr<TSQLSelectStatement> s(context.ParseSelectStatement(QString::fromLatin1(c.Sql)));
        EXPECT_EQ(GetNodeSQL(s.get(), &builder).toStdString(), c.Written) << c.Sql;
    }

    // A FROM function without arguments writes "()" unless the dialect says otherwise.
    class TNoEmptyArgs : public TTestSyntaxProvider
    {
    public:
        bool EmptyArgsForFromFunctions() const override { return false; }
    };
    // Declared before the context for the same reason as in the loop: the context refers to it
    // until its own end.
    TNoEmptyArgs noArgs;
    TztBaseSQLContext context;
    context.SetSyntaxProvider(&noArgs);
    TastPtr<TSQLSelectStatement> f(
        context.ParseSelectStatement(QStringLiteral("select * from f()")));
    EXPECT_EQ(GetNodeSQL(f.get(), context.SQLBuilderDefault()).toStdString(), "Select * From f");
    // The same text in the test dialect, as the counterpart: there the empty brackets are kept.
    TastPtr<TSQLSelectStatement> g = env.Parse(QStringLiteral("select * from f()"));
    EXPECT_EQ(env.Write(g.get()).toStdString(), "Select * From f()");

    // An aliased object's reference name is the alias alone, even where AS is written.
    TastPtr<TSQLFromSource> aliased(env.Context.ParseFromObject(QStringLiteral("schema1.t as x")));
    TSQLBuilderFast &b = env.Fast;
    // WriteReferenceName writes straight into the builder instead of going through GetNodeSQL, so
    // the test opens and closes the build itself and reads the text afterwards.
    b.BeginBuild();
    aliased->WriteReferenceName(&b, b.MainQueryFormat());
    b.EndBuild();
    EXPECT_EQ(b.Text().toStdString(), "x");
}

TEST(QbWriting, ExpressionsAndAggregates)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    // Builds an aggregate named Count, writes it and destroys it along with the argument list it
    // was given.
    auto aggregate = [&](int mode, TSQLExpressionsList *argument) {
        TastPtr<TSQLExpressionAggregate> a(new TSQLExpressionAggregate(c));
        auto *name = new TSQLQualifiedName(c);
        name->AppendIdentifier(QStringLiteral("Count"), false);
        a->FunctionName = name;
        a->AggregateMode = mode;
        a->Argument = argument;
        return env.Write(a.get()).toStdString();
    };
    // Parses each text into an item of a new list, which the receiving node then owns.
    auto list = [&](std::initializer_list<const char *> items) {
        auto *l = new TSQLExpressionsList(c);
        for (const char *item : items)
            l->AddItem(Expr(env, item));
        return l;
    };
    // A null argument is written as "*". The empty list in the last case is something else and
    // gives "Count()".
    EXPECT_EQ(aggregate(0, nullptr), "Count(*)");
    EXPECT_EQ(aggregate(1, list({"a"})), "Count(Distinct a)");
    EXPECT_EQ(aggregate(2, list({"a"})), "Count(Unique a)");
    // Mode 3 writes no keyword, as mode 0 does; 1 and 2 stand for Distinct and Unique.
    EXPECT_EQ(aggregate(3, list({"a"})), "Count(a)");
    EXPECT_EQ(aggregate(0, list({})), "Count()");

    // SUBSTRING: "From" before the second argument, "For" before the third.
    auto substring = [&](std::initializer_list<const char *> args) {
        TastPtr<TSQLExpressionFunctionSubString> s(new TSQLExpressionFunctionSubString(c));
        s->Arguments = list(args);
        return env.Write(s.get()).toStdString();
    };
    EXPECT_EQ(substring({"a", "1", "2"}), "SubString(a From 1 For 2)");
    EXPECT_EQ(substring({"a"}), "SubString(a From )");

    TastPtr<TastNode> any(Expr(env, "a = any (1, 2)"));
    EXPECT_EQ(env.Write(any.get()).toStdString(), "a = Any(1, 2)");
}

TEST(QbWriting, ConditionLayout)
{
    QbEnv env;
    TastPtr<TSQLSelectStatement> s = env.Parse(QStringLiteral(
        "select a from t where a = 1 and b = 2 or c = 3 and (d = 4 or e = 5)"));
    // The topmost OR breaks its line; AND groups inside an OR are bracketed; an OR inside an
    // AND always is.
    EXPECT_EQ(Lines(env, s.get()).toStdString(),
              "Select a\nFrom t\nWhere (a = 1 And b = 2) Or\n  (c = 3 And (d = 4 Or e = 5))");
    // AND binds tighter than OR, so brackets around AND groups can be dropped without changing the
    // meaning. Those around the OR inside the AND have to stay.
    TSQLBuilder noGroups;
    noGroups.SetParenthesizeANDGroups(false);
    EXPECT_EQ(Lines(env, s.get(), &noGroups).toStdString(),
              "Select a\nFrom t\nWhere a = 1 And b = 2 Or\n  c = 3 And (d = 4 Or e = 5)");

    // A nested OR does not break; with nlAllLogical every AND and OR does.
    TastPtr<TSQLSelectStatement> nested = env.Parse(QStringLiteral(
        "select a from t where x = 1 and (y = 2 or z = 3)"));
    EXPECT_EQ(Lines(env, nested.get()).toStdString(),
              "Select a\nFrom t\nWhere x = 1 And (y = 2 Or z = 3)");
    TSQLBuilder all;
    // The indent grows with the nesting: the break after the outer And gives two spaces, the one
    // after the inner Or gives four.
    all.MainQueryFormat()->WhereFormat()->SetNewLineAfter(nlAllLogical);
    EXPECT_EQ(Lines(env, nested.get(), &all).toStdString(),
              "Select a\nFrom t\nWhere x = 1 And\n  (y = 2 Or\n    z = 3)");
    TSQLBuilder single;
    // Each single comparison gets its own brackets, in addition to those that the nested OR needs
    // anyway.
    single.SetParenthesizeSingleCriterion(true);
    EXPECT_EQ(Lines(env, nested.get(), &single).toStdString(),
              "Select a\nFrom t\nWhere (x = 1) And ((y = 2) Or (z = 3))");
}

// ExtractCondition turns an expression into a criterion and points out the operand it tests. A
// bare value is completed to a comparison: "c" becomes "c = True" and "not flag" becomes "flag =
// False". For a bracketed condition the operand is found inside the brackets, and for an AND it is
// that of the first comparison.
TEST(QbWriting, ConditionsSplitIntoCriteria)
{
    QbEnv env;
    struct Case
    {
        const char *Condition;
        const char *Criterion;
        // The operand expected to be reported, written on its own.
        const char *Operand;
    };
    const Case cases[] = {
        {"not flag", "flag = False", "flag"},
        {"x > 5", "x > 5", "x"},
        {"c", "c = True", "c"},
        {"(x between 1 and 2)", "(x Between 1 And 2)", "x"},
        {"x like 'a' and y = 1", "x Like 'a' And y = 1", "x"},
    };
    for (const Case &c : cases) {
        TSQLExpressionItem *e = AsExpression(Expr(env, c.Condition));
        // Filled by ExtractCondition through a reference; starting from null lets the check below
        // notice a call that sets nothing.
        TSQLExpressionItem *operand = nullptr;
        // From here on the test uses and destroys the returned criterion, not e, since the result
        // may be a comparison built around the expression.
        TSQLExpressionItem *criterion = e->ExtractCondition(operand);
        ASSERT_TRUE(operand) << c.Condition;
        EXPECT_EQ(env.Write(criterion).toStdString(), c.Criterion) << c.Condition;
        EXPECT_EQ(env.Write(operand).toStdString(), c.Operand) << c.Condition;
        DestroyNode(criterion);   // the operand belongs to the criterion
    }
    // IsLogical follows the dialect's comparison operators.
    TastPtr<TastNode> comparison(Expr(env, "a <= b"));
    TastPtr<TastNode> sum(Expr(env, "a + b"));
    EXPECT_TRUE(AsExpression(comparison.get())->IsLogical());
    EXPECT_FALSE(AsExpression(sum.get())->IsLogical());
}
