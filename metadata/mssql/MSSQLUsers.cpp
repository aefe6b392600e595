/*
 * Reads database principals and schemas from the SQL Server catalog and writes the T-SQL that
 * creates, alters, renames and drops them. A refresh of the whole list runs the base refresh first
 * and then two more queries, whose rows are handed by name to the principals concerned; a
 * principal refreshed alone runs the same two queries for itself. Edits wait in ChangedBits, in
 * the tags of the membership lists and in the three statement sets until the alter script turns
 * them into statements, and they are settled only after the apply. UserKind selects the syntax of
 * nearly every script, so it must be known before one is built.
 */
#include "metadata/mssql/MSSQLUsers.h"

#include "core/meta/DataSet.h"
#include "metadata/mssql/MSSQLGrants.h"

namespace Meta {

namespace {

// Both principals and schemas are checked against this list, so it holds names such as "sys"
// beside the fixed database roles.
const char *const SystemPrincipals[] = {
    "dbo", "public", "db_owner", "db_accessadmin", "db_securityadmin", "db_ddladmin",
    "db_backupoperator", "db_datareader", "db_datawriter", "db_denydatareader",
    "db_denydatawriter", "sys", "guest", "INFORMATION_SCHEMA"};

/// The kind of a principal's catalog row.
TMSUserType KindFromRow(TDataSet &row, int version)
{
    // The newer catalog gives one type code for each principal; the older one has a separate flag
    // column for each kind.
    if (IsSQL2005OrLater(version))
        return UserKindFromChar(RowText(row, QStringLiteral("type")));
    // The first column that reads 1 decides, so the order counts when a row has more than one flag
    // set: isntuser and isaliased both at 1 give msutNTUser.
    const struct { const char *Column; TMSUserType Kind; } flags[] = {
        {"issqlrole", msutSqlRole}, {"isapprole", msutAppRole}, {"isntgroup", msutNTGroup},
        {"isntuser", msutNTUser},   {"issqluser", msutSSUser},  {"isaliased", msutAlias},
    };
    for (const auto &f : flags)
        if (RowInt(row, QLatin1String(f.Column)) == 1)
            return f.Kind;
    // A row without any flag set is taken as a SQL Server user, which is also the default of
    // UserKind.
    return msutSSUser;
}

/// The names of the statement permissions in \a set, or "ALL" for all nine.
QString StatementListText(TMSStatementSet set)
{
    // The mask drops bits above the ninth before comparing: 0x1FF gives "ALL", while 0x005 falls
    // through and gives names 0 and 2 joined by a comma.
    if ((set & MSAllStatements) == MSAllStatements)
        return QStringLiteral("ALL");
    QStringList names;
    for (int i = 0; i < 9; ++i)
        if (set & (1u << i))
            names << QLatin1String(StatementPermissionNames[i]);
    return names.join(QStringLiteral(", "));
}

// The role always comes first and the member second, whichever of the two is the principal being
// scripted. Both go in as string literals because they are procedure arguments, not identifiers.
QString RoleMemberSQL(bool add, const QString &role, const QString &member)
{
    // All three values are passed to one arg() call, which replaces the placeholders in a single
    // pass, so a name that itself contains "%2" is not expanded again.
    return QStringLiteral("EXEC %1 %2, %3\r\nGO")
        .arg(add ? QStringLiteral("sp_addrolemember") : QStringLiteral("sp_droprolemember"),
             NLiteral(role), NLiteral(member));
}

/// Appends \a part after a blank line when text stands before.
void AddPart(QString &script, const QString &part)
{
    // Returning before the gap is added means an empty part leaves no stray blank line in the
    // script.
    if (part.isEmpty())
        return;
    if (!script.isEmpty())
        script += MSGap;
    script += part;
}

/// Drops the entries tagged removed and marks the others as read.
void SettleList(TMSMemberList &list)
{
    // Walks from the end so that removing an entry does not shift those still to be visited. A
    // list tagged read, removed, added ends as two entries, both tagged read.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).Tag == mstRemoved)
            list.removeAt(i);
        else
            list[i].Tag = mstRead;
    }
}

} // namespace

