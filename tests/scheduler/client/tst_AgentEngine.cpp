// The agent engine against a real NvService on a private session bus.

#include "scheduler/client/AgentEngine.h"
#include "scheduler/client/SchedulerBus.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerOptions.h"
#include "tests/support/TestSupport.h"
#include "tests/support/scheduler/ServiceFixture.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace servicetest;
using testsupport::WaitFor;
using namespace Sched;

namespace {

// Asks the bus daemon whether the name has an owner, so the service gets no message and the check
// cannot start it. A failed query reads as false, since QDBusReply::value() then yields a
// default-constructed bool.
bool NameOnBus(const QDBusConnection &bus)
{
    return bus.interface()->isServiceRegistered(QStringLiteral("org.orrivane.NorvalisScheduler"))
        .value();
}

// Builds the task by parsing XML text, the same form a task has between processes. The caller owns
// the result; the tests dereference the temporary inside the AddTask call, where it lives until
// the full expression ends.
std::unique_ptr<TInterprocTask> Task(const QString &name, const QString &project)
{
    auto task = std::make_unique<TInterprocTask>();
    InterprocTextToObject(TaskXml(name, project), *task);
    return task;
}

// Keeps the list's order, so comparing the result with a QStringList checks the sequence of tasks
// as well as which ones are there.
QStringList Names(const TInterprocTaskList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->Schedule()->Name;
    return names;
}

// Holds values copied out of the activity during the callback, so later checks do not depend on
// what the activity object has become by then.
struct TStatus
{
    QString Name;
    bool Started;
    TTaskResult Result;
};

/// Runs \a work and returns the message of the ECOMSchedulerUnavailable it raises.
template <class Work> QString Unavailable(Work &&work)
{
    try {
        work();
    } catch (const ECOMSchedulerUnavailable &e) {
        return e.Message();
    } catch (const std::exception &e) {
        // The prefix marks an exception of another type. Callers look for it at the start of the
        // text to tell a lost service from any other failure.
        return QStringLiteral("other exception: ") + QString::fromUtf8(e.what());
    }
    // Success comes back as a text too, so a call that should have raised fails the caller's
    // comparison instead of passing unnoticed.
    return QStringLiteral("no exception");
}

} // namespace

