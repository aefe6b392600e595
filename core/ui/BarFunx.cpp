/*
 * Puts actions on toolbars and menus and records them in named categories that can be shown or
 * hidden together. Both AddButton overloads go through AddLink, which adds the action and then
 * files it with the owner if that is a TBarManager. Callers normally get the category number from
 * BarHelper::CategoryIndex first.
 */
#include "core/ui/BarFunx.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

template <class TItemLinks>
bool AddLink(TItemLinks *itemLinks, QAction *action, bool beginGroup, QObject *owner,
             int categoryIndex)
{
    if (!itemLinks || !action)
        return false;
    // A group that would come first gets no separator, so the bar or menu does not open with a
    // stray line.
    if (beginGroup && !itemLinks->actions().isEmpty())
        itemLinks->addSeparator();
    itemLinks->addAction(action);
    // The cast gives null for a null owner or another type; the action is then still added, just
    // not filed.
    if (auto *manager = qobject_cast<TBarManager *>(owner))
        manager->AddToCategory(categoryIndex, action);
    return true;
}

} // namespace

TBarManager::TBarManager(QObject *parent) : QObject(parent) {}

int TBarManager::FindCategory(const QString &name) const
{
    for (int i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].Name == name)
            return i;
    }
    return -1;
}

int TBarManager::AddCategory(const QString &name, bool visible)
{
    // Categories are only ever appended, so an index handed out stays valid. With two present, the
    // new one gets index 2.
    m_categories.append(TCategory{name, visible, {}});
    return int(m_categories.size()) - 1;
}

void TBarManager::AddToCategory(int index, QAction *action)
{
    if (index >= 0 && index < m_categories.size() && action)
        m_categories[index].Actions.append(action);
}

void TBarManager::SetCategoryVisible(int index, bool visible)
{
    if (index < 0 || index >= m_categories.size())
        return;
    m_categories[index].Visible = visible;
    // Visibility is set on the action itself, so it changes in every toolbar and menu that shows
    // the action.
    for (QAction *action : m_categories[index].Actions)
        action->setVisible(visible);
}

QToolButton *BarHelper::AddButton(QToolBar *itemLinks, QAction *action, bool beginGroup,
                                  QObject *owner, int categoryIndex)
{
    if (!AddLink(itemLinks, action, beginGroup, owner, categoryIndex))
        return nullptr;
    return qobject_cast<QToolButton *>(itemLinks->widgetForAction(action));
}

QAction *BarHelper::AddButton(QMenu *itemLinks, QAction *action, bool beginGroup,
                              QObject *owner, int categoryIndex)
{
    return AddLink(itemLinks, action, beginGroup, owner, categoryIndex) ? action : nullptr;
}

int BarHelper::CategoryIndex(TBarManager *manager, const QString &name, bool visible)
{
    if (!manager)
        return -1;
    // The visible argument counts only when the category is created here.
    const int index = manager->FindCategory(name);
    return index >= 0 ? index : manager->AddCategory(name, visible);
}