bool IsSystemPrincipal(const QString &name)
{
    // The comparison is case-sensitive, so "DBO" does not match "dbo".
    for (const char *p : SystemPrincipals)
        if (name == QLatin1String(p))
            return true;
    return false;
}

// ---- TMSUser ----

TMSUser::TMSUser(TMetaNamedItemCollection *collection)
    : TMSItemWOTran(collection), m_grants(std::make_unique<TMSGrants>(this, &Id))
{
}

// Defined here because the header only forward-declares TMSGrants, and unique_ptr needs the
// complete type to delete it.
TMSUser::~TMSUser() = default;

void TMSUser::SetLogin(const QString &value)
{
    // Setting the same value again must not mark a change, or the next apply would send a
    // statement for nothing. The other setters follow the same rule.
    if (value == Login)
        return;
    Login = value;
    // Bit 1 is tested as 0x02 in UsesTransaction and GetPropertyAlterSQL, so this change also
    // takes the apply out of a transaction.
    MarkChanged(1);
}

void TMSUser::SetUserKind(TMSUserType value)
{
    if (value == UserKind)
        return;
    UserKind = value;
    // Kind, login and password share bit 1; the alter script looks at UserKind to tell which
    // statement the bit stands for.
    MarkChanged(1);
}

void TMSUser::SetPassword(const QString &value)
{
    if (value == Password)
        return;
    Password = value;
    MarkChanged(1);
}

void TMSUser::SetDefaultSchema(const QString &value)
{
    if (value == DefaultSchema)
        return;
    DefaultSchema = value;
    // Bit 5 is tested as 0x20 and lies outside the 0x06 mask of UsesTransaction, so a change of
    // default schema alone may run in a transaction.
    MarkChanged(5);
}

void TMSUser::Assign(const TMetaNamedItem &source)
{
    TMSItemWOTran::Assign(source);
    const auto *s = dynamic_cast<const TMSUser *>(&source);
    // A source of another class has passed on what the base knows, and nothing more can be taken
    // from it.
    if (!s)
        return;
    Login = s->Login;
    UserKind = s->UserKind;
    DefaultSchema = s->DefaultSchema;
    Password = s->Password;
    HasDBAccess = s->HasDBAccess;
    CreateDate = s->CreateDate;
    UpdateDate = s->UpdateDate;
    // The entries are copied with their tags, so membership edits not yet applied travel to the
    // copy, as do the pending statement sets below.
    Members = s->Members;
    Roles = s->Roles;
    GrantedStatements = s->GrantedStatements;
    RevokedStatements = s->RevokedStatements;
    DeniedStatements = s->DeniedStatements;
    StatementStates = s->StatementStates;
    // Only the contents are assigned. The grants object itself stays, because it was built with a
    // pointer to this item's own Id.
    m_grants->Assign(*s->m_grants);
}