// One agent goes through a whole session, and the steps build on each other: the two added tasks
// are run, updated and deleted, and the one left over decides how long the service outlives the
// agent.
TEST(AgentEngine, ConnectListsRelaysAndLeaves)
{
    TServiceFixture fx;
    // Comes before the older settings are written and before the engine reads its options, so both
    // use the fixture's folder.
    fx.UseConfigFolderInThisProcess();
    // No "config.xml" yet: the older settings are read, the list limits keep their defaults.
    WriteOlderSchedulerSettings({{"ConfirmExit", QStringLiteral("False")},
                                 {"NoticeOnMinimize", QStringLiteral("0")},
                                 {"MinimizeToTrayOnStartup", QStringLiteral("0")},
                                 {"PauseScheduler", QStringLiteral("True")},
                                 {"MaxActivityItems", QStringLiteral("5")}});
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    // The name is watched from a connection that never calls the service. It therefore neither
    // starts the service nor counts as a client holding it, and it still works after the agent has
    // left.
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    TAgentEngine engine(bus);
    QList<TStatus> statuses;
    QStringList messages;
    // Both callbacks are in place before Connect, so no status or message of the run can arrive
    // unheard.
    engine.OnTaskStatusChanged = [&](const QString &name, TTaskActivity *activity) {
        statuses << TStatus{name, activity->Started, activity->LastRunResult};
    };
    engine.OnSchedulerMessage = [&](const QString &text, quint8, quint8) { messages << text; };

    // The first call has the bus start the service; the agent claims its scheduler.
    EXPECT_FALSE(NameOnBus(probe));
    engine.Connect();
    EXPECT_TRUE(engine.Connected());
    EXPECT_TRUE(engine.StartedByAgent());
    EXPECT_TRUE(engine.GetStarted());
    // PauseScheduler is read as true a few lines below, yet the scheduler is not paused:
    // connecting does not apply that option to the service.
    EXPECT_FALSE(engine.GetPaused());
    EXPECT_FALSE(engine.Options().ConfirmExit);
    EXPECT_FALSE(engine.Options().NoticeOnMinimize);
    EXPECT_FALSE(engine.Options().MinimizeToTrayOnStartup);
    EXPECT_TRUE(engine.Options().PauseScheduler);
    // The older settings say 5, but that value is not carried over.
    EXPECT_EQ(engine.Options().MaxActivityItems, 100);
    EXPECT_EQ(engine.Options().MaxLogItems, 100);

    // Lists: an empty answer, then two tasks in the service's order.
    EXPECT_EQ(engine.GetTasks().Count(), 0);
    // Umlauts, an apostrophe, double quotes and a symbol outside Latin-1 make the name travel
    // through XML escaping and the bus encoding in both directions; a loss in either shows up when
    // the names are compared.
    const QString odd = QStringLiteral("Bericht für Zoë's \"Quartal\" ✓");
    engine.AddTask(*Task(odd, QStringLiteral("/p/a.xml")));
    engine.AddTask(
        *Task(QStringLiteral("demo"), fx.DemoDir() + QStringLiteral("/demo-project.xml")));
    TInterprocTaskList &tasks = engine.GetTasks();
    // GetTasks refills the engine's own list and returns a reference to it, not a copy. A
    // reference kept from an earlier call therefore shows the content of the latest one.
    EXPECT_EQ(&tasks, &engine.Tasks());
    EXPECT_EQ(Names(tasks), (QStringList{odd, QStringLiteral("demo")}));
    EXPECT_EQ(tasks.Items(0)->Action()->ProjectFile, QStringLiteral("/p/a.xml"));
    // An unknown name gives a null pointer and no exception, so callers have to check before they
    // dereference.
    EXPECT_EQ(engine.GetTaskActivity(QStringLiteral("unknown")), nullptr);
    ASSERT_NE(engine.GetTaskActivity(odd), nullptr);

    // A run: both relays hear it; the history row and its log come back.
    engine.RunTask(QStringLiteral("demo"));
    // Both conditions matter: an empty list must not reach last(), and a lone start report is not
    // the end. With [started] the wait goes on; with [started, finished] it ends.
    ASSERT_TRUE(WaitFor([&] { return statuses.size() >= 2 && !statuses.last().Started; },
                          120000));
    EXPECT_EQ(statuses.first().Name, QStringLiteral("demo"));
    EXPECT_TRUE(statuses.first().Started);
    // (The bus-started service runs in the bus's folder, where the demo's relative data
    // source is not found: the run's result is whatever the service recorded.)
    const TTaskResult result = statuses.last().Result;
    EXPECT_NE(result, trNone);
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(engine.ActiveTaskCount(), 0);
    TInterprocTaskHistoryList history;
    engine.GetTaskHistory(QStringLiteral("demo"), history);
    // Must hold before Items(0) is used below. One run leaves exactly one row, which also makes
    // that row's ID the only known one.
    ASSERT_EQ(history.Count(), 1);
    EXPECT_EQ(history.Items(0)->History()->ExecResult, result);
    EXPECT_FALSE(engine.GetHistoryLog(history.Items(0)->History()->ID).isEmpty());
    // An id no run has is the service's error, as a name no task has is.
    const int unknown = history.Items(0)->History()->ID + 100;
    try {
        engine.GetHistoryLog(unknown);
        ADD_FAILURE() << "no error for an unknown run";
    } catch (const ESchedulerCallError &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Unable to get the run's log: no run has the id %1.").arg(unknown));
    }

    // Renamed fields travel back: update, delete.
    TInterprocTask changed(tasks.Items(0)->Schedule(), tasks.Items(0)->Action());
    changed.Action()->LogFile = QStringLiteral("/p/a.log");
    engine.UpdateTask(changed);
    // Removes only the demo. The other task stays ahead, which is what keeps the service running
    // after the agent disconnects.
    engine.DeleteTask(QStringLiteral("demo"));
    // Fetches the list again, so the log file checked on the next line is the one the service
    // returned and not the local object changed above.
    EXPECT_EQ(Names(engine.GetTasks()), QStringList{odd});
    EXPECT_EQ(engine.Tasks().Items(0)->Action()->LogFile, QStringLiteral("/p/a.log"));

    // The agent leaves: its claim ends, the options are saved. The bus-started service stays
    // for the task still ahead, and ends once no task is ahead and no client holds it.
    engine.Options().MaxLogItems = 42;
    engine.Disconnect();
    EXPECT_FALSE(engine.Connected());
    // A negative check: the wait has to run out its full 2 seconds with the name still owned.
    EXPECT_FALSE(WaitFor([&] { return !NameOnBus(probe); }, 2000)) << "a task is ahead";
    {
        // A second agent removes the last task and leaves. Only then are both conditions for the
        // service's end met: no task ahead and no client.
        TAgentEngine other(fx.Connect(QStringLiteral("other")));
        other.Connect();
        other.DeleteTask(odd);
        other.Disconnect();
    }
    EXPECT_TRUE(WaitFor([&] { return !NameOnBus(probe); }, 30000));
    TSchedulerXmlOptions saved;
    saved.LoadFromFile(TSchedulerXmlOptions::OptionsFileName());
    EXPECT_EQ(saved.MaxLogItems, 42);
    // This value came from the older settings, so saving has carried it over into the new options
    // file.
    EXPECT_FALSE(saved.ConfirmExit);
    // After Disconnect the engine raises an exception that is not ECOMSchedulerUnavailable, so a
    // handler for that type alone does not catch a call made while disconnected.
    EXPECT_EQ(Unavailable([&] { engine.GetTasks(); }), QStringLiteral("other exception: "
                                                                      "Scheduler is nil!"));
}

