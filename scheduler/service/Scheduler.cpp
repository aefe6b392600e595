/*
 * Keeps a list of borrowed timetables and, on each pass, hands the due ones to OnStartTask before
 * moving them to their next start. Adding or replacing a timetable computes its next start at
 * once; after that, passes only advance it, unless the clock has jumped and every start is
 * computed anew. The list, the timetables' next starts and the memory of the previous pass share
 * one recursive lock, so methods here can call each other while holding it. Stop only raises a
 * flag, so the owner calls Arm before Run and joins the thread afterwards.
 */
#include "scheduler/service/Scheduler.h"

#include "core/system/CoreExceptions.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"

#include <QDateTime>
#include <QStringList>

#include <thread>

namespace Sched {

TW_DECLARE_EXCEPTION(ESchedulerError, Exception)

TScheduler::TScheduler() : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

// Does not stop the loop: the thread inside Run must have been joined before this.
TScheduler::~TScheduler() = default;

void TScheduler::Locked(const std::function<void()> &action) const
{
    std::lock_guard guard(m_lock);
    action();
}

void TScheduler::AddTask(TSchedulerTask *schedule)
{
    std::lock_guard guard(m_lock);
    m_tasks.push_back(schedule);
    // Under the same lock as the append, so no pass meets the timetable before its start is
    // computed. A faulty one is parked here, which calls OnTimetableError on the caller's thread.
    Recompute(schedule, Clock());
}

void TScheduler::RemoveTask(const QString &name)
{
    std::lock_guard guard(m_lock);
    const int index = IndexOfTask(name);
    if (index < 0)
        throw ESchedulerError(QStringLiteral("Unable to find '%1' task!").arg(name));
    m_tasks.erase(m_tasks.begin() + index);
}

// Once this returns, no pass still uses the replaced timetable, so its owner may free it.
void TScheduler::ReplaceTask(TSchedulerTask *schedule)
{
    std::lock_guard guard(m_lock);
    const int index = IndexOfTask(schedule->Name);
    if (index < 0)
        throw ESchedulerError(QStringLiteral("Unable to find '%1' task!").arg(schedule->Name));
    m_tasks[size_t(index)] = schedule;
    Recompute(schedule, Clock());
}

// The index holds only while the lock does; callers that use it take the lock first.
int TScheduler::IndexOfTask(const QString &name) const
{
    std::lock_guard guard(m_lock);
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i]->Name == name)
            return int(i);
    }
    return -1;
}

int TScheduler::TaskCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_tasks.size());
}

void TScheduler::Park(TSchedulerTask *schedule, const QString &reason)
{
    const bool wasDue = !schedule->HasNoStart();   // report a parked timetable once
    schedule->SetNeverDue();
    if (wasDue && OnTimetableError)
        OnTimetableError(schedule, reason);
}

void TScheduler::Recompute(TSchedulerTask *schedule, qint64 nowUtcMs)
{
    const QString fault = schedule->CheckTimetable();
    if (!fault.isEmpty()) {
        Park(schedule, fault);
        return;
    }
    schedule->CalcNextRunAt(nowUtcMs);
}

QString TScheduler::SkippedStarts(const TSchedulerTask &schedule, qint64 nowUtcMs)
{
    if (schedule.Disabled || schedule.HasNoStart() || schedule.NextRunUtcMs() >= nowUtcMs)
        return QString();
    // The starts from the one that was next up to the present, as the loop would have made
    // them (bounded: a minute task across a long sleep).
    constexpr int MaxCounted = 1000;
    // The walk advances a copy, leaving the real next start alone. With a minute task next due at
    // 10:00 and now 10:03:30, it counts 10:00 to 10:03, giving 4 starts.
    TSchedulerTask walk;
    walk.Assign(&schedule);
    int count = 0;
    double first = 0, last = 0;
    while (count < MaxCounted && !walk.HasNoStart() && walk.NextRunUtcMs() < nowUtcMs) {
        if (walk.IsPastFinish())
            break;
        last = walk.NextRun();
        if (count++ == 0)
            first = last;
        walk.AdvanceNextRun();
    }
    if (count == 0)
        return QString();
    const QString name = QStringLiteral("'%1'").arg(schedule.Name);
    if (count == 1)
        return QStringLiteral("%1 1 start (%2)").arg(name, DateTimeText(first));
    return QStringLiteral("%1 %2%3 starts (%4 to %5)")
        .arg(name)
        .arg(count)
        .arg(count >= MaxCounted ? QStringLiteral(" or more") : QString(), DateTimeText(first),
             DateTimeText(last));
}

