// The agent's rules that do not need a service: action states, captions, date categories,
// free task names, the product list, run at logon.

#include "scheduler/agent/NewTaskEngine.h"
#include "scheduler/agent/RunAtLogon.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/SchedulerMainF.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerDates.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Sched;

// Each row feeds one input to MainActionStates and states the nine results expected. The "not
// available" row also carries a task, a count of 3 and a true last flag, yet only ConnectVisible
// comes out true: without the service, nothing else in the input counts.
TEST(AgentRules, ActionStates)
{
    struct Case
    {
        // Printed with a failed comparison, as the loop below gives no other hint of the row.
        const char *what;
        TMainActionInput in;
        TMainActionStates want;
    };
    //                                   connect add  pause edit run  del  stop clear view
    const Case cases[] = {
        {"not available", {false, true, tsiIdle, 3, true},
         {true, false, false, false, false, false, false, false, false}},
        {"no task", {true, false, -1, 0, false},
         {false, true, true, false, false, false, false, false, false}},
        {"idle task", {true, true, tsiIdle, 0, false},
         {false, true, true, true, true, true, false, false, false}},
        {"disabled task", {true, true, tsiDisabled, 0, false},
         {false, true, true, true, true, true, false, false, false}},
        {"running task", {true, true, tsiRunning, 2, false},
         {false, true, true, false, false, false, true, true, false}},
        {"history row", {true, true, tsiExpired, 1, true},
         {false, true, true, true, true, true, false, true, true}},
    };
    for (const Case &c : cases) {
        const TMainActionStates s = MainActionStates(c.in);
        // Both arrays must list the states in the same order, as they are compared by index and a
        // failure prints just that index: "running task #6" means AbortTask. A new state has to go
        // into both arrays and into the loop bound, or it is left unchecked.
        const bool got[] = {s.ConnectVisible, s.AddTask, s.Pause, s.EditTask, s.RunTask,
                            s.DeleteTask, s.AbortTask, s.ClearTaskLog, s.ViewActivityLog};
        const bool want[] = {c.want.ConnectVisible, c.want.AddTask, c.want.Pause,
                             c.want.EditTask, c.want.RunTask, c.want.DeleteTask,
                             c.want.AbortTask, c.want.ClearTaskLog, c.want.ViewActivityLog};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got[i], want[i]) << c.what << " #" << i;
    }
}

TEST(AgentRules, CaptionsAndDateCategories)
{
    struct C { bool server, started, paused, service; const char *caption; };
    // The rows fix the precedence. The caption is "(Stopped)" unless both server and started are
    // true, even when paused is set (second row), and "(paused)" wins over "(service mode)" when
    // both apply (third row).
    for (C c : {C{false, false, false, false, "Norvalis Task Scheduler Agent (Stopped)"},
                C{true, false, true, false, "Norvalis Task Scheduler Agent (Stopped)"},
                C{true, true, true, true, "Norvalis Task Scheduler Agent (paused)"},
                C{true, true, false, true, "Norvalis Task Scheduler Agent (service mode)"},
                C{true, true, false, false, "Norvalis Task Scheduler Agent"}})
        EXPECT_EQ(AgentCaption(c.server, c.started, c.paused, c.service),
                  QLatin1String(c.caption));

    struct D { const char *what; double start, now; TActivityCategory category; };
    const double wed = EncodeDateTime(2024, 6, 12, 10);   // a Wednesday
    // The nearest category wins, with weeks starting on Monday. Seen from Wednesday 12 June,
    // Monday the 10th is still acLastWeek, while Sunday the 9th falls through to acLastMonth,
    // which here means the same calendar month; 31 May is only 12 days back but already acOlder.
    // 30 December and 2 January share a Monday-based week and still give acOlder, whereas the
    // yesterday rule does reach across the year's end.
    const D dates[] = {
        {"later today", EncodeDateTime(2024, 6, 12, 18), wed, acToday},
        {"tomorrow (a clock set back)", EncodeDateTime(2024, 6, 13, 1), wed, acToday},
        {"this morning", EncodeDateTime(2024, 6, 12, 0, 0, 1), wed, acToday},
        {"yesterday", EncodeDateTime(2024, 6, 11, 23, 59), wed, acYesterday},
        {"Monday of this week", EncodeDateTime(2024, 6, 10, 8), wed, acLastWeek},
        {"Sunday before", EncodeDateTime(2024, 6, 9, 8), wed, acLastMonth},
        {"first of the month", EncodeDateTime(2024, 6, 1), wed, acLastMonth},
        {"last month", EncodeDateTime(2024, 5, 31), wed, acOlder},
        {"December seen in January", EncodeDateTime(2024, 12, 30, 9),
         EncodeDateTime(2025, 1, 2, 9), acOlder},
        {"New Year's Eve seen on New Year's Day", EncodeDateTime(2024, 12, 31, 9),
         EncodeDateTime(2025, 1, 1, 9), acYesterday},
    };
    for (const D &d : dates)
        EXPECT_EQ(ActivityCategoryOf(d.start, d.now), d.category) << d.what;
    // All three marker values must read as N\A (one backslash; the second is C++ escaping).
    for (double none : {MinDateTime, NeverDate, NoNextRun})
        EXPECT_EQ(AgentDateTimeText(none), QStringLiteral("N\\A")) << none;
    // The counterpart: an ordinary date must not be turned into N\A, which the loop above alone
    // would not notice.
    EXPECT_NE(AgentDateTimeText(EncodeDateTime(2024, 6, 12, 10)), QStringLiteral("N\\A"));
}

