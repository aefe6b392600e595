#pragma once

// The agent's side of NewTaskDialog (the bus interface in
// scheduler/org.orrivane.INorvalisTaskSchedulerAgent.xml):
//
// - INorvalisTaskSchedulerAgent: what serves the call: the standalone agent's main window, or
//   TNewTaskEngine in automation mode (each call connects an engine of its own, shows the
//   new-task editor and adds the task, then lets go of the service again).
// - TAgentBusObject: the agent's object on the bus. It owns the agent's bus name; a call is
//   answered when the editor has closed (a delayed reply), and calls are served one after
//   another from the event loop, never inside the bus's own dispatch. The user's cancel of the
//   editor is answered as an added task is (no error); a failure is returned to the caller
//   as a D-Bus error carrying its message. A project path longer than a task takes
//   and a call beyond MaxPendingCalls waiting are refused at once; a call whose caller has
//   left the bus before its turn is dropped without an editor.
// - AddNewTask: the routine both share: the first free name "New task", "New task1", ...,
//   the editor in "new" mode, and on OK the task added through the engine.
//
// Thread: the GUI thread.

#include "core/system/CoreExceptions.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>

#include <deque>

class QWidget;

namespace Sched {

class TAgentEngine;
class TInterprocTaskList;

class INorvalisTaskSchedulerAgent
{
public:
    virtual ~INorvalisTaskSchedulerAgent() = default;
    /// Opens the new-task editor for \a projectFile of product \a programId and adds the task
    /// on OK; returns normally also when the user cancelled the editor; raises on failure.
    virtual void NewTaskDialog(int programId, const QString &projectFile) = 0;
    /// Shows and raises the agent's window; raises when the agent has none.
    virtual void ShowMainWindow();
};

/// "New task", else "New task" followed by 1, 2, ...: the first name no task of \a tasks has
/// (names compare exactly).
QString FreeNewTaskName(const TInterprocTaskList &tasks);

/// The editor for a new task named after \a tasks, product \a programId and \a projectFile;
/// on OK the engine adds it. True when added, false when the user cancelled. A task the
/// service refuses is not lost: its reason is shown and the editor opens again with the
/// values entered. Where the scheduler is no user service, the editor says that tasks run
/// only while the user is logged in.
bool AddNewTask(TAgentEngine &engine, const TInterprocTaskList &tasks, int programId,
                const QString &projectFile, QWidget *parent, QString *addedName = nullptr);

/// Automation mode: one engine per call, in service mode when the user's unit is installed
/// (a stopped unit is started first).
class TNewTaskEngine : public INorvalisTaskSchedulerAgent
{
public:
    explicit TNewTaskEngine(const QDBusConnection &bus = QDBusConnection::sessionBus());
    void NewTaskDialog(int programId, const QString &projectFile) override;

private:
    QDBusConnection m_bus;
};

class TAgentBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    TAgentBusObject(INorvalisTaskSchedulerAgent *target, const QDBusConnection &bus,
                    QObject *parent = nullptr);
    ~TAgentBusObject() override;

    /// Registers the object and takes the agent's bus name (no queueing, no replacement);
    /// raises Exception with the reason when it cannot.
    void Register();
    /// Gives the name and the object back (also done by the destructor).
    void Unregister();
    /// Calls received and not answered yet.
    int PendingCalls() const { return int(m_queue.size()) + (m_busy ? 1 : 0); }
    /// More calls than this waiting are refused at once with a bus error.
    static constexpr int MaxPendingCalls = 8;

public Q_SLOTS:
    void NewTaskDialog(int ProgramID, const QString &ProjectFile);
    /// Answered at once, also while an editor is open.
    void ShowMainWindow();

Q_SIGNALS:
    /// A call was answered (the automation mode ends when none is left).
    void CallAnswered();

private:
    void ServeNext();

    INorvalisTaskSchedulerAgent *m_target;
    QDBusConnection m_bus;
    std::deque<QDBusMessage> m_queue;
    bool m_busy = false;
    bool m_registered = false;
};

} // namespace Sched
