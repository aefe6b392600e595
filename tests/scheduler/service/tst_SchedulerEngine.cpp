#include "tests/support/scheduler/ServiceFixture.h"
#include "tests/scheduler/common/TimeZone.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/SystemFunx.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerTypes.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "scheduler/common/TaskClasses.h"
#include "scheduler/service/Scheduler.h"
#include "scheduler/service/SchedulerEngine.h"
#include "scheduler/service/ServiceProgram.h"
#include "scheduler/service/TaskStorage.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Sched;
using servicetest::Sql;
using testsupport::WaitFor;

namespace {

std::unique_ptr<TTask> DailyTask(const QString &name, const QString &project)
{
    auto task = std::make_unique<TTask>();
    task->Schedule()->Name = name;
    task->Schedule()->RepeatPeriod = rpDay;
    task->Schedule()->StartDate = EncodeDateTime(2024, 1, 1);
    task->Schedule()->ExecuteTime = EncodeDateTime(2000, 1, 1, 3, 0, 0, 0);
    task->Action()->ToolID = 4;
    task->Action()->ProjectFile = project;
    return task;
}

/// The scheduler's folders under a temporary home for one test.
struct THome
{
    QTemporaryDir Dir;
    THome() { qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8()); }
    ~THome() { qunsetenv("XDG_CONFIG_HOME"); }
};

QByteArray Read(const QString &path)
{
    return testsupport::FileContents(path);
}

qint64 UtcOf(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

/// A clock of the test's own for an engine: installed while the engine's loop is stopped (the
/// next Open starts it on this clock); counts the clock readings of the loop's passes.
struct TTestClock
{
    std::atomic<qint64> Now{0};
    std::atomic<int> LoopReads{0};
    const std::thread::id Main = std::this_thread::get_id();

    explicit TTestClock(const char *iso) : Now(UtcOf(iso)) {}
    void Install(TSchedulerEngine &engine)
    {
        engine.SetActive(false);
        engine.Scheduler()->Clock = [this] {
            if (std::this_thread::get_id() != Main)
                ++LoopReads;
            return Now.load();
        };
    }
    /// Waits until the loop has made a pass on the present value.
    bool Pass()
    {
        const int seen = LoopReads;
        return WaitFor([&] { return LoopReads > seen + 1; }, 10000);
    }
};

} // namespace

TEST(SchedulerEngine, OptionsOfAnOlderVersionOnceAndTheAgentsOptionsNeverOverwritten)
{
    THome home;
    // An older version's settings name a data folder that holds its task database.
    const QString oldFolder = home.Dir.filePath(QStringLiteral("old data"));
    {
        TTaskStorage old;
        old.Open(oldFolder);
        old.AddTask(DailyTask(QStringLiteral("legacy"), QStringLiteral("/p/l.xml")).get());
    }
    const QByteArray oldBytes = Read(TTaskStorage::DatabaseFileName(oldFolder));
    servicetest::WriteOlderSchedulerSettings(
        {{"ConfirmExit", QStringLiteral("False")}, {"DataDir", oldFolder + QLatin1Char('/')}});
    const QString config = TSchedulerXmlOptions::OptionsFileName();
    ASSERT_FALSE(QFile::exists(config));
    {
        TSchedulerEngine engine;
        engine.Open();
        EXPECT_FALSE(engine.Options()->ConfirmExit);
        // The database is copied into the current data folder; the old one stays as it was.
        EXPECT_EQ(engine.Options()->DataDir, TSchedulerXmlOptions::DefaultDataDir());
        EXPECT_TRUE(engine.FindTask(QStringLiteral("legacy")));
        engine.AddTask(DailyTask(QStringLiteral("new"), QStringLiteral("/p/n.xml")));
        engine.Close();
    }
    EXPECT_EQ(Read(TTaskStorage::DatabaseFileName(oldFolder)), oldBytes);
    EXPECT_EQ(Sql(TTaskStorage::DatabaseFileName(TSchedulerXmlOptions::DefaultDataDir()),
                  QStringLiteral("select name from task order by name")),
              QStringLiteral("legacy\nnew"));
    {
        TSchedulerXmlOptions written;
        written.LoadFromFile(config);
        EXPECT_FALSE(written.ConfirmExit);
    }

    // The agent's options: the engine reads them and never writes over them.
    const QString agentFolder = home.Dir.filePath(QStringLiteral("agent data/"));
    {
        TSchedulerXmlOptions agent;
        agent.DataDir = agentFolder;
        agent.MaxLogItems = 7;
        agent.SaveToFile(config);
    }
    QByteArray agentBytes;
    {
        TSchedulerEngine engine;
        engine.Open();
        EXPECT_EQ(engine.TaskCount(), 0);
        EXPECT_EQ(engine.Options()->MaxLogItems, 7);
        // The agent changes its options while the service runs.
        TSchedulerXmlOptions agent;
        agent.LoadFromFile(config);
        agent.MaxLogItems = 9;
        agent.SaveToFile(config);
        agentBytes = Read(config);
        engine.Close();
    }
    EXPECT_TRUE(QFile::exists(TTaskStorage::DatabaseFileName(agentFolder)));
    EXPECT_EQ(Read(config), agentBytes);
}