TEST(AgentRules, FreeNewTaskNamesAndStatusText)
{
    TInterprocTaskList tasks;
    // With an empty list the plain name is free, so no number is added.
    EXPECT_EQ(FreeNewTaskName(tasks), QStringLiteral("New task"));
    for (const char *name : {"New task", "New task1", "new task2", "New task 2"}) {
        auto task = std::make_unique<TInterprocTask>();
        task->Schedule()->Name = QLatin1String(name);
        tasks.Add(std::move(task));
    }
    // "New task" and "New task1" are taken, so the count goes on to 2. Neither "new task2" nor
    // "New task 2" blocks the result: a name counts as taken only when it matches in case and
    // spacing.
    EXPECT_EQ(FreeNewTaskName(tasks), QStringLiteral("New task2"));

    const QString fifty(50, QLatin1Char('x'));
    EXPECT_EQ(BrowseStatusText(QStringLiteral("  /srv/data  ")), QStringLiteral("/srv/data"));
    // Exactly 50 characters is the longest text shown unchanged; the 51st is replaced by three
    // dots, so the cut text is 53 characters long.
    EXPECT_EQ(BrowseStatusText(fifty), fifty);
    EXPECT_EQ(BrowseStatusText(fifty + QLatin1Char('y')), fifty + QStringLiteral("..."));
}

TEST(AgentRules, ProductsInRegistrationOrder)
{
    RegisterAgentProducts();
    QList<int> ids;
    // The enumerator is read by index to check the order as well as the content. The whole list is
    // compared, so a missing, extra or repeated entry fails; 40 is expected twice, which means
    // that ids are not unique.
    for (int i = 0; i < TAppEnumerator::Count(); ++i)
        ids << TAppEnumerator::Items(i)->GetProductId();
    // The scheduler, the export program, the migration products, the agent, the three
    // editions, the partner edition.
    EXPECT_EQ(ids, (QList<int>{3, 4, 1, 2, 305, 40, 40, 100, 1000}));
    EXPECT_FALSE(TAppEnumerator::FindById(305)->GetProductFlag());
    EXPECT_EQ(TAppEnumerator::GetTitleById(1000), QStringLiteral("Vexmoor"));
    EXPECT_EQ(TAppEnumerator::FindById(1000)->GetCompany().GetFolderName(),
              QStringLiteral("Quorlane"));
}

