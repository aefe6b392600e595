/*
 * Builds the widgets that show a query and passes their events to the model objects. The page
 * control holds a tab per sub-query, a tab holds its member pages and the union bar, and a page
 * stacks the canvas above the columns pane. Control flows both ways: the model calls
 * UpdateControl() to refresh captions, borders and the visible page, while tab changes, double
 * clicks, menus and drops call into the model. The union bar's place depends on the canvas
 * viewport, so resizing, showing a page and recomputing the scroll range end in
 * PlaceUnionNavBar(). Detach() nulls the model pointer, and the handlers test it before use.
 */
#include "querybuilder/ui/ztQBWorkArea.h"

#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QGraphicsItem>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace Qb {

// ---- panel ----------------------------------------------------------------------------------

TztPanel::TztPanel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(false);
}

void TztPanel::SetBorderWidth(int width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    Realign();
}

void TztPanel::SetBorderLeft(bool on)
{
    m_left = on;
    Realign();
    update();
}

void TztPanel::SetBorderRight(bool on)
{
    m_right = on;
    Realign();
    update();
}

// The client becomes a child of the panel, and there is no layout: Realign() is what gives it its
// geometry. The guarded pointer turns null when the client is deleted, so no call is needed to
// clear it.
void TztPanel::SetClient(QWidget *client)
{
    m_client = client;
    if (client)
        client->setParent(this);
    Realign();
}

void TztPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Realign();
}

// Top and bottom have the border whatever the side switches say. With width 2, the left side off
// and a 100 x 50 panel, the margins are 0, 2, 2, 2 and the client gets 98 x 46 at (0, 2).
void TztPanel::Realign()
{
    const int b = m_borderWidth;
    setContentsMargins(m_left ? b : 0, b, m_right ? b : 0, b);
    if (m_client)
        m_client->setGeometry(contentsRect());
}

// ---- menus and captions -----------------------------------------------------------------------

namespace {

// Copies one menu level and calls itself for an item that has children. Such an item becomes a
// submenu and its own Action is not connected; an item without children becomes a plain action.
void FillMenu(QMenu *target, TztMenuItem &level)
{
    for (int i = 0; i < level.Count(); ++i) {
        TztMenuItem *item = level.Item(i);
        if (!item->Visible)
            continue;
        if (item->IsSeparator()) {
            target->addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu *sub = target->addMenu(item->Caption);
            sub->setEnabled(item->Enabled);
            FillMenu(sub, *item);
            continue;
        }
        QAction *action = target->addAction(item->Caption);
        action->setEnabled(item->Enabled);
        // Just a checked item is made checkable, so an unchecked one looks like an ordinary
        // command and not like an option that is switched off.
        action->setCheckable(item->Checked);
        action->setChecked(item->Checked);
        action->setShortcut(QKeySequence(item->ShortCut));
        action->setObjectName(item->Key);
        if (item->Default) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
            target->setDefaultAction(action);
        }
        // The menu's items belong to the shared menu, which the action may refill: the
        // action is copied and runs once the menu has closed.
        std::function<void()> run = item->Action;
        QWidget *owner = target->parentWidget();
        QObject::connect(action, &QAction::triggered, target, [run, owner] {
            if (!run)
                return;
            // The context object is the application and not the menu: the popup deletes itself on
            // closing, and a timer bound to it would be dropped with it before the action ran.
            QTimer::singleShot(0, qApp, [run, owner] {
                // Qt does not support exceptions that pass through its event loop, so a refused
                // edit has to end here as a message.
                try {
                    run();
                } catch (const std::exception &e) {
                    ShowQBError(owner, e);
                }
            });
        });
    }
}

} // namespace

