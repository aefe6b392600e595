/*
 * Gives each test its own D-Bus session bus and XDG folders, and starts the service on them. The
 * constructor writes the bus files, builds the environment, makes the demo database and then
 * starts the daemon, whose printed address completes the environment that StartService hands on.
 * Connections go through Connect, which records their names so that the destructor can close them
 * before it stops the daemon. The free functions prepare input for the service, such as a slow
 * project or a task text, or read back what it left behind.
 */
#include "tests/support/scheduler/ServiceFixture.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/RegistryFunx.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerDates.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

namespace servicetest {

namespace {

QString Program()
{
    return QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/service/NvService");
}

// ASSERT_TRUE returns only from this function: a failed open marks the test as failed, but the
// caller carries on. The bytes are flushed when f is closed on return.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

int g_connectionCounter = 0;

} // namespace

void WriteOlderSchedulerSettings(const QList<QPair<const char *, QString>> &values)
{
    QString group;
    const QString ini = RegistryKeySettingsFile(
        HKEY_CURRENT_USER, GetAppRegistryKey(&Sched::TSchedulerAppConsts::Instance()), &group);
    // QSettings writes its changes back at the latest when s is destroyed, so the file is complete
    // once this function returns.
    QSettings s(ini, QSettings::IniFormat);
    if (!group.isEmpty())
        s.beginGroup(group);
    for (const auto &[name, value] : values)
        s.setValue(QLatin1String(name), value);
}

QByteArray Sha256(const QString &file)
{
    return QCryptographicHash::hash(testsupport::FileContents(file), QCryptographicHash::Sha256);
}

QString Sql(const QString &db, const QString &sql)
{
    // The exit code is not looked at: a failing statement shows up as error text in the result,
    // after whatever was printed before it.
    const auto r = testsupport::Run(QStringLiteral("sqlite3"), {db, sql});
    return QString::fromUtf8(r.Out + r.Err).trimmed();
}

TServiceFixture::TServiceFixture()
{
    const QString root = m_root.path();
    for (const char *dir : {"config", "data", "cache", "runtime", "home", "services", "demo"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir));
    // The XDG rules want the runtime folder open to its owner only (mode 0700).
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With this file the bus starts the service itself when a message goes to its name and nobody
    // owns it. It is written before the daemon starts, which reads the folder then.
    WriteFile(root + QStringLiteral("/services/org.orrivane.NorvalisScheduler.service"),
              "[D-BUS Service]\nName=org.orrivane.NorvalisScheduler\nExec=" + Program().toUtf8()
                  + " --automation\n");
    // "unix:dir=" makes the daemon pick a socket name of its own in the runtime folder, so the
    // address is known only after the start. Without the "own" rule clients could not take names
    // on this bus.
    WriteFile(root + QStringLiteral("/bus.conf"),
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir=" + root.toUtf8()
                  + "/runtime</listen><servicedir>" + root.toUtf8() + "/services</servicedir>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    m_env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    // A fixed zone makes the local times of the started processes independent of the machine. This
    // process keeps its own zone.
    m_env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    // The inherited address would lead children to the user's real session bus. The private one is
    // put in at the end, once the daemon has told it.
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    // The bundled demo, as the README runs it.
    const QString demo = testsupport::SourceDir() + QStringLiteral("/demo/");
    QFile sql(demo + QStringLiteral("demo.sql"));
    EXPECT_TRUE(sql.open(QIODevice::ReadOnly));
    const auto made = testsupport::Run(QStringLiteral("sqlite3"),
                                       {DemoDir() + QStringLiteral("/demo.db")}, 60000,
                                       sql.readAll());
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    for (const char *name : {"demo.dsn", "demo-project.xml"})
        EXPECT_TRUE(QFile::copy(demo + QLatin1String(name),
                                DemoDir() + QLatin1Char('/') + QLatin1String(name)));

    // Services the bus activates inherit the daemon's environment, so the XDG folders have to be
    // set on it before it starts.
    m_daemon.setProcessEnvironment(m_env);
    // Without forking, the daemon stays the child that m_daemon controls, and terminate() reaches
    // it. Its address comes as a line on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + root + QStringLiteral("/bus.conf"),
                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    EXPECT_TRUE(m_daemon.waitForStarted(10000)) << "dbus-daemon";
    // Waits for a whole line, so that readLine cannot return half an address.
    EXPECT_TRUE(testsupport::WaitFor([this] { return m_daemon.canReadLine(); }, 10000));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    EXPECT_FALSE(m_address.isEmpty());
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
}

// Clients are closed first, while their bus still runs. m_root is declared before m_daemon and so
// destroyed after it: the folders outlast the daemon, which QProcess kills if it is still running
// after the five seconds.
TServiceFixture::~TServiceFixture()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

// Only names the path; StartService creates the folder.
QString TServiceFixture::ServiceFolder() const
{
    return m_root.path() + QStringLiteral("/service-folder");
}

void TServiceFixture::AddAgentActivation()
{
    WriteFile(m_root.path()
                  + QStringLiteral("/services/org.orrivane.NorvalisTaskSchedulerAgent.service"),
              "[D-BUS Service]\nName=org.orrivane.NorvalisTaskSchedulerAgent\nExec="
              TARNWICK_BINARY_DIR "/scheduler/agent/NvAgent --automation\n");
    // The bus reads its service folders again on this request (it watches them too).
    QDBusConnection bus = Connect(QStringLiteral("reload"));
    // call() blocks until the bus has answered, so the request has been handled when this function
    // returns.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("ReloadConfig")));
}

// Changes the variable for the whole process, not just for this object.
void TServiceFixture::UseConfigFolderInThisProcess() const
{
    qputenv("XDG_CONFIG_HOME", m_env.value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
}

QString TServiceFixture::DemoDir() const
{
    return m_root.path() + QStringLiteral("/demo");
}

// Lies below the folder given as XDG_CONFIG_HOME; XDG_DATA_HOME points elsewhere.
QString TServiceFixture::DataDir() const
{
    return m_root.path() + QStringLiteral("/config/Orrivane/Norvalis Task Scheduler");
}

QString TServiceFixture::LogFile() const
{
    return DataDir() + QStringLiteral("/schedulerlog.txt");
}

QString TServiceFixture::DatabaseFile() const
{
    return DataDir() + QStringLiteral("/SchedulerDB.sqlite");
}

// A given busAddress replaces the fixture's bus for this one process only, as env is a copy. On
// return the process runs, but its name may not be on the bus yet: call WaitForName for that. The
// caller owns the process, and destroying it while it runs kills it.
std::unique_ptr<QProcess> TServiceFixture::StartService(const QStringList &args,
                                                        const QString &busAddress)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = m_env;
    if (!busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process->setProcessEnvironment(env);
    // Started elsewhere: a task's relative paths must count from its project's folder.
    QDir().mkpath(ServiceFolder());
    process->setWorkingDirectory(ServiceFolder());
    process->start(Program(), args);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

QDBusConnection TServiceFixture::Connect(const QString &name)
{
    // Qt keeps connections by name for the whole process and would hand out an existing one again.
    // The counter keeps them apart, across fixtures too: two calls with "probe" might give
    // "probe-1" and "probe-2".
    const QString unique = QStringLiteral("%1-%2").arg(name).arg(++g_connectionCounter);
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

// Asking whether a name is registered does not activate its service, so the wait itself never
// starts one. False means that the time ran out.
bool TServiceFixture::WaitForName(int timeoutMs)
{
    QDBusConnection probe = Connect(QStringLiteral("probe"));
    return testsupport::WaitFor(
        [&] {
            return probe.interface()->isServiceRegistered(
                QStringLiteral("org.orrivane.NorvalisScheduler")).value();
        },
        timeoutMs);
}

std::unique_ptr<OrgOrrivaneINorvalisSchedulerCOMServerInterface> TServiceFixture::Proxy(
    const QDBusConnection &connection)
{
    auto proxy = std::make_unique<OrgOrrivaneINorvalisSchedulerCOMServerInterface>(
        QStringLiteral("org.orrivane.NorvalisScheduler"),
        QStringLiteral("/NorvalisSchedulerCOMServer"), connection);
    // Two minutes, well above the usual D-Bus limit of about 25 seconds, for calls that take long
    // to answer.
    proxy->setTimeout(120000);
    return proxy;
}

int TServiceFixture::Terminate(QProcess &process, int timeoutMs)
{
    // A finished process must not reach the kill below: its processId() is 0, and kill(0, ...)
    // would signal the test's own process group.
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(timeoutMs))
        return -1;
    // A process that SIGTERM itself ends counts as crashed and gives -1, so an exit code here
    // means that it handled the signal and left on its own.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The lambdas hold this pointer, so the object must stay where it is for as long as the proxy can
// emit. Signals come in through the event loop: the lists grow only while the test processes
// events.
TSubscriber::TSubscriber(OrgOrrivaneINorvalisSchedulerCOMServerInterface &proxy)
{
    using TProxy = OrgOrrivaneINorvalisSchedulerCOMServerInterface;
    QObject::connect(&proxy, &TProxy::OnTaskStatusChanged,
                     [this](const QString &name) { Statuses << name; });
    QObject::connect(&proxy, &TProxy::OnSchedulerMessage,
                     [this](const QString &msg, int type, int) { Messages << TMessage{msg, type}; });
}

QStringList TSubscriber::Errors() const
{
    QStringList texts;
    for (const TMessage &m : Messages) {
        if (m.Type == 2)
            texts << m.Text;
    }
    return texts;
}

QString SlowProject(const QString &dir, int rows)
{
    QFile in(dir + QStringLiteral("/demo-project.xml"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(in.readAll());
    // The lazy match ends at the nearest closing tag, so each query element is replaced
    // separately, even over several lines. With rows = 3 the recursion yields 1, 2 and 3 and stops
    // as 3 < 3 fails; the first row comes in any case, so 0 gives one row too. "&lt;" keeps the
    // project valid XML.
    text.replace(QRegularExpression(QStringLiteral("<QuerySQL>[\\s\\S]*?</QuerySQL>")),
                 QStringLiteral("<QuerySQL><item0>WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                                "SELECT x + 1 FROM n WHERE x &lt; %1) SELECT x, :since AS s "
                                "FROM n</item0></QuerySQL>").arg(rows));
    // Put beside the original, so that relative paths in the project lead to the same places.
    const QString path = dir + QStringLiteral("/slow-project.xml");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    return path;
}

QString TaskXml(const QString &name, const QString &project, int toolId, double runOnce,
                const QString &logFile)
{
    Sched::TTask task;
    task.Schedule()->Name = name;
    task.Schedule()->StartDate = Sched::EncodeDateTime(2024, 1, 1);
    // Any value but 0 is taken as the date of the single run. Otherwise the start lies twelve
    // hours ahead: at 09:00 that is 21:00, at 15:00 it is 03:00 the next day.
    if (runOnce != 0) {
        task.Schedule()->TaskType = Sched::ttRunOnce;
        task.Schedule()->RunOnceDate = runOnce;
    } else {
        // A daily start far from now: the tests start these runs themselves.
        task.Schedule()->ExecuteTime = Sched::IncMilliseconds(Sched::NowDateTime(),
                                                              12 * Sched::MsPerHour);
    }
    task.Action()->ToolID = toolId;
    task.Action()->ProjectFile = project;
    task.Action()->LogFile = logFile;
    Sched::TInterprocTask transfer(task.Schedule(), task.Action());
    return Sched::InterprocObjectToText(transfer);
}

} // namespace servicetest
