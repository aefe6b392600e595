/*
 * Answers the scheduler's D-Bus calls by passing them to a TSchedulerEngine. A set of starters
 * (the bus names of clients, plus an entry for the program itself) decides how long that engine
 * lives: the first one opens it, and it may close once the set is empty and no task runs. Engine
 * work that can throw goes through Guarded, which turns an exception into a log line and an error
 * reply. Log lines leave as signals through SendMessage, changes of Paused and Started through
 * AnnounceState.
 */
#include "scheduler/service/NorvalisSchedulerCOMServer.h"

#include "core/system/BaseAppConsts.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerBusNames.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/TaskClasses.h"
#include "scheduler/service/SchedulerEngine.h"
#include "scheduler/service/SchedulerMessages.h"
#include "scheduler/service/TaskThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QThread>

#include <climits>

namespace Sched {

const QString TNorvalisSchedulerCOMServer::ServiceName =
    QString::fromLatin1(BusNames::SchedulerService);
const QString TNorvalisSchedulerCOMServer::ObjectPath =
    QString::fromLatin1(BusNames::SchedulerPath);
const QString TNorvalisSchedulerCOMServer::InterfaceName =
    QString::fromLatin1(BusNames::SchedulerInterface);

namespace {

// The program's own entry among the starters.
const QString LocalStarter = QStringLiteral(":local");

} // namespace

TNorvalisSchedulerCOMServer::TNorvalisSchedulerCOMServer(TSchedulerMessages &messages,
                                                         QObject *parent)
    : QObject(parent), m_messages(messages), m_bus(QDBusConnection::sessionBus()),
      m_watcher(new QDBusServiceWatcher(this))
{
    // The listener captures this object, so the destructor has to take it out again before the
    // object is gone.
    m_messages.SetListener([this](const TSchedulerMessage &message) { SendMessage(message); });
    EventLog().Info(QStringLiteral("COM Server: Initializing..."));
    SetAppConsts(&TSchedulerAppConsts::Instance());
    m_watcher->setConnection(QDBusConnection::sessionBus());
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // A client that quits or crashes without calling Stop loses its bus name, and with it its
    // claim on the engine.
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString &client) { StopFor(client); });
    EventLog().Info(QStringLiteral("COM Server: Initialized."));
}

TNorvalisSchedulerCOMServer::~TNorvalisSchedulerCOMServer()
{
    // Shut down while the listener is still set, so that the lines logged during the close can
    // reach the clients; the listener is removed after the last line.
    ShutDown();
    EventLog().Info(QStringLiteral("COM Server: Destroyed."));
    m_messages.SetListener({});
    // The bus answers a call only after the messages sent before it: the last lines reach the
    // clients before the process ends.
    if (m_bus.isConnected())
        (void)m_bus.interface()->isServiceRegistered(ServiceName);
}

namespace {

/// A caller's text as a message shows it: a short head of an overlong one.
QString Shown(const QString &text)
{
    // Cuts to 60 characters plus three dots: a name of 200 characters is shown as 63.
    return text.size() > 60 ? text.left(60) + QStringLiteral("...") : text;
}

/// Raises for a name longer than any task's, before it reaches a log line.
void CheckNameLength(const QString &name)
{
    if (name.size() > MaxTaskNameLength)
        throw Exception(QStringLiteral("no task is named '%1'.").arg(Shown(name)));
}

/// Raises for a name no task has: the call that named it failed.
void CheckTaskExists(const TSchedulerEngine &engine, const QString &name)
{
    // IndexOfName compares exactly, so "backup" does not find a task named "Backup".
    if (name.size() > MaxTaskNameLength || engine.Tasks().IndexOfName(name) < 0)
        throw Exception(QStringLiteral("no task is named '%1'.").arg(Shown(name)));
}

/// Raises for a task no product here can run: it would only ever fail.
void CheckProduct(const TTask &task)
{
    // An empty reason means that the product can run here.
    const QString reason =
        TAppComExecWrapperClassFactory::UnavailableReason(task.Action()->ToolID);
    if (!reason.isEmpty())
        throw Exception(QStringLiteral("task '%1' cannot run here: %2")
                            .arg(Shown(task.Name()), reason));
}

} // namespace