// popup() returns at once, unlike exec(), so the caller goes on while the menu is open. The menu
// deletes itself when it closes; a caller that keeps the returned pointer must not use it after
// that.
QWidget *ShowQBPopupMenu(TztPopupMenu *menu, const QPoint &globalPos, QWidget *parent)
{
    if (!menu || menu->Items().Count() == 0)
        return nullptr;
    auto *popup = new QMenu(parent);
    popup->setObjectName(QStringLiteral("QueryBuilderPopupMenu"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    FillMenu(popup, menu->Items());
    popup->popup(globalPos);
    return popup;
}

// The message box is modal: the call returns after the user has closed it, and events are
// processed in the meantime. The exception text is read as UTF-8.
void ShowQBError(QWidget *parent, const std::exception &error)
{
    QMessageBox::warning(parent, QString(), QString::fromUtf8(error.what()));
}

// A canvas creates its own scene, so the first view of that scene is the canvas the item lies on.
QWidget *SceneViewOf(const QGraphicsItem *item)
{
    if (!item || !item->scene() || item->scene()->views().isEmpty())
        return nullptr;
    return item->scene()->views().first();
}

// ---- page control -----------------------------------------------------------------------------

TztQueryBuilderPageControl::TztQueryBuilderPageControl(TztQueryBuilder *queryBuilder,
                                                       QWidget *parent)
    : TztPageControlBase(parent), m_queryBuilder(queryBuilder)
{
    setObjectName(QStringLiteral("PageControl"));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

// Index -1, sent when no tab is left, gives a null widget and ends here. A QTabWidget makes its
// first tab current on adding it, so this can run from inside the sheet's constructor;
// ControlsCreated() decides whether such a signal reaches the model. Comparing with the active
// sub-query stops a loop when the model itself switched the tab through ActivateTab().
void TztQueryBuilderPageControl::PageChanged(int index)
{
    auto *sheet = dynamic_cast<TztQueryTabSheet *>(widget(index));
    if (sheet && sheet->SubQuery() && m_queryBuilder->ControlsCreated()
        && m_queryBuilder->ActiveSubQuery() != sheet->SubQuery())
        m_queryBuilder->SetActiveSubQuery(sheet->SubQuery());
}

// ---- tab of a sub-query -----------------------------------------------------------------------

TztQueryTabSheet::TztQueryTabSheet(TztSubQuery *subQuery, TztQueryBuilderPageControl *pageControl)
    : m_subQuery(subQuery), m_pageControl(pageControl)
{
    setObjectName(QStringLiteral("QueryTabSheet"));
    // The bar must exist before addTab(): adding the tab can resize the sheet, and
    // PlaceUnionNavBar() uses the bar without a null test.
    m_unionNavBar = new TztUnionNavBar(this);
    pageControl->addTab(this, QString());
}

// After this the sheet stays a valid widget, but UpdateControl() and PlaceUnionNavBar() return at
// once and PageChanged() ignores the tab.
void TztQueryTabSheet::Detach()
{
    m_subQuery = nullptr;
    m_unionNavBar->Detach();
}

void TztQueryTabSheet::UpdateControl(TztQueryBuilderControlOwner *)
{
    if (!m_subQuery)
        return;
    ShowCaption(m_subQuery->GetCaption());
    PlaceUnionNavBar();
}

QObject *TztQueryTabSheet::GetUnionNavBar()
{
    return m_unionNavBar;
}

void TztQueryTabSheet::ActivateTab()
{
    if (m_pageControl)
        m_pageControl->setCurrentWidget(this);
}

void TztQueryTabSheet::ShowCaption(const QString &text)
{
    if (!m_pageControl)
        return;
    const int index = m_pageControl->indexOf(this);
    if (index >= 0)
        m_pageControl->setTabText(index, text);
}

// Falls back to the whole sheet when there is no active member or its page is not a child of this
// sheet. The parent test matters because GetWorkAreaRect() answers in the coordinates of the
// page's parent, which fit here just when that parent is this sheet.
void TztQueryTabSheet::PlaceUnionNavBar()
{
    if (!m_subQuery)
        return;
    const int width = m_unionNavBar->GetNeededWidth();
    const int height = m_unionNavBar->height();
    QRect area = rect();
    TztUnionSubQuery *active = m_subQuery->ActiveUnionSubQuery();
    if (active)
        if (auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(active->GetControl(0)))
            if (page->parentWidget() == this)
                area = page->GetWorkAreaRect();
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. For an area from x = 0
    // with width 400 and a bar 60 wide, right() is 399 and the bar starts at 399 + 1 - 60 = 340,
    // ending flush with the edge.
    QPoint at;
    switch (m_subQuery->QueryBuilder()->UnionNavBarPos()) {
    case unbTopRight: at = QPoint(area.right() + 1 - width, area.top()); break;
    case unbTopLeft: at = area.topLeft(); break;
    case unbBottomRight: at = QPoint(area.right() + 1 - width, area.bottom() + 1 - height); break;
    case unbBottomLeft: at = QPoint(area.left(), area.bottom() + 1 - height); break;
    }
    // The pages are siblings of the bar, and a page raises itself when it becomes active, so the
    // bar has to be raised again on each placement.
    m_unionNavBar->raise();
    m_unionNavBar->setGeometry(at.x(), at.y(), width, height);
    m_unionNavBar->show();
}

// Hidden pages are resized too, so a page has the right size when its member becomes active. The
// bar comes last because its place is derived from the active page's geometry.
void TztQueryTabSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QObject *child : children())
        if (auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(child))
            page->setGeometry(rect());
    PlaceUnionNavBar();
}

// Qt sends the added event while the child's QWidget base is still being constructed, when the
// cast cannot yet see a page. It therefore takes effect for a finished page that is moved to this
// sheet; a new page sets its geometry in its own constructor.
void TztQueryTabSheet::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added())
        if (auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(event->child()))
            page->setGeometry(rect());
}

