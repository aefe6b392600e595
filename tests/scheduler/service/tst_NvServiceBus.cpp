/*
 * Drives the scheduler service over D-Bus and checks its life as a bus service: activation by a
 * call, the claims of several clients, pausing, refusal of bad input, unusable databases, and
 * recovery after SIGTERM or SIGKILL. Some tests start the process through the fixture, others let
 * a client's first call start it. A TClient has a connection of its own, a TSubscriber collects
 * status and error messages, and the database, the log file and the bus name serve as witnesses
 * beside the proxy's answers. A scheduler started by the bus ends once no client holds it and no
 * start is ahead, so the order in which clients start, stop and leave matters.
 */
#include "tests/support/scheduler/ServiceFixture.h"

#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/TaskClasses.h"
#include "scheduler/common/TaskDisplayNames.h"
#include "tests/support/BadInputFiles.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

using namespace servicetest;
using testsupport::WaitFor;
using namespace Sched;

namespace {

using TProxy = OrgOrrivaneINorvalisSchedulerCOMServerInterface;

// The names come in the order in which the service lists the tasks. A failed call looks like an
// empty list, because value() then gives an empty string.
QStringList TaskNames(TProxy &proxy)
{
    QStringList names;
    for (const QString &item : SplitInterprocList(proxy.GetTasks().value()))
        names << InterprocTextToTask(item)->Name();
    return names;
}

/// The command line of the process that owns the service's name.
QString OwnerCommandLine(const QDBusConnection &bus)
{
    const QDBusReply<uint> pid = bus.interface()->servicePid(
        QStringLiteral("org.orrivane.NorvalisScheduler"));
    if (!pid.isValid())
        return QString();
    // In /proc the arguments each end with a zero byte. With blanks in their place
    // "NvService\0--automation\0" reads "NvService --automation " and trimmed() takes off the last
    // blank.
    QByteArray bytes = testsupport::FileContents(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
    return QString::fromUtf8(bytes.replace('\0', ' ')).trimmed();
}

/// A client on its own connection; Leave closes that connection (the client leaves the bus).
struct TClient
{
    // Bus stands before Proxy because members are initialised in the order of declaration and the
    // proxy is made from *Bus. It is optional so that Leave can give up the handle before the
    // object itself dies.
    std::optional<QDBusConnection> Bus;
    std::unique_ptr<TProxy> Proxy;

    TClient(TServiceFixture &fx, const QString &name)
        : Bus(fx.Connect(name)), Proxy(fx.Proxy(*Bus))
    {}
    // Dropping the handles is not enough: QtDBus keeps a named connection until disconnectFromBus
    // is called with its name. Afterwards Bus and Proxy are empty and must not be used.
    void Leave()
    {
        // The connection closes only when its last handle is gone.
        const QString name = Bus->name();
        Proxy.reset();
        Bus.reset();
        QDBusConnection::disconnectFromBus(name);
    }
};

// The question goes to the bus daemon and not to the scheduler, so polling it neither starts the
// scheduler nor counts as a client's call to it.
bool NameOnBus(const QDBusConnection &bus)
{
    return bus.interface()->isServiceRegistered(QStringLiteral("org.orrivane.NorvalisScheduler"))
        .value();
}

} // namespace

// Follows one scheduler from its activation through two clients, tasks and errors to its end, and
// then starts it again to see what was kept.
TEST(NvServiceBus, ActivationStartStopPauseAndTaskTexts)
{
    TServiceFixture fx;
    TClient clientA(fx, QStringLiteral("agentA"));
    TClient clientB(fx, QStringLiteral("agentB"));
    TProxy *a = clientA.Proxy.get();
    TProxy *b = clientB.Proxy.get();
    TSubscriber subA(*a), subB(*b);

    // A call with no service running starts it in automation mode; before Start nothing works.
    EXPECT_EQ(a->paused(), 1);
    // Reading Paused above was the first call to the service's name, so the bus had to start the
    // process; its command line shows in which mode.
    EXPECT_TRUE(OwnerCommandLine(*clientA.Bus).endsWith(QStringLiteral("NvService --automation")))
        << OwnerCommandLine(*clientA.Bus).toStdString();
    // The quotes, the apostrophe and the characters beyond ASCII have to pass through the XML, the
    // SQL statements and the bus text unchanged.
    const QString odd = QStringLiteral("Bericht für Zoë's \"Quartal\" ✓");
    // This add comes before Start and must leave no trace: the same name is added again below,
    // where an earlier copy would make it a duplicate.
    a->AddTask(TaskXml(odd, QStringLiteral("/p/a.xml"))).waitForFinished();
    EXPECT_EQ(a->GetTasks().value(), QString());
    EXPECT_EQ(a->GetTaskActivity(odd).value(), QString());
    EXPECT_EQ(a->GetTaskHistory(odd, 0).value(), QString());

    a->Start().waitForFinished();
    struct Step { int write; int read; };
    EXPECT_EQ(a->paused(), 0);
    for (Step s : {Step{1, 1}, Step{0, 0}, Step{1, 1}, Step{0, 0}}) {
        a->setPaused(s.write);
        EXPECT_EQ(a->paused(), s.read) << s.write;
    }
    a->AddTask(TaskXml(odd, QStringLiteral("/p/a.xml"))).waitForFinished();
    a->AddTask(TaskXml(QStringLiteral("second"), QStringLiteral("/p/b.xml"))).waitForFinished();
    const QString tasks = a->GetTasks().value();
    // The three control characters end each item and do not merely separate the items, so two
    // tasks give two marks, with one of them at the very end of the text.
    EXPECT_TRUE(tasks.endsWith(QStringLiteral("\x01\x02\x03")));
    EXPECT_EQ(tasks.count(QStringLiteral("\x01\x02\x03")), 2);
    EXPECT_EQ(TaskNames(*a), (QStringList{odd, QStringLiteral("second")}));

    // A duplicate name and a bad timetable: every client hears the error.
    a->AddTask(TaskXml(odd, QStringLiteral("/p/c.xml"))).waitForFinished();
    // The text of a good task with one value spoiled. It relies on TaskXml writing a repeat
    // interval of 1.
    QString bad = TaskXml(QStringLiteral("bad"), QStringLiteral("/p/d.xml"));
    bad.replace(QStringLiteral("<RepeatInterval>1</RepeatInterval>"),
                QStringLiteral("<RepeatInterval>0</RepeatInterval>"));
    a->AddTask(bad).waitForFinished();
    const QStringList expected = {
        QStringLiteral("Unable to add task: Task '%1' is already exist. Please rename the task.")
            .arg(odd),
        QStringLiteral("Unable to add task: The timetable of task 'bad' is invalid: the repeat "
                       "interval 0 is below 1."),
    };
    // The errors come as messages apart from the replies to the calls, so both subscribers are
    // awaited before their lists are compared. A made both calls, yet B must hear the same two
    // lines in the same order.
    ASSERT_TRUE(WaitFor([&] { return subA.Errors().size() >= 2 && subB.Errors().size() >= 2; },
                          10000));
    EXPECT_EQ(subA.Errors(), expected);
    EXPECT_EQ(subB.Errors(), expected);
    EXPECT_EQ(TaskNames(*b).size(), 2);
    // Ordering by rowid gives the order of insertion, and Sql puts a line break between rows. The
    // two refused tasks must not appear.
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select name from task order by rowid")),
              odd + QStringLiteral("\nsecond"));
    // B never called Start: its leaving changes nothing. A's leaving leaves the scheduler
    // running for the daily tasks ahead; paused, nothing is ahead and it ends.
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    clientB.Leave();
    // Gives the scheduler time to notice that B has gone, so that a wrong exit would show in the
    // check that follows.
    QThread::msleep(300);
    EXPECT_TRUE(NameOnBus(probe));
    clientA.Leave();
    // Here the time-out is the wanted result: the name has to stay on the bus for the full two
    // seconds.
    EXPECT_FALSE(WaitFor([&] { return !NameOnBus(probe); }, 2000)) << "tasks are ahead";
    {
        TClient pauser(fx, QStringLiteral("pauser"));
        // No read-back here: paused with nothing ahead, the scheduler ends at once, and a
        // read racing its exit gets no answer. The restart below reads the pause back.
        pauser.Proxy->setPaused(1);
        // A property setter returns nothing, so whether the write was accepted can be seen only in
        // the proxy's last error.
        EXPECT_TRUE(pauser.Proxy->lastError().type() == QDBusError::NoError)
            << pauser.Proxy->lastError().message().toStdString();
        pauser.Leave();
    }
    EXPECT_TRUE(WaitFor([&] { return !NameOnBus(probe); }, 30000))
        << testsupport::FileContents(fx.LogFile()).constData();

