#pragma once

// The scheduler's service as the desktop agent sees it (TServiceManager): the unit
// "<name>.service" of the user's systemd manager, asked over the session bus
// (org.freedesktop.systemd1). A service is installed when the manager has loaded its unit file;
// without a user manager on the bus no service is installed (the agent then runs the scheduler
// through the bus activation of NvService). Nothing is elevated: the user's own manager only.
//
// States: the unit's ActiveState mapped to the service states the agent knows (below); a state
// the mapping does not know raises. Every failed call raises Exception with the bus's text.

#include <QDBusConnection>
#include <QString>

namespace Sched {

enum TServiceState {
    ssStopped = 0,
    ssStartPending = 1,
    ssStopPending = 2,
    ssRunning = 3,
    ssContinuePending = 4,
    ssPausePending = 5,
    ssPaused = 6
};

class TServiceManager
{
public:
    explicit TServiceManager(const QDBusConnection &bus = QDBusConnection::sessionBus());

    /// Looks for the user manager on the bus; never fails.
    void Open();
    void Close();
    bool HasManager() const { return m_hasManager; }

    /// The unit of the service is loaded (installed, not masked).
    bool ServiceExists(const QString &name);
    /// active, reloading: running; activating: start pending; deactivating: stop pending;
    /// inactive, failed: stopped.
    TServiceState QueryState(const QString &name);
    /// Starts the service; \a seconds -1: true at once; otherwise polls every 50 ms (at most
    /// seconds * 1000 / 50 + 1 times, without limit for 0): true when running, false for any
    /// state but start pending or when the polls are used up. A unit still inactive while its
    /// start job waits counts as start pending.
    bool StartAndWait(const QString &name, int seconds);

    /// "<name>.service".
    static QString UnitName(const QString &name);
    /// The scheduler's unit is installed in the user's manager on \a bus: its tasks run also
    /// while the user is not logged in (with lingering) and whatever the agent does. Never
    /// fails (no manager, a failed call: false).
    static bool SchedulerIsUserService(const QDBusConnection &bus);

private:
    QString UnitPath(const QString &name);
    QVariant UnitProperty(const QString &unitPath, const QString &property);

    QDBusConnection m_bus;
    bool m_hasManager = false;
};

} // namespace Sched