TEST(SchedulerEngine, FailedWritesLeaveTasksAndTimetablesAsTheyWere)
{
    THome home;
    TSchedulerEngine engine;
    engine.Open();
    engine.AddTask(DailyTask(QStringLiteral("kept"), QStringLiteral("/p/kept.xml")));
    const QString db = TTaskStorage::DatabaseFileName(engine.Options()->DataDir);
    // Another program makes every change of the task table fail.
    ASSERT_EQ(Sql(db, QStringLiteral(
                          "create trigger no_insert before insert on task begin "
                          "select raise(abort, 'refused by the test'); end;"
                          "create trigger no_update before update on task begin "
                          "select raise(abort, 'refused by the test'); end;"
                          "create trigger no_delete before delete on task begin "
                          "select raise(abort, 'refused by the test'); end;")),
              QString());

    struct Case { const char *what; std::function<void()> change; };
    const Case cases[] = {
        {"add", [&] { engine.AddTask(DailyTask(QStringLiteral("new"), QStringLiteral("/p/n"))); }},
        {"update", [&] {
             engine.UpdateTask(DailyTask(QStringLiteral("kept"), QStringLiteral("/p/changed")));
         }},
        {"delete", [&] { engine.DeleteTask(QStringLiteral("kept")); }},
    };
    for (const Case &c : cases) {
        const QString message = testsupport::MessageOf(c.change);
        EXPECT_TRUE(message.contains(QLatin1String("refused by the test")))
            << c.what << ": " << message.toStdString();
        EXPECT_EQ(engine.TaskCount(), 1) << c.what;
        EXPECT_EQ(engine.Scheduler()->TaskCount(), 1) << c.what;
        EXPECT_FALSE(engine.FindTask(QStringLiteral("new"))) << c.what;
        const TTask *kept = engine.FindTask(QStringLiteral("kept"));
        ASSERT_TRUE(kept) << c.what;
        EXPECT_EQ(kept->Action()->ProjectFile, QStringLiteral("/p/kept.xml")) << c.what;
        EXPECT_EQ(engine.Scheduler()->IndexOfTask(QStringLiteral("kept")), 0) << c.what;
    }
    engine.Close();
    EXPECT_EQ(Sql(db, QStringLiteral("select name, app_project from task")),
              QStringLiteral("kept|/p/kept.xml"));
}

TEST(ServiceProgram, ModeComesFromTheExactArguments)
{
    struct Case { QStringList args; TServiceMode mode; };
    const Case cases[] = {
        {{}, TServiceMode::Service},
        {{QStringLiteral("-c")}, TServiceMode::Console},
        {{QStringLiteral("-C")}, TServiceMode::Service},
        {{QStringLiteral("-c"), QStringLiteral("x")}, TServiceMode::Service},
        {{QStringLiteral("--automation")}, TServiceMode::Automation},
        {{QStringLiteral("--automation"), QStringLiteral("-c")}, TServiceMode::Service},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServiceModeOf(c.args), c.mode) << c.args.join(u' ').toStdString();
}

