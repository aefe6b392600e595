/*
 * Base widgets for the query builder: a splitter with one collapsible panel, a tree and a check
 * list whose items carry pointers, a tab control with a tab colour, a cell grid and a graphics
 * window with a custom frame. The list and the grid pull their content through helpers, the list's
 * delegate calling back into DrawItem and the grid's model asking the grid for the text of a cell.
 * The grid counts its fixed rows as rows, while its model leaves them out, so row numbers are
 * converted between the two. The drawing routines at the end share one check box size, which the
 * list also uses for its row height and hit test.
 */
#include "querybuilder/ui/ztQBControls.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace Qb {

// ---- splitter -----------------------------------------------------------------------------

TztSplitterBase::TztSplitterBase(QWidget *parent) : QSplitter(parent)
{
    setChildrenCollapsible(true);
}

// Inserts the panel at index 0, which puts it before whatever the splitter already holds; the
// right and bottom variants append instead. The panel is remembered, and the size, collapse and
// restore methods act on the one attached last.
void TztSplitterBase::AttachToLeftPanel(QWidget *panel)
{
    setOrientation(Qt::Horizontal);
    insertWidget(0, panel);
    m_panel = panel;
}

void TztSplitterBase::AttachToRightPanel(QWidget *panel)
{
    setOrientation(Qt::Horizontal);
    addWidget(panel);
    m_panel = panel;
}

void TztSplitterBase::AttachToBottomPanel(QWidget *panel)
{
    setOrientation(Qt::Vertical);
    addWidget(panel);
    m_panel = panel;
}

void TztSplitterBase::SetSplitterSize(int size)
{
    setHandleWidth(size);
}

// Gives 0 both for a collapsed panel and when no panel is attached or it has left the splitter, so
// callers cannot tell these apart by the result.
int TztSplitterBase::PanelSize() const
{
    const int i = m_panel ? indexOf(m_panel) : -1;
    return i < 0 ? 0 : sizes().value(i);
}

void TztSplitterBase::SetPanelSize(int size)
{
    const int i = m_panel ? indexOf(m_panel) : -1;
    if (i < 0)
        return;
    QList<int> s = sizes();
    // The other panels take up (or give) the difference, so the total stays.
    const int delta = s[i] - size;
    s[i] = size;
    // The whole difference goes to the first other widget. With sizes 200 and 600 and the panel at
    // index 0, a new size of 30 gives a delta of 170 and the sizes 30 and 770. The qMax keeps that
    // neighbour from going below 0 when the panel asks for more than it has.
    for (int j = 0; j < s.size(); ++j) {
        if (j != i) {
            s[j] = qMax(0, s[j] + delta);
            break;
        }
    }
    setSizes(s);
}

// The size is saved before the panel shrinks to 0. A second call returns early, otherwise it would
// overwrite the saved size with 0 and RestorePanel would lose the old width.
void TztSplitterBase::CollapsePanel()
{
    const int size = PanelSize();
    if (size == 0)
        return;
    m_savedSize = size;
    SetPanelSize(0);
}

void TztSplitterBase::RestorePanel()
{
    if (PanelSize() != 0)
        return;
    // 30 pixels is the fallback for a panel that is at size 0 without ever having been collapsed
    // through CollapsePanel.
    SetPanelSize(m_savedSize > 0 ? m_savedSize : 30);
}

// ---- tree ---------------------------------------------------------------------------------

TztTreeViewBase::TztTreeViewBase(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt keeps the selection visible without focus and selects on any mouse button.
}

// Calls may nest: painting stops at the first BeginUpdate and resumes at the EndUpdate that brings
// the count back to 0. Each call therefore needs its partner, or the tree stays frozen.
void TztTreeViewBase::BeginUpdate()
{
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TztTreeViewBase::EndUpdate()
{
    // The test for a positive count makes a surplus EndUpdate harmless, as the count cannot go
    // negative and upset the next pair.
    if (m_updateCount > 0 && --m_updateCount == 0)
        setUpdatesEnabled(true);
}

int TztTreeViewBase::GetNodeCount() const
{
    int count = 0;
    // The iterator visits items of every depth, inside collapsed branches too, so this is the size
    // of the whole tree and not of its top level. It takes a non-const tree, hence the cast,
    // though nothing is changed.
    for (QTreeWidgetItemIterator it(const_cast<TztTreeViewBase *>(this)); *it; ++it)
        ++count;
    return count;
}

QTreeWidgetItem *TztTreeViewBase::GetFirstNode() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

QTreeWidgetItem *TztTreeViewBase::AddChildNode(QTreeWidgetItem *parent, void *data)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    // The pointer is stored as an integer in the item's user role and read back by NodeData. The
    // item does not own what it points to, so the data has to outlive the node or at least its
    // last use through NodeData.
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    return node;
}

