#pragma once

// A second connection to the wizard's source database, used only by work on a worker thread,
// so that the window never waits on the server (a Data View query and its fetch, the fields
// of a table or query, the query builder's catalog SQL, a filter's row count).
//
// The connection is a clone of the source (its settings only), made and connected on the
// first job's worker and handed back to the calling thread after each job; between jobs it
// lives on the calling thread, idle. Each job runs under the wait window with Stop.
//
// Failures: an exception of the work is carried back and raised again on the calling thread
// (the connection stays). A stop raises EAbort at once; the worker ends on its own, frees the
// connection there (after the Dropped hook of the caller's data sets) and the next job makes
// a new one. While a stopped job's work could still be inside the same user action, further
// jobs raise EAbort too, until the window's event loop runs again.
//
// Threads: the GUI thread only.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QWidget;
class TCoreDatabase;
class TDataSet;

/// Shared by a job and its Stop: the data set whose statement the job runs now, so that Stop
/// can cancel it on the server (where the driver can).
class TRunningStatement
{
public:
    /// Set before the statement runs, cleared before the data set goes.
    void Set(TDataSet *dataSet);
    /// TDataSet::Cancel of the running statement, if any (any thread).
    void Cancel();

private:
    std::mutex m_lock;
    TDataSet *m_dataSet = nullptr;
};

class TWorkConnection
{
public:
    /// \a owner: the window whose wait window shows during a job.
    explicit TWorkConnection(QWidget *owner);
    ~TWorkConnection();
    TWorkConnection(const TWorkConnection &) = delete;
    TWorkConnection &operator=(const TWorkConnection &) = delete;

    /// The source whose settings the connection copies (not owned); another source drops
    /// the connection made for the previous one.
    void SetSource(TCoreDatabase *source);
    TCoreDatabase *Source() const;

    /// Runs \a work on a worker with the connection, connected first when new. \a dropped
    /// (optional) runs on the worker when a stop makes the connection go, before it goes.
    /// \a stopped (optional) runs on this thread when Stop is pressed. Raises the work's
    /// exception, EAbort after a stop, and the connection's error when it cannot connect.
    void Run(const std::function<void(TCoreDatabase &)> &work, const QString &waitText,
             const std::function<void(TCoreDatabase &)> &dropped = {},
             const std::function<void()> &stopped = {});

    /// Runs \a sql on the worker and gives its rows, read whole (a catalog query's small
    /// result); Stop cancels the statement. Raises as Run does.
    std::unique_ptr<TDataSet> ReadQuery(const QString &sql, const QString &waitText);

    /// How long a job runs before its wait window shows, in milliseconds (the user's input is
    /// held back meanwhile; Return, Enter or Space typed then is Stop). Tests lengthen it to
    /// type Stop while the input is held back.
    static int WaitWindowDelayMs;

    /// The idle connection (on this thread between jobs), or null when there is none.
    TCoreDatabase *Connection() const { return m_connection.get(); }
    /// Frees the connection now (the next job makes a new one).
    void Drop();
    /// Gives the idle connection to a worker of its own that runs \a before with it, frees it
    /// and ends; nothing waits for it (closing a half-read result may take the server long).
    void DropLater(const std::function<void(TCoreDatabase &)> &before);

private:
    QPointer<QWidget> m_owner;
    /// Guarded: a source freed and another made at its address is another source.
    QPointer<TCoreDatabase> m_source;
    std::unique_ptr<TCoreDatabase> m_connection;
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
};
