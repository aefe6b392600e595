#include "scheduler/service/ServiceProgram.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/CoreExceptions.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerOptions.h"
#include "scheduler/service/BusPropertiesAdaptor.h"
#include "scheduler/service/NorvalisSchedulerCOMServer.h"
#include "scheduler/service/SchedulerEngine.h"
#include "scheduler/service/SchedulerMessages.h"
#include "scheduler/service/TaskStorage.h"
#include "scheduler/service/norvalisscheduleradaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Sched {

TW_DECLARE_EXCEPTION(EServiceStartError, Exception)

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_stopRequested = false;   ///< a stop signal ended the event loop (GUI thread only)

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

/// How long the tasks get to end after a stop signal, and when the process ends whatever
/// still runs (a task blocked in a driver or a file, a shutdown that hangs): a stop request
/// of the session or of systemd is met in seconds.
constexpr int StopWaitMs = 2000;
constexpr int StopDeadlineMs = 4000;

void ArmStopDeadline()
{
    static std::once_flag armed;
    std::call_once(armed, [] {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(StopDeadlineMs));
            // No log here: the thread that holds the log's lock may be the one that hangs.
            static const char text[] =
                "NvService: the tasks did not stop in time; the process ends.\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
            std::_Exit(0);
        }).detach();
    });
}

/// Quits the event loop on SIGTERM, SIGINT and SIGHUP (through a pipe: nothing but a write
/// happens in the handler).
void InstallStopSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EServiceStartError(QString::fromLocal8Bit(strerror(errno)));
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    // A task's file past the size limit (ulimit -f) is a write error of its object, and a
    // closed pipe an error of its call, not the end of the service.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        EventLog().Info(QStringLiteral("Scheduler: stop requested."));
        g_stopRequested = true;
        ArmStopDeadline();
        QCoreApplication::quit();
    });
}

/// The data folder of the options file (the default when there is none or it is unreadable);
/// empty when the options name one the engine refuses.
QString DataFolder()
{
    TSchedulerXmlOptions options;
    const QString file = TSchedulerXmlOptions::OptionsFileName();
    if (QFileInfo::exists(file)) {
        try {
            options.LoadFromFile(file);
        } catch (const Exception &) {
            // The engine reports an unreadable options file when it opens.
        }
    }
    try {
        return options.DataFolder();
    } catch (const ESchedulerOptionsError &) {
        return QString();
    }
}

/// The single-instance lock beside the task database, held until the process ends.
void LockDataFolder()
{
    const QString folder = DataFolder();
    // A data folder the engine refuses opens no database: the service still starts, so that
    // its clients hear why when they start it.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString file = TTaskStorage::DatabaseFileName(folder) + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EServiceStartError(QStringLiteral("Unable to open the lock file '%1': %2")
                                     .arg(file, QString::fromLocal8Bit(strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        throw EServiceStartError(
            error == EWOULDBLOCK
                ? QStringLiteral("another scheduler runs on the task database in '%1'")
                      .arg(folder)
                : QStringLiteral("Unable to lock '%1': %2")
                      .arg(file, QString::fromLocal8Bit(strerror(error))));
    }
    // fd stays open (and locked) for the process's life.
}

void RegisterOnBus(TNorvalisSchedulerCOMServer &server)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw EServiceStartError(QStringLiteral("no session bus: %1")
                                     .arg(bus.lastError().message()));
    EventLog().Info(QStringLiteral("Scheduler: registering on the session bus..."));
    new INorvalisSchedulerCOMServerAdaptor(&server);
    new TBusPropertiesAdaptor(&server);
    if (!bus.registerObject(TNorvalisSchedulerCOMServer::ObjectPath, &server))
        throw EServiceStartError(QStringLiteral("Unable to register the object %1: %2")
                                     .arg(TNorvalisSchedulerCOMServer::ObjectPath,
                                          bus.lastError().message()));
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(TNorvalisSchedulerCOMServer::ServiceName,
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        throw EServiceStartError(
            QStringLiteral("the bus name %1 is taken by another scheduler%2")
                .arg(TNorvalisSchedulerCOMServer::ServiceName,
                     reply.isValid() ? QString() : QStringLiteral(" (%1)")
                                                       .arg(reply.error().message())));
    EventLog().Info(QStringLiteral("Scheduler: registering on the session bus...OK"));
}

void UnregisterFromBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    EventLog().Info(QStringLiteral("Scheduler: unregistering from the session bus..."));
    bus.unregisterService(TNorvalisSchedulerCOMServer::ServiceName);
    bus.unregisterObject(TNorvalisSchedulerCOMServer::ObjectPath);
    EventLog().Info(QStringLiteral("Scheduler: unregistering from the session bus...OK"));
}

