#pragma once

// The task database (TTaskStorage): tasks and the history of their runs in the SQLite file
// "SchedulerDB.sqlite" of the scheduler's data folder, with the scheduler's paused state. Dates
// are REAL days since 1899-12-30 (local wall clock), every value is a bound parameter, foreign
// keys are on at every open (a task's history rows go with it), and a busy time-out lets a
// short lock of another reader pass.
//
// A new file is built under a temporary name and moved into place only when complete. An
// existing file is never recreated, truncated or overwritten: a corrupt or foreign file, or
// one locked past the time-out, raises ETaskStorageError "Unable to open the scheduler
// database '%s'.\r\n%s" with SQLite's message. Every write is one transaction: a failed write
// changes nothing and raises.
//
// One thread (the engine's) uses a storage; it has no lock of its own.

#include "core/system/CoreExceptions.h"
#include "scheduler/common/SchedulerTypes.h"

#include <QString>

#include <memory>
#include <vector>

struct sqlite3;

namespace Sched {

class TTask;
class TTaskHistoryCollection;

TW_DECLARE_EXCEPTION(ETaskStorageError, Exception)

class TTaskStorage
{
public:
    static constexpr int BusyTimeoutMs = 2000;
    /// Largest task database opened; a larger file is refused as damaged.
    static constexpr qint64 MaxDatabaseSize = qint64(2) * 1024 * 1024 * 1024;

    TTaskStorage();
    ~TTaskStorage();

    /// "SchedulerDB.sqlite" in \a folder.
    static QString DatabaseFileName(const QString &folder);

    /// Opens the file in \a folder, creating folder and file when missing.
    void Open(const QString &folder);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    QString FileName() const { return m_fileName; }

    /// One new task per row of the table, in table order; an activity holds the task's last
    /// finished run (time, result and the message of its history row), nothing else, and the
    /// timetable the start its last scheduled run was made for (TSchedulerTask::LastStart).
    std::vector<std::unique_ptr<TTask>> LoadTasks();
    void AddTask(const TTask *task);
    /// Raises "Unable to find task '%s'!" when no row has the task's name.
    void UpdateTask(const TTask *task);
    void DeleteTask(const TTask *task);
    /// Keeps \a start as the start the task's last scheduled run is made for (column
    /// task_laststart, added to older files on open); raises when no row has the name.
    void SaveLastStart(const QString &name, double start);
    /// A history row for a run that starts now (no finish, no result yet); its id. A run is on
    /// record from its start: one the process never finished is found at the next open.
    int StartRun(const QString &name, double startTime);
    /// Puts the finish on the row StartRun made and updates the task's last run, in one
    /// transaction; raises when no row has the id.
    void FinishRun(int id, TTaskResult result, const QString &log, const QString &message,
                   double finishTime);
    /// Marks every row without a finish (its process ended in the middle of the run: killed,
    /// out of memory, power cut) as aborted with \a message and makes it its task's last run
    /// when it is the newest; returns the names of the tasks concerned. Only the one process
    /// that holds the data folder may call it (another's runs would look interrupted).
    QStringList MarkInterruptedRuns(const QString &message);
    /// Appends a finished run's history row and updates the task's last run, in one
    /// transaction.
    void SaveRunResult(const QString &name, TTaskResult result, const QString &log,
                       const QString &message, double finishTime, double startTime);
    /// The newest \a maxCount rows (all when 0 or less), newest first.
    void LoadHistory(const QString &name, int maxCount, TTaskHistoryCollection &list);
    /// Deletes the task's finished rows; the row of a run still going stays.
    void ClearHistory(const QString &name);
    /// The log of a history row; empty when there is no such row.
    QString LoadRunLog(int id);
    bool HasRun(int id);
    /// Whether the scheduler was paused when it last changed (false when never set).
    bool LoadPaused();
    void SavePaused(bool paused);

private:
    void CheckOpen() const;
    void CreateDatabase(const QString &fileName);
    void OpenFile(const QString &fileName, bool create);
    /// Raises ETaskStorageError unless the tables have the columns and keys of this version.
    void CheckSchema();
    void UpgradeSchema();
    void Exec(const char *sql);

    sqlite3 *m_db = nullptr;
    QString m_fileName;
};

} // namespace Sched
