/*
 * Shows two trees side by side and moves rows between them by copying each node into the other
 * tree and deleting the original. Buttons, double clicks, Return, drops and the SelectItem calls
 * all end in MoveNodes, which decides what goes, keeps group nodes in step on both sides, picks
 * the next current row and emits the signals. Order comes from a hidden column whose running
 * number travels with each copy. Because moves delete nodes, a pointer returned by AddItem holds
 * only until that row moves or Clear runs.
 */
#include "wizard/cxDualList.h"

#include "core/system/NamedTexts.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Which list of which dual list a drag came from: the control's address and the side, checked
// by the drop target (a drop from itself, another dual list or another program is refused).
const char *const DualListMime = "application/x-tarnwick-dual-list";

// Both roles live on column 0: the caller's number, and a flag that is true on group nodes only. A
// node without the flag reads as false, so plain items need not set it.
constexpr int DataRole = Qt::UserRole;
constexpr int GroupRole = Qt::UserRole + 1;
// The number is stored as display data because tree items compare that when sorting, and as an
// integer, so that 10 comes after 9.
constexpr int NumberColumn = 1;

QString DefaultCaption(int index)
{
    static const char *const names[] = {"sAddAll", "sAddSelected", "sRemoveSelected",
                                        "sRemoveAll"};
    static const char *const texts[] = {"Add all", "Add selected", "Remove selected",
                                        "Remove all"};
    return GetNamedText(QString::fromLatin1(names[index]), QString::fromLatin1(texts[index]));
}

// The current row counts even when it is not selected: after a Ctrl+click that deselects a row,
// that row is still current and still moves. UpdateButtons enables the two "selected" buttons by
// the same rule.
bool IsSelectedOrFocused(QTreeWidgetItem *node)
{
    return node->isSelected() || node->treeWidget()->currentItem() == node;
}

/// number * numerator / denominator (above 0), rounded to the nearest integer, halves away
/// from zero.
int MulDiv(int number, int numerator, int denominator)
{
    // The product is taken in 64 bits so it cannot overflow. Adding half with the product's own
    // sign makes the truncating division round: 240 * -2 / 100 is (-480 - 50) / 100 = -5.
    const qint64 product = qint64(number) * numerator;
    const qint64 half = denominator / 2;
    return int((product >= 0 ? product + half : product - half) / denominator);
}

} // namespace

// ---- The two lists ----

class TDualListTree : public QTreeWidget
{
public:
    // One side of the control. It turns mouse, key and drag events into calls on the owner and
    // never moves rows itself, so both lists follow the same path through MoveNodes.
    TDualListTree(TcxCustomDualList *owner) : QTreeWidget(owner), m_owner(owner)
    {
        setColumnCount(2);
        setColumnHidden(NumberColumn, true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setRootIsDecorated(false);
        setExpandsOnDoubleClick(false);
        setUniformRowHeights(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
        header()->setSectionsMovable(false);
        header()->setStretchLastSection(true);
        sortByColumn(NumberColumn, Qt::AscendingOrder);
        setSortingEnabled(true);
        // These two calls have to follow setSortingEnabled(true), which itself shows the indicator
        // and makes the sections clickable.
        header()->setSortIndicatorShown(false);
        header()->setSectionsClickable(false);
    }

    TDualListTree *Other() const
    {
        // Valid only once the owner has created both lists; events arrive after that.
        return m_owner->m_left == this ? m_owner->m_right : m_owner->m_left;
    }

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(DualListMime)}; }

    // The drag names this dual list and the list it started in.
    QByteArray DragTag(const TDualListTree *list) const
    {
        return QByteArray::number(quintptr(m_owner)) + (list == m_owner->m_left ? "/L" : "/R");
    }