TEST(AgentRules, RunAtLogon)
{
    QTemporaryDir config;
    // The autostart folder is looked up below this variable, so it must be set before the first
    // call that needs the path. The test then works in the temporary folder and leaves the user's
    // own autostart entries alone.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString name = QStringLiteral("Norvalis Task Scheduler");
    // The space, dollar sign, quotes and percent sign each need special treatment in an Exec line,
    // so this one path exercises all of them.
    const QString program = QStringLiteral("/opt/Norvalis Agent/bin/Nv$Agent \"x\"%1");
    const QString file = RunAtLogonFile(name);
    EXPECT_EQ(file, config.path() + QStringLiteral("/autostart/Norvalis Task Scheduler.desktop"));
    EXPECT_FALSE(IsRunAtLogon(name, program));
    SetRunAtLogon(name, program, false);   // off without an entry: nothing happens
    EXPECT_FALSE(QFile::exists(file));

    SetRunAtLogon(name, program, true);
    // Reading back has to undo the quoting and escaping that writing applied, or the path would
    // not equal the one passed in.
    EXPECT_TRUE(IsRunAtLogon(name, program));
    EXPECT_FALSE(IsRunAtLogon(name, program.toLower()));   // compared exactly
    const QByteArray text = testsupport::FileContents(file);
    // Without the C++ escaping the file holds two backslashes before the dollar sign and before
    // each inner quote: one for quoting the argument, doubled because backslash is itself an
    // escape character in desktop entry values. The percent sign is doubled so that %1 is not read
    // as a field code.
    EXPECT_TRUE(text.contains("Exec=\"/opt/Norvalis Agent/bin/Nv\\\\$Agent \\\\\"x\\\\\"%%1\"\n"))
        << text.constData();
    const auto valid = testsupport::Run(QStringLiteral("desktop-file-validate"), {file});
    EXPECT_EQ(valid.ExitCode, 0) << valid.Out.constData() << valid.Err.constData();
    // The validator can print hints and still exit with 0, so its output must be empty too.
    EXPECT_EQ(valid.Out + valid.Err, QByteArray()) << "hints or warnings";

    // An older entry with the bare path is recognised; Hidden=true counts as off.
    struct Entry { QByteArray text; bool on; };
    // The last two entries are off for other reasons: an Exec line outside the [Desktop Entry]
    // group does not count, and an added argument makes the command differ from the bare program
    // path.
    for (const Entry &e : {Entry{"[Desktop Entry]\nType=Application\nName=x\n"
                                 "Exec=/usr/bin/NvAgent\n", true},
                           Entry{"[Desktop Entry]\nExec=/usr/bin/NvAgent\nHidden=true\n", false},
                           Entry{"[Other]\nExec=/usr/bin/NvAgent\n", false},
                           Entry{"[Desktop Entry]\nExec=/usr/bin/NvAgent --x\n", false}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(e.text);
        // Closing flushes the text to disk before IsRunAtLogon opens the same file by its name.
        f.close();
        EXPECT_EQ(IsRunAtLogon(name, QStringLiteral("/usr/bin/NvAgent")), e.on)
            << e.text.constData();
    }
    // Switching off deletes the file instead of marking it hidden, and does so although the entry
    // left by the loop names another program.
    SetRunAtLogon(name, program, false);
    EXPECT_FALSE(QFile::exists(file));
    // The environment belongs to the whole process, so later tests must not inherit a path to the
    // folder that is deleted here.
    qunsetenv("XDG_CONFIG_HOME");
}

// The exit question says what becomes of the tasks as the service says how it was started,
// never by guessing from the session manager.
TEST(AgentRules, ExitNoteByTheServicesStartMode)
{
    struct Case
    {
        const char *mode;
        bool manager;
        const char *unitFile;
        const char *start;    ///< the note's beginning; nullptr: no note
        const char *copied;   ///< the copy command's part; nullptr: no commands
    };
    const char *const lasting = "The scheduler runs on its own: scheduled tasks go on running "
                                "after the agent quits.";
    const char *const started = "The scheduler was started for the agent: it goes on running "
                                "while a task has a start ahead, but only until you log out";
    // The start mode alone picks the opening sentence. The commands need both "automation" and a
    // manager, as the fourth and fifth rows show; with no unit file path, the copy command falls
    // back to the bare unit name.
    const Case cases[] = {
        {"service", true, "/b/NorvalisScheduler.service", lasting, nullptr},
        {"console", true, "/b/NorvalisScheduler.service", lasting, nullptr},
        {"console", false, "", lasting, nullptr},
        {"automation", false, "/b/NorvalisScheduler.service", started, nullptr},
        {"automation", true, "/b/NorvalisScheduler.service", started,
         "copy\r\n    /b/NorvalisScheduler.service\r\ninto"},
        {"automation", true, "", started, "copy\r\n    NorvalisScheduler.service\r\ninto"},
        {"", true, "", nullptr, nullptr},   // a service that does not say
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.mode) + (c.manager ? " with" : " without")
            + " a manager";
        const QString note =
            AgentExitNote(QLatin1String(c.mode), c.manager, QLatin1String(c.unitFile));
        // The unknown mode must give an empty note; the continue also keeps the null start out of
        // the checks below.
        if (!c.start) {
            EXPECT_EQ(note, QString()) << what;
            continue;
        }
        EXPECT_TRUE(note.startsWith(QLatin1String(c.start))) << what << ": " << note.toStdString();
        // Compared with a bool so that it works both ways: the command must be there when copied
        // is set and must be absent when it is null.
        EXPECT_EQ(note.contains(QStringLiteral("systemctl --user enable --now "
                                               "NorvalisScheduler.service")),
                  c.copied != nullptr)
            << what;
        if (c.copied) {
            EXPECT_TRUE(note.contains(QLatin1String(c.copied))) << what << note.toStdString();
        }
        EXPECT_FALSE(note.contains(QStringLiteral("will not run"))) << what;
    }
}
