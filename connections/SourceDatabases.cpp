/*
 * Start-up wiring for the source databases: one guarded call runs the registration function of
 * each backend, then gives the core the function that opens SSH forwardings. When the core asks
 * for a forwarding, that function translates the core's SSH settings into tunnel settings and
 * returns an object that holds the tunnel and reports its local port.
 */
#include "connections/SourceDatabases.h"

#include "connections/AccessMeta.h"
#include "connections/ODBCDatabase.h"
#include "connections/OleDbMeta.h"
#include "connections/msmeta.h"
#include "connections/mymeta.h"
#include "connections/orameta.h"
#include "core/meta/CoreSSH.h"
#include "metadata/ssh/SSHTunnels.h"

#include <mutex>

namespace {

/// A forwarding of the process-wide tunnel registry: one that the source database's own
/// connection opened with the same settings is shared, not opened twice.
class TRegistryForward : public TSSHForward
{
public:
    TRegistryForward(const Meta::ISSHTunnelSettings &settings, const QString &host, int port)
        : m_tunnel(settings, host, port)
    {
    }
    int LocalPort() const override { return m_tunnel.LocalPort(); }

private:
    Meta::TSSHTunnel m_tunnel;
};

// The tunnel becomes a member of the returned object, so the caller keeps that object for as long
// as it uses the local port.
std::unique_ptr<TSSHForward> OpenRegistryForward(const ISSHCore &settings,
                                                 const QString &destHost, int destPort,
                                                 int connectTimeout)
{
    Meta::TSSHTunnelSettings tunnel;
    tunnel.Host = settings.GetSSHHost();
    tunnel.Port = SSHPortNumber(settings.GetSSHPort());
    tunnel.Login = settings.GetSSHLogin();
    tunnel.Password = settings.GetSSHPassword();
    tunnel.UseKeyFile = settings.GetSSHKeyAuth();
    tunnel.KeyFile = settings.GetSSHPrivateKey();
    tunnel.ConnectTimeout = connectTimeout;
    return std::make_unique<TRegistryForward>(tunnel, destHost, destPort);
}

} // namespace

void RegisterAllSourceDatabases()
{
    static std::once_flag once;
    // A concurrent second caller waits here until the first has finished. If a registration
    // throws, the flag stays unset and the next call runs the list again from the top; kinds
    // already registered are then replaced, not doubled.
    std::call_once(once, [] {
        RegisterODBCSourceDatabases();
        RegisterMySQLSourceDatabases();
        RegisterMsSqlSourceDatabases();
        RegisterAccessSourceDatabases();
        RegisterOracleSourceDatabases();
        RegisterOleDbSourceDatabases();
        RegisterSSHForwardOpener(&OpenRegistryForward);
    });
}