    QMimeData *mimeData(const QList<QTreeWidgetItem *> &) const override
    {
        // The dragged nodes are not recorded. The drop moves whatever is selected or current in
        // the source list at that moment, so the tag alone is enough.
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(DualListMime), DragTag(this));
        return data;
    }

    // Compares with the tag of the opposite list, so a drag that started in this very list fails
    // the test as well. Data without the private type reads as an empty array, which equals no
    // tag.
    bool FromOther(const QDropEvent *event) const
    {
        return event->mimeData()->data(QString::fromLatin1(DualListMime)) == DragTag(Other());
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (FromOther(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The base class is not called, so its per-row drop checks play no part: the whole list is
        // the target, and the place of the drop does not matter because the number column decides
        // the order.
        if (FromOther(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void dropEvent(QDropEvent *event) override
    {
        if (!FromOther(event)) {
            event->ignore();
            return;
        }
        // A copy action: the view the drag started in must not remove rows itself.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Replaces the base class's own insertion, which would try to decode rows from the drag
        // data.
        m_owner->MoveSelected(Other());
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double click on an item moves it across; on empty space it does nothing.
        QTreeWidgetItem *item = itemAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !item) {
            QTreeWidget::mouseDoubleClickEvent(event);
            return;
        }
        // The clicked row goes, with the rest of the selection when it belongs to it.
        setCurrentItem(item, 0,
                       item->isSelected() ? QItemSelectionModel::NoUpdate
                                          : QItemSelectionModel::ClearAndSelect);
        // This call deletes the node behind item, so item must not be used after it. The row was
        // made current first because MoveSelected also takes the current row; otherwise the
        // previously current one would go along.
        m_owner->MoveSelected(this);
        event->accept();
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QTreeWidget::focusInEvent(event);
        m_owner->SetFocusedList(this);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QTreeWidget::focusOutEvent(event);
        // A popup menu over the list leaves it the list the user works in.
        if (event->reason() != Qt::PopupFocusReason && m_owner->m_focusedList == this)
            m_owner->SetFocusedList(nullptr);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && event->modifiers() == Qt::NoModifier) {
            // Returning without the base call leaves the key event accepted, so it does not travel
            // on to the parent widget.
            m_owner->MoveSelected(this);
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    TcxCustomDualList *m_owner;
};

// ---- Creation ----

TcxCustomDualList::TcxCustomDualList(QWidget *parent) : QWidget(parent)
{
    m_left = new TDualListTree(this);
    m_left->setObjectName(QStringLiteral("LeftList"));
    m_right = new TDualListTree(this);
    m_right->setObjectName(QStringLiteral("RightList"));
    // The index i ties everything about a button together: its caption, glyph and slot, its case
    // in ButtonClick and its bit 1 << i in the visibility set. Reordering one of these means
    // reordering them all.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("bMove%1").arg(i));
        button->setToolTip(DefaultCaption(i));
        button->setAccessibleName(DefaultCaption(i));
        connect(button, &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
        m_buttons << button;
    }
    for (TDualListTree *list : {m_left, m_right}) {
        connect(list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        connect(list, &QTreeWidget::itemClicked, this, [this] { emit OnClick(); });
    }
    // Tab order: left list, the buttons, right list.
    setTabOrder(m_left, m_buttons[0]);
    for (int i = 1; i < 4; ++i)
        setTabOrder(m_buttons[i - 1], m_buttons[i]);
    setTabOrder(m_buttons[3], m_right);
    resize(200, 200);
    // From here on the layout and button methods read both lists and m_buttons[0], so all children
    // must exist by now. The virtual UpdateLayout and UpdateButtons run in this class's version
    // here, since a derived part is not yet constructed.
    SetBtnsWidth(23);
    ApplyButtons();
    UpdateButtons();
    UpdateCellColors();
}

TcxCustomDualList::~TcxCustomDualList() = default;

QTreeWidget *TcxCustomDualList::LeftList() const { return m_left; }
QTreeWidget *TcxCustomDualList::RightList() const { return m_right; }

void TcxCustomDualList::SetLeftCaption(const QString &caption)
{
    // The hidden number column has a header section too, hence the second, blank label.
    m_left->setHeaderLabels({caption, QString()});
}

void TcxCustomDualList::SetRightCaption(const QString &caption)
{
    m_right->setHeaderLabels({caption, QString()});
}

// ---- Items ----

void TcxCustomDualList::SetGroupView(bool on)
{
    for (TDualListTree *list : {m_left, m_right})
        list->setRootIsDecorated(on);
}

// Groups and items draw from the same counter, so a group keeps its place among loose items. Later
// lookups find a group by its text, not by a pointer, so group names need to be distinct.
int TcxCustomDualList::AddGroup(const QString &text, const QIcon &icon)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, icon);
    node->setData(NumberColumn, Qt::DisplayRole, ++m_counter);
    node->setData(0, GroupRole, true);
    node->setFlags(node->flags() & ~Qt::ItemIsDropEnabled);
    m_left->addTopLevelItem(node);
    // Expanding works only on a node that is already in a tree, so this follows addTopLevelItem.
    node->setExpanded(true);
    m_groups << text;
    SetGroupView(true);
    return int(m_groups.size()) - 1;
}

// An index outside the known groups puts the item at the top level. So does a group whose node is
// no longer on the left because all of it has moved to the right.
QTreeWidgetItem *TcxCustomDualList::AddItem(const QString &text, const QIcon &icon,
                                            int groupIndex, qint64 data)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, icon);
    node->setData(0, DataRole, data);
    node->setData(NumberColumn, Qt::DisplayRole, ++m_counter);
    node->setFlags(node->flags() & ~Qt::ItemIsDropEnabled);
    QTreeWidgetItem *group = nullptr;
    if (groupIndex >= 0 && groupIndex < m_groups.size()) {
        for (int i = 0; i < m_left->topLevelItemCount() && !group; ++i) {
            QTreeWidgetItem *top = m_left->topLevelItem(i);
            if (top->data(0, GroupRole).toBool() && top->text(0) == m_groups[groupIndex])
                group = top;
        }
    }
    if (group)
        group->addChild(node);
    else
        m_left->addTopLevelItem(node);
    // Gives the list a starting row for the keyboard, without disturbing a row or selection that
    // is already there.
    if (!m_left->currentItem() && m_left->selectedItems().isEmpty())
        m_left->setCurrentItem(node);
    UpdateButtons();
    return node;
}

// Deletes the nodes of both lists and restarts the numbering. Group indices handed out earlier
// become invalid along with the nodes.
void TcxCustomDualList::Clear()
{
    m_left->clear();
    m_right->clear();
    m_groups.clear();
    SetGroupView(false);
    m_counter = 0;
    UpdateButtons();
}

void TcxCustomDualList::BeginUpdate()
{
    // Sorting waits for the end of the batch: a sorted view re-sorts at every insertion.
    if (m_updates++ == 0) {
        // Only the outermost call saves the sorting state. A nested one, such as the one MoveNodes
        // makes inside a caller's batch, would otherwise save the already suspended state and
        // EndUpdate would restore that.
        m_leftSorting = m_left->isSortingEnabled();
        m_rightSorting = m_right->isSortingEnabled();
        for (TDualListTree *list : {m_left, m_right}) {
            list->setUpdatesEnabled(false);
            list->setSortingEnabled(false);
        }
    }
}

void TcxCustomDualList::EndUpdate()
{
    // A call without a matching BeginUpdate leaves the counter at 0 and changes no list state.
    // Switching sorting back on sorts at once, so rows appended during the batch take their places
    // before painting resumes.
    if (m_updates > 0 && --m_updates == 0) {
        m_left->setSortingEnabled(m_leftSorting);
        m_right->setSortingEnabled(m_rightSorting);
        m_left->setUpdatesEnabled(true);
        m_right->setUpdatesEnabled(true);
    }
    UpdateButtons();
}

// A group counts for its children and not for itself: one group of 3 items plus one loose item
// gives 4, and an empty group adds 0.
int TcxCustomDualList::GetSelectedCount() const
{
    int count = 0;
    for (int i = 0; i < m_right->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = m_right->topLevelItem(i);
        if (top->data(0, GroupRole).toBool())
            count += top->childCount();
        else
            ++count;
    }
    return count;
}

// Follows the rows as they now stand, so the order changes with the sorting. Loose items get group
// index -1; for the others the index is found again from the group's text.
QList<TcxCustomDualList::TItem> TcxCustomDualList::RightItems() const
{
    QList<TItem> items;
    for (int i = 0; i < m_right->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = m_right->topLevelItem(i);
        if (!top->data(0, GroupRole).toBool()) {
            items.append({top->text(0), -1, top->data(0, DataRole).toLongLong()});
            continue;
        }
        const int group = int(m_groups.indexOf(top->text(0)));
        for (int c = 0; c < top->childCount(); ++c)
            items.append({top->child(c)->text(0), group,
                          top->child(c)->data(0, DataRole).toLongLong()});
    }
    return items;
}

// ---- Moves ----

QTreeWidgetItem *TcxCustomDualList::CopyNode(QTreeWidgetItem *node, QTreeWidget *dest,
                                             QTreeWidgetItem *parent)
{
    // Copies this one node without its children; MoveNodes brings those over one by one. The
    // copied number is what lets a row return to its old place when it moves back.
    auto *copy = new QTreeWidgetItem;
    copy->setText(0, node->text(0));
    copy->setIcon(0, node->icon(0));
    copy->setFlags(node->flags());
    copy->setData(0, DataRole, node->data(0, DataRole));
    copy->setData(0, GroupRole, node->data(0, GroupRole));
    copy->setData(NumberColumn, Qt::DisplayRole, node->data(NumberColumn, Qt::DisplayRole));
    if (parent)
        parent->addChild(copy);
    else
        dest->addTopLevelItem(copy);
    const int group = node->parent() ? int(m_groups.indexOf(node->parent()->text(0))) : -1;
    // Emitted in the middle of the batch, while the original still exists and sorting is off, so a
    // handler should not expect finished lists; OnItemAdded is the signal for that. The index is
    // -1 for any top-level node, groups included.
    emit OnAddItem(node->text(0), group);
    return copy;
}

// Keeps a group split over both lists from appearing twice on one side: if item A of a group went
// first, item B later joins the node made for A. Without groups each node gets its own copy, so
// equal texts stay separate rows.
QTreeWidgetItem *TcxCustomDualList::Counterpart(QTreeWidgetItem *node, QTreeWidget *dest)
{
    if (GroupView()) {
        for (int i = 0; i < dest->topLevelItemCount(); ++i) {
            if (dest->topLevelItem(i)->text(0) == node->text(0))
                return dest->topLevelItem(i);
        }
    }
    return CopyNode(node, dest, nullptr);
}

// Works in four steps: ask the filter about every node, copy and delete top-level node by node,
// end the batch, then settle the current rows and signal. A group that passes takes all its
// children; one that does not still sends the children that pass by themselves. The filter may be
// null only when all is true.
bool TcxCustomDualList::MoveNodes(QTreeWidget *source, QTreeWidget *dest,
                                  const std::function<bool(QTreeWidgetItem *)> &filter,
                                  bool all)
{
    // The node to focus afterwards: the row of the focused node, or the one above it.
    QTreeWidgetItem *focused = source->currentItem();
    // Must never point to a deleted node, so it is moved on before each delete. With rows 1 to 5,
    // 2 and 3 moving and 2 current, it goes to 3 when 2 leaves and to 4 when 3 leaves.
    QTreeWidgetItem *candidate = focused;
    auto leave = [&](QTreeWidgetItem *node) {
        if (candidate == node || (candidate && candidate->parent() == node)) {
            // A group's children leave with it, so they are passed over in the search for the row
            // below, and likewise above.
            QTreeWidgetItem *next = source->itemBelow(node);
            while (next && next->parent() == node)
                next = source->itemBelow(next);
            candidate = next ? next : source->itemAbove(node);
            while (candidate && (candidate == node || candidate->parent() == node))
                candidate = source->itemAbove(candidate);
        }
    };
    bool copied = false;
    BeginUpdate();
    // A separate list of the nodes, because the loop below deletes from the tree and would shift
    // the indices. The children are listed first for the same reason.
    QList<QTreeWidgetItem *> tops;
    for (int i = 0; i < source->topLevelItemCount(); ++i)
        tops << source->topLevelItem(i);
    // The filter is asked before anything moves: removing the focused row makes the view
    // focus its neighbour, which must not then count as focused by the user.
    QSet<QTreeWidgetItem *> passing;
    if (!all) {
        for (QTreeWidgetItem *node : tops) {
            if (filter(node))
                passing.insert(node);
            for (int c = 0; c < node->childCount(); ++c) {
                if (filter(node->child(c)))
                    passing.insert(node->child(c));
            }
        }
    }
    for (QTreeWidgetItem *node : tops) {
        const bool passes = all || passing.contains(node);
        QTreeWidgetItem *counterpart = nullptr;
        bool expand = false;
        if (passes) {
            // Made before the children are handled, so they have a parent to go under.
            counterpart = Counterpart(node, dest);
            copied = true;
            expand = node->childCount() > 0;
        }
        int moved = 0;
        QList<QTreeWidgetItem *> children;
        for (int c = 0; c < node->childCount(); ++c)
            children << node->child(c);
        for (QTreeWidgetItem *child : children) {
            // When everything moves or the group itself passes, its children are not asked for
            // separately.
            const bool childPasses = !all && !passes ? passing.contains(child) : true;
            if (!(all || passes || childPasses))
                continue;
            // The group node on the other side is made at the first child that really goes, so a
            // group with nothing to send leaves no empty node there.
            if (!counterpart) {
                counterpart = Counterpart(node, dest);
                copied = true;
            }
            expand = expand || childPasses;
            CopyNode(child, dest, counterpart);
            if (candidate == child) {
                QTreeWidgetItem *next = source->itemBelow(child);
                // Prefers the next item of the same group, otherwise the row above, which may be
                // the group node. With A, B and C in a group, moving B leads to C, and moving C
                // leads to B.
                candidate = next && next->parent() == node ? next : source->itemAbove(child);
                if (candidate == child)
                    candidate = nullptr;
            }
            // Deleting a tree item also takes it out of its parent, so childCount below counts
            // only what stayed.
            delete child;
            copied = true;
            ++moved;
        }
        if (counterpart && expand)
            counterpart->setExpanded(true);
        // A group emptied by this move disappears from the source. With A, B and C, moving A and B
        // keeps the group on both sides; moving C later removes it here. A group that was already
        // empty stays unless it passes itself, since moved is 0.
        if (passes || (GroupView() && moved > 0 && node->childCount() == 0)) {
            leave(node);
            delete node;
        }
    }
    EndUpdate();
    // Comes after EndUpdate, because deletions have let the view pick a current row of its own and
    // the first row is known only once sorting is back. The first row is the fallback when no
    // candidate is left.
    if (candidate && source->currentItem() != candidate) {
        source->setCurrentItem(candidate);
    } else if (!source->currentItem() && source->selectedItems().isEmpty()
               && source->topLevelItemCount() > 0) {
        source->setCurrentItem(source->topLevelItem(0));
    }
    if (!dest->currentItem() && dest->selectedItems().isEmpty() && dest->topLevelItemCount() > 0)
        dest->setCurrentItem(dest->topLevelItem(0));
    // Sent last, when the nodes are in place and the current rows are set, so a handler can read
    // RightItems.
    if (copied)
        emit OnItemAdded();
    UpdateButtons();
    return copied;
}

bool TcxCustomDualList::MoveSelected(QTreeWidget *source)
{
    QTreeWidget *dest = source == m_left ? static_cast<QTreeWidget *>(m_right) : m_left;
    return MoveNodes(source, dest, IsSelectedOrFocused, false);
}

void TcxCustomDualList::ButtonClick(int index)
{
    switch (index) {
    // The null filter is allowed here because all is true and MoveNodes then never calls it.
    case 0: MoveNodes(m_left, m_right, nullptr, true); break;
    case 1: MoveSelected(m_left); break;
    case 2: MoveSelected(m_right); break;
    case 3: MoveNodes(m_right, m_left, nullptr, true); break;
    default: break;
    }
}

// Takes each node whose text is in the set, in whatever group, and a matching group with all its
// items. Texts that are not found are passed over and repeated ones count once; OnItemAdded comes
// at most once for the whole list.
bool TcxCustomDualList::SelectItems(const QStringList &texts)
{
    const QSet<QString> names(texts.cbegin(), texts.cend());
    return MoveNodes(m_left, m_right,
                     [&](QTreeWidgetItem *node) { return names.contains(node->text(0)); }, false);
}

bool TcxCustomDualList::SelectItem(const QString &text, int groupIndex)
{
    const QString group = groupIndex >= 0 && groupIndex < m_groups.size() ? m_groups[groupIndex]
                                                                           : QString();
    return MoveNodes(m_left, m_right, [&](QTreeWidgetItem *node) {
        if (node->text(0) != text)
            return false;
        // With an index of 0 or more only children of that group match: top-level nodes, the group
        // node included, have no parent and fail.
        return groupIndex < 0 || (node->parent() && node->parent()->text(0) == group);
    }, false);
}

// ---- Buttons and layout ----

void TcxCustomDualList::UpdateButtons()
{
    // The buttons are set from the control's own state, so enabling or disabling it has to come
    // back here through changeEvent.
    const bool enabled = isEnabled();
    auto any = [](QTreeWidget *list) { return list->topLevelItemCount() > 0; };
    auto chosen = [](QTreeWidget *list) {
        return !list->selectedItems().isEmpty() || list->currentItem();
    };
    m_buttons[0]->setEnabled(enabled && any(m_left));
    m_buttons[1]->setEnabled(enabled && chosen(m_left));
    m_buttons[2]->setEnabled(enabled && chosen(m_right));
    m_buttons[3]->setEnabled(enabled && any(m_right));
}

void TcxCustomDualList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The lists' selection colours are computed from this control's palette and would keep the old
    // theme without this. UpdateCellColors sets only the lists' palettes, so it does not lead back
    // here.
    if (event->type() == QEvent::EnabledChange)
        UpdateButtons();
    else if (event->type() == QEvent::PaletteChange)
        UpdateCellColors();
}

