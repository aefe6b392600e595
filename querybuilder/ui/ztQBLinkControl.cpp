/*
 * Draws the line that joins two fields on the canvas and lets the user select, edit and delete the
 * link behind it. UpdatePosition takes the field rectangles from both data-source windows and
 * turns them into the four local points and the item size that painting and hit testing share, so
 * it has to run after a window or field row moves. Painting hands those points to the builder's
 * link painter, or to a shared default one. Input handlers reach the model through m_link, which
 * Detach clears, so they check it before use. Dialogs and menu actions can outlive the control and
 * therefore hold it through a QPointer.
 */
#include "querybuilder/ui/ztQBLinkControl.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <cmath>

namespace Qb {

namespace {

constexpr int kStub = 16;
constexpr int kHit = 6;

// Nil covers a missing data source, one whose controls are not created yet, and a first control of
// another class; UpdatePosition gives up on nil instead of placing the line.
TztQueryBuilderDataSourceControl *WindowOf(TztDatasource *ds)
{
    if (!ds || !ds->ControlsCreated())
        return nullptr;
    return dynamic_cast<TztQueryBuilderDataSourceControl *>(ds->GetControl(0));
}

/// Distance test of one segment as the line's hit test measures it.
bool SegmentHit(QPoint a, QPoint b, QPoint p)
{
    // Vertical and horizontal segments get exact tests: inside the span, ends included, and at
    // most kHit pixels to the side. They also keep the sloped part below free of a zero divisor,
    // since what remains differs in both coordinates. A segment of zero length ends up in this
    // first case.
    if (a.x() == b.x())
        return p.y() >= qMin(a.y(), b.y()) && p.y() <= qMax(a.y(), b.y())
               && std::abs(p.x() - a.x()) <= kHit;
    if (a.y() == b.y())
        return p.x() >= qMin(a.x(), b.x()) && p.x() <= qMax(a.x(), b.x())
               && std::abs(p.y() - a.y()) <= kHit;
    // A sloped segment: bisection along its longer axis for the closest probe.
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    auto major = [alongX](QPoint q) { return alongX ? q.x() : q.y(); };
    auto minor = [alongX](QPoint q) { return alongX ? q.y() : q.x(); };
    // The search below needs lo to be at most hi, so the ends are swapped into rising order along
    // the longer axis.
    if (major(a) > major(b))
        std::swap(a, b);
    auto minorAt = [&](int t) {
        return minor(a)
               + double(minor(b) - minor(a)) * double(t - major(a)) / double(major(b) - major(a));
    };
    // City-block distance from p to the line's pixel at t, with the shorter axis rounded, so a hit
    // here means at most 6 pixels in both axes together.
    auto distance = [&](int t) {
        return std::abs(t - major(p)) + std::abs(int(std::lround(minorAt(t))) - minor(p));
    };
    int lo = major(a), hi = major(b);
    while (lo < hi) {
        // Distance falls and then rises along the segment, so comparing two neighbours tells which
        // half holds the closest probe. For (0,0)-(100,50) and p (40,25), t = 50 gives 10 against
        // 12 and hi becomes 50; t = 25 gives 27 against 26 and lo becomes 26; t = 38 gives 8, but
        // 39 gives 6, which is a hit.
        const int t = (lo + hi) / 2;
        if (distance(t) <= kHit || distance(t + 1) <= kHit)
            return true;
        if (distance(t) < distance(t + 1))
            hi = t;
        else
            lo = t + 1;
    }
    return distance(lo) <= kHit;
}

QImage RelationMark(int kind)
{
    // "1" for one, an infinity sign for many: small transparent pictures.
    QImage image(10, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    if (kind == 1) {
        p.drawLine(QPointF(5, 1), QPointF(5, 8));
        p.drawLine(QPointF(3, 3), QPointF(5, 1));
    } else {
        p.drawEllipse(QRectF(0.5, 2.5, 4.5, 4));
        p.drawEllipse(QRectF(5, 2.5, 4.5, 4));
    }
    return image;
}

// Both pictures are drawn once, on the first call, and reused by later paints. A kind other than 1
// yields the infinity sign, so callers filter out 0 (no mark) themselves.
const QImage &RelationMarkImage(int kind)
{
    static const QImage one = RelationMark(1), many = RelationMark(2);
    return kind == 1 ? one : many;
}

// d is 1 when the second end lies to the right and -1 when it lies to the left, so the first box
// grows toward the first end and the second toward the other. With the middle at (50,40) and d =
// 1, the first box spans x 43 to 50 and y 33 to 47. The diamond comes last because it has to cover
// the inner halves of the boxes.
void DrawHalfBoxes(QPainter *painter, const QPoint points[4], int d, bool first, bool second)
{
    const QPoint m = (points[1] + points[2]) / 2;
    if (first)
        painter->drawPolygon(QPolygon({QPoint(m.x(), m.y() - 7), QPoint(m.x() - 7 * d, m.y() - 7),
                                       QPoint(m.x() - 7 * d, m.y() + 7), QPoint(m.x(), m.y() + 7)}));
    if (second)
        painter->drawPolygon(QPolygon({QPoint(m.x(), m.y() - 7), QPoint(m.x() + 7 * d, m.y() - 7),
                                       QPoint(m.x() + 7 * d, m.y() + 7), QPoint(m.x(), m.y() + 7)}));
    painter->drawPolygon(QPolygon({QPoint(m.x(), m.y() - 7), QPoint(m.x() + 7, m.y()),
                                   QPoint(m.x(), m.y() + 7), QPoint(m.x() - 7, m.y())}));
}

} // namespace

// ---- shared drawing steps ---------------------------------------------------------------------

void DrawLinkLine(QPainter *painter, const QPoint points[4], int penWidth, const QColor &color)
{
    painter->setPen(QPen(color, penWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points, 4);
}

// The mark grows away from the window: o is positive for an end on a window's right edge and
// negative on its left edge. With s = 8 at x = 100 on the right, the circle spans 100 to 108; on
// the left it spans 92 to 100. The arrowhead has its tip on the edge and so points into the
// window, and its half height is 4 whatever s is.
void DrawEndMark(QPainter *painter, const QPoint &point, bool keepsAllRows, bool onRight, int s)
{
    const int o = onRight ? s : -s;
    const int x = point.x(), y = point.y();
    if (!keepsAllRows) {
        painter->drawEllipse(QRect(QPoint(qMin(x, x + o), y - s / 2),
                                   QSize(std::abs(o), s)));
        return;
    }
    painter->drawPolygon(QPolygon({QPoint(x, y), QPoint(x + o, y - 4), QPoint(x + o, y + 4)}));
}

// ---- painters ---------------------------------------------------------------------------------

void TztQueryBuilderLinkPainterSimple::SetLinkColor(const QColor &value)
{
    // Changed is called only for a different value, so assigning the current colour again does
    // nothing. The other painter setters follow the same rule.
    if (value != m_linkColor) {
        m_linkColor = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterSimple::SetLinkShapesColor(const QColor &value)
{
    if (value != m_shapesColor) {
        m_shapesColor = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterSimple::Paint(QPainter *painter, const QPoint points[4],
                                             bool focused, bool firstEndOnRight,
                                             bool secondEndOnRight, TztLink *link)
{
    // The line has to be drawn first: DrawLinkLine leaves its own pen and an empty brush on the
    // painter, and the end marks need the shapes colour and a pen of width 1. Without a link both
    // ends get circles.
    DrawLinkLine(painter, points, focused ? 2 : 1, m_linkColor);
    painter->setBrush(m_shapesColor);
    painter->setPen(QPen(m_linkColor, 1));
    DrawEndMark(painter, points[0], link && link->FirstAllRows, firstEndOnRight, 8);
    DrawEndMark(painter, points[3], link && link->SecondAllRows, secondEndOnRight, 8);
}

void TztQueryBuilderLinkPainterMSSQL::SetLinkColor(const QColor &value)
{
    if (value != m_linkColor) {
        m_linkColor = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterMSSQL::SetLinkColorFocused(const QColor &value)
{
    if (value != m_linkColorFocused) {
        m_linkColorFocused = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterMSSQL::SetLinkBorderColor(const QColor &value)
{
    if (value != m_borderColor) {
        m_borderColor = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterMSSQL::Paint(QPainter *painter, const QPoint points[4],
                                            bool focused, bool, bool, TztLink *link)
{
    DrawLinkLine(painter, points, focused ? 2 : 1, m_linkColor);
    // Unfocused marks take the mark colour, so focus shows also on the marks.
    painter->setBrush(focused ? m_linkColorFocused : MarkColor());
    painter->setPen(QPen(m_borderColor, 1));
    // The direction is taken from the outer ends here, so the boxes point to the right windows
    // without using the two side flags.
    const int d = points[3].x() < points[0].x() ? -1 : 1;
    DrawHalfBoxes(painter, points, d, link && link->FirstAllRows, link && link->SecondAllRows);
}

void TztQueryBuilderLinkPainterAccess::SetMarkStyle(TztMarkStyle value)
{
    if (value != m_markStyle) {
        m_markStyle = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterAccess::SetLinkColor(const QColor &value)
{
    if (value != m_linkColor) {
        m_linkColor = value;
        Changed();
    }
}

void TztQueryBuilderLinkPainterAccess::Paint(QPainter *painter, const QPoint points[4],
                                             bool focused, bool firstEndOnRight,
                                             bool secondEndOnRight, TztLink *link)
{
    DrawLinkLine(painter, points, focused ? 2 : 1, m_linkColor);
    const int firstMark = link ? link->FirstMark : 0;
    const int secondMark = link ? link->SecondMark : 0;
    // Draws the thick stub and the relation picture of one end; mark 0 leaves the thin line as it
    // is. The picture is centred over the stub and ends 4 pixels above it: for a stub from x 4 to
    // 20 at y 40, the 10 by 9 picture goes to (7,27).
    auto stubMark = [&](int mark, QPoint edge, QPoint out) {
        if (mark == 0)
            return;
        painter->setPen(QPen(m_linkColor, 2));
        painter->drawLine(edge, out);
        const QImage &image = RelationMarkImage(mark);
        const int middle = (edge.x() + out.x()) / 2;
        painter->drawImage(middle - image.width() / 2, edge.y() - image.height() - 4, image);
    };
    stubMark(firstMark, points[0], points[1]);
    stubMark(secondMark, points[3], points[2]);
    const bool firstAll = link && link->FirstAllRows;
    const bool secondAll = link && link->SecondAllRows;
    if (m_markStyle == msAccess) {
        painter->setBrush(m_linkColor);
        painter->setPen(QPen(m_linkColor, 1));
        // The flags cross over: an end's arrowhead depends on whether the opposite end keeps all
        // its rows. With only FirstAllRows set, the arrowhead sits at points[3]. An end that gets
        // no arrowhead has a circle only when it has no relation mark.
        if (secondAll || firstMark == 0)
            DrawEndMark(painter, points[0], secondAll, firstEndOnRight, 4);
        if (firstAll || secondMark == 0)
            DrawEndMark(painter, points[3], firstAll, secondEndOnRight, 4);
        return;
    }
    painter->setBrush(focused ? MarkColorFocused() : MarkColor());
    painter->setPen(QPen(m_linkColor, 1));
    const int d = points[2].x() < points[1].x() ? -1 : 1;
    DrawHalfBoxes(painter, points, d, firstAll, secondAll);
}

TztQueryBuilderLinkPainter *DefaultLinkPainter()
{
    // One instance serves every query builder without a painter of its own, so a property changed
    // on it shows in all of them. It is static and must not be deleted by callers.
    static TztQueryBuilderLinkPainterAccess painter(nullptr);
    return &painter;
}

// ---- control ----------------------------------------------------------------------------------

TztQueryBuilderLinkControl::TztQueryBuilderLinkControl(TztLink *link)
    : m_link(link), m_queryBuilder(link->QueryBuilder())
{
    // The link must not be nil, since the initializer already reads its query builder. Without the
    // focusable flag the item would get neither the Delete key nor the focus events that redraw
    // it.
    setObjectName(QStringLiteral("LinkControl"));
    setFlag(QGraphicsItem::ItemIsFocusable);
    setZValue(0);
}

QRect TztQueryBuilderLinkControl::Bounds() const
{
    return QRect(pos().toPoint(), m_size);
}

void TztQueryBuilderLinkControl::UpdateControl(TztQueryBuilderControlOwner *)
{
    UpdatePosition();
    update();
}

void TztQueryBuilderLinkControl::Repaint()
{
    update();
}

void TztQueryBuilderLinkControl::UpdatePosition()
{
    if (!m_link)
        return;
    TztQueryBuilderDataSourceControl *w1 = WindowOf(m_link->FirstDatasource());
    TztQueryBuilderDataSourceControl *w2 = WindowOf(m_link->SecondDatasource());
    // If a window is missing, has lost its data source or the first one is on another scene, the
    // previous geometry stays.
    if (!w1 || !w2 || !w1->Datasource() || !w2->Datasource() || w1->scene() != scene())
        return;
    QRect r1, r2;
    // Right and bottom edges count exclusive, as window edges do.
    auto R = [](const QRect &r) { return r.x() + r.width(); };
    auto B = [](const QRect &r) { return r.y() + r.height(); };
    w1->GetFieldRect(m_link->FirstField(), r1);
    w2->GetFieldRect(m_link->SecondField(), r2);
    int x0, w;
    // The first two cases have a free gap between the rows, and the line runs between the facing
    // edges. When the rows overlap or touch horizontally, both ends leave on the side where the
    // edges are closer, and the span is widened by one stub there. Lefts 100 and 120 with rights
    // 300 and 400 pick the left side, with x0 = 84 and w = 36.
    if (R(r1) < r2.left()) {
        FirstEndOnRight = true;
        SecondEndOnRight = false;
        x0 = R(r1);
        w = r2.left() - R(r1);
    } else if (R(r2) < r1.left()) {
        FirstEndOnRight = false;
        SecondEndOnRight = true;
        x0 = R(r2);
        w = r1.left() - R(r2);
    } else if (std::abs(r1.left() - r2.left()) <= std::abs(R(r1) - R(r2))) {
        FirstEndOnRight = SecondEndOnRight = false;
        x0 = qMin(r1.left(), r2.left()) - kStub;
        w = qMax(r1.left(), r2.left()) - x0;
    } else {
        FirstEndOnRight = SecondEndOnRight = true;
        x0 = qMin(R(r1), R(r2));
        w = qMax(R(r1), R(r2)) + kStub - x0;
    }
    // In a gap narrower than a stub, each stub reaches past the opposite edge, so the span has to
    // grow to hold both. A gap from 100 to 110 becomes x0 = 94 and w = 22, that is 94 to 116,
    // which is where the two stubs end. The two same-side cases are at least one stub wide and
    // never get here.
    if (w < kStub) {
        x0 = x0 + w - kStub;
        w = 2 * kStub - w;
    }
    const int top = qMin(r1.top(), r2.top());
    const int bottom = qMax(B(r1), B(r2));
    // Must come before the position and m_size change, because the scene still needs the old
    // boundingRect to update its index and erase the old line.
    prepareGeometryChange();
    // The margins hold what painters draw beside the line: 4 pixels left, right and below, and 20
    // above, where the relation picture rises 13 pixels over a stub. Larger marks need larger
    // margins here, or they are clipped and leave traces.
    setPos(x0 - 4, top - 20);
    m_size = QSize(w + 8, bottom - top + 24);
    const QPoint origin(x0 - 4, top - 20);
    // Ends sit at the middle height of their field row and are made relative to the item's origin.
    // A row from 100 to 120 that is also the top one gives y = 110 - 80 = 30.
    auto end = [&](const QRect &r, bool onRight, QPoint &edge, QPoint &out) {
        const int y = (r.top() + B(r)) / 2 - origin.y();
        edge = QPoint((onRight ? R(r) : r.left()) - origin.x(), y);
        out = edge + QPoint(onRight ? kStub : -kStub, 0);
    };
    end(r1, FirstEndOnRight, Points[0], Points[1]);
    end(r2, SecondEndOnRight, Points[3], Points[2]);
    update();
}

bool TztQueryBuilderLinkControl::HitTest(const QPoint &pos) const
{
    return SegmentHit(Points[0], Points[1], pos) || SegmentHit(Points[1], Points[2], pos)
           || SegmentHit(Points[2], Points[3], pos);
}

QRectF TztQueryBuilderLinkControl::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

QPainterPath TztQueryBuilderLinkControl::shape() const
{
    QPainterPath line;
    line.moveTo(Points[0]);
    for (int i = 1; i < 4; ++i)
        line.lineTo(Points[i]);
    QPainterPathStroker stroker;
    // 13 pixels wide, the line plus kHit on both sides, to agree with the tolerance of HitTest.
    stroker.setWidth(2 * kHit + 1);
    return stroker.createStroke(line);
}

bool TztQueryBuilderLinkControl::contains(const QPointF &point) const
{
    return HitTest(point.toPoint());
}

void TztQueryBuilderLinkControl::paint(QPainter *painter, const QStyleOptionGraphicsItem *,
                                       QWidget *)
{
    // The painter is looked up at each paint, so a builder's new painter takes effect with the
    // next redraw. Save and restore keep its pen and brush from leaking into other items.
    TztQueryBuilderLinkPainter *painterObject =
        m_queryBuilder && m_queryBuilder->LinkPainter() ? m_queryBuilder->LinkPainter()
                                                        : DefaultLinkPainter();
    painter->save();
    painterObject->Paint(painter, Points, hasFocus(), FirstEndOnRight, SecondEndOnRight, m_link);
    painter->restore();
}

bool TztQueryBuilderLinkControl::LinksLocked() const
{
    // A missing query builder counts as locked, which lets callers use m_queryBuilder without a
    // further check once this returns false.
    return !m_queryBuilder || m_queryBuilder->LinkOptions()->LinkManipulations() == lmDeny;
}

bool TztQueryBuilderLinkControl::DeleteLink()
{
    if (!m_link || LinksLocked())
        return false;
    // Without a handler the deletion goes ahead; a handler stops it by setting allow to false. No
    // member is touched after Free, since freeing the link may take this control with it.
    bool allow = true;
    if (m_queryBuilder->OnLinkDeleting)
        m_queryBuilder->OnLinkDeleting(m_queryBuilder, m_link->Group()->UnionSubQuery(), m_link,
                                       allow);
    if (!allow)
        return false;
    m_link->Free();
    return true;
}

void TztQueryBuilderLinkControl::EditLink()
{
    if (!m_link || LinksLocked())
        return;
    // The dialog runs its own event loop, during which the control or its link can go away. Hence
    // self is tested first and m_link is read again, not the local copy.
    QPointer<TztQueryBuilderLinkControl> self(this);
    TztLink *link = m_link;
    link->ShowProperties();
    if (self && m_link && !m_link->Expression())
        m_link->Free();
}

TztPopupMenu *TztQueryBuilderLinkControl::GetPopupMenu()
{
    if (!m_link || LinksLocked())
        return nullptr;
    // The builder's one menu object is emptied and refilled, so a menu returned earlier is no
    // longer valid after this call.
    TztPopupMenu *menu = m_queryBuilder->PopupMenu();
    menu->ClearMenu();
    TztLink *link = m_link;
    QPointer<TztQueryBuilderLinkControl> self(this);
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemove"), QStringLiteral("Remove"), link, true,
                      false, false, [self] {
                          if (self && self->m_link)
                              self->m_link->Free();
                      });
    menu->AddSeparator();
    TztBaseSyntaxProvider *p = m_queryBuilder->SQLContext()->SyntaxProvider();
    // The two row choices are offered for Placement 0, and for other placements only if the syntax
    // provider reports one of the two outer join forms. Without a provider only Placement 0
    // qualifies.
    const bool outer = link->Placement == 0
                       || (p && (p->SupportsPlusOuterJoins() || p->SupportsStarEqualJoins()));
    if (outer) {
        auto caption = [](TztDatasource *ds) { return ds ? ds->Caption() : QString(); };
        TztMenuItem *first = menu->AddMenuItem(
            nullptr, QStringLiteral("ztQBSelectAllRowsFrom"),
            QStringLiteral("Select all rows from %s"), link, true, link->FirstAllRows, false,
            [self] {
                // Toggles the value found when the item is chosen, not the one shown when the menu
                // was built.
                if (self && self->m_link)
                    self->m_link->SetFirstAllRows(!self->m_link->FirstAllRows);
            });
        first->Caption.replace(QLatin1String("%s"), caption(link->FirstDatasource()));
        TztMenuItem *second = menu->AddMenuItem(
            nullptr, QStringLiteral("ztQBSelectAllRowsFrom"),
            QStringLiteral("Select all rows from %s"), link, true, link->SecondAllRows, false,
            [self] {
                if (self && self->m_link)
                    self->m_link->SetSecondAllRows(!self->m_link->SecondAllRows);
            });
        second->Caption.replace(QLatin1String("%s"), caption(link->SecondDatasource()));
        menu->AddSeparator();
    }
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBEdit"), QStringLiteral("Properties..."), link,
                      true, false, true, [self] {
                          if (self)
                              self->EditLink();
                      });
    // Called after the last item is added, so that it is given the complete menu.
    m_queryBuilder->ValidatePopupMenu(link, this);
    return menu;
}

void TztQueryBuilderLinkControl::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Focus makes the Delete key arrive here and redraws the line as focused. Accepting the press
    // keeps it from passing to items beneath.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TztQueryBuilderLinkControl::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    // Exceptions must not leave an event handler, as Qt does not carry them through its event
    // loop; they are shown as a message instead. The key handler does the same.
    try {
        EditLink();
    } catch (const std::exception &e) {
        ShowQBError(SceneViewOf(this), e);
    }
}

void TztQueryBuilderLinkControl::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Delete counts, and not during a mouse drag. The keypad's Delete carries a
    // modifier of its own and goes to the base class. The key is used up even if the deletion is
    // refused.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier
        && QGuiApplication::mouseButtons() == Qt::NoButton) {
        event->accept();
        try {
            DeleteLink();
        } catch (const std::exception &e) {
            ShowQBError(SceneViewOf(this), e);
        }
        return;
    }
    QGraphicsObject::keyPressEvent(event);
}

void TztQueryBuilderLinkControl::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Accepted even when locked links yield no menu, so the event does not travel on to what lies
    // beneath.
    event->accept();
    ShowQBPopupMenu(GetPopupMenu(), event->screenPos(), SceneViewOf(this));
}

void TztQueryBuilderLinkControl::focusInEvent(QFocusEvent *event)
{
    QGraphicsObject::focusInEvent(event);
    // Line width and mark colours depend on hasFocus, so both focus changes have to ask for a
    // redraw.
    update();
}

void TztQueryBuilderLinkControl::focusOutEvent(QFocusEvent *event)
{
    QGraphicsObject::focusOutEvent(event);
    update();
}

} // namespace Qb