void TMSUser::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    Id = int(RowInt(row, QStringLiteral("id")));
    // The queries select "cmt" only from 2000 on, and RowHas also covers a row that comes without
    // the column.
    if (IsSQL2000OrLater(version) && RowHas(row, QStringLiteral("cmt")))
        Comment = RowText(row, QStringLiteral("cmt"));
    SystemFlag = IsSystemPrincipal(GetName());
    // A column that is absent or null gives an invalid QDateTime instead of a failed field access.
    const auto date = [&row](const QString &column) {
        return RowHas(row, column) && !RowIsNull(row, column)
                   ? row.FieldByName(column)->AsDateTime()
                   : QDateTime();
    };
    CreateDate = date(QStringLiteral("createdate"));
    UpdateDate = date(QStringLiteral("updatedate"));
    // Cleared first because the query for older servers has no such column, and a value from an
    // earlier read would otherwise remain.
    DefaultSchema.clear();
    if (IsSQL2005OrLater(version)) {
        // The newer query returns no hasdbaccess column, so the flag is simply set.
        HasDBAccess = true;
        DefaultSchema = RowText(row, QStringLiteral("default_schema_name"));
    } else {
        HasDBAccess = RowInt(row, QStringLiteral("hasdbaccess")) == 1;
    }
    // The kind must be set before the next line, where IsUserKind decides whether a login is read
    // at all; it also shapes the membership query below.
    UserKind = KindFromRow(row, version);
    Login = IsUserKind() ? RowText(row, QStringLiteral("loginname")) : QString();
    // The readers below append to the lists and fill in single states, so everything is emptied
    // first; otherwise a second read would list each membership twice. Pending edits are lost here
    // too.
    GrantedStatements = RevokedStatements = DeniedStatements = 0;
    StatementStates.fill(0);
    Members.clear();
    Roles.clear();
    if (IsInBulkRefresh())
        return;   // the collection reads every membership and permission at once
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    // Needs the name and kind read above, just as the permission query needs Id, so both come
    // last.
    db->ExecQuery(MembershipSQL(), 0, [this](TDataSet &r, int &) { ReadMembershipRow(r); });
    db->ExecQuery(TMSUsers::StatementPermissionSQL(Id), 0,
                  [this](TDataSet &r, int &) { ReadStatementPermissionRow(r); });
}

QString TMSUser::MembershipSQL() const
{
    // Only a database role also asks for the rows in which it is the group, which fill Members.
    // For the other kinds the query returns just the roles they belong to.
    return TMSUsers::MembershipSQL(GetName(), UserKind == msutSqlRole);
}

void TMSUser::ReadMembershipRow(TDataSet &row)
{
    // For a principal r1, the row (member r1, role r2) adds r2 to Roles, and (member u, role r1)
    // adds u to Members. The role column is not checked, so callers must pass only rows that name
    // this principal on one side.
    const QString member = RowText(row, QStringLiteral("member"));
    if (member.compare(GetName(), Qt::CaseInsensitive) == 0)
        Roles.append({RowText(row, QStringLiteral("role")), mstRead});
    else
        Members.append({member, mstRead});
}

void TMSUser::ReadStatementPermissionRow(TDataSet &row)
{
    int index = -1;
    // An action that is not recognised as a statement permission is skipped and leaves the states
    // as they were.
    if (StatementPermissionFromAction(int(RowInt(row, QStringLiteral("action"))), index))
        StatementStates[size_t(index)] =
            quint8(ProtectStateFromType(int(RowInt(row, QStringLiteral("protecttype")))));
}

void TMSUser::ReloadStatementPermissions()
{
    // The query returns rows only for permissions that are granted or denied, so one that has lost
    // its entry would keep its old state without this reset. With no database the states stay at
    // 0.
    StatementStates.fill(0);
    if (TMSDatabase *db = MSDatabase())
        db->ExecQuery(TMSUsers::StatementPermissionSQL(Id), 0,
                      [this](TDataSet &r, int &) { ReadStatementPermissionRow(r); });
}

bool TMSUser::UsesTransaction() const
{
    // The login and membership procedures refuse to run inside a user transaction.
    if (ModifyList.HasKind(mkCreated) || ModifyList.HasKind(mkChildDropped)
        || ModifyList.HasKind(mkDropped))
        return false;
    // 0x06 covers bit 1 (login, password or kind) and bit 2 (membership lists). ChangedBits of
    // 0x21, comment and default schema, gives 0 and allows a transaction; 0x04 does not.
    return !(ModifyList.HasKind(mkPropertyChanged) && (ChangedBits & 0x06));
}

QStringList TMSUser::ScriptSecrets() const
{
    // An application role is the only kind whose create and alter scripts contain Password, so
    // other kinds have nothing to hide.
    if (UserKind != msutAppRole || Password.isEmpty())
        return {};
    return {Password};
}

