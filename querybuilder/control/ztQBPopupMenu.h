#pragma once

// The query builder's one context menu, held as data: every control of the component fills it
// (ClearMenu, AddMenuItem, ValidatePopupMenu) and the UI library shows it. An item carries its
// localization key, caption, shortcut text, states, a data object and the action that choosing
// it runs; programs without a window (and the tests) read the items and trigger them.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Qb {

class TztObject;

class TztMenuItem
{
public:
    QString Key;        ///< the localization key ("ztQBRemove"); "-" for a separator
    QString Caption;    ///< the localized caption
    QString ShortCut;   ///< portable key text ("Ctrl+Up"), empty for none
    bool Enabled = true;
    bool Checked = false;
    bool Default = false;
    bool Visible = true;
    TztObject *Data = nullptr;
    std::function<void()> Action;

    bool IsSeparator() const { return Key == QLatin1String("-"); }
    int Count() const { return int(m_items.size()); }
    TztMenuItem *Item(int index) const { return m_items[size_t(index)].get(); }
    /// The first item of this level or below with the key, nil when none.
    TztMenuItem *Find(const QString &key) const;
    TztMenuItem *Add(std::unique_ptr<TztMenuItem> item);
    void Clear() { m_items.clear(); }
    /// Runs the action of an enabled, visible item; false when nothing ran.
    bool Trigger();

private:
    std::vector<std::unique_ptr<TztMenuItem>> m_items;
};

class TztPopupMenu
{
public:
    TztMenuItem &Items() { return m_root; }
    const TztMenuItem &Items() const { return m_root; }
    void ClearMenu() { m_root.Clear(); }
    /// A new item under \a parent (the top level when nil); the caption is the localized text
    /// of \a key with \a defaultCaption as its English default ("-" makes a separator).
    TztMenuItem *AddMenuItem(TztMenuItem *parent, const QString &key,
                             const QString &defaultCaption, TztObject *data, bool enabled,
                             bool checked, bool isDefault, std::function<void()> action,
                             const QString &shortCut = QString());
    TztMenuItem *AddSeparator(TztMenuItem *parent = nullptr);
    /// An item with a caption that is no localization key (sub-query items).
    TztMenuItem *AddPlainItem(TztMenuItem *parent, const QString &caption, TztObject *data,
                              std::function<void()> action);
    TztMenuItem *Find(const QString &key) const { return m_root.Find(key); }
    /// Finds an item by key and triggers it; false when it is missing or disabled.
    bool Trigger(const QString &key);
    /// The keys of the top level in order (a separator is "-").
    QStringList Keys() const;

private:
    TztMenuItem m_root;
};

} // namespace Qb