// ---- page of a union member -------------------------------------------------------------------

TztUnionSubQueryTabSheet::TztUnionSubQueryTabSheet(TztUnionSubQuery *unionSubQuery,
                                                   TztQueryTabSheet *tabSheet)
    : TztPanel(tabSheet), m_unionSubQuery(unionSubQuery),
      m_queryBuilder(unionSubQuery->QueryBuilder())
{
    setObjectName(QStringLiteral("UnionSubQueryTabSheet"));
    // An explicit hide keeps the page hidden when the tab is shown. UpdateControl() shows it once
    // its member is the active one.
    hide();
    m_splitter = new TztSplitterBase(this);
    m_splitter->setOrientation(Qt::Vertical);
    m_splitter->setChildrenCollapsible(false);
    m_workAreaPanel = new TztPanel;
    m_workAreaPanel->setObjectName(QStringLiteral("WorkAreaPanel"));
    // The canvas constructor reads UnionSubQuery() from this page, so the member pointer has to be
    // set before this line; the initializer list does that.
    m_workArea = new TztQueryBuilderWorkArea(this);
    m_workAreaPanel->SetClient(m_workArea);
    m_columnsPane = new TztPanel;
    m_columnsPane->setObjectName(QStringLiteral("ColumnsPane"));
    m_splitter->addWidget(m_workAreaPanel);
    m_splitter->AttachToBottomPanel(m_columnsPane);
    // Extra height goes to the canvas, while the columns pane keeps its height when the page is
    // resized.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    SetClient(m_splitter);
    setGeometry(tabSheet->rect());
}

void TztUnionSubQueryTabSheet::showEvent(QShowEvent *event)
{
    TztPanel::showEvent(event);
    // The split is set on the first show only, so a position the user chose later survives
    // switching members. With Height 400 and no default pane height, the pane gets 400 * 3 / 8 =
    // 150; in a splitter 500 high with a handle of 5 the canvas gets 345. The minimum total of
    // pane + 40 keeps the canvas share positive in a very low splitter, and QSplitter scales the
    // sizes to the real height.
    if (!m_sized && m_queryBuilder) {
        m_sized = true;
        int pane = m_queryBuilder->DefColumnsPaneHeight();
        if (pane == 0)
            pane = m_queryBuilder->Height * 3 / 8;
        const int total = qMax(m_splitter->height(), pane + 40);
        m_splitter->setSizes({total - pane - m_splitter->handleWidth(), pane});
    }
    // Placing waits for the next event loop pass, when the layout of the new page has settled.
    // With the sheet as context the call is dropped if the sheet is destroyed first.
    if (auto *sheet = dynamic_cast<TztQueryTabSheet *>(parentWidget()))
        QTimer::singleShot(0, sheet, [sheet] { sheet->PlaceUnionNavBar(); });
}