void TMSUser::ChangesApplied()
{
    TMSItemWOTran::ChangesApplied();
    // The server now matches the lists: removed entries are gone there, and added ones must not be
    // sent a second time.
    SettleList(Members);
    SettleList(Roles);
    // The sets are orders for one apply. If they stayed, the next change of statement permissions
    // would repeat them.
    GrantedStatements = RevokedStatements = DeniedStatements = 0;
    m_grants->SaveStates();
}

void TMSUser::CancelChanges()
{
    // Taken before the base call so that the answer does not depend on what that call leaves in
    // ModifyList.
    const bool isNew = ModifyList.HasKind(mkCreated);
    TMSItemWOTran::CancelChanges();   // the rename undone, then read again
    // A principal that was never created has no permissions on the server to read back.
    if (isNew)
        return;
    ReloadStatementPermissions();
    m_grants->Refresh();
}

void TMSUser::BeforeDestruction()
{
    // Without a read, UserKind is still the default msutSSUser, so an unread role would be
    // scripted with DROP USER and its members would not be removed first.
    if (DropOnDestroy && !GetRefreshed()) {
        try {
            Refresh();
        } catch (...) {
            DropOnDestroy = false;   // the drop is not recorded without knowing the kind
            throw;
        }
    }
    TMSItemWOTran::BeforeDestruction();
}

// Builds the whole principal from its present state: the principal itself first, then its comment
// or its members, and last the roles it joins, since the membership calls need it to exist.
QString TMSUser::GetCreateSQL() const
{
    const int version = ServerVersion();
    const QString name = GetName();
    QString script;
    if (IsUserKind()) {
        // An alias is tested before the version because it has its own procedure, which takes the
        // login first and the name in the database second.
        if (UserKind == msutAlias) {
            script = QStringLiteral("EXEC sp_addalias %1, %2\r\nGO")
                         .arg(NLiteral(Login), NLiteral(name));
        } else if (IsSQL2005OrLater(version)) {
            // Each clause is added only when its value is set. A user u with login l and schema s
            // gives CREATE USER u FOR LOGIN l WITH DEFAULT_SCHEMA = s, each name quoted; with
            // neither, just CREATE USER u.
            QString clauses;
            if (!Login.isEmpty()) {
                // Login holds the name of a certificate or key for those two kinds, so the keyword
                // before it has to change with the kind.
                const QString word = UserKind == msutCertificate ? QStringLiteral("CERTIFICATE")
                                     : UserKind == msutAssymKey  ? QStringLiteral("ASYMMETRIC KEY")
                                                                 : QStringLiteral("LOGIN");
                clauses += QStringLiteral("\r\n  FOR ") + word + u' ' + QuoteName(Login);
            }
            if (!DefaultSchema.isEmpty())
                clauses +=
                    QStringLiteral("\r\n  WITH DEFAULT_SCHEMA = ") + QuoteName(DefaultSchema);
            script = QStringLiteral("CREATE USER ") + QuoteName(name) + clauses
                     + QStringLiteral("\r\nGO");
        } else {
            script = QStringLiteral("EXEC sp_grantdbaccess %1, %2\r\nGO")
                         .arg(NLiteral(Login), NLiteral(name));
        }
        // Comments are written for user kinds only, as GetExtPropertyArgs has no arguments to give
        // for a role.
        if (IsSQL2000OrLater(version) && !Comment.isEmpty())
            AddPart(script, GetCommentSQL(name, true));
    } else {
        if (UserKind == msutAppRole)
            script = QStringLiteral("EXEC sp_addapprole %1, %2\r\nGO")
                         .arg(NLiteral(name), NLiteral(Password));
        else if (IsSQL2005OrLater(version))
            script = QStringLiteral("CREATE ROLE ") + QuoteName(name) + QStringLiteral("\r\nGO");
        else
            script = QStringLiteral("EXEC sp_addrole %1\r\nGO").arg(NLiteral(name));
        // Unchanged and added entries are both written, because a new role starts empty on the
        // server; only those tagged removed are left out.
        for (const TMSMemberEntry &m : Members)
            if (m.Tag != mstRemoved)
                AddPart(script, RoleMemberSQL(true, name, m.Name));
    }
    // A new principal joins the roles it was given.
    for (const TMSMemberEntry &r : Roles)
        if (r.Tag != mstRemoved)
            AddPart(script, RoleMemberSQL(true, r.Name, name));
    return script;
}