void *TztTreeViewBase::NodeData(const QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<void *>(node->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

QString TztTreeViewBase::GetNodeText(const QTreeWidgetItem *node) const
{
    return node ? node->text(0) : QString();
}

void TztTreeViewBase::SetNodeText(QTreeWidgetItem *node, const QString &text)
{
    if (node)
        node->setText(0, text);
}

// Takes viewport coordinates. indexAt also finds a row when the point lies in the indentation
// before the item, so the second test against the item's own rectangle rules that area out.
bool TztTreeViewBase::IsOnItemAt(int x, int y) const
{
    const QModelIndex index = indexAt(QPoint(x, y));
    return index.isValid() && visualRect(index).contains(QPoint(x, y));
}

// ---- check list ---------------------------------------------------------------------------

namespace {

// Hands painting and row height back to the list, so that DrawItem and ItemHeight decide both in
// one place. The list is also its parent and deletes it.
class TCheckListDelegate : public QStyledItemDelegate
{
public:
    explicit TCheckListDelegate(TztCheckListBox *list) : QStyledItemDelegate(list), m_list(list)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_list->DrawItem(painter, index.row(), option.rect,
                         option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), m_list->ItemHeight());
    }

private:
    TztCheckListBox *m_list;
};

} // namespace

TztCheckListBox::TztCheckListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new TCheckListDelegate(this));
    // Lets the view measure one item and use that height for the rest, which holds because
    // ItemHeight does not depend on the item.
    setUniformItemSizes(true);
}

// Room for the taller of text and check box plus 2 pixels: a font height of 15 and a box of 13
// give 17.
int TztCheckListBox::ItemHeight() const
{
    return qMax(fontMetrics().height() + 2, GetCheckBoxSize().height() + 2);
}

void TztCheckListBox::DrawItem(QPainter *painter, int index, const QRect &rect, bool selected)
{
    QListWidgetItem *it = item(index);
    if (!it)
        return;
    painter->save();
    if (selected)
        painter->fillRect(rect, palette().highlight());
    const QSize box = GetCheckBoxSize();
    // Translates Qt's check state to the numbers DrawCheckBox expects: 1 checked, 2 partly
    // checked, 0 unchecked.
    const int state = it->checkState() == Qt::Checked         ? 1
                      : it->checkState() == Qt::PartiallyChecked ? 2
                                                               : 0;
    // The box gets a column as wide as itself and as high as the row, in which DrawCheckBox
    // centres it. The text then starts 2 pixels to the right of that column.
    DrawCheckBox(painter, QRect(rect.left(), rect.top(), box.width(), rect.height()), state,
                 isEnabled());
    painter->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    painter->drawText(rect.adjusted(box.width() + 2, 0, 0, 0), Qt::AlignVCenter, it->text());
    painter->restore();
}

// The height at which the rows fit without scrolling: five rows of 17 with a frame width of 1 give
// 85 + 2 + 4 = 91.
int TztCheckListBox::GetContentHeight() const
{
    return count() * ItemHeight() + 2 * frameWidth() + 4;
}

// Passing the list to the item's constructor already appends it, so no addItem call follows. The
// field travels as an integer in the user role, is read back by FieldOf and is not owned by the
// item.
QListWidgetItem *TztCheckListBox::AddField(const QString &caption, TztMetadataField *field)
{
    auto *it = new QListWidgetItem(caption, this);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(field)));
    return it;
}

TztMetadataField *TztCheckListBox::FieldOf(const QListWidgetItem *item)
{
    return item ? reinterpret_cast<TztMetadataField *>(item->data(Qt::UserRole).value<quintptr>())
                : nullptr;
}

void TztCheckListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on the check box itself only toggles: it is not passed on.
    if (event->button() == Qt::LeftButton
        && event->position().toPoint().x() <= GetCheckBoxSize().width())
        return;
    // Counted before the base class handles the event, so code that reacts to its double click
    // signals already sees the new number.
    ++HandledDoubleClicks;
    QListWidget::mouseDoubleClickEvent(event);
}

// ---- tabs ---------------------------------------------------------------------------------

TztPageControlBase::TztPageControlBase(QWidget *parent) : QTabWidget(parent) {}

void TztPageControlBase::SetTabColor(const QColor &color)
{
    if (color == m_tabColor)
        return;
    m_tabColor = color;
    QPalette p = tabBar()->palette();
    // Both roles are set because styles differ in which of them they use for the tab bar's
    // background.
    p.setColor(QPalette::Button, color);
    p.setColor(QPalette::Window, color);
    tabBar()->setPalette(p);
    update();
}

// ---- grid ---------------------------------------------------------------------------------