TEST(SchedulerEngine, ARunKeepsItsTaskWhenTheTaskIsUpdatedOrDeleted)
{
    THome home;
    servicetest::TServiceFixture fx;   // the demo database and project
    RegisterSchedulerProducts();
    const QString slow = servicetest::SlowProject(fx.DemoDir(), 20000000);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(fx.DemoDir());   // the project's relative paths
    {
        TSchedulerEngine engine;
        engine.Open();
        QStringList statuses;
        engine.OnTaskStatusChanged = [&](const QString &name) { statuses << name; };
        const QString updated = QStringLiteral("updated"), deleted = QStringLiteral("deleted");
        for (const QString &name : {updated, deleted}) {
            engine.AddTask(DailyTask(name, slow));
            engine.RunTask(name);
        }
        ASSERT_EQ(engine.RunningTaskCount(), 2);
        (void)WaitFor([] { return false; }, 1500);   // both exports under way
        engine.UpdateTask(DailyTask(updated, QStringLiteral("/p/other.xml")));
        engine.ClearHistory(updated);   // the run in progress stays on record
        engine.DeleteTask(deleted);
        EXPECT_TRUE(engine.FindTask(updated)->Activity()->Started);
        EXPECT_EQ(testsupport::MessageOf([&] { engine.RunTask(updated); }),
                  QStringLiteral("RunTask: updated task is already started!"));
        engine.StopAllTasks();
        EXPECT_TRUE(WaitFor([&] { return engine.RunningTaskCount() == 0; }, 60000));

        // The finish of the updated task lands on its new object and in its history.
        const TTask *task = engine.FindTask(updated);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->Action()->ProjectFile, QStringLiteral("/p/other.xml"));
        EXPECT_FALSE(task->Activity()->Started);
        EXPECT_EQ(task->Activity()->LastRunResult, trAbort);
        TTaskHistoryCollection history;
        engine.GetTaskHistory(updated, 0, history);
        ASSERT_EQ(history.Count(), 1);
        EXPECT_EQ(history.Items(0)->ExecResult, trAbort);
        // Updated again once it has run: its last run stays (the task's runs are not its
        // settings).
        const double lastRun = task->Activity()->LastRun;
        EXPECT_NE(lastRun, MinDateTime);
        engine.UpdateTask(DailyTask(updated, QStringLiteral("/p/third.xml")));
        EXPECT_EQ(engine.FindTask(updated)->Activity()->LastRun, lastRun);
        EXPECT_EQ(engine.FindTask(updated)->Activity()->LastRunResult, trAbort);
        // A run by hand is no start of the timetable: it holds no start back.
        EXPECT_EQ(engine.FindTask(updated)->Schedule()->LastStart(), MinDateTime);
        // The deleted task's finish is handled and leaves nothing behind.
        EXPECT_FALSE(engine.FindTask(deleted));
        EXPECT_EQ(statuses.count(updated), 2);
        EXPECT_EQ(statuses.count(deleted), 2);
        const QString db = TTaskStorage::DatabaseFileName(engine.Options()->DataDir);
        engine.Close();
        EXPECT_EQ(Sql(db, QStringLiteral("select task_name, resultcode from task_log")),
                  QStringLiteral("updated|4"));
    }
    QDir::setCurrent(previous);
}