// ---- Cell colours ----

TcxCustomDualList::TCellColors TcxCustomDualList::CellColors(const QPalette &palette)
{
    const QColor face = palette.color(QPalette::Active, QPalette::Button);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor window = palette.color(QPalette::Active, QPalette::Base);
    // The highlight faded toward the window colour: 30 % highlight, 72 % window, less 2 %
    // of the button face. A black or white face would tint nothing, so the highlight stays.
    QColor light = highlight;
    // rgb() carries an opaque alpha byte, which has to be masked off or neither comparison could
    // match.
    const QRgb rgb = face.rgb() & 0xFFFFFF;
    if (rgb != 0 && rgb != 0xFFFFFF) {
        // For example, face 240, highlight 48 and window 255 give -5 + 14 + 184 = 193. The weights
        // can leave the range, as 0, 255 and 255 give 0 + 77 + 184 = 261, so the sum is bound to
        // 0..255.
        auto mix = [](int f, int h, int w) {
            return qBound(0, MulDiv(f, -2, 100) + MulDiv(h, 30, 100) + MulDiv(w, 72, 100), 255);
        };
        light = QColor(mix(face.red(), highlight.red(), window.red()),
                       mix(face.green(), highlight.green(), window.green()),
                       mix(face.blue(), highlight.blue(), window.blue()));
    }
    // Widgets paint into true-colour buffers here, so every such colour shows as it is.
    return {light, palette.color(QPalette::Active, QPalette::Window)};
}