// Runs work and returns true when it did not throw. No exception may pass from here into Qt's
// event loop, which called the slot, so both handlers end in a text and a false. Callers with a
// result set its fallback value before the call, because work may stop halfway.
template <class Work>
bool TNorvalisSchedulerCOMServer::Guarded(const QString &prefix, Work &&work)
{
    QString text;
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        text = prefix + QString::fromUtf8(e.what());
    } catch (...) {
        text = prefix + QStringLiteral("unknown failure");
    }
    // Every client hears of it (the log line); the caller gets its call's failure as well.
    EventLog().Error(text, msHigh);
    // Once an error reply is sent, Qt D-Bus ignores the slot's return value and output parameters.
    // A call from inside the program has no caller to answer and leaves just the log line.
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed, text);
    return false;
}

// Used by the calls that act on tasks or clear history. The reading calls do not use it: without
// an engine they answer with an empty result. Unlike Guarded, this refusal writes no log line
// here.
bool TNorvalisSchedulerCOMServer::CheckStarted(const QString &prefix)
{
    if (m_engine)
        return true;
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed,
                       prefix + QStringLiteral("the scheduler is not started."));
    return false;
}

// Drops the claims of all starters and closes the engine at once, without CloseWhenIdle's test for
// running tasks or tasks ahead.
void TNorvalisSchedulerCOMServer::ShutDown(int waitMs)
{
    for (const QString &starter : std::as_const(m_starters)) {
        if (starter != LocalStarter)
            m_watcher->removeWatchedService(starter);
    }
    // With the set empty, a late notice that a client has left the bus finds no claim in StopFor
    // and does nothing.
    m_starters.clear();
    if (m_engine)
        CloseEngine(waitMs);
}

// --- start and stop --------------------------------------------------------------------------

void TNorvalisSchedulerCOMServer::StartLocal()
{
    // The local entry cannot collide with a client: a valid bus name contains a dot, as ":1.42"
    // does, and ":local" has none.
    StartFor(LocalStarter);
}

void TNorvalisSchedulerCOMServer::StopLocal()
{
    StopFor(LocalStarter);
}

void TNorvalisSchedulerCOMServer::Start()
{
    // On a bus call this is the sender's unique connection name, so claims are counted per
    // connection and not per call: if ":1.42" calls Start twice, a single Stop releases it.
    const QString starter = calledFromDBus() ? message().service() : LocalStarter;
    if (starter != LocalStarter && !m_starters.contains(starter))
        m_watcher->addWatchedService(starter);
    StartFor(starter);
}

void TNorvalisSchedulerCOMServer::Stop()
{
    // A client that has not called Start has no claim, so its Stop leaves the engine to the
    // others.
    StopFor(calledFromDBus() ? message().service() : LocalStarter);
}

void TNorvalisSchedulerCOMServer::StartFor(const QString &starter)
{
    // Recorded before the test for an engine, so that a client joining a running scheduler also
    // keeps it open.
    m_starters.insert(starter);
    // An existing engine is only claimed: a scheduler the user paused stays paused when
    // another client (an agent opening, a launcher adding a task) starts it.
    if (m_engine)
        return;
    EventLog().Info(QStringLiteral("COM Server: Starting..."));
    Guarded(QStringLiteral("COM Server: Unable to start: "), [this] {
        m_engine = std::make_unique<TSchedulerEngine>();
        m_engine->Open();
        // Attached after Open has returned, so a status change reported during Open is not relayed
        // through this callback.
        m_engine->OnTaskStatusChanged = [this](const QString &name) {
            emit OnTaskStatusChanged(name);
            // Never from inside the engine's own call: the engine may close.
            QMetaObject::invokeMethod(this, [this] { CloseWhenIdle(); }, Qt::QueuedConnection);
        };
        EventLog().Info(QStringLiteral("COM Server: Started."));
    });
    // Runs after a failed start too; it compares with the last announced values and sends a signal
    // just when one differs.
    AnnounceState();
}

