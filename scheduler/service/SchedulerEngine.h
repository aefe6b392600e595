#pragma once

// The scheduler engine (TSchedulerEngine), the heart of the service: it owns the tasks, the
// task database, the scheduling loop and the threads of running tasks, and it changes task
// state on one thread only, the one that created it (the service's main thread). The loop
// thread and the task threads never touch task state: they post to the engine's thread
// (queued calls), and the engine does the rest there.
//
// Changes write the database first; memory and loop change only when the write succeeded. A
// run keeps its task object until its finish is recorded, even when the task is updated or
// deleted meanwhile; an updated task keeps its last run (time, result, message). A start the
// loop hands over is on record before its run (TSchedulerTask::LastStart, in the database), so
// it is not made again after a restart, an edit, a clock or zone moved back; a run by hand is no
// start of the timetable. Close aborts running tasks and waits (bounded) to record them.
//
// Failures: AddTask, UpdateTask, DeleteTask, RunTask (already running), Open and the storage
// raise to the caller (the bus object logs them). Log lines go to the process's event log.

#include "scheduler/common/SchedulerTypes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Sched {

class TScheduler;
class TSchedulerTask;
class TSchedulerXmlOptions;
class TTask;
class TTaskActivity;
class TTaskCollection;
class TTaskHistoryCollection;
class TTaskStorage;
class TTaskThread;

/// The longest task name the engine takes (names are keys of the task database and travel in
/// every message about the task).
constexpr int MaxTaskNameLength = 255;

class TSchedulerEngine : public QObject
{
    Q_OBJECT
public:
    /// How long Close waits for aborted runs to end (milliseconds).
    static constexpr int CloseWaitMs = 30000;

    /// Creates options (defaults), loop and storage, and starts the loop (no tasks yet).
    explicit TSchedulerEngine(QObject *parent = nullptr);
    ~TSchedulerEngine() override;

    /// Called on the engine's thread when a task starts and when it finishes.
    std::function<void(const QString &taskName)> OnTaskStatusChanged;

    /// Options, storage, tasks; raises the storage's error (the engine then has no tasks).
    void Open();
    void Close(int waitMs = CloseWaitMs);
    /// Pauses (false) or resumes (true) the loop; a resumed loop recomputes every start. An
    /// open engine keeps the choice in its task database, and Open restores it.
    void SetActive(bool active);
    bool IsActive() const;

    /// Takes the task; raises for a duplicate name, a bad timetable or a failed write.
    void AddTask(std::unique_ptr<TTask> task);
    void UpdateTask(std::unique_ptr<TTask> task);
    void DeleteTask(const QString &name);
    TTask *FindTask(const QString &name) const;
    const TTaskCollection &Tasks() const;
    int TaskCount() const;
    /// Starts a run now; raises "RunTask: %s task is already started!".
    void RunTask(const QString &name);
    /// Asks the run of the task to stop; it ends through the normal finish.
    void StopTask(const QString &name);
    void StopAllTasks();
    int RunningTaskCount() const;
    /// The loop runs and an enabled task has a start ahead (a bus-started scheduler lives on
    /// for it).
    bool HasTaskAhead() const;
    /// The task's activity with NextRunDate filled in (NeverDate for a task past its end
    /// date); null when there is no such task.
    TTaskActivity *GetTaskActivity(const QString &name);
    void GetTaskHistory(const QString &name, int maxCount, TTaskHistoryCollection &list);
    void ClearHistory(const QString &name);
    /// Raises for an id no history row has.
    QString GetRunLog(int id);

    TSchedulerXmlOptions *Options() const { return m_options.get(); }
    TScheduler *Scheduler() const { return m_scheduler.get(); }
    TTaskStorage *Storage() const { return m_storage.get(); }

    void LoadOptions();
    /// Writes "config.xml" only when it is missing: the desktop agent owns the options.
    void SaveOptions();
    /// Copies the task database of \a oldFolder into \a newFolder when it is missing there.
    static void CopyDatabase(const QString &oldFolder, const QString &newFolder);

private:
    struct TRun;
    struct TFinishRelay;

    void StartSchedulerThread();
    void StopSchedulerThread();
    void DoStartTask(TSchedulerTask *schedule);
    void OnStartMessage(const QString &name);
    void TaskFinished(TTaskThread *thread, TTaskResult result, const QString &message,
                      const QString &log);
    void FinishTask(TTaskThread *thread, TTaskResult result, const QString &givenMessage,
                    const QString &log);
    TRun *FindRun(const QString &name) const;
    /// Refuses a task without a name, with a name over MaxTaskNameLength, of a name another
    /// task has, or with a timetable that cannot run (ESchedulerEngineError).
    void CheckNewTask(const TTask *task, int index) const;

    std::unique_ptr<TSchedulerXmlOptions> m_options;
    std::unique_ptr<TScheduler> m_scheduler;
    std::unique_ptr<TTaskStorage> m_storage;
    std::unique_ptr<TTaskCollection> m_tasks;
    std::unique_ptr<std::thread> m_schedulerThread;
    std::vector<std::unique_ptr<TRun>> m_runs;
    std::shared_ptr<TFinishRelay> m_relay;
    std::atomic<int> m_pendingStarts{0};   ///< starts posted by the loop, not yet made
};

} // namespace Sched
