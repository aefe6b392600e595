#pragma once

// DDL triggers of a SQL Server database or of the whole server (2005 and later), in T-SQL or
// as a CLR method. One catalog query reads the triggers of both scopes; a database trigger
// and a server trigger may share a name, so a trigger is refreshed from the rows of its own
// scope and events are matched by name and scope. The definition is split into what stands
// before CREATE (the header, written in front of every statement) and the body after AS.
// Moving a trigger to the other scope drops it in the old one and creates it in the new one.
//
// Changed-property bits: 0 comment, 1 any other property (ALTER TRIGGER).

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSDDLTrigger : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    bool Disabled = false;
    bool NotForRepl = false;   ///< read from the catalog, not written into scripts
    /// The body after AS; a CLR trigger's [assembly].[class].[method]; "/* encrypted */".
    QString SQL;
    bool WithEncryption = false;
    bool IsCLR = false;
    TMSExecContext ExecAs = msecCaller;
    QString ExecAsUser;
    /// ON ALL SERVER instead of ON DATABASE.
    bool IsOnServer = false;

    int ObjectId = 0;
    /// Event names (CREATE_TABLE, ...) in catalog order.
    QStringList Events;
    /// The scope and state the server holds (last read or applied).
    bool ScopeAsRead = false;
    bool DisabledAsRead = false;
    QString Definition;   ///< the stored text
    QString Header;       ///< what stands before CREATE in the stored text
    QString AssemblyName, AssemblyClass, AssemblyMethod;

    void SetDisabled(bool value) { ChangeProperty(Disabled, value, 1); }
    void SetNotForRepl(bool value) { ChangeProperty(NotForRepl, value, 1); }
    void SetSQL(const QString &value) { ChangeProperty(SQL, value, 1); }
    void SetWithEncryption(bool value) { ChangeProperty(WithEncryption, value, 1); }
    void SetIsCLR(bool value) { ChangeProperty(IsCLR, value, 1); }
    void SetExecAs(TMSExecContext value) { ChangeProperty(ExecAs, value, 1); }
    void SetExecAsUser(const QString &value) { ChangeProperty(ExecAsUser, value, 1); }
    void SetIsOnServer(bool value) { ChangeProperty(IsOnServer, value, 1); }
    void SetEvents(const QStringList &value) { ChangeProperty(Events, value, 1); }

    void Assign(const TMetaNamedItem &source) override;
    /// Reads the row of the trigger's own scope only.
    void DoRefresh() override;
    void ChangesApplied() override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    /// What the trigger's statements use (database triggers; a server trigger has none here).
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// Dropped under the old name in the scope the server holds, created under the new one.
    QString GetRenameSQL(const QString &oldName) const override;

    /// The ALTER TRIGGER statement for \a name.
    QString GetAlterText(const QString &name) const;
    QString GetEventsText() const { return Events.join(QStringLiteral(", ")); }
    /// Splits Definition into Header and SQL (not for CLR or encrypted triggers).
    void ParseDefinition();

private:
    QString ScopeWord(bool onServer) const;
    QString StatementText(const QString &name, bool alter) const;
    QString DropSQLIn(const QString &name, bool onServer) const;
};

class TMSDDLTriggers : public TMetaTypedCollection<TMSDDLTrigger, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSDDLTriggers &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    /// Every trigger of both scopes; with a name, the database trigger of that name.
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The trigger \a name of one scope.
    QString GetTriggerSQL(const QString &name, bool onServer) const;
    /// The events of every trigger (empty name) or of one trigger of one scope.
    QString GetEventsSQL(const QString &name, bool onServer) const;
    /// The trigger of that name and scope; null when there is none.
    TMSDDLTrigger *FindTrigger(const QString &name, bool onServer) const;

private:
    /// Without "COLLATE database_default" on databases of compatibility level 70 or older.
    QString ForCompatibility(QString sql) const;
};

} // namespace Meta
