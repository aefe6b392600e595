#pragma once

// The containers that show a query: the page control (one tab per (sub-)query), the tab of a
// sub-query with its union bar, the page of a union member (the canvas above a splitter and
// the columns pane that holds the select-list grid) and the canvas itself, a graphics view on
// which the data-source windows and link lines lie. Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/ui/ztQBControls.h"

#include <QFrame>
#include <QGraphicsView>
#include <QPointer>

#include <exception>

namespace Qb {

class TztSubQuery;
class TztUnionSubQuery;
class TztQueryBuilder;
class TztUnionNavBar;
class TztPopupMenu;

/// A panel with a border on each side that may be switched off; the client area reaches the
/// edge on a side without border. Children are laid out by the owner.
class TztPanel : public QFrame
{
public:
    explicit TztPanel(QWidget *parent = nullptr);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    bool BorderLeft() const { return m_left; }
    bool BorderRight() const { return m_right; }
    void SetBorderLeft(bool on);
    void SetBorderRight(bool on);
    /// The one child that fills the client area (nil for none).
    void SetClient(QWidget *client);
    QWidget *Client() const { return m_client; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Realign();
    int m_borderWidth = 0;
    bool m_left = true;
    bool m_right = true;
    QPointer<QWidget> m_client;
};

/// Shows \a menu (the query builder's shared menu) at \a globalPos; it closes by itself and
/// an item's action runs after the menu closed. Returns the menu window (nil when empty).
QWidget *ShowQBPopupMenu(TztPopupMenu *menu, const QPoint &globalPos, QWidget *parent);

/// Shows a refused edit's message (the boundary where a Qt event meets the model).
void ShowQBError(QWidget *parent, const std::exception &error);
/// The view that shows a canvas item, nil when none does.
QWidget *SceneViewOf(const QGraphicsItem *item);

class TztQueryBuilderPageControl : public TztPageControlBase
{
public:
    TztQueryBuilderPageControl(TztQueryBuilder *queryBuilder, QWidget *parent);
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }

private:
    void PageChanged(int index);
    TztQueryBuilder *m_queryBuilder;
};

/// The tab of a (sub-)query: holds the pages of its union members and the union bar.
class TztQueryTabSheet : public QWidget, public IztSubQueryControl
{
public:
    TztQueryTabSheet(TztSubQuery *subQuery, TztQueryBuilderPageControl *pageControl);
    TztSubQuery *SubQuery() const { return m_subQuery; }
    TztUnionNavBar *UnionNavBar() const { return m_unionNavBar; }
    TztQueryBuilderPageControl *PageControl() const { return m_pageControl; }
    /// Places the union bar in the chosen corner of the active member's canvas.
    void PlaceUnionNavBar();
    void Detach();

    void UpdateControl(TztQueryBuilderControlOwner *owner) override;
    QObject *GetUnionNavBar() override;
    void ActivateTab() override;
    void ShowCaption(const QString &text) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    TztSubQuery *m_subQuery;
    QPointer<TztQueryBuilderPageControl> m_pageControl;
    TztUnionNavBar *m_unionNavBar;
};

class TztQueryBuilderWorkArea;

/// The page of a union member: the canvas above, the columns pane below.
class TztUnionSubQueryTabSheet : public TztPanel, public IztUnionSubQueryControl
{
public:
    TztUnionSubQueryTabSheet(TztUnionSubQuery *unionSubQuery, TztQueryTabSheet *tabSheet);
    TztUnionSubQuery *UnionSubQuery() const { return m_unionSubQuery; }
    TztQueryBuilderWorkArea *WorkArea() const { return m_workArea; }
    TztPanel *ColumnsPane() const { return m_columnsPane; }
    TztPanel *WorkAreaPanel() const { return m_workAreaPanel; }
    TztSplitterBase *ColumnsSplitter() const { return m_splitter; }
    /// The model object is going away: nothing calls it any more.
    void Detach() { m_unionSubQuery = nullptr; }

    void UpdateControl(TztQueryBuilderControlOwner *owner) override;
    QRect GetWorkAreaRect() const override;
    QObject *GetColumnsPane() override;
    QObject *GetWorkArea() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TztUnionSubQuery *m_unionSubQuery;
    TztQueryBuilder *m_queryBuilder;
    TztSplitterBase *m_splitter;
    TztPanel *m_workAreaPanel;
    TztPanel *m_columnsPane;
    TztQueryBuilderWorkArea *m_workArea;
    bool m_sized = false;
};

/// The scrolling canvas of a union member. Scene coordinates are canvas coordinates: the
/// origin is the canvas's top left at scroll position 0.
class TztQueryBuilderWorkArea : public QGraphicsView
{
public:
    explicit TztQueryBuilderWorkArea(TztUnionSubQueryTabSheet *page);
    TztUnionSubQueryTabSheet *Page() const { return m_page; }
    TztUnionSubQuery *UnionSubQuery() const;
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// Recomputes the scroll range from the windows on the canvas.
    void Realign();
    /// The horizontal and vertical scroll positions.
    QPoint ScrollPos() const;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool AcceptsDrag(const QMimeData *data) const;
    TztUnionSubQueryTabSheet *m_page;
    TztQueryBuilder *m_queryBuilder;
};

} // namespace Qb
