/*
 * Shows the union structure of a sub-query as one row of controls and lets the user edit that
 * structure by dragging or by menus. The model is a tree of groups: the bar walks it depth first
 * to lay out the controls its members own, and again to compare positions when something is
 * dropped. A drag begins in the mouse-move handler of a button or bracket, the target under the
 * cursor asks the bar whether the pair fits, and the drop changes the model before the row is laid
 * out again. Changing a sign asks the bar for a new layout, so a flag on the bar suppresses such
 * nested requests while a layout or an edit is running.
 */
#include "querybuilder/ui/ztQBUnionNavBar.h"

#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDragData.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cstdlib>

namespace Qb {

namespace {

QFont BarFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(13);
    return font;
}

// Nil unless the control is a direct child of a bar; drag handlers then ignore the event.
TztUnionNavBar *BarOf(QWidget *control)
{
    return control ? dynamic_cast<TztUnionNavBar *>(control->parentWidget()) : nullptr;
}

// Nil for any drag that is neither a union button nor a bracket, which makes both drag handlers
// refuse it.
QWidget *DraggedControl(const QMimeData *data)
{
    if (auto *drag = TztQBDragData::Of(data, TztQBDragData::dkUnionButton))
        return qobject_cast<QWidget *>(drag->Source());
    if (auto *drag = TztQBDragData::Of(data, TztQBDragData::dkBracket))
        return qobject_cast<QWidget *>(drag->Source());
    return nullptr;
}

void DragEnter(QWidget *target, QDragEnterEvent *event)
{
    QWidget *dragged = DraggedControl(event->mimeData());
    TztUnionNavBar *bar = BarOf(target);
    if (bar && dragged && bar->AcceptsDrop(target, dragged))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Drop(QWidget *target, QDropEvent *event)
{
    QWidget *dragged = DraggedControl(event->mimeData());
    TztUnionNavBar *bar = BarOf(target);
    // Model edits can throw, and an exception must not travel through Qt's event dispatch, so it
    // ends here as a message.
    try {
        if (bar && dragged && bar->ApplyDrop(target, dragged))
            event->acceptProposedAction();
        else
            event->ignore();
    } catch (const std::exception &e) {
        ShowQBError(target, e);
    }
}

// Position of the nth occurrence (from 0) of the object, or -1. A group occurs twice in a
// CollectMembers list, so nth 0 finds its left bracket and nth 1 its right one.
int IndexOf(const std::vector<TztQueryBase *> &list, const TztQueryBase *object, int nth = 0)
{
    // The counter drops only on a match, because && skips the decrement for other objects.
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)] == object && nth-- == 0)
            return i;
    return -1;
}

/// a comes before b in their common parent group.
bool Before(const TztQueryBase *a, const TztQueryBase *b)
{
    // False as well when either order cannot be compared: no parent group, or different parents.
    return a->ParentGroup() && a->ParentGroup() == b->ParentGroup()
           && a->ParentGroup()->IndexOfMember(a) < b->ParentGroup()->IndexOfMember(b);
}

} // namespace

// ---- bar ----------------------------------------------------------------------------------------

TztUnionNavBar::TztUnionNavBar(TztQueryTabSheet *tabSheet) : TztPanel(tabSheet), m_tabSheet(tabSheet)
{
    setObjectName(QStringLiteral("UnionNavBar"));
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Matches the width GetNeededWidth gives for an empty bar and the height brackets start with.
    resize(3, 24);
    hide();
}

// Lists members in reading order, each nested group once before and once after its contents, so
// that both brackets have a position. A (B C) D with group G gives A, G, B, C, G, D. The group
// passed in is not listed itself.
void TztUnionNavBar::CollectMembers(TztUnionGroup *group, std::vector<TztQueryBase *> &list)
{
    for (int i = 0; i < group->MemberCount(); ++i) {
        TztQueryBase *member = group->GetMember(i);
        if (auto *nested = dynamic_cast<TztUnionGroup *>(member)) {
            list.push_back(nested);
            CollectMembers(nested, list);
            list.push_back(nested);
        } else {
            list.push_back(member);
        }
    }
}

