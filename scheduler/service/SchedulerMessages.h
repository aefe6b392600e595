#pragma once

// The lines the service has logged since it started (TSchedulerMessages), for the clients that
// connect later or hear them as they come: every line of the process's event log is numbered
// (1, 2, ... in the order logged), kept (the newest MaxKept) and handed to a listener, the bus
// object, which sends it to the clients with its number. With the numbers a client that asks
// for the lines before its connection and hears the later ones has each line once.
//
// Threads: lines come from any thread that logs, under the event log's lock, in the order
// logged; the listener is called there and must neither log nor wait for another thread that
// might.
// From and SetListener may be called from any thread.

#include "scheduler/common/EventLog.h"

#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace Sched {

struct TSchedulerMessage
{
    int Number = 0;
    QString Msg;
    TMsgType MsgType = mtInfo;
    TMsgSignificance Significance = msLow;
};

class TSchedulerMessages
{
public:
    using TListener = std::function<void(const TSchedulerMessage &message)>;
    static constexpr int MaxKept = 10000;

    /// Keeps the lines of \a log from now on (its hook; the first one the program adds).
    explicit TSchedulerMessages(TEventLog &log = EventLog());
    ~TSchedulerMessages();
    TSchedulerMessages(const TSchedulerMessages &) = delete;
    TSchedulerMessages &operator=(const TSchedulerMessages &) = delete;

    /// The kept lines numbered \a first or later, oldest first.
    std::vector<TSchedulerMessage> From(int first) const;
    /// Called for every line from now on (none: unset); returns once a call under way is done.
    void SetListener(TListener listener);

private:
    void Add(const QString &msg, TMsgType type, TMsgSignificance significance);

    TEventLog &m_log;
    mutable std::mutex m_lock;
    std::deque<TSchedulerMessage> m_kept;
    int m_count = 0;
    TListener m_listener;
};

} // namespace Sched
