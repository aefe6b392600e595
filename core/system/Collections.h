#pragma once

// Owned, ordered lists of persistent items. The settings storage writes a collection's items as
// the keys item0, item1 ... after the collection's own published values, and rebuilds the list
// from them on loading, creating each item through the collection's item factory.

#include "core/system/Persistent.h"

#include <functional>
#include <vector>

class TCollection;

/// One item of a TCollection. Subclasses publish their values as Q_PROPERTY and implement
/// Assign/AssignTo so that collections can be copied.
class TCollectionItem : public TPersistent
{
    Q_OBJECT
public:
    TCollectionItem();
    /// Removes the item from its collection.
    ~TCollectionItem() override;

    TCollection *Collection() const { return m_collection; }
    /// Position in the collection, -1 when the item belongs to none.
    int Index() const;
    void SetIndex(int index);

private:
    friend class TCollection;
    TCollection *m_collection = nullptr;
};

/// An ordered list that owns its items. Items are created by the factory given at construction
/// (the item class of the collection), so a collection can be rebuilt from a file.
class TCollection : public TPersistent
{
    Q_OBJECT
public:
    using TItemFactory = std::function<TCollectionItem *()>;

    explicit TCollection(TItemFactory itemFactory, QObject *parent = nullptr);
    ~TCollection() override;

    template <class T>
    static TItemFactory ItemClass()
    {
        return [] { return new T(); };
    }

    TCollectionItem *Add();
    TCollectionItem *Insert(int index);
    int Count() const { return int(m_items.size()); }
    TCollectionItem *Items(int index) const { return m_items.at(size_t(index)); }
    template <class T>
    T *ItemAs(int index) const
    {
        return static_cast<T *>(Items(index));
    }
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem *item) const;

    /// Updates are counted; Changed() runs when the outermost EndUpdate ends.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    /// Empties this collection and adds a copy (item Assign) of every item of \a source.
    void Assign(const TPersistent *source) override;

protected:
    /// Called after a change when no update is in progress. Empty in the base.
    virtual void Changed() {}

private:
    friend class TCollectionItem;
    void Detach(TCollectionItem *item);
    void NotifyChange();

    TItemFactory m_itemFactory;
    std::vector<TCollectionItem *> m_items;
    int m_updateCount = 0;
};

/// What a form gives back of a loaded object, put right: every published value of \a current
/// that equals the one in \a shown (what the form gave back just after \a original was
/// loaded into it) is taken from \a original. So a value no page shows, or shows in a form of
/// its own, survives a load and save unchanged, while every value the user changed stays.
/// Owned objects are compared value by value when all three are of one class; collections
/// item by item when all three hold as many items.
void KeepUnchangedValues(TPersistent *current, const TPersistent *shown,
                         const TPersistent *original);
