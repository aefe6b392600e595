/*
 * Shows captions and typed values as a two-column tree. The caption item stands for the row and
 * carries its kind, data pointer, read-only mark and minimum as item roles; the item beside it
 * holds the value and a mark for "shows empty". Values set by the program go through SetValue,
 * which raises m_setting so that no Edited signal follows. Values set by the user arrive through
 * the delegate's editors or a check box and reach ValueItemChanged, which emits Edited. A row must
 * be in the model before it gets a value, since its value item is found by position.
 */
#include "wizard/PropertyGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolButton>

#include <climits>

namespace {

// The kind, data, read-only and minimum roles sit on the caption item. A role that was not set
// reads as an invalid variant, which means not read-only and no minimum.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int DataRole = Qt::UserRole + 2;
constexpr int ReadOnlyRole = Qt::UserRole + 3;
constexpr int MinimumRole = Qt::UserRole + 4;
constexpr int NullRole = Qt::UserRole + 5;   ///< on the value item: shows empty
// Shared by the editor's real button, the painted one and the click test in mousePressEvent, which
// have to cover the same strip.
constexpr int EllipsisWidth = 22;

/// The ellipsis editor: a line edit with a button that reports the row's ellipsis.
class TEllipsisEditor : public QWidget
{
public:
    // The class has no Q_OBJECT macro, so the delegate recognises it by dynamic_cast rather than
    // qobject_cast. Keyboard focus given to the widget goes to the line edit through the focus
    // proxy.
    TEllipsisEditor(QWidget *parent, const std::function<void()> &clicked) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Edit = new QLineEdit(this);
        Edit->setFrame(false);
        layout->addWidget(Edit);
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("buEllipsis"));
        button->setText(QStringLiteral("..."));
        // The button must not take focus, or a click on it would pull the focus out of the line
        // edit while the user is typing.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(EllipsisWidth);
        layout->addWidget(button);
        setFocusProxy(Edit);
        QObject::connect(button, &QToolButton::clicked, this, clicked);
    }
    QLineEdit *Edit = nullptr;
};

} // namespace

// Listens to itemChanged of its own model, the single place where user changes are noticed.
TPropertyGrid::TPropertyGrid(QWidget *parent) : QTreeView(parent)
{
    m_model = new QStandardItemModel(0, 2, this);
    setModel(m_model);
    setItemDelegate(new TPropertyGridDelegate(this));
    setHeaderHidden(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(DoubleClicked | SelectedClicked | EditKeyPressed);
    setAlternatingRowColors(false);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 156);
    header()->setMinimumSectionSize(156);
    connect(m_model, &QStandardItemModel::itemChanged, this, &TPropertyGrid::ValueItemChanged);
}

// A null parent puts the category at the top level. It gets an empty value item as well, so its
// row has two columns like the others.
QStandardItem *TPropertyGrid::AddCategory(QStandardItem *parent, const QString &caption)
{
    auto *row = new QStandardItem(caption);
    row->setData(int(rkCategory), KindRole);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QFont bold = font();
    bold.setBold(true);
    row->setFont(bold);
    auto *value = new QStandardItem;
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QStandardItem *owner = parent ? parent : m_model->invisibleRootItem();
    owner->appendRow({row, value});
    // Spanning is set by row number and parent index, which exist only once the row has been
    // appended.
    setFirstColumnSpanned(row->row(), owner->index(), true);
    return row;
}

// A null parent means the top level. Check rows get a check box and no editor; the other kinds are
// editable.
QStandardItem *TPropertyGrid::AddRow(QStandardItem *parent, const QString &caption,
                                     TRowKind kind, const QVariant &value)
{
    auto *row = new QStandardItem(caption);
    row->setData(int(kind), KindRole);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    auto *valueItem = new QStandardItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    flags |= kind == rkCheck ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    valueItem->setFlags(flags);
    QStandardItem *owner = parent ? parent : m_model->invisibleRootItem();
    owner->appendRow({row, valueItem});
    // Has to follow appendRow: before that the row has no position, ValueItem would find nothing
    // and the value would be dropped.
    SetValue(row, value);
    return row;
}

