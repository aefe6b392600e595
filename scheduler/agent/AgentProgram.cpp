/*
 * Starts the agent in one of two modes and keeps it alive until its event loop ends.
 * RunAgentProgram sets up the application constants, the log and the window rules, then hands over
 * to RunAutomation or RunStandalone. Both put a TAgentBusObject on the session bus: in automation
 * mode it forwards calls to a TNewTaskEngine and an idle timer ends the program, in standalone
 * mode it forwards them to the main window. TAgentProgram owns the engine of the standalone mode;
 * the window gets that engine after Start, and Finish frees it once the window is gone.
 */
#include "scheduler/agent/AgentProgram.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/ui/AboutF.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/NewTaskEngine.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/SchedulerMainF.h"
#include "scheduler/client/AgentEngine.h"
#include "scheduler/client/ServiceManager.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/SchedulerBusNames.h"
#include "scheduler/common/SchedulerOptions.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QTimer>

namespace Sched {

namespace {

// A running agent answers at once; one that does not is taken as gone.
constexpr int RaiseTimeoutMs = 10000;

void Info(const QString &text)
{
    EventLog().Info(text);
}

int RunAutomation()
{
    Info(QStringLiteral("Agent: starting as automation..."));
    int code = 0;
    try {
        TNewTaskEngine engine;
        TAgentBusObject object(&engine, QDBusConnection::sessionBus());
        Info(QStringLiteral("Agent: registering COM Server..."));
        object.Register();
        Info(QStringLiteral("Agent: registering COM Server...OK"));
        Info(QStringLiteral("Agent: starting as automation...OK"));
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(AutomationIdleMs);
        // The timer can run out while a call is still pending. Nothing happens then, and the
        // CallAnswered signal of that call starts the 5000 ms again.
        QObject::connect(&idle, &QTimer::timeout, qApp, [&] {
            if (object.PendingCalls() == 0)
                QCoreApplication::quit();
        });
        QObject::connect(&object, &TAgentBusObject::CallAnswered, &idle,
                         [&] { idle.start(); });
        idle.start();
        code = QApplication::exec();
        Info(QStringLiteral("Agent: unregistering COM Server..."));
        object.Unregister();
        Info(QStringLiteral("Agent: unregistering COM Server...OK"));
    } catch (const std::exception &e) {
        EventLog().Error(QString::fromUtf8(e.what()));
        code = 1;
    }
    return code;
}

int RunStandalone()
{
    Info(QStringLiteral("Agent: starting as standalone..."));
    // One agent window per user: a second start shows the first one and ends.
    if (TAgentProgram::RaiseRunningAgent(QDBusConnection::sessionBus())) {
        Info(QStringLiteral("Agent: another agent runs; its window was shown."));
        return 0;
    }
    // Declared outside the try block so that the handler below can still call Finish on a program
    // that got only part of the way.
    TAgentProgram program;
    try {
        if (!program.Start())
            return 0;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        ShowError(text);
        EventLog().Error(text);
        program.Finish();
        return 1;
    }
    const bool minimized = program.Engine()->Options().MinimizeToTrayOnStartup;
    QApplication::setApplicationDisplayName(TSchedulerAgentAppConsts::Instance().GetTitle());
    int code = 0;
    {
        // The window uses the engine that program owns, so this block destroys the window, and the
        // bus object that points to it, before Finish frees the engine.
        TfmSchedulerMain window;
        // RunAgentProgram turns off quitting on the last closed window, so this signal has to end
        // the event loop. Being queued, quit runs after the window has finished its own handling.
        QObject::connect(&window, &TfmSchedulerMain::Closed, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        TAgentBusObject object(&window, QDBusConnection::sessionBus());
        Info(QStringLiteral("Agent: registering Agent COM Server..."));
        bool another = false;
        try {
            object.Register();
            Info(QStringLiteral("Agent: registering Agent COM Server...OK"));
        } catch (const std::exception &e) {
            // Started at the same moment as another agent: that one stays. Otherwise an agent
            // in automation mode serves the launcher, and this one still shows the tasks.
            another = TAgentProgram::RaiseRunningAgent(QDBusConnection::sessionBus());
            EventLog().Warning(QString::fromUtf8(e.what()));
        }
        // When the other agent has shown its window, the event loop is skipped and the program
        // goes straight to its clean-up with exit code 0.
        if (!another) {
            window.SetEngine(program.Engine());
            if (!program.ConnectFailure().isEmpty())
                window.ShowUnavailableHint(SchedulerInstallHint());
            if (!minimized)
                window.show();
            else if (!QSystemTrayIcon::isSystemTrayAvailable())
                window.showMinimized();   // without a tray only the task bar can hold it
            Info(QStringLiteral("Agent: starting as standalone...OK"));
            code = QApplication::exec();
        }
        Info(QStringLiteral("Agent: unregistering Agent COM Server..."));
        // Does nothing when Register failed above, so the bus name of another agent is not
        // touched.
        object.Unregister();
        Info(QStringLiteral("Agent: unregistering Agent COM Server...OK"));
    }
    try {
        program.Finish();
    } catch (const std::exception &e) {
        EventLog().Error(QString::fromUtf8(e.what()));
    }
    return code;
}

} // namespace

TAgentProgram::TAgentProgram(const QDBusConnection &bus) : m_bus(bus) {}

// Defaulted here and not in the header, where TAgentEngine is only declared: unique_ptr needs the
// complete type to delete it.
TAgentProgram::~TAgentProgram() = default;

bool TAgentProgram::RaiseRunningAgent(const QDBusConnection &bus)
{
    const QString name = QString::fromLatin1(BusNames::AgentService);
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(name).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(BusNames::AgentPath),
        QString::fromLatin1(BusNames::AgentInterface), QStringLiteral("ShowMainWindow"));
    call.setAutoStartService(false);   // never an agent in automation mode for this
    // Only a normal reply counts as success. An automation agent answers ShowMainWindow with an
    // error, and a silent one runs into the timeout; both give false.
    return bus.call(call, QDBus::Block, RaiseTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

int TAgentProgram::AskStartService()
{
    // Labels and answers pair up by position, so both lists must keep the same order: the second
    // button, "Run as application", gives ssaRunAsApplication.
    return MessageDlgButtons(
        FormatNamedText(QStringLiteral("sStartSchedulerService"),
                        QStringLiteral("%s isn't started.\r\nDo you wish to start the service or "
                                       "run scheduler as application?"),
                        {TSchedulerAppConsts::Instance().GetTitle()}),
        mtConfirmation,
        {QStringLiteral("Start service"), QStringLiteral("Run as application"),
         QStringLiteral("Close")},
        {ssaStartService, ssaRunAsApplication, ssaClose});
}

bool TAgentProgram::Start()
{
    // ServiceMode is settled before Connect: it is set when the unit runs or the user asks to
    // start it, and keeps its default when no unit is installed or the user picks the application.
    m_engine = std::make_unique<TAgentEngine>(m_bus);
    {
        TServiceManager manager(m_bus);
        manager.Open();
        const QString name = TSchedulerAppConsts::GetServiceName();
        if (manager.ServiceExists(name)) {
            if (manager.QueryState(name) == ssRunning) {
                m_engine->ServiceMode = true;
            } else {
                switch (AskStartService()) {
                case ssaStartService:
                    Info(QStringLiteral("Service start pending"));
                    Info(manager.StartAndWait(name, 30) ? QStringLiteral("Service started.")
                                                        : QStringLiteral("Service start fail."));
                    m_engine->ServiceMode = true;
                    break;
                case ssaRunAsApplication:
                    break;
                // Any other answer counts as closing. The engine is dropped, so Engine() is null
                // and a later Finish has nothing to do.
                default:
                    m_engine.reset();
                    return false;
                }
            }
        }
    }
    try {
        // Only an unreachable scheduler is absorbed here, and RunStandalone turns the kept message
        // into a hint in the window. Other exceptions leave Start and end the program with exit
        // code 1.
        m_engine->Connect();
    } catch (const ECOMSchedulerUnavailable &e) {
        m_connectFailure = e.Message();
        EventLog().Error(QStringLiteral("Agent: the service is unavailable: ") + e.Message());
    }
    return true;
}

void TAgentProgram::Finish()
{
    if (!m_engine)
        return;
    // Taking the engine out of the member first leaves m_engine null even if Disconnect raises;
    // the local pointer still frees the engine, and a second Finish returns at once.
    std::unique_ptr<TAgentEngine> engine = std::move(m_engine);
    engine->Disconnect();
}

int RunAgentProgram(const QStringList &arguments)
{
    RegisterAgentProducts();
    SetAppConsts(&TSchedulerAppConsts::Instance());
    // Set before the first Info call, so that the messages of the start itself reach this file
    // too.
    EventLog().SetFileName(GetAppDataFolder(&TSchedulerAppConsts::Instance())
                           + QStringLiteral("/agentlog.txt"));
    Info(QStringLiteral("Agent initializing..."));
    // Otherwise closing the editor in automation mode, or a dialog while the main window sits in
    // the tray, could end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(GetProgramIcon());
    Info(QStringLiteral("Agent initializing...OK"));
    const bool automation = arguments.contains(QStringLiteral("--automation"))
        || arguments.contains(QStringLiteral("-automation"))
        || arguments.contains(QStringLiteral("/automation"));
    return automation ? RunAutomation() : RunStandalone();
}

} // namespace Sched