    // The next call starts it again; the odd name survived bus, database and restart.
    QDBusConnection busC = fx.Connect(QStringLiteral("agentC"));
    auto c = fx.Proxy(busC);
    c->Start().waitForFinished();
    EXPECT_EQ(TaskNames(*c), (QStringList{odd, QStringLiteral("second")}));
    EXPECT_EQ(c->paused(), 1) << "paused as it was left";
    // This client stays connected. Giving up its claim with Stop is enough for the scheduler to
    // end, since it is paused and so has no start ahead.
    c->Stop().waitForFinished();
    EXPECT_TRUE(WaitFor([&] { return !NameOnBus(probe); }, 30000));
}

// Start claims the engine and makes one only when none exists: a scheduler that a user paused
// stays paused when another client (an agent opening, a launcher's hand-off) starts it.
TEST(NvServiceBus, StartedAndPausedOverTheStates)
{
    TServiceFixture fx;
    TClient clientA(fx, QStringLiteral("agentA"));
    TClient clientB(fx, QStringLiteral("agentB"));
    enum TAct { None, Start, Stop, Pause, Resume };
    // One action by one client and the two properties expected after it; None only reads them.
    struct Step
    {
        const char *what;
        TProxy *client;
        TAct act;
        int started;
        int paused;
    };
    TProxy *a = clientA.Proxy.get();
    TProxy *b = clientB.Proxy.get();
    // The rows build on each other, each beginning in the state that the one before left. In the
    // fourth row, for example, B's Start finds the scheduler paused and must leave it so, and in
    // the fifth A's Stop must not end what B still holds.
    const Step steps[] = {
        {"activated, nobody started", a, None, 0, 1},
        {"A starts", a, Start, 1, 0},
        {"A pauses", a, Pause, 1, 1},
        {"B starts the paused scheduler", b, Start, 1, 1},
        {"A stops, B still holds it", a, Stop, 1, 1},
        {"B resumes", b, Resume, 1, 0},
        {"B starts again", b, Start, 1, 0},
        {"A starts the running scheduler", a, Start, 1, 0},
    };
    for (const Step &s : steps) {
        switch (s.act) {
        case None: break;
        case Start: s.client->Start().waitForFinished(); break;
        case Stop: s.client->Stop().waitForFinished(); break;
        case Pause: s.client->setPaused(1); break;
        case Resume: s.client->setPaused(0); break;
        }
        // Started is read through A and Paused through B, whichever of them acted, so the table
        // also shows that both clients see one shared state.
        EXPECT_EQ(a->started(), s.started) << s.what;
        EXPECT_EQ(b->paused(), s.paused) << s.what;
    }

    // The console-mode service starts its own engine; a client's Start keeps its pause.
    a->Stop().waitForFinished();
    // B called Start twice in the table, yet one Stop is enough: a client either holds the
    // scheduler or does not, and its calls are not counted.
    b->Stop().waitForFinished();
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    // The scheduler started by the bus has to be gone first; the console service would otherwise
    // find another instance on the same task database and refuse to start.
    ASSERT_TRUE(WaitFor([&] { return !NameOnBus(probe); }, 30000));
    auto console = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    TClient clientC(fx, QStringLiteral("agentC"));
    TProxy *c = clientC.Proxy.get();
    EXPECT_EQ(c->started(), 1);
    // No client has called Start yet, so the engine found running here is the one that the console
    // service made for itself.
    EXPECT_EQ(c->paused(), 0);
    c->setPaused(1);
    c->Start().waitForFinished();
    EXPECT_EQ(c->started(), 1);
    EXPECT_EQ(c->paused(), 1);
    c->Stop().waitForFinished();
    // The only client has given up its claim and the engine still runs: in console mode it ends
    // with the process and not with the last client.
    EXPECT_EQ(c->started(), 1);
    EXPECT_EQ(TServiceFixture::Terminate(*console), 0);
}

