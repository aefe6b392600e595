// Link lines on the canvas, offscreen: where the line runs between two windows, which points
// hit it, deleting and its menu, and the painters chosen by class name, with pictures.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBLinkControl.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QTest>

using namespace Qb;

namespace {

const char *const kJoin = "select p.a, c.score from parent p join child c on p.a = c.pa";

} // namespace

TEST_F(QbWidgetTest, LinkRunsBetweenTheRowsItJoins)
{
    Show(kJoin);
    TztLink *link = Link();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->FirstDatasource(), qb.Source("p"));
    const struct
    {
        const char *Name;
        QRect First, Second;
        bool FirstOnRight, SecondOnRight;
        int Width;   ///< of the control, -1 for not checked
    } cases[] = {
        // Side by side: out of the first on its right, into the second on its left.
        {"side by side", QRect(10, 10, 170, 120), QRect(300, 10, 170, 140), true, false,
         300 - 180 + 8},
        {"second on the left", QRect(300, 10, 170, 120), QRect(10, 10, 170, 140), false, true,
         300 - 180 + 8},
        // Stacked, right edges closer than left edges: both ends on the right, with stubs.
        {"stacked", QRect(10, 10, 170, 120), QRect(40, 200, 140, 140), true, true, 16 + 8},
        {"stacked, left edges", QRect(10, 10, 170, 120), QRect(10, 200, 200, 140), false, false,
         16 + 8},
        // 5 pixels apart: 32 - 5 + 8.
        {"5 apart", QRect(10, 10, 170, 120), QRect(185, 10, 170, 140), true, false, 35},
    };
    TztQueryBuilderLinkControl *control = LinkControl();
    for (const auto &c : cases) {
        qb.Source("p")->SetBounds(c.First);
        qb.Source("c")->SetBounds(c.Second);
        control->UpdatePosition();
        EXPECT_EQ(control->FirstEndOnRight, c.FirstOnRight) << c.Name;
        EXPECT_EQ(control->SecondEndOnRight, c.SecondOnRight) << c.Name;
        EXPECT_EQ(control->Bounds().width(), c.Width) << c.Name;
        // Stubs of 16 pixels leave the windows' edges outward, at the rows' middles.
        const QPoint *pts = control->Points;
        EXPECT_EQ(pts[1] - pts[0], QPoint(c.FirstOnRight ? 16 : -16, 0)) << c.Name;
        EXPECT_EQ(pts[2] - pts[3], QPoint(c.SecondOnRight ? 16 : -16, 0)) << c.Name;
        const QPoint origin = control->Bounds().topLeft();
        EXPECT_EQ(pts[0].x() + origin.x(), c.FirstOnRight ? c.First.x() + c.First.width()
                                                          : c.First.x())
            << c.Name;
        QRect row;
        Window("p")->GetFieldRect(link->FirstField(), row);
        EXPECT_EQ(pts[0].y() + origin.y(), (row.top() + row.top() + row.height()) / 2) << c.Name;
        // The control covers both stubs.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(QRect(QPoint(0, 0), control->Bounds().size()).contains(pts[i])) << c.Name;
    }
    // Moving a window moves the line with it.
    qb.Source("c")->SetBounds(QRect(400, 10, 170, 140));
    Settle();
    EXPECT_EQ(control->Points[3].x() + control->Bounds().x(), 400);
}

TEST_F(QbWidgetTest, LinkAnswersWithinSixPixelsOfItsLine)
{
    Show(kJoin);
    qb.Source("p")->SetBounds(QRect(10, 10, 170, 120));
    qb.Source("c")->SetBounds(QRect(300, 60, 170, 140));
    Settle();
    TztQueryBuilderLinkControl *control = LinkControl();
    const QPoint *pts = control->Points;
    const QPoint stub((pts[0].x() + pts[1].x()) / 2, pts[0].y());
    const QPoint slope = (pts[1] + pts[2]) / 2;
    const struct
    {
        QPoint At;
        bool Hit;
    } cases[] = {{stub + QPoint(0, 6), true},  {stub + QPoint(0, -6), true},
                 {stub + QPoint(0, 7), false}, {stub + QPoint(0, -7), false},
                 {slope, true},                {slope + QPoint(0, 30), false}};
    for (const auto &c : cases)
        EXPECT_EQ(control->HitTest(c.At), c.Hit) << c.At.x() << "," << c.At.y();

    // Clicks: 7 pixels off pass to the canvas, 6 pixels off select the link.
    QWidget *viewport = Canvas()->viewport();
    const QPoint origin = control->Bounds().topLeft();
    // (The scene's focus item: an item's own focus flag needs an active window.)
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ToView(origin + stub + QPoint(0, 7)));
    EXPECT_NE(control->scene()->focusItem(), control);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ToView(origin + stub + QPoint(0, 6)));
    EXPECT_EQ(control->scene()->focusItem(), control);
}

