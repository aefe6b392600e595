#pragma once

// The agent's window in standalone mode (TfmSchedulerMain): the scheduler's tasks with their
// next and last runs, the details, the run history by date and the scheduler's messages; the
// user adds, edits, deletes, runs and stops tasks, pauses the scheduler, sets preferences and
// run at logon. The window lives in the system tray (without a tray, closing minimises). It
// talks to the scheduler only through the agent engine and serves NewTaskDialog for the
// launcher. The rules that decide (action states, caption, date categories) are functions of
// their own.
//
// Failures: every action runs guarded. ECOMSchedulerUnavailable drops the connection and shows
// the unavailable panel (only "Connect to Task Scheduler Service" then reaches the service);
// other failures show an error box, the window staying as it was. The window also follows the
// service's bus name: a service that leaves shows the panel at once (no box), and one that
// comes back is connected and claimed without the user's click.

#include "core/ui/BaseF.h"
#include "scheduler/agent/NewTaskEngine.h"

#include <QIcon>

#include <exception>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTemporaryFile;
class QTextEdit;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace Sched {

class TAgentEngine;
class TInterprocTaskList;
class TTaskActivity;

// --- rules -----------------------------------------------------------------------------------

/// The state images of the trees (the item's data role StateImageRole holds the number).
enum TTaskStateImage { tsiIdle = 0, tsiRunning = 1, tsiDisabled = 2, tsiExpired = 3 };
enum TActivityImage { aiFailure = 4, aiSuccess = 5, aiAborted = 6, aiWarning = 7 };
enum TLogImage { liError = 1, liWarning = 3, liInformation = 4 };

struct TMainActionInput
{
    bool Available = false;          ///< the engine exists and is connected
    bool TaskFocused = false;
    int FocusedStateImage = -1;
    int ActivityNodes = 0;
    bool HistoryRowFocused = false;
};

struct TMainActionStates
{
    bool ConnectVisible, AddTask, Pause, EditTask, RunTask, DeleteTask, AbortTask, ClearTaskLog,
        ViewActivityLog;
};

TMainActionStates MainActionStates(const TMainActionInput &in);

/// The window's caption: the agent's title, " (paused)" when paused, else " (service mode)";
/// without a server, or with a scheduler that is not started, " (Stopped)".
QString AgentCaption(bool hasServer, bool started, bool paused, bool serviceMode);

/// What the exit question adds, by how the service says it was started (\a startMode, its
/// StartMode): "service" and "console" run on by themselves; a scheduler the bus started
/// ("automation") runs on while a task has a start ahead, only until the user logs out, and
/// with the user's systemd manager the note shows the commands that install the scheduler's
/// unit (\a unitFile, or the unit's name when empty). Empty for a mode it does not know.
QString AgentExitNote(const QString &startMode, bool hasManager, const QString &unitFile);

/// The answers of the question asked when tasks run at the agent's exit.
enum TRunningTasksAnswer { rtaStopAndQuit = 100, rtaQuit = 200, rtaCancel = 300 };
/// The scheduler's user unit file: beside the agent, else where this build wrote it; empty when
/// neither exists.
QString SchedulerUnitFile();

/// The scheduler's bus activation file, found as the unit file is.
QString SchedulerActivationFile();
/// The sentence of the "unavailable" panel when no scheduler could be reached or started:
/// what to install, and where.
QString SchedulerInstallHint();

enum TActivityCategory { acToday, acYesterday, acLastWeek, acLastMonth, acOlder };
/// The category of a run started at \a start, seen at \a now (both scheduler date-times).
TActivityCategory ActivityCategoryOf(double start, double now);

/// A scheduler date-time as the window shows it; "N\A" for the no-date value.
QString AgentDateTimeText(double value);

// --- the window ------------------------------------------------------------------------------

class TfmSchedulerMain : public TfmBase, public INorvalisTaskSchedulerAgent,
                         public TActionUpdateTarget
{
    Q_OBJECT
public:
    explicit TfmSchedulerMain(QWidget *parent = nullptr);
    ~TfmSchedulerMain() override;

    void SetEngine(TAgentEngine *engine);
    TAgentEngine *Engine() const { return m_engine; }
    /// Puts \a hint under the "unavailable" panel's title until a connection is made.
    void ShowUnavailableHint(const QString &hint);
    bool Available() const;

    void NewTaskDialog(int programId, const QString &projectFile) override;
    /// Shows the window from the tray or the task bar and raises it (a second agent's start).
    void ShowMainWindow() override;

    void RefreshTasks();
    void RefreshDetails();
    void AddLogLine(const QString &text, int msgType, int significance);
    /// Selects the task's row and scrolls it into view; false when the list has none.
    bool SelectTask(const QString &name);
    void TaskStatusChanged(const QString &name, const TTaskActivity &activity);
    void UpdateActions() override;
    void UpdateCaption();
    /// The exception handler of the window's actions.
    void HandleException(std::exception_ptr failure);
    /// Hides to the tray (minimises without a tray).
    void HideToTray();
    /// Exit: the close with its questions.
    void Exit();

    /// Opens a file or page with the desktop's handler: false when it cannot start, and
    /// \a failedLater is called when the handler ends with an error after starting;
    /// replaceable (tests keep a record).
    static std::function<bool(const QUrl &url, std::function<void()> failedLater)> OpenUrl;

    // Controls.
    QMenuBar *mmMain = nullptr;
    QToolBar *tbMain = nullptr;
    QTreeWidget *tlTasks = nullptr;
    QTabWidget *pcTaskDetails = nullptr;
    QWidget *tsDetails = nullptr;
    QWidget *tsActivity = nullptr;
    QWidget *tsSchedulerLog = nullptr;
    QTextEdit *reDetails = nullptr;
    QTreeWidget *tlActivity = nullptr;
    QTreeWidget *tlSchedulerLog = nullptr;
    QWidget *paServiceUnavailable = nullptr;
    QLabel *laUnavailableHint = nullptr;   ///< what to install, when nothing could start it
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *pmTasks = nullptr;
    QMenu *pmActivity = nullptr;
    QMenu *pmLogs = nullptr;
    QMenu *pmTray = nullptr;

    // Actions.
    QAction *aShow = nullptr;
    QAction *aExit = nullptr;
    QAction *aAddTask = nullptr;
    QAction *aEditTask = nullptr;
    QAction *aDeleteTask = nullptr;
    QAction *aRunTask = nullptr;
    QAction *aAbortTask = nullptr;
    QAction *aClearTaskLog = nullptr;
    QAction *aViewActivityLog = nullptr;
    QAction *aClearSchedulerLog = nullptr;
    QAction *aPause = nullptr;
    QAction *aConnectToService = nullptr;
    QAction *aPreferences = nullptr;
    QAction *aRunAtStartup = nullptr;
    QAction *aHelp = nullptr;
    QAction *aHomePage = nullptr;
    QAction *aAbout = nullptr;

    /// The files "View Activity Log" wrote (private, removed with the window).
    QStringList ActivityLogFiles() const;

Q_SIGNALS:
    /// The window closed for good (Exit answered, or the session ends).
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreateControls();
    template <class Work> void Guard(Work &&work);
    void AddTaskRow(const class TInterprocTask &task);
    void SetActivityCells(QTreeWidgetItem *row, const TTaskActivity &activity);
    /// The row's activity cells and its state image for the activity the service reported.
    void ShowRowActivity(QTreeWidgetItem *row, const TTaskActivity &activity);
    void RefreshActivity(const QString &name);
    QString FocusedTaskName() const;
    void AddTask(int programId, const QString &projectFile);
    void EditTask();
    void DeleteTask();
    void ClearTaskLog();
    void ViewActivityLog();
    void TogglePause();
    void ConnectToService();
    /// The connected service left the bus: the unavailable panel, without a box.
    void ServiceGone();
    /// A service took the bus name while not connected: connect and claim it.
    void ServiceBack();
    void ToggleRunAtStartup();
    void UpdateMenus();
    bool StopRunningTasks();
    void StopAll();
    void PlaceUnavailablePanel();
    /// Arms the timer for the earliest Next Run shown that is still to come (or passed and
    /// not asked about yet).
    void ArmNextRunTimer();
    /// Asks the service again for the rows whose Next Run has passed: a start the service
    /// does not make (paused) moves on or goes without an event.
    void RefreshPassedStarts();

    TAgentEngine *m_engine = nullptr;
    QTimer *m_nextRunTimer = nullptr;
    bool m_selecting = false;
    bool m_firstHide = true;
    bool m_exit = false;
    bool m_endingSession = false;
    std::vector<std::unique_ptr<QTemporaryFile>> m_logFiles;
};

/// The icon of a state image of one of the trees ("tasks", "activity", "log").
QIcon StateImageIcon(const char *tree, int image);

} // namespace Sched
