// The query builder's window, offscreen: its parts built when shown and removed when it goes,
// the tree panels as the options say, and pictures of a real query.

#include "QbWidgetFixture.h"

#include "tests/support/qb/QbModelGrowth.h"
#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/ui/ztQBControls.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTest>

using namespace Qb;

// Drives the query builder's window through a fixture that holds the builder `qb` and the
// `widget`. Each test feeds SQL or option values in, calls Settle, and then reads back what the
// widgets show and what SQL the model gives. Changes are checked in both directions: model to
// view, as with tabs, trees and panel widths, and view to model, as with a dragged splitter or a
// double-clicked tree item. Because the builder outlives its window, some tests drop the widget
// and go on asking the model.
TEST_F(QbWidgetTest, PartsAreBuiltOnceWhenShownAndRemovedWhenGone)
{
    // The lambdas below capture these counters by reference. The destroy pair is checked right
    // after widget.reset(), while the counters are still in scope.
    int before = 0, after = 0, beforeDestroy = 0, afterDestroy = 0;
    qb->OnBeforeCreateControls = [&](TztQueryBuilder *) { ++before; };
    qb->OnAfterCreateControls = [&](TztQueryBuilder *) { ++after; };
    qb->OnBeforeDestroyControls = [&](TztQueryBuilder *) { ++beforeDestroy; };
    qb->OnAfterDestroyControls = [&](TztQueryBuilder *) { ++afterDestroy; };
    // The query is loaded before the widget exists, so the window has to pick up a model that is
    // already filled when its parts are built.
    qb.Load("select parent.a from parent");
    widget = std::make_unique<TztQueryBuilderWidget>(qb.Builder.get());
    EXPECT_FALSE(qb->ControlsCreated());   // no window shown yet: no parts
    widget->resize(800, 500);
    // Show, hide and show again: the second show must find the parts already there, which is why
    // both creation counters are expected to be 1 and not 2.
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
    // The count of deferred frees is read only after Settle, since objects queued during the
    // teardown are not expected to be gone before that.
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


TEST_F(QbWidgetTest, TextThatIsNoQuerySaysWhyTheViewIsEmpty)
{
    Show("select parent.a from parent");
    // The label is fetched once and used to the end of the test, so the window must show and hide
    // this same label and not replace it when the text changes.
    QLabel *notice = widget->SleepNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    const QString update = QStringLiteral("update parent set title = 'x' where a = 1");
    // Unlike a query with too many blocks, a statement that is no query is not refused: SetSQL
    // returns normally and the notice explains the empty view.
    qb->SetSQL(update);
    Settle();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QLatin1String("kept as typed")))
        << notice->text().toStdString();
    EXPECT_EQ(qb->GetSQL(), update);   // the text itself is kept
    testsupport::SaveScreenshot(widget.get(), "qb_sleep_notice");
    qb->SetSQL(QStringLiteral("select parent.title from parent"));
    Settle();
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(QbWidgetTest, AStatementBeyondTheViewsLimitIsRefusedAndTheModelKeepsItsQuery)
{
    // Derived tables nested n deep: n + 1 SELECT blocks, one tab each.
    const qbtest::TModelConstruct &derived = qbtest::ModelConstructs().front();
    // The construct is picked by its position in the list, so its key is checked first; another
    // construct in front would make the block counts below meaningless.
    ASSERT_STREQ(derived.Key, "derived");
    const auto nested = derived.Make;
    Show("select parent.a from parent");
    const QString kept = qb.Sql();
    const int limit = qb->ViewBlockLimit;
    // With a limit of 1 the next step would ask for nested(0), with no derived table in it.
    ASSERT_GT(limit, 1);
    qb->SetSQL(nested(limit - 1));   // as many blocks as the view draws: shown
    Settle();
    EXPECT_EQ(widget->PageControl()->count(), limit);
    // Going back to the one-block query makes the later checks telling: one tab means the refused
    // text left nothing behind, whereas the previous query had as many tabs as the limit.
    qb->SetSQL(kept);
    // The first depth is the smallest one refused, since it gives limit + 1 blocks; 500 is far
    // beyond it.
    for (const int depth : {limit, 500}) {
        try {
            qb->SetSQL(nested(depth));
            // Reached only when SetSQL does not throw. The failure is not fatal, so the checks
            // after the try block still run.
            ADD_FAILURE() << depth << " levels were drawn";
        } catch (const EztSQLError &e) {
            // The message counts blocks, not levels: a depth of 500 is reported as 501 SELECT
            // blocks.
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("The query has %1 SELECT blocks, more than the %2 the design view "
                               "draws.").arg(depth + 1).arg(limit)))
                << e.Message().toStdString();
        }
        // Settling after the refusal lets a rebuild that was wrongly queued show itself before the
        // tabs are counted.
        Settle();
        EXPECT_EQ(qb.Sql(), kept);
        EXPECT_EQ(widget->PageControl()->count(), 1);
    }
    // Without a view the model takes it.
    widget.reset();
    // The limit belongs to the view, so the same 500 levels are accepted here; the 501 Froms are
    // one for each block.
    qb->SetSQL(nested(500));
    EXPECT_EQ(qb.Sql().count(QStringLiteral("From")), 501);
}

