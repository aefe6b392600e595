#pragma once

// Toolbar helpers. A form's toolbar manager (TBarManager) keeps named categories of actions,
// each visible or hidden; toolbars (QToolBar) hold the buttons. BarHelper adds a button for an
// action to a toolbar or a popup menu and files it under a category.

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

class TBarManager : public QObject
{
    Q_OBJECT
public:
    explicit TBarManager(QObject *parent = nullptr);

    struct TCategory
    {
        QString Name;
        bool Visible = true;
        QList<QAction *> Actions;
    };

    int CategoryCount() const { return int(m_categories.size()); }
    const TCategory &Category(int index) const { return m_categories.at(index); }
    /// Index of the category named \a name (exact text), or -1.
    int FindCategory(const QString &name) const;
    /// Adds a category and returns its index.
    int AddCategory(const QString &name, bool visible);
    /// Files \a action under the category \a index (ignored for an index out of range).
    void AddToCategory(int index, QAction *action);
    void SetCategoryVisible(int index, bool visible);

private:
    QList<TCategory> m_categories;
};

namespace BarHelper {
/// Adds a toolbar button for \a action to \a itemLinks (after a separator when
/// \a beginGroup), files the action under category \a categoryIndex of \a owner's manager
/// (when \a owner is one), and returns the button.
QToolButton *AddButton(QToolBar *itemLinks, QAction *action, bool beginGroup, QObject *owner,
                       int categoryIndex);
/// The same for a popup menu: an item for \a action in \a itemLinks; returns \a action.
QAction *AddButton(QMenu *itemLinks, QAction *action, bool beginGroup, QObject *owner,
                   int categoryIndex);
/// The index of the category \a name, added with \a visible when missing; an existing
/// category keeps its visibility.
int CategoryIndex(TBarManager *manager, const QString &name, bool visible);
} // namespace BarHelper
