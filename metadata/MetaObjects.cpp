/*
 * Keeps a tree of named database objects in memory and remembers what was changed in it.
 * Collections own the items; each TMetaObject passes its changes through Modify into its
 * ModifyList, from which subclasses can build SQL. Recording is off while IsLoading finds a
 * refresh or copy in progress on the object, its collection or a parent, so loaders may use the
 * ordinary setters. Refreshes run the virtual loaders under guard flags and stamp their times only
 * on success. SyncItem merges reloaded rows into existing items, and DeleteItem sets DropOnDestroy
 * before freeing, because BeforeDestruction reads it.
 */
#include "metadata/MetaObjects.h"

#include "core/meta/CoreMeta.h"
#include "metadata/MetaDatabase.h"

#include <ctime>

namespace Meta {

namespace {

/// A name in a collection's name format. A format that only encloses the name in quotes
/// ("`%s`") doubles those quotes inside the name, so that any text stays one identifier.
QString FormatName(const QString &format, const QString &name)
{
    if (format == u"%s")
        return name;
    // Four characters with %s in the middle leave exactly one quote on each side, so [%s] passes [
    // and ] as the opening and closing quote.
    if (format.size() == 4 && format.mid(1, 2) == u"%s")
        return QuoteIdentifier(name, format.at(0), format.at(3));
    QString out = format;
    // Each %s in the format is replaced, not just the first.
    return out.replace(QStringLiteral("%s"), name);
}

bool SameTextNoCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

quint32 GetTickCount()
{
    // The monotonic clock does not jump when the system date is set, so ages computed from it stay
    // meaningful.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and only then cut to 32, so the counter wraps cleanly to 0. For
    // example, 12 s and 345678901 ns give 12000 + 345 = 12345.
    return quint32(quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u);
}

// ---- TModifyList ----

bool TModifyList::Accept(quint8 kind, const QString &text)
{
    // The answer is worked out before the list is emptied below, because the tests need the old
    // records. Find treats an empty text as a wildcard, so an empty text is refused once any
    // record of that kind exists.
    bool answer = true;
    if (Find(kind, text) || kind == 0 || kind == 9)
        answer = false;
    else if (HasKind(mkCreated) && kind != mkDropped && kind != mkChildDropped
             && kind != mkCommentChanged)
        answer = false;
    else if (text.isEmpty() && kind != mkCreated && kind != mkCommentChanged)
        answer = false;
    else if (kind == mkRefreshed || kind == mkApplied || kind == mkCancelled)
        answer = false;
    else if (kind == mkDefinitionChanged && HasKind(mkDefinitionChanged))
        answer = false;
    // A drop makes earlier changes pointless, so its record ends up alone in the list. Kinds 6, 7
    // and 8 are refused above and serve only to empty the list.
    if (kind == mkDropped || kind == mkRefreshed || kind == mkApplied || kind == mkCancelled)
        m_items.clear();
    return answer;
}

int TModifyList::Add(quint8 kind, const QString &text)
{
    // Accept must run first even when the record is refused, since it also does the clearing.
    if (!Accept(kind, text))
        return -1;
    m_items.push_back(TModifyItem{kind, text});
    return int(m_items.size()) - 1;
}

const TModifyItem *TModifyList::Find(quint8 kind, const QString &text) const
{
    for (const TModifyItem &m : m_items)
        if (m.Kind == kind && (text.isEmpty() || m.Text == text))
            return &m;
    return nullptr;
}

int TModifyList::IndexOfKind(quint8 kind) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Kind == kind)
            return int(i);
    return -1;
}

// ---- TMetaNamedItem ----

TMetaNamedItem::TMetaNamedItem(TMetaNamedItemCollection *collection) : m_collection(collection)
{
}

TMetaNamedItem::~TMetaNamedItem() = default;

// Searches the collection on each call instead of storing a position, so the result stays right
// after inserts, moves and deletes.
int TMetaNamedItem::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TMetaNamedItem::Assign(const TMetaNamedItem &source)
{
    // Name is written directly, which records no rename; the owner goes through the virtual setter
    // so that subclasses can react to it.
    Name = source.Name;
    SetOwnerName(source.OwnerName);
}

