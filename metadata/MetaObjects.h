#pragma once

// The metadata library's object model: named items in owning collections that find items by
// name under a per-collection case rule, collections that load themselves lazily from the
// server and stay fresh for a short interval, and metadata objects that record every change
// in a modification list, from which subclasses build CREATE, ALTER, rename and DROP scripts.
//
// Ownership: a collection owns its items (created by Add/Insert through the collection's
// CreateItem, freed by DeleteItem/Clear and with the collection). Item pointers stay valid
// while the item is in its collection: reloads merge into the existing items (SyncItem,
// LoadMyCollection) and move them, never copy and free them.
//
// Threads: a tree of metadata objects belongs to one thread at a time (the database's).
// Errors: misuse (a bad index) raises EMetaError; loaders raise their own errors through
// DoRefresh/DoRefreshList, which leave the refresh times as they were.
//
// How to add an object kind (a loader's class; see also MetaDatabase.h):
//   1. Derive the item from TMetaItem (or a kind of MetaKinds.h) and its collection from
//      TMetaItemsCollection through TMetaTypedCollection<Item, Base>; the collection's
//      NewItem creates the item class.
//   2. Setters record a change with Modify(4) (3 for renames, 12 for comments) only when the
//      value differs; loaders write the fields directly (nothing is recorded while the
//      collection refreshes).
//   3. Override DoRefresh/DoRefreshList of the collection (load from the server, merging by
//      name so that items keep their identity) and DoRefresh of the item (one object).
//   4. Override GetCreateSQL/GetAlterSQL/GetDropSQL to turn the modification list into SQL,
//      and Assign to copy the own fields (then call the base).

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace Meta {

TW_DECLARE_EXCEPTION(EMetaError, Exception)

class TMetaNamedItemCollection;
class TMetaCollection;
class TMetaDatabase;
class TMetaObject;

/// Milliseconds since the system started, as an unsigned 32-bit tick counter (wraps after
/// 49.7 days; the freshness test copes with the wrap).
quint32 GetTickCount();

/// Change kinds recorded in a modification list.
enum : quint8 {
    mkCreated = 1, mkDropped = 2, mkRenamed = 3, mkPropertyChanged = 4, mkChildDropped = 5,
    mkRefreshed = 6, mkApplied = 7, mkCancelled = 8, mkDefinitionChanged = 10,
    mkDefinitionRead = 11, mkCommentChanged = 12, mkOwnerChanged = 13
};

/// One recorded change: its kind and the object's name at that moment (the old name of a
/// rename), or a script text (kinds 5, 10, 11).
struct TModifyItem
{
    quint8 Kind = 0;
    QString Text;
};

/// The changes of one object in the order recorded. Never two records of one kind with one
/// text, never two of kind 10; a new object (kind 1) records only 2, 5 and 12 besides.
class TModifyList
{
public:
    int Count() const { return int(m_items.size()); }
    const TModifyItem &Item(int index) const { return m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }

    /// Whether a record may be added; kinds 2, 6, 7 and 8 empty the list whatever the answer.
    bool Accept(quint8 kind, const QString &text);
    /// Appends the record when Accept allows; its index or -1.
    int Add(quint8 kind, const QString &text);
    /// The first record of \a kind whose text equals \a text (any text when it is empty).
    const TModifyItem *Find(quint8 kind, const QString &text) const;
    bool HasKind(quint8 kind) const { return IndexOfKind(kind) >= 0; }
    int IndexOfKind(quint8 kind) const;
    /// Removes the record at \a index.
    void Delete(int index) { m_items.erase(m_items.begin() + index); }

private:
    std::vector<TModifyItem> m_items;
};

// ---------------------------------------------------------------------------------------------
// Items

/// A named collection item with an optional owner (schema) part.
class TMetaNamedItem
{
public:
    explicit TMetaNamedItem(TMetaNamedItemCollection *collection);
    virtual ~TMetaNamedItem();
    TMetaNamedItem(const TMetaNamedItem &) = delete;
    TMetaNamedItem &operator=(const TMetaNamedItem &) = delete;

    QString Name;
    QString OwnerName;

    TMetaNamedItemCollection *GetCollection() const { return m_collection; }
    /// Position in the collection; -1 outside any.
    int Index() const;

    /// Copies Name (directly) and the owner name (through SetOwnerName).
    virtual void Assign(const TMetaNamedItem &source);
    virtual void SetOwnerName(const QString &value);
    /// Text appended to the full name on request; empty in the base.
    virtual QString GetNameSuffix(bool quoted) const;
    /// Owner and name joined by the collection's separator (where owners are used), each part
    /// in the collection's name format when \a quoted.
    QString GetFullName(bool quoted, bool withSuffix = false) const;

    /// Called by the collection just before it frees the item (while it is still whole).
    virtual void BeforeDestruction() {}

private:
    friend class TMetaNamedItemCollection;
    TMetaNamedItemCollection *m_collection;
};

/// A named object that records its changes.
class TMetaObject : public TMetaNamedItem
{
public:
    explicit TMetaObject(TMetaNamedItemCollection *collection);
    ~TMetaObject() override;

    quint8 Flags = 0;   ///< bit 0 set while the object refreshes itself
    quint8 LastModifyKind = 0;
    TModifyList ModifyList;
    quint32 RefreshTime = 0;   ///< tick count of the last refresh; 0 never
    /// Set by DeleteItem(.., true) just before the object is freed: the object is dropped.
    bool DropOnDestroy = false;
    QString Comment;
    QString PreviousOwnerName;

    void Assign(const TMetaNamedItem &source) override;
    void SetOwnerName(const QString &value) override;
    void BeforeDestruction() override;

    virtual QString GetCreateSQL() const;
    /// The modification list is not empty.
    virtual bool GetModified() const;
    virtual QString GetName() const;
    /// Script of the recorded changes; empty in the base.
    virtual QString GetAlterSQL() const;
    /// Re-reads the object; the base records kind 6 and forgets the previous owner.
    virtual void DoRefresh();
    /// Sends the recorded changes; the base records kind 7.
    virtual void ApplyChanges();
    /// Undoes the recorded changes in memory (rename and owner back, then a refresh).
    virtual void CancelChanges();
    /// false forgets the recorded changes; true leaves them.
    virtual void ClearChanges(bool keep);
    virtual void SetName(const QString &value);
    /// The definition as last read from the server; empty in the base.
    virtual QString GetRefreshedDDL() const;
    virtual QString GetComment() const;
    /// Stores the comment when it differs; records nothing in the base.
    virtual void SetComment(const QString &value);
    /// Milliseconds during which a refresh stays fresh: the parent's, else 900.
    virtual int GetRefreshInterval() const;
    /// DROP statement for \a name (the object's own name when empty); empty in the base.
    virtual QString GetDropSQL(const QString &name) const;
    /// The name before the first rename since the changes were last cleared.
    virtual QString GetOldName() const;

    /// Records a change of \a kind (skipped while loading, except kind 6); index or -1.
    int Modify(quint8 kind);
    void Refresh();
    void RefreshIfExpired();
    bool GetRefreshed() const { return RefreshTime != 0; }
    bool IsLoading() const;
    /// The owner of the object's collection, when that is a metadata object.
    TMetaObject *GetParentObject() const;
};

/// An object of a database, held in a TMetaItemsCollection.
class TMetaItem : public TMetaObject
{
public:
    explicit TMetaItem(TMetaNamedItemCollection *collection);

    int Id = 0;
    int ItemTag = 0;

    void Assign(const TMetaNamedItem &source) override;
    void SetOwnerName(const QString &value) override;
    virtual bool GetItemFlag() const { return m_itemFlag; }
    virtual void SetItemFlag(bool value) { m_itemFlag = value; }

    TMetaDatabase *GetDatabase() const;

private:
    bool m_itemFlag = false;
};

// ---------------------------------------------------------------------------------------------
// Collections

class TMetaNamedItemCollection
{
public:
    TMetaNamedItemCollection();
    virtual ~TMetaNamedItemCollection();
    TMetaNamedItemCollection(const TMetaNamedItemCollection &) = delete;
    TMetaNamedItemCollection &operator=(const TMetaNamedItemCollection &) = delete;

    int SavedCount = 0;

    int Count() const { return int(m_items.size()); }
    TMetaNamedItem *GetItem(int index) const;
    int IndexOf(const TMetaNamedItem *item) const;

    /// A new item (of the collection's item class) at the end or at \a index.
    TMetaNamedItem *Add();
    TMetaNamedItem *Insert(int index);
    /// Frees every item (no drop is recorded).
    void Clear();
    /// Frees the item at \a index.
    void Delete(int index);
    /// Moves the item at \a from to \a to (the item object stays the same).
    void Move(int from, int to);
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { if (m_updateCount > 0) --m_updateCount; }

    virtual bool GetModified() const;
    virtual void SetModified(bool value);
    virtual QString GetSeparator() const;
    virtual QString GetNameFormat() const;
    virtual bool GetCaseSensitive() const;
    /// The first item of that name (and owner, where owners are used); see the name rule.
    virtual TMetaNamedItem *FindItem(const QString &name, const QString &ownerName,
                                     bool ignoreCase) const;
    /// Moves \a item to its place in name order; the item stays the same object.
    virtual TMetaNamedItem *SortItem(TMetaNamedItem *item);
    virtual bool GetUseOwners() const;

    TMetaNamedItem *FindByFullName(const QString &fullName) const;
    int IndexOfFullName(const QString &fullName) const;
    bool CountChanged() const { return Count() != SavedCount; }
    TMetaNamedItem *FindItemLowerCase(const QString &lowerName) const;

protected:
    /// Makes an item of the collection's item class; the collection adds it.
    virtual std::unique_ptr<TMetaNamedItem> CreateItem() = 0;
    /// Whether the collection's owner or state makes new items record nothing.
    bool Assigning() const { return m_assigning > 0; }
    /// Replaces the items by copies of \a source's items (same class of collection), made
    /// while nothing is recorded: a copy is not a new object.
    void AssignItems(const TMetaNamedItemCollection &source);

private:
    friend class TMetaObject;
    std::vector<std::unique_ptr<TMetaNamedItem>> m_items;
    int m_updateCount = 0;
    int m_assigning = 0;
};

class TRefreshableMetaCollection : public TMetaNamedItemCollection
{
public:
    std::function<void(TRefreshableMetaCollection *sender)> OnRefreshEnd;
    std::function<void(TMetaNamedItem *item, int row, bool &stop)> OnRefreshItem;
    std::function<void(TRefreshableMetaCollection *sender, int rowCount)> OnRefreshStart;
    quint32 RefreshTime = 0;
    quint32 ListTime = 0;
    bool Aborted = false;
    bool Refreshing = false;
    bool ListRefreshing = false;

    /// Loads with all details; empty in the base.
    virtual void DoRefresh();
    /// Loads only the list of items.
    virtual void DoRefreshList() = 0;

    void Refresh();
    void RefreshList();
    void RefreshIfNeeded();
    void RefreshListIfNeeded();
    void RefreshIfExpired();
    /// false: the next if-needed access reloads; true does nothing.
    void Invalidate(bool keep);
    bool IsRefreshed() const { return RefreshTime != 0 && !Aborted; }
    bool IsListed() const { return (RefreshTime != 0 || ListTime != 0) && !Aborted; }
    virtual int GetRefreshInterval() const;
    /// The owning object, when the collection has one.
    virtual TMetaObject *OwnerObject() const { return nullptr; }
};

/// A collection owned by a metadata object (a database, a table, a user).
class TMetaCollection : public TRefreshableMetaCollection
{
public:
    explicit TMetaCollection(TMetaObject *owner) : m_owner(owner) {}

    TMetaObject *GetOwner() const { return m_owner; }
    TMetaObject *OwnerObject() const override { return m_owner; }

    bool GetModified() const override;
    void SetModified(bool value) override;

    /// Frees the item at \a index; with \a drop the object records that it is dropped (and
    /// its parent receives the drop script). Raises EMetaError for a bad index.
    void DeleteItem(int index, bool drop);

private:
    TMetaObject *m_owner;
};

class TMetaItemsCollection : public TMetaCollection
{
public:
    using TMetaCollection::TMetaCollection;

    /// The database of the owner (the owner itself when it is one).
    TMetaDatabase *GetDatabase() const;
    QString GetNameFormat() const override;
    bool GetUseOwners() const override;
    void DoRefreshList() override {}

    TMetaItem *GetItem(int index) const { return static_cast<TMetaItem *>(
            TMetaNamedItemCollection::GetItem(index)); }
    TMetaItem *FindItem(const QString &name, const QString &ownerName) const;
    using TMetaNamedItemCollection::FindItem;
    /// Merge step of a list load: the item for row \a index of a re-read in server order
    /// (found from \a index on during a list refresh, stale items before it deleted without
    /// a drop; else a new item there).
    TMetaItem *SyncItem(int index, const QString &name, const QString &ownerName);
};

/// Typed access over a collection whose items are all of class \a Item; NewItem makes them.
template <class Item, class Base>
class TMetaTypedCollection : public Base
{
public:
    using Base::Base;
    Item *GetItem(int index) const
    {
        return static_cast<Item *>(Base::TMetaNamedItemCollection::GetItem(index));
    }
    Item *Add() { return static_cast<Item *>(Base::TMetaNamedItemCollection::Add()); }
    Item *InsertItem(int index)
    {
        return static_cast<Item *>(Base::TMetaNamedItemCollection::Insert(index));
    }
    Item *FindByFullName(const QString &fullName) const
    {
        return static_cast<Item *>(Base::FindByFullName(fullName));
    }
    /// Same class of collection: cleared and refilled with copies; the copies are not new.
    void Assign(const TMetaTypedCollection &source) { this->AssignItems(source); }

protected:
    virtual std::unique_ptr<Item> NewItem() { return std::make_unique<Item>(this); }

private:
    std::unique_ptr<TMetaNamedItem> CreateItem() final { return NewItem(); }
};

// ---------------------------------------------------------------------------------------------
// Name helpers

/// owner + sep + name; name alone without an owner; empty without a name.
QString QualifyName(const QString &name, const QString &ownerName, const QString &separator);
/// The name after the first separator (not inside parentheses, not at the end); else all.
QString ExtractObjectName(const QString &fullName, const QString &separator);
/// The part before that separator; else empty.
QString ExtractOwnerName(const QString &fullName, const QString &separator);
/// Index of the item of that name near \a hint (then 50 after, 5 before), else anywhere.
int FindItemNearIndex(const TMetaNamedItemCollection &collection, const QString &name,
                      const QString &ownerName, int hint);

} // namespace Meta