void TcxCustomDualList::SetCustomDraw(bool value)
{
    m_customDraw = value;
    UpdateCellColors();
}

void TcxCustomDualList::SetFocusedList(QTreeWidget *list)
{
    m_focusedList = list;
    UpdateCellColors();
}

void TcxCustomDualList::UpdateCellColors()
{
    const QPalette own = palette();
    const TCellColors colors = CellColors(own);
    for (TDualListTree *list : {m_left, m_right}) {
        if (!m_customDraw) {
            list->setPalette(QPalette());   // nothing set: the list follows the control
            continue;
        }
        // Only the selection roles are set; every other role still follows the control.
        QPalette p;
        // All three groups get the same highlight, so the focused and unfocused colours do not
        // change when the window becomes inactive.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Highlight,
                       list == m_focusedList ? colors.Focused : colors.Unfocused);
            p.setColor(group, QPalette::HighlightedText, own.color(group, QPalette::Text));
        }
        list->setPalette(p);
    }
}

void TcxCustomDualList::ApplyButtons()
{
    static const QStyle::StandardPixmap glyphs[] = {
        QStyle::SP_MediaSeekForward, QStyle::SP_ArrowRight, QStyle::SP_ArrowLeft,
        QStyle::SP_MediaSeekBackward};
    for (int i = 0; i < 4; ++i) {
        QPushButton *button = m_buttons[i];
        if (m_btnOptions == boText) {
            button->setIcon(QIcon());
            // A caption list shorter than four is allowed: with two captions, buttons 2 and 3 keep
            // their default texts.
            button->setText(i < m_captions.size() ? m_captions[i] : DefaultCaption(i));
        } else {
            button->setText(QString());
            button->setIcon(style()->standardIcon(glyphs[i]));
        }
        // Bit i belongs to button i: a value of 6 (2 + 4) shows only "add selected" and "remove
        // selected". The layout has to be redone afterwards, as it depends on which buttons are
        // hidden.
        button->setVisible((m_visible & (1 << i)) != 0);
    }
    UpdateLayout();
}