class TztDrawGridBase::Model : public QAbstractTableModel
{
public:
    explicit Model(TztDrawGridBase *grid) : QAbstractTableModel(grid), m_grid(grid) {}
    int rowCount(const QModelIndex &parent) const override
    {
        // Fixed rows are not model rows: 5 grid rows with 1 fixed row give 4 model rows. The qMax
        // covers a grid with fewer rows than fixed ones.
        return parent.isValid() ? 0 : qMax(0, Rows - m_grid->FixedRows());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : Columns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_grid->GetCellText(index.column(), m_grid->GridRow(index));
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Grid row 0 appears as the horizontal header when there is at least one fixed row;
        // otherwise Qt's default column numbers are used.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_grid->FixedRows() > 0)
            return m_grid->GetCellText(section, 0);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // Writes through the grid, which keeps the text; the model has no copy of its own.
        // dataChanged then makes the view ask for it again.
        m_grid->SetCellText(index.column(), m_grid->GridRow(index), value.toString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (m_grid->CanEditCell(index.column(), m_grid->GridRow(index)))
            f |= Qt::ItemIsEditable;
        return f;
    }
    /// All anew: the fixed rows changed, so every row maps to another index.
    void Reset(int columns, int rows)
    {
        beginResetModel();
        Columns = columns;
        Rows = rows;
        endResetModel();
    }
    /// Rows and columns added or taken at the ends. Not a reset: a cell's text is often set
    /// from its own editor while the view commits it, and a reset in the middle of that would
    /// leave the view closing an editor it no longer knows.
    void Resize(int columns, int rows)
    {
        // Works in model rows, without the fixed ones. Going from 5 to 3 grid rows with 1 fixed
        // row means 4 to 2 model rows, so model rows 2 to 3 are announced as removed. Rows changes
        // between the begin and end calls, as Qt requires, so that the view sees counts that match
        // the announcement.
        const int fixed = m_grid->FixedRows();
        const int oldRows = qMax(0, Rows - fixed);
        const int newRows = qMax(0, rows - fixed);
        if (newRows < oldRows) {
            beginRemoveRows(QModelIndex(), newRows, oldRows - 1);
            Rows = rows;
            endRemoveRows();
        } else if (newRows > oldRows) {
            beginInsertRows(QModelIndex(), oldRows, newRows - 1);
            Rows = rows;
            endInsertRows();
        }
        // Needed when the number of model rows stays the same although the grid's does not: from 0
        // to 1 rows with 1 fixed row both give 0 model rows, and neither branch above stores the
        // new value.
        Rows = rows;
        if (columns < Columns) {
            beginRemoveColumns(QModelIndex(), columns, Columns - 1);
            Columns = columns;
            endRemoveColumns();
        } else if (columns > Columns) {
            beginInsertColumns(QModelIndex(), Columns, columns - 1);
            Columns = columns;
            endInsertColumns();
        }
    }
    // The caller has to make sure there is at least one column, as the last column is computed as
    // Columns - 1. Rows may be missing when the grid holds nothing but fixed ones, and then just
    // the header is announced.
    void Refresh()
    {
        const int rows = rowCount(QModelIndex());
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, Columns - 1));
        emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
    }
    int Columns = 0;
    int Rows = 0;

private:
    TztDrawGridBase *m_grid;
};

/// The in-place editor: an editable combo box holding the cell's pick list.
class TztDrawGridBase::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(TztDrawGridBase *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        QStringList items;
        m_grid->GetPickListItems(index.column(), index.row(), items);
        box->addItems(items);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The box is editable, so a cell text that is not in the pick list is still shown and can
        // be kept.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // Goes through the model and not straight to the grid, so that SetCellText is followed by
        // the dataChanged signal.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    TztDrawGridBase *m_grid;
};

TztDrawGridBase::TztDrawGridBase(QWidget *parent) : QTableView(parent), m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new Delegate(this));
}

TztDrawGridBase::~TztDrawGridBase() = default;

void TztDrawGridBase::SetGridSize(int columns, int rows)
{
    m_model->Resize(columns, rows);
}

int TztDrawGridBase::ColCount() const
{
    return m_model->Columns;
}

int TztDrawGridBase::RowCount() const
{
    return m_model->Rows;
}

// Uses a full reset, unlike SetGridSize, so selection and an open editor are lost. It belongs in
// the setup of the grid and not in the handling of an edit.
void TztDrawGridBase::SetFixedRows(int rows)
{
    m_fixedRows = rows;
    m_model->Reset(m_model->Columns, m_model->Rows);
}

// Turns a grid row into a model index: with 1 fixed row, grid row 3 is model row 2. Fixed rows
// live in the header and have no index, so callers must expect an invalid one.
QModelIndex TztDrawGridBase::CellIndex(int column, int row) const
{
    if (row < m_fixedRows)
        return QModelIndex();
    return m_model->index(row - m_fixedRows, column);
}

bool TztDrawGridBase::CanEditCell(int, int) const
{
    return true;
}