void TztUnionSubQueryTabSheet::hideEvent(QHideEvent *event)
{
    TztPanel::hideEvent(event);
}

void TztUnionSubQueryTabSheet::UpdateControl(TztQueryBuilderControlOwner *)
{
    if (!m_unionSubQuery || !m_queryBuilder)
        return;
    TztQueryBuilder *qb = m_queryBuilder;
    m_columnsPane->setVisible(qb->ColumnsPaneVisible());
    // The page draws its left or right border just while the tree belonging to that side is not
    // visible.
    SetBorderLeft(!qb->TreeOptions()->TreeVisible());
    SetBorderRight(!qb->TreeOptionsMetadata()->TreeVisible());
    SetBorderWidth(qb->BorderWidth());
    // The splitter is never thinner than the border: with a splitter height of 3 and a border of 5
    // it becomes 5.
    m_splitter->SetSplitterSize(qMax(qb->SplitterHeight(), qb->BorderWidth()));
    for (TztPanel *panel : {m_workAreaPanel, m_columnsPane}) {
        // In the framed styles the border width of 1 equals the line width, so the client is laid
        // out inside the frame line instead of over it.
        switch (qb->BorderStyle()) {
        case qbbs3D:
            panel->setFrameStyle(QFrame::Box | QFrame::Plain);
            panel->setLineWidth(1);
            panel->SetBorderWidth(1);
            break;
        case qbbsFlat:
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panel->setLineWidth(1);
            panel->SetBorderWidth(1);
            break;
        case qbbsUltraFlat: {
            panel->setFrameStyle(QFrame::Box | QFrame::Plain);
            panel->setLineWidth(1);
            // A plain frame is drawn in the palette's WindowText colour, so the border colour is
            // set through that role.
            QPalette p = panel->palette();
            p.setColor(QPalette::WindowText, qb->BorderColor());
            panel->setPalette(p);
            panel->SetBorderWidth(1);
            break;
        }
        case qbbsNone:
            panel->setFrameStyle(QFrame::NoFrame);
            panel->SetBorderWidth(0);
            break;
        }
    }
    // This method does not hide the pages of other members; raising the active page covers them,
    // since the pages of a sheet share the same rectangle.
    TztSubQuery *subQuery = m_unionSubQuery->OwnerSubQuery();
    if (subQuery && subQuery->ActiveUnionSubQuery() == m_unionSubQuery) {
        show();
        raise();
        // The union bar stays above the page.
        if (auto *sheet = dynamic_cast<TztQueryTabSheet *>(parentWidget()))
            sheet->PlaceUnionNavBar();
    }
    // A scroll area paints on its viewport, so a changed background colour or image shows up only
    // when the viewport itself is updated.
    m_workArea->viewport()->update();
}

QRect TztUnionSubQueryTabSheet::GetWorkAreaRect() const
{
    // Room for both scroll bars is always left, so the union bar stays put when one appears.
    QRect r = m_workArea->viewport()->rect();
    // A visible scroll bar has already made the viewport smaller, so its extent is taken off just
    // for a hidden one. With an extent of 16, a 400 x 300 viewport without bars gives 384 x 284.
    const int extent = m_workArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (!m_workArea->verticalScrollBar()->isVisible())
        r.setRight(r.right() - extent);
    if (!m_workArea->horizontalScrollBar()->isVisible())
        r.setBottom(r.bottom() - extent);
    // The result is in the coordinates of the page's parent, where the union bar lives, or of the
    // page itself when it has no parent.
    QWidget *target = parentWidget() ? parentWidget() : const_cast<TztUnionSubQueryTabSheet *>(this);
    const QPoint origin = m_workArea->viewport()->mapTo(target, QPoint(0, 0));
    return r.translated(origin);
}

QObject *TztUnionSubQueryTabSheet::GetColumnsPane()
{
    return m_columnsPane;
}

QObject *TztUnionSubQueryTabSheet::GetWorkArea()
{
    return m_workArea;
}

// ---- canvas -------------------------------------------------------------------------------------

