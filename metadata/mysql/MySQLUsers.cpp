/*
 * Holds the accounts of a host and turns edits to them into account statements. DoRefresh rebuilds
 * the list from the grant tables, joining rows by user and host. The setters remember the first
 * old name and host, GetChangeSQL picks one statement from those flags, and ApplyChanges runs it,
 * applies the grants and clears the flags.
 */
#include "metadata/mysql/MySQLUsers.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLHost.h"

namespace Meta {

// An account added during a load is already on the server; one added at another time still needs
// CREATE USER.
TMyUser::TMyUser(TMetaUsers *collection) : TMetaUser(collection)
{
    IsNew = !IsLoading();
}

TMyHost *TMyUser::GetMyHost() const
{
    const auto *users = dynamic_cast<const TMyUsers *>(Collection());
    return users ? dynamic_cast<TMyHost *>(users->GetHost()) : nullptr;
}

// Only the first change saves the old name: going from root to a and then to b leaves OldName at
// root, the name the server knows. ApplyChanges clears the flag, so the next change saves again.
void TMyUser::SetName(const QString &value)
{
    if (value != GetName() && !IsLoading() && !NameChanged) {
        OldName = GetName();
        NameChanged = true;
    }
    TMetaUser::SetName(value);
}

void TMyUser::SetHost(const QString &value)
{
    if (value == Host)
        return;
    if (!IsLoading()) {
        if (!HostChanged) {
            OldHost = Host;
            HostChanged = true;
        }
        Modified = true;
    }
    Host = value;
}

void TMyUser::SetPassword(const QString &value)
{
    if (value == Password)
        return;
    Password = value;
    if (!IsLoading()) {
        PasswordChanged = true;
        Modified = true;
    }
}

QString TMyUser::GetChangeSQL() const
{
    const TMyHost *host = GetMyHost();
    if (host && host->GetServerVersion() <= 50002)
        return QString();
    // A new account takes precedence over the rename flags, since CREATE USER already uses the
    // current name and host.
    if (IsNew)
        return QStringLiteral("CREATE USER %1@%2 IDENTIFIED BY %3;")
            .arg(MyAccountLiteral(GetName()), MyAccountLiteral(Host),
                 MyAccountLiteral(Password));
    // A part that did not change is the same on both sides: renaming a to b at host % goes from
    // a@% to b@%.
    if (NameChanged || HostChanged)
        return QStringLiteral("RENAME USER %1@%2 TO %3@%4;")
            .arg(MyAccountLiteral(NameChanged ? OldName : GetName()),
                 MyAccountLiteral(HostChanged ? OldHost : Host), MyAccountLiteral(GetName()),
                 MyAccountLiteral(Host));
    return QString();
}

void TMyUser::ApplyChanges()
{
    TMyHost *host = GetMyHost();
    const QString change = GetChangeSQL();
    if (host && !change.isEmpty())
        host->ExecSQL(change);
    // Grants follow the account statement, because they need the account to exist under its
    // current name.
    Grants().ApplyChanges();
    IsNew = false;
    NameChanged = HostChanged = PasswordChanged = false;
    OldName.clear();
    OldHost.clear();
    Modified = false;
}

// Only the grants are reloaded; a pending change of name, host or password stays pending.
void TMyUser::Refresh()
{
    Grants().Refresh();
}

int TMyUsers::IndexOfAccount(const QString &name, const QString &host) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->GetName() == name && GetItem(i)->Host == host)
            return i;
    }
    return -1;
}

TMyUser *TMyUsers::FindAccount(const QString &name, const QString &host) const
{
    const int i = IndexOfAccount(name, host);
    return i < 0 ? nullptr : GetItem(i);
}

void TMyUsers::DoRefresh()
{
    Clear();
    auto *host = dynamic_cast<TMyHost *>(GetHost());
    if (!host || !host->GetConnected())
        return;
    const int version = host->GetServerVersion();
    // One routine serves all the grant tables, and the member pointer selects how a row is stored.
    // A row from a later table still adds its account when the earlier ones did not have it.
    const auto read = [&](const char *table, const char *order,
                          void (TMyGrants::*reader)(TDataSet &, int)) {
        host->ForEachHostRow(QStringLiteral("SELECT * FROM %1 ORDER BY %2;")
                                 .arg(QLatin1String(table), QLatin1String(order)),
                             [&](TDataSet &row) {
                                 const QString name =
                                     row.FieldByName(QStringLiteral("User"))->AsString();
                                 const QString at =
                                     row.FieldByName(QStringLiteral("Host"))->AsString();
                                 TMyUser *user = FindAccount(name, at);
                                 if (!user) {
                                     user = Add();
                                     user->SetName(name);
                                     // Assigned directly rather than through SetHost, so
                                     // HostChanged and Modified stay untouched.
                                     user->Host = at;
                                 }
                                 TMyGrants &grants = user->Grants();
                                 grants.Loading = true;
                                 (grants.*reader)(row, version);
                                 grants.Loading = false;
                             });
    };
    read("mysql.user", "User, Host", &TMyGrants::LoadGlobal);
    read("mysql.db", "User, Host", &TMyGrants::LoadDatabase);
    read("mysql.tables_priv", "User, Host, Db, Table_name", &TMyGrants::LoadTable);
    read("mysql.columns_priv", "User, Host, Db, Table_name, Column_name", &TMyGrants::LoadColumn);
    // Servers up to 5.0.2 have no mysql.procs_priv, so the query would fail there.
    if (version > 50002)
        read("mysql.procs_priv", "User, Host, Db, Routine_name", &TMyGrants::LoadRoutine);
}

} // namespace Meta
