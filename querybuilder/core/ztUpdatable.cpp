/*
 * Keeps lists of handlers that may change while they are being called, and passes change notices
 * from an object up to its owner. Removal blanks a slot instead of shifting the entries, so a
 * running loop keeps its position, and compaction waits until the outermost notification ends. An
 * updatable object counts its open brackets, and a change made inside them is reported by the
 * closing EndUpdate, first to the owner and then to the object's own handlers.
 */
#include "querybuilder/core/ztUpdatable.h"

#include "core/system/Persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Qb {

TztObject::~TztObject() = default;

QString TztObject::ClassName() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    if (colon >= 0)
        name = name.mid(colon + 2);
    return name;
}

void RaiseAssignError(const TztObject *source, const TztObject *target)
{
    // A null source is reported as "nil", but the target is dereferenced and must exist.
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(
        QStringLiteral("Cannot assign a %1 to a %2").arg(sourceName, target->ClassName()));
}

// ---- TztEvent ----------------------------------------------------------------------------

TztEvent::TztEvent() = default;

TztEvent::~TztEvent() = default;

int TztEvent::AddHandler(const TztMethod &handler)
{
    if (m_count == Capacity()) {
        // While a notification runs compaction is barred, so a full list grows even if it has free
        // slots.
        if (m_compactionAllowed && m_freeSlots > 8)
            Compact();
        if (m_count == Capacity())
            Grow();
    }
    m_entries[size_t(m_count)] = handler;
    return m_count++;
}

void TztEvent::Grow()
{
    m_entries.resize(m_entries.empty() ? 16 : m_entries.size() * 2);
}

int TztEvent::IndexOfHandler(int hint, const TztMethod &handler) const
{
    if (m_count == 0)
        return -1;
    if (hint < 0 || hint >= m_count)
        hint = m_count - 1;
    if (m_entries[size_t(hint)] == handler)
        return hint;
    // Compaction only moves entries to lower indexes, so a stale hint is searched downwards first.
    // With 8 entries and hint 5 the order is 5, 4 to 0, then 7 and 6.
    for (int i = hint - 1; i >= 0; --i)
        if (m_entries[size_t(i)] == handler)
            return i;
    for (int i = m_count - 1; i > hint; --i)
        if (m_entries[size_t(i)] == handler)
            return i;
    return -1;
}

int TztEvent::RemoveHandler(int hint, const TztMethod &handler)
{
    const int index = IndexOfHandler(hint, handler);
    if (index < 0)
        return -1;
    m_entries[size_t(index)] = TztMethod();
    // Removing the last of 5 entries lowers the count to 4; removing an earlier one keeps it at 5
    // and adds a free slot.
    if (index == m_count - 1)
        --m_count;
    else
        ++m_freeSlots;
    return index;
}

void TztEvent::Compact()
{
    int target = 0;
    for (int i = 0; i < m_count; ++i) {
        const TztMethod entry = m_entries[size_t(i)];
        if (entry.Code)   // a handler without data (a plain function) is still a handler
            m_entries[size_t(target++)] = entry;
    }
    for (int i = target; i < m_count; ++i)
        m_entries[size_t(i)] = TztMethod();
    m_count = target;
    m_freeSlots = 0;
}

void TztEvent::BeginNotify()
{
    m_compactionAllowed = false;
}

void TztEvent::EndNotify()
{
    m_compactionAllowed = true;
    if (m_freeSlots > 8)
        Compact();
}

void TztNotificationEvent::Notify(TztObject *sender)
{
    // Compaction would move entries under the loop; the count is re-read every pass so that
    // handlers added meanwhile are called too.
    const bool outer = m_compactionAllowed;
    BeginNotify();
    try {
        for (int i = 0; i < m_count; ++i) {
            // The entry is copied because a handler that subscribes another may reallocate the
            // vector during the call.
            const TztMethod entry = m_entries[size_t(i)];
            if (entry.Code)
                entry.Code(entry.Data, sender);
        }
    } catch (...) {
        if (outer)
            EndNotify();
        throw;
    }
    // A nested Notify leaves compaction barred, since the outer loop still relies on its index.
    if (outer)
        EndNotify();
}

// ---- TztUpdatablePersistent -------------------------------------------------------------

TztUpdatablePersistent::TztUpdatablePersistent(TztUpdatablePersistent *owner) : m_owner(owner) {}

TztUpdatablePersistent::~TztUpdatablePersistent() = default;

void TztUpdatablePersistent::Assign(const TztObject *source)
{
    RaiseAssignError(source, this);
}

void TztUpdatablePersistent::BeginUpdate()
{
    ++m_updateCount;
}

void TztUpdatablePersistent::EndUpdate()
{
    if (m_updateCount == 1 && m_changed) {
        try {
            // The count is still 1 here, so a Changed call from a handler only sets the flag,
            // which is cleared afterwards, and notification does not recurse.
            NotifyUpdate();
        } catch (...) {
            m_changed = false;
            --m_updateCount;
            throw;
        }
        m_changed = false;
    }
    // An EndUpdate without a matching BeginUpdate leaves the count at 0.
    if (m_updateCount > 0)
        --m_updateCount;
}

void TztUpdatablePersistent::Changed()
{
    if (m_updateCount > 0) {
        m_changed = true;
        return;
    }
    BeginUpdate();
    m_changed = true;
    EndUpdate();
}

void TztUpdatablePersistent::NotifyUpdate()
{
    // An owner inside its own update bracket is only marked here and notifies when that bracket
    // closes.
    if (m_owner)
        m_owner->Changed();
    m_updateHandlers.Notify(this);
    if (OnUpdate.IsSet())
        OnUpdate.Code(OnUpdate.Data, this);
}

int TztUpdatablePersistent::AddUpdateHandler(const TztMethod &handler)
{
    return m_updateHandlers.AddHandler(handler);
}

void TztUpdatablePersistent::RemoveUpdateHandler(const TztMethod &handler)
{
    m_updateHandlers.RemoveHandler(-1, handler);
}

} // namespace Qb
