/*
 * Talks to the scheduler service over D-Bus with blocking calls, converts its transfer texts to
 * objects and passes its signals to the handlers the owner sets. Connect loads the options, binds
 * to one instance by its unique name, subscribes to its signals, fetches earlier lines and claims
 * the scheduler with Start; Disconnect undoes the claim and saves the options. Requests go through
 * Send, which turns error replies into exceptions. The signal path and the catch-up path share
 * m_lastMessage, which keeps a line from being handed over twice.
 */
#include "scheduler/client/AgentEngine.h"

#include "core/system/BaseAppConsts.h"
#include "scheduler/client/SchedulerBus.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerBusNames.h"
#include "scheduler/common/SchedulerOptions.h"
#include "schedulerproxy.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMutexLocker>

namespace Sched {

namespace {

using TProxy = OrgOrrivaneINorvalisSchedulerCOMServerInterface;

// Start opens the task database and Stop may wait for the engine to close: more than the bus's
// 25 s default is allowed for them.
constexpr int CallTimeoutMs = 120000;

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// Watches the service's well-known name from the start, so a service that appears before Connect
// is noticed too.
TAgentEngine::TAgentEngine(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_options(std::make_unique<TSchedulerXmlOptions>()),
      m_tasks(std::make_unique<TInterprocTaskList>()),
      m_watcher(new QDBusServiceWatcher(QString::fromLatin1(BusNames::SchedulerService), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // The scheduler's descriptor is the process's: its folders and options are the ones read.
    SetAppConsts(&TSchedulerAppConsts::Instance());
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                OwnerChanged(oldOwner, newOwner);
            });
}

TAgentEngine::~TAgentEngine()
{
    // Ends the signal subscriptions only; giving the claim back and saving the options are the
    // work of Disconnect, which the owner calls first.
    Unfollow();
}

// --- calls -----------------------------------------------------------------------------------

QDBusMessage TAgentEngine::Call(const QString &method, const QVariantList &args, bool autoStart)
{
    return Send(QString::fromLatin1(BusNames::SchedulerInterface), method, args, autoStart);
}

QDBusMessage TAgentEngine::Send(const QString &interface, const QString &method,
                                const QVariantList &args, bool autoStart)
{
    // Once connected, calls go to the instance that answered Connect (its unique name): a
    // service that ended is gone for this connection, as a restarted one holds no claim of ours.
    const QString service = m_server ? m_server->service()
                                     : QString::fromLatin1(BusNames::SchedulerService);
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(BusNames::SchedulerPath), interface, method);
    call.setArguments(args);
    // Both conditions must hold for the bus to start the service. Once m_server is set the flag
    // has no effect, since a bus cannot start a unique name.
    call.setAutoStartService(autoStart && !ServiceMode);
    // Blocking runs no event loop, so signals arriving during the wait reach the relays only after
    // this call has returned.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        // The two types let callers tell a lost service from a single operation the service
        // refused.
        if (IsNoAnswerError(error))
            throw ECOMSchedulerUnavailable(error.message());
        throw ESchedulerCallError(error.message());
    }
    return reply;
}