void TcxCustomDualList::SetBtnOptions(TdlBtnOptions value)
{
    m_btnOptions = value;
    ApplyButtons();
}

void TcxCustomDualList::SetVisibleBtns(int value)
{
    m_visible = value;
    ApplyButtons();
}

void TcxCustomDualList::SetButtonCaptions(const QStringList &captions)
{
    m_captions = captions;
    ApplyButtons();
}

void TcxCustomDualList::SetCenterAlign(bool value)
{
    m_centerAlign = value;
    UpdateLayout();
}

int TcxCustomDualList::BtnsWidth() const { return m_buttons[0]->width(); }

void TcxCustomDualList::SetBtnsWidth(int width)
{
    // The width is kept nowhere else: BtnsWidth reads it back from button 0, so it must be set
    // before the layout runs.
    for (QPushButton *button : m_buttons)
        button->setFixedWidth(width);
    UpdateLayout();
}

void TcxCustomDualList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
}

void TcxCustomDualList::UpdateLayout()
{
    const int b = BtnsWidth();
    // The 8 is a gap of 4 on each side of the button column. A width of 200 with buttons of 23
    // gives (200 - 31) / 2 = 84 per list, buttons at x = 88 and the right list at 115.
    const int listWidth = (GetListsWidth() - (b + 8)) / 2;
    m_left->setGeometry(0, 0, listWidth, height());
    const int h = m_buttons[0]->sizeHint().height();
    QList<QPushButton *> visible;
    for (QPushButton *button : m_buttons) {
        // isHidden tells whether the button itself was hidden. isVisible would be false for every
        // button until the window is shown, and the first layout runs before that.
        if (!button->isHidden())
            visible << button;
        button->resize(b, h);
    }
    if (m_centerAlign) {
        const int n = int(visible.size());
        // Only visible buttons take a slot, so the column closes up around hidden ones. With
        // height 200, h = 24 and four buttons, top is (200 - 112) / 2 = 44 and the rest follow at
        // 72, 100 and 128.
        const int top = (m_left->height() - n * (h + 4)) / 2 + m_left->y();
        for (int k = 0; k < n; ++k)
            visible[k]->move(listWidth + 4, top + k * (h + 4));
    } else {
        // Fixed slots in two pairs, add above and remove below: h = 24 gives 0, 26, 80 and 106. A
        // hidden button leaves its slot empty here.
        const int tops[] = {0, h + 2, 2 * h + 32, 3 * h + 34};
        for (int i = 0; i < 4; ++i)
            m_buttons[i]->move(listWidth + 4, m_left->y() + tops[i]);
    }
    // right() is x + width - 1, hence the + 1 before the gap of 4. With no visible button the
    // right list moves up to the left one.
    const int rightLeft = visible.isEmpty() ? m_left->geometry().right() + 1 + 4
                                            : visible[0]->geometry().right() + 1 + 4;
    m_right->setGeometry(rightLeft, m_left->y(), listWidth, m_left->height());
}

// ---- TcxDualList ----

TcxDualList::TcxDualList(QWidget *parent) : TcxCustomDualList(parent)
{
    SetSorted(false);
}

// Sorting by text or by the hidden number column takes effect at once, so switching back restores
// the order in which items were added. It also changes the order RightItems reports. With sorting
// on, a click on the header can reverse the direction, and a new call returns to ascending.
void TcxDualList::SetSorted(bool sorted)
{
    m_sorted = sorted;
    for (QTreeWidget *list : {LeftList(), RightList()}) {
        list->sortByColumn(sorted ? 0 : NumberColumn, Qt::AscendingOrder);
        list->header()->setSectionsClickable(sorted);
        list->header()->setSortIndicatorShown(sorted);
    }
}
