/*
 * Starts and inspects systemd user units through blocking D-Bus calls. Open records whether the
 * manager is registered on the bus, and ServiceExists, QueryState and StartAndWait consult that
 * flag before they send anything, so Open has to come first. A service name becomes a unit name,
 * LoadUnit turns that into an object path, and the unit's properties are read at that path.
 * StartAndWait queues the start, then polls QueryState until the unit runs, leaves the start phase
 * or the polls run out.
 */
#include "scheduler/client/ServiceManager.h"

#include "core/system/CoreExceptions.h"
#include "scheduler/common/SchedulerAppConsts.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

namespace Sched {

namespace {

const QString ManagerService = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");

constexpr int PollMs = 50;

// Turns an error reply into an Exception, so callers can read the arguments without checking the
// reply's type. With auto-start off, the bus does not launch a missing owner of the name; the call
// fails instead.
QDBusMessage Send(const QDBusConnection &bus, QDBusMessage call)
{
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block);
    // An error may carry no text; its name then keeps the exception from being blank.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw Exception(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    return reply;
}

} // namespace

TServiceManager::TServiceManager(const QDBusConnection &bus) : m_bus(bus) {}

QString TServiceManager::UnitName(const QString &name)
{
    return name + QStringLiteral(".service");
}

bool TServiceManager::SchedulerIsUserService(const QDBusConnection &bus)
{
    TServiceManager manager(bus);
    manager.Open();
    try {
        return manager.ServiceExists(TSchedulerAppConsts::GetServiceName());
    } catch (const Exception &) {
        return false;
    }
}

void TServiceManager::Open()
{
    // The order matters: interface() is null on a connection that is not open. A failed query
    // counts as not registered. The result is a snapshot, so a manager that appears later is
    // noticed only by another Open.
    m_hasManager = m_bus.isConnected() && m_bus.interface()
        && m_bus.interface()->isServiceRegistered(ManagerService).value();
}

void TServiceManager::Close()
{
    // The connection itself stays as it is; with the flag cleared, QueryState and StartAndWait
    // throw until the next Open.
    m_hasManager = false;
}

QString TServiceManager::UnitPath(const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        ManagerService, ManagerPath, ManagerInterface, QStringLiteral("LoadUnit"));
    call << UnitName(name);
    return Send(m_bus, call).arguments().value(0).value<QDBusObjectPath>().path();
}

QVariant TServiceManager::UnitProperty(const QString &unitPath, const QString &property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        ManagerService, unitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << UnitInterface << property;
    return Send(m_bus, call).arguments().value(0).value<QDBusVariant>().variant();
}

bool TServiceManager::ServiceExists(const QString &name)
{
    if (!m_hasManager)
        return false;
    // Bypasses Send because the error name must be examined before an error becomes an exception.
    QDBusMessage call = QDBusMessage::createMethodCall(
        ManagerService, ManagerPath, ManagerInterface, QStringLiteral("LoadUnit"));
    call << UnitName(name);
    call.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block);
    if (reply.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit"))
        return false;   // a name the manager refuses outright names no installed unit
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw Exception(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    // LoadUnit can also succeed for a unit that has no file, which then reports the LoadState
    // "not-found", so a returned path alone does not prove that the service is installed.
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    return UnitProperty(path, QStringLiteral("LoadState")).toString() == QLatin1String("loaded");
}

TServiceState TServiceManager::QueryState(const QString &name)
{
    if (!m_hasManager)
        throw Exception(QStringLiteral("No service manager of the user on the bus."));
    const QString state =
        UnitProperty(UnitPath(name), QStringLiteral("ActiveState")).toString();
    if (state == QLatin1String("active") || state == QLatin1String("reloading")
        || state == QLatin1String("refreshing"))
        return ssRunning;
    if (state == QLatin1String("activating"))
        return ssStartPending;
    if (state == QLatin1String("deactivating"))
        return ssStopPending;
    if (state == QLatin1String("inactive") || state == QLatin1String("failed"))
        return ssStopped;
    throw Exception(QStringLiteral("The service %1 is in the unknown state '%2'.")
                        .arg(UnitName(name), state));
}

bool TServiceManager::StartAndWait(const QString &name, int seconds)
{
    if (!m_hasManager)
        throw Exception(QStringLiteral("No service manager of the user on the bus."));
    QDBusMessage call = QDBusMessage::createMethodCall(
        ManagerService, ManagerPath, ManagerInterface, QStringLiteral("StartUnit"));
    call << UnitName(name) << QStringLiteral("replace");
    // The reply comes once the start job is queued, not once the service runs, hence the polling
    // below.
    Send(m_bus, call);
    if (seconds == -1)
        return true;
    const QString unitPath = UnitPath(name);
    // For 2 seconds this gives 2000 / 50 + 1 = 41 polls, the first without delay. The 64-bit
    // product cannot overflow. Values below -1 give no poll and thus false. The time the bus calls
    // take comes on top.
    const qint64 polls = qint64(seconds) * 1000 / PollMs + 1;
    for (qint64 i = 0; seconds == 0 || i < polls; ++i) {
        TServiceState state = QueryState(name);
        if (state == ssStopped) {
            // The start job may still wait in the manager's queue.
            const QDBusArgument job =
                UnitProperty(unitPath, QStringLiteral("Job")).value<QDBusArgument>();
            // Job is a structure of a number and an object path. The number is 0 when no job is
            // queued; the unit then really is stopped and the wait ends with false.
            uint id = 0;
            QDBusObjectPath jobPath;
            job.beginStructure();
            job >> id >> jobPath;
            job.endStructure();
            if (id != 0)
                state = ssStartPending;
        }
        if (state == ssRunning)
            return true;
        if (state != ssStartPending)
            return false;
        QThread::msleep(PollMs);
    }
    return false;
}

} // namespace Sched
