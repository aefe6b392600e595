/*
 * Builds the scheduler agent's main window and keeps its task list, detail tabs, log, menus and
 * tray icon in step with a scheduler service reached through a borrowed TAgentEngine. Free
 * functions at the top hold the decisions (which actions are enabled, caption, quit note, history
 * category, icons) and take plain values; the window gathers those values and applies the answers.
 * Engine callbacks and user actions mostly end in RefreshTasks, which rebuilds the rows, arms the
 * next-run timer, refills the visible details and updates the actions. Failures go through Guard
 * to HandleException, where a lost service drops the connection and empties the list. SetEngine
 * must be called before the window has anything to show, and code that uses the engine relies on
 * Available() or on an action that is enabled only then.
 */
#include "scheduler/agent/SchedulerMainF.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/AboutF.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/OptionsF.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/TaskEditF.h"
#include "scheduler/client/AgentEngine.h"
#include "scheduler/client/ServiceManager.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "scheduler/common/TaskDisplayNames.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Sched {

namespace {

// Keeps the image number beside the icon, because a QIcon cannot be asked which picture it holds.
// UpdateActions reads it back to tell whether the focused task is running.
constexpr int StateImageRole = Qt::UserRole + 1;
// The task row's Next Run as the service gave it, and the passed one it was asked about again.
constexpr int NextRunRole = Qt::UserRole + 2;
// Compared for exact equality with the row's next run in ArmNextRunTimer, so a new start time
// makes the row eligible again without any reset.
constexpr int AskedNextRunRole = Qt::UserRole + 3;
constexpr int MainHelpContext = 1000;

// The values are used directly as column indexes, so their order must match the header labels set
// in CreateControls. The same holds for the two enums below.
enum TTaskColumn { tcName, tcProject, tcNextRun, tcLastRun, tcLastResult };
// acDate carries only the category headings; history rows leave its text blank. acId is a hidden
// column whose text ViewActivityLog turns back into the number of the run.
enum TActivityColumn { acDate, acStart, acFinish, acResult, acInformation, acLog, acId };
enum TLogColumn { lcType, lcDate, lcMessage };

// The key is read as Latin-1 and the text as UTF-8, so only the text may hold characters outside
// ASCII.
QString NamedText(const char *name, const char *text)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(text));
}

// Joins the locale's short date with its long time, less the time zone mark. "HH:mm:ss t" becomes
// "HH:mm:ss"; with "HH:mm:ss tttt" the first removal leaves "HH:mm:ssttt" and the second takes the
// remaining letters. Trimming covers locales that put the zone first.
QString DateTimeFormat()
{
    QString time = QLocale().timeFormat(QLocale::LongFormat);
    time.remove(QLatin1String(" t")).remove(QLatin1String("t"));
    return QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time.trimmed();
}

// The decoded parts are taken as local wall-clock time, which is what this QDateTime constructor
// assumes. The value must therefore be a local date-time, not UTC.
QDateTime ToDateTime(double value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Msec));
}

// Only the time of day is used and the date part of the value is dropped, as suits a daily
// execution time.
QString LongTimeText(double value)
{
    QString time = QLocale().timeFormat(QLocale::LongFormat);
    time.remove(QLatin1String(" t")).remove(QLatin1String("t"));
    return ToDateTime(value).time().toString(time.trimmed());
}

/// Wide enough for the window's date-time texts (and a state image) at the window's font.
int DateTimeColumnWidth(const QWidget *tree)
{
    // One sample is an evening in September, the other a morning in December. Whichever the locale
    // writes longer, through its month, its hour or its AM/PM mark, sets the width.
    int text = 0;
    for (const double sample : {EncodeDateTime(2028, 9, 28, 20, 58, 58),
                                EncodeDateTime(2028, 12, 28, 8, 58, 58)})
        text = std::max(text, tree->fontMetrics().horizontalAdvance(AgentDateTimeText(sample)));
    // 16 is the width of the pixmaps that Drawn makes; the 24 comes on top of it.
    return text + 16 + 24;
}

/// Wide enough for every result name (and a state image).
int ResultColumnWidth(const QWidget *tree)
{
    int text = 0;
    for (const TTaskResult result : {trNone, trSuccess, trFailure, trErrors, trAbort})
        text = std::max(text, tree->fontMetrics().horizontalAdvance(TaskResultName(result)));
    return text + 16 + 24;
}

/// Widens the columns to at least \a width each.
void WidenColumns(QTreeWidget *tree, std::initializer_list<int> columns, int width)
{
    // Columns only ever grow here, so this has to run after the fixed resizeSection calls. A
    // column set to 165 stays at 165 when 150 is needed and becomes 190 when 190 is needed.
    for (const int column : columns)
        tree->header()->resizeSection(column,
                                      std::max(tree->header()->sectionSize(column), width));
}

/// A moment a date cell shows: neither "no date" nor a marker of "no start any more".
bool IsShownMoment(double value)
{
    // Both limits are excluded and NoNextRun is ruled out by exact equality. Cells print such
    // values as not available, and the next-run timer ignores them.
    return value > MinDateTime && value < NeverDate && value != NoNextRun;
}

// Number and icon are set together here, so that the enabled actions, which go by the number,
// agree with the picture the user sees.
void SetStateImage(QTreeWidgetItem *row, int image)
{
    row->setData(tcName, StateImageRole, image);
    row->setIcon(tcName, StateImageIcon("tasks", image));
}

/// A running task shows as running whatever its timetable says (a run-once task runs after
/// its moment, a disabled one may be run by hand); else expired, disabled, idle.
int TaskStateImage(const TSchedulerTask &schedule, const TTaskActivity *activity)
{
    // The activity may be null when the service gave none for the task; then the schedule alone
    // decides.
    if (activity && activity->Started)
        return tsiRunning;
    // Tested before the disabled flag, so a task that is both expired and disabled shows as
    // expired.
    if (IsTaskExpired(schedule, activity, NowDateTime()))
        return tsiExpired;
    return schedule.Disabled ? tsiDisabled : tsiIdle;
}

// Returns -1 for a run without a result, which callers take as "set no icon". A run that ended
// with errors gets the warning picture, not the failure one.
int ResultImage(TTaskResult result)
{
    switch (result) {
    case trSuccess: return aiSuccess;
    case trFailure: return aiFailure;
    case trErrors: return aiWarning;
    case trAbort: return aiAborted;
    case trNone: break;
    }
    return -1;
}

// Small drawn pictures for the state images.
QIcon Drawn(const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content. Without this fill, the area around the drawn shape
    // would show garbage instead of being transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pixmap);
}

// Draws a filled circle with a darker rim and lets the caller draw a mark on it. The circle runs
// from 1.5 to 14.5, so its rim stays inside the 16-pixel picture. Capturing by reference is fine
// because Drawn calls the painter function before it returns.
QIcon Disc(const QColor &fill, const std::function<void(QPainter &)> &mark)
{
    return Drawn([&](QPainter &p) {
        p.setPen(fill.darker(140));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The white pen and the empty brush are set before the mark is drawn, so a mark only needs
        // to draw its strokes.
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        mark(p);
    });
}

} // namespace

// --- rules -----------------------------------------------------------------------------------

TMainActionStates MainActionStates(const TMainActionInput &in)
{
    // Starts with every action off, so a state not set below stays off. With a connected engine
    // and a running task focused, Add, Pause and Abort come on while Edit, Run and Delete stay
    // off.
    TMainActionStates s{};
    s.ConnectVisible = !in.Available;
    s.AddTask = in.Available;
    s.Pause = in.Available;
    // "Idle" here means anything but running: expired and disabled tasks can be edited, run and
    // deleted too.
    const bool idleTask = in.Available && in.TaskFocused && in.FocusedStateImage != tsiRunning;
    s.EditTask = idleTask;
    s.RunTask = idleTask;
    s.DeleteTask = idleTask;
    s.AbortTask = in.Available && in.TaskFocused && in.FocusedStateImage == tsiRunning;
    // The nodes counted are top-level categories, not runs. RefreshActivity leaves at least the
    // Today category, while RefreshDetails empties the tree when the details tab is shown.
    s.ClearTaskLog = in.Available && in.ActivityNodes > 0;
    s.ViewActivityLog = in.Available && in.HistoryRowFocused;
    return s;
}

// At most one mark is added, and the order decides which: stopped, then paused, then service mode.
// A started scheduler that is paused in service mode reads " (paused)" only.
QString AgentCaption(bool hasServer, bool started, bool paused, bool serviceMode)
{
    const QString title = TSchedulerAgentAppConsts::Instance().GetTitle();
    if (!hasServer || !started)
        return title + QLatin1Char(' ') + NamedText("sNotAvailable", "(Stopped)");
    if (paused)
        return title + QStringLiteral(" (paused)");
    if (serviceMode)
        return title + QStringLiteral(" (service mode)");
    return title;
}

