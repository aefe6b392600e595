#include "scheduler/client/SchedulerBus.h"

#include <QDBusError>

namespace Sched {

bool IsNoAnswerError(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoError:
        return false;
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoNetwork:
    case QDBusError::UnknownObject:   // a service that is ending has taken its object back
        return true;
    default:
        break;
    }
    // Activation failures (org.freedesktop.DBus.Error.Spawn.*) and a name without owner.
    const QString name = error.name();
    return name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace Sched
