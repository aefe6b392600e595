/*
 * Adds two reorder buttons to the dual list and moves the right list's current item among its
 * siblings. A click runs MoveUp or MoveDown, which both go through Move with a step of -1 or 1.
 * Move ends in UpdateButtons, which enables a button just where its step would stay within the
 * siblings. The layout keeps a strip at the right edge free for the buttons.
 */
#include "wizard/cxDualListDestOrder.h"

#include "core/system/NamedTexts.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

TcxDualListDestOrder::TcxDualListDestOrder(QWidget *parent) : TcxCustomDualList(parent)
{
    // Left: the order of adding, not sortable by a header click. Right: the order of arrival.
    LeftList()->header()->setSectionsClickable(false);
    // Sorting has to stay off, or the view would rearrange the items and undo the order that Move
    // sets.
    RightList()->setSortingEnabled(false);
    RightList()->header()->setSectionsClickable(false);
    auto button = [this](const char *name, const char *text, QStyle::StandardPixmap icon,
                         int tag) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        const QString hint = GetNamedText(QString::fromLatin1(name), QString::fromLatin1(text));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setFixedWidth(BtnsWidth());
        b->setProperty("tag", tag);
        return b;
    };
    m_moveUp = button("sMoveUp", "Move up", QStyle::SP_ArrowUp, 0);
    m_moveDown = button("sMoveDown", "Move down", QStyle::SP_ArrowDown, 1);
    connect(m_moveUp, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { MoveDown(); });
    setTabOrder(RightList(), m_moveUp);
    setTabOrder(m_moveUp, m_moveDown);
    // Called here because virtual calls made in the base constructor don't reach this class's
    // overrides.
    UpdateLayout();
    UpdateButtons();
}

// With a width of 400 and buttons 30 wide the lists get 362; UpdateLayout puts the buttons at 366,
// so 4 pixels stay free on either side of them.
int TcxDualListDestOrder::GetListsWidth() const { return width() - BtnsWidth() - 8; }

void TcxDualListDestOrder::UpdateLayout()
{
    TcxCustomDualList::UpdateLayout();
    if (!m_moveUp)
        return;   // the base constructor lays out before the buttons exist
    const int left = width() - BtnsWidth() - 4;
    const int h = Button(0)->sizeHint().height();
    m_moveUp->setGeometry(left, Button(1)->y(), BtnsWidth(), h);
    m_moveDown->setGeometry(left, Button(2)->y(), BtnsWidth(), h);
}

void TcxDualListDestOrder::UpdateButtons()
{
    TcxCustomDualList::UpdateButtons();
    if (!m_moveUp)
        return;
    QTreeWidgetItem *current = RightList()->currentItem();
    // These values stand for "no current item" and leave both buttons disabled. Positions count
    // among siblings: with three of them, index 0 can only go down and index 2 only up.
    int index = -1;
    int count = 0;
    if (current) {
        QTreeWidgetItem *parent = current->parent();
        index = parent ? parent->indexOfChild(current)
                       : RightList()->indexOfTopLevelItem(current);
        count = parent ? parent->childCount() : RightList()->topLevelItemCount();
    }
    m_moveUp->setEnabled(isEnabled() && current && index > 0);
    m_moveDown->setEnabled(isEnabled() && current && index >= 0 && index < count - 1);
}

void TcxDualListDestOrder::MoveUp() { Move(-1); }

void TcxDualListDestOrder::MoveDown() { Move(1); }

void TcxDualListDestOrder::Move(int delta)
{
    QTreeWidget *list = RightList();
    QTreeWidgetItem *current = list->currentItem();
    if (!current)
        return;
    QTreeWidgetItem *parent = current->parent();
    const int index = parent ? parent->indexOfChild(current) : list->indexOfTopLevelItem(current);
    const int count = parent ? parent->childCount() : list->topLevelItemCount();
    // The target is the final position and needs no correction for the removal: moving index 1 of
    // 3 down takes it out, leaving two items, and inserts at 2, the end.
    const int target = index + delta;
    if (target < 0 || target >= count)
        return;
    // Taking an item out of the tree drops its expanded state and makes another item current, so
    // both are restored after the insertion.
    const bool expanded = current->isExpanded();
    QTreeWidgetItem *taken = parent ? parent->takeChild(index) : list->takeTopLevelItem(index);
    if (parent)
        parent->insertChild(target, taken);
    else
        list->insertTopLevelItem(target, taken);
    taken->setExpanded(expanded);
    list->setCurrentItem(taken);
    UpdateButtons();
}