TEST_F(QbWidgetTest, TreePanelsFollowTheirOptions)
{
    // The window is wide enough for the largest panels set below: 300 and 360 pixels leave more
    // than 400 for the page control and splitters.
    Show("select parent.a from parent", QSize(1100, 600));
    TztPanel *left = widget->LeftPanel();
    TztPanel *right = widget->RightPanel();
    EXPECT_EQ(left->width(), 150);
    // Width 0 collapses the panel; a width restores it.
    qb->TreeOptions()->SetTreeWidth(0);
    Settle();
    EXPECT_EQ(left->width(), 0);
    qb->TreeOptions()->SetTreeWidth(200);
    Settle();
    EXPECT_EQ(left->width(), 200);
    // The left panel is capped at 300 pixels, the right one is not.
    qb->TreeOptions()->SetTreeWidth(500);
    qb->TreeOptionsMetadata()->SetTreeWidth(360);
    Settle();
    EXPECT_EQ(left->width(), 300);
    EXPECT_EQ(right->width(), 360);
    // Dragging a splitter writes the width back into the options.
    QSplitterHandle *handle = widget->LeftSplitter()->handle(1);
    // In a QSplitter, handle(1) is the bar in front of the second widget, while handle 0 stays
    // hidden. The grip is in the handle's own coordinates, as the mouse events need.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    // A drag is a press, a move and a release. The move and the release lie 120 pixels left of the
    // grip, which takes the panel from 300 to 180.
    for (auto [type, at, buttons] :
         {std::tuple{QEvent::MouseButtonPress, grip, Qt::LeftButton},
          std::tuple{QEvent::MouseMove, grip - QPoint(120, 0), Qt::LeftButton},
          std::tuple{QEvent::MouseButtonRelease, grip - QPoint(120, 0), Qt::NoButton}}) {
        // The fourth argument is the button that caused the event and the fifth the buttons held
        // afterwards. A move is caused by none with the left one held; a release is caused by the
        // left one with none held.
        QMouseEvent event(type, at, handle->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    }
    Settle();
    // The drag itself may be off by a pixel or two, but the option must equal the width the panel
    // really got.
    EXPECT_NEAR(left->width(), 180, 2);
    EXPECT_EQ(qb->TreeOptions()->TreeWidth(), left->width());
    // Borders: BorderWidth 5 and TreeSplitterWidth 3 give 5-pixel splitters, panels of 9.
    qb->SetTreeSplitterWidth(3);
    qb->SetBorderWidth(5);
    Settle();
    EXPECT_EQ(widget->LeftSplitter()->handleWidth(), 5);
    EXPECT_EQ(widget->RightSplitter()->handleWidth(), 5);
    EXPECT_EQ(left->BorderWidth(), 9);
    EXPECT_EQ(right->BorderWidth(), 9);
    // A hidden metadata tree hides its panel and splitter; the page control takes the room.
    const int pages = widget->PageControl()->width();
    qb->TreeOptionsMetadata()->SetTreeVisible(false);
    Settle();
    EXPECT_FALSE(right->isVisible());
    EXPECT_FALSE(widget->RightSplitter()->handle(1)->isVisible());
    EXPECT_GT(widget->PageControl()->width(), pages);
}

TEST_F(QbWidgetTest, TreesShowTheQueryAndTheMetadata)
{
    Show("select parent.a from parent union select child.pa from child");
    TztTreeViewQueryStructure *tree = widget->StructureTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Main");
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem *unions = root->child(0);
    EXPECT_EQ(unions->text(0), "UNIONS");
    ASSERT_EQ(unions->childCount(), 2);
    EXPECT_EQ(unions->child(0)->text(0), "Select parent.a From parent");
    // Collapsed stays collapsed over a rebuild; the selection stays.
    unions->child(1)->setExpanded(false);
    tree->setCurrentItem(unions->child(1));
    EXPECT_EQ(qb->Query()->ActiveUnionSubQuery(), qb.Member(1));   // selecting shows it
    tree->Rebuild();
    // The items are fetched again because Rebuild may have deleted the old ones; the earlier
    // pointers must not be used after it.
    unions = tree->topLevelItem(0)->child(0);
    EXPECT_FALSE(unions->child(1)->isExpanded());
    // The first member still being expanded shows that the state is kept per item and not applied
    // to the whole tree.
    EXPECT_TRUE(unions->child(0)->isExpanded());
    EXPECT_EQ(tree->currentItem(), unions->child(1));
    // One member: FIELDS and FROM right under the query.
    Show("select parent.a from parent");
    root = widget->StructureTree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "FIELDS");
    EXPECT_EQ(root->child(0)->child(0)->text(0), "parent.a");
    EXPECT_EQ(root->child(1)->text(0), "FROM");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "parent");

    // The metadata tree: one database, no schemas: the objects at the top, sorted.
    TztTreeViewMetadata *meta = widget->MetadataTree();
    QStringList names;
    for (int i = 0; i < meta->topLevelItemCount(); ++i)
        names << meta->topLevelItem(i)->text(0);
    EXPECT_EQ(names.first(), "a_b");
    EXPECT_TRUE(names.contains("v_parent"));
    // By kind: two group nodes; double-clicking a group adds nothing, an object adds it.
    qb->TreeOptionsMetadata()->SetGroupingType(ogtType);
    meta->Rebuild(true);
    ASSERT_EQ(meta->topLevelItemCount(), 2);
    EXPECT_EQ(meta->topLevelItem(0)->text(0), "Tables");
    EXPECT_EQ(meta->topLevelItem(1)->text(0), "Views");
    QTreeWidgetItem *views = meta->topLevelItem(1);
    meta->setCurrentItem(views);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // tree widget itself.
    QTest::mouseDClick(meta->viewport(), Qt::LeftButton, {}, meta->visualItemRect(views).center());
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
    QTreeWidgetItem *view = views->child(0);
    meta->setCurrentItem(view);
    // The view's row must be visible here: an item inside a collapsed group has no valid rectangle
    // to click on.
    QTest::mouseDClick(meta->viewport(), Qt::LeftButton, {}, meta->visualItemRect(view).center());
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, v_parent");
    testsupport::SaveScreenshot(widget.get(), "qb_trees");
}

