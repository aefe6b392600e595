#pragma once

// The union bar of a tab: one button "Q" per union member, a set-operator sign before every
// member or group that is not the first of its group, and brackets around nested groups, in
// the SQL order of the union tree. Buttons switch the member shown; buttons and brackets are
// dragged to reorder and regroup members. Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QLabel>
#include <QToolButton>

#include <vector>

namespace Qb {

class TztQueryBase;
class TztUnionGroup;
class TztUnionSubQuery;
class TztQueryTabSheet;

class TztUnionNavBar : public TztPanel, public IztUnionBarControl
{
public:
    explicit TztUnionNavBar(TztQueryTabSheet *tabSheet);
    TztQueryTabSheet *TabSheet() const { return m_tabSheet; }
    void Detach() { m_detached = true; }

    /// The union tree in display order; every group occurs twice (its two brackets).
    static void CollectMembers(TztUnionGroup *group, std::vector<TztQueryBase *> &list);
    /// The signs, buttons and brackets in display order.
    static void CollectControls(TztUnionGroup *group, std::vector<QWidget *> &list);
    int GetNeededWidth();
    void RealignControls() override;

    /// Whether \a dragged may be dropped on \a target (both controls of this bar).
    bool AcceptsDrop(QWidget *target, QWidget *dragged);
    /// Applies a drop; false when refused.
    bool ApplyDrop(QWidget *target, QWidget *dragged);

private:
    void UpdateOperators(TztUnionGroup *group);
    TztQueryTabSheet *m_tabSheet;
    bool m_detached = false;
    bool m_aligning = false;
};

class TztUnionButton : public QToolButton, public IztUnionButtonControl
{
public:
    explicit TztUnionButton(TztUnionSubQuery *unionSubQuery);
    TztUnionSubQuery *UnionSubQuery() const { return m_unionSubQuery; }
    void Detach() { m_unionSubQuery = nullptr; }
    int PressX = -10;
    int PressY = 0;
    /// Set when a drag started (tests read it instead of running the drag loop).
    int DragsStarted = 0;
    /// Whether the drag starts for a move from the press point by \a delta.
    static bool PastDragThreshold(const QPoint &delta);

    void UpdateControl(TztQueryBuilderControlOwner *) override {}
    void SetDown(bool down) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TztUnionSubQuery *m_unionSubQuery;
};

class TztBracket : public QLabel, public IztControl
{
public:
    TztBracket(TztUnionGroup *group, bool left);
    TztUnionGroup *UnionGroup() const { return m_group; }
    bool IsLeft() const { return m_left; }
    void Detach() { m_group = nullptr; }
    void UpdateControl(TztQueryBuilderControlOwner *) override {}
    int DragsStarted = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TztUnionGroup *m_group;
    bool m_left;
    QPoint m_press{-1, -1};
};

class TztUnionOperator : public QWidget, public IztUnionOperatorControl
{
public:
    explicit TztUnionOperator(TztQueryBase *queryBase);
    TztQueryBase *QueryBase() const { return m_queryBase; }
    void Detach() { m_queryBase = nullptr; }
    QString OperatorText = QStringLiteral("union");
    bool UnionAll = false;
    /// The sign's letters: "u", "ua", "e", ...
    QString Caption() const { return m_caption; }

    void UpdateControl(TztQueryBuilderControlOwner *) override {}
    void ShowOperatorText(const QString &text) override;
    void ShowUnionAll(bool all) override;
    /// The operator menu (the dialect's set operators, the current one checked).
    TztPopupMenu *GetPopupMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void UpdateTexts();
    TztQueryBase *m_queryBase;
    QString m_caption;
};

} // namespace Qb