// Removes rows instead of clearing the model, which would also drop the columns and their widths.
// The items are deleted, so row pointers kept elsewhere are invalid afterwards.
void TPropertyGrid::ClearRows()
{
    m_model->removeRows(0, m_model->rowCount());
}

void TPropertyGrid::ClearChildren(QStandardItem *row)
{
    if (row && row->rowCount() > 0)
        row->removeRows(0, row->rowCount());
}

// No row counts as a category, the kind without a value, so callers can pass the result of RowOf
// or FocusedRow unchecked.
TPropertyGrid::TRowKind TPropertyGrid::Kind(const QStandardItem *row)
{
    return row ? TRowKind(row->data(KindRole).toInt()) : rkCategory;
}

// Qt returns a null parent for top-level items, hence the step to the invisible root.
QStandardItem *TPropertyGrid::ValueItem(const QStandardItem *row) const
{
    if (!row)
        return nullptr;
    QStandardItem *owner = row->parent() ? row->parent() : m_model->invisibleRootItem();
    return owner->child(row->row(), 1);
}

// An invalid variant means the row shows empty, which differs from 0, false or an empty string.
QVariant TPropertyGrid::Value(const QStandardItem *row) const
{
    const QStandardItem *item = ValueItem(row);
    if (!item || item->data(NullRole).toBool())
        return {};
    switch (Kind(row)) {
    case rkCheck:
        return item->checkState() == Qt::Checked;
    case rkSpin:
        return item->data(Qt::EditRole).toInt();
    case rkText:
    case rkEllipsis:
        return item->data(Qt::EditRole).toString();
    case rkCategory:
        break;
    }
    return {};
}

// An invalid value empties the row, and a check row then shows the partial state. SetValue(row, 5)
// on a spin row stores 5, clears the empty mark and emits no Edited.
void TPropertyGrid::SetValue(QStandardItem *row, const QVariant &value)
{
    QStandardItem *item = ValueItem(row);
    if (!item)
        return;
    // The former state is restored rather than set to false, so a call made while the guard is
    // already up doesn't lower it early.
    const bool wasSetting = m_setting;
    m_setting = true;
    item->setData(!value.isValid(), NullRole);
    if (Kind(row) == rkCheck) {
        item->setCheckState(!value.isValid() ? Qt::PartiallyChecked
                                             : value.toBool() ? Qt::Checked : Qt::Unchecked);
    } else if (!value.isValid()) {
        item->setData(QVariant(), Qt::EditRole);
    } else if (Kind(row) == rkSpin) {
        item->setData(value.toInt(), Qt::EditRole);
    } else {
        item->setData(value.toString(), Qt::EditRole);
    }
    m_setting = wasSetting;
}

// The pointer is kept as a plain number and is not owned: removing the row does not free what it
// points to.
void *TPropertyGrid::RowData(const QStandardItem *row)
{
    return row ? reinterpret_cast<void *>(row->data(DataRole).value<quintptr>()) : nullptr;
}

void TPropertyGrid::SetRowData(QStandardItem *row, void *data)
{
    row->setData(QVariant::fromValue(reinterpret_cast<quintptr>(data)), DataRole);
}

// The state is kept twice: the flags stop Qt's own editing and checking, while the role is what
// the key, mouse and paint code here asks.
void TPropertyGrid::SetReadOnly(QStandardItem *row, bool readOnly)
{
    row->setData(readOnly, ReadOnlyRole);
    if (QStandardItem *item = ValueItem(row)) {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!readOnly)
            flags |= Kind(row) == rkCheck ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        item->setFlags(flags);
    }
}