// Same walk as CollectMembers, but yields widgets from left to right: a member's operator sign
// comes first, then its button, or for a nested group the left bracket, the contents and the right
// bracket. Controls that do not exist are skipped.
void TztUnionNavBar::CollectControls(TztUnionGroup *group, std::vector<QWidget *> &list)
{
    auto add = [&list](QObject *control) {
        if (auto *widget = qobject_cast<QWidget *>(control))
            list.push_back(widget);
    };
    for (int i = 0; i < group->MemberCount(); ++i) {
        TztQueryBase *member = group->GetMember(i);
        add(member->GetUnionOperatorControl());
        if (auto *nested = dynamic_cast<TztUnionGroup *>(member)) {
            add(nested->GetControl(0));
            CollectControls(nested, list);
            add(nested->GetControl(1));
        } else {
            add(member->GetControl(1));
        }
    }
}

// Callers set m_aligning first: a sign that changes its text calls RealignControls, which would
// otherwise come back here.
void TztUnionNavBar::UpdateOperators(TztUnionGroup *group)
{
    std::vector<TztQueryBase *> members;
    CollectMembers(group, members);
    for (TztQueryBase *member : members)
        member->UpdateUnionOperatorControl();
}

int TztUnionNavBar::GetNeededWidth()
{
    TztSubQuery *subQuery = m_detached ? nullptr : m_tabSheet->SubQuery();
    if (!subQuery)
        return 3;
    // When a layout is already running it has refreshed the signs or is doing so, so only the
    // widths are summed.
    if (!m_aligning) {
        m_aligning = true;
        UpdateOperators(subQuery);
        m_aligning = false;
    }
    std::vector<QWidget *> controls;
    CollectControls(subQuery, controls);
    int width = 3;
    for (QWidget *control : controls)
        if (!control->isHidden())
            width += control->width();
    return width;
}

void TztUnionNavBar::RealignControls()
{
    TztSubQuery *subQuery = m_detached ? nullptr : m_tabSheet->SubQuery();
    if (!subQuery || m_aligning)
        return;
    // From here on, requests made by the signs return at once, so the row is laid out once and
    // without recursion.
    m_aligning = true;
    UpdateOperators(subQuery);
    std::vector<QWidget *> controls;
    CollectControls(subQuery, controls);
    int left = 1;
    const int h = height();
    for (QWidget *control : controls) {
        if (control->isHidden())
            continue;
        // Brackets stretch to the bar's height, signs are centred (a 16 pixel sign in a 24 pixel
        // bar sits at y 4) and buttons stay at the top.
        if (dynamic_cast<TztBracket *>(control))
            control->setGeometry(left, 0, control->width(), h);
        else if (dynamic_cast<TztUnionOperator *>(control))
            control->move(left, (h - control->height()) / 2);
        else
            control->move(left, 0);
        left += control->width();
    }
    m_aligning = false;
    m_tabSheet->PlaceUnionNavBar();
}

// Tells whether the drop makes sense without changing anything; ApplyDrop relies on these rules
// when it picks the model call.
bool TztUnionNavBar::AcceptsDrop(QWidget *target, QWidget *dragged)
{
    if (!target || !dragged || m_detached)
        return false;
    auto *button = dynamic_cast<TztUnionButton *>(target);
    auto *bracket = dynamic_cast<TztBracket *>(target);
    auto *draggedButton = dynamic_cast<TztUnionButton *>(dragged);
    auto *draggedBracket = dynamic_cast<TztBracket *>(dragged);
    if (button && button->UnionSubQuery()) {
        TztUnionSubQuery *m = button->UnionSubQuery();
        if (draggedButton)
            return draggedButton->UnionSubQuery() != nullptr;
        if (!draggedBracket || !draggedBracket->UnionGroup())
            return false;
        // A bracket may move inward onto a member of its own group, or outward onto a sibling of
        // the group on the bracket's side. In A (B C) D the left bracket can go to A, B or C and
        // the right one to B, C or D.
        TztUnionGroup *h = draggedBracket->UnionGroup();
        if (h == m->ParentGroup())
            return true;
        return draggedBracket->IsLeft() ? Before(m, h) : Before(h, m);
    }
    if (bracket && bracket->UnionGroup()) {
        TztUnionGroup *g = bracket->UnionGroup();
        // A bracket dropped on itself is accepted here so that the drag begins normally, but
        // ApplyDrop then does nothing.
        if (dragged == target || draggedButton)
            return true;
        if (!draggedBracket || !draggedBracket->UnionGroup())
            return false;
        TztUnionGroup *h = draggedBracket->UnionGroup();
        // Brackets facing the same way: the dragged group grows over its sibling g. Facing
        // opposite ways: the dragged bracket belongs to the group around g and moves inward past
        // g. The two brackets of one group never fit each other.
        if (bracket->IsLeft())
            return draggedBracket->IsLeft() ? Before(g, h) : h == g->ParentGroup();
        return draggedBracket->IsLeft() ? h == g->ParentGroup() : Before(h, g);
    }
    return false;
}

