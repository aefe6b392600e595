#include "connections/SourceDatabaseRegistry.h"

#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"

#include <map>

namespace {

std::map<int, TSourceDatabaseFactory> &Factories()
{
    static std::map<int, TSourceDatabaseFactory> factories;
    return factories;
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
