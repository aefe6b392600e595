#pragma once

// The dual list whose right list has an order of its own: items arrive at its end in the
// order they are moved, and Move up / Move down (at the right edge) reorder them. The left
// list keeps the order in which items were added. Used where the order chosen matters
// (sorting fields).

#include "wizard/cxDualList.h"

class TcxDualListDestOrder : public TcxCustomDualList
{
    Q_OBJECT
public:
    explicit TcxDualListDestOrder(QWidget *parent = nullptr);

    QPushButton *MoveUpButton() const { return m_moveUp; }
    QPushButton *MoveDownButton() const { return m_moveDown; }
    /// Moves the right list's focused item in front of its previous sibling.
    void MoveUp();
    /// Moves the next sibling of the right list's focused item in front of it.
    void MoveDown();

protected:
    int GetListsWidth() const override;
    void UpdateLayout() override;
    void UpdateButtons() override;

private:
    void Move(int delta);

    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
};