bool TztUnionNavBar::ApplyDrop(QWidget *target, QWidget *dragged)
{
    if (target == dragged || !AcceptsDrop(target, dragged))
        return false;
    TztSubQuery *subQuery = m_tabSheet->SubQuery();
    // Positions are taken before any edit, since the choice between before and after depends on
    // where the dragged object came from.
    std::vector<TztQueryBase *> order;
    CollectMembers(subQuery, order);
    auto *draggedButton = dynamic_cast<TztUnionButton *>(dragged);
    auto *draggedBracket = dynamic_cast<TztBracket *>(dragged);
    // Moves a bracket of h relative to the object x.
    auto moveBracket = [](TztBracket *bracket, TztQueryBase *x) {
        TztUnionGroup *h = bracket->UnionGroup();
        // When x is already a member the bracket moves inward and the group shrinks; otherwise it
        // moves outward and the group grows.
        const bool inside = x->ParentGroup() == h;
        if (bracket->IsLeft()) {
            if (inside)
                h->LeftBracketMoveRight(x);
            else
                h->LeftBracketMoveLeft(x);
        } else {
            if (inside)
                h->RightBracketMoveLeft(x);
            else
                h->RightBracketMoveRight(x);
        }
    };
    // The edits below may trigger several layout requests; they are held back and replaced by one
    // layout at the end.
    m_aligning = true;
    try {
        if (auto *button = dynamic_cast<TztUnionButton *>(target)) {
            TztUnionSubQuery *m = button->UnionSubQuery();
            if (draggedButton) {
                TztUnionSubQuery *s = draggedButton->UnionSubQuery();
                // The dragged query takes the target's place from the side it came from: in A B C,
                // dropping C on A gives C A B, and dropping A on C gives B C A.
                if (IndexOf(order, m) < IndexOf(order, s))
                    m->InsertMemberBefore(s);
                else
                    m->InsertMemberAfter(s);
            } else {
                moveBracket(draggedBracket, m);
            }
        } else if (auto *bracket = dynamic_cast<TztBracket *>(target)) {
            TztUnionGroup *g = bracket->UnionGroup();
            if (draggedButton) {
                TztUnionSubQuery *s = draggedButton->UnionSubQuery();
                const int place = IndexOf(order, g, bracket->IsLeft() ? 0 : 1);
                const bool placeFirst = place < IndexOf(order, s);
                // A button dropped on a bracket crosses it. If it comes from the group's side of
                // the bracket it lands outside, next to the group; otherwise it joins the group at
                // that edge. In A (B C) D the left bracket has position 1: B at 2 gives A B (C) D,
                // while A at 0 gives (A B C) D.
                if (bracket->IsLeft() == placeFirst) {
                    if (bracket->IsLeft())
                        g->InsertMemberBefore(s);
                    else
                        g->InsertMemberAfter(s);
                } else {
                    // Joining comes first, because the index and the member count on the next line
                    // must already include s.
                    s->SetParentGroup(g);
                    g->MoveMember(g->IndexOfMember(s), bracket->IsLeft() ? 0 : g->MemberCount() - 1);
                    g->Changed();
                }
            } else {
                moveBracket(draggedBracket, g);
            }
        }
    } catch (...) {
        // The flag has to be cleared before the layout, or RealignControls would return at once.
        // The row then shows whatever the model holds after the failed edit, and Drop reports the
        // error.
        m_aligning = false;
        RealignControls();
        throw;
    }
    m_aligning = false;
    RealignControls();
    return true;
}

// ---- union button -------------------------------------------------------------------------------

