/*
 * One mutex guards the kept lines, the counter and the listener, so numbering, trimming and
 * delivering a line are one step to From and SetListener.
 */
#include "scheduler/service/SchedulerMessages.h"

#include <algorithm>

namespace Sched {

TSchedulerMessages::TSchedulerMessages(TEventLog &log) : m_log(log)
{
    m_log.AddHook(this, [this](const QString &msg, TMsgType type, TMsgSignificance significance) {
        Add(msg, type, significance);
    });
}

TSchedulerMessages::~TSchedulerMessages()
{
    // The hook captures this, so it goes before the members are destroyed.
    m_log.RemoveHook(this);
}

void TSchedulerMessages::Add(const QString &msg, TMsgType type, TMsgSignificance significance)
{
    std::lock_guard guard(m_lock);
    m_kept.push_back({++m_count, msg, type, significance});
    if (int(m_kept.size()) > MaxKept)
        m_kept.pop_front();
    // Runs under m_lock, which is not recursive: a listener calling From or SetListener would
    // deadlock.
    if (m_listener)
        m_listener(m_kept.back());
}

std::vector<TSchedulerMessage> TSchedulerMessages::From(int first) const
{
    std::lock_guard guard(m_lock);
    std::vector<TSchedulerMessage> lines;
    if (m_kept.empty())
        return lines;
    // The kept lines are numbered without gaps.
    const auto skip = std::clamp<qint64>(qint64(first) - m_kept.front().Number, 0,
                                         qint64(m_kept.size()));
    lines.assign(m_kept.begin() + skip, m_kept.end());
    return lines;
}

void TSchedulerMessages::SetListener(TListener listener)
{
    std::lock_guard guard(m_lock);
    m_listener = std::move(listener);
}

} // namespace Sched
