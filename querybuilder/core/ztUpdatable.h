#pragma once

// Change notification shared by the query builder's settings and model objects: a list of
// subscribed handlers that tolerates subscribers coming and going while it notifies, and an
// object with an owner, update brackets and a change notification that climbs the owner chain.
// Everything here is used on the thread that owns the query builder; nothing is locked.

#include <QString>

#include <vector>

namespace Qb {

/// Root of the query builder's polymorphic objects: senders of notifications, sources of
/// Assign. Not a QObject.
class TztObject
{
public:
    TztObject() = default;
    TztObject(const TztObject &) = delete;
    TztObject &operator=(const TztObject &) = delete;
    virtual ~TztObject();

    /// The class name without namespace ("TSQLBuilder").
    QString ClassName() const;
};

/// Raises the cannot-assign error (EConvertError "Cannot assign a X to a Y").
[[noreturn]] void RaiseAssignError(const TztObject *source, const TztObject *target);

/// A method handler: a function and the object it is called on. Two handlers are the same
/// handler when both parts are equal.
struct TztMethod
{
    void (*Code)(void *data, TztObject *sender) = nullptr;
    void *Data = nullptr;

    bool IsSet() const { return Code != nullptr; }
    bool operator==(const TztMethod &other) const = default;
};

/// The handler that calls \a M on \a object.
template <class T, void (T::*M)(TztObject *)>
TztMethod MakeMethod(T *object)
{
    return TztMethod{[](void *data, TztObject *sender) { (static_cast<T *>(data)->*M)(sender); },
                     object};
}

/// Subscribed handlers in subscription order. Removing a handler empties its slot; the slots
/// are compacted when more than 8 are free, never while a notification runs.
class TztEvent
{
public:
    TztEvent();
    virtual ~TztEvent();
    TztEvent(const TztEvent &) = delete;
    TztEvent &operator=(const TztEvent &) = delete;

    /// Index of the new entry; subscribers keep it as the hint for RemoveHandler.
    int AddHandler(const TztMethod &handler);
    /// Index of the removed entry, or -1 when the handler is not subscribed.
    int RemoveHandler(int hint, const TztMethod &handler);
    int IndexOfHandler(int hint, const TztMethod &handler) const;
    /// Moves every used entry to the front, keeping their order.
    void Compact();

    int Count() const { return m_count; }
    int FreeSlots() const { return m_freeSlots; }
    int Capacity() const { return int(m_entries.size()); }
    const TztMethod &Entry(int index) const { return m_entries[size_t(index)]; }

protected:
    void BeginNotify();
    void EndNotify();

    bool m_compactionAllowed = true;
    int m_freeSlots = 0;
    int m_count = 0;
    std::vector<TztMethod> m_entries;   // its size is the capacity

private:
    void Grow();
};

/// An event whose handlers take the sender. A handler added during Notify is called in the
/// same pass; one removed during Notify is not called any more.
class TztNotificationEvent : public TztEvent
{
public:
    void Notify(TztObject *sender);
};

/// A persistent object with an owner, update brackets and change notification: Changed
/// inside BeginUpdate/EndUpdate only marks the object; the outermost EndUpdate then notifies
/// once (NotifyUpdate: the owner's Changed, the update handlers, OnUpdate).
class TztUpdatablePersistent : public TztObject
{
public:
    explicit TztUpdatablePersistent(TztUpdatablePersistent *owner = nullptr);
    ~TztUpdatablePersistent() override;

    /// Copies \a source into this object. The base raises the cannot-assign error.
    virtual void Assign(const TztObject *source);

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateCount > 0; }
    void Changed();

    int AddUpdateHandler(const TztMethod &handler);
    void RemoveUpdateHandler(const TztMethod &handler);

    TztUpdatablePersistent *Owner() const { return m_owner; }
    void SetOwner(TztUpdatablePersistent *owner) { m_owner = owner; }

    /// Called with this object after the update handlers.
    TztMethod OnUpdate;

protected:
    virtual void NotifyUpdate();

private:
    TztUpdatablePersistent *m_owner;
    int m_updateCount = 0;
    bool m_changed = false;
    TztNotificationEvent m_updateHandlers;
};

/// Sets \a field to \a value and calls Changed on \a object when the value differs.
template <class T, class V>
void SetAndNotify(TztUpdatablePersistent *object, T &field, const V &value)
{
    if (field == value)
        return;
    field = value;
    object->Changed();
}

} // namespace Qb