TztUnionButton::TztUnionButton(TztUnionSubQuery *unionSubQuery) : m_unionSubQuery(unionSubQuery)
{
    setObjectName(QStringLiteral("UnionButton"));
    setCheckable(true);
    setAutoRaise(true);
    setFont(BarFont());
    setText(QBText(QStringLiteral("ztQBUnionButtonCaption"), QStringLiteral("Q")));
    setAcceptDrops(true);
    resize(22, 22);
}

// Releasing affects this button alone; pressing also unchecks its siblings in the same bar.
void TztUnionButton::SetDown(bool down)
{
    setChecked(down);
    if (!down || !parentWidget())
        return;
    // One button of a bar is down.
    for (QObject *child : parentWidget()->children())
        if (auto *other = dynamic_cast<TztUnionButton *>(child))
            if (other != this)
                other->setChecked(false);
}

bool TztUnionButton::PastDragThreshold(const QPoint &delta)
{
    // On whole pixels both tests mean a distance of 5 or more: (4, 4) is still a click, (5, 0) and
    // (0, -5) start a drag.
    return std::abs(delta.x()) > 4 || std::abs(delta.y()) >= 5;
}

void TztUnionButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_unionSubQuery) {
        // The base class is not called for a left press, since its own toggling of a checkable
        // button could uncheck the active query.
        SetDown(true);
        try {
            if (TztSubQuery *subQuery = m_unionSubQuery->OwnerSubQuery())
                subQuery->SetActiveUnionSubQuery(m_unionSubQuery);
        } catch (const std::exception &e) {
            ShowQBError(this, e);
        }
        PressX = int(event->position().x());
        PressY = int(event->position().y());
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void TztUnionButton::mouseMoveEvent(QMouseEvent *event)
{
    // -10 means that no press is pending; a real press inside the button is never negative.
    if (PressX == -10 || !isChecked() || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->position().toPoint() - QPoint(PressX, PressY);
    if (!PastDragThreshold(delta))
        return;
    // Reset before exec, which runs its own event loop: further moves must not start a second drag
    // from the same press.
    PressX = -10;
    ++DragsStarted;
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the mime data, and Qt disposes of the drag itself after
    // exec.
    drag->setMimeData(new TztQBDragData(TztQBDragData::dkUnionButton, this));
    drag->exec(Qt::MoveAction);
}

void TztUnionButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the pending press and skips the base class, so the checked state set on press stays.
    PressX = -10;
    event->accept();
}

void TztUnionButton::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!m_unionSubQuery)
        return;
    try {
        m_unionSubQuery->ShowProperties();
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

void TztUnionButton::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_unionSubQuery)
        ShowQBPopupMenu(m_unionSubQuery->GetPopupMenu(this), event->globalPos(), this);
}

void TztUnionButton::dragEnterEvent(QDragEnterEvent *event)
{
    DragEnter(this, event);
}

void TztUnionButton::dropEvent(QDropEvent *event)
{
    Drop(this, event);
}

// ---- brackets -----------------------------------------------------------------------------------

TztBracket::TztBracket(TztUnionGroup *group, bool left) : m_group(group), m_left(left)
{
    setObjectName(left ? QStringLiteral("LeftBracket") : QStringLiteral("RightBracket"));
    setFont(BarFont());
    setAlignment(Qt::AlignCenter);
    setText(left ? QStringLiteral("(") : QStringLiteral(")"));
    setAcceptDrops(true);
    // Only the width lasts; the bar sets the height at each layout.
    resize(10, 24);
}

void TztBracket::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_press = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void TztBracket::mouseMoveEvent(QMouseEvent *event)
{
    // A negative x means no pending press. Unlike the union buttons, brackets use the platform's
    // drag distance, measured as the sum of both offsets.
    if (m_press.x() < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint d = event->position().toPoint() - m_press;
    if (d.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_press = QPoint(-1, -1);
    ++DragsStarted;
    auto *drag = new QDrag(this);
    drag->setMimeData(new TztQBDragData(TztQBDragData::dkBracket, this));
    drag->exec(Qt::MoveAction);
}

void TztBracket::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_group)
        return;
    TztPopupMenu *menu = m_left ? m_group->GetLeftBracketPopupMenu(this)
                                : m_group->GetRightBracketPopupMenu(this);
    ShowQBPopupMenu(menu, event->globalPos(), this);
}

