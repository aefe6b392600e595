// The query builder's window, offscreen: its parts built when shown and removed when it goes,
// the tree panels as the options say, and pictures of a real query.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QTabWidget>
#include <QTest>

using namespace Qb;

TEST_F(QbWidgetTest, PartsAreBuiltOnceWhenShownAndRemovedWhenGone)
{
    int before = 0, after = 0, beforeDestroy = 0, afterDestroy = 0;
    qb->OnBeforeCreateControls = [&](TztQueryBuilder *) { ++before; };
    qb->OnAfterCreateControls = [&](TztQueryBuilder *) { ++after; };
    qb->OnBeforeDestroyControls = [&](TztQueryBuilder *) { ++beforeDestroy; };
    qb->OnAfterDestroyControls = [&](TztQueryBuilder *) { ++afterDestroy; };
    qb.Load("select parent.a from parent");
    widget = std::make_unique<TztQueryBuilderWidget>(qb.Builder.get());
    EXPECT_FALSE(qb->ControlsCreated());   // no window shown yet: no parts
    widget->resize(800, 500);
    widget->show();
    widget->hide();
    widget->show();
    Settle();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    ASSERT_NE(widget->PageControl(), nullptr);
    EXPECT_EQ(widget->PageControl()->count(), 1);
    EXPECT_EQ(widget->PageControl()->tabText(0), "Main");
    ASSERT_NE(Window("parent"), nullptr);
    EXPECT_TRUE(Window("parent")->isVisible());

    widget.reset();
    EXPECT_EQ(beforeDestroy, 1);
    EXPECT_EQ(afterDestroy, 1);
    EXPECT_FALSE(qb->ControlsCreated());
    Settle();
    EXPECT_EQ(qb->DeferredFreeCount(), 0);
    // The model works on without its window.
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
}

TEST_F(QbWidgetTest, PicturesOfAJoinedQuery)
{
    Show("select p.a, p.title, c.score as points from parent p join child c on c.pa = p.a "
         "where c.score > 5 order by p.title");
    testsupport::SaveScreenshot(widget.get(), "qb_joined_access");
}