// Sends property calls by hand, because the generated proxy can write Paused only as an int and
// would hide the cases with other bus types, unknown names and foreign interfaces.
TEST(NvServiceBus, PropertyCallsAnswerWithTheInterfacesOwnErrors)
{
    TServiceFixture fx;
    TClient client(fx, QStringLiteral("agent"));
    TProxy *proxy = client.Proxy.get();
    TSubscriber seen(*proxy);
    proxy->Start().waitForFinished();
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString iface = QStringLiteral("org.orrivane.INorvalisSchedulerCOMServer");
    // Call errors come back as the reply message itself, so a caller tells success from failure by
    // the type of the reply or by its error name.
    const auto call = [&](const QString &member, const QVariantList &args) {
        QDBusMessage msg = QDBusMessage::createMethodCall(
            QStringLiteral("org.orrivane.NorvalisScheduler"),
            QStringLiteral("/NorvalisSchedulerCOMServer"), properties, member);
        msg.setArguments(args);
        return client.Bus->call(msg, QDBus::Block, 10000);
    };
    // Set takes its third argument as a bus variant. Without the QDBusVariant wrapper the value
    // would go out under its own type and the call would have another signature.
    const auto set = [&](const QString &interfaceName, const QString &name, const QVariant &v) {
        return call(QStringLiteral("Set"),
                    {interfaceName, name, QVariant::fromValue(QDBusVariant(v))});
    };
    const QString failed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
    // The rows run in order against one scheduler, so a refused value must leave Paused as the row
    // before set it. For accepted integers only the low byte counts: 65537 is 65536 + 1, its low
    // byte is 1 and it pauses, while 2 resumes.
    const struct
    {
        const char *what;
        QString Interface;
        QString Name;
        QVariant Value;
        QString ErrorName;   ///< empty: accepted
        QString Error;
        int Paused;          ///< read back afterwards
    } cases[] = {
        {"pause", iface, QStringLiteral("Paused"), 1, {}, {}, 1},
        {"resume without an interface name", {}, QStringLiteral("Paused"), 0, {}, {}, 0},
        {"a 64-bit integer that fits", iface, QStringLiteral("Paused"), qlonglong(1), {}, {}, 1},
        {"an unsigned byte", iface, QStringLiteral("Paused"), QVariant::fromValue(uchar(0)), {},
         {}, 0},
        {"a string", iface, QStringLiteral("Paused"), QStringLiteral("yes"), failed,
         QStringLiteral("Unable to set pause: the value must be an integer (bus type 'i'), not "
                        "of bus type 's'."), 0},
        {"a double", iface, QStringLiteral("Paused"), 1.0, failed,
         QStringLiteral("Unable to set pause: the value must be an integer (bus type 'i'), not "
                        "of bus type 'd'."), 0},
        {"a boolean", iface, QStringLiteral("Paused"), true, failed,
         QStringLiteral("Unable to set pause: the value must be an integer (bus type 'i'), not "
                        "of bus type 'b'."), 0},
        {"a list", iface, QStringLiteral("Paused"), QStringList{QStringLiteral("1")}, failed,
         QStringLiteral("Unable to set pause: the value must be an integer (bus type 'i'), not "
                        "of bus type 'as'."), 0},
        {"beyond 32 bits", iface, QStringLiteral("Paused"), qlonglong(99999999999), failed,
         QStringLiteral("Unable to set pause: the value 99999999999 is not a 32-bit integer."), 0},
        // Any integer is taken: its low byte 1 pauses, any other value runs.
        {"one pauses", iface, QStringLiteral("Paused"), 1, {}, {}, 1},
        {"two resumes", iface, QStringLiteral("Paused"), 2, {}, {}, 0},
        {"257 (low byte 1) pauses", iface, QStringLiteral("Paused"), 257, {}, {}, 1},
        {"zero resumes", iface, QStringLiteral("Paused"), 0, {}, {}, 0},
        {"65537 as an unsigned int pauses", iface, QStringLiteral("Paused"),
         QVariant::fromValue(uint(65537)), {}, {}, 1},
        {"a string is refused, the pause stays", iface, QStringLiteral("Paused"),
         QStringLiteral("0"), failed,
         QStringLiteral("Unable to set pause: the value must be an integer (bus type 'i'), not "
                        "of bus type 's'."), 1},
        {"minus one (low byte 255) resumes", iface, QStringLiteral("Paused"), -1, {}, {}, 0},
        {"the read-only property", iface, QStringLiteral("Started"), 0,
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
         QStringLiteral("The property 'Started' is read-only."), 0},
        {"the start mode", iface, QStringLiteral("StartMode"), QStringLiteral("service"),
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
         QStringLiteral("The property 'StartMode' is read-only."), 0},
        {"no such property", iface, QStringLiteral("Speed"), 1,
         QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
         QStringLiteral("The interface has no property 'Speed'."), 0},
        {"no such interface", QStringLiteral("org.example.Other"), QStringLiteral("Paused"), 1,
         QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
         QStringLiteral("The object has no interface 'org.example.Other'."), 0},
    };
    for (const auto &c : cases) {
        const QDBusMessage reply = set(c.Interface, c.Name, c.Value);
        if (c.ErrorName.isEmpty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << c.what << ": " << reply.errorMessage().toStdString();
        } else {
            EXPECT_EQ(reply.errorName(), c.ErrorName) << c.what;
            EXPECT_EQ(reply.errorMessage(), c.Error) << c.what;
        }
        // The state is read back after refused writes as well; an error reply alone would not show
        // that the value was left alone.
        EXPECT_EQ(proxy->paused(), c.Paused) << c.what;
    }
    // A bad value is logged for every client, as any other failed call is.
    ASSERT_TRUE(WaitFor([&] { return seen.Errors().size() >= 5; }, 10000));
    EXPECT_TRUE(seen.Errors().first().contains(QStringLiteral("Unable to set pause: ")));

    // Reading is unchanged: Get, GetAll, and the errors of a wrong name.
    QDBusMessage reply = call(QStringLiteral("Get"), {iface, QStringLiteral("Started")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Get answers with one argument that is itself a variant, so the value has to be unwrapped
    // before it is compared.
    EXPECT_EQ(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant(), QVariant(1));
    reply = call(QStringLiteral("GetAll"), {iface});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // A map of variants arrives as a QDBusArgument that is still to be read, and qdbus_cast turns
    // it into a QVariantMap. Paused is 0 because the last rows of the table left it so.
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    EXPECT_EQ(all.value(QStringLiteral("Paused")), QVariant(0));
    EXPECT_EQ(all.value(QStringLiteral("Started")), QVariant(1));
    // Started by the bus for this client's call.
    EXPECT_EQ(all.value(QStringLiteral("StartMode")), QVariant(QStringLiteral("automation")));
    reply = call(QStringLiteral("Get"), {iface, QStringLiteral("Speed")});
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));

    // The object describes the standard interface once, and its own properties with their types.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        QStringLiteral("org.orrivane.NorvalisScheduler"),
        QStringLiteral("/NorvalisSchedulerCOMServer"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    reply = client.Bus->call(introspect, QDBus::Block, 10000);
    const QString xml = reply.arguments().value(0).toString();
    // A second description of the properties interface would show up as a count of 2.
    EXPECT_EQ(xml.count(QStringLiteral("<interface name=\"%1\"").arg(properties)), 1)
        << xml.toStdString();
    // The XML is compared as plain text, so the order of the attributes counts too.
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<property access=\"readwrite\" type=\"i\" name=\"Paused\"/>")))
        << xml.toStdString();
    proxy->Stop().waitForFinished();
}

// Starts further services while the first one works on a task, and checks that they are refused
// and that its run is not disturbed.
TEST(NvServiceBus, OneInstancePerBusAndDataFolder)
{
    TServiceFixture fx;
    // Lends only the address of its bus; the services below are started by fx and so share its
    // data folder.
    TServiceFixture otherBus;
    auto first = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber sub(*proxy);
    proxy->AddTask(TaskXml(QStringLiteral("demo"),
                           fx.DemoDir() + QStringLiteral("/demo-project.xml"))).waitForFinished();
    proxy->RunTask(QStringLiteral("demo")).waitForFinished();
    // The first status message says that the run has begun, so the other instances are started
    // only after that.
    ASSERT_TRUE(WaitFor([&] { return !sub.Statuses.isEmpty(); }, 30000));

    struct Case { const char *what; QString address; };
    for (const Case &c : {Case{"same bus", fx.BusAddress()},
                          Case{"other bus, same data folder", otherBus.BusAddress()}}) {
        // The second argument puts the new process on another bus. There the service's name is
        // free, so only the shared data folder can be the reason for the refusal.
        auto second = fx.StartService({QStringLiteral("-c")}, c.address);
        ASSERT_TRUE(second->waitForFinished(30000)) << c.what;
        EXPECT_EQ(second->exitCode(), 1) << c.what;
        const QByteArray err = second->readAllStandardError();
        EXPECT_TRUE(err.contains("Start failed: another scheduler runs on the task database"))
            << c.what << err.constData();
    }
    // Both refusals are over by now, and the first service must have lived through them.
    EXPECT_EQ(first->state(), QProcess::Running);
    ASSERT_TRUE(WaitFor([&] { return sub.Statuses.size() >= 2; }, 120000));
    // The expected text means one history row with result code 1. A run started twice would change
    // the count, and one recorded as aborted would leave another code.
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select count(*), min(resultcode) from task_log")),
              QStringLiteral("1|1"));
    EXPECT_EQ(TServiceFixture::Terminate(*first), 0);
}