// Tells the user what happens to scheduled tasks after quitting, depending on how the service says
// it was started. An unknown start mode gives an empty string, and closeEvent then adds no note.
QString AgentExitNote(const QString &startMode, bool hasManager, const QString &unitFile)
{
    if (startMode == QLatin1String("service") || startMode == QLatin1String("console"))
        return NamedText("sQuitLastingScheduler",
                         "The scheduler runs on its own: scheduled tasks go on running after the "
                         "agent quits.");
    if (startMode != QLatin1String("automation"))
        return QString();
    QString note = NamedText("sQuitOwnScheduler",
                             "The scheduler was started for the agent: it goes on running while "
                             "a task has a start ahead, but only until you log out; then "
                             "scheduled tasks wait until the agent starts again.");
    // The systemctl steps are added only when the caller found a service manager; otherwise the
    // note ends with the warning about logging out.
    if (!hasManager)
        return note;
    const QString unit = TServiceManager::UnitName(TSchedulerAppConsts::GetServiceName());
    // When no unit file was found, the bare unit name stands in for its path. The source fills the
    // first %s, the file to copy, and the unit name the second, the service to enable.
    const QString source = unitFile.isEmpty() ? unit : unitFile;
    return note + QStringLiteral("\r\n\r\n")
        + FormatNamedText(QStringLiteral("sQuitInstallService"),
                          QStringLiteral("To have them run also after you log out, run the "
                                         "scheduler as a service of your session: copy\r\n"
                                         "    %s\r\n"
                                         "into ~/.config/systemd/user/, then run\r\n"
                                         "    systemctl --user daemon-reload\r\n"
                                         "    systemctl --user enable --now %s"),
                          {source, unit});
}

// Looks beside the program first, so an installed copy wins over the one in the build directory.
// If neither exists it returns the bare file name, so the hint made from it still names something
// to copy.
QString SchedulerActivationFile()
{
    const QString name = QStringLiteral("org.orrivane.NorvalisScheduler.service");
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString built = QStringLiteral(TARNWICK_SCHEDULER_UNIT_DIR) + QLatin1Char('/') + name;
    return QFileInfo::exists(built) ? built : name;
}

QString SchedulerInstallHint()
{
    return FormatNamedText(
        QStringLiteral("sSchedulerNotInstalled"),
        QStringLiteral("The scheduler could not be started: the session bus has no activation "
                       "file for it. Copy %s into ~/.local/share/dbus-1/services/ (the bus then "
                       "starts it for the agent), or install the user unit %s as the README "
                       "says; then click Connect."),
        {SchedulerActivationFile(),
         TServiceManager::UnitName(TSchedulerAppConsts::GetServiceName())});
}

// Searches the same two places as SchedulerActivationFile but returns an empty string when nothing
// is found. AgentExitNote relies on that to fall back to the unit name.
QString SchedulerUnitFile()
{
    const QString name =
        TServiceManager::UnitName(TSchedulerAppConsts::GetServiceName());
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString built = QStringLiteral(TARNWICK_SCHEDULER_UNIT_DIR) + QLatin1Char('/') + name;
    return QFileInfo::exists(built) ? built : QString();
}

// Sorts by calendar, not by elapsed time; the first test that fits wins. With today as Thursday 16
// May 2024, the 15th is Yesterday, Monday the 13th is Last Week (the same ISO week), Friday the
// 10th is Last Month (the same month) and 30 April is Older. So "last week" and "last month" mean
// the current ones.
TActivityCategory ActivityCategoryOf(double start, double now)
{
    const QDate day = ToDateTime(start).date();
    const QDate today = ToDateTime(now).date();
    // A start later than now, possible after the clock was set back, is put under Today because no
    // category exists for the future.
    if (start > now || day == today)
        return acToday;
    // Tested before the week, so on a Monday the Sunday before is still Yesterday although it
    // belongs to another ISO week.
    if (day == today.addDays(-1))
        return acYesterday;
    // weekNumber also gives the year its week belongs to, which can differ from the calendar year.
    // 1 January 2024 and 31 December 2024 both fall in a week 1, but of 2024 and 2025, and
    // comparing these years keeps them apart.
    int dayYear = 0;
    int todayYear = 0;
    const int dayWeek = day.weekNumber(&dayYear);
    const int todayWeek = today.weekNumber(&todayYear);
    // The calendar year must match as well. On 2 January 2025, a run of 30 December 2024 lies in
    // the same ISO week, yet it fails here and on the month test and ends up in Older.
    if (day.year() == today.year() && dayYear == todayYear && dayWeek == todayWeek)
        return acLastWeek;
    if (day.year() == today.year() && day.month() == today.month())
        return acLastMonth;
    return acOlder;
}

// Gives the text for the window's date cells. Values that are no real moment print as N\A, with a
// single backslash on screen.
QString AgentDateTimeText(double value)
{
    if (!IsShownMoment(value))
        return QStringLiteral("N\\A");
    return ToDateTime(value).toString(DateTimeFormat());
}

// Draws the picture anew on each call; nothing is cached. An unknown tree name or image number, -1
// included, gives a null icon, which shows as no picture.
QIcon StateImageIcon(const char *tree, int image)
{
    // Wrapped in a QByteArray so that == compares the characters; comparing the raw pointers would
    // compare addresses.
    const QByteArray kind(tree);
    if (kind == "tasks") {
        switch (image) {
        case tsiIdle:
            return Disc(QColor(0x4A, 0x7F, 0xC1), [](QPainter &p) {
                p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
                p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
            });
        case tsiRunning:
            return Drawn([](QPainter &p) {
                p.setPen(QColor(0x1E, 0x7B, 0x34));
                p.setBrush(QColor(0x2E, 0xA0, 0x4A));
                p.drawPolygon(QPolygonF({QPointF(3.5, 2), QPointF(14, 8), QPointF(3.5, 14)}));
            });
        case tsiDisabled:
            return Disc(QColor(0x9A, 0x9A, 0x9A),
                        [](QPainter &p) { p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5)); });
        case tsiExpired:
            return Disc(QColor(0x6B, 0x6B, 0x6B), [](QPainter &p) {
                p.drawLine(QPointF(5, 5), QPointF(11, 11));
                p.drawLine(QPointF(11, 5), QPointF(5, 11));
            });
        }
    } else if (kind == "activity") {
        switch (image) {
        case aiSuccess:
            return Disc(QColor(0x2E, 0xA0, 0x4A), [](QPainter &p) {
                p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
            });
        case aiFailure:
            return Disc(QColor(0xD0, 0x31, 0x2D), [](QPainter &p) {
                p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
                p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            });
        case aiWarning:
            return Drawn([](QPainter &p) {
                p.setPen(QColor(0xA0, 0x78, 0x00));
                p.setBrush(QColor(0xF2, 0xB7, 0x05));
                p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 14), QPointF(1.5, 14)}));
                p.setPen(QPen(Qt::black, 1.6));
                p.drawLine(QPointF(8, 6), QPointF(8, 10));
                p.drawPoint(QPointF(8, 12.2));
            });
        case aiAborted:
            return Drawn([](QPainter &p) {
                p.setPen(QColor(0xA8, 0x52, 0x00));
                p.setBrush(QColor(0xE8, 0x7D, 0x0D));
                p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
            });
        }
    } else if (kind == "log") {
        switch (image) {
        case liInformation:
            return Disc(QColor(0x2F, 0x6F, 0xC4), [](QPainter &p) {
                p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
                p.drawPoint(QPointF(8, 4.5));
            });
        // Log warnings and errors borrow the activity pictures, so changing those changes the log
        // too.
        case liWarning: return StateImageIcon("activity", aiWarning);
        case liError: return StateImageIcon("activity", aiFailure);
        }
    }
    return QIcon();
}

// --- creation --------------------------------------------------------------------------------

std::function<bool(const QUrl &, std::function<void()>)> TfmSchedulerMain::OpenUrl =
    [](const QUrl &url, std::function<void()> failedLater) {
        // Local files are passed on as a plain path, other addresses as their full text. A failure
        // is reported through the callback, possibly after this function has returned.
        OpenDocument(url.isLocalFile() ? url.toLocalFile() : url.toString(),
                     [failedLater](const QString &) {
                         // The callback may be empty, and calling an empty std::function would
                         // throw.
                         if (failedLater)
                             failedLater();
                     });
        // True only means that no failure is known yet. OpenUrl can be replaced, and a replacement
        // may return false, so callers handle both the immediate and the late failure.
        return true;
    };

TfmSchedulerMain::TfmSchedulerMain(QWidget *parent) : TfmBase(parent)
{
    setObjectName(QStringLiteral("fmSchedulerMain"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(GetProgramIcon());
    SetHelpContext(this, MainHelpContext);
    setMinimumSize(400, 300);
    resize(760, 540);
    // The actions come first because the menus, the toolbar and the unavailable panel's button are
    // built from them.
    CreateActions();
    CreateControls();
    // The timer must exist before RefreshTasks below, which reaches ArmNextRunTimer and uses it
    // without a null check.
    m_nextRunTimer = new QTimer(this);
    // Single shot, because the wait to the next start differs each time; ArmNextRunTimer works it
    // out again after each timeout.
    m_nextRunTimer->setSingleShot(true);
    m_nextRunTimer->setTimerType(Qt::PreciseTimer);
    connect(m_nextRunTimer, &QTimer::timeout, this,
            [this] { Guard([this] { RefreshPassedStarts(); }); });
    // Sent by Qt when the desktop session is ending. The flag makes closeEvent accept without
    // questions, and running tasks are stopped at this point.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
        m_endingSession = true;
        try {
            StopAll();
        } catch (const std::exception &) {
            // The session ends whatever the scheduler answers.
        }
    });
    // Needs the tray icon made by CreateControls. No engine is set yet, so nothing is asked of the
    // service, and the refresh leaves an empty list under the unavailable panel.
    UpdateCaption();
    RefreshTasks();
}

