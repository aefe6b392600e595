/*
 * Serves a list, a data-set grid and a text grid to item views, through the table-model overrides,
 * and to direct callers, through the plain accessors those overrides use. The list and the text
 * grid store their texts and announce changes of them to attached views; the data-set grid stores
 * only its column descriptions and looks fields up by name when read. The text and width accessors
 * here answer a position outside the model with empty text or 0, so callers need no range check
 * for them.
 */
#include "writers/office/Tabrix4GridSources.h"

#include "core/meta/DataSet.h"

namespace Office {

TTabrixControl::~TTabrixControl() = default;

// ---- TTabrixListView ----

TTabrixListView::TTabrixListView(QObject *parent) : QAbstractTableModel(parent) {}
TTabrixListView::~TTabrixListView() = default;

void TTabrixListView::AddColumn(const QString &caption, int width)
{
    // The position is the count before the append: with 2 columns, both bounds are 2. Qt needs
    // this call before the data changes and the end call after it, or attached views lose step
    // with the model.
    beginInsertColumns({}, ColumnCount(), ColumnCount());
    m_columns << caption;
    m_widths.push_back(width);
    endInsertColumns();
}

int TTabrixListView::ColumnWidth(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_widths[size_t(column)] : 0;
}

void TTabrixListView::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < ColumnCount())
        m_widths[size_t(column)] = width;
}

void TTabrixListView::AddItem(const QString &caption, const QStringList &subItems)
{
    beginInsertRows({}, ItemCount(), ItemCount());
    // The caption becomes element 0, so a column number indexes the stored list directly:
    // AddItem("A", {"B"}) reads "A" in column 0, "B" in column 1 and nothing in column 2.
    m_items.push_back(QStringList{caption} + subItems);
    endInsertRows();
}

void TTabrixListView::Clear()
{
    beginResetModel();
    m_items.clear();
    // The selection is a position and would point at no item once the list is empty. Columns and
    // their widths stay.
    m_selected = -1;
    endResetModel();
}

QString TTabrixListView::ColumnCaption(int column) const { return m_columns.value(column); }

QString TTabrixListView::ItemText(int item, int column) const
{
    if (item < 0 || item >= ItemCount())
        return QString();
    return m_items[size_t(item)].value(column);
}

void TTabrixListView::SetSelected(int item)
{
    m_selected = item >= 0 && item < ItemCount() ? item : -1;
}

int TTabrixListView::rowCount(const QModelIndex &parent) const
{
    // Views also ask for the children of a cell; a table has none, so a valid parent counts 0.
    return parent.isValid() ? 0 : ItemCount();
}

int TTabrixListView::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TTabrixListView::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return ItemText(index.row(), index.column());
}

QVariant TTabrixListView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnCaption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- TTabrixDBGrid ----

TTabrixDBGrid::TTabrixDBGrid(QObject *parent) : QAbstractTableModel(parent) {}
TTabrixDBGrid::~TTabrixDBGrid() = default;

void TTabrixDBGrid::AddColumn(const QString &fieldName, const QString &title, int width)
{
    beginInsertColumns({}, ColumnCount(), ColumnCount());
    m_columns.push_back({fieldName, title, width});
    endInsertColumns();
}

TField *TTabrixDBGrid::ColumnField(int column) const
{
    if (!DataSet || column < 0 || column >= ColumnCount())
        return nullptr;
    // Looked up on each call, so no field pointer is kept between reads.
    return DataSet->FindField(m_columns[size_t(column)].FieldName);
}

QString TTabrixDBGrid::ColumnTitle(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return QString();
    const TTabrixGridColumn &c = m_columns[size_t(column)];
    if (!c.Title.isEmpty())
        return c.Title;
    // Without a data set or a matching field the header still shows the column's own FieldName.
    const TField *field = ColumnField(column);
    return field && !field->DisplayLabel.isEmpty() ? field->DisplayLabel : c.FieldName;
}

int TTabrixDBGrid::rowCount(const QModelIndex &parent) const
{
    // The order matters: a missing data set ends the test first, and a closed one is not asked for
    // Eof.
    return !parent.isValid() && DataSet && DataSet->Active() && !DataSet->Eof() ? 1 : 0;
}

int TTabrixDBGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TTabrixDBGrid::data(const QModelIndex &index, int role) const
{
    // An index made earlier can outlast the record it pointed at, so the row count is asked again
    // before a field is read.
    if (!index.isValid() || index.row() != 0 || rowCount() == 0
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    TField *field = ColumnField(index.column());
    if (!field || field->IsNull())
        return QVariant();
    return field->AsString();
}

QVariant TTabrixDBGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- TTabrixStringGrid ----

TTabrixStringGrid::TTabrixStringGrid(int columns, int rows, int fixedRows, QObject *parent)
    : QAbstractTableModel(parent),
      m_columns(qMax(0, columns)),
      m_fixedRows(qBound(0, fixedRows, qMax(0, rows))),
      m_widths(size_t(m_columns), TTabrixGridColumn::DefaultWidth),
      m_cells(size_t(qMax(0, rows)), QStringList(m_columns, QString())),
      m_row(m_fixedRows)
{
}

TTabrixStringGrid::~TTabrixStringGrid() = default;

QString TTabrixStringGrid::Cell(int column, int row) const
{
    if (row < 0 || row >= RowCount())
        return QString();
    return m_cells[size_t(row)].value(column);
}

void TTabrixStringGrid::SetCell(int column, int row, const QString &text)
{
    // The column is checked here because operator[] below does not do so, while Cell can rely on
    // value().
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columns)
        return;
    m_cells[size_t(row)][column] = text;
    // index() takes the row first, the reverse of Cell and SetCell.
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

int TTabrixStringGrid::ColWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[size_t(column)] : 0;
}

void TTabrixStringGrid::SetColWidth(int column, int width)
{
    if (column >= 0 && column < m_columns)
        m_widths[size_t(column)] = width;
}

// Clamps instead of deselecting as the list does: with 5 rows, 9 becomes 4 and -1 becomes 0. A
// fixed row can become current, and a grid without rows keeps 0.
void TTabrixStringGrid::SetRow(int row) { m_row = qBound(0, row, qMax(0, RowCount() - 1)); }

int TTabrixStringGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int TTabrixStringGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TTabrixStringGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return Cell(index.column(), index.row());
}

bool TTabrixStringGrid::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // SetCell emits dataChanged, so it is not emitted again here.
    SetCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags TTabrixStringGrid::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

} // namespace Office
