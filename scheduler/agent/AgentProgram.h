#pragma once

// The program NvAgent and its two start modes.
//
//   NvAgent                standalone: asks about the scheduler's service when the user's unit
//                          is installed and stopped, connects its engine, shows the main
//                          window (or only the tray icon) and serves NewTaskDialog on the bus;
//                          when another standalone agent runs, it shows that one's window and
//                          ends instead;
//   NvAgent --automation   started by the bus for a NewTaskDialog call (the activation file):
//                          no window of its own; each call connects an engine, shows the
//                          editor and adds the task; the program ends a few seconds after its
//                          last call.
//
// The log is "agentlog.txt" in the scheduler's data folder.

#include <QDBusConnection>
#include <QStringList>

#include <memory>

class QWidget;

namespace Sched {

class TAgentEngine;

/// The answers of the start question.
enum TStartServiceAnswer { ssaStartService = 100, ssaRunAsApplication = 200, ssaClose = 300 };

class TAgentProgram
{
public:
    explicit TAgentProgram(const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~TAgentProgram();

    /// Makes the engine, settles service mode (asking when the service is installed and
    /// stopped) and connects. False: the user chose to close. Raises on failure; a scheduler
    /// nobody can reach or start (no activation file, no unit) is no failure: the engine stays
    /// unconnected and ConnectFailure says why (the window shows its "unavailable" panel).
    bool Start();
    QString ConnectFailure() const { return m_connectFailure; }
    /// Disconnects and frees the engine.
    void Finish();
    TAgentEngine *Engine() const { return m_engine.get(); }

    /// Shows the window of the standalone agent that owns the agent's bus name; false when
    /// there is none (or only an agent in automation mode, which has no window).
    static bool RaiseRunningAgent(const QDBusConnection &bus);
    /// The start question with its three buttons; the answer (ssaClose when the box is closed).
    static int AskStartService();

private:
    QDBusConnection m_bus;
    std::unique_ptr<TAgentEngine> m_engine;
    QString m_connectFailure;
};

/// How long an automation-mode agent stays after its last call.
constexpr int AutomationIdleMs = 5000;

/// Runs the program; the application object must exist. Returns the exit code.
int RunAgentProgram(const QStringList &arguments);

} // namespace Sched