// The service has to come up and answer even when it cannot use its database, and it must not
// write to the file.
TEST(NvServiceBus, DamagedOrLockedDatabaseIsLeftAsItIs)
{
    TServiceFixture fx;
    QDir().mkpath(fx.DataDir());
    {
        // The block closes the file, so the bytes are on disk before the hash is taken and the
        // service starts.
        QFile f(fx.DatabaseFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray random(4096, '\0');
        // Repeatable filler that is no SQLite header: the first byte is 7 and the second (31337 +
        // 7) % 256 = 112.
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 31337 + 7) % 256);
        f.write(random);
    }
    // The hash before the start is compared with the one after the service has ended, so a write
    // during the shutdown would be found as well.
    const QByteArray before = Sha256(fx.DatabaseFile());
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber sub(*proxy);
    EXPECT_EQ(proxy->GetTasks().value(), QString());   // up, without tasks
    proxy->AddTask(TaskXml(QStringLiteral("x"), QStringLiteral("/p.xml"))).waitForFinished();
    // (The open error of the start may reach this client too, depending on when it joined.)
    const QString closed = QStringLiteral("Unable to add task: Storage is closed!");
    EXPECT_TRUE(WaitFor([&] { return sub.HasError(closed); }, 10000))
        << sub.Errors().join(u'|').toStdString();
    EXPECT_EQ(proxy->GetTasks().value(), QString());
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    const QByteArray log = testsupport::FileContents(fx.LogFile());
    // The log has the service's own line and, after CR LF, SQLite's reason for refusing the file.
    EXPECT_TRUE(log.contains("Unable to open the scheduler database '" + fx.DatabaseFile().toUtf8()
                             + "'.\r\nfile is not a database"))
        << log.constData();
    EXPECT_EQ(Sha256(fx.DatabaseFile()), before);

    // A good database held by another program's exclusive transaction.
    QFile::remove(fx.DatabaseFile());
    // With the damaged file removed, the service makes a new database. The old proxy goes on
    // working because it addresses the service by its bus name and not by its process.
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    for (const char *name : {"one", "two", "three"})
        proxy->AddTask(TaskXml(QString::fromLatin1(name), QStringLiteral("/p.xml")))
            .waitForFinished();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    QProcess holder;
    // The lock is held by the sqlite3 shell, because it has to belong to another process than the
    // service.
    holder.start(QStringLiteral("sqlite3"), {fx.DatabaseFile()});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("begin exclusive;\nselect 'held';\n");
    // The shell prints the selected word only after it has handled the begin statement, so this
    // wait puts the lock before the start of the service.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const QByteArray held = Sha256(fx.DatabaseFile());
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    EXPECT_EQ(proxy->GetTasks().value(), QString());
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    // StartService gave a new process object, so this output belongs to the start against the
    // locked database alone.
    EXPECT_TRUE(service->readAllStandardOutput().contains("database is locked"));
    EXPECT_EQ(Sha256(fx.DatabaseFile()), held);
    // The rollback frees the lock without a change, and closing the input lets the shell end. The
    // next service must then find the three tasks that were added before.
    holder.write("rollback;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    EXPECT_EQ(SplitInterprocList(proxy->GetTasks().value()).size(), 3);
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

// Lets systemd itself judge the unit file from the build folder, as a unit of the user manager.
TEST(NvServiceBus, UserUnitVerifies)
{
    // A user manager needs a runtime folder, and a test machine without a login session may have
    // none, so the tool gets a temporary one.
    QTemporaryDir runtime;
    QProcess verify;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    verify.setProcessEnvironment(env);
    verify.start(QStringLiteral("systemd-analyze"),
                 {QStringLiteral("--user"), QStringLiteral("verify"),
                  QStringLiteral(TARNWICK_BINARY_DIR
                                 "/scheduler/service/NorvalisScheduler.service")});
    ASSERT_TRUE(verify.waitForFinished(60000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().constData();
}

// Runs one project with the right password and one with a wrong one, and then searches whatever
// the service wrote or sent for either password in plain text.
TEST(NvServiceBus, StoredPasswordNeverLeavesTheProject)
{
    const testsupport::TestServer &server = testsupport::MariaDbServer();
    TW_REQUIRE_SERVER(server);
    testsupport::ExecMariaDb(QStringLiteral(
        "DROP TABLE IF EXISTS sched_secret; CREATE TABLE sched_secret (id INT, name TEXT);"
        "INSERT INTO sched_secret VALUES (1, 'a'), (2, 'b')"));
    testsupport::SetUpOdbcIni();
    testsupport::AddOdbcDataSource(
        QStringLiteral("sched_maria"), server.DriverName,
        {QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(server.Port),
         QStringLiteral("Database=") + server.Database, QStringLiteral("CHARSET=utf8mb4")});
    QTemporaryDir keys;
    // The projects are saved by this process and opened by the service, so both must use the same
    // key file. It has to be set before the fixture is made, which copies the environment.
    qputenv("TARNWICK_KEY_FILE", keys.filePath(QStringLiteral("key")).toUtf8());
    TServiceFixture fx;   // takes the ini files and the key file into the service's environment

    // The wrong password contains the right one, so if it leaked into an error text the search for
    // the right one would find it too.
    const QString wrong = server.Password + QStringLiteral("-wrong");
    struct Case { const char *name; QString password; TTaskResult result; };
    const Case cases[] = {{"right", server.Password, trSuccess}, {"wrong", wrong, trFailure}};
    for (const Case &c : cases) {
        auto project = exporttest::NewCsvProject(QStringLiteral("sched_maria"),
                                                 fx.Root() + QStringLiteral("/out_") + c.name);
        project->DatabaseConnection()->Login = server.User;
        project->DatabaseConnection()->SetPlainPassword(c.password);
        exporttest::AddObject(project.get(), eotTable, QStringLiteral("sched_secret"),
                              QStringLiteral("secret.csv"));
        project->SaveToFile(fx.Root() + QStringLiteral("/%1.xml").arg(QLatin1String(c.name)));
    }
    const QByteArray stored = testsupport::FileContents(fx.Root() + QStringLiteral("/right.xml"));
    // The premise of the test: if the project file itself held the plain password, the searches
    // below would say little about the service.
    ASSERT_FALSE(stored.contains(server.Password.toUtf8()));

    // Started ahead of the service, so that the calls and signals of both runs pass while it
    // listens.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), fx.BusAddress()});
    ASSERT_TRUE(monitor.waitForStarted());
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("client"));
    auto proxy = fx.Proxy(bus);
    TSubscriber sub(*proxy);
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // The last argument names a log file for each task; both files are among the places
        // searched at the end.
        proxy->AddTask(TaskXml(name, fx.Root() + QStringLiteral("/%1.xml").arg(name), 4, 0,
                               fx.Root() + QStringLiteral("/%1.log").arg(name)))
            .waitForFinished();
        proxy->RunTask(name).waitForFinished();
    }
    // Two tasks give two messages each, one at the start and one at the end of the run, which
    // makes four.
    ASSERT_TRUE(WaitFor([&] { return sub.Statuses.size() >= 4; }, 120000));
    for (const Case &c : cases) {
        const QStringList items =
            SplitInterprocList(proxy->GetTaskHistory(QString::fromLatin1(c.name), 1).value());
        ASSERT_EQ(items.size(), 1);
        TInterprocTaskHistory row;
        InterprocTextToObject(items[0], row);
        EXPECT_EQ(row.History()->ExecResult, c.result) << c.name;
        (void)proxy->GetHistoryLog(row.History()->ID).value();   // the log crosses the bus too
    }
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    // Stopped only after the service has ended, so the output also covers the traffic of the
    // shutdown.
    monitor.terminate();
    monitor.waitForFinished(5000);
    const QByteArray traffic = monitor.readAllStandardOutput();
    // Shows that the monitor did record the bus. An empty recording would hold no password either
    // and would prove nothing.
    ASSERT_TRUE(traffic.contains("OnTaskStatusChanged"));
    const QList<QPair<QString, QByteArray>> places = {
        {QStringLiteral("task database"), testsupport::FileContents(fx.DatabaseFile())},
        {QStringLiteral("service log"), testsupport::FileContents(fx.LogFile())},
        {QStringLiteral("right.log"),
         testsupport::FileContents(fx.Root() + QStringLiteral("/right.log"))},
        {QStringLiteral("wrong.log"),
         testsupport::FileContents(fx.Root() + QStringLiteral("/wrong.log"))},
        {QStringLiteral("bus traffic"), traffic},
        {QStringLiteral("service output"),
         service->readAllStandardOutput() + service->readAllStandardError()},
    };
    for (const auto &place : places) {
        // A file that could not be read would pass the two searches below without having been
        // looked at, so it has to be ruled out first.
        EXPECT_NE(place.second, "<missing>") << place.first.toStdString();
        EXPECT_FALSE(place.second.contains(server.Password.toUtf8())) << place.first.toStdString();
        EXPECT_FALSE(place.second.contains(wrong.toUtf8())) << place.first.toStdString();
    }
}

// A call that fails answers its caller with a bus error (and every client still hears the
// error line); names and timetables that cannot work are refused; task XML nested a million
// levels deep is a clear error, and the service goes on answering.
TEST(NvServiceBus, FailedCallsAreBusErrorsAndBadTasksAreRefused)
{
    TServiceFixture fx;
    TClient client(fx, QStringLiteral("agent"));
    TProxy *proxy = client.Proxy.get();
    TSubscriber seen(*proxy);
    // Waits for the reply and turns both outcomes into text, so that an accepted call can stand in
    // a table beside the refused ones.
    auto errorOf = [](QDBusPendingReply<> reply) {
        reply.waitForFinished();
        return reply.isError() ? reply.error().message() : QStringLiteral("<no error>");
    };
    // The call makes the bus start the service, but no client has called Start, so there is no
    // engine yet to take the task.
    EXPECT_EQ(errorOf(proxy->AddTask(TaskXml(QStringLiteral("early"), QStringLiteral("/p.xml")))),
              QStringLiteral("Unable to add task: the scheduler is not started."));
    proxy->Start().waitForFinished();

    QString weekly;
    {
        // Built from the task's own classes, because the case needs a weekly timetable with an
        // empty set of days.
        TTask task;
        task.Schedule()->Name = QStringLiteral("weekly");
        task.Schedule()->StartDate = EncodeDateTime(2024, 1, 1);
        task.Schedule()->RepeatPeriod = rpWeek;
        task.Schedule()->WeekDays = {};
        task.Action()->ToolID = 4;
        task.Action()->ProjectFile = QStringLiteral("/p.xml");
        TInterprocTask transfer(task.Schedule(), task.Action());
        weekly = InterprocObjectToText(transfer);
    }
    // The good task's text with one value replaced.
    const auto WithValue = [](const QString &element, const QString &value) {
        QString xml = TaskXml(QStringLiteral("bad"), QStringLiteral("/p.xml"));
        // The pattern takes the whole text of the element. The check after it matters: if the
        // element were not there, the good task would be sent unchanged and the case would test
        // nothing.
        const QRegularExpression re(QStringLiteral("<%1>[^<]*</%1>").arg(element));
        EXPECT_TRUE(xml.contains(re)) << element.toStdString();
        return xml.replace(re, QStringLiteral("<%1>%2</%1>").arg(element, value));
    };
    // A million elements are opened and none is closed. The error expected below is the one about
    // depth, so reading has to stop at the limit of 256 and not at the missing end of the text.
    QString deep = QStringLiteral("<?xml version=\"1.0\"?><Root>");
    for (int i = 0; i < 1000000; ++i)
        deep += QStringLiteral("<k>");
    // The first row adds the task 'ok' that the second row then repeats, so the order counts.
    // Overlong values are echoed by their first 40 characters: a path of '/' and 5000 letters
    // shows as '/' and 39 letters, followed by three dots.
    const struct
    {
        QString Xml;
        QString Error;   ///< the start of the error
    } cases[] = {
        {TaskXml(QStringLiteral("ok"), QStringLiteral("/p.xml")), QStringLiteral("<no error>")},
        {TaskXml(QStringLiteral("ok"), QStringLiteral("/q.xml")),
         QStringLiteral("Unable to add task: Task 'ok' is already exist.")},
        {TaskXml(QString(), QStringLiteral("/p.xml")),
         QStringLiteral("Unable to add task: A task needs a name.")},
        {TaskXml(QStringLiteral("   "), QStringLiteral("/p.xml")),
         QStringLiteral("Unable to add task: A task needs a name.")},
        {TaskXml(QString(256, u'n'), QStringLiteral("/p.xml")),
         QStringLiteral("Unable to add task: The task name 'nnnn")},
        {weekly, QStringLiteral("Unable to add task: The timetable of task 'weekly' is invalid: "
                                "a weekly timetable names no day of the week.")},
        {deep, QStringLiteral("Unable to add task: The XML of \"(stream)\" nests elements deeper "
                              "than 256 levels")},
        {QString(), QStringLiteral("Unable to add task: the task text is empty.")},
        // Values the service would otherwise store as "every 1 day" without a word.
        {WithValue(QStringLiteral("RepeatPeriod"), QStringLiteral("rpCentury")),
         QStringLiteral("Unable to add task: The value 'rpCentury' is not valid for "
                        "RepeatPeriod.")},
        {WithValue(QStringLiteral("RepeatPeriod"), QStringLiteral("99")),
         QStringLiteral("Unable to add task: The value '99' is not valid for RepeatPeriod.")},
        {WithValue(QStringLiteral("RepeatInterval"), QStringLiteral("99999999999")),
         QStringLiteral("Unable to add task: The value '99999999999' is not valid for "
                        "RepeatInterval.")},
        {WithValue(QStringLiteral("TaskType"), QStringLiteral("ttNever")),
         QStringLiteral("Unable to add task: The value 'ttNever' is not valid for TaskType.")},
        {WithValue(QStringLiteral("TaskType"), QString(100000, u'x')),
         QStringLiteral("Unable to add task: The value '%1...' is not valid for TaskType.")
             .arg(QString(40, u'x'))},
        {TaskXml(QStringLiteral("long"), QStringLiteral("/") + QString(5000, u'p')),
         QStringLiteral("Unable to add task: The project file of task 'long' ('/%1...') is "
                        "longer than 4096 characters.").arg(QString(39, u'p'))},
        {TaskXml(QStringLiteral("longlog"), QStringLiteral("/p.xml"), 4, 0,
                 QStringLiteral("/") + QString(5000, u'l')),
         QStringLiteral("Unable to add task: The log file of task 'longlog' ('/%1...') is "
                        "longer than 4096 characters.").arg(QString(39, u'l'))},
        // Products that cannot run here: such a task would only ever fail.
        {TaskXml(QStringLiteral("none"), QStringLiteral("/p.xml"), -1),
         QStringLiteral("Unable to add task: task 'none' cannot run here: no product has the "
                        "id -1 (the export program has 4).")},
        {TaskXml(QStringLiteral("ninety-nine"), QStringLiteral("/p.xml"), 99),
         QStringLiteral("Unable to add task: task 'ninety-nine' cannot run here: no product has "
                        "the id 99 (the export program has 4).")},
        {TaskXml(QStringLiteral("forty"), QStringLiteral("/p.xml"), 40),
         QStringLiteral("Unable to add task: task 'forty' cannot run here: ")},
        {TaskXml(QStringLiteral("migration"), QStringLiteral("/p.xml"), 1),
         QStringLiteral("Unable to add task: task 'migration' cannot run here: Norvalis Halvard "
                        "is not available on this system.")},
        {TaskXml(QStringLiteral("migration2"), QStringLiteral("/p.xml"), 2),
         QStringLiteral("Unable to add task: task 'migration2' cannot run here: ")},
        {TaskXml(QStringLiteral("partner"), QStringLiteral("/p.xml"), 1000),
         QStringLiteral("Unable to add task: task 'partner' cannot run here: ")},
    };
    for (const auto &c : cases) {
        const QString error = errorOf(proxy->AddTask(c.Xml));
        // Only the start is compared, since some of the expected texts stop before the end of the
        // message. Output on failure is cut to 200 characters because a reply may be long.
        EXPECT_TRUE(error.startsWith(c.Error)) << error.left(200).toStdString();
    }
    // A name no task has: every call that acts on a task fails alike, as a bus error and a
    // message of type 2 for every client.
    const auto stringErrorOf = [](QDBusPendingReply<QString> reply) {
        reply.waitForFinished();
        return reply.isError() ? reply.error().message() : QStringLiteral("<no error>");
    };
    // Make holds the call as a function, so each one is sent only when its row is reached and its
    // error is checked before the next goes out.
    const struct
    {
        const char *Call;
        std::function<QString()> Make;
        QString Error;
    } unknown[] = {
        {"RunTask", [&] { return errorOf(proxy->RunTask(QStringLiteral("nobody"))); },
         QStringLiteral("Unable to run task: no task is named 'nobody'.")},
        {"DeleteTask", [&] { return errorOf(proxy->DeleteTask(QStringLiteral("nobody"))); },
         QStringLiteral("Unable to delete task: no task is named 'nobody'.")},
        {"AbortTask", [&] { return errorOf(proxy->AbortTask(QStringLiteral("nobody"))); },
         QStringLiteral("Unable to abort task: no task is named 'nobody'.")},
        {"GetHistoryLog", [&] { return stringErrorOf(proxy->GetHistoryLog(4711)); },
         QStringLiteral("Unable to get the run's log: no run has the id 4711.")},
    };
    for (const auto &c : unknown) {
        EXPECT_EQ(c.Make(), c.Error) << c.Call;
        // The caller has its error reply by now; the message to the clients travels separately and
        // may come a little later.
        EXPECT_TRUE(WaitFor([&] { return seen.HasError(c.Error); }, 10000)) << c.Call;
    }
    // The history of a name no task has is empty and clearing it clears nothing, as its
    // activity is empty: no error (the agent asks so for a task just deleted).
    proxy->RunTask(QStringLiteral("ok")).waitForFinished();   // a row of its own (it fails)
    // The row must be finished before the loop below, which checks that clearing the history of
    // other names leaves exactly this one in place.
    ASSERT_TRUE(WaitFor([&] {
        return Sql(fx.DatabaseFile(),
                   QStringLiteral("select count(*) from task_log where finishdate is not null"))
            == QStringLiteral("1");
    }, 60000));
    // The second name differs from the existing task only in case. It must find no history, and
    // clearing it must not touch the row of 'ok', because names are compared exactly.
    for (const QString &name : {QStringLiteral("nobody"), QStringLiteral("OK")}) {
        QDBusPendingReply<QString> history = proxy->GetTaskHistory(name, 0);
        history.waitForFinished();
        EXPECT_FALSE(history.isError()) << history.error().message().toStdString();
        EXPECT_EQ(history.value(), QString()) << name.toStdString();
        EXPECT_EQ(errorOf(proxy->ClearTaskHistory(name)), QStringLiteral("<no error>"));
        QDBusPendingReply<QString> activity = proxy->GetTaskActivity(name);
        activity.waitForFinished();
        EXPECT_EQ(activity.value(), QString()) << name.toStdString();
    }
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select count(*) from task_log")),
              QStringLiteral("1"));
    // The known task still answers.
    QDBusPendingReply<QString> known = proxy->GetTaskHistory(QStringLiteral("ok"), 0);
    known.waitForFinished();
    EXPECT_FALSE(known.isError());
    EXPECT_TRUE(known.value().endsWith(QStringLiteral("\x01\x02\x03")));
    // A name longer than any task's is echoed only by its head.
    const QString huge(1000000, u'h');
    // Names are cut after 60 characters in these messages, while the refused values of a task text
    // above are cut after 40.
    const QString head = QStringLiteral("no task is named '%1...'.").arg(QString(60, u'h'));
    EXPECT_EQ(errorOf(proxy->RunTask(huge)), QStringLiteral("Unable to run task: ") + head);
    EXPECT_EQ(errorOf(proxy->AbortTask(huge)), QStringLiteral("Unable to abort task: ") + head);
    // Clearing the history of a short unknown name was no error above. A name longer than any task
    // can have is refused instead.
    EXPECT_EQ(errorOf(proxy->ClearTaskHistory(huge)),
              QStringLiteral("Unable to clear task history: ") + head);
    // Still answering, and only the good task was taken.
    EXPECT_EQ(TaskNames(*proxy), QStringList({QStringLiteral("ok")}));
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select name from task")),
              QStringLiteral("ok"));
    ASSERT_TRUE(WaitFor([&] { return seen.Errors().size() >= 19; }, 10000));
    proxy->Stop().waitForFinished();
}