// A pause set by another client has to survive an agent's connecting and leaving. The service is
// started here first, so the agent finds it running and already paused.
TEST(AgentEngine, PausedSchedulerStaysPausedThroughAnAgent)
{
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection userBus = fx.Connect(QStringLiteral("user"));
    auto user = fx.Proxy(userBus);
    user->setPaused(1);

    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TAgentEngine engine(bus);
    engine.Connect();
    // Started and paused are separate flags: a paused scheduler still counts as started.
    EXPECT_TRUE(engine.GetStarted());
    EXPECT_TRUE(engine.GetPaused());
    engine.Disconnect();
    // Read through the user's proxy, so this is the service's own state after the agent has left,
    // not a value remembered by the engine.
    EXPECT_EQ(user->started(), 1);
    EXPECT_EQ(user->paused(), 1);
    // The agent's pause toggle is the service's.
    engine.Connect();
    engine.SetPaused(false);
    EXPECT_EQ(user->paused(), 0);
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

TEST(AgentEngine, LostServiceAndReconnect)
{
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TAgentEngine engine(bus);
    // Set before Connect. In this mode the engine does not have the bus start a service, so the
    // only instances are the two this test launches.
    engine.ServiceMode = true;
    engine.Connect();
    engine.AddTask(*Task(QStringLiteral("kept"), QStringLiteral("/p/a.xml")));

    // Killed: every call is "unavailable", also once another instance owns the name (it holds
    // no claim of this connection).
    ::kill(pid_t(service->processId()), SIGKILL);
    // Waits until the process is gone, so that the calls below cannot still reach it.
    service->waitForFinished(10000);
    // Two checks are needed: this one shows that something was raised, the next that it was
    // ECOMSchedulerUnavailable. The second call also shows that the first failure did not change
    // how later calls fail.
    EXPECT_NE(Unavailable([&] { engine.GetTasks(); }), QStringLiteral("no exception"));
    EXPECT_FALSE(Unavailable([&] { engine.GetTasks(); }).startsWith(QLatin1String("other")));
    auto restarted = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    EXPECT_FALSE(Unavailable([&] { engine.RunTask(QStringLiteral("kept")); })
                     .startsWith(QLatin1String("no exception")));
    engine.Disconnect();   // the service's refusal is swallowed
    EXPECT_FALSE(engine.Connected());

    // A fresh Connect is what ties the engine to the new instance; the restart alone did not make
    // its calls work again.
    engine.Connect();
    EXPECT_EQ(Names(engine.GetTasks()), QStringList{QStringLiteral("kept")});
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*restarted), 0);
}