TEST_F(QbWidgetTest, RightToLeftLanguage)
{
    // The caption starts as UTF-8 and is written to the language file in code page 1256, so the
    // grid check below covers the conversion back as well.
    const QString expression = QString::fromUtf8("\xD8\xAA\xD8\xB9\xD8\xA8\xD9\x8A\xD8\xB1");
    QByteArray file = "[General Settings]\r\nCharSet=ARABIC_CHARSET\r\nBiDiMode=BiDiRightToLeft\r\n";
    file += "[" + GetQBLocalizer()->GetSectionName().toLatin1() + "]\r\n";
    file += "ztQBGCExpression=" + EncodeCodePage(expression, 1256) + "\r\n";
    GetQBLanguageManager()->AddLanguageSource(
        new TztQBLanguageSourceBytes(QStringLiteral("Arabic (window)"), file));
    Show("select p.a, c.score from parent p join child c on c.pa = p.a");
    // The language is switched while the window is open, so direction and captions have to change
    // in place without a new widget.
    ASSERT_TRUE(GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Arabic (window)")));
    Settle();
    EXPECT_EQ(widget->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(Grid()->GetCellText(Grid()->ColumnIndex(slcExpression), 0), expression);
    testsupport::SaveScreenshot(widget.get(), "qb_right_to_left");
    // The language manager is reached through a global function and not through the fixture, so
    // switching back also keeps this language out of later tests.
    GetQBLanguageManager()->SetActiveLanguage(QString());
    EXPECT_EQ(widget->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(Grid()->GetCellText(Grid()->ColumnIndex(slcExpression), 0), "Expression");
}
