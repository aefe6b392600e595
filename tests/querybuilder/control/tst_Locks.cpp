// The update locks of the model: changes made under one outermost lock are reported once,
// unchanged values report nothing, objects made inside a lock are flushed with it, and a
// flush step that raises leaves no lock behind.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// A model object whose flush step raises once it is told to.
class TRaisingObject : public TztQueryBuilderControlOwner
{
public:
    using TztQueryBuilderControlOwner::TztQueryBuilderControlOwner;
    bool Raise = false;
    int Updates = 0;

protected:
    void DoUpdate() override
    {
        ++Updates;
        if (Raise)
            throw Exception(QStringLiteral("flush step failed"));
    }
};

} // namespace

TEST(QbLocks, OneReportPerOutermostLock)
{
    QbBuilder qb;
    qb.Load("select child.id, child.score from child");
    qb.Updates = 0;
    qb->BeginUpdate();
    qb.Row("child.score")->SetCriteriaText(0, "> 5");
    qb.Row("child.id")->SetSortType(2);
    qb.Member()->AddObjectFromText("parent");
    qb.Member()->BeginUpdate();
    qb.Row("child.id")->SetAlias("n");
    qb.Member()->EndUpdate();
    EXPECT_EQ(qb.Updates, 0);
    EXPECT_NE(HeldLocks(qb.Builder.get()), "");
    qb->EndUpdate();
    EXPECT_EQ(qb.Updates, 1);
    EXPECT_EQ(HeldLocks(qb.Builder.get()), "");
    EXPECT_EQ(qb.Sql(), "Select child.id As n, child.score From child, parent "
                        "Where child.score > 5 Order By child.id Desc");
    // Without a lock around it, each change is reported at once.
    qb.Row("child.score")->SetCriteriaText(0, "> 6");
    qb.Row("child.id")->SetSortType(1);
    EXPECT_EQ(qb.Updates, 3);
}

TEST(QbLocks, UnchangedValuesReportNothing)
{
    QbBuilder qb;
    qb.Load("select child.id as n, child.score from child where child.score > 5 "
            "order by child.id desc");
    qb.Updates = 0;
    TztSelectItem *id = qb.Row("child.id");
    id->SetSortType(2);
    id->SetAlias("n");
    id->SetOutput(true);
    id->SetGrouping(false);
    id->SetExpressionText("child.id");
    id->SetNullsOrdering(0);
    qb.Row("child.score")->SetConditionType(ctWhere);
    qb.Source("child")->SetAlias("");
    qb->SetSQL(qb.Sql());
    qb->SetCanReorderDatasources(true);
    qb->SetQuoteAllIdentifiers(false);
    EXPECT_EQ(qb.Updates, 0);
    qb.Load("select 1 union all select 2");
    qb.Updates = 0;
    qb.Member(1)->SetUnionOperatorFromText("union all");
    qb.Member(1)->SetUnionOperator("UNION");
    EXPECT_EQ(qb.Updates, 0);
}

TEST(QbLocks, ObjectsMadeInsideALockAreFlushedWithIt)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    qb->BeginUpdate();
    TztDatasource *child = qb.Member()->AddObjectFromText("child c");
    EXPECT_TRUE(child->IsUpdating());   // it joined the locked tree
    TztSelectItem *row = qb.Member()->SelectList()->AddFieldItem(child, nullptr);
    row->SetOutputByUser(true);
    qb.Member()->NewUnionSubQuery();
    qb->EndUpdate();
    EXPECT_EQ(HeldLocks(qb.Builder.get()), "");
    EXPECT_FALSE(child->IsUpdating());
    EXPECT_EQ(qb.Sql(), "Select parent.a, c.* From parent, child c Union Select *");
    EXPECT_EQ(qb.Updates, 2);   // the load and the one lock
}

TEST(QbLocks, ARaisingFlushStepLeavesNoLock)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    auto *raising = new TRaisingObject(qb->Query(), qb.Builder.get(), qb->Query());
    raising->Raise = true;
    EXPECT_THROW(raising->Changed(), Exception);
    EXPECT_EQ(HeldLocks(qb.Builder.get()), "");
    EXPECT_EQ(raising->Updates, 1);
    // Inside an outer lock the failure comes out of the outermost EndUpdate; the other
    // changes of that pass are still made and the tree is released.
    qb->BeginUpdate();
    raising->Changed();
    qb.Member()->AddObjectFromText("child");
    EXPECT_THROW(qb->EndUpdate(), Exception);
    EXPECT_EQ(HeldLocks(qb.Builder.get()), "");
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, child");
    // And the model keeps working.
    raising->Raise = false;
    const int updates = qb.Updates;
    qb.Row("parent.a")->SetSortType(1);
    EXPECT_GT(qb.Updates, updates);
    raising->Free();
    EXPECT_EQ(HeldLocks(qb.Builder.get()), "");
}