QVariant TAgentEngine::GetProperty(const QString &name)
{
    const QDBusMessage reply =
        Send(PropertiesInterface, QStringLiteral("Get"),
             {QString::fromLatin1(BusNames::SchedulerInterface), name}, false);
    // Properties.Get wraps its value in a D-Bus variant, which is unwrapped here. An empty reply
    // yields an invalid QVariant, read by the callers as 0 or an empty text.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// --- connection ------------------------------------------------------------------------------

void TAgentEngine::Connect()
{
    const QString file = TSchedulerXmlOptions::OptionsFileName();
    if (QFileInfo::exists(file)) {
        m_options->LoadFromFile(file);
    } else {
        // Options of an older version; the list limits keep their defaults.
        TSchedulerOptions old;
        old.Load(GetAppRegistryKey(&TSchedulerAppConsts::Instance()));
        m_options->TakeOlderValues(old);
        m_options->DataDir = old.DataDir;
    }

    // The first call reaches the service (outside service mode the bus may start it); the
    // connection then stays with that instance.
    Call(QStringLiteral("CheckConnection"));
    // Resolves the well-known name to the unique name of its present owner. The service can leave
    // right after answering CheckConnection, so a missing owner is handled as unavailable.
    const QDBusReply<QString> owner =
        m_bus.interface()->serviceOwner(QString::fromLatin1(BusNames::SchedulerService));
    if (!owner.isValid())
        throw ECOMSchedulerUnavailable(owner.error().message());
    m_server = std::make_unique<TProxy>(owner.value(),
                                        QString::fromLatin1(BusNames::SchedulerPath), m_bus);
    connect(m_server.get(), &TProxy::OnTaskStatusChanged, this, &TAgentEngine::RelayTaskStatus);
    // Subscribing comes before catching up: a line logged between the two steps then arrives by
    // signal, and one that comes both ways is dropped by its number. In the reverse order such a
    // line could be missed.
    Follow(owner.value());
    try {
        // What it logged before we listened; the signals bring the rest.
        CatchUpMessages();
        // Our claim: the service makes its scheduler only when none exists, so one a user
        // paused stays paused.
        Call(QStringLiteral("Start"));
    } catch (...) {
        // Only the proxy is dropped. The subscription and m_lastMessage stay, so another Connect
        // to the same instance does not repeat lines already handed over.
        m_server.reset();
        throw;
    }
    // Set only after Start has succeeded, so Disconnect sends Stop only for a claim that was made.
    m_startedByAgent = true;
    m_connected = true;
}

void TAgentEngine::Disconnect()
{
    if (m_connected && m_server) {
        // OwnerChanged clears this flag when the instance leaves the bus, which spares a Stop to a
        // service that is gone.
        if (m_startedByAgent) {
            try {
                Call(QStringLiteral("Stop"), {}, false);
            } catch (const std::exception &) {
                // The service is gone or refuses: its claim ends with our connection anyway.
            }
        }
        // m_followed is kept on purpose here: the last lines of an ending service still arrive
        // through BusMessage.
        m_server.reset();
    }
    m_startedByAgent = false;
    m_connected = false;
    // Saving comes last, so the engine is already disconnected if writing the file raises.
    m_options->SaveToFile(TSchedulerXmlOptions::OptionsFileName());
}

void TAgentEngine::CheckServer()
{
    if (!m_server)
        throw ESchedulerNotConnected(QStringLiteral("Scheduler is nil!"));
    // A round trip before the real operation, without auto-start. It raises
    // ECOMSchedulerUnavailable when the instance no longer answers, before anything is changed.
    Call(QStringLiteral("CheckConnection"), {}, false);
}

// --- operations ------------------------------------------------------------------------------

TInterprocTaskList &TAgentEngine::GetTasks()
{
    CheckServer();
    const QString text = Call(QStringLiteral("GetTasks")).arguments().value(0).toString();
    // Cleared only once the reply is in, so a failed call leaves the earlier list in place.
    // References to tasks of that list must not be kept across this call.
    m_tasks->Clear();
    for (const QString &item : SplitInterprocList(text)) {
        auto task = std::make_unique<TInterprocTask>();
        InterprocTextToObject(item, *task);
        m_tasks->Add(std::move(task));
    }
    return *m_tasks;
}

void TAgentEngine::AddTask(const TInterprocTask &task)
{
    CheckServer();
    // The cast is needed because the converter takes a non-const reference.
    Call(QStringLiteral("AddTask"), {InterprocObjectToText(const_cast<TInterprocTask &>(task))});
}

void TAgentEngine::UpdateTask(const TInterprocTask &task)
{
    CheckServer();
    Call(QStringLiteral("UpdateTask"),
         {InterprocObjectToText(const_cast<TInterprocTask &>(task))});
}

void TAgentEngine::DeleteTask(const QString &name)
{
    CheckServer();
    Call(QStringLiteral("DeleteTask"), {name});
}

void TAgentEngine::RunTask(const QString &name)
{
    CheckServer();
    Call(QStringLiteral("RunTask"), {name});
}

void TAgentEngine::AbortTask(const QString &name)
{
    CheckServer();
    Call(QStringLiteral("AbortTask"), {name});
}

void TAgentEngine::ClearTaskHistory(const QString &name)
{
    CheckServer();
    Call(QStringLiteral("ClearTaskHistory"), {name});
}

std::unique_ptr<TTaskActivity> TAgentEngine::GetTaskActivity(const QString &name)
{
    CheckServer();
    const QString text =
        Call(QStringLiteral("GetTaskActivity"), {name}).arguments().value(0).toString();
    // An empty text is the service's answer for a task it does not know; it becomes null rather
    // than an exception.
    if (text.isEmpty())
        return nullptr;
    TInterprocTaskActivity transfer;
    InterprocTextToObject(text, transfer);
    auto activity = std::make_unique<TTaskActivity>();
    activity->Assign(transfer.Activity());
    return activity;
}

void TAgentEngine::GetTaskHistory(const QString &name, TInterprocTaskHistoryList &list)
{
    CheckServer();
    const QString text = Call(QStringLiteral("GetTaskHistory"),
                              {name, m_options->MaxActivityItems})
                             .arguments()
                             .value(0)
                             .toString();
    // Rows are added to what the list already holds, so a caller that refreshes must empty it
    // first.
    for (const QString &item : SplitInterprocList(text)) {
        auto row = std::make_unique<TInterprocTaskHistory>();
        InterprocTextToObject(item, *row);
        list.Add(std::move(row));
    }
}

QString TAgentEngine::GetHistoryLog(int id)
{
    CheckServer();
    return Call(QStringLiteral("GetHistoryLog"), {id}).arguments().value(0).toString();
}

bool TAgentEngine::GetPaused()
{
    CheckServer();
    return GetProperty(QStringLiteral("Paused")).toInt() != 0;
}

void TAgentEngine::SetPaused(bool paused)
{
    CheckServer();
    // Set expects a variant as its third argument, hence the QDBusVariant; a plain int would have
    // the wrong D-Bus type. Paused itself is an integer, 0 or 1.
    Send(PropertiesInterface, QStringLiteral("Set"),
         {QString::fromLatin1(BusNames::SchedulerInterface), QStringLiteral("Paused"),
          QVariant::fromValue(QDBusVariant(paused ? 1 : 0))},
         false);
}

bool TAgentEngine::GetStarted()
{
    CheckServer();
    return GetProperty(QStringLiteral("Started")).toInt() != 0;
}

QString TAgentEngine::GetStartMode()
{
    CheckServer();
    try {
        return GetProperty(QStringLiteral("StartMode")).toString();
    } catch (const ESchedulerCallError &) {
        return QString();   // a service without the property
    }
}

int TAgentEngine::ActiveTaskCount()
{
    int count = 0;
    // Asks the service about each cached task, and each question includes a connection check: 10
    // tasks cost 20 round trips. Tasks added since the last GetTasks are not counted, and an empty
    // cache gives 0 without any call.
    for (int i = 0; i < m_tasks->Count(); ++i) {
        const auto activity = GetTaskActivity(m_tasks->Items(i)->Schedule()->Name);
        if (activity && activity->Started)
            ++count;
    }
    return count;
}

// --- the service's bus name ------------------------------------------------------------------

void TAgentEngine::OwnerChanged(const QString &oldOwner, const QString &newOwner)
{
    // Compares unique names, so the end of some other instance is not taken for the loss of ours.
    // If a new owner takes the name in the same change, only OnServiceGone is called, as the
    // engine still counts as connected.
    if (m_server && !oldOwner.isEmpty() && oldOwner == m_server->service()) {
        // That instance ends (or has ended): its claims go with it, a Stop would only wait for
        // it.
        m_startedByAgent = false;
        if (OnServiceGone)
            OnServiceGone();
        return;
    }
    if (!newOwner.isEmpty() && !m_connected && OnServiceBack)
        OnServiceBack();
}

// --- relays ----------------------------------------------------------------------------------

void TAgentEngine::RelayTaskStatus(const QString &name)
{
    // Held during the service call and the handler. It is recursive because a handler that opens a
    // modal dialog runs the event loop, and a further status signal can then enter here on the
    // same thread.
    QMutexLocker locker(&m_lock);
    try {
        const auto activity = GetTaskActivity(name);
        // A null activity means the task is no longer known, for instance deleted since the signal
        // was sent; nothing is reported.
        if (activity && OnTaskStatusChanged)
            OnTaskStatusChanged(name, activity.get());
    } catch (...) {
        if (OnRelayFailure) {
            OnRelayFailure(std::current_exception());
            return;
        }
        // Rethrows the current exception only to sort it by type, so the log gets the message when
        // there is one.
        try {
            throw;
        } catch (const std::exception &e) {
            EventLog().Error(QStringLiteral("Task status of '%1': %2")
                                 .arg(name, QString::fromUtf8(e.what())));
        } catch (...) {
            EventLog().Error(QStringLiteral("Task status of '%1': unknown failure").arg(name));
        }
    }
}

void TAgentEngine::Follow(const QString &owner)
{
    // Returning early for the same instance preserves m_lastMessage; resetting it would hand over
    // all its lines again.
    if (owner == m_followed)
        return;
    Unfollow();
    m_followed = owner;
    m_lastMessage = 0;
    const QString path = QString::fromLatin1(BusNames::SchedulerPath);
    // The slot signature must match the argument types of the signal, or the bus connection does
    // not deliver it.
    m_bus.connect(owner, path, QString::fromLatin1(BusNames::SchedulerInterface),
                  QStringLiteral("OnSchedulerMessage"), this,
                  SLOT(BusMessage(QString, int, int, int)));
    m_bus.connect(owner, path, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(BusPropertiesChanged(QString, QVariantMap, QStringList)));
}

void TAgentEngine::Unfollow()
{
    if (m_followed.isEmpty())
        return;
    const QString path = QString::fromLatin1(BusNames::SchedulerPath);
    // The arguments have to repeat those given in Follow, since the subscription is found by them.
    m_bus.disconnect(m_followed, path, QString::fromLatin1(BusNames::SchedulerInterface),
                     QStringLiteral("OnSchedulerMessage"), this,
                     SLOT(BusMessage(QString, int, int, int)));
    m_bus.disconnect(m_followed, path, PropertiesInterface, QStringLiteral("PropertiesChanged"),
                     this, SLOT(BusPropertiesChanged(QString, QVariantMap, QStringList)));
    m_followed.clear();
}

void TAgentEngine::CatchUpMessages()
{
    // m_lastMessage counts the lines of the followed instance, so it must not be used to question
    // a different one.
    if (!OnSchedulerMessage || !m_server || m_server->service() != m_followed)
        return;
    const QDBusMessage reply = Call(QStringLiteral("GetSchedulerMessages"), {m_lastMessage + 1},
                                    false);
    const QVariantList out = reply.arguments();
    // The reply holds the number of its first line and three parallel lists. With 7 handed over,
    // lines from 8 on are requested; a reply starting at 8 with three texts covers 8, 9 and 10.
    int number = out.value(0).toInt();
    const QStringList texts = out.value(1).toStringList();
    const QList<int> types = qdbus_cast<QList<int>>(out.value(2));
    const QList<int> significances = qdbus_cast<QList<int>>(out.value(3));
    for (int i = 0; i < texts.size(); ++i, ++number) {
        if (number <= m_lastMessage)
            continue;
        // Advanced before the handler runs: if the handler enters the event loop, a nested
        // BusMessage sees this line as done, and the test above skips lines the nested call has
        // delivered.
        m_lastMessage = number;
        // value(i) gives 0 where a list is shorter than the texts.
        OnSchedulerMessage(texts[i], quint8(types.value(i)), quint8(significances.value(i)));
    }
}

void TAgentEngine::BusMessage(const QString &text, int msgType, int significance, int number)
{
    // Without a handler the line waits for CatchUpMessages; one handed over already (asked
    // for while its signal was on the way) is not handed over again.
    if (!OnSchedulerMessage || number <= m_lastMessage)
        return;
    // Lines missed in between are asked for while the service is there.
    if (number > m_lastMessage + 1 && m_server && m_server->service() == m_followed) {
        try {
            CatchUpMessages();
        } catch (const std::exception &) {
            // It has gone meanwhile: the line itself is still shown.
        }
        // The catch-up usually brings this line as well: with 7 handed over and 10 arriving, it
        // asks from 8 on, and 10 has already been logged.
        if (number <= m_lastMessage)
            return;
    }
    m_lastMessage = number;
    OnSchedulerMessage(text, quint8(msgType), quint8(significance));
}

void TAgentEngine::BusPropertiesChanged(const QString &interfaceName, const QVariantMap &,
                                        const QStringList &)
{
    // The signal can concern any interface of the object, so the name is checked. After Disconnect
    // m_server is null and state changes are ignored, unlike log lines. The handler gets no values
    // and has to ask for them.
    if (interfaceName == QLatin1String(BusNames::SchedulerInterface) && m_server
        && m_server->service() == m_followed && OnPausedChanged)
        OnPausedChanged();
}

} // namespace Sched
