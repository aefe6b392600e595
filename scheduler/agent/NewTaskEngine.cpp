/*
 * Takes requests for a new task from the session bus and answers them one after the other.
 * TAgentBusObject checks a call, puts its message in a queue and returns without a reply;
 * ServeNext later takes the oldest message, runs the target's NewTaskDialog and sends the reply or
 * the error. In automation mode the target is TNewTaskEngine, which connects an engine for that
 * one call and runs AddNewTask. The m_busy flag keeps a second request from starting while one is
 * served, and CallAnswered tells the owner that a request is finished.
 */
#include "scheduler/agent/NewTaskEngine.h"

#include "agentadaptor.h"
#include "core/system/CoreExceptions.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/TaskEditF.h"
#include "scheduler/client/AgentEngine.h"
#include "scheduler/client/ServiceManager.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerBusNames.h"
#include "scheduler/common/TaskClasses.h"

#include <QDBusConnectionInterface>

namespace Sched {

// --- the shared routine ----------------------------------------------------------------------

QString FreeNewTaskName(const TInterprocTaskList &tasks)
{
    const QString base = QStringLiteral("New task");
    QString name = base;
    // Takes the first free name: with "New task" and "New task1" in the list the result is "New
    // task2". It is free only in the list passed in; the service may still refuse it when the task
    // is added.
    for (int i = 1; tasks.FindByName(name); ++i)
        name = base + QString::number(i);
    return name;
}

bool AddNewTask(TAgentEngine &engine, const TInterprocTaskList &tasks, int programId,
                const QString &projectFile, QWidget *parent, QString *addedName)
{
    TInterprocTask task;
    task.Schedule()->Name = FreeNewTaskName(tasks);
    task.Action()->ToolID = programId;
    task.Action()->ProjectFile = projectFile;
    const bool sessionOnly = !TServiceManager::SchedulerIsUserService(engine.Bus());
    for (;;) {
        // Cancelling the editor is the way out of the loop without a task; addedName is then left
        // alone.
        if (!EditTask(task, true, parent, sessionOnly))
            return false;
        try {
            // Only ESchedulerCallError leads back to the editor, with task still holding the
            // user's entries. Any other exception goes up to the caller.
            engine.AddTask(task);
            break;
        } catch (const ESchedulerCallError &e) {
            // The service refused the task (a product it cannot run, a name taken meanwhile):
            // the user hears why, and the editor opens again with what was entered.
            ShowError(e.Message());
        }
    }
    // Read from the task and not from the proposed name, since the user can change the name in the
    // editor.
    if (addedName)
        *addedName = task.Schedule()->Name;
    return true;
}

// The version for targets without a window. TAgentBusObject turns the exception into an error
// reply, which tells a second standalone agent that there is no window to show.
void INorvalisTaskSchedulerAgent::ShowMainWindow()
{
    throw Exception(QStringLiteral("This agent has no window."));
}

// --- automation mode -------------------------------------------------------------------------

TNewTaskEngine::TNewTaskEngine(const QDBusConnection &bus) : m_bus(bus) {}

void TNewTaskEngine::NewTaskDialog(int programId, const QString &projectFile)
{
    bool serviceMode = false;
    {
        TServiceManager manager(m_bus);
        manager.Open();
        const QString name = TSchedulerAppConsts::GetServiceName();
        if (manager.ServiceExists(name)) {
            // The user installed the unit: it runs the tasks, never a second scheduler the bus
            // would start beside it (which would later keep the unit from its data folder).
            if (manager.QueryState(name) != ssRunning) {
                EventLog().Info(QStringLiteral("Agent: starting the scheduler's unit for a new "
                                               "task..."));
                EventLog().Info(manager.StartAndWait(name, 30)
                                    ? QStringLiteral("Service started.")
                                    : QStringLiteral("Service start fail."));
            }
            serviceMode = true;
        }
    }
    // One engine per call: nothing stays connected between two requests. ServiceMode has to be set
    // before Connect.
    TAgentEngine engine(m_bus);
    engine.ServiceMode = serviceMode;
    try {
        engine.Connect();
    } catch (const ECOMSchedulerUnavailable &e) {
        // The caller hears a plain text; the bus's reason goes to the log.
        EventLog().Error(QStringLiteral("Agent: the service is unavailable: ") + e.Message());
        throw Exception(QStringLiteral("Norvalis Zodedovur Service is unavailable."));
    }
    try {
        // A cancelled editor is no failure: the result is not used, and the caller gets a normal
        // reply.
        AddNewTask(engine, engine.GetTasks(), programId, projectFile, nullptr);
    } catch (...) {
        try {
            engine.Disconnect();
        } catch (const std::exception &) {
            // The first failure is the one the caller hears of.
        }
        // Raises the first exception again, not one from Disconnect, as the inner handler has
        // already ended.
        throw;
    }
    engine.Disconnect();
}

// --- the object on the bus -------------------------------------------------------------------

TAgentBusObject::TAgentBusObject(INorvalisTaskSchedulerAgent *target, const QDBusConnection &bus,
                                 QObject *parent)
    : QObject(parent), m_target(target), m_bus(bus)
{
    // The adaptor is a child of this object and is deleted with it. It must exist before Register,
    // because registerObject exports the adaptors of the object.
    new INorvalisTaskSchedulerAgentAdaptor(this);
}

TAgentBusObject::~TAgentBusObject()
{
    Unregister();
}

void TAgentBusObject::Register()
{
    const QString path = QString::fromLatin1(BusNames::AgentPath);
    const QString name = QString::fromLatin1(BusNames::AgentService);
    if (!m_bus.isConnected())
        throw Exception(QStringLiteral("No session bus: %1").arg(m_bus.lastError().message()));
    // The object goes on the bus before the name: a call that started this program can arrive as
    // soon as the name is owned, and must find the object there.
    if (!m_bus.registerObject(path, this))
        throw Exception(QStringLiteral("Unable to register the object %1: %2")
                            .arg(path, m_bus.lastError().message()));
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Takes back the first step, so a failed Register leaves nothing on the bus and
        // m_registered stays false.
        m_bus.unregisterObject(path);
        throw Exception(QStringLiteral("The bus name %1 is taken by another agent%2")
                            .arg(name, reply.isValid() ? QString()
                                                       : QStringLiteral(" (%1)")
                                                             .arg(reply.error().message())));
    }
    m_registered = true;
}