// A start the loop hands over is on record with its task: the service started again, in a zone
// far west or on a clock put right after it was a year ahead, makes every start but that one;
// an edit keeps it and its new time comes as the timetable says; the last run shows as it was
// stored, also ahead of the clock. Each case runs one start on a clock of its own (the run
// fails at once: no project), then opens a new engine on the later clock.
TEST(SchedulerEngine, StartedAgainItMakesEveryStartButTheOneMadeBefore)
{
    RegisterSchedulerProducts();
    struct Case
    {
        const char *what;
        TSchedulerTaskRepeatPeriod period;
        const char *zone, *before, *at;   ///< the first service: its zone, the task added, the start
        int editHour;                     ///< the daily time after an edit at `later`, or -1
        const char *zone2, *later;        ///< the service started again: its zone and clock
        const char *next;                 ///< its Next Run there
    };
    const Case cases[] = {
        {"daily, an hour west the same day", rpDay, "Europe/Berlin",
         "2024-01-15T09:59:59.500+01:00", "2024-01-15T10:00:00.050+01:00", -1, "Europe/London",
         "2024-01-15T09:31:00+00:00", "2024-01-16 10:00:00"},
        {"every minute, six hours west", rpMinute, "Europe/Berlin",
         "2024-01-15T15:59:59.500+01:00", "2024-01-15T16:00:00.050+01:00", -1,
         "America/New_York", "2024-01-15T10:00:30-05:00", "2024-01-15 10:01:00"},
        {"hourly, six hours west", rpHour, "Europe/Berlin", "2024-01-15T15:59:59.500+01:00",
         "2024-01-15T16:00:00.050+01:00", -1, "America/New_York", "2024-01-15T10:00:30-05:00",
         "2024-01-15 11:00:00"},
        {"daily, run a year ahead, the clock put right", rpDay, "Europe/Berlin",
         "2025-01-15T09:59:59.500+01:00", "2025-01-15T10:00:00.050+01:00", -1, "Europe/Berlin",
         "2024-01-15T09:00:00+01:00", "2024-01-15 10:00:00"},
        {"daily, run at 10:00 and edited to 12:00", rpDay, "Europe/Berlin",
         "2024-01-15T09:59:59.500+01:00", "2024-01-15T10:00:00.050+01:00", 12, "Europe/Berlin",
         "2024-01-15T10:30:00+01:00", "2024-01-15 12:00:00"},
    };
    const QString name = QStringLiteral("task");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        THome home;
        TZone zone(c.zone);
        const QString project = home.Dir.filePath(QStringLiteral("none.xml"));
        const auto task = [&](int hour) {
            auto t = DailyTask(name, project);
            t->Schedule()->RepeatPeriod = c.period;
            t->Schedule()->ExecuteTime = EncodeDateTime(2000, 1, 1, hour, 0);
            return t;
        };
        double lastRun = MinDateTime;
        {
            TTestClock clock(c.before);
            TSchedulerEngine engine;
            clock.Install(engine);
            engine.Open();
            engine.AddTask(task(10));
            ASSERT_TRUE(clock.Pass());
            clock.Now = UtcOf(c.at);
            ASSERT_TRUE(WaitFor([&] {
                return engine.RunningTaskCount() == 0
                    && engine.FindTask(name)->Activity()->LastRunResult != trNone;
            }));
            lastRun = engine.FindTask(name)->Activity()->LastRun;
            EXPECT_EQ(DateTimeText(lastRun).toStdString(),
                      DateTimeText(DateTimeFromUtcMs(UtcOf(c.at))).toStdString());
            if (c.editHour >= 0) {
                clock.Now = UtcOf(c.later);
                engine.UpdateTask(task(c.editHour));
                EXPECT_EQ(DateTimeText(engine.GetTaskActivity(name)->NextRunDate).toStdString(),
                          c.next);
            }
            engine.Close();
        }
        TZone::Set(c.zone2);
        TTestClock clock(c.later);
        TSchedulerEngine engine;
        clock.Install(engine);
        engine.Open();
        const TTaskActivity *activity = engine.GetTaskActivity(name);
        ASSERT_TRUE(activity);
        EXPECT_EQ(DateTimeText(activity->NextRunDate).toStdString(), c.next);
        EXPECT_EQ(activity->LastRun, lastRun);
        engine.Close();
    }
}

// A recurring task whose end date comes before its next start has no next run, as a run-once
// task whose time has passed: the same after the service starts again and while it is paused.
TEST(SchedulerEngine, ATaskPastItsEndDateHasNoNextRun)
{
    THome home;
    struct Case { const char *name; TSchedulerTaskRepeatPeriod period; double until; double next; };
    const Case cases[] = {
        {"daily until today", rpDay, EncodeDateTime(2026, 12, 28), NeverDate},
        {"every minute until today", rpMinute, EncodeDateTime(2026, 12, 28), NeverDate},
        {"daily until tomorrow", rpDay, EncodeDateTime(2026, 12, 29),
         EncodeDateTime(2026, 12, 28, 11, 15, 18)},
    };
    const auto check = [&](TSchedulerEngine &engine, const char *when) {
        for (const Case &c : cases) {
            const TTaskActivity *activity = engine.GetTaskActivity(QLatin1String(c.name));
            ASSERT_TRUE(activity) << c.name;
            EXPECT_EQ(activity->NextRunDate, c.next) << c.name << ", " << when;
        }
    };
    TTestClock clock("2026-12-28T10:00:00+01:00");
    {
        TSchedulerEngine engine;
        clock.Install(engine);
        engine.Open();
        for (const Case &c : cases) {
            auto task = DailyTask(QLatin1String(c.name), QStringLiteral("/p/p.xml"));
            task->Schedule()->RepeatPeriod = c.period;
            task->Schedule()->ExecuteTime = EncodeDateTime(2000, 1, 1, 11, 15, 18);
            task->Schedule()->FinishByDate = true;
            task->Schedule()->FinishDate = c.until;
            engine.AddTask(std::move(task));
        }
        check(engine, "added");
        engine.Close();
    }
    TSchedulerEngine engine;
    clock.Install(engine);
    engine.Open();
    check(engine, "started again");
    engine.SetActive(false);
    check(engine, "paused");
    engine.Close();
}
