/*
 * Turns the number of a connection kind into its stored name or caption, and a name back into its
 * number. The built-in names are searched first, then the texts set at run time in one shared map,
 * so a registered name cannot replace a built-in one.
 */
#include "core/meta/ConnectionKinds.h"

#include <map>

namespace {

/// The names a project file stores for the kinds it knows from the start.
constexpr struct
{
    int Kind;
    const char *Name;
} kStoredNames[] = {
    {ckODBC, "ODBC"},           {ckOleDb, "OLEDB"}, {ckODBCFileDSN, "ODBCFileDSN"},
    {ckSQLServer, "SQLServer"}, {ckMySQL, "MySQL"}, {ckAccess, "Access"},
    {ckOracle, "Oracle"},
};

struct TKindText
{
    QString Name;
    QString Caption;
};

std::map<int, TKindText> &KindTexts()
{
    // Built on first use, so a registration that runs during another file's static initialisation
    // finds the map ready.
    static std::map<int, TKindText> texts;
    return texts;
}

} // namespace

void SetConnectionKindText(int kind, const QString &name, const QString &caption)
{
    KindTexts()[kind] = {name, caption};
}

int FindConnectionKindByName(const QString &name)
{
    for (const auto &entry : kStoredNames) {
        if (name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Kind;
    }
    for (const auto &[kind, text] : KindTexts()) {
        if (name.compare(text.Name, Qt::CaseInsensitive) == 0)
            return kind;
    }
    return -1;
}

QString GetConnectionKindName(int kind)
{
    for (const auto &entry : kStoredNames) {
        if (entry.Kind == kind)
            return QString::fromLatin1(entry.Name);
    }
    const auto it = KindTexts().find(kind);
    return it != KindTexts().end() ? it->second.Name : QString();
}

QString GetConnectionKindCaption(int kind)
{
    const auto it = KindTexts().find(kind);
    return it != KindTexts().end() ? it->second.Caption : GetConnectionKindName(kind);
}