TztQueryBuilderWorkArea::TztQueryBuilderWorkArea(TztUnionSubQueryTabSheet *page)
    : m_page(page), m_queryBuilder(page->UnionSubQuery()->QueryBuilder())
{
    setObjectName(QStringLiteral("WorkArea"));
    setScene(new QGraphicsScene(this));
    // By default a scene smaller than the view is centred; this alignment keeps the canvas origin
    // in the top left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameStyle(QFrame::NoFrame);
    // Drags arrive at the viewport, which must take them itself.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setDragMode(QGraphicsView::NoDrag);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Without an anchor Qt does not shift the scroll position to keep some point in place when the
    // view is resized.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // A fixed rectangle stops the scene from growing its own with the items. The scroll range
    // comes from the view's rectangle instead, which Realign() sets.
    scene()->setSceneRect(0, 0, 1, 1);
}

TztUnionSubQuery *TztQueryBuilderWorkArea::UnionSubQuery() const
{
    return m_page ? m_page->UnionSubQuery() : nullptr;
}

QPoint TztQueryBuilderWorkArea::ScrollPos() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TztQueryBuilderWorkArea::Realign()
{
    // The range reaches the far edge of the farthest window; the canvas never shrinks below
    // the visible area, so a window can always be moved into the empty part.
    QRectF extent(0, 0, 0, 0);
    // Counts visible top-level data-source windows; link lines and child items do not widen the
    // range. United with the empty start rectangle, the first window simply replaces it.
    for (QGraphicsItem *item : scene()->items())
        if (item->isVisible() && !item->parentItem()
            && dynamic_cast<TztQueryBuilderDataSourceControl *>(item))
            extent = extent.united(item->sceneBoundingRect());
    // This is the viewport size as if no scroll bar were shown. Take a view of 500 x 400 and a
    // farthest window edge at (592, 292): w is 600 and h is 300, so the width does not fit. With a
    // bar 16 high the viewport is 384 high, the range becomes 600 x 384, and no vertical bar is
    // needed.
    const QSize view = maximumViewportSize();
    const qreal w = qMax<qreal>(extent.right() + 8, 0);
    const qreal h = qMax<qreal>(extent.bottom() + 8, 0);
    QRectF range(0, 0, w, h);
    // Keep the range at least as large as the viewport without scroll bars.
    if (range.width() < view.width() && range.height() < view.height())
        range = QRectF(0, 0, view.width(), view.height());
    else
        range = QRectF(0, 0, qMax<qreal>(w, viewport()->width()),
                       qMax<qreal>(h, viewport()->height()));
    // Setting the range can show or hide a scroll bar, which resizes the viewport and leads back
    // here through resizeEvent(). Skipping an unchanged range ends that recursion.
    if (range != sceneRect())
        setSceneRect(range);
    if (auto *sheet = dynamic_cast<TztQueryTabSheet *>(m_page ? m_page->parentWidget() : nullptr))
        sheet->PlaceUnionNavBar();
}

void TztQueryBuilderWorkArea::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QColor color = m_queryBuilder ? m_queryBuilder->BkColor() : QColor();
    painter->fillRect(rect, color.isValid() ? color : palette().color(QPalette::Dark));
    if (!m_queryBuilder || m_queryBuilder->BkImage().isNull())
        return;
    // Scene coordinates already carry the scroll position: tiles start at the canvas origin.
    const QImage &image = m_queryBuilder->BkImage();
    if (m_queryBuilder->BkImagePos() == bkipTopLeft) {
        painter->drawImage(QPointF(0, 0), image);
        return;
    }
    // Tiling starts at the origin and runs to the far visible edge, painting just the tiles that
    // touch the exposed rectangle. With an image 100 wide and a visible edge at 250 the columns
    // start at 0, 100 and 200. The null test above guarantees a step greater than zero, so the
    // loops end.
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    for (qreal y = 0; y < visible.bottom(); y += image.height())
        for (qreal x = 0; x < visible.right(); x += image.width())
            if (QRectF(x, y, image.width(), image.height()).intersects(rect))
                painter->drawImage(QPointF(x, y), image);
}

