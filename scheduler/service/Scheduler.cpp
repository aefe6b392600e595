#include "scheduler/service/Scheduler.h"

#include "core/system/CoreExceptions.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"

#include <QDateTime>

#include <thread>

namespace Sched {

TW_DECLARE_EXCEPTION(ESchedulerError, Exception)

TScheduler::TScheduler() : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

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

void TScheduler::ReplaceTask(TSchedulerTask *schedule)
{
    std::lock_guard guard(m_lock);
    const int index = IndexOfTask(schedule->Name);
    if (index < 0)
        throw ESchedulerError(QStringLiteral("Unable to find '%1' task!").arg(schedule->Name));
    m_tasks[size_t(index)] = schedule;
    Recompute(schedule, Clock());
}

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

void TScheduler::Run()
{
    m_running = true;
    {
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
    const qint64 threshold = 5 * m_interval > 1000 ? 5 * m_interval : 1000;
    const bool recompute = m_first || now < m_previous || now - m_previous > threshold;
    if (recompute)
        m_lastRecompute = now;
    const size_t count = m_tasks.size();
    for (size_t i = 0; i < count && i < m_tasks.size(); ++i) {
        TSchedulerTask *t = m_tasks[i];
        try {
            if (recompute)
                Recompute(t, now);
            if (t->Disabled || t->HasNoStart())
                continue;
            if (t->TaskType == ttRecurring && t->FinishByDate
                && now >= UtcMsFromDateTime(t->FinishDate))
                continue;
            if (t->TaskType == ttRunOnce && m_lastRecompute > UtcMsFromDateTime(t->RunOnceDate))
                continue;
            if (now >= t->NextRunUtcMs()) {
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
    m_first = false;
    m_previous = now;
}

} // namespace Sched
