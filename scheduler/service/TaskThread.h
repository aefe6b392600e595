#pragma once

// The task runner: a task runs on a thread of its own (TTaskThread) that hands the task's
// project to the automation library of the product that made it and waits until the run has
// ended. A wrapper per product (TAppComExecWrapper) hides the differences: it collects the
// product's log lines (joined by CR LF), returns its result code and message, and can ask it
// to abort. Result codes: 0 success, 1 failure, 2 errors, 3 abort, others none.
//
// Threads: the body, the product's object and its events run on the task thread. Abort comes
// from the engine's thread at any moment; one lock keeps it from meeting the wrapper's
// creation and release. OnFinished is the thread's last action, on the task thread.

#include "scheduler/common/SchedulerTypes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class INorvalisTarnwick;

namespace Sched {

TTaskResult ResultCodeToTaskResult(int code);

/// Runs one project through a product's automation library.
class TAppComExecWrapper
{
public:
    virtual ~TAppComExecWrapper();

    /// Clears the log, runs Execute, maps its code, hands out the log.
    TTaskResult Run(const QString &projectFile, const QString &logFile, QString &resultMsg,
                    QString &log);
    /// Asks a running Execute to stop; any thread; nothing when none runs.
    virtual void Abort() = 0;

protected:
    /// Runs the project and returns the product's result code; raises when the product
    /// cannot be started.
    virtual int Execute(const QString &projectFile, const QString &logFile,
                        QString &resultMsg) = 0;
    /// One log line of the product.
    void DoWriteMsg(const QString &text);

    QString m_log;
};

/// The export program (product 4) through libtarnwick_com.so.
class TExportComExecWrapper : public TAppComExecWrapper
{
public:
    TExportComExecWrapper();
    ~TExportComExecWrapper() override;
    void Abort() override;

protected:
    int Execute(const QString &projectFile, const QString &logFile, QString &resultMsg) override;

private:
    class TSink;
    std::mutex m_lock;
    INorvalisTarnwick *m_object = nullptr;   // the library's object while Execute runs
};

/// The maker's migration products (1 and 2): known by id, but their programs do not exist on
/// this platform, so every run fails with a clear message.
class TMigrateComExecWrapper : public TAppComExecWrapper
{
public:
    explicit TMigrateComExecWrapper(int productId);
    void Abort() override {}

protected:
    int Execute(const QString &projectFile, const QString &logFile, QString &resultMsg) override;

private:
    int m_productId;
};

class TAppComExecWrapperClassFactory
{
public:
    /// Raises "Unable to start: Unknown Application!" for an id no wrapper serves.
    static std::unique_ptr<TAppComExecWrapper> CreateWrapper(int productId);
    /// Empty when a task of the product can run here; else why not ("... is not available on
    /// this system.", or that no product has the id).
    static QString UnavailableReason(int productId);
};

class TTaskThread
{
public:
    using TFinishedEvent = std::function<void(TTaskThread *thread, TTaskResult result,
                                              const QString &message, const QString &log)>;

    TTaskThread(int toolId, const QString &projectFile, const QString &logFile);
    /// Waits for the thread to end.
    ~TTaskThread();

    TFinishedEvent OnFinished;

    void Start();
    /// Asks the running product to stop; nothing before the wrapper exists or after its end.
    void Abort();
    bool Busy() const { return m_busy; }
    /// Waits up to \a ms for the body to end; true when it has.
    bool WaitFor(int ms);

private:
    void Body();

    const int m_toolId;
    const QString m_projectFile;
    const QString m_logFile;
    std::mutex m_lock;
    std::unique_ptr<TAppComExecWrapper> m_wrapper;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

} // namespace Sched
