#include "connections/SourceDatabaseRegistry.h"

#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"

#include <map>

namespace {

std::map<int, TSourceDatabaseKind> &Kinds()
{
    static std::map<int, TSourceDatabaseKind> kinds;
    return kinds;
}

} // namespace

void RegisterSourceDatabaseKind(const TSourceDatabaseKind &kind)
{
    if (kind.Kind < 0)
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the code is negative.").arg(kind.Kind));
    if (kind.Name.trimmed().isEmpty() || kind.Caption.trimmed().isEmpty())
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the name or caption is empty.").arg(kind.Kind));
    const int named = FindConnectionKindByName(kind.Name);
    if (named >= 0 && named != kind.Kind)
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the name '%2' is that of kind %3.")
                .arg(kind.Kind)
                .arg(kind.Name)
                .arg(named));
    Kinds()[kind.Kind] = kind;
    SetConnectionKindText(kind.Kind, kind.Name, kind.Caption);
}

const TSourceDatabaseKind *FindSourceDatabaseKind(int kind)
{
    const auto it = Kinds().find(kind);
    return it != Kinds().end() ? &it->second : nullptr;
}

std::vector<const TSourceDatabaseKind *> SourceDatabaseKinds()
{
    std::vector<const TSourceDatabaseKind *> kinds;
    for (const auto &entry : Kinds())
        kinds.push_back(&entry.second);
    return kinds;
}

bool IsSourceDatabaseKindAvailable(int kind)
{
    const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
    return record && record->Factory && (!record->Available || record->Available());
}

std::unique_ptr<TCoreDatabase> CreateSourceDatabase(const TDatabaseConnectionInfo &info)
{
    const int kind = info.FindConnectionKind();
    if (kind < 0)
        throw ESourceDatabaseError(QStringLiteral("Unknown connection type '%1' in the project.")
                                       .arg(info.ConnectionType));
    const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
    if (!record || !record->Factory)
        throw ESourceDatabaseError(
            QStringLiteral("The connection type '%1' (%2) is not available yet.")
                .arg(info.ConnectionType, GetConnectionKindCaption(kind)));
    if (record->Available && !record->Available())
        throw ESourceDatabaseError(
            QStringLiteral("The connection type '%1' (%2) is not available on this computer.")
                .arg(info.ConnectionType, record->Caption));
    return record->Factory(info);
}