void TztQueryBuilderWorkArea::wheelEvent(QWheelEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    QScrollBar *bar = nullptr;
    if (mods == Qt::NoModifier)
        bar = verticalScrollBar();
    else if (mods == Qt::ShiftModifier)
        bar = horizontalScrollBar();
    // The modifiers must match exactly, so Ctrl+wheel or Ctrl+Shift+wheel scrolls nothing. The
    // event is still accepted, which keeps it from travelling on to a parent widget.
    if (!bar) {
        event->accept();
        return;
    }
    // Some platforms turn Shift+wheel into a horizontal delta: take whichever is set.
    const QPoint delta = event->angleDelta();
    // The delta is used directly as a scroll distance: a usual wheel notch of 120 away from the
    // user lowers the bar's value by 120, and the bar clamps it to its range.
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    if (bar->isVisible())
        bar->setValue(bar->value() - d);
    event->accept();
}

void TztQueryBuilderWorkArea::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QGraphicsView::mousePressEvent(event);
}

void TztQueryBuilderWorkArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on an item belongs to that item; one on the empty canvas opens the properties
    // of the union member.
    if (itemAt(event->position().toPoint())) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    if (TztUnionSubQuery *member = UnionSubQuery()) {
        try {
            member->ShowProperties();
        } catch (const std::exception &e) {
            ShowQBError(this, e);
        }
    }
}

void TztQueryBuilderWorkArea::contextMenuEvent(QContextMenuEvent *event)
{
    if (itemAt(event->pos())) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    if (TztUnionSubQuery *member = UnionSubQuery())
        ShowQBPopupMenu(member->GetWorkAreaPopupMenu(this), event->globalPos(), this);
}

// Also requires a member that is still attached. dropEvent() relies on this when it calls
// UnionSubQuery() without a test of its own.
bool TztQueryBuilderWorkArea::AcceptsDrag(const QMimeData *data) const
{
    if (auto *node = TztQBDragData::Of(data, TztQBDragData::dkMetadataNode))
        return node->MetadataObject != nullptr && UnionSubQuery();
    return false;
}

void TztQueryBuilderWorkArea::dragEnterEvent(QDragEnterEvent *event)
{
    // A field is accepted on entry wherever the pointer is, because Qt sends no move events to a
    // widget that refused the enter event. dragMoveEvent() then decides for each position.
    if (AcceptsDrag(event->mimeData()) || TztQBDragData::Of(event->mimeData(),
                                                             TztQBDragData::dkField))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TztQueryBuilderWorkArea::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (auto *field = TztQBDragData::Of(event->mimeData(), TztQBDragData::dkField)) {
        // A field is accepted only over a row of another window of this canvas.
        auto *window = TztQueryBuilderDataSourceControl::WindowAt(this, pos);
        if (window && window->FieldDragOver(field, mapToScene(pos)))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (AcceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Repeats the tests made while dragging, since the drop position decides. Positions are mapped to
// the scene, so scrolling is included: with the canvas scrolled by 200, a drop at viewport x = 50
// lands at 250.
void TztQueryBuilderWorkArea::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    try {
        if (auto *field = TztQBDragData::Of(event->mimeData(), TztQBDragData::dkField)) {
            auto *window = TztQueryBuilderDataSourceControl::WindowAt(this, pos);
            if (window && window->FieldDrop(field, mapToScene(pos)))
                event->acceptProposedAction();
            else
                event->ignore();
            return;
        }
        if (!AcceptsDrag(event->mimeData())) {
            event->ignore();
            return;
        }
        auto *node = TztQBDragData::Of(event->mimeData(), TztQBDragData::dkMetadataNode);
        // The drop is accepted before the model is changed, so an edit that throws still counts as
        // a taken drop and the user sees its message.
        event->acceptProposedAction();
        // A drag that began in a metadata tree goes through that tree; from another source the
        // object is added straight to this canvas's member.
        if (auto *tree = dynamic_cast<TztTreeViewMetadata *>(node->Source()))
            tree->AddObjectToQuery(node->MetadataObject, mapToScene(pos).toPoint());
        else
            UnionSubQuery()->AddObjectFromMetadata(node->MetadataObject,
                                                   mapToScene(pos).toPoint(), nullptr);
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

// The new viewport size enters the scroll range, so the range is recomputed after the base class
// has handled the resize.
void TztQueryBuilderWorkArea::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    Realign();
}

} // namespace Qb