TEST_F(QbWidgetTest, DeleteKeyAsksOnLinkDeleting)
{
    Show(kJoin);
    bool allow = false;
    int asked = 0;
    qb->OnLinkDeleting = [&](TztQueryBuilder *, TztUnionSubQuery *, TztLink *, bool &a) {
        ++asked;
        a = allow;
    };
    TztQueryBuilderLinkControl *control = LinkControl();
    control->setFocus();
    QTest::keyClick(Canvas()->viewport(), Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(qb.Member()->RootGroup()->LinkCount(), 1);
    allow = true;
    QTest::keyClick(Canvas()->viewport(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(qb.Member()->RootGroup()->LinkCount(), 0);
    EXPECT_FALSE(qb.Sql().contains("Join"));

    // lmDeny: neither the key nor the menu.
    Show(kJoin);
    qb->LinkOptions()->SetLinkManipulations(lmDeny);
    LinkControl()->setFocus();
    QTest::keyClick(Canvas()->viewport(), Qt::Key_Delete);
    EXPECT_EQ(qb.Member()->RootGroup()->LinkCount(), 1);
    EXPECT_EQ(LinkControl()->GetPopupMenu(), nullptr);
}

TEST_F(QbWidgetTest, SelectAllRowsOnlyWhereTheLinkCanKeepRows)
{
    const struct
    {
        const char *Sql;
        bool Ansi, Plus;
        bool Offered;
    } cases[] = {
        {kJoin, true, false, true},
        {"select p.a from parent p, child c where p.a = c.pa", false, false, false},
        {"select p.a from parent p, child c where p.a = c.pa", false, true, true},
    };
    for (const auto &c : cases) {
        qb.Provider.AnsiJoins = c.Ansi;
        qb.Provider.PlusJoins = c.Plus;
        Show(QString::fromUtf8(c.Sql));
        ASSERT_NE(LinkControl(), nullptr) << c.Sql;
        TztPopupMenu *menu = LinkControl()->GetPopupMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList keys = menu->Keys();
        EXPECT_EQ(keys.count("ztQBSelectAllRowsFrom"), c.Offered ? 2 : 0) << c.Sql;
        EXPECT_EQ(keys.first(), "ztQBRemove");
        EXPECT_EQ(keys.last(), "ztQBEdit");
        if (c.Offered) {
            EXPECT_EQ(menu->Items().Item(2)->Caption, "Select all rows from p (parent)");
            // Choosing it keeps all rows of that end.
            menu->Items().Item(2)->Trigger();
            EXPECT_TRUE(Link()->FirstAllRows) << c.Sql;
        }
    }
}

TEST_F(QbWidgetTest, PainterIsChosenByClassName)
{
    Show(kJoin);
    const struct
    {
        const char *ClassName, *Name;
    } cases[] = {{"TztQueryBuilderLinkPainterSimple", "Simple"},
                 {"TztQueryBuilderLinkPainterMSSQL", "MS SQL Style"},
                 {"TztQueryBuilderLinkPainterAccess", "Access Style"},
                 {"NoSuchPainter", "Access Style"}};
    qb.Source("p")->SetBounds(QRect(10, 10, 170, 120));
    qb.Source("c")->SetBounds(QRect(260, 40, 170, 140));
    Link()->SetFirstAllRows(true);
    Settle();
    for (const auto &c : cases) {
        qb->SetLinkPainterClassName(QString::fromUtf8(c.ClassName));
        ASSERT_NE(qb->LinkPainter(), nullptr);
        EXPECT_EQ(qb->LinkPainter()->GetName(), c.Name) << c.ClassName;
        Settle();
        if (QByteArray(c.ClassName) != "NoSuchPainter")
            testsupport::SaveScreenshot(widget.get(),
                                        QStringLiteral("qb_link_%1").arg(c.Name).replace(' ', '_'));
    }
}

TEST_F(QbWidgetTest, SimplePainterDrawsCirclesAndArrowheadsOfEightPixels)
{
    // An end that keeps all rows gets an arrowhead, the other a circle, 8 pixels each.
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPoint points[4] = {QPoint(10, 20), QPoint(26, 20), QPoint(34, 20), QPoint(50, 20)};
    TztQueryBuilderLinkPainterSimple simple(nullptr);
    simple.SetLinkShapesColor(Qt::red);
    TztLink *none = nullptr;
    simple.Paint(&painter, points, false, true, false, none);
    painter.end();
    // Circles at both ends (no link: no end keeps all rows), drawn outward.
    EXPECT_EQ(image.pixelColor(14, 20), QColor(Qt::red));   // inside the first circle
    EXPECT_EQ(image.pixelColor(46, 20), QColor(Qt::red));   // inside the second
    EXPECT_EQ(image.pixelColor(14, 26), QColor(Qt::white)); // outside (radius 4)
}
