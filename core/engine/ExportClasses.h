#pragma once

// The export engine and its workers. The engine runs one export project: it checks the
// project, starts a pool of worker threads that take the exported objects one by one from a
// shared queue, keeps the run's counters and reports progress to one receiver object.
//
// Formats whose output a dump utility writes (the registry's external-tool capability) get one
// external-tool thread instead of workers: it runs the utility on the project's tables and
// forwards its output lines as states 10 and 11. The utility's program comes from the local
// program options (SetToolProgram) or the PATH, never from the project.
//
// Progress: every step of an object is posted to the receiver as a TExportProgressEvent (a
// QEvent type registered once per process). Events are posted, never sent, so a worker never
// waits for the receiver; Qt delivers the events of one receiver in posted order, so the
// order of an object's states is kept. Texts travel inside the event by value: the event (and
// its text) belongs to the receiver's event queue once posted. An owner that drains the events
// itself (the batch runners) gives a TExportProgressQueue instead: no Qt event delivery is
// involved, so the run also works in a host process without a QCoreApplication.
//
// Ownership: the caller owns the engine, the project and the source database; the engine
// owns its workers. Each worker makes its own copy of the source database and its own writer.
// Threads: Start, Abort, IsRunning, IsTimedOut, WaitFor, SetProgressReceiver and
// SetProgressQueue on the caller's thread (Abort also from another thread once Start has
// returned); GetNextObject, IncStarted, IncCompleted and PostProgress from workers.
// Failures: Start raises EExportEngineError; failures of single objects never leave a worker
// (they become state 6 with the text).

#include "core/system/CoreExceptions.h"

#include <QDateTime>
#include <QEvent>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TCoreDatabase;
class TDataSet;
class TExportExternalAppThread;
class TExportThread;
class TExportedObjectInfo;
class TProjectInfo;
struct QMetaObject;
struct TExportRunCounts;

TW_DECLARE_EXCEPTION(EExportEngineError, Exception)

/// States of the progress event.
enum TExportProgressState {
    epsPreparing = 1,   ///< a worker took the object
    epsRowCount = 2,    ///< Value: the row count, -1 when counting failed
    epsOpening = 3,
    epsExporting = 4,
    epsProgress = 5,    ///< Value: records written so far
    epsFailed = 6,      ///< Text: the error
    epsCompleted = 7,   ///< Value: records written; Text: for an empty result, what became of
                        ///< the file an earlier run left under the object's name (or empty)
    epsAborted = 8,
    epsToolOutput = 10, ///< Text: a line of the external tool (object index 0)
    epsToolError = 11,
    epsNewFile = 12,    ///< Text: the file name
    epsWarning = 13,    ///< Text: a warning of the writer (the object goes on)
};

/// Packs object index (high 16 bits) and state (low 16 bits).
quint32 MakeProgressParam(int objectIndex, int state);
int GetProgressObjectIndex(quint32 param);
int GetProgressState(quint32 param);
/// The status word shown for an object in a state ("Preparing...", "Failed", "Not run", ...).
QString GetProgressStateText(int state);

/// The progress message of the engine.
class TExportProgressEvent : public QEvent
{
public:
    TExportProgressEvent(quint32 param, qint64 value, const QString &text);
    ~TExportProgressEvent() override;

    /// The event type, registered with Qt on first use.
    static QEvent::Type EventType();

    quint32 Param;   ///< object index and state (MakeProgressParam)
    qint64 Value;    ///< row count or record count, by state
    QString Text;    ///< error text, file name or tool line, by state

    int ObjectIndex() const { return GetProgressObjectIndex(Param); }
    int State() const { return GetProgressState(Param); }
};

/// Progress events in posted order, for an owner that takes them on its own thread. Push is
/// called by the workers; a worker never waits for more than the queue's lock.
class TExportProgressQueue
{
public:
    TExportProgressQueue();
    ~TExportProgressQueue();
    TExportProgressQueue(const TExportProgressQueue &) = delete;
    TExportProgressQueue &operator=(const TExportProgressQueue &) = delete;