QString TMSUser::GetDropSQL(const QString &name) const
{
    switch (UserKind) {
    // An alias is dropped by the login it stands for, so the name passed in is not used.
    case msutAlias:
        return QStringLiteral("EXEC sp_dropalias %1\r\nGO").arg(NLiteral(Login));
    case msutSqlRole: {
        QString script;
        // The server refuses to drop a role that still has members. Entries tagged added are not
        // there yet and are skipped, while those tagged removed still are: with a read, b added
        // and c removed, the script takes out a and c, then drops the role.
        for (const TMSMemberEntry &m : Members)
            if (m.Tag != mstAdded)
                script += RoleMemberSQL(false, name, m.Name) + MSGap;
        return script + QStringLiteral("EXEC sp_droprole %1\r\nGO").arg(NLiteral(name));
    }
    case msutAppRole:
        return QStringLiteral("EXEC sp_dropapprole %1\r\nGO").arg(NLiteral(name));
    // The remaining kinds are users mapped to a login, Windows account, certificate or key; one
    // statement serves them all on each side of 2005.
    default:
        if (IsSQL2005OrLater(ServerVersion()))
            return QStringLiteral("DROP USER ") + QuoteName(name) + QStringLiteral("\r\nGO");
        return QStringLiteral("EXEC sp_revokedbaccess %1\r\nGO").arg(NLiteral(name));
    }
}

QString TMSUser::GetExtPropertyArgs(const QString &name) const
{
    // Roles return an empty string, so callers test IsUserKind before they ask for comment SQL.
    return IsUserKind() ? QStringLiteral("'user', ") + NLiteral(name) : QString();
}

QString TMSUser::GetRenameSQL(const QString &oldName) const
{
    // ALTER USER exists from 2005 on and does not apply to roles, so in the other cases there is
    // no rename script.
    if (!IsSQL2005OrLater(ServerVersion()) || !IsUserKind())
        return QString();
    // The item already carries its new name at this point, so the old one has to come from the
    // caller.
    return QStringLiteral("ALTER USER %1\r\n  WITH NAME = %2\r\nGO")
        .arg(QuoteName(oldName), QuoteName(GetName()));
}