void TNorvalisSchedulerCOMServer::StopFor(const QString &starter)
{
    // A claim can end twice, by the client's Stop and then by its leaving the bus. The first
    // removes it and the second returns here.
    if (!m_starters.remove(starter))
        return;
    if (starter != LocalStarter)
        m_watcher->removeWatchedService(starter);
    // If tasks are still running, the engine stays open for now; each status change it reports
    // queues CloseWhenIdle again, so the close follows when the running count is 0.
    CloseWhenIdle();
}

void TNorvalisSchedulerCOMServer::CloseWhenIdle()
{
    // The last starter has gone: running tasks end first, then the engine closes. A scheduler
    // the bus started lives on for the tasks it has ahead (nobody else would run them).
    if (m_starters.isEmpty() && m_engine && m_engine->RunningTaskCount() == 0
        && !(m_startMode == QLatin1String("automation") && m_engine->HasTaskAhead()))
        CloseEngine();
    // Emitted whether or not the engine was closed, so a receiver has to check the state for
    // itself.
    emit IdleCheck();
}

void TNorvalisSchedulerCOMServer::CloseEngine(int waitMs)
{
    EventLog().Info(QStringLiteral("COM Server: Stopping..."));
    Guarded(QStringLiteral("COM Server: Unable to stop: "), [this, waitMs] {
        if (m_engine) {
            // While closing, status changes are still relayed to the clients but no longer queue
            // CloseWhenIdle, so a close in progress does not ask for another.
            m_engine->OnTaskStatusChanged = [this](const QString &name) {
                emit OnTaskStatusChanged(name);
            };
            // A negative value means that the caller named no wait, and the engine's Close without
            // an argument applies.
            if (waitMs < 0)
                m_engine->Close();
            else
                m_engine->Close(waitMs);
            // Destroyed after Close has returned, and before AnnounceState below, which then finds
            // no engine and reports Paused 1 and Started 0.
            m_engine.reset();
        }
    });
    EventLog().Info(QStringLiteral("COM Server: Stopped."));
    AnnounceState();
}

void TNorvalisSchedulerCOMServer::SendMessage(const TSchedulerMessage &message)
{
    // Lines logged on another thread (the loop's) are sent from the object's own thread; their
    // numbers let a client put them in place.
    if (QThread::currentThread() != thread()) {
        // The message is captured by value, because the reference may be gone when the queued call
        // runs.
        QMetaObject::invokeMethod(this, [this, message] { SendMessage(message); },
                                  Qt::QueuedConnection);
        return;
    }
    // Sent as a plain signal message: also before the object is registered and after it is
    // not any more (the last lines of the program's end).
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, InterfaceName,
                                                     QStringLiteral("OnSchedulerMessage"));
    // Clients read the arguments by position: text, type, significance, number. The enumerations
    // go as int, a type the bus knows without registration.
    signal << message.Msg << int(message.MsgType) << int(message.Significance) << message.Number;
    m_bus.send(signal);
}

// The three lists run in parallel: the entries at one index describe one line.
int TNorvalisSchedulerCOMServer::GetSchedulerMessages(int FirstNumber, QStringList &Msgs,
                                                      QList<int> &MsgTypes,
                                                      QList<int> &MsgSignificances)
{
    const std::vector<TSchedulerMessage> lines = m_messages.From(FirstNumber);
    for (const TSchedulerMessage &line : lines) {
        Msgs << line.Msg;
        MsgTypes << int(line.MsgType);
        MsgSignificances << int(line.Significance);
    }
    return lines.empty() ? std::max(FirstNumber, 1) : lines.front().Number;
}

