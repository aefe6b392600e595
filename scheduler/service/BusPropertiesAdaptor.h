#pragma once

// The standard property interface (org.freedesktop.DBus.Properties) of the scheduler's bus
// object, answered by the object itself instead of by the bus library. The library answers a
// property write of the wrong type with its own "Internal error"; here every property call goes
// through TNorvalisSchedulerCOMServer, so a bad value is refused with this interface's own error
// (org.freedesktop.DBus.Error.Failed and a text saying what is wrong), as every other call is.
//
// The bus library still describes the interface in the object's introspection: this adaptor adds
// no description of its own. Thread: the program's main thread.

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QVariantMap>

namespace Sched {

class TNorvalisSchedulerCOMServer;

class TBusPropertiesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    Q_CLASSINFO("D-Bus Introspection", "")
public:
    explicit TBusPropertiesAdaptor(TNorvalisSchedulerCOMServer *server);

public Q_SLOTS:
    QDBusVariant Get(const QString &interface_name, const QString &property_name);
    QVariantMap GetAll(const QString &interface_name);
    void Set(const QString &interface_name, const QString &property_name,
             const QDBusVariant &value);

private:
    TNorvalisSchedulerCOMServer *m_server;
};

} // namespace Sched
