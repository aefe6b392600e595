#pragma once

// The record sources that come from a program's views, as item models of QtCore so that the
// writers need no widget library: a list with columns (TTabrixListView), a grid over a data
// set whose columns each show one field (TTabrixDBGrid), and a grid of texts whose first
// rows are fixed caption rows (TTabrixStringGrid). A view shows them through any item view;
// an export component reads them through the record-source operations of Tabrix4Common.
// Each keeps what its control would hold for the column widths of an export: the pixel width
// of every column and a canvas that measures texts in the font of the view showing it.
//
// Ownership: none of them owns what it shows but its own texts; the grid never owns its
// data set.
// Threads: a source belongs to the thread that fills and exports it.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class TDataSet;
class TField;

namespace Office {

/// What the column widths of an export read from the control a source stands for: the
/// canvas on which texts are measured (TextWidthInControl). The sources are QtCore models, so
/// the program that shows one in a view hands it the view's measure:
///     source.Canvas = [view](const QString &text) {
///         return view ? view->fontMetrics().horizontalAdvance(text) : 0; };   // a QPointer
/// A source shown nowhere (the console program, the automation library, the service) has no
/// canvas, and a text counts 8 pixels a character, so those exports never depend on fonts.
class TTabrixControl
{
public:
    virtual ~TTabrixControl();
    /// The width in pixels of a text in the control's font; 0 while the view cannot measure.
    /// Empty: the control has no canvas.
    std::function<int(const QString &text)> Canvas;
};

/// A list of items in columns: column 0 shows each item's caption, column c its sub-item
/// c-1. The selected item is the one an export stands on.
class TTabrixListView : public QAbstractTableModel, public TTabrixControl
{
    Q_OBJECT
public:
    /// The pixel width of a column added without one.
    static constexpr int DefaultColumnWidth = 50;

    explicit TTabrixListView(QObject *parent = nullptr);
    ~TTabrixListView() override;

    void AddColumn(const QString &caption, int width = DefaultColumnWidth);
    /// Appends an item; missing sub-items are empty.
    void AddItem(const QString &caption, const QStringList &subItems = {});
    void Clear();

    int ItemCount() const { return int(m_items.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    QString ColumnCaption(int column) const;
    /// The pixel width of \a column; 0 outside the columns.
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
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
    std::vector<int> m_widths;          ///< per column, in pixels
    std::vector<QStringList> m_items;   ///< caption, then the sub-items
    int m_selected = -1;
    int m_updateCount = 0;
};

/// One column of a data-aware grid: the field it shows, its title (the field's label when
/// empty) and its width in pixels.
struct TTabrixGridColumn
{
    /// The pixel width of a grid column added without one.
    static constexpr int DefaultWidth = 64;

    QString FieldName;
    QString Title;
    int Width = DefaultWidth;
};

/// A grid over the current record of a data set: each column shows one field, found by name
/// when read. The data set is a cursor that reads forward, so the grid has one row, the
/// record the data set stands on (none when it is closed or past its end).
class TTabrixDBGrid : public QAbstractTableModel, public TTabrixControl
{
    Q_OBJECT
public:
    explicit TTabrixDBGrid(QObject *parent = nullptr);
    ~TTabrixDBGrid() override;

    /// The data set of the grid's data source; not owned.
    TDataSet *DataSet = nullptr;
    void AddColumn(const QString &fieldName, const QString &title = QString(),
                   int width = TTabrixGridColumn::DefaultWidth);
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
/// one an export stands on. Every column starts TTabrixGridColumn::DefaultWidth pixels wide.
class TTabrixStringGrid : public QAbstractTableModel, public TTabrixControl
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
    /// The pixel width of \a column; 0 outside the columns.
    int ColWidth(int column) const;
    void SetColWidth(int column, int width);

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
    std::vector<int> m_widths;          ///< per column, in pixels
    std::vector<QStringList> m_cells;   ///< per row, ColCount texts
    int m_row;
};

} // namespace Office
