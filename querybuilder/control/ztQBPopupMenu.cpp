/*
 * Builds the menu tree, finds items by key and runs their actions. Each TztMenuItem owns its
 * children, m_root holds the top level without being an item of the menu itself, and a null parent
 * stands for that root. Triggering by key goes through Find and then through the item's own check
 * of its states.
 */
#include "querybuilder/control/ztQBPopupMenu.h"

#include "querybuilder/core/ztQBLocalizer.h"

#include <QStringList>

namespace Qb {

TztMenuItem *TztMenuItem::Find(const QString &key) const
{
    // Depth first: an item's own branch is searched before its next sibling, so of two equal keys
    // the one met earlier wins.
    for (const auto &item : m_items) {
        if (item->Key == key)
            return item.get();
        if (TztMenuItem *found = item->Find(key))
            return found;
    }
    return nullptr;
}

TztMenuItem *TztMenuItem::Add(std::unique_ptr<TztMenuItem> item)
{
    m_items.push_back(std::move(item));
    // Items live on the heap, so the pointer stays valid while siblings are added, until the menu
    // is cleared.
    return m_items.back().get();
}

bool TztMenuItem::Trigger()
{
    if (!Enabled || !Visible || !Action)
        return false;
    // The action may clear the menu that holds this item: run a copy.
    std::function<void()> action = Action;
    action();
    return true;
}

TztMenuItem *TztPopupMenu::AddMenuItem(TztMenuItem *parent, const QString &key,
                                       const QString &defaultCaption, TztObject *data,
                                       bool enabled, bool checked, bool isDefault,
                                       std::function<void()> action, const QString &shortCut)
{
    auto item = std::make_unique<TztMenuItem>();
    item->Key = key;
    // The separator sign is no localization key and must not be looked up.
    item->Caption = key == QLatin1String("-") ? key : QBText(key, defaultCaption);
    item->ShortCut = shortCut;
    item->Data = data;
    item->Enabled = enabled;
    item->Checked = checked;
    item->Default = isDefault;
    item->Action = std::move(action);
    return (parent ? parent : &m_root)->Add(std::move(item));
}

TztMenuItem *TztPopupMenu::AddSeparator(TztMenuItem *parent)
{
    return AddMenuItem(parent, QStringLiteral("-"), QStringLiteral("-"), nullptr, true, false,
                       false, nullptr);
}

TztMenuItem *TztPopupMenu::AddPlainItem(TztMenuItem *parent, const QString &caption,
                                        TztObject *data, std::function<void()> action)
{
    // The key stays empty, so Find cannot tell such items apart.
    auto item = std::make_unique<TztMenuItem>();
    item->Caption = caption;
    item->Data = data;
    item->Action = std::move(action);
    return (parent ? parent : &m_root)->Add(std::move(item));
}

bool TztPopupMenu::Trigger(const QString &key)
{
    TztMenuItem *item = Find(key);
    return item && item->Trigger();
}

QStringList TztPopupMenu::Keys() const
{
    QStringList keys;
    for (int i = 0; i < m_root.Count(); ++i)
        keys << m_root.Item(i)->Key;
    return keys;
}

} // namespace Qb
