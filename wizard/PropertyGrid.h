#pragma once

// A property grid on a QTreeView: categories holding rows of a caption and a value, with a
// check box, a spin box, a plain text or a text with an ellipsis button as the value's
// editor. A value may be null: it then shows empty (a check box half checked), as a value
// that differs between several edited objects does, until the user sets it.

#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVariant>

class QStandardItem;
class QStandardItemModel;

class TPropertyGrid : public QTreeView
{
    Q_OBJECT
public:
    enum TRowKind { rkCategory, rkText, rkEllipsis, rkCheck, rkSpin };

    explicit TPropertyGrid(QWidget *parent = nullptr);

    /// A row is its caption item; null \a parent adds at the top level.
    QStandardItem *AddCategory(QStandardItem *parent, const QString &caption);
    QStandardItem *AddRow(QStandardItem *parent, const QString &caption, TRowKind kind,
                          const QVariant &value);
    /// Removes every row.
    void ClearRows();
    /// Removes the child rows of \a row.
    void ClearChildren(QStandardItem *row);

    static TRowKind Kind(const QStandardItem *row);
    /// The row's value: a QString, bool or int, or a null QVariant when it shows empty.
    QVariant Value(const QStandardItem *row) const;
    /// Sets the value without reporting an edit.
    void SetValue(QStandardItem *row, const QVariant &value);
    /// The row's caption item's user pointer (what the row stands for), and setting it.
    static void *RowData(const QStandardItem *row);
    static void SetRowData(QStandardItem *row, void *data);
    void SetReadOnly(QStandardItem *row, bool readOnly);
    void SetMinimum(QStandardItem *row, int minimum);
    /// The row (caption item) of any cell.
    QStandardItem *RowOf(const QModelIndex &index) const;
    QStandardItem *FocusedRow() const;
    void FocusRow(QStandardItem *row);
    /// Moves \a row to place \a index among its siblings.
    void MoveRow(QStandardItem *row, int index);
    /// Commits and closes an open editor.
    void PostEditor();

    QStandardItemModel *Model() const { return m_model; }

signals:
    /// The user changed the value of \a row.
    void Edited(QStandardItem *row);
    /// The user pressed the ellipsis button (or Ctrl+Enter) of \a row.
    void EllipsisClicked(QStandardItem *row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ValueItemChanged(QStandardItem *item);
    QStandardItem *ValueItem(const QStandardItem *row) const;

    QStandardItemModel *m_model = nullptr;
    bool m_setting = false;
};

/// The editors of the grid's value column.
class TPropertyGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TPropertyGridDelegate(TPropertyGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /// Tall enough for the text's descenders above the row's line and for the editors.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TPropertyGrid *m_grid;
};