TfmSchedulerMain::~TfmSchedulerMain()
{
    if (m_engine) {
        m_engine->OnSchedulerMessage = nullptr;
        m_engine->OnTaskStatusChanged = nullptr;
        m_engine->OnRelayFailure = nullptr;
        m_engine->OnServiceGone = nullptr;
        m_engine->OnServiceBack = nullptr;
    }
}

void TfmSchedulerMain::CreateActions()
{
    // Creates an action, stores it in the given member and runs its slot inside Guard. An
    // exception thrown by a slot therefore ends in a message instead of escaping into Qt's event
    // loop, which does not support that.
    auto make = [this](QAction *&action, const char *name, const char *caption,
                       const char *hint, auto slot) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QLatin1String(name));
        // Without a hint, Qt makes the tooltip from the action's text.
        if (hint)
            action->setToolTip(QString::fromUtf8(hint));
        connect(action, &QAction::triggered, this, [this, slot] { Guard(slot); });
        // Adding the action to the window itself keeps its shortcut working while no menu holding
        // it is open.
        addAction(action);
    };
    make(aShow, "aShow", "Show", "Show", [this] {
        // One action toggles both ways. A minimized window still counts as visible in Qt, hence
        // the second test; UpdateMenus picks the matching caption by the same condition.
        if (isVisible() && !isMinimized())
            HideToTray();
        else {
            showNormal();
            raise();
            activateWindow();
        }
    });
    make(aExit, "aExit", "Exit", "Exit", [this] { Exit(); });
    make(aAddTask, "aAddTask", "Add Task...", "Add new task", [this] { AddTask(-1, QString()); });
    make(aEditTask, "aEditTask", "Edit Task...", "Edit task", [this] { EditTask(); });
    make(aDeleteTask, "aDeleteTask", "Delete Task", "Delete task", [this] { DeleteTask(); });
    make(aRunTask, "aRunTask", "Run Task", "Run task", [this] {
        // FocusedTaskName gives a null string when no row is current, and then the engine is not
        // touched.
        if (!FocusedTaskName().isNull())
            m_engine->RunTask(FocusedTaskName());
    });
    make(aAbortTask, "aAbortTask", "Stop Task", "Stop task", [this] {
        if (!FocusedTaskName().isNull())
            m_engine->AbortTask(FocusedTaskName());
    });
    make(aClearTaskLog, "aClearTaskLog", "Clear Task Log", nullptr, [this] { ClearTaskLog(); });
    make(aViewActivityLog, "aViewActivityLog", "View Activity Log", nullptr,
         [this] { ViewActivityLog(); });
    make(aClearSchedulerLog, "aClearSchedulerLog", "Clear Scheduler Log", nullptr,
         [this] { tlSchedulerLog->clear(); });
    make(aPause, "aPause", "Pause Task Scheduler", nullptr, [this] { TogglePause(); });
    aPause->setCheckable(true);
    make(aConnectToService, "aConnectToService", "Connect to Task Scheduler Service", nullptr,
         [this] { ConnectToService(); });
    make(aPreferences, "aPreferences", "Preferences", "Preferences", [this] {
        if (m_engine)
            ShowPreferences(m_engine->Options(), this);
    });
    make(aRunAtStartup, "aRunAtStartup", "Run Task Scheduler automatically when user logon",
         nullptr, [this] { ToggleRunAtStartup(); });
    aRunAtStartup->setCheckable(true);
    make(aHelp, "aHelp", "Help", nullptr, [this] { ShowContextHelp(); });
    make(aHomePage, "aHomePage", "Task Scheduler Home Page", nullptr,
         [] {
             const QString page = TSchedulerAppConsts::Instance().GetHomePage();
             // Holds the page by value, because OpenUrl may call it after this slot has returned.
             auto failed = [page] {
                 ShowError(FormatNamedText(QStringLiteral("sCannotOpenLocal"),
                                           QStringLiteral("Cannot open \"%s\": no program of "
                                                          "the desktop opened it."),
                                           {page}));
             };
             if (!OpenUrl(QUrl(page), failed))
                 failed();
         });
    make(aAbout, "aAbout", "About Task Scheduler...", "About", [this] { ShowAboutBox(this); });
    // The icon text is what the toolbar shows; the menus keep the full caption.
    aConnectToService->setIconText(QStringLiteral("Connect"));
    aAbout->setIconText(QStringLiteral("About"));
    aAddTask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    aEditTask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    aDeleteTask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    aHelp->setShortcut(QKeySequence(Qt::Key_F1));
    aHelp->setShortcutContext(Qt::WidgetShortcut);   // F1 is the base form's

    const QStyle *s = style();
    aAddTask->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    aEditTask->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    aDeleteTask->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    aRunTask->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    aAbortTask->setIcon(s->standardIcon(QStyle::SP_MediaStop));
    aPause->setIcon(s->standardIcon(QStyle::SP_MediaPause));
    aConnectToService->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    aPreferences->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    aHelp->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
    aAbout->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    aExit->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
}

