/*
 * Runs one project on a thread of its own and reports the outcome through OnFinished. Start
 * launches Body, which picks a wrapper by product id, calls its Run and turns an exception into
 * trFailure with the exception's text. Run calls Execute, and the library's messages arrive
 * through the sink in m_log meanwhile. Abort takes the same path from another thread: the thread's
 * lock keeps the wrapper alive during the call, then the wrapper's own lock keeps the library
 * object alive.
 */
#include "scheduler/service/TaskThread.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/CoreExceptions.h"
#include "core/system/ZavErozerAppConsts.h"
#include "runners/com/tarnwick_com.h"
#include "scheduler/common/SchedulerAppConsts.h"

#include <chrono>
#include <condition_variable>

namespace Sched {

// Derives from Exception, so the first handler in Body catches it and reports its Message().
TW_DECLARE_EXCEPTION(ETaskRunError, Exception)

TTaskResult ResultCodeToTaskResult(int code)
{
    switch (code) {
    case 0: return trSuccess;
    case 1: return trFailure;
    case 2: return trErrors;
    case 3: return trAbort;
    default: return trNone;
    }
}

// --- wrappers --------------------------------------------------------------------------------

TAppComExecWrapper::~TAppComExecWrapper() = default;

TTaskResult TAppComExecWrapper::Run(const QString &projectFile, const QString &logFile,
                                    QString &resultMsg, QString &log)
{
    // Cleared first, so a second Run on one wrapper does not carry earlier lines over. When
    // Execute raises, log stays unassigned and the exception goes up to Body.
    m_log.clear();
    const int code = Execute(projectFile, logFile, resultMsg);
    log = m_log;
    return ResultCodeToTaskResult(code);
}

void TAppComExecWrapper::DoWriteMsg(const QString &text)
{
    // The separator goes between lines, not after the last one: "a" and then "b" give "a", CR LF,
    // "b".
    if (!m_log.isEmpty())
        m_log += QLatin1String("\r\n");
    m_log += text;
}

/// The library's events of a run; only the log lines are wanted.
class TExportComExecWrapper::TSink : public INorvalisTarnwickEvents
{
public:
    explicit TSink(TExportComExecWrapper &owner) : m_owner(owner) {}
    void OnWriteMsg(const char *msg) override { m_owner.DoWriteMsg(QString::fromUtf8(msg)); }
    void OnStartExport(int32_t) override {}
    void OnStartObject(const char *) override {}
    void OnFinishObject(const char *) override {}

private:
    TExportComExecWrapper &m_owner;
};

TExportComExecWrapper::TExportComExecWrapper() = default;

TExportComExecWrapper::~TExportComExecWrapper() = default;

namespace {

QString TakeLibraryString(char *text)
{
    // The text is copied before the library's buffer is freed; a null pointer becomes an empty
    // string.
    const QString value = QString::fromUtf8(text ? text : "");
    NorvalisTarnwick_FreeString(text);
    return value;
}

void CheckStatus(int32_t status, const char *call)
{
    if (status != ntsOK)
        throw ETaskRunError(QStringLiteral("The export library refused %1: %2")
                                .arg(QLatin1String(call),
                                     QString::fromUtf8(NorvalisTarnwick_StatusText(status))));
}

} // namespace

int TExportComExecWrapper::Execute(const QString &projectFile, const QString &logFile,
                                   QString &resultMsg)
{
    INorvalisTarnwick *object = CreateNorvalisTarnwick();
    if (!object)
        throw ETaskRunError(QStringLiteral("Unable to create the export library's object."));
    // Declared before the release guard and so destroyed after it: the events are disconnected
    // while the sink still exists, also when a status check below raises.
    TSink sink(*this);
    // Released on every path, after the pointer is gone from Abort's view.
    struct TRelease
    {
        TExportComExecWrapper &Owner;
        INorvalisTarnwick *Object;
        ~TRelease()
        {
            {
                // Taking the lock waits for an Abort that is inside AbortExport, so the object is
                // not destroyed under that call.
                std::lock_guard guard(Owner.m_lock);
                Owner.m_object = nullptr;
            }
            Object->DisconnectEvents();
            DestroyNorvalisTarnwick(Object);
        }
    } release{*this, object};
    CheckStatus(object->ConnectEvents(&sink), "ConnectEvents");
    // Tasks run on threads of one process: a project's relative paths count from its own
    // folder, never from the service's (a project that runs from its folder runs the same).
    CheckStatus(object->SetPathsFromProjectFolder(1), "SetPathsFromProjectFolder");
    {
        // The object becomes visible to Abort here, after its events and paths are set up. Until
        // then m_object is null and Abort does nothing.
        std::lock_guard guard(m_lock);
        m_object = object;
    }
    CheckStatus(object->StartExport(projectFile.toUtf8().constData(),
                                    logFile.toUtf8().constData(), ""),
                "StartExport");
    // Starts as 1, which maps to trFailure, so a code the library left unwritten would not count
    // as success.
    int32_t code = 1;
    CheckStatus(object->GetResultCode(&code), "GetResultCode");
    char *message = nullptr;
    CheckStatus(object->GetResultMsg(&message), "GetResultMsg");
    resultMsg = TakeLibraryString(message);
    return code;
}

void TExportComExecWrapper::Abort()
{
    std::lock_guard guard(m_lock);
    if (m_object)
        m_object->AbortExport();
}

TMigrateComExecWrapper::TMigrateComExecWrapper(int productId) : m_productId(productId) {}

int TMigrateComExecWrapper::Execute(const QString &, const QString &, QString &)
{
    throw ETaskRunError(
        QStringLiteral("Unable to start: %1 is not available on this system.")
            .arg(TAppEnumerator::GetTitleById(m_productId)));
}

std::unique_ptr<TAppComExecWrapper> TAppComExecWrapperClassFactory::CreateWrapper(int productId)
{
    if (productId == TZavErozerAppConsts::Instance().GetProductId())
        return std::make_unique<TExportComExecWrapper>();
    if (productId == THalvardAppConsts::Instance().GetProductId()
        || productId == TBrennoxAppConsts::Instance().GetProductId())
        return std::make_unique<TMigrateComExecWrapper>(productId);
    throw ETaskRunError(QStringLiteral("Unable to start: Unknown Application!"));
}

QString TAppComExecWrapperClassFactory::UnavailableReason(int productId)
{
    if (productId == TZavErozerAppConsts::Instance().GetProductId())
        return QString();
    const QString title = TAppEnumerator::GetTitleById(productId);
    // An empty title means the enumerator does not know the id; a known product without a wrapper
    // that can run gets the second message.
    if (title.isEmpty())
        return QStringLiteral("no product has the id %1 (the export program has %2).")
            .arg(productId)
            .arg(TZavErozerAppConsts::Instance().GetProductId());
    return QStringLiteral("%1 is not available on this system.").arg(title);
}

// --- the thread ------------------------------------------------------------------------------

TTaskThread::TTaskThread(int toolId, const QString &projectFile, const QString &logFile)
    : m_toolId(toolId), m_projectFile(projectFile), m_logFile(logFile)
{
}

TTaskThread::~TTaskThread()
{
    // A thread that was never started is not joinable and is skipped. The object must not be
    // destroyed from OnFinished, because a thread cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void TTaskThread::Start()
{
    // Set before the thread exists; set afterwards, it could overwrite the false that a quick Body
    // has already stored. Call Start once per object: assigning over a joinable std::thread ends
    // the process.
    m_busy = true;
    m_thread = std::thread([this] { Body(); });
}

void TTaskThread::Abort()
{
    std::lock_guard guard(m_lock);
    if (m_wrapper)
        m_wrapper->Abort();
}

bool TTaskThread::WaitFor(int ms)
{
    // Polls every 10 ms against a steady clock, which changes of the wall clock do not move. With
    // ms at 0 it tests m_ended once and returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_ended) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void TTaskThread::Body()
{
    TTaskResult result = trNone;
    QString message;
    QString log;
    try {
        TAppComExecWrapper *wrapper = nullptr;
        {
            auto created = TAppComExecWrapperClassFactory::CreateWrapper(m_toolId);
            std::lock_guard guard(m_lock);
            m_wrapper = std::move(created);
            // Run is called through this plain pointer without the lock; holding the lock for the
            // whole run would block Abort until there was nothing left to stop.
            wrapper = m_wrapper.get();
        }
        struct TFree
        {
            TTaskThread &Thread;
            ~TFree()
            {
                std::lock_guard guard(Thread.m_lock);
                Thread.m_wrapper.reset();
            }
        } free{*this};
        result = wrapper->Run(m_projectFile, m_logFile, message, log);
    } catch (const Exception &e) {
        result = trFailure;
        message = e.Message();
        log.clear();
    } catch (const std::exception &e) {
        result = trFailure;
        message = QString::fromUtf8(e.what());
        log.clear();
    } catch (...) {
        result = trFailure;
        message = QStringLiteral("Unknown failure of the task run.");
        log.clear();
    }
    // The order matters: Busy() is already false inside OnFinished, while WaitFor returns true
    // only after the handler has returned. The handler runs outside the try, so an exception
    // leaving it would end the process.
    m_busy = false;
    if (OnFinished)
        OnFinished(this, result, message, log);
    m_ended = true;
}

} // namespace Sched
