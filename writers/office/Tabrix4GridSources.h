#pragma once

// The record sources that come from a program's views, as item models of QtCore so that the
// writers need no widget library: a list with columns (TTabrixListView), a grid over a data
// set whose columns each show one field (TTabrixDBGrid), and a grid of texts whose first
// rows are fixed caption rows (TTabrixStringGrid). A view shows them through any item view;
// an export component reads them through the record-source operations of Tabrix4Common.
//
// Ownership: none of them owns what it shows but its own texts; the grid never owns its
// data set.
// Threads: a source belongs to the thread that fills and exports it.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <vector>

class TDataSet;
class TField;

namespace Office {

/// A list of items in columns: column 0 shows each item's caption, column c its sub-item
/// c-1. The selected item is the one an export stands on.
class TTabrixListView : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TTabrixListView(QObject *parent = nullptr);
    ~TTabrixListView() override;

    void AddColumn(const QString &caption);
    /// Appends an item; missing sub-items are empty.
    void AddItem(const QString &caption, const QStringList &subItems = {});
    void Clear();

    int ItemCount() const { return int(m_items.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    QString ColumnCaption(int column) const;
    /// The text of \a item in \a column; empty outside the list.
    QString ItemText(int item, int column) const;

    /// The selected item, -1 for none.
    int Selected() const { return m_selected; }
    /// Selects \a item; a position outside the list selects none.
    void SetSelected(int item);

    /// Updates of the items nest; a view may hold its repaints while UpdateCount is above 0.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { m_updateCount = qMax(0, m_updateCount - 1); }
    int UpdateCount() const { return m_updateCount; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList m_columns;
    std::vector<QStringList> m_items;   ///< caption, then the sub-items
    int m_selected = -1;
    int m_updateCount = 0;
};

/// One column of a data-aware grid: the field it shows and its title (the field's label
/// when empty).
struct TTabrixGridColumn
{
    QString FieldName;
    QString Title;
};

/// A grid over the current record of a data set: each column shows one field, found by name
/// when read. The data set is a cursor that reads forward, so the grid has one row, the
/// record the data set stands on (none when it is closed or past its end).
class TTabrixDBGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TTabrixDBGrid(QObject *parent = nullptr);
    ~TTabrixDBGrid() override;

    /// The data set of the grid's data source; not owned.
    TDataSet *DataSet = nullptr;
    void AddColumn(const QString &fieldName, const QString &title = QString());
    int ColumnCount() const { return int(m_columns.size()); }
    const TTabrixGridColumn &Column(int column) const { return m_columns.at(size_t(column)); }
    /// The field of \a column in the data set; nullptr when either is missing.
    TField *ColumnField(int column) const;
    /// The column's title, else the field's label, else its name.
    QString ColumnTitle(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<TTabrixGridColumn> m_columns;
};

/// A grid of texts. The first FixedRows rows are fixed (captions); the current row is the
/// one an export stands on.
class TTabrixStringGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    TTabrixStringGrid(int columns, int rows, int fixedRows = 1, QObject *parent = nullptr);
    ~TTabrixStringGrid() override;

    int ColCount() const { return m_columns; }
    int RowCount() const { return int(m_cells.size()); }
    int FixedRows() const { return m_fixedRows; }
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString &text);

    int Row() const { return m_row; }
    /// Makes \a row current, kept within the rows.
    void SetRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value,
                 int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int m_columns;
    int m_fixedRows;
    std::vector<QStringList> m_cells;   ///< per row, ColCount texts
    int m_row;
};

} // namespace Office