void TScheduler::Run()
{
    m_running = true;
    {
        // Makes the first pass recompute without reporting skipped starts, so a pause is not told
        // as a clock jump.
        std::lock_guard guard(m_lock);
        m_first = true;
        m_lastRecompute = 0;
    }
    while (!m_terminated) {
        RunPass(Clock());
        std::this_thread::sleep_for(std::chrono::milliseconds(m_interval));
    }
    m_running = false;
}

void TScheduler::RunPass(qint64 now)
{
    std::lock_guard guard(m_lock);
    // With an interval of 10 this is max(50, 1000) = 1000 ms: a gap of exactly 1000 is still
    // normal, 1001 recomputes.
    const qint64 threshold = 5 * m_interval > 1000 ? 5 * m_interval : 1000;
    const bool recompute = m_first || now < m_previous || now - m_previous > threshold;
    const bool forward = recompute && !m_first && now > m_previous;
    if (recompute)
        m_lastRecompute = now;
    QStringList skipped;
    const size_t count = m_tasks.size();
    // A handler may change the list, as the lock is recursive: tasks it appends wait for the next
    // pass, and the size test covers a shrunken list.
    for (size_t i = 0; i < count && i < m_tasks.size(); ++i) {
        TSchedulerTask *t = m_tasks[i];
        try {
            // Must precede Recompute, which overwrites the old next start the count begins from.
            if (forward) {
                const QString text = SkippedStarts(*t, now);
                if (!text.isEmpty())
                    skipped << text;
            }
            if (recompute)
                Recompute(t, now);
            if (t->Disabled || t->HasNoStart())
                continue;
            if (t->TaskType == ttRecurring && t->FinishByDate
                && now >= UtcMsFromDateTime(t->FinishDate))
                continue;
            // A run-once moment already past at the last recompute was missed and stays unmade;
            // one that passed since then is merely a few milliseconds late and is made.
            if (t->TaskType == ttRunOnce && m_lastRecompute > UtcMsFromDateTime(t->RunOnceDate))
                continue;
            if (now >= t->NextRunUtcMs()) {
                // Made, even if the engine then refuses it (a run still going): a clock set
                // back does not bring it again.
                t->NoteStart(t->NextRun());
                // If the handler throws, the timetable is parked below instead of advanced.
                if (OnStartTask)
                    OnStartTask(t);
                t->AdvanceNextRun();
            }
        } catch (const std::exception &e) {
            Park(t, QString::fromUtf8(e.what()));
        } catch (...) {
            Park(t, QStringLiteral("unknown failure"));
        }
    }
    if (!skipped.isEmpty() && OnStartsSkipped) {
        OnStartsSkipped(QStringLiteral("Scheduler: the time moved on from %1 to %2 between two "
                                       "passes (the computer slept, or the clock was set "
                                       "forward); starts skipped, not made up: %3.")
                            .arg(DateTimeText(DateTimeFromUtcMs(m_previous)),
                                 DateTimeText(DateTimeFromUtcMs(now)),
                                 skipped.join(QStringLiteral("; "))));
    }
    m_first = false;
    // Set last, because the skipped-starts line still quotes the previous pass's time.
    m_previous = now;
}

} // namespace Sched