// Covers two ways for Connect to fail while no service runs. The blocks depend on their order: the
// first needs the options file to be absent and creates it, the second overwrites it with damaged
// text.
TEST(AgentEngine, ServiceModeNeverStartsTheServiceAndOptionsFailures)
{
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    const QString config = TSchedulerXmlOptions::OptionsFileName();
    {
        TAgentEngine engine(bus);
        engine.ServiceMode = true;
        const QString message = Unavailable([&] { engine.Connect(); });
        EXPECT_TRUE(message.contains(QLatin1String("org.orrivane.NorvalisScheduler")))
            << message.toStdString();
        EXPECT_FALSE(engine.Connected());
        EXPECT_FALSE(engine.IsServerAssigned());
        // A start by the bus would take a moment to show, so the name is checked only after a
        // pause.
        QThread::msleep(300);
        EXPECT_FALSE(NameOnBus(probe));
        // Never connected: Disconnect still writes the options.
        EXPECT_FALSE(QFile::exists(config));
        engine.Disconnect();
        EXPECT_TRUE(QFile::exists(config));
    }
    {
        // A damaged options file: Connect fails with the reader's error before any call.
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text breaks off inside an open element, so it is not well-formed XML and cannot be
        // read to the end.
        f.write("<?xml version=\"1.0\"?><Root><ConfirmExit>");
        f.close();
        TAgentEngine engine(bus);
        // ServiceMode is left unset, so a call would be free to start the service. That the name
        // stays absent shows the options are read first.
        const QString message = Unavailable([&] { engine.Connect(); });
        EXPECT_TRUE(message.startsWith(QLatin1String("other exception: ")))
            << message.toStdString();
        EXPECT_FALSE(engine.Connected());
        QThread::msleep(300);
        EXPECT_FALSE(NameOnBus(probe));
    }
}

TEST(AgentEngine, NoAnswerErrorsAreTheBussOwnAndWatchedNameChanges)
{
    TServiceFixture fx;
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("probe"));
    // The owner's unique name addresses this very instance, so the replies in the cases below come
    // from it.
    const QString owner =
        bus.interface()->serviceOwner(QStringLiteral("org.orrivane.NorvalisScheduler")).value();
    const QString iface = QStringLiteral("org.orrivane.INorvalisSchedulerCOMServer");
    // Real replies of the bus and of the service: only a missing peer or object is "no answer".
    struct Case { const char *what; QString service; QString path; QString method; bool none; };
    const Case cases[] = {
        {"no such well-known name", QStringLiteral("org.orrivane.Nobody"),
         QStringLiteral("/NorvalisSchedulerCOMServer"), QStringLiteral("CheckConnection"), true},
        {"no such unique name", QStringLiteral(":1.9999"),
         QStringLiteral("/NorvalisSchedulerCOMServer"), QStringLiteral("CheckConnection"), true},
        {"no object at the path", owner, QStringLiteral("/Elsewhere"),
         QStringLiteral("CheckConnection"), true},
        {"the service refuses", owner, QStringLiteral("/NorvalisSchedulerCOMServer"),
         QStringLiteral("RunTask"), false},
        {"no such method", owner, QStringLiteral("/NorvalisSchedulerCOMServer"),
         QStringLiteral("Explode"), false},
    };
    for (const Case &c : cases) {
        QDBusMessage call = QDBusMessage::createMethodCall(c.service, c.path, iface, c.method);
        // RunTask needs its argument. Without it the call would fail as a signature mismatch and
        // not as the service's own refusal.
        if (c.method == QLatin1String("RunTask"))
            call << QStringLiteral("no such task");
        // Without this, a call to a well-known name asks the bus to start an owner for it, and the
        // test wants the plain answer about a missing peer.
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(IsNoAnswerError(QDBusError(reply)), c.none)
            << c.what << ' ' << reply.errorName().toStdString();
    }

    // The engine hears its instance leave and a new one come.
    fx.UseConfigFolderInThisProcess();
    TAgentEngine engine(bus);
    engine.ServiceMode = true;
    engine.Connect();
    int gone = 0, back = 0;
    // Set after Connect, so the counters record only changes that follow it.
    engine.OnServiceGone = [&] { ++gone; };
    engine.OnServiceBack = [&] { ++back; };
    ::kill(pid_t(service->processId()), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return gone == 1; }, 5000));
    EXPECT_FALSE(engine.StartedByAgent()) << "no Stop for an instance that is gone";
    EXPECT_EQ(back, 0) << "still connected: nothing to take";
    // The return of the name is reported to an engine that is not connected, so this has to come
    // before the new instance starts. The watch on the name goes on after Disconnect.
    engine.Disconnect();
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(WaitFor([&] { return back == 1; }, 20000));
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}