void TfmSchedulerMain::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    QMenu *file = mmMain->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("miFile"));
    file->addActions({aShow});
    file->addSeparator();
    file->addActions({aConnectToService, aPause});
    file->addSeparator();
    file->addAction(aExit);
    QMenu *tasks = mmMain->addMenu(QStringLiteral("&Tasks"));
    tasks->setObjectName(QStringLiteral("miTasks"));
    tasks->addActions({aAddTask, aEditTask, aDeleteTask});
    tasks->addSeparator();
    tasks->addActions({aRunTask, aAbortTask});
    tasks->addSeparator();
    tasks->addActions({aClearTaskLog, aViewActivityLog});
    QMenu *options = mmMain->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("miOptions"));
    options->addActions({aPreferences, aRunAtStartup});
    QMenu *help = mmMain->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));
    help->addAction(aHomePage);
    help->addSeparator();
    help->addAction(aHelp);
    help->addSeparator();
    help->addAction(aAbout);
    // These two menus hold the Show, Pause and start-at-logon entries, whose caption or check mark
    // can have changed since the menu was last open.
    for (QMenu *menu : {file, options})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });
    layout->setMenuBar(mmMain);

    tbMain = new QToolBar(QStringLiteral("Toolbar"), this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setIconSize(QSize(20, 20));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbMain->addAction(aConnectToService);
    tbMain->addSeparator();
    tbMain->addActions({aAddTask, aEditTask, aDeleteTask});
    tbMain->addSeparator();
    tbMain->addAction(aPreferences);
    tbMain->addSeparator();
    tbMain->addActions({aHelp, aAbout});
    tbMain->addSeparator();
    tbMain->addAction(aExit);
    layout->addWidget(tbMain);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("spMain"));
    layout->addWidget(splitter, 1);

    tlTasks = new QTreeWidget(splitter);
    tlTasks->setObjectName(QStringLiteral("tlTasks"));
    tlTasks->setRootIsDecorated(false);
    tlTasks->setUniformRowHeights(true);
    tlTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlTasks->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Project"),
                              QStringLiteral("Next Run Time"), QStringLiteral("Last Run Time"),
                              QStringLiteral("Last Result")});
    tlTasks->header()->resizeSection(tcName, 180);
    tlTasks->header()->resizeSection(tcProject, 160);
    tlTasks->header()->resizeSection(tcNextRun, 165);
    tlTasks->header()->resizeSection(tcLastRun, 165);
    // Runs after the fixed widths above so that it can widen them for long date formats or large
    // fonts.
    WidenColumns(tlTasks, {tcNextRun, tcLastRun}, DateTimeColumnWidth(tlTasks));
    tlTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    pmTasks = new QMenu(this);
    pmTasks->setObjectName(QStringLiteral("pmTasks"));
    pmTasks->addActions({aAddTask, aEditTask, aDeleteTask});
    pmTasks->addSeparator();
    pmTasks->addActions({aRunTask, aAbortTask});
    // For a scroll area this signal gives the position in viewport coordinates. Mapping it through
    // the tree itself would place the menu too high by the height of the header.
    connect(tlTasks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmTasks->popup(tlTasks->viewport()->mapToGlobal(at)); });
    // While RefreshTasks rebuilds the rows, m_selecting keeps each change of the current item from
    // asking the service for details; RefreshTasks loads them once at its end. The actions are
    // still updated.
    connect(tlTasks, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_selecting)
            Guard([this] { RefreshDetails(); });
        UpdateActions();
    });
    connect(tlTasks, &QTreeWidget::itemDoubleClicked, this, [this] {
        // Goes through the action, so a double click obeys the same rule as the menu and does
        // nothing on a running task.
        if (aEditTask->isEnabled())
            aEditTask->trigger();
    });

    // The panel over the task list while the service cannot be reached.
    paServiceUnavailable = new QWidget(tlTasks);
    paServiceUnavailable->setObjectName(QStringLiteral("paServiceUnavailable"));
    paServiceUnavailable->setAutoFillBackground(true);
    auto *panel = new QVBoxLayout(paServiceUnavailable);
    auto *panelText = new QLabel(QStringLiteral("Norvalis Zodedovur Service is unavailable!"),
                                 paServiceUnavailable);
    panelText->setObjectName(QStringLiteral("laServiceUnavailable"));
    panelText->setAlignment(Qt::AlignCenter);
    QFont bold = panelText->font();
    bold.setBold(true);
    panelText->setFont(bold);
    auto *panelButton = new QPushButton(aConnectToService->text(), paServiceUnavailable);
    panelButton->setObjectName(QStringLiteral("bConnectToService"));
    // Triggers the action instead of calling ConnectToService directly, so a failed connection is
    // caught by Guard.
    connect(panelButton, &QPushButton::clicked, aConnectToService, &QAction::trigger);
    laUnavailableHint = new QLabel(paServiceUnavailable);
    laUnavailableHint->setObjectName(QStringLiteral("laUnavailableHint"));
    laUnavailableHint->setWordWrap(true);
    // Makes the hint selectable, so that paths and commands in it can be copied.
    laUnavailableHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    laUnavailableHint->hide();
    panel->addWidget(panelText);
    panel->addWidget(laUnavailableHint);
    panel->addWidget(panelButton, 0, Qt::AlignHCenter);
    // The name selector limits the background and border to the panel; a bare rule would also be
    // applied to its label and button.
    paServiceUnavailable->setStyleSheet(QStringLiteral(
        "#paServiceUnavailable { background: #FFF4E5; border: 1px solid #E0A050; }"));
    // The panel is a child of the tree without a layout, so nothing moves it when the tree is
    // resized. The filter catches the resize and centres the panel again.
    tlTasks->installEventFilter(this);

    pcTaskDetails = new QTabWidget(splitter);
    pcTaskDetails->setObjectName(QStringLiteral("pcTaskDetails"));
    tsDetails = new QWidget(pcTaskDetails);
    tsDetails->setObjectName(QStringLiteral("tsDetails"));
    reDetails = new QTextEdit(tsDetails);
    reDetails->setObjectName(QStringLiteral("reDetails"));
    reDetails->setReadOnly(true);
    reDetails->setLineWrapMode(QTextEdit::NoWrap);
    (new QVBoxLayout(tsDetails))->addWidget(reDetails);
    tsActivity = new QWidget(pcTaskDetails);
    tsActivity->setObjectName(QStringLiteral("tsActivity"));
    tlActivity = new QTreeWidget(tsActivity);
    tlActivity->setObjectName(QStringLiteral("tlActivity"));
    tlActivity->setHeaderLabels({QString(), QStringLiteral("Start Date"),
                                 QStringLiteral("Finish Date"), QStringLiteral("Result"),
                                 QStringLiteral("Information"), QStringLiteral("Log"),
                                 QStringLiteral("ID")});
    tlActivity->setColumnHidden(acId, true);
    tlActivity->header()->resizeSection(acDate, 90);
    tlActivity->header()->resizeSection(acStart, 140);
    tlActivity->header()->resizeSection(acFinish, 140);
    tlActivity->header()->resizeSection(acResult, 80);
    tlActivity->header()->resizeSection(acInformation, 220);
    WidenColumns(tlActivity, {acStart, acFinish}, DateTimeColumnWidth(tlActivity));
    WidenColumns(tlActivity, {acResult}, ResultColumnWidth(tlActivity));
    tlActivity->setWordWrap(true);
    tlActivity->setContextMenuPolicy(Qt::CustomContextMenu);
    pmActivity = new QMenu(this);
    pmActivity->setObjectName(QStringLiteral("pmActivity"));
    pmActivity->addActions({aClearTaskLog, aViewActivityLog});
    connect(tlActivity, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pmActivity->popup(tlActivity->viewport()->mapToGlobal(at));
    });
    connect(tlActivity, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Only a double click in the Log column opens the log; elsewhere it keeps its usual effect on
    // the tree.
    connect(tlActivity, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *, int column) {
                if (column == acLog && aViewActivityLog->isEnabled())
                    aViewActivityLog->trigger();
            });
    (new QVBoxLayout(tsActivity))->addWidget(tlActivity);
    tsSchedulerLog = new QWidget(pcTaskDetails);
    tsSchedulerLog->setObjectName(QStringLiteral("tsSchedulerLog"));
    tlSchedulerLog = new QTreeWidget(tsSchedulerLog);
    tlSchedulerLog->setObjectName(QStringLiteral("tlSchedulerLog"));
    tlSchedulerLog->setRootIsDecorated(false);
    tlSchedulerLog->setWordWrap(true);
    tlSchedulerLog->setHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Date"), QStringLiteral("Message")});
    tlSchedulerLog->header()->resizeSection(lcType, 110);
    tlSchedulerLog->header()->resizeSection(lcDate, 140);
    WidenColumns(tlSchedulerLog, {lcDate}, DateTimeColumnWidth(tlSchedulerLog));
    tlSchedulerLog->setContextMenuPolicy(Qt::CustomContextMenu);
    pmLogs = new QMenu(this);
    pmLogs->setObjectName(QStringLiteral("pmLogs"));
    pmLogs->addAction(aClearSchedulerLog);
    connect(tlSchedulerLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pmLogs->popup(tlSchedulerLog->viewport()->mapToGlobal(at));
    });
    (new QVBoxLayout(tsSchedulerLog))->addWidget(tlSchedulerLog);
    pcTaskDetails->addTab(tsDetails, QStringLiteral("Task Details"));
    pcTaskDetails->addTab(tsActivity, QStringLiteral("Task Activity"));
    pcTaskDetails->addTab(tsSchedulerLog, QStringLiteral("Scheduler Log"));
    // Connected after the tabs were added, because adding the first tab already changes the
    // current index. From here on a tab is filled when the user switches to it.
    connect(pcTaskDetails, &QTabWidget::currentChanged, this,
            [this] { Guard([this] { RefreshDetails(); }); });
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    // Created even where the desktop has no tray, since UpdateCaption sets its tooltip and icon
    // without a check. Only showing it depends on the tray.
    TrayIcon = new QSystemTrayIcon(GetProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    pmTray->addAction(aShow);
    pmTray->addSeparator();
    pmTray->addActions({aPause, aRunAtStartup});
    pmTray->addSeparator();
    pmTray->addActions({aAbout, aHelp});
    pmTray->addSeparator();
    pmTray->addAction(aExit);
    connect(pmTray, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });
    TrayIcon->setContextMenu(pmTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    aShow->trigger();
            });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
}

// --- engine and connection -------------------------------------------------------------------

void TfmSchedulerMain::SetEngine(TAgentEngine *engine)
{
    // The engine is only borrowed: the window never deletes it, so it has to stay alive while it
    // is set here.
    m_engine = engine;
    if (m_engine) {
        m_engine->OnSchedulerMessage = [this](const QString &text, quint8 type,
                                              quint8 significance) {
            AddLogLine(text, type, significance);
        };
        // The activity is dereferenced at once, so the engine must pass a valid pointer. It is
        // used only during the call and not kept.
        m_engine->OnTaskStatusChanged = [this](const QString &name, TTaskActivity *activity) {
            TaskStatusChanged(name, *activity);
        };
        m_engine->OnRelayFailure = [this](std::exception_ptr failure) {
            // A service that went away is shown by the panel, not by a box.
            try {
                // An exception_ptr does not reveal its type, so it is thrown again just to sort
                // it. Anything but an unavailable service falls through to HandleException and its
                // message box.
                std::rethrow_exception(failure);
            } catch (const ECOMSchedulerUnavailable &) {
                ServiceGone();
                return;
            } catch (...) {
            }
            HandleException(failure);
        };
        m_engine->OnServiceGone = [this] {
            // Queued, so the engine's callback returns before ServiceGone runs and disconnects
            // that same engine. A queued call is also dropped if the window is destroyed first.
            QMetaObject::invokeMethod(this, [this] { ServiceGone(); }, Qt::QueuedConnection);
        };
        m_engine->OnServiceBack = [this] {
            QMetaObject::invokeMethod(this, [this] { ServiceBack(); }, Qt::QueuedConnection);
        };
        // Another client may pause or resume the scheduler (or the service is ending).
        m_engine->OnPausedChanged = [this] {
            // Failures go to the relay handler and not to Guard, so a service that vanishes at
            // this moment is shown by the panel without a box.
            try {
                UpdateCaption();
                aPause->setChecked(Available() && m_engine->GetPaused());
            } catch (...) {
                m_engine->OnRelayFailure(std::current_exception());
            }
        };
    }
    Guard([this] {
        // The lines the service logged before this window listened.
        if (Available())
            m_engine->CatchUpMessages();
        // From here on the window is brought in line with the new engine. With a null engine,
        // Available() is false, so the list is emptied and Pause is unchecked.
        UpdateCaption();
        aPause->setChecked(Available() && m_engine->GetPaused());
        RefreshTasks();
    });
}