// Writes an options file with a given DataDir, starts the service and looks at what a client's
// Start answers and where the database is made.
TEST(NvServiceBus, TheDataFolderOfTheOptionsIsTheDefaultWhenEmptyAndAbsoluteOrRefused)
{
    const struct
    {
        const char *Label;
        // The word FILE stands for the path of an existing file. That path is known only once the
        // fixture is made, so it is put in inside the loop.
        QString DataDir;
        QString Error;   ///< what a client hears at Start; empty: the default folder is used
    } cases[] = {
        {"empty", QString(), QString()},
        {"blank", QStringLiteral("   "), QString()},
        {"relative", QStringLiteral("tasks"),
         QStringLiteral("COM Server: Unable to start: The data folder 'tasks' (DataDir in '%1') "
                        "is not an absolute path; name the folder from the root, or leave "
                        "DataDir empty for the default folder.")},
        {"a file", QStringLiteral("FILE"),
         QStringLiteral("COM Server: Unable to start: The data folder '%2' (DataDir in '%1') is "
                        "not a folder.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TServiceFixture fx;
        // The options file lies in the default data folder, which therefore has to exist before
        // the service's first start.
        QDir().mkpath(fx.DataDir());
        const QString options = fx.DataDir() + QStringLiteral("/config.xml");
        const QString file = fx.Root() + QStringLiteral("/afile");
        QFile(file).open(QIODevice::WriteOnly);
        QFile f(options);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n  <DataDir>"
                + QString(c.DataDir).replace(QStringLiteral("FILE"), file).toUtf8()
                + "</DataDir>\r\n</Root>\r\n");
        f.close();
        // Started by the bus as for a client: the client's Start opens the task database.
        auto service = fx.StartService({QStringLiteral("--automation")});
        ASSERT_TRUE(fx.WaitForName());
        TClient client(fx, QStringLiteral("agent"));
        // The service owns its name even with an unusable DataDir; the error comes with the
        // client's Start, which is where the folder is first needed.
        QDBusPendingReply<> started = client.Proxy->Start();
        started.waitForFinished();
        if (c.Error.isEmpty()) {
            EXPECT_FALSE(started.isError()) << started.error().message().toStdString();
            QDBusPendingReply<> added =
                client.Proxy->AddTask(TaskXml(QStringLiteral("t"), QStringLiteral("/p.xml")));
            added.waitForFinished();
            EXPECT_FALSE(added.isError()) << added.error().message().toStdString();
            // The task is looked up in the fixture's own database file, which shows that an empty
            // or blank DataDir led to the default folder.
            EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select name from task")),
                      QStringLiteral("t"));
        } else {
            ASSERT_TRUE(started.isError());
            // arg fills %1 with the path of the options file and leaves %2, which is then replaced
            // by hand. The text for the relative folder has no %2, and for it the replacement does
            // nothing.
            EXPECT_EQ(started.error().message(),
                      c.Error.arg(options).replace(QStringLiteral("%2"), file));
        }
        // Never a database in the folder the service started in.
        EXPECT_EQ(QDir(fx.ServiceFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        client.Leave();
        EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    }
}

// Projects that are no ordinary readable file must end their run with a reason, and the same
// service must afterwards still obey a SIGTERM during an export.
TEST(NvServiceBus, ProjectsThatAreNoFileFailTheirRunAndSigtermEndsTheServiceInSeconds)
{
    TServiceFixture fx;
    const QString slow = SlowProject(fx.DemoDir(), 20000000);
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    TClient client(fx, QStringLiteral("agent"));
    TSubscriber seen(*client.Proxy);
    // Before the bound, /dev/zero grew the service by gigabytes and a pipe blocked the task's
    // thread for good, so that a stop never ended.
    int index = 0;
    for (const testsupport::TBadInput &input :
         testsupport::MakeBadInputs(fx.Root() + QStringLiteral("/bad"))) {
        SCOPED_TRACE(input.Label.toStdString());
        const QString name = QStringLiteral("bad%1").arg(++index);
        client.Proxy->AddTask(TaskXml(name, input.Path)).waitForFinished();
        client.Proxy->RunTask(name).waitForFinished();
        // A run that blocked on its input would give the first message but not the second, and
        // would fail here after 30 seconds.
        ASSERT_TRUE(WaitFor([&] { return seen.CountOf(name) >= 2; }, 30000));
        // The row is read as one text of code, blank and message. The two-argument form of arg
        // fills both markers in one pass, so a percent sign in the path is not taken for a marker.
        EXPECT_EQ(Sql(fx.DatabaseFile(),
                      QStringLiteral("select resultcode || ' ' || resultmsg from task_log "
                                     "where task_name = '%1'").arg(name)),
                  QStringLiteral("2 The file '%1' is not read: %2.")
                      .arg(input.Path, input.Reason));
    }
    const QString stopped = QStringLiteral("stopped");
    client.Proxy->AddTask(TaskXml(stopped, slow)).waitForFinished();
    client.Proxy->RunTask(stopped).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return seen.CountOf(stopped) >= 1; }, 30000));
    // Lets the export get under way. The signal is then sent directly and not through Terminate,
    // so that the wait below sets the time allowed for the exit.
    QThread::msleep(1000);
    ::kill(pid_t(service->processId()), SIGTERM);
    // In seconds (the bound of the wait is generous for a busy machine).
    EXPECT_TRUE(service->waitForFinished(15000));
    // A process killed by the signal itself would count as crashed, so a normal exit shows that
    // the service handled SIGTERM and ended on its own.
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    client.Leave();
}