// Compares the present state with the one last announced and puts just the differences into the
// signal. If Paused 0 and Started 1 were announced, a pause sends Paused 1 alone.
void TNorvalisSchedulerCOMServer::AnnounceState()
{
    QVariantMap changed;
    const int paused = GetPaused();
    const int started = GetStarted();
    if (paused != m_announcedPaused)
        changed.insert(QStringLiteral("Paused"), paused);
    if (started != m_announcedStarted)
        changed.insert(QStringLiteral("Started"), started);
    m_announcedPaused = paused;
    m_announcedStarted = started;
    if (changed.isEmpty() || !m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The three arguments the standard PropertiesChanged signal requires: the interface, the
    // changed values, and the names of properties invalidated without a value, of which there are
    // none here.
    signal << InterfaceName << changed << QStringList();
    m_bus.send(signal);
}

// --- pause -----------------------------------------------------------------------------------

int TNorvalisSchedulerCOMServer::GetPaused()
{
    // Starts as paused, so that is the answer without an engine and also when asking the engine
    // throws.
    int paused = 1;
    Guarded(QStringLiteral("Unable to get pause status: "),
            [&] { paused = m_engine && m_engine->IsActive() ? 0 : 1; });
    return paused;
}

int TNorvalisSchedulerCOMServer::GetStarted() const
{
    return m_engine ? 1 : 0;
}

void TNorvalisSchedulerCOMServer::SetPaused(int value)
{
    // The value's low byte decides: 1 pauses (so does 257), any other value runs (2 too).
    const bool pause = (value & 0xFF) == 1;
    // Without an engine the value is not kept: GetPaused goes on answering 1, and a later start
    // does not see it.
    Guarded(QStringLiteral("Unable to set pause: "), [&] {
        if (m_engine)
            m_engine->SetActive(!pause);
    });
    AnnounceState();
    // The engine may have no task ahead any more.
    if (m_engine && pause)
        QMetaObject::invokeMethod(this, [this] { CloseWhenIdle(); }, Qt::QueuedConnection);
}

// --- properties ------------------------------------------------------------------------------

namespace {

/// The bus type of a property value, for a message ("s", "(ii)").
QString BusTypeOf(const QVariant &value)
{
    // A compound value, such as a structure, arrives as a QDBusArgument not yet unpacked, which
    // knows its own signature. Other types are looked up, and one the bus library does not know
    // becomes "?".
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QStringLiteral("?");
}

/// The 32-bit integer of a value of any integer bus type; raises for any other value.
int Int32Value(const QVariant &value)
{
    // Wide enough for the listed types except ULongLong, so the range is tested before narrowing:
    // the unsigned value 4294967295 stays itself here and is refused below, where a direct
    // conversion to int would have given -1.
    qint64 number = 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        number = value.toLongLong();
        break;
    case QMetaType::ULongLong:
        // Values above INT_MAX become 2147483648, just outside the range, so that the test below
        // refuses them. A plain cast would turn 18446744073709551615 into -1, which would pass.
        number = value.toULongLong() > quint64(INT_MAX) ? qint64(INT_MAX) + 1
                                                          : qint64(value.toULongLong());
        break;
    default:
        // Booleans, doubles and strings end here too; they are not converted, even where the text
        // is a number.
        throw Exception(QStringLiteral("the value must be an integer (bus type 'i'), not of "
                                       "bus type '%1'.")
                            .arg(BusTypeOf(value)));
    }
    if (number < INT_MIN || number > INT_MAX)
        throw Exception(QStringLiteral("the value %1 is not a 32-bit integer.")
                            .arg(Shown(value.toString())));
    return int(number);
}

} // namespace

bool TNorvalisSchedulerCOMServer::CheckPropertyInterface(const QString &interfaceName)
{
    // An empty interface name counts as this object's own interface.
    if (interfaceName.isEmpty() || interfaceName == InterfaceName)
        return true;
    if (calledFromDBus())
        sendErrorReply(QDBusError::UnknownInterface,
                       QStringLiteral("The object has no interface '%1'.")
                           .arg(Shown(interfaceName)));
    return false;
}