void TMetaNamedItem::SetOwnerName(const QString &value)
{
    OwnerName = value;
}

QString TMetaNamedItem::GetNameSuffix(bool) const
{
    return QString();
}

QString TMetaNamedItem::GetFullName(bool quoted, bool withSuffix) const
{
    QString result;
    const QString format = m_collection ? m_collection->GetNameFormat() : QStringLiteral("%s");
    // Without a collection there is no name format to quote with, so the plain name is returned
    // even when quoting is asked for.
    const bool q = quoted && m_collection;
    if (!OwnerName.isEmpty() && m_collection && m_collection->GetUseOwners()) {
        const QString sep = m_collection->GetSeparator();
        // Owner and name are formatted separately, so the separator stays outside the quotes:
        // format [%s], owner shop and name items give [shop].[items], not [shop.items].
        result = q ? FormatName(format, OwnerName) + sep + FormatName(format, Name)
                   : OwnerName + sep + Name;
    } else {
        result = q ? FormatName(format, Name) : Name;
    }
    if (withSuffix)
        result += GetNameSuffix(quoted);
    return result;
}

// ---- TMetaObject ----

TMetaObject::TMetaObject(TMetaNamedItemCollection *collection) : TMetaNamedItem(collection)
{
    // The name is still empty here, which Accept allows for this kind. Items made while their
    // collection loads or copies are not marked as new, because Modify then returns early.
    Modify(mkCreated);
}

TMetaObject::~TMetaObject() = default;

void TMetaObject::BeforeDestruction()
{
    if (!DropOnDestroy)
        return;
    // The drop has to be recorded before GetAlterSQL is called, so that an override finds it in
    // the list. An empty script, as the base returns, is refused by the parent's list.
    Modify(mkDropped);
    if (TMetaObject *parent = GetParentObject())
        parent->ModifyList.Add(mkChildDropped, GetAlterSQL());
}

void TMetaObject::Assign(const TMetaNamedItem &source)
{
    TMetaNamedItem::Assign(source);
    // GetName is virtual and may differ from the Name field already copied; when both are equal,
    // SetName returns without recording anything.
    if (const auto *o = dynamic_cast<const TMetaObject *>(&source))
        SetName(o->GetName());
}

void TMetaObject::SetOwnerName(const QString &value)
{
    if (value == OwnerName)
        return;
    // Keeps the first non-empty owner across several changes: going from a to b to c leaves a
    // here, which is what CancelChanges restores.
    if (PreviousOwnerName.isEmpty())
        PreviousOwnerName = OwnerName;
    TMetaNamedItem::SetOwnerName(value);
}

QString TMetaObject::GetCreateSQL() const { return QString(); }
bool TMetaObject::GetModified() const { return ModifyList.Count() > 0; }
QString TMetaObject::GetName() const { return Name; }
QString TMetaObject::GetAlterSQL() const { return QString(); }

void TMetaObject::DoRefresh()
{
    // Empties the modification list and adds nothing to it. This is the one kind that Modify lets
    // through while the object is loading.
    Modify(mkRefreshed);
    PreviousOwnerName.clear();
}

void TMetaObject::ApplyChanges()
{
    Modify(mkApplied);
}

void TMetaObject::CancelChanges()
{
    // A new object is not renamed back or re-read; only its list is emptied at the end.
    if (!ModifyList.HasKind(mkCreated)) {
        // Must be read before SetName. After renames from a to b to c the list holds a and b, and
        // the first one, a, is the name to go back to.
        const QString oldName = GetOldName();
        if (ModifyList.HasKind(mkRenamed) && !oldName.isEmpty() && oldName != GetName())
            SetName(oldName);
        if (ModifyList.HasKind(mkOwnerChanged) && !PreviousOwnerName.isEmpty()
            && PreviousOwnerName != OwnerName)
            SetOwnerName(PreviousOwnerName);
        // Reads under the restored name and owner, so it has to follow both setters. The records
        // those setters add are cleared by the base DoRefresh.
        Refresh();
    }
    Modify(mkCancelled);
}

