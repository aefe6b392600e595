/*
 * Runs the scheduler service as a real process on the fixture's bus and checks what task runs
 * leave behind: exported files, history rows, logs and the task database. Each test starts the
 * service with -c, waits for its bus name and drives it through a proxy, while a TSubscriber
 * counts the status messages of each task. A run gives one message at its start and one at its
 * end, so the tests wait for a count of two and create the subscriber before any run. Results are
 * then read through the bus with LastRun or straight from the database with Sql.
 */
#include "tests/support/scheduler/ServiceFixture.h"

#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerDates.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace servicetest;
using testsupport::WaitFor;
using namespace Sched;

namespace {

/// The newest history row of a task, read through the bus.
TTaskHistory *LastRun(OrgOrrivaneINorvalisSchedulerCOMServerInterface &proxy,
                      const QString &name, TInterprocTaskHistory &row)
{
    // value() blocks until the reply is there and gives an empty string for an error reply, so a
    // failed call ends in nullptr just like a task without runs.
    const QStringList items = SplitInterprocList(proxy.GetTaskHistory(name, 1).value());
    if (items.size() != 1)
        return nullptr;
    // The returned pointer is obtained from the caller's row, which has to stay alive for as long
    // as the pointer is used.
    InterprocTextToObject(items[0], row);
    return row.History();
}

// Customers are compared cell by cell, a NULL city counting as an empty field; the other two
// tables only by size. A table of n rows must give n + 1 records, the extra one being the header.
const char *const DemoCsvCheck = R"(
import csv, sqlite3, sys
d = sys.argv[1]
db = sqlite3.connect(d + '/demo.db')
def read(name, encoding='utf-8'):
    with open(d + '/out/' + name + '.csv', newline='', encoding=encoding) as f:
        return list(csv.reader(f))
rows = read('customers')
want = [[str(a), b, c or ''] for a, b, c in
        db.execute('select customer_id, name, city from customers order by customer_id')]
got = [r[:3] for r in rows[1:]]
assert got == want, (got, want)
for t in ('products', 'order_lines'):
    n = db.execute('select count(*) from ' + t).fetchone()[0]
    assert len(read(t, 'latin-1')) == n + 1, t   # products holds raw BLOB bytes
print('ok')
)";

} // namespace