void TztBracket::dragEnterEvent(QDragEnterEvent *event)
{
    DragEnter(this, event);
}

void TztBracket::dropEvent(QDropEvent *event)
{
    Drop(this, event);
}

// ---- set-operator sign --------------------------------------------------------------------------

TztUnionOperator::TztUnionOperator(TztQueryBase *queryBase) : m_queryBase(queryBase)
{
    setObjectName(QStringLiteral("UnionOperator"));
    setFont(BarFont());
    setFixedSize(16, 16);
    UpdateTexts();
}

// Derives the short caption and the tooltip from the same two fields, so it must run after either
// changes: "UNION" with all gives "ua" and "union all", "EXCEPT" without it gives "e" and
// "except".
void TztUnionOperator::UpdateTexts()
{
    m_caption = OperatorText.left(1).toLower() + (UnionAll ? QStringLiteral("a") : QString());
    setToolTip(OperatorText.toLower() + (UnionAll ? QStringLiteral(" all") : QString()));
}

void TztUnionOperator::ShowOperatorText(const QString &text)
{
    // An empty text stands for the default operator, so the sign never goes blank.
    OperatorText = text.isEmpty() ? QStringLiteral("union") : text;
    UpdateTexts();
    // Returns at once when the bar itself is refreshing the signs; in that case the running layout
    // covers this change.
    if (auto *bar = dynamic_cast<TztUnionNavBar *>(parentWidget()))
        bar->RealignControls();
    update();
}

void TztUnionOperator::ShowUnionAll(bool all)
{
    UnionAll = all;
    UpdateTexts();
    if (auto *bar = dynamic_cast<TztUnionNavBar *>(parentWidget()))
        bar->RealignControls();
    update();
}

void TztUnionOperator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage *glyph = nullptr;
    if (m_queryBase && m_queryBase->QueryBuilder()
        && m_queryBase->QueryBuilder()->SQLContext()->SyntaxProvider())
        glyph = TztBaseSyntaxProvider::GetSetOperatorBitmap(m_queryBase->GetUnionOperatorSQL());
    if (glyph && !glyph->isNull()) {
        painter.drawImage(0, 0, *glyph);
        return;
    }
    // No glyph: the sign's letters in a plain rectangle.
    painter.setPen(palette().color(QPalette::Mid));
    // A one pixel outline extends past the rectangle's right and bottom by a pixel, so it is
    // shrunk to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

// Fills the query builder's shared menu, replacing what it held; nil when the sign has no query
// object or builder. The caller does not own the result.
TztPopupMenu *TztUnionOperator::GetPopupMenu()
{
    if (!m_queryBase || !m_queryBase->QueryBuilder())
        return nullptr;
    TztQueryBuilder *qb = m_queryBase->QueryBuilder();
    const QString current = m_queryBase->GetUnionOperatorSQL().toUpper();
    QStringList operators;
    if (TztBaseSyntaxProvider *p = qb->SQLContext()->SyntaxProvider())
        p->GetUnionOperators(operators);
    else
        operators << QStringLiteral("Union") << QStringLiteral("Union All");
    TztPopupMenu *menu = qb->PopupMenu();
    menu->ClearMenu();
    TztQueryBase *member = m_queryBase;
    for (const QString &op : operators) {
        // The handler runs after this method has returned, so it copies the operator text and the
        // pointer; the query object must outlive the menu's use.
        TztMenuItem *item = menu->AddPlainItem(nullptr, op, member, [member, op] {
            member->SetUnionOperatorFromText(op);
        });
        // Compared in upper case, so the current operator is ticked however the provider spells
        // it.
        item->Checked = op.toUpper() == current;
    }
    qb->ValidatePopupMenu(member, this);
    return menu;
}

void TztUnionOperator::mouseReleaseEvent(QMouseEvent *event)
{
    // A plain left click opens the same menu as the context menu event; clicks with a modifier key
    // are ignored.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        ShowQBPopupMenu(GetPopupMenu(), event->globalPosition().toPoint(), this);
}

void TztUnionOperator::contextMenuEvent(QContextMenuEvent *event)
{
    ShowQBPopupMenu(GetPopupMenu(), event->globalPos(), this);
}

} // namespace Qb