void TMetaObject::ClearChanges(bool keep)
{
    if (!keep)
        ModifyList.Clear();
}

void TMetaObject::SetName(const QString &value)
{
    if (value == Name)
        return;
    // Recorded before Name changes, because Modify stores the current Name as the text and
    // GetOldName relies on finding the old name there.
    Modify(mkRenamed);
    Name = value.trimmed();
}

QString TMetaObject::GetRefreshedDDL() const { return QString(); }
QString TMetaObject::GetComment() const { return Comment; }

void TMetaObject::SetComment(const QString &value)
{
    if (value != Comment)
        Comment = value;
}

int TMetaObject::GetRefreshInterval() const
{
    // Asks up the chain of parents, so an override on an upper object sets the interval for
    // everything below it that does not override it. The topmost object falls back to 900 ms.
    if (const TMetaObject *parent = GetParentObject())
        return parent->GetRefreshInterval();
    return 900;
}

QString TMetaObject::GetDropSQL(const QString &) const { return QString(); }

QString TMetaObject::GetOldName() const
{
    // The empty text matches any rename, so this finds the earliest one, whose text is the name
    // before all recorded renames.
    if (const TModifyItem *m = ModifyList.Find(mkRenamed, QString()))
        return m->Text;
    return GetName();
}

int TMetaObject::Modify(quint8 kind)
{
    if (IsLoading() && kind != mkRefreshed)
        return -1;
    // Set even when the list then refuses the record, so it tells the last kind attempted, not the
    // last one stored.
    LastModifyKind = kind;
    return ModifyList.Add(kind, Name);
}

void TMetaObject::Refresh()
{
    // Bit 0 makes IsLoading true for this object and those below it, so fields set by DoRefresh
    // are not recorded as edits.
    Flags |= 1;
    try {
        DoRefresh();
    } catch (...) {
        // The flag must be cleared on failure too, or later edits would go unrecorded. RefreshTime
        // keeps its old value.
        Flags &= quint8(~1);
        throw;
    }
    RefreshTime = GetTickCount();
    Flags &= quint8(~1);
}

void TMetaObject::RefreshIfExpired()
{
    // Both ticks are widened to signed 64 bits so that a counter wrap shows as a large negative
    // age. A refresh at 4294967000 checked at 500 gives -4294966500, below -2000, and reloads.
    // With an interval of 900, an age of 900 is still fresh and 901 is not.
    const qint64 diff = qint64(GetTickCount()) - qint64(RefreshTime);
    if (GetRefreshed() && diff >= -2000 && diff <= GetRefreshInterval())
        return;
    Refresh();
}

bool TMetaObject::IsLoading() const
{
    if (Flags & 1)
        return true;
    if (TMetaNamedItemCollection *c = GetCollection()) {
        if (c->Assigning())
            return true;
        if (auto *rc = dynamic_cast<TMetaCollection *>(c); rc && rc->Refreshing)
            return true;
    }
    const TMetaObject *parent = GetParentObject();
    // Loading is inherited: while a parent refreshes, objects in its collections record nothing
    // either.
    return parent && parent->IsLoading();
}

TMetaObject *TMetaObject::GetParentObject() const
{
    if (auto *c = dynamic_cast<TMetaCollection *>(GetCollection()))
        return c->GetOwner();
    return nullptr;
}

// ---- TMetaItem ----

TMetaItem::TMetaItem(TMetaNamedItemCollection *collection) : TMetaObject(collection) {}

void TMetaItem::Assign(const TMetaNamedItem &source)
{
    TMetaObject::Assign(source);
    if (const auto *i = dynamic_cast<const TMetaItem *>(&source)) {
        Id = i->Id;
        // Written directly rather than through SetComment, so an override of that setter does not
        // take the copy for an edit.
        Comment = i->Comment;
        SetItemFlag(i->GetItemFlag());
        ItemTag = i->ItemTag;
    }
}