namespace {

/// The task's activity as a client reads it (a default one when the service has none).
std::unique_ptr<TTaskActivity> ActivityOf(TProxy &proxy, const QString &name)
{
    // The result is a copy of its own, because the transfer object that the text is read into
    // lives only inside the block below.
    auto activity = std::make_unique<TTaskActivity>();
    const QString text = proxy.GetTaskActivity(name).value();
    if (!text.isEmpty()) {
        TInterprocTaskActivity transfer;
        InterprocTextToObject(text, transfer);
        activity->Assign(transfer.Activity());
    }
    return activity;
}

// A limit of 0 asks for the whole history, whereas a 1 as in newestRow gives just the newest row.
int HistoryCount(TProxy &proxy, const QString &name)
{
    return int(SplitInterprocList(proxy.GetTaskHistory(name, 0).value()).size());
}

} // namespace

// Takes one task database through three lives of the service: the first ends by SIGTERM and the
// second by SIGKILL, both during a run, and the third shows what was kept.
TEST(NvServiceBus, LastRunsAndThePauseSurviveARestart)
{
    TServiceFixture fx;
    const QString demo = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    const QString slow = SlowProject(fx.DemoDir(), 20000000);
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    // Optional, so that the client can be dropped before each stop and made anew for the next
    // service. p points into it and has to be fetched again after each emplace.
    std::optional<TClient> client(std::in_place, fx, QStringLiteral("first"));
    TProxy *p = client->Proxy.get();

    // A run-once task that runs by itself, a daily one run by hand, a long one that is still
    // running when the service is told to end, and one never run.
    p->AddTask(TaskXml(QStringLiteral("once"), demo, 4,
                       IncMilliseconds(NowDateTime(), 2000))).waitForFinished();
    p->AddTask(TaskXml(QStringLiteral("daily"), demo)).waitForFinished();
    p->AddTask(TaskXml(QStringLiteral("long"), slow)).waitForFinished();
    p->AddTask(TaskXml(QStringLiteral("never"), demo)).waitForFinished();
    p->RunTask(QStringLiteral("daily")).waitForFinished();
    // There is no subscriber in this test, so the ends of the runs are found by polling the
    // activity of the tasks.
    ASSERT_TRUE(WaitFor([&] {
        return ActivityOf(*p, QStringLiteral("once"))->LastRunResult == trSuccess
            && ActivityOf(*p, QStringLiteral("daily"))->LastRunResult == trSuccess;
    }, 120000)) << testsupport::FileContents(fx.LogFile()).constData();
    // Kept as the exact values that the next two services have to give back from the database.
    const double onceRun = ActivityOf(*p, QStringLiteral("once"))->LastRun;
    const double dailyRun = ActivityOf(*p, QStringLiteral("daily"))->LastRun;
    p->setPaused(1);
    // A pause holds back the starts of the timetable only; a run asked for by name is still made.
    p->RunTask(QStringLiteral("long")).waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return ActivityOf(*p, QStringLiteral("long"))->Started; }, 30000));

    // What a task must show after a restart. runs is the number of its history rows.
    struct Expect
    {
        const char *name;
        TTaskResult result;
        double lastRun;   // 0: any moment after the test began
        int runs;
    };
    auto check = [&](TProxy &proxy, std::initializer_list<Expect> cases, const char *when) {
        for (const Expect &c : cases) {
            const QString name = QLatin1String(c.name);
            // A task that never ran has MinDateTime as its last run. A lastRun of 0 is checked as
            // later than dailyRun, which must hold for 'long' because it was started only after
            // the run of 'daily' had been seen to succeed.
            const auto a = ActivityOf(proxy, name);
            EXPECT_FALSE(a->Started) << when << ' ' << c.name;
            EXPECT_EQ(a->LastRunResult, c.result) << when << ' ' << c.name;
            if (c.result == trNone)
                EXPECT_EQ(a->LastRun, MinDateTime) << when << ' ' << c.name;
            else if (c.lastRun != 0)
                EXPECT_DOUBLE_EQ(a->LastRun, c.lastRun) << when << ' ' << c.name;
            else
                EXPECT_GT(a->LastRun, dailyRun) << when << ' ' << c.name;
            EXPECT_EQ(HistoryCount(proxy, name), c.runs) << when << ' ' << c.name;
        }
    };

    // SIGTERM: the running task is recorded as aborted; all comes back, paused as it was.
    client.reset();
    // Terminate waits for the process to end, and the aborted run has to be in the database by
    // then for the next service to find it.
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    client.emplace(fx, QStringLiteral("second"));
    p = client->Proxy.get();
    EXPECT_EQ(p->paused(), 1);
    check(*p,
          {{"once", trSuccess, onceRun, 1}, {"daily", trSuccess, dailyRun, 1},
           {"long", trAbort, 0, 1}, {"never", trNone, 0, 0}},
          "after TERM");
    // Kept so that the run killed later can be told from this one by its later start.
    const double longRun = ActivityOf(*p, QStringLiteral("long"))->LastRun;
    // The service's own stop, not a user's abort.
    const auto newestRow = [](TProxy &proxy, const QString &name) {
        // The whole row is returned, because the history read from it has to stay valid for the
        // caller. A task without runs gives a row with its default values.
        auto row = std::make_unique<TInterprocTaskHistory>();
        const QStringList items = SplitInterprocList(proxy.GetTaskHistory(name, 1).value());
        if (!items.isEmpty())
            InterprocTextToObject(items[0], *row);
        return row;
    };
    EXPECT_EQ(newestRow(*p, QStringLiteral("long"))->History()->ResultMsg,
              ServiceStopRunMessage());
    // The history keeps the full reason, while the activity is shown with a short word for it.
    EXPECT_EQ(LastResultText(*ActivityOf(*p, QStringLiteral("long"))), QStringLiteral("Aborted"));

    // Resumed, then killed in the middle of a run: the next service finds the run without an
    // end and marks it interrupted, in the history and as the task's last result.
    p->setPaused(0);
    p->RunTask(QStringLiteral("long")).waitForFinished();
    // The kill must hit a run in progress, so the test waits until the service reports the task as
    // started.
    ASSERT_TRUE(WaitFor([&] { return ActivityOf(*p, QStringLiteral("long"))->Started; }, 30000));
    client.reset();
    ::kill(pid_t(service->processId()), SIGKILL);
    // SIGKILL cannot be handled, so the service has no chance to finish the row of its run. It is
    // left for the next start to settle.
    ASSERT_TRUE(service->waitForFinished(10000));
    service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    client.emplace(fx, QStringLiteral("third"));
    p = client->Proxy.get();
    EXPECT_EQ(p->paused(), 0);
    check(*p,
          {{"once", trSuccess, onceRun, 1}, {"daily", trSuccess, dailyRun, 1},
           {"long", trAbort, 0, 2}, {"never", trNone, 0, 0}},
          "after KILL");
    const auto killed = ActivityOf(*p, QStringLiteral("long"));
    EXPECT_GT(killed->LastRun, longRun);
    // Both ends of 'long' have the result trAbort; this word and the message of the row tell a
    // killed service from an orderly stop.
    EXPECT_EQ(LastResultText(*killed), QStringLiteral("Interrupted"));
    const auto interrupted = newestRow(*p, QStringLiteral("long"));
    EXPECT_EQ(interrupted->History()->ExecResult, trAbort);
    EXPECT_EQ(interrupted->History()->ResultMsg, InterruptedRunMessage());
    // The last run of the task is taken from the start of the interrupted row, the only time known
    // of that run.
    EXPECT_DOUBLE_EQ(interrupted->History()->StartTime, killed->LastRun);
    EXPECT_EQ(interrupted->History()->FinishTime, MinDateTime);   // its end is not known
    EXPECT_TRUE(testsupport::FileContents(fx.LogFile())
                    .contains("Task 'long': its last run was interrupted"));
    // The run-once task whose moment has passed is not run again.
    QThread::msleep(1500);
    EXPECT_EQ(HistoryCount(*p, QStringLiteral("once")), 1);
    client.reset();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