    void Push(std::unique_ptr<TExportProgressEvent> event);
    /// The events pushed so far, oldest first; the queue is empty afterwards.
    std::vector<std::unique_ptr<TExportProgressEvent>> TakeAll();

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<TExportProgressEvent>> m_events;
};

/// Exclusive lock on one output file, shared by all workers of all processes of the user: an
/// flock on a lock file "<sha1 of the real target path>.lock" in a per-user folder of mode
/// 0700 under the account's home folder, ~/.local/state/Orrivane/tarnwick-locks, in every
/// environment of the user; the holder removes the file as it lets go. A lock that is held
/// elsewhere is retried every 100 ms while \a keepWaiting answers true. In single-file mode
/// the run's one file is locked from before it is opened (or deleted) until it is closed.
class TExportFileLock
{
public:
    TExportFileLock() = default;
    ~TExportFileLock();
    TExportFileLock(const TExportFileLock &) = delete;
    TExportFileLock &operator=(const TExportFileLock &) = delete;

    /// The lock file that stands for \a targetFile (the folder is created when missing and
    /// refused when it is not a private folder of this user).
    static QString LockFileName(const QString &targetFile);
    /// The path the lock of \a targetFile is keyed on: the same for every spelling of one
    /// file (a folder reached through a link, a link to the file, "..").
    static QString RealTargetPath(const QString &targetFile);

    /// Takes the lock; false when \a keepWaiting said stop before it was free. Raises
    /// EExportEngineError when the lock file cannot be opened.
    template <class F> bool Acquire(const QString &targetFile, F keepWaiting)
    {
        Open(targetFile);
        while (!TryLock()) {
            if (!keepWaiting()) {
                Release();
                return false;
            }
            Sleep();
        }
        return true;
    }
    /// Unlocks and closes; nothing when not held.
    void Release();
    bool Held() const { return m_fd >= 0 && m_locked; }

private:
    void Open(const QString &targetFile);
    bool TryLock();
    static void Sleep();

    int m_fd = -1;
    bool m_locked = false;
    QByteArray m_name;   ///< the lock file
};

/// The engine. One run at a time; any number of runs one after another.
class TExportEngine
{
public:
    TExportEngine();
    ~TExportEngine();
    TExportEngine(const TExportEngine &) = delete;
    TExportEngine &operator=(const TExportEngine &) = delete;

    /// The source database, connected and set before Start; not owned.
    TCoreDatabase *Database = nullptr;

    /// The object that receives the progress events (none: nothing is posted). Clearing it
    /// waits for a post that is under way, so the receiver may be freed afterwards.
    void SetProgressReceiver(QObject *receiver);
    /// The queue that receives the progress events (none: nothing is queued); cleared the
    /// same way as the receiver.
    void SetProgressQueue(TExportProgressQueue *queue);

    TProjectInfo *Project() const { return m_project; }
    int ObjectsStarted() const;
    int ObjectsCompleted() const;
    /// The dump utility's exit code; 0 until it ends.
    int ExitCode() const;
    bool Interrupted() const;
    const QDateTime &StartTime() const { return m_startTime; }
    const QString &ResultFileName() const { return m_resultFileName; }
    /// Workers of the current run.
    int WorkerCount() const { return int(m_threads.size()); }
    /// The program of the dump utility \a toolFileName ("mysqldump", "exp"), as the local
    /// program options name it: a path, or a name looked up on the PATH; empty: the
    /// utility's own name on the PATH.
    void SetToolProgram(const QString &toolFileName, const QString &program);
    /// The program to run for \a toolFileName: the path of an executable file. Raises
    /// EExportEngineError when none is found.
    QString FindToolProgram(const QString &toolFileName) const;
    /// Counters for the run summary.
    TExportRunCounts RunCounts() const;