// Takes effect when the next spin editor is created; SetValue does not check against it.
void TPropertyGrid::SetMinimum(QStandardItem *row, int minimum)
{
    row->setData(minimum, MinimumRole);
}

QStandardItem *TPropertyGrid::RowOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return m_model->itemFromIndex(index.siblingAtColumn(0));
}

QStandardItem *TPropertyGrid::FocusedRow() const
{
    return RowOf(currentIndex());
}

void TPropertyGrid::FocusRow(QStandardItem *row)
{
    if (row)
        setCurrentIndex(row->index());
}

// The index is the position after the move: with rows A, B, C, moving A to 2 gives B, C, A. The
// row is taken out and put back as the same items, so row pointers and child rows stay valid.
void TPropertyGrid::MoveRow(QStandardItem *row, int index)
{
    QStandardItem *owner = row->parent() ? row->parent() : m_model->invisibleRootItem();
    if (row->row() == index)
        return;
    const bool wasSetting = m_setting;
    m_setting = true;
    // Noted before the row is taken out, because the view then moves its current index to another
    // row.
    const bool focused = FocusedRow() == row;
    QList<QStandardItem *> taken = owner->takeRow(row->row());
    owner->insertRow(index, taken);
    m_setting = wasSetting;
    if (focused)
        FocusRow(row);
}