QString TztDrawGridBase::GetCellText(int, int) const
{
    return QString();
}

void TztDrawGridBase::SetCellText(int, int, const QString &) {}

void TztDrawGridBase::GetPickListItems(int, int, QStringList &list) const
{
    list.clear();
}

void TztDrawGridBase::RefreshCells()
{
    // Without columns Refresh would announce a range that ends at column -1.
    if (m_model->Rows > 0 && m_model->Columns > 0)
        m_model->Refresh();
}

// ---- data-source window -------------------------------------------------------------------

TztDataSourceControlBase::TztDataSourceControlBase(QGraphicsItem *parent)
    : QGraphicsWidget(parent, Qt::Window)
{
}

void TztDataSourceControlBase::PaintNonClient(QPainter *) {}

Qt::WindowFrameSection TztDataSourceControlBase::HitTestNonClient(
    const QPointF &, Qt::WindowFrameSection defaultCode) const
{
    return defaultCode;
}

void TztDataSourceControlBase::RedrawFrame()
{
    // The frame lies outside the widget's own rect, so its rectangle is passed explicitly to have
    // the caption and borders repainted too.
    update(windowFrameRect());
}

QRectF TztDataSourceControlBase::GetCaptionRect() const
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
    // Example: a frame at (-4, -24) that is 208 wide, with margins of 4 left and right and 24 on
    // top, gives a caption at (0, -24) of 200 by 24.
    getWindowFrameMargins(&left, &top, &right, &bottom);
    const QRectF frame = windowFrameRect();
    // The caption bar is the top margin inside the side frames.
    return QRectF(frame.left() + left, frame.top(), frame.width() - left - right, top);
}

// Replaces Qt's own frame painting altogether. The save and restore keep pen, brush or clip
// changes made in PaintNonClient from reaching whatever is painted next.
void TztDataSourceControlBase::paintWindowFrame(QPainter *painter,
                                                const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    PaintNonClient(painter);
    painter->restore();
}

Qt::WindowFrameSection TztDataSourceControlBase::windowFrameSectionAt(const QPointF &pos) const
{
    // Qt's own answer is worked out first and handed over as the default, so HitTestNonClient has
    // to deal just with the spots it wants to treat differently.
    return HitTestNonClient(pos, QGraphicsWidget::windowFrameSectionAt(pos));
}

// ---- drawing routines ---------------------------------------------------------------------

QSize GetCheckBoxSize()
{
    // Measured once, on the first call, and reused for each row painted or clicked. That first
    // call needs the application object to exist, since the style comes from it.
    static const QSize size = [] {
        QStyle *style = QApplication::style();
        return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth),
                     style->pixelMetric(QStyle::PM_IndicatorHeight));
    }();
    return size;
}

void DrawCheckBox(QPainter *painter, const QRect &rect, int state, bool enabled)
{
    const QSize size = GetCheckBoxSize();
    // Centres the glyph: a box of 13 by 13 in a 13 by 17 cell starts 2 pixels below the top. If
    // the cell is smaller than the box, the clip below cuts off what sticks out.
    QRect glyph(rect.left() + (rect.width() - size.width()) / 2,
                rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
    painter->save();
    painter->setClipRect(glyph.intersected(rect));
    QStyleOptionButton option;
    option.rect = glyph;
    option.state = state == 1 ? QStyle::State_On : state == 2 ? QStyle::State_NoChange
                                                               : QStyle::State_Off;
    option.palette = QApplication::palette();
    // The state flag and the palette group are both needed for a disabled look, as a style may go
    // by either one.
    if (enabled)
        option.state |= QStyle::State_Enabled;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
    painter->restore();
}

QSize GetWideTextExtent(QPainter *painter, const QString &text)
{
    // Empty text has no height either, so nothing is filled for it; the font height alone would
    // give 0 by the line height.
    if (text.isEmpty())
        return QSize(0, 0);
    const QFontMetrics metrics(painter->font());
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void DrawWideText(QPainter *painter, const QRect &rect, int x, int y, const QString &text)
{
    painter->save();
    painter->setClipRect(rect);
    const QSize extent = GetWideTextExtent(painter, text);
    if (painter->layoutDirection() == Qt::RightToLeft)
        x += extent.width() + 1;
    // The background goes first so that the text lands on top of it, and covers just the part of
    // the text's rectangle inside rect.
    FillTextRect(painter, QRect(QPoint(x, y), extent).intersected(rect));
    painter->drawText(QRect(QPoint(x, y), extent), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

// Uses the painter's current brush as the background, so a caller that wants transparent text sets
// Qt::NoBrush.
void FillTextRect(QPainter *painter, const QRect &rect)
{
    if (painter->brush().style() != Qt::NoBrush)
        painter->fillRect(rect, painter->brush());
}

} // namespace Qb
