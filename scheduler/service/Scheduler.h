#pragma once

// The scheduling loop (TScheduler): holds references to the timetables of all tasks and, on
// its own thread, finds the due ones every Interval milliseconds and hands each to
// OnStartTask, then moves its next start on. The loop never runs a task itself.
//
// Time: the loop reads the clock as an instant (UTC). A pass that comes more than a second
// after the previous one, or before it (the machine slept, the clock was set), recomputes
// every next start from the present: missed starts are skipped, not made up, and a jump forward
// over starts is told in one line (OnStartsSkipped). A start made is noted on its timetable
// (TSchedulerTask::NoteStart), so a clock set back never makes it again. A daylight-saving
// change is no jump. A timetable whose values are out of range, or whose computation fails, is
// parked (never due) and reported through OnTimetableError; the loop goes on.
//
// Threads: list operations (engine's thread) and a pass (loop thread) take one lock.
// OnStartTask, OnTimetableError and OnStartsSkipped run on the loop thread under that lock:
// they must not wait
// for the engine's thread (the engine's handler only posts). RunPass with a given clock value
// drives the loop without a thread (tests, replays).

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace Sched {

class TSchedulerTask;

class TScheduler
{
public:
    using TStartTaskEvent = std::function<void(TSchedulerTask *activeSchedule)>;
    using TTimetableErrorEvent = std::function<void(TSchedulerTask *schedule, const QString &)>;
    using TClock = std::function<qint64()>;

    TScheduler();
    ~TScheduler();

    /// Pause between two passes in milliseconds.
    int Interval() const { return m_interval; }

    TStartTaskEvent OnStartTask;
    TTimetableErrorEvent OnTimetableError;
    /// The line that tells a jump forward over starts: the moments and the starts skipped per
    /// timetable, once per jump.
    std::function<void(const QString &line)> OnStartsSkipped;
    /// The clock (milliseconds since 1970 UTC); the system clock unless set.
    TClock Clock;

    /// Appends the timetable (not owned) and computes its next start from now.
    void AddTask(TSchedulerTask *schedule);
    /// Raises ESchedulerError "Unable to find '%s' task!" when no timetable has the name.
    void RemoveTask(const QString &name);
    /// Puts \a schedule in place of the timetable of its name and computes its next start.
    void ReplaceTask(TSchedulerTask *schedule);
    int IndexOfTask(const QString &name) const;
    int TaskCount() const;

    /// Readies the loop for the next Run; call before starting its thread.
    void Arm() { m_terminated = false; }
    /// The loop; returns after Stop. A Stop made between Arm and Run still ends it (a pause
    /// right after a resume must not leave the loop running).
    void Run();
    void Stop() { m_terminated = true; }
    bool Running() const { return m_running; }
    /// One pass at the clock value \a nowUtcMs.
    void RunPass(qint64 nowUtcMs);

    /// Runs \a action under the loop's lock (which guards every NextRun).
    void Locked(const std::function<void()> &action) const;

private:
    void Recompute(TSchedulerTask *schedule, qint64 nowUtcMs);
    void Park(TSchedulerTask *schedule, const QString &reason);
    /// What a recompute at \a nowUtcMs skips of \a schedule ("'name' 2 starts (...)"); empty
    /// for none.
    static QString SkippedStarts(const TSchedulerTask &schedule, qint64 nowUtcMs);

    const int m_interval = 10;
    mutable std::recursive_mutex m_lock;
    std::vector<TSchedulerTask *> m_tasks;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_running{false};
    bool m_first = true;
    qint64 m_previous = 0;
    qint64 m_lastRecompute = 0;
};

} // namespace Sched