QVariant TNorvalisSchedulerCOMServer::BusGetProperty(const QString &interfaceName,
                                                     const QString &name)
{
    if (!CheckPropertyInterface(interfaceName))
        return QVariant();
    if (name == QLatin1String("Paused"))
        return GetPaused();
    if (name == QLatin1String("Started"))
        return GetStarted();
    if (name == QLatin1String("StartMode"))
        return GetStartMode();
    if (calledFromDBus())
        sendErrorReply(QDBusError::UnknownProperty,
                       QStringLiteral("The interface has no property '%1'.").arg(Shown(name)));
    // Not seen by a bus caller, who has been sent the error reply instead.
    return QVariant();
}

QVariantMap TNorvalisSchedulerCOMServer::BusGetAllProperties(const QString &interfaceName)
{
    if (!CheckPropertyInterface(interfaceName))
        return QVariantMap();
    return QVariantMap{{QStringLiteral("Paused"), GetPaused()},
                       {QStringLiteral("Started"), GetStarted()},
                       {QStringLiteral("StartMode"), GetStartMode()}};
}

void TNorvalisSchedulerCOMServer::BusSetProperty(const QString &interfaceName,
                                                 const QString &name, const QVariant &value)
{
    if (!CheckPropertyInterface(interfaceName))
        return;
    if (name == QLatin1String("Paused")) {
        int paused = 0;
        // The conversion has its own guard, so a value of the wrong type is answered with an error
        // and SetPaused is not reached; the pause state stays as it was.
        if (Guarded(QStringLiteral("Unable to set pause: "), [&] { paused = Int32Value(value); }))
            SetPaused(paused);
        return;
    }
    // What follows consists of error replies alone, so without a bus caller an unknown or
    // read-only name is ignored.
    if (!calledFromDBus())
        return;
    if (name == QLatin1String("Started") || name == QLatin1String("StartMode"))
        sendErrorReply(QDBusError::PropertyReadOnly,
                       QStringLiteral("The property '%1' is read-only.").arg(name));
    else
        sendErrorReply(QDBusError::UnknownProperty,
                       QStringLiteral("The interface has no property '%1'.").arg(Shown(name)));
}

// --- tasks -----------------------------------------------------------------------------------

QString TNorvalisSchedulerCOMServer::GetTasks()
{
    QStringList items;
    if (m_engine) {
        Guarded(QStringLiteral("Unable to get tasks: "), [&] {
            const TTaskCollection &tasks = m_engine->Tasks();
            for (int i = 0; i < tasks.Count(); ++i) {
                // Carries the timetable and the action but not the run state, which clients fetch
                // by name through GetTaskActivity.
                TInterprocTask transfer(tasks.Items(i)->Schedule(), tasks.Items(i)->Action());
                items << InterprocObjectToText(transfer);
            }
        });
    }
    // Without an engine this joins an empty list, so a stopped scheduler reads as one without
    // tasks and not as an error.
    return JoinInterprocList(items);
}

void TNorvalisSchedulerCOMServer::AddTask(const QString &TaskXml)
{
    const QString prefix = QStringLiteral("Unable to add task: ");
    if (!CheckStarted(prefix))
        return;
    Guarded(prefix, [&] {
        auto task = InterprocTextToTask(TaskXml);
        // A null task is turned into a failure here, before the lines below dereference it.
        if (!task)
            throw Exception(QStringLiteral("the task text is empty."));
        // Checked before the hand-over, so a refused task does not reach the engine.
        CheckProduct(*task);
        m_engine->AddTask(std::move(task));
    });
}