    /// Starts a run; returns when the workers (or the external-tool thread) are started.
    /// Raises EExportEngineError for a missing database, an unknown or unavailable format,
    /// missing or unsuitable export options, or a connection kind the format does not serve;
    /// nothing is started then.
    void Start(TProjectInfo *project);
    /// Asks every worker to stop; a running object ends as aborted. A running dump utility is
    /// killed; its exit code becomes 200.
    void Abort();
    /// Blocks until every worker has ended.
    void WaitFor();
    /// Waits at most \a timeoutMs; true when every worker has ended.
    bool WaitFor(int timeoutMs);
    bool IsRunning() const;
    /// The project's export time-out has passed (whole minutes since Start more than it).
    bool IsTimedOut() const;
    bool IsTimedOut(const QDateTime &now) const;
    bool IsSingleFileMode() const;

    // For the workers.
    /// Hands out the next object and its index in the project; false when none is left.
    bool GetNextObject(TExportedObjectInfo *&object, int &index);
    void IncStarted();
    void IncCompleted();
    /// An object ended by the abort or the time-out (not failed by an error).
    void IncAborted();
    /// Takes back a completion: the object's file was broken after it was reported done.
    void DecCompleted();
    QString GetDatedFileName(const QString &fileName) const;
    void PostProgress(int objectIndex, int state, qint64 value, const QString &text = {});
    /// A new copy of the source database with its connection settings and loaded lists;
    /// the copy is connected on the calling thread. Raises when it does not connect.
    std::unique_ptr<TCoreDatabase> CopyDatabase();

    // For the external-tool thread.
    /// The utility ended: its exit code, and why it could not run to its own end (empty
    /// when it did).
    void SetToolResult(int exitCode, const QString &error);

private:
    void StartWorkers();
    void StartToolThread();
    void CheckProject(TProjectInfo *project) const;
    void CheckToolProject(TProjectInfo *project, int code) const;
    /// Raises EExportEngineError when the project's one file of a single-file run cannot be
    /// (TProjectInfo::ExportFileProblemText).
    void CheckExportFile(TProjectInfo *project) const;

    TProjectInfo *m_project = nullptr;
    std::vector<std::unique_ptr<TExportThread>> m_threads;
    std::unique_ptr<TExportExternalAppThread> m_toolThread;
    std::map<QString, QString> m_toolPrograms;
    QString m_toolError;   ///< guarded by m_counterLock, as m_exitCode
    int m_queuePosition = 0;
    int m_objectsStarted = 0;
    int m_objectsCompleted = 0;
    int m_objectsAborted = 0;
    int m_exitCode = 0;
    bool m_interrupted = false;
    QDateTime m_startTime;
    QString m_resultFileName;
    QObject *m_receiver = nullptr;
    TExportProgressQueue *m_progressQueue = nullptr;
    mutable std::mutex m_queueLock;
    mutable std::mutex m_counterLock;
    std::mutex m_receiverLock;
    std::mutex m_databaseLock;   ///< the source database's model is copied by one worker at a time
};

/// Applies a file-name date template: "{file_name}" and "{file_ext}" (any case) stand for the
/// file name without its extension (folder included) and the extension without its points;
/// everything else is a date-time format applied to \a time.
QString FormatDatedFileName(const QString &dateTemplate, const QString &fileName,
                            const QDateTime &time);

/// The count statement of a query object: "select count(*) from (<query>) q", the query
/// without its trailing semicolons. The query's text goes on lines of its own, so that a
/// trailing line comment cannot swallow the closing bracket.
QString BuildQueryCountSQL(const QString &sql, int serverKind);

/// The column probe of a query object: "select * from (<query>) q where 1=0", the query cut
/// as BuildQueryCountSQL cuts it, so ORDER BY, GROUP BY, UNION and a WHERE inside a
/// sub-query stay whole and the probe gives the query's own columns.
QString BuildQueryFieldsSQL(const QString &sql, int serverKind);
/// Opens the column probe of \a sql on \a database (forward-only, fetched on demand); the
/// data set has the query's fields and no rows. Raises the database's error when the server
/// refuses the query.
std::unique_ptr<TDataSet> OpenQueryFields(TCoreDatabase &database, const QString &sql);

/// The writer class of an export format code; raises EExportEngineError
/// "export format '<name>' is not available yet" for a format whose writer is not built, and
/// for an unknown code.
const QMetaObject &GetWriterClass(int exportTypeCode);