// A scheduler the bus started for a client lives on while an enabled task has a start ahead:
// a task added by a client that then leaves (the launcher's agent, the wizard) runs at its
// time, and the scheduler ends once nothing is ahead and no client holds it.
TEST(NvServiceBus, ABusStartedSchedulerStaysForTheTasksAhead)
{
    TServiceFixture fx;
    const QString demo = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    const QString out = fx.DemoDir() + QStringLiteral("/out/customers.csv");
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    // True when the name left the bus within waitMs. Where the scheduler is expected to stay, the
    // call therefore takes the whole wait.
    const auto leaveAndSee = [&](TClient &client, int waitMs) {
        client.Leave();
        // The answer comes from the bus, not from a wait: the name leaves or it does not.
        return WaitFor([&] { return !NameOnBus(probe); }, waitMs);
    };
    struct Case
    {
        const char *what;
        bool disabled;
        bool paused;
        bool staysForTheRun;
    };
    const Case cases[] = {
        {"a run-once task ahead", false, false, true},
        {"only a disabled task", true, false, false},
        {"a paused scheduler", false, true, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file of an earlier case is removed, so that one found later can only come from the
        // run of this case.
        QFile::remove(out);
        // QtDBus knows connections by name within the process, so each client in the loop gets a
        // name of its own.
        TClient client(fx, QStringLiteral("launcher%1").arg(++index));
        client.Proxy->Start().waitForFinished();
        EXPECT_EQ(client.Proxy->startMode(), QStringLiteral("automation"));
        client.Proxy->setPaused(c.paused ? 1 : 0);
        const QString name = QStringLiteral("once%1").arg(index);
        TTask task;
        task.Schedule()->Name = name;
        task.Schedule()->TaskType = ttRunOnce;
        // Six seconds is longer than the two for which the scheduler is watched after the client
        // has left, so the start is still ahead during that check.
        task.Schedule()->RunOnceDate = IncMilliseconds(NowDateTime(), 6000);
        task.Schedule()->Disabled = c.disabled;
        task.Action()->ToolID = 4;
        task.Action()->ProjectFile = demo;
        TInterprocTask transfer(task.Schedule(), task.Action());
        QDBusPendingReply<> added = client.Proxy->AddTask(InterprocObjectToText(transfer));
        added.waitForFinished();
        ASSERT_FALSE(added.isError()) << added.error().message().toStdString();
        if (!c.staysForTheRun) {
            // A disabled task and a paused timetable both mean that no start is ahead, so the
            // client's leaving must end the scheduler although the task is stored.
            EXPECT_TRUE(leaveAndSee(client, 30000)) << "nothing ahead: the scheduler ends";
            EXPECT_FALSE(QFile::exists(out));
            // The next one starts unpaused and without the earlier task in its way.
            TClient cleaner(fx, QStringLiteral("cleaner%1").arg(index));
            cleaner.Proxy->Start().waitForFinished();
            // The pause outlives the process, so it is undone here for the case that follows. The
            // task is deleted too; once resumed, it could otherwise keep the scheduler alive.
            cleaner.Proxy->setPaused(0);
            cleaner.Proxy->DeleteTask(name).waitForFinished();
            EXPECT_TRUE(leaveAndSee(cleaner, 30000));
            continue;
        }
        // The client left before the start: the scheduler stays, makes the run, then ends.
        EXPECT_FALSE(leaveAndSee(client, 2000)) << "a task is ahead";
        // The file alone is not enough, since it exists as soon as the export begins to write it.
        // The name leaves only after the run, and then the database can be read as final.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(out) && !NameOnBus(probe); }, 120000))
            << testsupport::FileContents(fx.LogFile()).constData();
        EXPECT_EQ(Sql(fx.DatabaseFile(),
                      QStringLiteral("select resultcode from task_log where task_name = '%1'")
                          .arg(name)),
                  QStringLiteral("1"));
        TClient cleaner(fx, QStringLiteral("cleaner%1").arg(index));
        cleaner.Proxy->Start().waitForFinished();
        cleaner.Proxy->DeleteTask(name).waitForFinished();
        // With the task deleted and the client gone nothing holds the scheduler, so the loop ends
        // with no process left on the bus.
        EXPECT_TRUE(leaveAndSee(cleaner, 30000));
    }
}

// While paused no start is made: the Next Run Time shown is what a resume would make of the
// timetable, so a run-once start that passed meanwhile shows no next run, never a past one.
TEST(NvServiceBus, APausedSchedulerShowsNoPastNextRun)
{
    TServiceFixture fx;
    const QString demo = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    TClient client(fx, QStringLiteral("agent"));
    TProxy *p = client.Proxy.get();
    const double once = IncMilliseconds(NowDateTime(), 1500);
    // Paused before the tasks are added, so that the start due in 1.5 seconds cannot be made even
    // if the adding takes long.
    p->setPaused(1);
    p->AddTask(TaskXml(QStringLiteral("once"), demo, 4, once)).waitForFinished();
    p->AddTask(TaskXml(QStringLiteral("daily"), demo)).waitForFinished();
    // While the moment is still ahead it is shown as the next run, pause or not. The comparison
    // leaves room for the rounding of the transfer text.
    EXPECT_NEAR(ActivityOf(*p, QStringLiteral("once"))->NextRunDate, once, 1e-6);
    // Waits by the clock until half a second after the planned start, so the reading that follows
    // is certain to come after it.
    ASSERT_TRUE(WaitFor([&] { return NowDateTime() > IncMilliseconds(once, 500); }, 10000));
    EXPECT_EQ(ActivityOf(*p, QStringLiteral("once"))->NextRunDate, NeverDate);
    // The daily task moves on to its next future start, so the pause hides only a start that has
    // passed for good.
    EXPECT_GT(ActivityOf(*p, QStringLiteral("daily"))->NextRunDate, NowDateTime());
    // Resumed, the passed start is not made up.
    p->setPaused(0);
    // Time for a late start to show itself; the empty history checked below then proves that none
    // was made.
    QThread::msleep(500);
    EXPECT_EQ(ActivityOf(*p, QStringLiteral("once"))->NextRunDate, NeverDate);
    EXPECT_EQ(HistoryCount(*p, QStringLiteral("once")), 0);
    client.Leave();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}