int Fail(const QString &reason)
{
    EventLog().Error(QStringLiteral("Scheduler: Start failed: %1.").arg(reason), msHigh);
    std::fprintf(stderr, "NvService: Start failed: %s.\n", reason.toLocal8Bit().constData());
    return 1;
}

} // namespace

TServiceMode ServiceModeOf(const QStringList &arguments)
{
    if (arguments == QStringList{QStringLiteral("-c")})
        return TServiceMode::Console;
    if (arguments == QStringList{QStringLiteral("--automation")})
        return TServiceMode::Automation;
    return TServiceMode::Service;
}

int RunServiceProgram(const QStringList &arguments)
{
    RegisterSchedulerProducts();
    SetAppConsts(&TSchedulerAppConsts::Instance());
    const TServiceMode mode = ServiceModeOf(arguments);
    EventLog().SetFileName(QDir(GetAppDataFolder(&TSchedulerAppConsts::Instance()))
                               .filePath(QStringLiteral("schedulerlog.txt")));
    // Every line from the first on, for the clients (the bus object sends them).
    TSchedulerMessages messages;
    if (mode == TServiceMode::Console) {
        EventLog().AddHook(&g_signalPipe, [](const QString &msg, TMsgType, TMsgSignificance) {
            std::fprintf(stdout, "%s\n", msg.toLocal8Bit().constData());
            std::fflush(stdout);
        });
    }
    const char *modeText = mode == TServiceMode::Console ? "console"
        : mode == TServiceMode::Automation                ? "automation"
                                                          : "service";
    EventLog().Info(QStringLiteral("Scheduler: starting as %1...").arg(QLatin1String(modeText)));
    TNorvalisSchedulerCOMServer server(messages);
    try {
        LockDataFolder();
        InstallStopSignals();
        RegisterOnBus(server);
    } catch (const Exception &e) {
        return Fail(e.Message());
    }
    server.SetStartMode(QLatin1String(modeText));
    if (mode == TServiceMode::Automation) {
        // Ends when no client that called Start is left, no task runs and no enabled task has
        // a start ahead (the engine closes then); a grace period lets the client that caused
        // the start call Start.
        auto idle = [&server] {
            if (server.StarterCount() == 0 && !server.Engine())
                QCoreApplication::quit();
        };
        QObject::connect(&server, &TNorvalisSchedulerCOMServer::IdleCheck, &server, idle,
                         Qt::QueuedConnection);
        auto *timer = new QTimer(&server);
        // Also the moment a task's last start has passed, or its end date, without a run; and
        // the end of the session's bus (the user logged out): nobody it was started for is
        // left.
        QObject::connect(timer, &QTimer::timeout, &server, [&server] {
            if (!QDBusConnection::sessionBus().isConnected()) {
                EventLog().Info(QStringLiteral("Scheduler: the session bus has gone; the "
                                               "scheduler started by it ends."));
                QCoreApplication::quit();
                return;
            }
            server.CheckIdle();
        });
        timer->start(30000);
    } else {
        server.StartLocal();
    }
    EventLog().Info(QStringLiteral("Scheduler: starting as %1...OK").arg(QLatin1String(modeText)));
    QCoreApplication::exec();
    // Clients see the scheduler leave at once, not only after its runs have been stopped.
    QDBusConnection::sessionBus().unregisterService(TNorvalisSchedulerCOMServer::ServiceName);
    server.ShutDown(g_stopRequested ? StopWaitMs : -1);
    UnregisterFromBus();
    EventLog().Info(QStringLiteral("Scheduler: stopped."));
    return 0;
}

} // namespace Sched
