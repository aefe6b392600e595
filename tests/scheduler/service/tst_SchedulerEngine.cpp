#include "tests/support/scheduler/ServiceFixture.h"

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

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        EXPECT_EQ(engine.FindTask(updated)->Schedule()->LastStart(), lastRun);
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