void TMetaItem::SetOwnerName(const QString &value)
{
    // Must be compared before the base call, which overwrites OwnerName.
    const bool differs = value != OwnerName;
    TMetaObject::SetOwnerName(value);
    if (differs) {
        TMetaDatabase *db = GetDatabase();
        // The record's text is the object's name, not the old owner; that is kept in
        // PreviousOwnerName.
        if (db && db->TracksOwnerChanges())
            Modify(mkOwnerChanged);
    }
}

TMetaDatabase *TMetaItem::GetDatabase() const
{
    // Works together with the collection's GetDatabase: item, collection and owner are climbed in
    // turn until a database is reached, or null is returned when the chain ends elsewhere.
    if (auto *c = dynamic_cast<TMetaItemsCollection *>(GetCollection()))
        return c->GetDatabase();
    return nullptr;
}

// ---- TMetaNamedItemCollection ----

TMetaNamedItemCollection::TMetaNamedItemCollection() = default;

TMetaNamedItemCollection::~TMetaNamedItemCollection()
{
    // Items are freed from the last; none records anything (no drop is asked for).
    while (!m_items.empty())
        m_items.pop_back();
}

TMetaNamedItem *TMetaNamedItemCollection::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EMetaError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

int TMetaNamedItemCollection::IndexOf(const TMetaNamedItem *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TMetaNamedItem *TMetaNamedItemCollection::Add()
{
    return Insert(Count());
}

TMetaNamedItem *TMetaNamedItemCollection::Insert(int index)
{
    // An index equal to Count is valid here and appends, unlike in GetItem.
    if (index < 0 || index > Count())
        throw EMetaError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // The item is built before it enters the list, so its constructor still sees the old Count,
    // and an exception in CreateItem leaves the list unchanged.
    std::unique_ptr<TMetaNamedItem> item = CreateItem();
    TMetaNamedItem *raw = item.get();
    m_items.insert(m_items.begin() + index, std::move(item));
    return raw;
}

void TMetaNamedItemCollection::Clear()
{
    BeginUpdate();
    while (!m_items.empty()) {
        // Called while the item is still in the list and complete, so virtual calls made from it
        // reach the subclass.
        m_items.back()->BeforeDestruction();
        m_items.pop_back();
    }
    EndUpdate();
}

void TMetaNamedItemCollection::Delete(int index)
{
    TMetaNamedItem *item = GetItem(index);
    item->BeforeDestruction();
    // The item may have moved while it recorded its drop; find it again.
    const int at = IndexOf(item);
    if (at >= 0)
        m_items.erase(m_items.begin() + at);
}

void TMetaNamedItemCollection::Move(int from, int to)
{
    if (from == to)
        return;
    // These two calls serve only as bounds checks; they throw before anything has been moved.
    GetItem(from);
    GetItem(to);
    std::unique_ptr<TMetaNamedItem> item = std::move(m_items[size_t(from)]);
    // After this removal, the target index counts in the shortened list and is therefore the
    // item's final position. Move(0, 2) on A, B, C leaves B, C and ends with B, C, A.
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
}

bool TMetaNamedItemCollection::GetModified() const { return Count() != SavedCount; }

void TMetaNamedItemCollection::SetModified(bool value)
{
    if (!value)
        SavedCount = Count();
}

QString TMetaNamedItemCollection::GetSeparator() const { return QStringLiteral("."); }
QString TMetaNamedItemCollection::GetNameFormat() const { return QStringLiteral("%s"); }
bool TMetaNamedItemCollection::GetCaseSensitive() const { return true; }
bool TMetaNamedItemCollection::GetUseOwners() const { return false; }

// An item whose name matches in exact case is returned at once. Otherwise, when case is ignored,
// the last match wins: with Users and USERS in the list, Users finds the first and users finds
// USERS. An empty owner name matches items of any owner.
TMetaNamedItem *TMetaNamedItemCollection::FindItem(const QString &name, const QString &ownerName,
                                                   bool ignoreCase) const
{
    const bool exact = GetCaseSensitive() && !ignoreCase;
    const bool owners = GetUseOwners() && !ownerName.isEmpty();
    TMetaNamedItem *last = nullptr;
    for (const auto &p : m_items) {
        TMetaNamedItem *item = p.get();
        bool match;
        if (exact)
            match = item->Name == name && (!owners || item->OwnerName == ownerName);
        else
            match = SameTextNoCase(item->Name, name)
                    && (!owners || SameTextNoCase(item->OwnerName, ownerName));
        if (!match)
            continue;
        if (item->Name == name)
            return item;
        last = item;
    }
    return last;
}

TMetaNamedItem *TMetaNamedItemCollection::SortItem(TMetaNamedItem *item)
{
    const int at = IndexOf(item);
    if (at < 0)
        return item;
    // Becomes the index of the first other item that sorts after this one, by name and then by
    // owner. Removing the item shifts later positions down by one, so moving from 0 with target 3
    // goes to 2, while moving from 4 with target 1 goes to 1.
    int target = -1;
    for (int i = 0; i < Count(); ++i) {
        const TMetaNamedItem *other = m_items[size_t(i)].get();
        if (other == item)
            continue;
        const int c = QString::compare(other->Name, item->Name, Qt::CaseSensitive);
        if (c > 0 || (c == 0 && QString::compare(other->OwnerName, item->OwnerName) > 0)) {
            target = i;
            break;
        }
    }
    if (target < 0 || target == at + 1)
        return item;
    // Moved, not copied: pointers held to the item stay valid.
    Move(at, target > at ? target - 1 : target);
    return item;
}

TMetaNamedItem *TMetaNamedItemCollection::FindByFullName(const QString &fullName) const
{
    if (!GetUseOwners())
        return FindItem(fullName, QString(), false);
    const QString sep = GetSeparator();
    QString owner = ExtractOwnerName(fullName, sep);
    QString name = ExtractObjectName(fullName, sep);
    // The plain split is tried first. If a.b.c splits into owner a and name b.c and no such item
    // exists, the second attempt looks for name c under owner a.b.
    if (TMetaNamedItem *item = FindItem(name, owner, false))
        return item;
    if (name.contains(sep)) {
        owner = owner + sep + ExtractOwnerName(name, QStringLiteral("."));
        name = ExtractObjectName(name, QStringLiteral("."));
        return FindItem(name, owner, false);
    }
    return nullptr;
}

int TMetaNamedItemCollection::IndexOfFullName(const QString &fullName) const
{
    const TMetaNamedItem *item = FindByFullName(fullName);
    return item ? IndexOf(item) : -1;
}

// Only the item's name is lowered, so the caller must pass text that is already in lower case;
// anything else finds nothing.
TMetaNamedItem *TMetaNamedItemCollection::FindItemLowerCase(const QString &lowerName) const
{
    for (const auto &p : m_items)
        if (p->Name.toLower() == lowerName)
            return p.get();
    return nullptr;
}

void TMetaNamedItemCollection::AssignItems(const TMetaNamedItemCollection &source)
{
    // Copying onto itself would clear the source before it is read.
    if (&source == this)
        return;
    BeginUpdate();
    // Makes IsLoading true for the items, so neither their creation nor their setters leave
    // records.
    ++m_assigning;
    try {
        Clear();
        for (const auto &p : source.m_items)
            Add()->Assign(*p);
    } catch (...) {
        --m_assigning;
        EndUpdate();
        throw;
    }
    --m_assigning;
    EndUpdate();
}

// ---- TRefreshableMetaCollection ----

void TRefreshableMetaCollection::DoRefresh() {}

void TRefreshableMetaCollection::Refresh()
{
    // Stops recursion when a loader touches its own collection through one of the refresh calls.
    if (Refreshing)
        return;
    Refreshing = true;
    Aborted = false;
    try {
        DoRefresh();
    } catch (...) {
        Refreshing = false;
        throw;
    }
    // The loaded count becomes the baseline against which CountChanged detects added or removed
    // items.
    SavedCount = Count();
    const quint32 now = GetTickCount();
    RefreshTime = ListTime = now;
    // A full load covers the details of the items too, so each gets the same time and does not
    // reload by itself straight away.
    for (int i = 0; i < Count(); ++i)
        if (auto *o = dynamic_cast<TMetaObject *>(TMetaNamedItemCollection::GetItem(i)))
            o->RefreshTime = now;
    Refreshing = false;
}

void TRefreshableMetaCollection::RefreshList()
{
    if (Refreshing || ListRefreshing)
        return;
    // Refreshing keeps changes from being recorded, while ListRefreshing lets SyncItem reuse
    // existing items.
    Refreshing = ListRefreshing = true;
    Aborted = false;
    try {
        DoRefreshList();
    } catch (...) {
        Refreshing = ListRefreshing = false;
        throw;
    }
    SavedCount = Count();
    // Only the list time is set. IsListed becomes true, but RefreshTime stays as it was, so a
    // collection never fully loaded still loads its details when RefreshIfNeeded is called.
    ListTime = GetTickCount();
    Refreshing = ListRefreshing = false;
}

namespace {

bool OwnerIsNew(const TRefreshableMetaCollection &c)
{
    const TMetaObject *owner = c.OwnerObject();
    return owner && owner->ModifyList.HasKind(mkCreated);
}

} // namespace

void TRefreshableMetaCollection::RefreshIfNeeded()
{
    // Age plays no part here: once loaded, the collection stays as it is until it is invalidated
    // or marked aborted. A collection whose owner is recorded as created is not loaded.
    if (IsRefreshed() || OwnerIsNew(*this) || Refreshing)
        return;
    Refresh();
}

void TRefreshableMetaCollection::RefreshListIfNeeded()
{
    if (IsListed() || Refreshing || OwnerIsNew(*this))
        return;
    RefreshList();
}

void TRefreshableMetaCollection::RefreshIfExpired()
{
    const qint64 diff = qint64(GetTickCount()) - qint64(RefreshTime);
    if (IsRefreshed() && diff >= -2000 && diff <= GetRefreshInterval())
        return;
    Refresh();
}

void TRefreshableMetaCollection::Invalidate(bool keep)
{
    // Zero means never loaded. The items stay in place, so the next load can merge into them.
    if (!keep)
        RefreshTime = ListTime = 0;
}

int TRefreshableMetaCollection::GetRefreshInterval() const
{
    if (const TMetaObject *owner = OwnerObject())
        return owner->GetRefreshInterval();
    return 900;
}

// ---- TMetaCollection ----

bool TMetaCollection::GetModified() const
{
    // The count shows additions and removals; the loop below catches edits that leave the count
    // unchanged.
    if (CountChanged())
        return true;
    for (int i = 0; i < Count(); ++i)
        if (auto *o = dynamic_cast<TMetaObject *>(TMetaNamedItemCollection::GetItem(i));
            o && o->GetModified())
            return true;
    return false;
}

void TMetaCollection::SetModified(bool value)
{
    if (value)
        return;
    SavedCount = Count();
    for (int i = 0; i < Count(); ++i)
        if (auto *o = dynamic_cast<TMetaObject *>(TMetaNamedItemCollection::GetItem(i));
            o && o->GetModified())
            o->ClearChanges(false);
}

void TMetaCollection::DeleteItem(int index, bool drop)
{
    if (index < 0 || index >= Count())
        throw EMetaError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Has to be set before Delete, which calls BeforeDestruction. Passing false also cancels a
    // flag set earlier.
    if (auto *o = dynamic_cast<TMetaObject *>(TMetaNamedItemCollection::GetItem(index)))
        o->DropOnDestroy = drop;
    Delete(index);
}

// ---- TMetaItemsCollection ----

TMetaDatabase *TMetaItemsCollection::GetDatabase() const
{
    TMetaObject *owner = GetOwner();
    if (auto *db = dynamic_cast<TMetaDatabase *>(owner))
        return db;
    if (auto *item = dynamic_cast<TMetaItem *>(owner))
        return item->GetDatabase();
    return nullptr;
}

QString TMetaItemsCollection::GetNameFormat() const
{
    if (const TMetaDatabase *db = GetDatabase())
        return db->GetQuoteFormat();
    return TMetaCollection::GetNameFormat();
}

bool TMetaItemsCollection::GetUseOwners() const
{
    if (const TMetaDatabase *db = GetDatabase())
        return db->UsesOwners(this);
    return false;
}

TMetaItem *TMetaItemsCollection::FindItem(const QString &name, const QString &ownerName) const
{
    return static_cast<TMetaItem *>(TMetaNamedItemCollection::FindItem(name, ownerName, false));
}

// Expects rows in list order with a rising index, so items before the index are already matched.
// With A, B, C, D in memory and C arriving as row 1, C is found at 2, B is deleted and C moves to
// 1. Items left after the last row are not removed here.
TMetaItem *TMetaItemsCollection::SyncItem(int index, const QString &name,
                                          const QString &ownerName)
{
    int found = -1;
    if (ListRefreshing) {
        for (int i = qMax(index, 0); i < Count(); ++i) {
            const TMetaNamedItem *item = TMetaNamedItemCollection::GetItem(i);
            const auto *o = dynamic_cast<const TMetaObject *>(item);
            if ((o ? o->GetName() : item->Name) == name && item->OwnerName == ownerName) {
                found = i;
                break;
            }
        }
    }
    // Outside a list refresh nothing is searched, so this branch always makes a new item.
    if (found < 0) {
        TMetaItem *item = static_cast<TMetaItem *>(index >= Count() ? Add() : Insert(index));
        item->SetName(name);
        item->SetOwnerName(ownerName);
        return item;
    }
    // Deletes repeatedly at the same index because the following items move down each time.
    // Passing false records no drop, as these items are merely missing from the reread list.
    for (int k = found - index; k > 0; --k)
        DeleteItem(index, false);
    return GetItem(index);
}

// ---- Name helpers ----

QString QualifyName(const QString &name, const QString &ownerName, const QString &separator)
{
    if (name.isEmpty())
        return QString();
    return ownerName.isEmpty() ? name : ownerName + separator + name;
}

QString ExtractObjectName(const QString &fullName, const QString &separator)
{
    return ExtractItemName(fullName, separator);
}

QString ExtractOwnerName(const QString &fullName, const QString &separator)
{
    return ExtractItemSchema(fullName, separator);
}

int FindItemNearIndex(const TMetaNamedItemCollection &collection, const QString &name,
                      const QString &ownerName, int hint)
{
    const int count = collection.Count();
    auto fullSearch = [&] {
        const TMetaNamedItem *item = collection.FindItem(name, ownerName, false);
        return item ? collection.IndexOf(item) : -1;
    };
    // A hint outside the list, such as -1, goes straight to the full search.
    if (hint < 0 || hint >= count)
        return fullSearch();
    auto matches = [&](int i) {
        const TMetaNamedItem *item = collection.GetItem(i);
        const auto *o = dynamic_cast<const TMetaObject *>(item);
        return (o ? o->GetName() : item->Name) == name
               && (ownerName.isEmpty() || item->OwnerName == ownerName);
    };
    if (matches(hint))
        return hint;
    // With hint 100 and 120 items this checks 101 to 119, and the next loop checks 99 down to 95.
    // Names are compared in exact case here, while the final full search follows the collection's
    // own case rule.
    for (int i = hint + 1; i <= qMin(hint + 50, count - 1); ++i)
        if (matches(i))
            return i;
    for (int i = hint - 1; i >= qMax(hint - 5, 0); --i)
        if (matches(i))
            return i;
    return fullSearch();
}

} // namespace Meta
