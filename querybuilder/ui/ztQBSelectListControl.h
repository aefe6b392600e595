#pragma once

// The grid below a canvas that shows and edits a union member's select list: one header row,
// one row per select item, columns for output, expression, aggregate, alias, sorting,
// grouping and the criteria (one column per OR branch). Every edit goes through the query
// builder's OnGridCellChanging and OnGridCellChanged and then to a setter of the select item;
// the grid keeps no query state. Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/ui/ztQBControls.h"

#include <QComboBox>
#include <QPointer>

#include <array>
#include <vector>

class QToolButton;

namespace Qb {

class TztSelectList;
class TztSelectItem;
class TztQueryBuilder;

enum TztQueryBuilderSelectListControlColumn {
    slcSelect,
    slcExpression,
    slcAggregate,
    slcAlias,
    slcSortType,
    slcSortOrder,
    slcGrouping,
    slcGroupingType,
    slcConditionsType,
    slcConditions
};

class TztQueryBuilderSelectListControl;
class TztPopupMenu;

/// How a cell is edited: plain text, text with an edit button, or text with a pick list.
enum TztCellEditStyle { esSimple, esEllipsis, esPickList };

/// The in-place editor: an editable combo box with the cell's pick list, type-ahead, Enter
/// and Escape that keep it open, the edit button of sub-queries and the expression builder,
/// and its own context menu. Cells without a pick list show no drop-down arrow.
class TztQueryBuilderSelectListInplaceEdit : public QComboBox
{
public:
    explicit TztQueryBuilderSelectListInplaceEdit(TztQueryBuilderSelectListControl *grid,
                                                  QWidget *parent);
    TztCellEditStyle EditStyle() const { return m_style; }
    /// The edit button ("..."), shown on cells of the ellipsis style.
    QToolButton *EditButton() const { return m_editButton; }
    /// Fills the query builder's shared menu with the editor's context menu; nil outside the
    /// Expression and criteria columns (the line edit's own menu applies there).
    TztPopupMenu *GetEditPopupMenu();
    /// The edit button's command: the expression builder, the one sub-query, or a menu.
    void ShowEditButtonMenu();
    /// Commits the text and hands the cell to the host's expression builder.
    void RunExpressionBuilder();
    void showPopup() override;
    /// Type-ahead for one typed key; true when the key was consumed.
    bool AutoComplete(QKeyEvent *event);
    /// Puts "Select From" (between brackets) or "(Select From)" / "In (Select From)".
    void InsertSubQuery();
    /// Loads the cell's text and selects all of it.
    void UpdateContents();
    QString SearchText;
    int Column = 0;
    int Row = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void LayoutEditor();
    bool IsExpressionOrCriteria() const;
    void Commit();

    TztQueryBuilderSelectListControl *m_grid;
    QToolButton *m_editButton = nullptr;
    TztCellEditStyle m_style = esPickList;
};

class TztQueryBuilderSelectListControl : public TztDrawGridBase, public IztSelectListControl
{
public:
    explicit TztQueryBuilderSelectListControl(TztSelectList *selectList);
    ~TztQueryBuilderSelectListControl() override;
    TztSelectList *SelectList() const { return m_selectList; }
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// The model object is going away: nothing calls it any more.
    void Detach() { m_selectList = nullptr; }

    void UpdateControl(TztQueryBuilderControlOwner *owner) override;
    int GetCurrentRow() const override;
    void SetCurrentRow(int index) override;
    int GetCurrentColumn() const override;
    void SetCurrentColumn(int index) override;
    void RebuildColumns() override;

    /// The grid column of a kind (-1 when hidden; the first criteria column for criteria).
    int ColumnIndex(TztQueryBuilderSelectListControlColumn kind) const
    {
        return m_columnIndex[size_t(kind)];
    }
    int LastConditionColumn() const { return m_lastConditionColumn; }
    int ConditionColumnCount() const { return m_conditionColumnCount; }
    int FixedCols() const { return m_fixedCols; }
    /// The kind shown in a grid column (slcConditions for every criteria column); -1 for a
    /// fixed column.
    int KindOfColumn(int column) const;
    TztSelectItem *ItemAtRow(int row) const;

    QString GetCellText(int column, int row) const override;
    void SetCellText(int column, int row, const QString &text) override;
    void GetPickListItems(int column, int row, QStringList &list) const override;
    bool CanEditCell(int column, int row) const override;
    using TEditStyle = TztCellEditStyle;
    TEditStyle CellEditStyle(int column, int row) const;
    /// Toggles the check box of an Output or Grouping cell.
    void ToggleCheck(int column, int row);
    /// Inserts a dropped field at the place a drop on \a row gives; false when refused.
    bool DropField(const QMimeData *data, int row);
    void UpdateToolbar();
    /// The row toolbar buttons of a row (column 1 with the toolbar column shown).
    std::vector<QToolButton *> ToolbarButtonsOf(int row) const;
    QToolButton *ExpandButton() const { return m_expandButton; }
    /// The rectangle of a cell in viewport coordinates (the header row in the header's).
    QRect CellRect(int column, int row) const;
    int ToolbarButtonSize() const { return m_toolbarButtonSize; }
    /// Moves the cursor to a cell (showing the editor there when the cell takes it).
    void SelectCell(int column, int row);
    void PaintCell(QPainter *painter, int column, int row, const QRect &rect, bool selected);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class TDelegate;
    bool RaiseChanging(TztSelectItem *item, int column, int row, const QString &oldText,
                       QString &newText);
    void RaiseChanged(TztSelectItem *item, int column, int row, const QString &oldText,
                      const QString &newText);
    void Report(const std::exception &e);
    int DataRowAt(const QPoint &viewportPos) const;

    TztSelectList *m_selectList;
    TztQueryBuilder *m_queryBuilder;
    std::vector<TztQueryBuilderSelectListControlColumn> m_columnOrder;
    int m_baseConditionColumns = 4;
    std::vector<TztQueryBuilderSelectListControlColumn> m_visibleColumns;
    int m_conditionColumnCount = 0;
    std::array<int, 10> m_columnIndex{};
    int m_lastConditionColumn = -1;
    int m_fixedCols = 1;
    int m_toolbarButtonSize = 12;
    std::vector<QPointer<QToolButton>> m_toolbarButtons;
    std::vector<std::vector<QToolButton *>> m_rowButtons;
    QToolButton *m_expandButton;
    int m_dragRow = -1;
    bool m_rebuilding = false;
};

} // namespace Qb
