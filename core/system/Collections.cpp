/*
 * Implements ordered collections that own their items, and a merge that restores untouched values
 * after editing. Item and collection point at each other, and both links must change together:
 * deleting an item directly takes it out of its list through Detach. Changes to the list report
 * through NotifyChange, which stays silent while an update is open; the outermost EndUpdate then
 * reports once.
 */
#include "core/system/Collections.h"

#include <QMetaProperty>

#include <algorithm>

TCollectionItem::TCollectionItem() = default;

TCollectionItem::~TCollectionItem()
{
    if (m_collection)
        m_collection->Detach(this);
}

int TCollectionItem::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int index)
{
    if (!m_collection)
        return;
    auto &items = m_collection->m_items;
    const int current = Index();
    // The item is in the list, so the upper bound is at least 0. The index is the final position,
    // counted after removal: moving A to 2 in A B C D gives B C D, then B C A D.
    index = std::clamp(index, 0, int(items.size()) - 1);
    if (current == index)
        return;
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    m_collection->NotifyChange();
}

TCollection::TCollection(TItemFactory itemFactory, QObject *parent)
    : TPersistent(parent), m_itemFactory(std::move(itemFactory))
{
}

TCollection::~TCollection()
{
    // Clear's own BeginUpdate and EndUpdate then move the count from 1 to 2 and back, never to 0.
    m_updateCount = 1; // no change notifications while dying
    Clear();
}

TCollectionItem *TCollection::Add()
{
    return Insert(Count());
}

TCollectionItem *TCollection::Insert(int index)
{
    // The factory must return a new item, never null, because the collection takes ownership and
    // uses it unchecked.
    TCollectionItem *item = m_itemFactory();
    item->m_collection = this;
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    NotifyChange();
    return item;
}

void TCollection::Delete(int index)
{
    // An index outside the list throws std::out_of_range from at().
    delete m_items.at(size_t(index)); // the item detaches itself
}

void TCollection::Clear()
{
    if (m_items.empty())
        return;
    BeginUpdate();
    std::vector<TCollectionItem *> items;
    // The list is emptied and each back link cut before deletion, so the item destructors skip
    // Detach and its search, and code they run sees an empty collection.
    items.swap(m_items);
    for (TCollectionItem *item : items) {
        item->m_collection = nullptr;
        delete item;
    }
    EndUpdate();
}

int TCollection::IndexOf(const TCollectionItem *item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    // A surplus EndUpdate does nothing. Closing the outermost update calls Changed even if nothing
    // was altered.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Changed();
}

void TCollection::Assign(const TPersistent *source)
{
    const auto *other = qobject_cast<const TCollection *>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clearing first would delete the very items about to be copied.
    if (other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // New items come from this collection's factory, so their class is decided here, not by
        // the source.
        for (const TCollectionItem *item : other->m_items)
            Add()->Assign(item);
    } catch (...) {
        // Closes the update on failure too, or the count would stay raised and mute later changes.
        // Items copied so far remain.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Detach(TCollectionItem *item)
{
    const int index = IndexOf(item);
    if (index >= 0) {
        m_items.erase(m_items.begin() + index);
        NotifyChange();
    }
    item->m_collection = nullptr;
}

void TCollection::NotifyChange()
{
    if (m_updateCount == 0)
        Changed();
}

void KeepUnchangedValues(TPersistent *current, const TPersistent *shown,
                         const TPersistent *original)
{
    if (!current || !shown || !original)
        return;
    const QMetaObject *meta = current->metaObject();
    // One shared class makes the property indexes below valid for all three objects, and means the
    // collection casts succeed or fail together.
    if (shown->metaObject() != meta || original->metaObject() != meta)
        return;
    // Starts after the properties of TPersistent and its bases, so objectName, for one, is left
    // alone.
    for (int i = TPersistent::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Owned objects are descended into, since their pointers differ even when their contents
        // match. A null pointer ends that branch at the guard above.
        if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            KeepUnchangedValues(
                qobject_cast<TPersistent *>(property.read(current).value<QObject *>()),
                qobject_cast<const TPersistent *>(property.read(shown).value<QObject *>()),
                qobject_cast<const TPersistent *>(property.read(original).value<QObject *>()));
        } else if (property.isWritable() && property.read(current) == property.read(shown)) {
            // With original 7 and shown 5, a current 5 was not edited and returns to 7, while a
            // current 6 is kept.
            property.write(current, property.read(original));
        }
    }
    const auto *items = qobject_cast<TCollection *>(current);
    const auto *shownItems = qobject_cast<const TCollection *>(shown);
    const auto *originalItems = qobject_cast<const TCollection *>(original);
    // Items are paired by position, which means nothing once the counts differ, so the items then
    // stay as they are.
    if (!items || items->Count() != shownItems->Count()
        || items->Count() != originalItems->Count())
        return;
    for (int i = 0; i < items->Count(); ++i)
        KeepUnchangedValues(items->Items(i), shownItems->Items(i), originalItems->Items(i));
}
