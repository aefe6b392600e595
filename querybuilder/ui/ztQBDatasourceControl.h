#pragma once

// The window of a data source on the canvas: a caption bar (icon, caption, close, collapse
// and, for a derived table, show-sub-query buttons) over the check list of the object's
// fields. Checking a row puts the field into the select list, dragging a row onto a row of
// another window links the two fields. Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/ui/ztQBControls.h"

#include <QPointer>

class QGraphicsProxyWidget;
class QGraphicsView;
class QGraphicsSceneMouseEvent;

namespace Qb {

class TztDatasource;
class TztQueryBuilder;
class TztQBDragData;
class TztQueryBuilderDataSourceControl;
class TztMetadataRelation;

class TztQueryBuilderDatasourceFieldsList : public TztCheckListBox
{
public:
    explicit TztQueryBuilderDatasourceFieldsList(TztQueryBuilderDataSourceControl *window);
    TztQueryBuilderDataSourceControl *Window() const { return m_window; }
    void DrawItem(QPainter *painter, int index, const QRect &rect, bool selected) override;
    /// The type column's text of a field ("varchar(20)" written as FieldTypeCase says).
    QString TypeText(const TztMetadataField *field) const;
    /// Toggles the check box of a row as a click on it does.
    void ClickCheck(int row);
    /// Adds the selected row's field again (a double click beyond the check box).
    void AddSelectedField();
    bool Loading = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TztQueryBuilderDataSourceControl *m_window;
    QPoint m_pressPos{-1, -1};
};

class TztQueryBuilderDataSourceControl : public TztDataSourceControlBase,
                                         public IztDatasourceControl,
                                         public IztAttachableControl
{
    Q_OBJECT
public:
    /// What the caption bar has at a point.
    enum THit { htNowhere, htCaption, htClose, htMinimize, htMaximize, htMenu };

    explicit TztQueryBuilderDataSourceControl(TztDatasource *datasource);
    ~TztQueryBuilderDataSourceControl() override;
    TztDatasource *Datasource() const { return m_datasource; }
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    TztQueryBuilderDatasourceFieldsList *FieldsList() const { return m_list; }
    /// The model object is going away: nothing calls it any more.
    void Detach() { m_datasource = nullptr; }

    void UpdateControl(TztQueryBuilderControlOwner *owner) override;
    void LoadFields(TztBaseSQLContext *context, TztMetadataFieldsList *fields) override;
    void SetCheckedFields(const std::vector<TztMetadataField *> &fields) override;
    QString GetCaption() const override { return m_caption; }
    void SetCaption(const QString &text) override;
    bool GetFieldRect(const TSQLQualifiedName *fieldName, QRect &rect) override;
    void AutofitHeight() override;
    QRect GetBounds() const override;
    QRect SetBounds(const QRect &bounds) override;
    void Detach(TztQueryBuilderControlOwner *owner) override;
    void Attach(TztQueryBuilderControlOwner *owner) override;

    void AutofitSize();
    /// The height of the collapsed window (caption and one row).
    int MinHeight() const;
    bool IsCollapsed() const;
    /// Collapses an expanded window, expands a collapsed one.
    void ToggleCollapsed();
    /// The caption bar's parts, in window coordinates.
    QRectF GetButtonRect(int index, int extra = 0) const;
    QRectF GetIconRect() const;
    THit HitTestCaption(const QPointF &pos) const;
    /// The snap grid of moves (0 for none).
    int GridSize() const;
    /// Deletes the data source as the close button and the Delete key do.
    void DeleteDatasource();
    /// Brings the window to the front and focuses its list.
    void ActivateWindow();
    /// The window under a viewport point of \a view, nil for none.
    static TztQueryBuilderDataSourceControl *WindowAt(QGraphicsView *view, const QPoint &pos);
    /// Whether a dragged field may be dropped at \a scenePos; \a relation gets the metadata
    /// relation of the two fields.
    bool FieldDragOver(const TztQBDragData *drag, const QPointF &scenePos,
                       TztMetadataRelation **relation = nullptr);
    /// Links the dragged field to the row at \a scenePos; false when refused.
    bool FieldDrop(const TztQBDragData *drag, const QPointF &scenePos);
    /// The row at a scene point (-1 for none).
    int RowAt(const QPointF &scenePos) const;
    /// Every link control ending at this window recomputes its position.
    void MovedOrScrolled();

    void PaintNonClient(QPainter *painter) override;
    Qt::WindowFrameSection HitTestNonClient(const QPointF &pos,
                                            Qt::WindowFrameSection defaultCode) const override;
    void setGeometry(const QRectF &rect) override;

protected:
    bool windowFrameEvent(QEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    /// A release on the caption bar: the button's action; false when none was pushed.
    bool CaptionRelease(QGraphicsSceneMouseEvent *mouse);
    void PopupMenu(const QPoint &globalPos);
    void DrawButton(QPainter *painter, const QRectF &rect, int glyph, THit hit) const;
    TztDatasource *m_datasource;
    TztQueryBuilder *m_queryBuilder;
    QString m_caption;
    TztQueryBuilderDatasourceFieldsList *m_list;
    QGraphicsProxyWidget *m_proxy;
    int m_savedHeight = 0;
    bool m_userMove = false;
    THit m_hot = htNowhere;
    THit m_pushed = htNowhere;
};

} // namespace Qb
