#include "connections/SourceDatabases.h"

#include "connections/AccessMeta.h"
#include "connections/ODBCDatabase.h"
#include "connections/OleDbMeta.h"
#include "connections/msmeta.h"
#include "connections/mymeta.h"
#include "connections/orameta.h"
#include "core/meta/CoreSSH.h"
#include "core/project/ProjectClasses.h"
#include "metadata/ssh/SSHTunnels.h"

#include <map>
#include <mutex>

namespace {

std::map<int, TSourceDatabaseFactory> &Factories()
{
    static std::map<int, TSourceDatabaseFactory> factories;
    return factories;
}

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

void RegisterSourceDatabaseKind(int kind, TSourceDatabaseFactory factory)
{
    Factories()[kind] = factory;
}

bool IsSourceDatabaseKindAvailable(int kind)
{
    const auto it = Factories().find(kind);
    return it != Factories().end() && it->second;
}

std::unique_ptr<TCoreDatabase> CreateSourceDatabase(const TDatabaseConnectionInfo &info)
{
    const int kind = info.FindConnectionKind();
    if (kind < 0)
        throw ESourceDatabaseError(QStringLiteral("Unknown connection type '%1' in the project.")
                                       .arg(info.ConnectionType));
    if (!IsSourceDatabaseKindAvailable(kind))
        throw ESourceDatabaseError(
            QStringLiteral("The connection type '%1' (%2) is not available yet.")
                .arg(info.ConnectionType, GetConnectionKindCaption(kind)));
    return Factories()[kind](info);
}

void RegisterAllSourceDatabases()
{
    static std::once_flag once;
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
