#pragma once

// Thin bases over Qt's widgets from which the query-builder control builds its parts (the
// splitters, trees, the field list of a data-source window, the sub-query tabs, the
// select-list grid and the data-source windows on the canvas), and the drawing routines the
// grid and the data-source windows share: a check box in three states, text extent and
// output, a background fill. Used on the GUI thread only.

#include <QGraphicsWidget>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

class QPainter;

namespace Qb {

class TztMetadataField;

/// A splitter bound to one panel it can collapse and restore. The panel's size is its size
/// in the splitter (its width for left and right panels, its height for a bottom one).
class TztSplitterBase : public QSplitter
{
public:
    explicit TztSplitterBase(QWidget *parent = nullptr);

    /// Binds the panel as the splitter's first widget, left to right.
    void AttachToLeftPanel(QWidget *panel);
    /// Binds the panel as the splitter's last widget, left to right.
    void AttachToRightPanel(QWidget *panel);
    /// Binds the panel as the splitter's last widget, top to bottom.
    void AttachToBottomPanel(QWidget *panel);
    QWidget *BoundPanel() const { return m_panel; }
    /// The width of the handle (the splitter's own size across).
    void SetSplitterSize(int size);
    /// Saves the panel's size and makes it 0 (nothing when it is 0 already).
    void CollapsePanel();
    /// Gives a panel of size 0 its saved size, or 30 when none was saved.
    void RestorePanel();
    int PanelSize() const;
    int SavedSize() const { return m_savedSize; }

private:
    void SetPanelSize(int size);
    QPointer<QWidget> m_panel;
    int m_savedSize = 0;
};

/// A tree whose selection stays visible, whose labels are not edited in place and that
/// selects on a right click; nodes carry a data pointer.
class TztTreeViewBase : public QTreeWidget
{
public:
    explicit TztTreeViewBase(QWidget *parent = nullptr);
    void BeginUpdate();
    void EndUpdate();
    int GetNodeCount() const;
    QTreeWidgetItem *GetFirstNode() const;
    /// A new last child of \a parent (the top level for nil) with an empty text.
    QTreeWidgetItem *AddChildNode(QTreeWidgetItem *parent, void *data);
    static void *NodeData(const QTreeWidgetItem *node);
    QString GetNodeText(const QTreeWidgetItem *node) const;
    void SetNodeText(QTreeWidgetItem *node, const QString &text);
    /// Whether the client point lies on a node's item.
    bool IsOnItemAt(int x, int y) const;

private:
    int m_updateCount = 0;
};

/// A check list: items with a check box in front, drawn by DrawItem (the field list of a
/// data-source window draws its items). A double click on the check box column only toggles;
/// right of it the double click is handled as usual.
class TztCheckListBox : public QListWidget
{
public:
    explicit TztCheckListBox(QWidget *parent = nullptr);

    /// Draws one item; the base draws the check box and the caption.
    virtual void DrawItem(QPainter *painter, int index, const QRect &rect, bool selected);
    /// The height that shows all items: count * item height + 2 * frame width + 4.
    int GetContentHeight() const;
    int ItemHeight() const;
    QListWidgetItem *AddField(const QString &caption, TztMetadataField *field);
    static TztMetadataField *FieldOf(const QListWidgetItem *item);
    virtual QObject *ResolveDragSource(QObject *source) { return source; }
    /// Double clicks handled (right of the check box column).
    int HandledDoubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

/// The sub-query tabs; tabs are painted in the tab colour.
class TztPageControlBase : public QTabWidget
{
public:
    explicit TztPageControlBase(QWidget *parent = nullptr);
    QColor TabColor() const { return m_tabColor; }
    void SetTabColor(const QColor &color);
    /// The border width the query builder reserves around its panels.
    static int GetFrameWidth() { return 4; }

private:
    QColor m_tabColor;
};

/// A grid whose cells are text a subclass gives and takes (GetCellText / SetCellText); its
/// editor offers the cell's pick list.
class TztDrawGridBase : public QTableView
{
public:
    explicit TztDrawGridBase(QWidget *parent = nullptr);
    ~TztDrawGridBase() override;
    void SetGridSize(int columns, int rows);
    int ColCount() const;
    int RowCount() const;
    /// The first \a rows rows are fixed: row 0 is shown as the column header (0 or 1).
    void SetFixedRows(int rows);
    int FixedRows() const { return m_fixedRows; }
    /// The model index of a grid cell (invalid for a fixed row) and the grid row of an index.
    QModelIndex CellIndex(int column, int row) const;
    int GridRow(const QModelIndex &index) const { return index.row() + m_fixedRows; }
    /// Whether a cell takes the editor; true in the base.
    virtual bool CanEditCell(int column, int row) const;
    virtual QString GetCellText(int column, int row) const;
    virtual void SetCellText(int column, int row, const QString &text);
    virtual void GetPickListItems(int column, int row, QStringList &list) const;
    /// Tells the view that the texts changed.
    void RefreshCells();

private:
    class Model;
    class Delegate;
    Model *m_model;
    int m_fixedRows = 0;
};

/// The window of one data source on the canvas: a window-style graphics widget that paints
/// and hit-tests its own frame and caption bar.
class TztDataSourceControlBase : public QGraphicsWidget
{
public:
    explicit TztDataSourceControlBase(QGraphicsItem *parent = nullptr);
    /// Paints the frame and caption bar; empty in the base.
    virtual void PaintNonClient(QPainter *painter);
    void PaintNonClientToDC(QPainter *painter) { PaintNonClient(painter); }
    /// The frame section at a point; the base answers \a defaultCode.
    virtual Qt::WindowFrameSection HitTestNonClient(const QPointF &pos,
                                                    Qt::WindowFrameSection defaultCode) const;
    /// Repaints the frame only.
    void RedrawFrame();
    /// The caption bar in window coordinates.
    QRectF GetCaptionRect() const;
    /// The scene asks here; the answer is HitTestNonClient's.
    Qt::WindowFrameSection windowFrameSectionAt(const QPointF &pos) const override;

protected:
    void paintWindowFrame(QPainter *painter, const QStyleOptionGraphicsItem *option,
                          QWidget *widget) override;
};

// ---- drawing routines ----------------------------------------------------------------------

/// The size of the style's check box, measured once per process.
QSize GetCheckBoxSize();
/// A check box (state 0 unchecked, 1 checked, 2 grayed) centred in \a rect and clipped to it.
void DrawCheckBox(QPainter *painter, const QRect &rect, int state, bool enabled);
/// The size of \a text in the painter's font (0 x 0 for an empty text).
QSize GetWideTextExtent(QPainter *painter, const QString &text);
/// Draws \a text at (x, y) (its top left) clipped to \a rect; the background is filled with
/// the painter's brush unless it is clear. Right to left: x moves right by the text width + 1.
void DrawWideText(QPainter *painter, const QRect &rect, int x, int y, const QString &text);
/// Fills \a rect with the painter's brush unless it is clear.
void FillTextRect(QPainter *painter, const QRect &rect);

} // namespace Qb