// The service's own timetable makes this run: the task is only added, and RunTask is not called.
TEST(NvService, RunOnceTaskExportsTheDemoAndRecordsTheRun)
{
    // Declared first and so destroyed last, after the process, connection and proxy that were
    // taken from it.
    TServiceFixture fx;
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName()) << service->readAllStandardError().toStdString();
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber seen(*proxy);
    const QString name = QStringLiteral("Demo export");
    const QString project = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    // The start lies three seconds ahead so that the task has reached the service before it is
    // due.
    const double at = IncMilliseconds(NowDateTime(), 3000);
    proxy->AddTask(TaskXml(name, project, 4, at)).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return seen.CountOf(name) >= 2; }, 120000))
        << service->readAllStandardOutput().toStdString();
    // The demo's relative paths (file data source, its database, out/) count from the
    // project's folder, not from the service's.
    const auto check = testsupport::RunPython(QString::fromLatin1(DemoCsvCheck), {fx.DemoDir()});
    // The script prints ok as its last statement, so a failed assertion leaves Out without it and
    // puts the traceback into Err.
    EXPECT_EQ(check.Out.trimmed(), "ok") << check.Err.toStdString();
    EXPECT_EQ(QDir(fx.ServiceFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());

    TInterprocTaskHistory row;
    TTaskHistory *last = LastRun(*proxy, name, row);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ExecResult, trSuccess);
    EXPECT_FALSE(last->ResultMsg.isEmpty());
    EXPECT_GE(last->StartTime, at - 1e-8);   // the transfer form keeps 15 digits
    const QString log = proxy->GetHistoryLog(last->ID).value();
    EXPECT_TRUE(log.contains(QStringLiteral("Export started"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n")));
    // Sql joins columns with '|', so the expected text means exactly one row, whose result code 1
    // is the stored form of the success read above.
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select task_name, resultcode from task_log")),
              name + QStringLiteral("|1"));
    // The run-once task is not started again.
    QThread::msleep(1500);
    // The sleep blocks this thread's event loop; a message of an unwanted second start would still
    // be queued, and it is counted only once the events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.CountOf(name), 2);
    // The closing line checked next is written while the service shuts down, so the log is read
    // only after the process has ended.
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    EXPECT_TRUE(testsupport::FileContents(fx.LogFile()).contains("Scheduler engine: Closed."));
}

// Covers the runs that do not succeed: an object that fails, a project that is not there, an abort
// by a client and the end of the service during a run.
TEST(NvService, FailingRunsAbortAndStop)
{
    TServiceFixture fx;
    // A project whose second object reads a table that does not exist.
    QString broken = QString::fromUtf8(
        testsupport::FileContents(fx.DemoDir() + QStringLiteral("/demo-project.xml")));
    // The replacement matches exact text. If the demo project no longer held this element, nothing
    // would be replaced and the case would fail by exporting without errors.
    broken.replace(QStringLiteral("<TableName>products</TableName>"),
                   QStringLiteral("<TableName>no_such_table</TableName>"));
    QFile brokenFile(fx.DemoDir() + QStringLiteral("/broken-project.xml"));
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write(broken.toUtf8());
    brokenFile.close();
    // This export must outlast the sleeps below, so that the abort and the SIGTERM meet a run in
    // progress.
    const QString slow = SlowProject(fx.DemoDir(), 20000000);

    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber seen(*proxy);

    // An empty message asks only for some text in ResultMsg, which is what both cases do.
    struct Case { const char *name; QString project; int toolId; TTaskResult result;
                  QString message; };
    const Case cases[] = {
        {"failing object", brokenFile.fileName(), 4, trErrors, QString()},
        {"missing project", fx.DemoDir() + QStringLiteral("/missing.xml"), 4, trFailure,
         QString()},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        proxy->AddTask(TaskXml(name, c.project, c.toolId)).waitForFinished();
        proxy->RunTask(name).waitForFinished();
        ASSERT_TRUE(WaitFor([&] { return seen.CountOf(name) >= 2; }, 120000)) << c.name;
        TInterprocTaskHistory row;
        TTaskHistory *last = LastRun(*proxy, name, row);
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(last->ExecResult, c.result) << c.name;
        if (!c.message.isEmpty())
            EXPECT_EQ(last->ResultMsg, c.message) << c.name;
        else
            EXPECT_FALSE(last->ResultMsg.isEmpty()) << c.name;
    }

    // An abort in the middle of an export.
    const QString aborted = QStringLiteral("aborted");
    proxy->AddTask(TaskXml(aborted, slow)).waitForFinished();
    proxy->RunTask(aborted).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return seen.CountOf(aborted) >= 1; }, 30000));
    QThread::msleep(1500);
    // A second start of a running task is refused with the engine's text.
    proxy->RunTask(aborted).waitForFinished();
    // The answer to AbortTask does not mean that the run is over; its end is awaited through the
    // second status message.
    proxy->AbortTask(aborted).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return seen.CountOf(aborted) >= 2; }, 60000));
    EXPECT_TRUE(seen.HasError(
        QStringLiteral("Unable to run task: RunTask: aborted task is already started!")));
    TInterprocTaskHistory row;
    TTaskHistory *last = LastRun(*proxy, aborted, row);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ExecResult, trAbort) << last->ResultMsg.toStdString();

    // SIGTERM in the middle of an export: the run is aborted and recorded, the exit clean.
    const QString stopped = QStringLiteral("stopped");
    proxy->AddTask(TaskXml(stopped, slow)).waitForFinished();
    proxy->RunTask(stopped).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return seen.CountOf(stopped) >= 1; }, 30000));
    QThread::msleep(1500);
    // After this the service can no longer be asked, so the outcome is read from the database,
    // where an aborted run has the code 4.
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    EXPECT_EQ(Sql(fx.DatabaseFile(),
                  QStringLiteral("select resultcode from task_log where task_name = 'stopped'")),
              QStringLiteral("4"));
}

// A task of a product that cannot run here is refused when it is added; one stored earlier (a
// task database of an older version) still fails each run with a clear message.
TEST(NvService, StoredTasksOfProductsNotHereFailTheirRuns)
{
    TServiceFixture fx;
    const QString demo = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    // toolId is not given to AddTask, which would refuse it; it is written into the database
    // between two runs of the service.
    struct Case { const char *name; int toolId; QString message; };
    const Case cases[] = {
        {"edition 40", 40, QStringLiteral("Unable to start: Unknown Application!")},
        {"migration 1", 1,
         QStringLiteral("Unable to start: Norvalis Halvard is not available on this system.")},
    };
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    {
        QDBusConnection bus = fx.Connect(QStringLiteral("writer"));
        auto proxy = fx.Proxy(bus);
        for (const Case &c : cases)
            proxy->AddTask(TaskXml(QLatin1String(c.name), demo)).waitForFinished();
    }
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    // The rows are changed while no service runs, and the service started next loads them. Each
    // arg call fills the lowest marker left, so the number goes to %1 and the name to %2.
    for (const Case &c : cases)
        Sql(fx.DatabaseFile(), QStringLiteral("update task set app_code = %1 where name = '%2'")
                                   .arg(c.toolId).arg(QLatin1String(c.name)));
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber seen(*proxy);
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        proxy->RunTask(name).waitForFinished();
        // A run that cannot start still gives both status messages and a history row, so it is
        // awaited like any other.
        ASSERT_TRUE(WaitFor([&] { return seen.CountOf(name) >= 2; }, 60000)) << c.name;
        TInterprocTaskHistory row;
        TTaskHistory *last = LastRun(*proxy, name, row);
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(last->ExecResult, trFailure) << c.name;
        EXPECT_EQ(last->ResultMsg, c.message) << c.name;
    }
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}
