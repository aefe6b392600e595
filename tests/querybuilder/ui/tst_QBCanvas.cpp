// The canvas and its windows, offscreen, driven by mouse and wheel events: where new windows
// go, moving with the snap grid, fitting, collapsing, the caption buttons, scrolling and the
// union bar that stays in its corner.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

using namespace Qb;

namespace {

void SendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

/// Drags with the left button from \a from to \a to on the canvas (viewport points).
void Drag(QWidget *viewport, QPoint from, QPoint to)
{
    SendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void Click(QWidget *viewport, QPoint at)
{
    SendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

/// The viewport point of a window's caption button (window coordinates of its rectangle).
QPoint ButtonPoint(QbWidgetTest &, TztQueryBuilderDataSourceControl *window, const QRectF &rect)
{
    auto *view = window->scene()->views().first();
    return view->mapFromScene(window->mapToScene(rect.center()));
}

/// The viewport point of a row's check box in a window's field list.
QPoint CheckPoint(TztQueryBuilderDataSourceControl *window, int row)
{
    TztQueryBuilderDatasourceFieldsList *list = window->FieldsList();
    const QRect r = list->visualItemRect(list->item(row));
    const QPointF inWindow = QPointF(list->viewport()->mapTo(list, QPoint(r.left() + 6, r.center().y())));
    auto *view = window->scene()->views().first();
    return view->mapFromScene(window->mapToScene(inWindow));
}

} // namespace

TEST_F(QbWidgetTest, NewWindowsTakeTheFreeColumnsFromTenTen)
{
    Show("");
    const struct
    {
        const char *Table;
        int X;
        bool Top;
    } cases[] = {{"parent", 10, true}, {"child", 230, true}, {"t1", 450, true}, {"t2", 10, false}};
    for (const auto &c : cases) {
        qb.Member()->AddObjectFromText(QString::fromUtf8(c.Table));
        Settle();
        TztQueryBuilderDataSourceControl *window = Window(QString::fromUtf8(c.Table));
        ASSERT_NE(window, nullptr) << c.Table;
        const QRect bounds = window->GetBounds();
        EXPECT_EQ(bounds.x(), c.X) << c.Table;
        if (c.Top)
            EXPECT_EQ(bounds.y(), 10) << c.Table;
        else
            EXPECT_GT(bounds.y(), Window("parent")->GetBounds().bottom()) << c.Table;
        EXPECT_EQ(window->geometry().width(), qb->DefaultTableWidth()) << c.Table;
    }
}

TEST_F(QbWidgetTest, MovesSnapToTheGridAndSizingKeepsTheFarEdge)
{
    qb->SnapToGrid = true;
    qb->SetGridSize(8);
    Show("select parent.a from parent");
    TztQueryBuilderDataSourceControl *window = Window("parent");
    QWidget *viewport = Canvas()->viewport();
    ASSERT_EQ(window->GetBounds().topLeft(), QPoint(10, 10));
    // Caption grabbed and moved 3 pixels right: x 13 snaps to 8 (and y 10 to 8).
    const QPoint grip = ToView(QPointF(60, 20));
    Drag(viewport, grip, grip + QPoint(3, 0));
    EXPECT_EQ(window->GetBounds().topLeft(), QPoint(8, 8));
    EXPECT_EQ(qb.Source("parent")->Left(), 8);

    // The left edge dragged 5 pixels left: x 3 snaps to 0, the right edge stays.
    const int right = window->GetBounds().right();
    const QPoint edge = ToView(QPointF(9, 50));
    Drag(viewport, edge, edge + QPoint(-5, 0));
    EXPECT_EQ(window->GetBounds().left(), 0);
    EXPECT_EQ(window->GetBounds().right(), right);

    // A window never goes above or left of the canvas origin.
    const QPoint grip2 = ToView(QPointF(60, 12));
    Drag(viewport, grip2, grip2 + QPoint(-40, -40));
    EXPECT_EQ(window->GetBounds().topLeft(), QPoint(0, 0));
}

TEST_F(QbWidgetTest, WindowsFitTheirRowsUpToMaxTableHeight)
{
    std::vector<QByteArray> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("f" + QByteArray::number(i));
    auto *table = qb.AddTable("wide", {});
    for (const QByteArray &name : names)
        table->GetFields()->AddFieldByNameStr(QString::fromUtf8(name));
    qb->SetMaxTableHeight(200);
    Show("select wide.f1, parent.a from wide, parent");
    EXPECT_EQ(Window("wide")->geometry().height(), 200);
    // A short table fits its rows: the "*" row and three fields.
    TztQueryBuilderDatasourceFieldsList *list = Window("parent")->FieldsList();
    EXPECT_EQ(Window("parent")->geometry().height(), 4 * list->ItemHeight() + 4);
}

TEST_F(QbWidgetTest, CollapseAndExpandTwiceKeepsTheHeight)
{
    Show("select parent.a from parent");
    TztQueryBuilderDataSourceControl *window = Window("parent");
    window->SetBounds(QRect(10, 10, 170, 140));
    const int height = window->GetBounds().height();
    const QPoint button = ButtonPoint(*this, window, window->GetButtonRect(1));
    for (int round = 0; round < 2; ++round) {
        Click(Canvas()->viewport(), button);
        EXPECT_EQ(window->GetBounds().height(), window->MinHeight()) << round;
        EXPECT_TRUE(window->IsCollapsed());
        Click(Canvas()->viewport(), button);
        EXPECT_EQ(window->GetBounds().height(), height) << round;
    }
}

TEST_F(QbWidgetTest, CaptionsCountTheCheckedRows)
{
    qb->SetTableChecksCountInCaption(true);
    Show("select parent.a from parent");
    TztQueryBuilderDataSourceControl *window = Window("parent");
    QWidget *viewport = Canvas()->viewport();
    EXPECT_EQ(window->GetCaption(), "(1)parent");
    Click(viewport, CheckPoint(window, 2));   // b
    EXPECT_EQ(window->GetCaption(), "(2)parent");
    EXPECT_EQ(qb.Sql(), "Select parent.a, parent.b From parent");
    Click(viewport, CheckPoint(window, 1));   // a off
    Click(viewport, CheckPoint(window, 2));   // b off
    Click(viewport, CheckPoint(window, 0));   // *
    EXPECT_EQ(window->GetCaption(), "(*)parent");
    Click(viewport, CheckPoint(window, 3));   // title
    Click(viewport, CheckPoint(window, 1));   // a
    EXPECT_EQ(window->GetCaption(), "(*2)parent");
}

TEST_F(QbWidgetTest, DerivedTableShowsItsTabFromTheThirdButton)
{
    Show("select q.pa from (select pa from child) q");
    TztQueryBuilderDataSourceControl *window = Window("q");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->HitTestCaption(window->GetButtonRect(2, 1).center()),
              TztQueryBuilderDataSourceControl::htMaximize);
    EXPECT_EQ(Window("parent"), nullptr);
    ASSERT_EQ(widget->PageControl()->count(), 2);
    EXPECT_EQ(widget->PageControl()->currentIndex(), 0);
    Click(Canvas()->viewport(), ButtonPoint(*this, window, window->GetButtonRect(2, 1)));
    Settle();
    EXPECT_EQ(widget->PageControl()->currentIndex(), 1);
    EXPECT_NE(qb->ActiveSubQuery(), qb->Query());
    testsupport::SaveScreenshot(widget.get(), "qb_derived_table_tab");
}

TEST_F(QbWidgetTest, WheelScrollsVerticallyShiftHorizontallyCtrlNot)
{
    Show("select parent.a from parent");
    qb.Source("parent")->SetBounds(QRect(1500, 1200, 170, 100));
    Settle();
    TztQueryBuilderWorkArea *canvas = Canvas();
    const struct
    {
        Qt::KeyboardModifiers Mods;
        int Vertical, Horizontal;
    } cases[] = {{Qt::NoModifier, 120, 0}, {Qt::ShiftModifier, 0, 120}, {Qt::ControlModifier, 0, 0}};
    for (const auto &c : cases) {
        canvas->verticalScrollBar()->setValue(0);
        canvas->horizontalScrollBar()->setValue(0);
        const QPoint at(50, 50);
        QWheelEvent wheel(at, canvas->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, c.Mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas->viewport(), &wheel);
        EXPECT_EQ(canvas->verticalScrollBar()->value(), c.Vertical) << int(c.Mods);
        EXPECT_EQ(canvas->horizontalScrollBar()->value(), c.Horizontal) << int(c.Mods);
    }
}

TEST_F(QbWidgetTest, UnionBarStaysInItsCornerWhenScrollBarsAppear)
{
    qb->SetUnionNavBarPos(unbBottomLeft);
    Show("select parent.a from parent");
    TztUnionNavBar *bar = Bar();
    ASSERT_NE(bar, nullptr);
    TztQueryBuilderWorkArea *canvas = Canvas();
    ASSERT_FALSE(canvas->horizontalScrollBar()->isVisible());
    const QRect before = bar->geometry();
    const int extent = canvas->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QPoint canvasBottom = canvas->viewport()->mapTo(bar->parentWidget(),
                                                         QPoint(0, canvas->viewport()->height()));
    EXPECT_EQ(before.bottom() + 1, canvasBottom.y() - extent);
    EXPECT_EQ(before.left(), canvasBottom.x());
    // One button, no sign: 3 + the button's width.
    EXPECT_EQ(before.width(), 3 + qb.Member()->GetControl(1)->property("width").toInt());

    qb.Source("parent")->SetBounds(QRect(1500, 1200, 170, 100));
    Settle();
    ASSERT_TRUE(canvas->horizontalScrollBar()->isVisible());
    EXPECT_EQ(bar->geometry(), before);
}