// Copes with a null engine, so callers can test this alone before using m_engine.
bool TfmSchedulerMain::Available() const
{
    return m_engine && m_engine->Connected();
}

// Runs the work at once and turns any exception into a message or the unavailable panel. The rest
// of the failed work is skipped, but the caller carries on after Guard, so later code must not
// assume the work was completed.
template <class Work> void TfmSchedulerMain::Guard(Work &&work)
{
    try {
        work();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Sorts a failure into a lost service, an error with a text, or an unknown one. Only a lost
// service drops the connection; after an ordinary error the window stays connected and just shows
// the text.
void TfmSchedulerMain::HandleException(std::exception_ptr failure)
{
    const auto lost = [this](const Exception &e) {
        EventLog().Error(QStringLiteral("Agent: the service is unavailable: ") + e.Message());
        try {
            // Must come before RefreshTasks: once disconnected, Available() is false and the
            // refresh only empties the list instead of calling the lost service again. Disconnect
            // can itself throw, and that is logged so that the refresh still happens.
            if (m_engine)
                m_engine->Disconnect();
        } catch (const std::exception &saving) {
            EventLog().Error(QString::fromUtf8(saving.what()));
        }
        try {
            RefreshTasks();
            UpdateCaption();
        } catch (const std::exception &) {
            // Nothing of the service is asked without a connection.
        }
        ShowError(QStringLiteral("Norvalis Zodedovur Service is unavailable."));
        paServiceUnavailable->setVisible(true);
        PlaceUnavailablePanel();
    };
    try {
        std::rethrow_exception(failure);
    } catch (const ECOMSchedulerUnavailable &e) {
        lost(e);
    } catch (const ESchedulerNotConnected &e) {
        // The service went while a question was open (the connection is dropped already).
        lost(e);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown failure."));
    }
    // Done after each kind of failure, because the interrupted work may have left the buttons out
    // of step with the rows.
    UpdateActions();
}

// An empty hint hides the label. The panel is placed again because its size depends on the text,
// and a hint set while connected is hidden there.
void TfmSchedulerMain::ShowUnavailableHint(const QString &hint)
{
    laUnavailableHint->setText(hint);
    laUnavailableHint->setVisible(!hint.isEmpty());
    PlaceUnavailablePanel();
}

// Asks the service for its state when a server is assigned, so it can throw; callers run it inside
// Guard or a try block. The tray tooltip gets the same text as the title bar.
void TfmSchedulerMain::UpdateCaption()
{
    bool hasServer = m_engine && m_engine->IsServerAssigned();
    bool started = false;
    bool paused = false;
    if (hasServer) {
        started = m_engine->GetStarted();
        paused = m_engine->GetPaused();
    }
    const QString caption =
        AgentCaption(hasServer, started, paused, m_engine && m_engine->ServiceMode);
    setWindowTitle(caption);
    QApplication::setApplicationDisplayName(QString());
    TrayIcon->setToolTip(caption);
    TrayIcon->setIcon(GetProgramIcon());
}

// Handles the loss quietly with the panel and a log entry, unlike HandleException, which opens a
// box.
void TfmSchedulerMain::ServiceGone()
{
    // The loss may be reported twice, by a failed call and by the engine's notice. After the first
    // report Available() is false and the second does nothing.
    if (!Available())
        return;
    EventLog().Warning(QStringLiteral("Agent: the scheduler service left the bus."));
    try {
        m_engine->Disconnect();
    } catch (const std::exception &e) {
        EventLog().Error(QString::fromUtf8(e.what()));   // the options could not be saved
    }
    Guard([this] {
        RefreshTasks();
        UpdateCaption();
    });
}

// Runs when the service reappears, without the user having asked, so a failed connection is only
// logged. If Connect was clicked in the meantime, the test below ends it at once.
void TfmSchedulerMain::ServiceBack()
{
    if (!m_engine || m_engine->Connected())
        return;
    // Connect brings what the new service logged before anyone listened: its start, and
    // whatever came after it (its paused state among it).
    try {
        m_engine->Connect();
    } catch (const std::exception &e) {
        // It may have gone again at once; the panel stays and Connect is still offered.
        EventLog().Warning(QStringLiteral("Agent: unable to connect to the scheduler service: ")
                           + QString::fromUtf8(e.what()));
        return;
    }
    EventLog().Info(QStringLiteral("Agent: connected to the scheduler service again."));
    Guard([this] {
        UpdateCaption();
        aPause->setChecked(m_engine->GetPaused());
        RefreshTasks();
    });
}

// The user's own request to connect. Unlike in ServiceBack, a failure is not caught here: it goes
// to Guard and is shown. If already connected, it just refreshes the window.
void TfmSchedulerMain::ConnectToService()
{
    if (!m_engine)
        return;
    if (!m_engine->Connected())
        m_engine->Connect();
    UpdateCaption();
    aPause->setChecked(m_engine->GetPaused());
    RefreshTasks();
}

// Needs a connected engine, which holds because the Pause action is enabled only then.
void TfmSchedulerMain::TogglePause()
{
    m_engine->SetPaused(!m_engine->GetPaused());
    // Qt has already flipped the check mark when the action was triggered. Reading the state back
    // makes the mark show what the service really did.
    aPause->setChecked(m_engine->GetPaused());
    UpdateCaption();
    RefreshTasks();
}

// --- the task list ---------------------------------------------------------------------------

QString TfmSchedulerMain::FocusedTaskName() const
{
    // The task's name in the first column is its key throughout this window: rows are matched by
    // it and the engine is asked by it. Changing what that cell shows would break those lookups.
    const QTreeWidgetItem *row = tlTasks->currentItem();
    return row ? row->text(tcName) : QString();
}

// Rebuilds the rows from the service's current list, keeps the same task focused where possible,
// then updates timer, details and actions. It can throw when the service fails, so call it inside
// Guard or a try block.
void TfmSchedulerMain::RefreshTasks()
{
    paServiceUnavailable->setVisible(!Available());
    PlaceUnavailablePanel();
    // Taken before clear(), which deletes the row that holds the name.
    const QString focused = FocusedTaskName();
    m_selecting = true;
    tlTasks->setUpdatesEnabled(false);
    tlTasks->clear();
    try {
        if (Available()) {
            TInterprocTaskList &tasks = m_engine->GetTasks();
            for (int i = 0; i < tasks.Count(); ++i)
                AddTaskRow(*tasks.Items(i));
        }
    } catch (...) {
        // Painting and the selection flag must be restored before the exception goes on. Otherwise
        // the list would stay frozen on screen and details would no longer follow the focused row.
        tlTasks->setUpdatesEnabled(true);
        m_selecting = false;
        throw;
    }
    tlTasks->setUpdatesEnabled(true);
    // Looks for the task that was focused before. If it is gone, for example just deleted, the
    // first row takes over, and an empty list leaves no current row.
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < tlTasks->topLevelItemCount() && !row; ++i) {
        if (tlTasks->topLevelItem(i)->text(tcName) == focused)
            row = tlTasks->topLevelItem(i);
    }
    if (!row && tlTasks->topLevelItemCount() > 0)
        row = tlTasks->topLevelItem(0);
    if (row) {
        tlTasks->setCurrentItem(row);
        row->setSelected(true);
    }
    // Cleared only after the row has been selected, so the details are loaded once by the call
    // below and not a second time by the selection signal.
    m_selecting = false;
    ArmNextRunTimer();
    RefreshDetails();
    UpdateActions();
}

// Finds the earliest next run among the rows and sets the timer just past it. When the timer
// fires, RefreshPassedStarts asks for the new dates and calls this again.
void TfmSchedulerMain::ArmNextRunTimer()
{
    m_nextRunTimer->stop();
    if (!Available())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // -1 means that no row has a start worth waiting for; the timer then stays stopped.
    qint64 earliest = -1;
    for (int i = 0; i < tlTasks->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tlTasks->topLevelItem(i);
        // The value is missing on a row for which the service gave no activity, and such a row is
        // skipped.
        const QVariant next = row->data(tcNextRun, NextRunRole);
        const double value = next.toDouble();
        if (!next.isValid() || !IsShownMoment(value))
            continue;
        const qint64 at = UtcMsFromDateTime(value);
        // A passed start the service still reports (it is being made) is asked about once.
        if (at <= now && row->data(tcNextRun, AskedNextRunRole).toDouble() == value)
            continue;
        if (earliest < 0 || at < earliest)
            earliest = at;
    }
    if (earliest < 0)
        return;
    // A moment after the start (the service makes it first); at most an hour ahead, so that a
    // clock set meanwhile is followed.
    const qint64 wait = std::clamp<qint64>(earliest - now + 500, 200, 3600000);
    m_nextRunTimer->start(int(wait));
}

// Asks the service again about rows whose next run has passed, instead of reloading the whole
// list. Rows with a start still ahead are left alone.
void TfmSchedulerMain::RefreshPassedStarts()
{
    if (!Available())
        return;
    const double now = NowDateTime();
    const QString focused = FocusedTaskName();
    bool details = false;
    for (int i = 0; i < tlTasks->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tlTasks->topLevelItem(i);
        const QVariant next = row->data(tcNextRun, NextRunRole);
        if (!next.isValid() || next.toDouble() > now || !IsShownMoment(next.toDouble()))
            continue;
        // Remembers which start was asked about. If the service still reports the same one,
        // ArmNextRunTimer skips it; otherwise the timer would come back every 200 ms until the
        // start changed.
        row->setData(tcNextRun, AskedNextRunRole, next);
        const QString name = row->text(tcName);
        const std::unique_ptr<TTaskActivity> activity = m_engine->GetTaskActivity(name);
        if (!activity)
            continue;
        ShowRowActivity(row, *activity);
        // Only notes that the focused task is among the updated ones, so the details are loaded
        // once after the loop and not within it.
        details = details || name == focused;
    }
    ArmNextRunTimer();
    if (details)
        RefreshDetails();
    UpdateActions();
}

// Adds one row, owned by the tree. The project cell shows just the file name, and the tooltip has
// the full path.
void TfmSchedulerMain::AddTaskRow(const TInterprocTask &task)
{
    auto *row = new QTreeWidgetItem(tlTasks);
    row->setText(tcName, task.Schedule()->Name);
    row->setToolTip(tcName, task.Schedule()->Name);
    row->setText(tcProject, QFileInfo(task.Action()->ProjectFile).fileName());
    row->setToolTip(tcProject, task.Action()->ProjectFile);
    const std::unique_ptr<TTaskActivity> activity =
        m_engine->GetTaskActivity(task.Schedule()->Name);
    // Without an activity the date and result cells stay empty and no next run is stored, so the
    // timer ignores the row. The state image then comes from the schedule alone.
    if (activity)
        SetActivityCells(row, *activity);
    SetStateImage(row, TaskStateImage(*task.Schedule(), activity.get()));
}

void TfmSchedulerMain::SetActivityCells(QTreeWidgetItem *row, const TTaskActivity &activity)
{
    row->setText(tcNextRun, AgentDateTimeText(activity.NextRunDate));
    // The raw number is stored beside the text, because the text follows the user's locale and
    // cannot be reliably turned back into a time.
    row->setData(tcNextRun, NextRunRole, activity.NextRunDate);
    row->setText(tcLastRun, AgentDateTimeText(activity.LastRun));
    // A run its service never finished says so, not only "Aborted".
    row->setText(tcLastResult, LastResultText(activity));
    row->setToolTip(tcLastResult, activity.LastRunMsg);
}

void TfmSchedulerMain::ShowRowActivity(QTreeWidgetItem *row, const TTaskActivity &activity)
{
    SetActivityCells(row, activity);
    // Uses the task list the engine already holds. If the task is not in it, the image shows only
    // whether it is running, since expired and disabled need the schedule.
    const TInterprocTask *task =
        m_engine ? m_engine->Tasks().FindByName(row->text(tcName)) : nullptr;
    SetStateImage(row, task ? TaskStateImage(*task->Schedule(), &activity)
                            : (activity.Started ? tsiRunning : tsiIdle));
}

// Updates a single row when the engine reports a change. A name without a row is ignored, and the
// search stops at the first match.
void TfmSchedulerMain::TaskStatusChanged(const QString &name, const TTaskActivity &activity)
{
    for (int i = 0; i < tlTasks->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tlTasks->topLevelItem(i);
        if (row->text(tcName) != name)
            continue;
        ShowRowActivity(row, activity);
        ArmNextRunTimer();
        // This runs from an engine callback, and refilling the details asks the service again.
        // Guard keeps a failure here from travelling back into the engine.
        Guard([this] { RefreshDetails(); });
        UpdateActions();
        return;
    }
}

// --- details and activity --------------------------------------------------------------------

void TfmSchedulerMain::RefreshDetails()
{
    // Both views are emptied first, so an early return below leaves no details of the task shown
    // before.
    reDetails->clear();
    tlActivity->clear();
    const QString name = FocusedTaskName();
    if (!Available() || !tlTasks->currentItem())
        return;
    // Any tab but the details tab fills the activity tree, the scheduler log tab included.
    if (pcTaskDetails->currentWidget() != tsDetails) {
        RefreshActivity(name);
        return;
    }
    const TInterprocTask *task = m_engine->Tasks().FindByName(name);
    if (!task)
        return;
    const TSchedulerTask &s = *task->Schedule();
    const TTaskAction &a = *task->Action();
    // Formats one value into a named text; the second argument is the default wording with a
    // single placeholder.
    auto line = [](const char *key, const char *format, const QVariant &value) {
        return FormatNamedText(QLatin1String(key), QString::fromUtf8(format), {value});
    };
    QStringList lines;
    lines << line("sTaskNameDetail", "Task name: %s", s.Name);
    lines << line("sApplicationDetail", "Application: %s", TAppEnumerator::GetTitleById(a.ToolID));
    lines << line("sProjectFileDetail", "Project file: %s", a.ProjectFile);
    if (!a.LogFile.isEmpty())
        lines << line("sLogFileDetail", "Log file: %s", a.LogFile);
    const std::unique_ptr<TTaskActivity> activity = m_engine->GetTaskActivity(name);
    // An expired task shows N\A as its start date, even though the schedule still holds one. The
    // activity passed here may be null.
    const bool expired = IsTaskExpired(s, activity.get(), NowDateTime());
    lines << line("sStartDateDetail", "Start date: %s",
                  expired ? QStringLiteral("N\\A") : AgentDateTimeText(s.StartDate));
    if (s.TaskType == ttRunOnce) {
        lines << line("sRunOnceDetails", "Run once at %s", AgentDateTimeText(s.RunOnceDate));
    } else {
        // Interval 3 with an hourly period and minute 15 gives "3", the period's name and "(s)",
        // followed by " on 15 minute". A minute or second of 0 adds nothing, while days, weeks and
        // months always add the time of day.
        QString repeat = QStringLiteral("%1 %2(s)")
                             .arg(s.RepeatInterval)
                             .arg(RepeatPeriodName(s.RepeatPeriod));
        if (s.RepeatPeriod == rpHour && s.StartAtMinute != 0)
            repeat += line("sExecuteOnMinute", " on %d minute", s.StartAtMinute);
        else if (s.RepeatPeriod == rpMinute && s.StartAtSecond != 0)
            repeat += line("sExecuteOnSecond", " on %d second", s.StartAtSecond);
        else if (s.RepeatPeriod == rpDay || s.RepeatPeriod == rpWeek || s.RepeatPeriod == rpMonth)
            repeat += line("sExecuteAtDetail", " at %s", LongTimeText(s.ExecuteTime));
        lines << line("sRepeatEachDetail", "Repeat each: %s", repeat);
        if (s.FinishByDate)
            lines << line("sUntilDetail", "Until: %s", AgentDateTimeText(s.FinishDate));
    }
    // Set as plain text, so a task name or path that looks like HTML is shown as written.
    reDetails->setPlainText(lines.join(QLatin1Char('\n')));
}

// Groups the task's runs under the categories that ActivityCategoryOf picks. The category value is
// used as the index into both arrays, so names, enum values and the five slots must stay in the
// same order.
void TfmSchedulerMain::RefreshActivity(const QString &name)
{
    const QString names[5] = {NamedText("sTodayCategory", "Today"),
                              NamedText("sYesterdayCategory", "Yesterday"),
                              NamedText("sLastWeekCategory", "Last Week"),
                              NamedText("sLastMonthCategory", "Last Month"),
                              NamedText("sOlderCategory", "Older")};
    QTreeWidgetItem *categories[5];
    QFont bold = tlActivity->font();
    bold.setBold(true);
    // All five headings are created up front, which fixes their order however the service sorts
    // the runs.
    for (int i = 0; i < 5; ++i) {
        categories[i] = new QTreeWidgetItem(tlActivity);
        categories[i]->setText(acDate, names[i]);
        categories[i]->setFont(acDate, bold);
        categories[i]->setFirstColumnSpanned(true);
    }
    TInterprocTaskHistoryList history;
    m_engine->GetTaskHistory(name, history);
    // Read once, so that all runs are sorted against the same moment even if midnight passes
    // during the loop.
    const double now = NowDateTime();
    for (int i = 0; i < history.Count(); ++i) {
        const TTaskHistory &h = *history.Items(i)->History();
        auto *row = new QTreeWidgetItem(categories[ActivityCategoryOf(h.StartTime, now)]);
        row->setText(acStart, AgentDateTimeText(h.StartTime));
        row->setText(acFinish, AgentDateTimeText(h.FinishTime));
        row->setText(acResult, TaskResultName(h.ExecResult));
        // Up to five lines of the message in the cell.
        row->setText(acInformation, h.ResultMsg.split(QLatin1Char('\n')).mid(0, 5)
                                        .join(QLatin1Char('\n')));
        // The cell holds at most the first five lines, so with an eight-line message the last
        // three are found only in this tooltip.
        row->setToolTip(acInformation, h.ResultMsg);
        row->setText(acLog, QStringLiteral("View"));
        row->setText(acId, QString::number(h.ID));
        const int image = ResultImage(h.ExecResult);
        row->setData(acDate, StateImageRole, image);
        if (image >= 0)
            row->setIcon(acStart, StateImageIcon("activity", image));
    }
    categories[acToday]->setExpanded(true);
    // Empty categories are removed, but the loop stops before index 0: Today stays even without
    // runs, because it is made the current item below. Deleting an item also takes it out of its
    // tree.
    for (int i = 4; i > 0; --i) {
        if (categories[i]->childCount() == 0)
            delete categories[i];
    }
    tlActivity->setCurrentItem(categories[acToday]);
    categories[acToday]->setSelected(true);
}

// --- the scheduler's messages ----------------------------------------------------------------

bool TfmSchedulerMain::SelectTask(const QString &name)
{
    // Returns false when no row has that name. A newly added task is found only after RefreshTasks
    // has made its row.
    for (int i = 0; i < tlTasks->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tlTasks->topLevelItem(i);
        if (row->text(tcName) != name)
            continue;
        tlTasks->setCurrentItem(row);
        row->setSelected(true);
        tlTasks->scrollToItem(row);
        return true;
    }
    return false;
}

// Adds a line at the top, so the newest message comes first. The third argument, the significance,
// is not used.
void TfmSchedulerMain::AddLogLine(const QString &text, int msgType, int)
{
    auto *row = new QTreeWidgetItem;
    // The date is the moment the line reaches this window. Messages fetched later by the engine
    // therefore do not show when the service logged them.
    row->setText(lcDate, QDateTime::currentDateTime().toString(DateTimeFormat()));
    row->setText(lcMessage, text);
    row->setToolTip(lcMessage, text);
    // An unknown message type keeps -1: the line is still listed, with an empty type cell and no
    // icon.
    int image = -1;
    switch (msgType) {
    case 0:
        image = liInformation;
        row->setText(lcType, NamedText("sInfo", "Information"));
        break;
    case 1:
        image = liWarning;
        row->setText(lcType, NamedText("sWarning", "Warning"));
        break;
    case 2:
        image = liError;
        row->setText(lcType, NamedText("sError", "Error"));
        break;
    default: break;
    }
    row->setData(lcType, StateImageRole, image);
    if (image >= 0)
        row->setIcon(lcType, StateImageIcon("log", image));
    tlSchedulerLog->insertTopLevelItem(0, row);
    // A limit of 0 or less, or no engine, means no limit. With a limit of 100, the 101st line
    // removes the oldest one at the bottom; if the limit was lowered, the loop removes as many as
    // needed.
    const int cap = m_engine ? m_engine->Options().MaxLogItems : 0;
    while (cap > 0 && tlSchedulerLog->topLevelItemCount() > cap)
        delete tlSchedulerLog->topLevelItem(tlSchedulerLog->topLevelItemCount() - 1);
}

// --- actions ---------------------------------------------------------------------------------

void TfmSchedulerMain::UpdateActions()
{
    // Collects the window's state, lets MainActionStates decide, and applies the result. A new
    // rule belongs in that function, not here.
    TMainActionInput in;
    in.Available = Available();
    const QTreeWidgetItem *task = tlTasks->currentItem();
    in.TaskFocused = task != nullptr;
    in.FocusedStateImage = task ? task->data(tcName, StateImageRole).toInt() : -1;
    in.ActivityNodes = tlActivity->topLevelItemCount();
    const QTreeWidgetItem *node = tlActivity->currentItem();
    // Only history rows have a parent; a category heading has none, so it offers no log to view.
    in.HistoryRowFocused = node && node->parent();
    const TMainActionStates s = MainActionStates(in);
    aConnectToService->setVisible(s.ConnectVisible);
    aAddTask->setEnabled(s.AddTask);
    aPause->setEnabled(s.Pause);
    aEditTask->setEnabled(s.EditTask);
    aRunTask->setEnabled(s.RunTask);
    aDeleteTask->setEnabled(s.DeleteTask);
    aAbortTask->setEnabled(s.AbortTask);
    aClearTaskLog->setEnabled(s.ClearTaskLog);
    aViewActivityLog->setEnabled(s.ViewActivityLog);
}

void TfmSchedulerMain::AddTask(int programId, const QString &projectFile)
{
    // Thrown rather than ignored, so that Guard treats it as a lost service.
    if (!Available())
        throw ECOMSchedulerUnavailable(QStringLiteral("Not connected."));
    QString added;
    if (AddNewTask(*m_engine, m_engine->Tasks(), programId, projectFile, this, &added)) {
        // The refresh has to come first, as the new task has no row to select until then.
        RefreshTasks();
        SelectTask(added);
    }
}

// Opens the editor for a caller that handles exceptions itself. Both ways of losing the service
// are turned into one plain Exception with the window's text; other exceptions pass through
// unchanged.
void TfmSchedulerMain::NewTaskDialog(int programId, const QString &projectFile)
{
    const QString unavailable = QStringLiteral("Norvalis Zodedovur Service is unavailable.");
    if (!m_engine)
        throw Exception(unavailable);
    try {
        // A service that is back (or, outside service mode, one the bus starts) is taken.
        if (!m_engine->Connected()) {
            m_engine->Connect();
            UpdateCaption();
            aPause->setChecked(m_engine->GetPaused());
            RefreshTasks();
        }
        // The tasks as the service has them now (the editor proposes a free name).
        m_engine->GetTasks();
        // Checked again after the list was fetched, so the editor is not opened without a
        // connection. The throw is caught below and turned into the plain text.
        if (!Available())
            throw ECOMSchedulerUnavailable(QStringLiteral("Not connected."));
        QString added;
        if (AddNewTask(*m_engine, m_engine->Tasks(), programId, projectFile, this, &added)) {
            RefreshTasks();
            SelectTask(added);
        }
    } catch (const ECOMSchedulerUnavailable &) {
        // The caller hears the window's plain text, never the bus's.
        ServiceGone();
        throw Exception(unavailable);
    } catch (const ESchedulerNotConnected &) {
        throw Exception(unavailable);   // it went while the editor was open
    }
}

void TfmSchedulerMain::ShowMainWindow()
{
    // showNormal covers both a hidden and a minimized window; the next two calls bring it to the
    // front and give it the focus.
    showNormal();
    raise();
    activateWindow();
}

void TfmSchedulerMain::EditTask()
{
    const TInterprocTask *task = m_engine->Tasks().FindByName(FocusedTaskName());
    if (!task)
        return;
    TInterprocTask copy(task->Schedule(), task->Action());
    // The Sched:: prefix is needed, because inside the class a plain EditTask means this method,
    // which takes no arguments. The service is updated only if the dialog returns true.
    if (Sched::EditTask(copy, false, this,
                        !TServiceManager::SchedulerIsUserService(m_engine->Bus()))) {
        m_engine->UpdateTask(copy);
        RefreshTasks();
    }
}

void TfmSchedulerMain::DeleteTask()
{
    // Taken before the question, because the list can be rebuilt while the box is open. The task
    // deleted is then the one named in the question, whatever is focused by that time.
    const QString name = FocusedTaskName();
    if (!tlTasks->currentItem())
        return;
    if (!ConfirmYesNo(FormatNamedText(QStringLiteral("sDeleteTaskQuestion"),
                                      QStringLiteral("Delete task '%s'?"), {name})))
        return;
    m_engine->DeleteTask(name);
    RefreshTasks();
}

void TfmSchedulerMain::ClearTaskLog()
{
    // As in DeleteTask, the name is fixed before the question is asked. Afterwards only the
    // details are reloaded, since the list of tasks does not change.
    const QString name = FocusedTaskName();
    if (!tlTasks->currentItem())
        return;
    if (!ConfirmYesNo(FormatNamedText(QStringLiteral("sClearLogConfirm"),
                                      QStringLiteral("Clear log of '%s' task?"), {name})))
        return;
    m_engine->ClearTaskHistory(name);
    RefreshDetails();
}

// Fetches the log of the selected run, writes it to a temporary file and opens that in the
// desktop's text viewer. A category heading has no parent and is ignored.
void TfmSchedulerMain::ViewActivityLog()
{
    const QTreeWidgetItem *node = tlActivity->currentItem();
    if (!node || !node->parent())
        return;
    const QString log = m_engine->GetHistoryLog(node->text(acId).toInt());
    if (log.isEmpty()) {
        ShowInfo(NamedText("sActivityLogEmpty", "Activity log is empty."));
        return;
    }
    // A private file of ours, removed when the agent ends.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                 + QStringLiteral("/tasklogXXXXXX.txt"));
    if (!file->open())
        throw Exception(QStringLiteral("Unable to write the activity log: %1")
                            .arg(file->errorString()));
    file->write(log.toUtf8());
    // Closing writes out the buffered text, so the viewer finds the whole log. The file stays on
    // disk, because QTemporaryFile removes it only when the object is destroyed.
    file->close();
    const QString path = file->fileName();
    // The window keeps the file object; if it were destroyed here, the file would vanish before
    // the viewer could open it. The path was copied beforehand because the pointer is moved away.
    m_logFiles.push_back(std::move(file));
    auto noViewer = [path] {
        ShowInfo(FormatNamedText(QStringLiteral("sActivityLogNoViewer"),
                                 QStringLiteral("No program is set up to open text files here. "
                                                "The activity log is in the file\r\n%s\r\n"
                                                "until the agent ends."),
                                 {path}));
    };
    if (!OpenUrl(QUrl::fromLocalFile(path), noViewer))
        noViewer();
}

QStringList TfmSchedulerMain::ActivityLogFiles() const
{
    QStringList files;
    for (const auto &file : m_logFiles)
        files << file->fileName();
    return files;
}

void TfmSchedulerMain::ToggleRunAtStartup()
{
    // The new state is the opposite of what is registered, not of the check mark, which Qt has
    // already flipped. Reading it back at the end leaves the right mark even if the change failed.
    const bool on = !IsAgentRunAtLogon();
    try {
        SetAgentRunAtLogon(on);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    aRunAtStartup->setChecked(IsAgentRunAtLogon());
}

// Called just before a menu opens. The logon entry and the paused state can both change outside
// this window, so they are read anew; asking the service may fail, hence the Guard.
void TfmSchedulerMain::UpdateMenus()
{
    aRunAtStartup->setChecked(IsAgentRunAtLogon());
    Guard([this] { aPause->setChecked(Available() && m_engine->GetPaused()); });
    aShow->setText(isVisible() && !isMinimized() ? NamedText("sHideScheduler", "Hide")
                                                 : NamedText("sShowScheduler", "Show"));
}

// --- hiding, closing -------------------------------------------------------------------------

void TfmSchedulerMain::HideToTray()
{
    // Without a tray, a hidden window could not be brought back by the user, so it is only
    // minimized.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
    // The balloon is shown only while this flag is set. It is cleared right after, so later hides
    // are silent.
    if (m_firstHide) {
        TrayIcon->showMessage(windowTitle(),
                              NamedText("sNoticeOnMinimize2",
                                        "To restore Task Scheduler click double on the Scheduler "
                                        "application icon in the system tray."),
                              QSystemTrayIcon::Information, 3000);
        m_firstHide = false;
    }
}

void TfmSchedulerMain::changeEvent(QEvent *event)
{
    TfmBase::changeEvent(event);
    // Lets only a change to the minimized state through. Without a tray, the window stays
    // minimized in the ordinary way.
    if (event->type() != QEvent::WindowStateChange || !isMinimized()
        || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (m_engine && m_engine->Options().NoticeOnMinimize) {
        ShowInfo(NamedText("sNoticeOnMinimize1",
                           "Task Scheduler will be minimized to the system tray.")
                 + QStringLiteral("\r\n")
                 + NamedText("sNoticeOnMinimize2",
                             "To restore Task Scheduler click double on the Scheduler "
                             "application icon in the system tray."));
        // Cleared in the engine's options after the notice was shown, so the next minimize passes
        // without it.
        m_engine->Options().NoticeOnMinimize = false;
    }
    // Queued, so the window is hidden only after Qt has finished the state change that is being
    // handled here.
    QMetaObject::invokeMethod(this, [this] { HideToTray(); }, Qt::QueuedConnection);
}

void TfmSchedulerMain::Exit()
{
    // Tells closeEvent that the user wants to quit. Without the flag, closing the window only
    // hides it.
    m_exit = true;
    close();
}

// Returns true when quitting may go on, not when tasks were stopped: it is also true if nothing
// runs or the user lets the runs finish. Without a connection the count is 0 and no question is
// asked.
bool TfmSchedulerMain::StopRunningTasks()
{
    const int count = m_engine && m_engine->Connected() ? m_engine->ActiveTaskCount() : 0;
    if (count == 0)
        return true;
    // The scheduler finishes a run whoever started it: stopping it is the user's choice, and
    // the default is the answer that loses nothing (Quit; Escape is Cancel).
    const int answer = MessageDlgButtons(
        FormatNamedText(QStringLiteral("sStopActiveTasksQuestion"),
                        QStringLiteral("%d task(s) are executing this moment.\r\nThe scheduler "
                                       "finishes them after the agent quits. Do you want to "
                                       "stop them instead?"),
                        {count}),
        mtConfirmation,
        {NamedText("sStopAndQuit", "Stop and quit"), NamedText("sQuitOnly", "Quit"),
         NamedText("sCancelQuit", "Cancel")},
        {rtaStopAndQuit, rtaQuit, rtaCancel}, 1);
    switch (answer) {
    case rtaStopAndQuit:
        StopAll();
        return true;
    case rtaQuit:
        return true;
    // Cancel, and any other answer, keeps the agent open.
    default:
        return false;
    }
}

// Goes through the task list the engine already holds, but asks for each task's activity anew, so
// only tasks that are running now are aborted. A failure in the middle leaves the remaining tasks
// untouched and goes to the caller.
void TfmSchedulerMain::StopAll()
{
    if (!Available())
        return;
    TInterprocTaskList &tasks = m_engine->Tasks();
    for (int i = 0; i < tasks.Count(); ++i) {
        const QString name = tasks.Items(i)->Schedule()->Name;
        const auto activity = m_engine->GetTaskActivity(name);
        if (activity && activity->Started)
            m_engine->AbortTask(name);
    }
}

// Decides between three cases. The end of the session closes at once, an ordinary close only hides
// the window, and Exit asks about running tasks and then for confirmation.
void TfmSchedulerMain::closeEvent(QCloseEvent *event)
{
    bool allow = true;
    if (m_endingSession) {
        allow = true;
    } else if (!m_exit) {
        allow = false;
        HideToTray();
    } else {
        // If a call in here throws, Guard shows the failure and allow keeps its value, which is
        // true until an answer says otherwise. A failing service therefore does not stop the user
        // from quitting.
        Guard([&] {
            if (m_engine && !StopRunningTasks()) {
                allow = false;
                return;
            }
            if (m_engine && m_engine->Options().ConfirmExit) {
                // Decides what the check box in the question means. If the agent already starts at
                // logon, the box offers to drop this question in future; if not, it offers to
                // register the agent for logon.
                const bool registered = IsAgentRunAtLogon();
                bool checked = false;
                QString question =
                    FormatNamedText(QStringLiteral("sQuitAppFmt"),
                                    QStringLiteral("Are you sure you wish to quit %s?"),
                                    {TSchedulerAgentAppConsts::Instance().GetTitle()});
                // What becomes of the tasks, as the service says how it was started.
                if (Available()) {
                    TServiceManager manager(m_engine->Bus());
                    manager.Open();
                    const QString note = AgentExitNote(m_engine->GetStartMode(),
                                                       manager.HasManager(), SchedulerUnitFile());
                    if (!note.isEmpty())
                        question += QStringLiteral("\r\n\r\n") + note;
                }
                const QString box = registered
                    ? NamedText("sQuitWoQuestions", "Quit without confirmation")
                    : aRunAtStartup->text();
                allow = MessageCheckDlg(question, mtConfirmation, mbYesNo, checked, box) == mrYes;
                // The box counts only when the user answered Yes. For a registered agent a ticked
                // box turns ConfirmExit off, and the next exit skips the question.
                if (allow && registered)
                    m_engine->Options().ConfirmExit = !checked;
                else if (allow && checked)
                    SetAgentRunAtLogon(true);
            }
        });
    }
    // Both flags apply to one close only. If m_exit stayed set after a cancelled exit, the next
    // click on the close button would try to quit instead of hiding the window.
    m_exit = false;
    m_endingSession = false;
    if (allow) {
        // The tray icon goes before the signal is sent. Closed is emitted only when the close is
        // accepted, so hiding to the tray does not trigger it.
        TrayIcon->hide();
        event->accept();
        emit Closed();
    } else {
        event->ignore();
    }
}

void TfmSchedulerMain::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the main window (as it would a dialog).
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    TfmBase::keyPressEvent(event);
}

bool TfmSchedulerMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event is passed on to the base class, so the tree still handles its own
    // resize.
    if (watched == tlTasks && event->type() == QEvent::Resize)
        PlaceUnavailablePanel();
    return TfmBase::eventFilter(watched, event);
}

// Sizes the panel and centres it over the task list. A visible hint is first given a fixed width
// between 280 and 560: a list 760 wide gives 560, one of 400 gives 340 and one of 300 gives 280.
// isVisibleTo is used because it also answers while the panel itself is hidden.
void TfmSchedulerMain::PlaceUnavailablePanel()
{
    // A hint wraps within the list's width (less a margin), not on one long line.
    if (laUnavailableHint->isVisibleTo(paServiceUnavailable))
        laUnavailableHint->setFixedWidth(std::max(280, std::min(560, tlTasks->width() - 60)));
    if (Available() && laUnavailableHint->isVisibleTo(paServiceUnavailable))
        laUnavailableHint->hide();   // connected now: the hint has done its work
    // Read after the hint's width or visibility was settled, since both change the height needed.
    // The panel is never smaller than 320 by 80; in a list 760 wide, a panel of 320 starts at x =
    // 220.
    const QSize size = paServiceUnavailable->sizeHint().expandedTo(QSize(320, 80));
    paServiceUnavailable->setGeometry(QRect(QPoint((tlTasks->width() - size.width()) / 2,
                                                   (tlTasks->height() - size.height()) / 2),
                                            size));
    paServiceUnavailable->raise();
}

} // namespace Sched
