/*
 * Hands the standard D-Bus property calls to the server object, which does the work and sends its
 * own error replies.
 */
#include "scheduler/service/BusPropertiesAdaptor.h"

#include "scheduler/service/NorvalisSchedulerCOMServer.h"

namespace Sched {

// The server is also the QObject parent, so it deletes the adaptor and m_server needs no
// ownership.
TBusPropertiesAdaptor::TBusPropertiesAdaptor(TNorvalisSchedulerCOMServer *server)
    : QDBusAbstractAdaptor(server), m_server(server)
{
    // Calls only: this interface has no signals of its own to relay.
    setAutoRelaySignals(false);
}

QDBusVariant TBusPropertiesAdaptor::Get(const QString &interface_name,
                                        const QString &property_name)
{
    return QDBusVariant(m_server->BusGetProperty(interface_name, property_name));
}

QVariantMap TBusPropertiesAdaptor::GetAll(const QString &interface_name)
{
    return m_server->BusGetAllProperties(interface_name);
}

void TBusPropertiesAdaptor::Set(const QString &interface_name, const QString &property_name,
                                const QDBusVariant &value)
{
    // Unwraps the bus variant, so the server checks the type of the value inside.
    m_server->BusSetProperty(interface_name, property_name, value.variant());
}

} // namespace Sched
