#pragma once

// The desktop agent's only road to the scheduler service (TAgentEngine): one connection to the
// service's bus object, one call per operation of the agent, the transfer texts turned into
// objects and back, a cache of the task list, the service's two signals relayed to the agent's
// window, and the scheduler options the agent shows and saves ("config.xml", which the service
// reads too).
//
// Connect claims the scheduler (the service's Start) and Disconnect gives the claim back (Stop),
// so a scheduler the agent had the bus start ends after the agent leaves once no task is ahead,
// and one that a user paused stays paused. In service mode (the scheduler runs as the user's systemd unit) no call
// of the engine has the bus start the service; otherwise a call may (the activation file starts
// "NvService --automation").
//
// Failures: a call nobody answers raises ECOMSchedulerUnavailable (the window then drops the
// connection and offers to connect again); an error the service itself returns raises
// ESchedulerCallError with its message; a call without a connection raises
// ESchedulerNotConnected "Scheduler is nil!" (the window tells it as the lost service: a
// question answered after the service went).
//
// The engine watches the service's bus name: when the instance it is connected to leaves the
// bus, OnServiceGone is called (the claim ends with that instance, so no Stop is sent); when a
// service takes the name while the engine is not connected, OnServiceBack is called.
//
// The service's lines: every line an instance logs is numbered from its start, and the engine
// hands each to OnSchedulerMessage once, in order: Connect (and CatchUpMessages, for a handler
// set later) asks for the lines logged before, the signals bring the later ones, also the last
// lines of an instance that is ending after the engine has let go of it. OnPausedChanged
// follows the service's Paused and Started, whoever changes them.
//
// Thread: the agent's main thread. The relays run from its event loop, also while a modal
// dialog is open; the task-status relay asks the service for the task's activity under the
// engine's lock.

#include "core/system/CoreExceptions.h"

#include <QDBusConnection>
#include <QObject>
#include <QRecursiveMutex>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>

class OrgOrrivaneINorvalisSchedulerCOMServerInterface;
class QDBusMessage;
class QDBusServiceWatcher;

namespace Sched {

class TInterprocTask;
class TInterprocTaskHistoryList;
class TInterprocTaskList;
class TSchedulerXmlOptions;
class TTaskActivity;

TW_DECLARE_EXCEPTION(ECOMSchedulerUnavailable, Exception)
TW_DECLARE_EXCEPTION(ESchedulerCallError, Exception)
/// A service call while the engine has no connection ("Scheduler is nil!").
TW_DECLARE_EXCEPTION(ESchedulerNotConnected, Exception)

class TAgentEngine : public QObject
{
    Q_OBJECT
public:
    using TTaskStatusHandler = std::function<void(const QString &name, TTaskActivity *activity)>;
    using TSchedulerMessageHandler =
        std::function<void(const QString &text, quint8 msgType, quint8 significance)>;
    using TRelayFailureHandler = std::function<void(std::exception_ptr)>;

    /// An engine on \a bus (the session bus by default); not connected.
    explicit TAgentEngine(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);
    ~TAgentEngine() override;

    // --- connection ------------------------------------------------------------------------
    /// Reads the options, reaches the service, hands its lines logged so far to
    /// OnSchedulerMessage (those not handed over before) and claims its scheduler. Only while
    /// not connected; a failure leaves the engine not connected.
    void Connect();
    /// Gives the claim back (errors of the service are swallowed), drops the connection and
    /// saves the options, connected or not. A failure to write the options raises.
    void Disconnect();
    bool Connected() const { return m_connected; }
    /// The bus the engine talks on.
    const QDBusConnection &Bus() const { return m_bus; }
    bool IsServerAssigned() const { return m_server != nullptr; }
    /// Set before Connect: the scheduler runs as the user's unit; never start it by the bus.
    bool ServiceMode = false;
    /// This engine called Start and calls Stop when it lets go.
    bool StartedByAgent() const { return m_startedByAgent; }

    TSchedulerXmlOptions &Options() const { return *m_options; }

    // --- the service's operations (each checks the connection first) ------------------------
    void CheckServer();
    /// The engine's own cache, rebuilt by every call.
    TInterprocTaskList &GetTasks();
    /// The list of the last GetTasks.
    TInterprocTaskList &Tasks() const { return *m_tasks; }
    void AddTask(const TInterprocTask &task);
    void UpdateTask(const TInterprocTask &task);
    void DeleteTask(const QString &name);
    void RunTask(const QString &name);
    void AbortTask(const QString &name);
    void ClearTaskHistory(const QString &name);
    /// A new activity, or null when the service does not know the task.
    std::unique_ptr<TTaskActivity> GetTaskActivity(const QString &name);
    /// Appends at most MaxActivityItems of the options, in the service's order.
    void GetTaskHistory(const QString &name, TInterprocTaskHistoryList &list);
    QString GetHistoryLog(int id);
    bool GetPaused();
    void SetPaused(bool paused);
    /// The service's scheduler exists (Start made it and it has not closed).
    bool GetStarted();
    /// How the service says it was started: "service", "console", "automation"; empty when
    /// it does not say (an older service).
    QString GetStartMode();
    /// Running tasks among the cached ones.
    int ActiveTaskCount();
    /// Hands the connected service's lines that OnSchedulerMessage has not had yet to it
    /// (nothing without a handler or a connection).
    void CatchUpMessages();

    // --- relays of the service's signals ----------------------------------------------------
    TTaskStatusHandler OnTaskStatusChanged;
    TSchedulerMessageHandler OnSchedulerMessage;
    /// A relay's failure (it cannot raise into the event loop); unset: logged.
    TRelayFailureHandler OnRelayFailure;
    /// The connected instance left the bus (the engine is still "connected" until Disconnect).
    std::function<void()> OnServiceGone;
    /// A service took the bus name while the engine is not connected.
    std::function<void()> OnServiceBack;
    /// The connected service's Paused or Started changed (by any client).
    std::function<void()> OnPausedChanged;

private Q_SLOTS:
    void BusMessage(const QString &text, int msgType, int significance, int number);
    void BusPropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                              const QStringList &invalidated);

private:
    /// A call of the scheduler's interface; autoStart only counts outside service mode and
    /// before the connection (afterwards calls go to the connected instance).
    QDBusMessage Call(const QString &method, const QVariantList &args = {},
                      bool autoStart = true);
    QDBusMessage Send(const QString &interface, const QString &method, const QVariantList &args,
                      bool autoStart);
    QVariant GetProperty(const QString &name);
    void RelayTaskStatus(const QString &name);
    void OwnerChanged(const QString &oldOwner, const QString &newOwner);
    /// Listens to the lines and state of the instance \a owner (a unique bus name); a new
    /// instance numbers its lines from 1.
    void Follow(const QString &owner);
    void Unfollow();

    QDBusConnection m_bus;
    QRecursiveMutex m_lock;
    std::unique_ptr<OrgOrrivaneINorvalisSchedulerCOMServerInterface> m_server;
    std::unique_ptr<TSchedulerXmlOptions> m_options;
    std::unique_ptr<TInterprocTaskList> m_tasks;
    bool m_connected = false;
    bool m_startedByAgent = false;
    QDBusServiceWatcher *m_watcher;
    QString m_followed;       ///< the instance whose lines are handed over
    int m_lastMessage = 0;    ///< the number of the last line handed over
};

} // namespace Sched
