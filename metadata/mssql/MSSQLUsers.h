#pragma once

// Database principals and schemas of a SQL Server database.
//
// TMSUser is a user (mapped to a Windows user or group, a SQL Server login, a certificate or an
// asymmetric key), an alias (before 2005), a database role or an application role, with its
// role memberships and the statement permissions it holds (CREATE TABLE and the like).
// TMSSchema is a schema (2005 and later).
//
// Scripts use the server's procedures where the catalog form needs them (sp_grantdbaccess,
// sp_addrolemember, ...): the login and membership procedures refuse to run inside a user
// transaction, so a change that calls them runs statement by statement (UsesTransaction). An
// application role's password stays in the statements sent, but never in what is shown
// (ScriptSecrets).
//
// Changed-property bits of a principal: 0 comment; 1 login, password or kind; 2 membership
// lists; 3 statement-permission sets; 4 object permissions; 5 default schema. The setters mark
// bits 0, 1 and 5; whoever changes the lists, sets or grants marks bit 2, 3 or 4 (MarkChanged).

#include "metadata/mssql/MSSQLMeta.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <memory>

namespace Meta {

class TMSGrants;

/// The fourteen built-in principals ("dbo", "public", "db_owner", ..., "INFORMATION_SCHEMA"),
/// compared exactly.
bool IsSystemPrincipal(const QString &name);

/// The state of a name in a principal's members or roles list.
enum TMSMemberTag : int { mstRead = 0, mstAdded = 1, mstRemoved = 2 };

struct TMSMemberEntry
{
    QString Name;
    int Tag = mstRead;
    bool operator==(const TMSMemberEntry &) const = default;
};
using TMSMemberList = QList<TMSMemberEntry>;

/// The nine statement permissions as bits (bit i = StatementPermissionNames[i]).
using TMSStatementSet = quint16;
constexpr TMSStatementSet MSAllStatements = 0x1FF;

class TMSUser : public TMSItemWOTran
{
public:
    explicit TMSUser(TMetaNamedItemCollection *collection);
    ~TMSUser() override;

    /// The login, certificate or key the user is mapped to; for an alias the login it stands
    /// for; empty for roles.
    QString Login;
    TMSUserType UserKind = msutSSUser;
    QString DefaultSchema;   ///< 2005 and later
    /// An application role's password; only written into its scripts.
    QString Password;

    bool HasDBAccess = true;
    QDateTime CreateDate, UpdateDate;
    /// For a role: the principals that are members of it.
    TMSMemberList Members;
    /// The roles this principal belongs to.
    TMSMemberList Roles;
    /// Statement permissions to grant, revoke and deny by the next apply.
    TMSStatementSet GrantedStatements = 0, RevokedStatements = 0, DeniedStatements = 0;
    /// Each statement permission as read: 0 none, 1 denied, 2 granted, 3 with grant option.
    std::array<quint8, 9> StatementStates{};

    /// The principal's object permissions; whoever changes them marks bit 4.
    TMSGrants &Grants() const { return *m_grants; }

    void SetLogin(const QString &value);
    void SetUserKind(TMSUserType value);
    void SetPassword(const QString &value);
    void SetDefaultSchema(const QString &value);

    /// Users, aliases and users mapped to certificates or keys; not roles.
    bool IsUserKind() const { return UserKind != msutSqlRole && UserKind != msutAppRole; }

    void Assign(const TMetaNamedItem &source) override;
    void ReadDetails(TDataSet &row) override;
    bool UsesTransaction() const override;
    QStringList ScriptSecrets() const override;
    bool HasDependencies() const override { return false; }
    void ChangesApplied() override;
    void CancelChanges() override;
    /// A principal dropped before it was ever read is read first, so that its drop script
    /// knows its kind and members.
    void BeforeDestruction() override;

    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;

    /// Reads the statement-permission states again.
    void ReloadStatementPermissions();
    /// One membership row: the role joins Roles when "member" is this principal, else the
    /// member joins Members.
    void ReadMembershipRow(TDataSet &row);
    /// One statement-permission row into StatementStates.
    void ReadStatementPermissionRow(TDataSet &row);

private:
    QString MembershipSQL() const;

    std::unique_ptr<TMSGrants> m_grants;
};

class TMSUsers : public TMetaTypedCollection<TMSUser, TMSBaseCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSUsers &source) { TMetaTypedCollection::Assign(source); }
    /// Loads every principal, then every membership and statement permission with one query
    /// each.
    void DoRefresh() override;
    void ReadItem(TDataSet &row, int &rowData) override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    TMSUser *FindUser(const QString &name) const { return FindByFullName(name); }

    /// The memberships of one principal (also as a role when \a asRole), or of all when
    /// \a name is empty.
    static QString MembershipSQL(const QString &name, bool asRole);
    /// The statement permissions of the principal \a id, or of all (with "name") when \a id
    /// is negative.
    static QString StatementPermissionSQL(int id);
};

class TMSSchema : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    /// A schema keeps its name on the server: renaming a loaded schema is refused.
    void SetName(const QString &value) override;
    void ReadDetails(TDataSet &row) override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &) const override { return QString(); }
    /// The dependency query, then the objects and types the schema holds as dependents.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
};

class TMSSchemas : public TMetaTypedCollection<TMSSchema, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSSchemas &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

} // namespace Meta