void TNorvalisSchedulerCOMServer::UpdateTask(const QString &TaskXml)
{
    const QString prefix = QStringLiteral("Unable to update task: ");
    if (!CheckStarted(prefix))
        return;
    Guarded(prefix, [&] {
        auto task = InterprocTextToTask(TaskXml);
        if (!task)
            throw Exception(QStringLiteral("the task text is empty."));
        // Has to come before the product comparison, which dereferences the result of FindTask.
        // The name is the key to the stored task, so a text with a name no task has is refused and
        // an update cannot rename a task that way.
        CheckTaskExists(*m_engine, task->Name());
        // A stored task of a product not here may be edited as long as it keeps its product.
        if (task->Action()->ToolID != m_engine->FindTask(task->Name())->Action()->ToolID)
            CheckProduct(*task);
        m_engine->UpdateTask(std::move(task));
    });
}

void TNorvalisSchedulerCOMServer::DeleteTask(const QString &TaskName)
{
    const QString prefix = QStringLiteral("Unable to delete task: ");
    if (CheckStarted(prefix))
        Guarded(prefix, [&] {
            // Makes an unknown name a failed call for the client before the engine is asked to
            // delete.
            CheckTaskExists(*m_engine, TaskName);
            m_engine->DeleteTask(TaskName);
        });
}

void TNorvalisSchedulerCOMServer::RunTask(const QString &TaskName)
{
    const QString prefix = QStringLiteral("Unable to run task: ");
    if (CheckStarted(prefix))
        Guarded(prefix, [&] {
            CheckTaskExists(*m_engine, TaskName);
            m_engine->RunTask(TaskName);
        });
}

void TNorvalisSchedulerCOMServer::AbortTask(const QString &TaskName)
{
    const QString prefix = QStringLiteral("Unable to abort task: ");
    if (CheckStarted(prefix))
        Guarded(prefix, [&] {
            CheckTaskExists(*m_engine, TaskName);
            m_engine->StopTask(TaskName);
        });
}

QString TNorvalisSchedulerCOMServer::GetTaskActivity(const QString &TaskName)
{
    QString text;
    if (m_engine) {
        Guarded(QStringLiteral("Unable to get task activity: "), [&] {
            CheckNameLength(TaskName);
            // No activity gives an empty text and no error; an overlong name, however, raises in
            // the check above.
            if (const TTaskActivity *activity = m_engine->GetTaskActivity(TaskName)) {
                TInterprocTaskActivity transfer(activity);
                text = InterprocObjectToText(transfer);
            }
        });
    }
    return text;
}

QString TNorvalisSchedulerCOMServer::GetTaskHistory(const QString &TaskName, int MaxItemCount)
{
    QStringList items;
    if (m_engine) {
        // A name no task has has no history: an empty list, as its activity is empty.
        Guarded(QStringLiteral("Unable to get task history: "), [&] {
            CheckNameLength(TaskName);
            // Owns the rows the engine fills in and lives until the end of this block, so each row
            // outlasts the transfer object built on it.
            TTaskHistoryCollection list;
            m_engine->GetTaskHistory(TaskName, MaxItemCount, list);
            for (int i = 0; i < list.Count(); ++i) {
                TInterprocTaskHistory transfer(list.Items(i));
                items << InterprocObjectToText(transfer);
            }
        });
    }
    return JoinInterprocList(items);
}

void TNorvalisSchedulerCOMServer::ClearTaskHistory(const QString &TaskName)
{
    const QString prefix = QStringLiteral("Unable to clear task history: ");
    if (CheckStarted(prefix))
        Guarded(prefix, [&] {
            CheckNameLength(TaskName);   // no task of the name: nothing to clear
            m_engine->ClearHistory(TaskName);
        });
}

QString TNorvalisSchedulerCOMServer::GetHistoryLog(int LogId)
{
    QString log;
    if (m_engine)
        Guarded(QStringLiteral("Unable to get the run's log: "),
                [&] { log = m_engine->GetRunLog(LogId); });
    return log;
}

// Does nothing on purpose of its own: a completed call already shows the client that the object
// answers.
void TNorvalisSchedulerCOMServer::CheckConnection() {}

} // namespace Sched