// Each bit of ChangedBits adds its own part, and AddPart separates them with a blank line. The
// name passed in is used for the principal rather than GetName.
QString TMSUser::GetPropertyAlterSQL(const QString &name) const
{
    const int version = ServerVersion();
    QString script;
    // One bit stands for three properties: a user kind is linked to its login again, an
    // application role gets its new password, and a database role writes nothing.
    if (ChangedBits & 0x02) {
        if (IsUserKind())
            AddPart(script, QStringLiteral("EXEC sp_change_users_login 'Update_One', %1, %2\r\nGO")
                                .arg(NLiteral(name), NLiteral(Login)));
        else if (UserKind == msutAppRole)
            AddPart(script, QStringLiteral("EXEC sp_approlepassword %1, %2\r\nGO")
                                .arg(NLiteral(name), NLiteral(Password)));
    }
    // An empty default schema produces no statement, as the clause needs a name.
    if ((ChangedBits & 0x20) && IsUserKind() && !DefaultSchema.isEmpty())
        AddPart(script, QStringLiteral("ALTER USER %1\r\n  WITH DEFAULT_SCHEMA = %2\r\nGO")
                            .arg(QuoteName(name), QuoteName(DefaultSchema)));
    if ((ChangedBits & 0x01) && IsSQL2000OrLater(version) && IsUserKind())
        AddPart(script, GetCommentSQL(name, false));
    if (ChangedBits & 0x04) {
        // Entries tagged read are unchanged and need no statement; the tag of the others chooses
        // between adding and dropping.
        for (const TMSMemberEntry &m : Members)
            if (m.Tag != mstRead)
                AddPart(script, RoleMemberSQL(m.Tag == mstAdded, name, m.Name));
        // Here the principal is the member, so the two names change places compared with the loop
        // above.
        for (const TMSMemberEntry &r : Roles)
            if (r.Tag != mstRead)
                AddPart(script, RoleMemberSQL(r.Tag == mstAdded, r.Name, name));
    }
    if (ChangedBits & 0x08) {
        // The statements run in the order GRANT, DENY, REVOKE, so a permission placed in more than
        // one set ends as the last of them leaves it. GrantedStatements of 0x1FF gives GRANT ALL.
        const struct { TMSStatementSet Set; const char *Form; } statements[] = {
            {GrantedStatements, "GRANT %1 TO %2\r\nGO"},
            {DeniedStatements, "DENY %1 TO %2\r\nGO"},
            {RevokedStatements, "REVOKE %1 FROM %2\r\nGO"},
        };
        for (const auto &s : statements)
            if (s.Set & MSAllStatements)
                AddPart(script, QLatin1String(s.Form).arg(StatementListText(s.Set),
                                                           QuoteName(name)));
    }
    if (ChangedBits & 0x10)
        AddPart(script, m_grants->GetGrantsSQL());
    return script;
}

// ---- TMSUsers ----