// Writes an open editor's value into the model and closes it. Call it before reading values that
// the user may still be typing; Edited can be emitted during the call. With no open editor it does
// nothing.
void TPropertyGrid::PostEditor()
{
    const QModelIndex value = currentIndex().siblingAtColumn(1);
    if (QWidget *editor = indexWidget(value)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Caption changes and changes made under the guard are ignored.
void TPropertyGrid::ValueItemChanged(QStandardItem *item)
{
    if (m_setting || item->column() != 1)
        return;
    QStandardItem *row = RowOf(item->index());
    if (!row || Kind(row) == rkCategory)
        return;
    // The mark is cleared before Edited goes out, so a handler that calls Value gets the new
    // value. The guard is needed because this setData raises itemChanged again, which would emit
    // Edited twice.
    if (item->data(NullRole).toBool()) {
        // The user set a value the row showed empty: it is a value now.
        m_setting = true;
        item->setData(false, NullRole);
        m_setting = false;
    }
    emit Edited(row);
}

// Works from either column, as the value index is taken from the current row. Read-only rows and
// open editors leave the key to the tree view.
void TPropertyGrid::keyPressEvent(QKeyEvent *event)
{
    QStandardItem *row = FocusedRow();
    const TRowKind kind = Kind(row);
    const QModelIndex value = currentIndex().siblingAtColumn(1);
    const bool readOnly = row && row->data(ReadOnlyRole).toBool();
    if (row && !readOnly && state() != EditingState) {
        const int key = event->key();
        if (kind == rkCheck && key == Qt::Key_Space) {
            QStandardItem *item = m_model->itemFromIndex(value);
            // The partial state of an empty row turns into checked.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
        // Must be tested before the plain Enter case below, which also accepts ellipsis rows and
        // would open the editor.
        if (kind == rkEllipsis && (key == Qt::Key_Return || key == Qt::Key_Enter)
            && (event->modifiers() & Qt::ControlModifier)) {
            emit EllipsisClicked(row);
            return;
        }
        if (kind != rkCheck && kind != rkCategory
            && (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            setCurrentIndex(value);
            edit(value);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Handles a click on the painted button, which is no real widget. The row must already be focused,
// so the first click on another row only moves the focus there.
void TPropertyGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    QStandardItem *row = RowOf(index);
    if (row && Kind(row) == rkEllipsis && index.column() == 1 && row == FocusedRow()
        && !row->data(ReadOnlyRole).toBool()) {
        const QRect rect = visualRect(index);
        if (event->position().x() >= rect.right() - EllipsisWidth) {
            emit EllipsisClicked(row);
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

// ---- the editors ------------------------------------------------------------------------

TPropertyGridDelegate::TPropertyGridDelegate(TPropertyGrid *grid)
    : QStyledItemDelegate(grid), m_grid(grid)
{
}

// Check and category rows have no editor of their own and fall through to the default.
QWidget *TPropertyGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStandardItem *row = m_grid->RowOf(index);
    switch (TPropertyGrid::Kind(row)) {
    case TPropertyGrid::rkText: {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    case TPropertyGrid::rkEllipsis: {
        TPropertyGrid *grid = m_grid;
        // The editor keeps the row pointer, so the row must not be deleted while its button can
        // still be clicked.
        return new TEllipsisEditor(parent, [grid, row] { emit grid->EllipsisClicked(row); });
    }
    case TPropertyGrid::rkSpin: {
        auto *spin = new QSpinBox(parent);
        spin->setFrame(false);
        const QVariant minimum = row->data(MinimumRole);
        spin->setRange(minimum.isValid() ? minimum.toInt() : INT_MIN, INT_MAX);
        return spin;
    }
    case TPropertyGrid::rkCheck:
    case TPropertyGrid::rkCategory:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// Besides the value, it records the starting state, the modified flag or the "initial" property,
// by which setModelData tells whether the user changed anything.
void TPropertyGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = m_grid->Value(m_grid->RowOf(index));
    if (auto *ellipsis = dynamic_cast<TEllipsisEditor *>(editor)) {
        ellipsis->Edit->setText(value.toString());
        ellipsis->Edit->setModified(false);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(value.toString());
        edit->setModified(false);
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // A spin box can't show empty, so an empty row opens at the minimum.
        spin->setValue(value.isValid() ? value.toInt() : spin->minimum());
        spin->setProperty("initial", spin->value());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TPropertyGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    // An editor left as it was keeps an empty (differing) value empty.
    QLineEdit *edit = qobject_cast<QLineEdit *>(editor);
    if (auto *ellipsis = dynamic_cast<TEllipsisEditor *>(editor))
        edit = ellipsis->Edit;
    if (edit) {
        if (edit->isModified())
            model->setData(index, edit->text(), Qt::EditRole);
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Takes in typed digits that the spin box has not yet turned into its value.
        spin->interpretText();
        // An empty row with minimum 0 opens at 0: left at 0 it stays empty, changed to 5 it stores
        // 5. A row that already has a value is written back either way.
        if (spin->value() != spin->property("initial").toInt()
            || m_grid->Value(m_grid->RowOf(index)).isValid())
            model->setData(index, spin->value(), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

// A font 16 pixels high gives rows of at least 24; a taller default hint wins.
QSize TPropertyGridDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The line under each row is drawn on its last pixel: an underscore would vanish under
    // it ("customer_id" read as "customer id") without room below the text.
    size.setHeight(qMax(size.height(), option.fontMetrics.height() + 8));
    return size;
}

void TPropertyGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Light lines part the rows and the caption from the value, as on a form.
    painter->save();
    // The lines come after the default painting, which would otherwise cover them. Spanned
    // category rows get no divider, as they have no separate value cell.
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (index.column() == 0 && !m_grid->isFirstColumnSpanned(index.row(), index.parent()))
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
    QStandardItem *row = m_grid->RowOf(index);
    // The same conditions as in mousePressEvent, so the button is drawn just where a click on it
    // is answered.
    if (index.column() != 1 || TPropertyGrid::Kind(row) != TPropertyGrid::rkEllipsis
        || row != m_grid->FocusedRow() || row->data(ReadOnlyRole).toBool())
        return;
    // The ellipsis button shows on the focused row only.
    QStyleOptionButton button;
    // QRect::right() is the last pixel inside, hence the 1: with a right edge of 299 the button
    // covers pixels 278 to 299.
    button.rect = QRect(option.rect.right() - EllipsisWidth + 1, option.rect.top(),
                        EllipsisWidth, option.rect.height());
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}