void TAgentBusObject::Unregister()
{
    if (!m_registered)
        return;
    // In the reverse order of Register: the name goes first, so that new callers stop finding the
    // agent before its object disappears.
    m_bus.unregisterService(QString::fromLatin1(BusNames::AgentService));
    m_bus.unregisterObject(QString::fromLatin1(BusNames::AgentPath));
    m_registered = false;
}

void TAgentBusObject::NewTaskDialog(int ProgramID, const QString &ProjectFile)
{
    // Both arguments are read again from the stored message in ServeNext; here only the path's
    // length is checked.
    Q_UNUSED(ProgramID)
    const QString error = QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent.Error");
    if (ProjectFile.size() > MaxTaskPathLength) {
        sendErrorReply(error, QStringLiteral("The project file '%1...' is longer than %2 "
                                             "characters.")
                                  .arg(ProjectFile.left(40))
                                  .arg(MaxTaskPathLength));
        return;
    }
    // One editor at a time is shown: a caller that keeps calling waits for no more than a few.
    if (PendingCalls() >= MaxPendingCalls) {
        sendErrorReply(error, QStringLiteral("%1 new-task requests are waiting already; try "
                                             "again when they are answered.")
                                  .arg(PendingCalls()));
        return;
    }
    // Keeps Qt from replying when this method returns. The caller waits until ServeNext sends the
    // reply made from the stored message.
    setDelayedReply(true);
    m_queue.push_back(message());
    // While a request is served, ServeNext itself schedules the next one when it is done.
    // Otherwise a queued call starts it after this bus call has returned.
    if (!m_busy)
        QMetaObject::invokeMethod(this, &TAgentBusObject::ServeNext, Qt::QueuedConnection);
}

void TAgentBusObject::ServeNext()
{
    // Several calls may have scheduled this method, and events can still arrive while an editor is
    // open. A surplus run ends here, and the waiting message stays in the queue.
    if (m_busy || m_queue.empty())
        return;
    const QDBusMessage call = m_queue.front();
    m_queue.pop_front();
    // A caller that has left the bus waits for nothing: no editor opens for it.
    if (!m_bus.interface()->isServiceRegistered(call.service()).value()) {
        EventLog().Info(QStringLiteral("Agent: a new-task request was dropped: its caller has "
                                       "left."));
        // A dropped request must be reported too: in automation mode this signal restarts the idle
        // timer that ends the program.
        emit CallAnswered();
        if (!m_queue.empty())
            QMetaObject::invokeMethod(this, &TAgentBusObject::ServeNext, Qt::QueuedConnection);
        return;
    }
    m_busy = true;
    // A missing argument reads as 0 or as an empty string.
    const int programId = call.arguments().value(0).toInt();
    const QString projectFile = call.arguments().value(1).toString();
    EventLog().Info(QStringLiteral("Agent: new task for '%1' (product %2)")
                        .arg(projectFile).arg(programId));
    QDBusMessage reply;
    try {
        m_target->NewTaskDialog(programId, projectFile);
        reply = call.createReply();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        EventLog().Error(QStringLiteral("Agent: new task failed: ") + text);
        reply = call.createErrorReply(QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent."
                                                     "Error"),
                                      text);
    } catch (...) {
        reply = call.createErrorReply(QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent."
                                                     "Error"),
                                      QStringLiteral("unknown failure"));
    }
    m_bus.send(reply);
    m_busy = false;
    emit CallAnswered();
    // Scheduled rather than called directly, so the event loop gets a turn between two requests
    // and the stack does not grow with the queue.
    if (!m_queue.empty())
        QMetaObject::invokeMethod(this, &TAgentBusObject::ServeNext, Qt::QueuedConnection);
}

void TAgentBusObject::ShowMainWindow()
{
    // An exception must not pass into Qt's event handling, so it becomes an error reply. Without
    // one, Qt sends the normal reply that RaiseRunningAgent takes as success.
    try {
        m_target->ShowMainWindow();
    } catch (const std::exception &e) {
        sendErrorReply(QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent.Error"),
                       QString::fromUtf8(e.what()));
    }
}

} // namespace Sched