QString TMSUsers::GetRefreshSQL(const QString &name, const QString &) const
{
    // Both forms name their columns alike (id, createdate, loginname, cmt and so on), so
    // ReadDetails and ReadItem can read either. A renamed alias must be changed in both.
    const int version = ServerVersion();
    if (IsSQL2005OrLater(version)) {
        QString s = QStringLiteral(
            "SELECT u.principal_id AS id, u.name, u.create_date AS createdate, "
            "u.modify_date AS updatedate, u.type, u.default_schema_name, lo.name AS loginname, "
            "CAST(p.[value] AS nvarchar(4000)) AS cmt FROM sys.database_principals u "
            "LEFT OUTER JOIN sys.server_principals lo ON u.sid = lo.sid "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = u.principal_id "
            "AND p.class = 4 AND p.name = 'MS_Description' ");
        // The order by name is needed as well as pleasant: DoRefresh searches from the last hit
        // and relies on rows and principals following the same order.
        return s + (name.isEmpty() ? QStringLiteral("ORDER BY u.name")
                                   : QStringLiteral("WHERE u.name = ") + NLiteral(name));
    }
    QString s = QStringLiteral(
        "SELECT u.uid AS id, u.name, u.createdate, u.updatedate, u.hasdbaccess, u.isntgroup, "
        "u.isntuser, u.issqluser, u.isaliased, u.issqlrole, u.isapprole,  lo.loginname");
    if (IsSQL2000OrLater(version))
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    s += QStringLiteral(" FROM sysusers u LEFT OUTER JOIN master..syslogins lo ON u.sid = lo.sid");
    // The cmt column above refers to the alias p, which has to come from this join, so the two
    // must agree on the versions they cover.
    s += CommentJoin(version, QStringLiteral("0"), QStringLiteral("u.uid"), 7);
    // Rows that are not logins, such as roles, all pass; a login row passes only when it has
    // access to the database.
    s += QStringLiteral(" WHERE (u.islogin = 0 or u.hasdbaccess = 1)");
    s += name.isEmpty() ? QStringLiteral(" ORDER BY u.name")
                        : QStringLiteral(" AND u.name = ") + NLiteral(name);
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSUsers::MembershipSQL(const QString &name, bool asRole)
{
    QString s = QStringLiteral(
        "SELECT u.name AS member, r.name AS role FROM sysmembers m "
        "INNER JOIN sysusers u ON u.uid = m.memberuid "
        "INNER JOIN sysusers r ON r.uid = m.groupuid");
    // The full list is ordered by member, not role, because DoRefresh uses its moving hint for the
    // member.
    if (name.isEmpty()) {
        s += QStringLiteral(" ORDER BY u.name");
    } else {
        s += QStringLiteral(" WHERE u.name = ") + NLiteral(name);
        // With this condition the result mixes rows where the name is the member with rows where
        // it is the group; ReadMembershipRow tells them apart.
        if (asRole)
            s += QStringLiteral(" OR r.name = ") + NLiteral(name);
    }
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSUsers::StatementPermissionSQL(int id)
{
    // Only a negative id means all principals; 0 is a usable id and asks for a single one.
    const bool all = id < 0;
    QString s = QStringLiteral("SELECT p.action, p.protecttype");
    if (all)
        s += QStringLiteral(", u.name");
    s += QStringLiteral(" FROM sysprotects p");
    if (all)
        s += QStringLiteral(" INNER JOIN sysusers u ON u.uid = p.uid");
    // Rows with id 0 concern the database as a whole, which leaves out permissions on single
    // objects.
    s += QStringLiteral(" WHERE p.id = 0");
    s += all ? QStringLiteral(" ORDER BY u.name") : QStringLiteral(" AND p.uid = %1").arg(id);
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

void TMSUsers::ReadItem(TDataSet &row, int &rowData)
{
    TMetaTypedCollection::ReadItem(row, rowData);
    // The base call sets CurrentItem to the item the row belongs to; when there is none, nothing
    // is left to fill.
    auto *user = static_cast<TMSUser *>(CurrentItem);
    if (!user)
        return;
    user->SystemFlag = IsSystemPrincipal(user->GetName());
    // Kind and system flag come straight from the list row, whatever the base call has read of the
    // details.
    user->UserKind = KindFromRow(row, ServerVersion());
    if (IsSQL2005OrLater(ServerVersion()))
        user->Id = int(RowInt(row, QStringLiteral("id")));
}

void TMSUsers::DoRefresh()
{
    TMetaTypedCollection::DoRefresh();
    TMSDatabase *db = MSDatabase();
    if (!db || Count() == 0)
        return;
    // Rows come in name order, as the principals do: the hint makes each lookup short.
    int hint = 0;
    // Each row may serve two items: the member gets the role in Roles, and the role gets the
    // member in Members.
    db->ExecQuery(MembershipSQL(QString(), false), 0, [&](TDataSet &row, int &) {
        const int at = FindItemNearIndex(*this, RowText(row, QStringLiteral("member")),
                                         QString(), hint);
        if (at >= 0) {
            hint = at;
            GetItem(at)->ReadMembershipRow(row);
        }
        // The rows are not in role order, so the hint is of no use here and the role is looked up
        // by name.
        if (TMSUser *role = FindUser(RowText(row, QStringLiteral("role"))))
            role->ReadMembershipRow(row);
    });
    // The second query starts again at the first name, so the hint goes back to the start as well.
    hint = 0;
    db->ExecQuery(StatementPermissionSQL(-1), 0, [&](TDataSet &row, int &) {
        const int at =
            FindItemNearIndex(*this, RowText(row, QStringLiteral("name")), QString(), hint);
        if (at >= 0) {
            hint = at;
            GetItem(at)->ReadStatementPermissionRow(row);
        }
    });
    // Filling the lists was a load, not an edit, and must not leave the collection marked as
    // changed.
    SetModified(false);
}

// ---- TMSSchema ----

void TMSSchema::SetName(const QString &value)
{
    // The name can be set while it is still empty, during loading, or on a schema not yet created.
    // Otherwise the call returns silently, so a caller sees the refusal only by reading the name
    // back.
    if (!GetName().isEmpty() && !IsLoading() && !ModifyList.HasKind(mkCreated))
        return;
    TMSBaseItem::SetName(value);
}

void TMSSchema::ReadDetails(TDataSet &row)
{
    Id = int(RowInt(row, QStringLiteral("id")));
    if (IsSQL2000OrLater(ServerVersion()) && RowHas(row, QStringLiteral("cmt")))
        Comment = RowText(row, QStringLiteral("cmt"));
    // Without the column the principal already held stays as it is.
    if (RowHas(row, QStringLiteral("principal")))
        Principal = RowText(row, QStringLiteral("principal"));
    // "dbo" is on the list of system names but does not count as a system schema, while "db_owner"
    // or "sys" does.
    SystemFlag = GetName() != u"dbo" && IsSystemPrincipal(GetName());
}

QString TMSSchema::GetCreateSQL() const
{
    QString script = QStringLiteral("CREATE SCHEMA ") + QuoteName(GetName());
    // Without a principal the clause is left out, and the server chooses the owner.
    if (!Principal.isEmpty())
        script += QStringLiteral("\r\n  AUTHORIZATION ") + QuoteName(Principal);
    script += QStringLiteral("\r\nGO");
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.isEmpty())
        AddPart(script, GetCommentSQL(GetName(), true));
    return script;
}

QString TMSSchema::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP SCHEMA ") + QuoteName(name) + QStringLiteral("\r\nGO");
}

QString TMSSchema::GetExtPropertyArgs(const QString &name) const
{
    return QStringLiteral("'schema', ") + NLiteral(name);
}

QString TMSSchema::GetPropertyAlterSQL(const QString &name) const
{
    // The comment is the only property with an alter statement here; any other change gives an
    // empty script.
    if ((ChangedBits & 0x01) && IsSQL2000OrLater(ServerVersion()))
        return GetCommentSQL(name, false);
    return QString();
}

void TMSSchema::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    TMSBaseItem::GetDependencies(dependents, references);
    const QString name = NLiteral(GetName());
    // The first half takes only objects without a parent, which leaves out constraints and
    // triggers that belong to a table; the second adds user-defined types, whose two type ids
    // differ. UNION ALL matches columns by position, so both halves must keep the same order.
    ExecUsageQuery(
        QStringLiteral("SELECT o.name, o.type, s.name AS usrname, '' AS colname, "
                       "CAST(1 AS bit) AS onobj FROM sys.schemas s INNER JOIN sys.objects o "
                       "ON o.schema_id = s.schema_id WHERE s.name = %1 "
                       "AND o.parent_object_id = 0 UNION ALL "
                       "SELECT t.name, 'T', s.name AS usrname, '' AS colname, "
                       "CAST(1 AS bit) AS onobj FROM sys.schemas s "
                       "INNER JOIN sys.types t ON t.schema_id = s.schema_id "
                       "WHERE t.user_type_id <> t.system_type_id AND s.name = %1")
            .arg(name),
        dependents, references);
}

// ---- TMSSchemas ----

QString TMSSchemas::GetRefreshSQL(const QString &name, const QString &) const
{
    // The outer joins keep schemas that have no comment or no matching principal.
    const QString s = QStringLiteral(
        "SELECT s.schema_id AS id, s.name, pr.name AS principal, "
        "CAST(p.[value] AS nvarchar(4000)) AS cmt FROM sys.schemas s "
        "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = s.principal_id "
        "LEFT OUTER JOIN sys.extended_properties p ON p.class = 3 "
        "AND p.major_id = s.schema_id AND p.name = 'MS_Description'");
    return s + (name.isEmpty() ? QStringLiteral(" ORDER BY s.name")
                               : QStringLiteral(" WHERE s.name = ") + NLiteral(name));
}

} // namespace Meta
