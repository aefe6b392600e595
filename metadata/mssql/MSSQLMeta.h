#pragma once

// The SQL Server part of the metadata library: TMSDatabase, one database on one SQL Server
// instance, and the base classes of every SQL Server object kind.
//
// The database owns its connection (a TMSConnection: ODBC through FreeTDS, or what a test
// installs), the server facts read at connect (version, login, machine, database properties
// and options, collations) and the collections of objects. Every object kind reaches the
// server only through it: catalog queries with ExecQuery (the result read whole, then one row
// callback per row, so a callback may run queries of its own), statements with ExecSQL and
// scripts with ExecScript.
//
// The server's major version chooses the catalog: 7 and 8 read the system tables, 9 and
// later (and 0, not read yet) the catalog views.
//
// How to add an object kind (tables, views, columns and indexes are the examples):
//   1. The item derives from TMSBaseItem (TMSBaseSubItem inside a table or view, TMSItemWDef
//      when it keeps a definition text) and reads the kind's own columns in ReadDetails; its
//      setters store a different value and call MarkChanged with the kind's bit.
//   2. The collection derives from TMSBaseObjCollection (TMSBaseSubObjCollection inside a
//      table or view) through TMetaTypedCollection and writes one catalog query in
//      GetRefreshSQL: every object with an empty name, one object with a name and owner. Every
//      name in a literal goes through NLiteral.
//   3. GetCreateSQL, GetDropSQL, GetRenameSQL and GetPropertyAlterSQL write the scripts; each
//      statement ends in a line "GO".
//   4. The database owns the collection (a member, created in the constructor, cleared on
//      disconnect) and lists it in GetObjectKindCollection.
//   5. Tests: fixture files of both catalog forms answer the queries (the connection seam).
//
// Threads: a TMSDatabase and everything it owns is used by one thread at a time (each export
// worker has its own copy). Failures: the connection's errors (EDatabaseError with SQLSTATE),
// ENoItem when a refreshed object is gone, EMSMetaError for the library's own.

#include "metadata/MetaDatabase.h"
#include "metadata/mssql/MSSQLDependencies.h"
#include "metadata/mssql/MSSQLHelpers.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;

namespace Meta {

class TMSConnection;
class TMSRowsDataSet;
class TMSTables;
class TMSViews;
class TMSProcedures;
class TMSUDFs;
class TMSAssemblies;
class TMSSynonyms;
class TMSDDLTriggers;
class TMSAggregates;
class TMSDBOptions;
class TMSDomains;
class TMSDefaults;
class TMSRules;
class TMSTriggerList;
class TMSIndexList;
class TMSUsers;
class TMSSchemas;
class TMSFileGroups;
class TMSFiles;
class TMSPartitionFuncs;
class TMSPartitionSchemes;
class TMSXMLSchemaColls;
class TMSBaseCollection;
struct TMSConnectionSettings;

TW_DECLARE_EXCEPTION(EMSMetaError, Exception)

/// Called once per row of a catalog query; \a rowData is the caller's value, kept from row to
/// row (a running position, or the list-only mark).
using TMSRowCallback = std::function<void(TDataSet &row, int &rowData)>;

/// rowData of a list refresh: only the common columns are read.
constexpr int MSListOnly = 1;

class TMSDatabase : public TManagerDatabase
{
public:
    TMSDatabase();
    ~TMSDatabase() override;

    // ---- Settings
    bool WinAuth = true;   ///< Windows authentication (NTLM for a DOMAIN\user login)
    bool ShowSysObjects = false;
    bool AutoCommit = false;
    QString VisualDDDir, ScriptDir;
    int TransactIsolationLevel = 2;   ///< read committed
    int LoginTimeout = 0;             ///< seconds for connecting; 0 for the driver's default
    int CommandTimeout = 30;          ///< seconds for catalog queries and statements
    /// Change scripts of ApplyChanges run statement by statement instead of in a transaction.
    bool NoTransaction = false;
    /// Creating this database (ApplyChanges of a new one) connects through this database;
    /// empty: "master".
    QString ConnectThroughName;
    int CreateMode = 0;   ///< CREATE DATABASE: 0 plain, 1 FOR LOAD, 2 FOR ATTACH
    /// Changed database properties: 1 options, 2 collation, 4 compatibility level.
    quint8 ChangedProperties = 0;
    /// Asked before a change script's transaction is committed; without it the answer is No.
    TMSConfirmHandler OnConfirm;
    /// Shown what a fallback could not load (the views' one-by-one column load); without it
    /// the text is dropped.
    std::function<void(const QString &text)> OnShowError;

    TMSConnection &Connection() const { return *m_connection; }
    TMSTables &Tables() const { return *m_msTables; }
    TMSViews &Views() const { return *m_views; }
    TMSProcedures &Procedures() const { return *m_procedures; }
    /// User-defined functions (2000 and later).
    TMSUDFs &UDFs() const { return *m_udfs; }
    /// CLR assemblies (2005 and later).
    TMSAssemblies &Assemblies() const { return *m_assemblies; }
    /// Synonyms, DDL triggers (of the database and the server) and CLR aggregates (2005 and
    /// later).
    TMSSynonyms &Synonyms() const { return *m_synonyms; }
    TMSDDLTriggers &DDLTriggers() const { return *m_ddlTriggers; }
    TMSAggregates &Aggregates() const { return *m_aggregates; }
    TMSDBOptions &DBOptions() const { return *m_options; }
    /// User-defined data types.
    TMSDomains &Domains() const { return *m_domains; }
    TMSDefaults &Defaults() const { return *m_defaults; }
    TMSRules &Rules() const { return *m_rules; }
    /// Every trigger and every index of all tables and views, as light entries.
    TMSTriggerList &TriggerList() const { return *m_triggerList; }
    TMSIndexList &IndexList() const { return *m_indexList; }
    /// Users and roles (database principals).
    TMSUsers &Users() const { return *m_users; }
    /// Schemas (2005 and later).
    TMSSchemas &Schemas() const { return *m_schemas; }
    TMSFileGroups &FileGroups() const { return *m_fileGroups; }
    TMSFiles &Files() const { return *m_files; }
    /// Partition functions and schemes (2005 and later).
    TMSPartitionFuncs &PartitionFuncs() const { return *m_partitionFuncs; }
    TMSPartitionSchemes &PartitionSchemes() const { return *m_partitionSchemes; }
    /// XML schema collections (2005 and later).
    TMSXMLSchemaColls &XMLSchemaColls() const { return *m_xmlSchemaColls; }

    // ---- Facts read at connect
    QStringList ServerInformation;   ///< name=value lines of the version report
    QString LoginName, UserName, MachineName, InstanceName, ServerName;
    int Status = 0, Status2 = 0, Category = 0, CompatibilityLevel = 0;
    QDateTime CreationDate;
    QString PrimaryFileName, Collation, DBStatusText;
    int OptionBits = 0;
    QStringList Collations;

    // ---- TMetaObject / TMetaDatabase
    void Assign(const TMetaNamedItem &source) override;
    bool GetModified() const override;
    void DoRefresh() override;
    void ClearChanges(bool keep) override;
    /// CREATE DATABASE with its files, file groups, collation and create mode.
    QString GetCreateSQL() const override;
    /// The database's own changes, then the changed objects of every kind, in the order
    /// that lets each find what it uses.
    QString GetAlterSQL() const override;
    /// A new database is created through another one (ConnectThroughName, else "master");
    /// otherwise the change script runs in one transaction, or statement by statement where
    /// NoTransaction asks or a statement refuses a transaction.
    void ApplyChanges() override;
    /// Reads the changed kinds and the properties again.
    void CancelChanges() override;
    void SetName(const QString &value) override;
    int GetRefreshInterval() const override;
    bool GetConnected() const override;
    void ExecSQL(const QString &sql) override;
    void ExecScript(const QString &script) override;
    bool IsSystemDatabase() const override;
    bool UsesOwners(const TMetaNamedItemCollection *collection) const override;
    QString GetQuoteFormat() const override { return QStringLiteral("[%s]"); }
    /// The port is kept: FreeTDS reaches a server by host and port.
    QString GetPort() const override { return m_port; }
    void SetPort(const QString &value) override { m_port = value; }
    int GetObjectKindCount() const override;
    TMetaItemsCollection *GetObjectKindCollection(int index) const override;
    void AssignSettings(const TMetaDatabase &source) override;

    // ---- Server work
    /// The major server version; 0 until read.
    int GetServerVersion() const { return m_serverVersion; }
    /// Runs a catalog query, reading its result whole, then calls \a callback per row; an
    /// empty text does nothing. Returns the row count.
    int ExecQuery(const QString &sql, int rowData, const TMSRowCallback &callback);
    /// The first row's values (right-trimmed) and null flags; the row count.
    int ExecQueryRow(const QString &sql, QStringList &values, QList<bool> &nulls);
    /// The whole result of a catalog query: the connection is opened first when closed; a
    /// lost connection is opened again once and the query repeated.
    std::unique_ptr<TMSRowsDataSet> OpenCatalogQuery(const QString &sql);
    /// "schema" from 2005 on, else "user".
    QString GetOwnerKindWord() const;
    /// The default schema of the connection's user (2005 and later); empty before.
    QString GetDefaultSchema();
    /// "ProductName" and "ProductVersion" joined by two blanks.
    QString GetServerVersionText() const;
    /// The server's databases, with their compatibility levels when asked.
    void GetDatabaseList(QStringList &names, QList<int> *levels = nullptr);
    int GetCompatibilityLevelIndex() const;
    /// Records a property change: bit 0 options, 1 collation, 2 compatibility level.
    void MarkPropertyChanged(int bit);
    void SetCollation(const QString &value);
    void SetCompatibilityLevel(int value);
    /// The connection's settings as they are now.
    TMSConnectionSettings ConnectionSettings() const;
    /// Runs a change script on the database's connection (opened when closed): in one
    /// transaction committed after OnConfirm says Yes, or statement by statement; \a secrets
    /// never show in the confirmation or an error (ExecuteChangeScript).
    void RunChangeScript(const QString &script, bool inTransaction,
                         const QStringList &secrets = {});

    void ReadServerVersion(bool check);
    void ReadConnectionFacts();
    void ReadDatabaseProperties();
    void ReadCollations();
    int CountCatalogObjects();

protected:
    /// Stored reports and report files (TMSReports).
    std::unique_ptr<TMetaReports> CreateReports() override;
    bool DoConnect() override;
    bool DoDisconnect() override;

private:
    enum class TMSKindOrder { Alter, Cancel, Clear };
    /// The collections whose changes the database gathers, in the order of \a order.
    std::vector<TMetaCollection *> KindCollections(TMSKindOrder order) const;
    /// The statements of the changed properties, for the database called \a name.
    QString GetPropertiesSQL(const QString &name) const;
    void CreateOnServer();
    void OpenConnection();
    void ReadServerInformation();

    std::unique_ptr<TMSConnection> m_connection;
    std::unique_ptr<TMSTables> m_msTables;
    std::unique_ptr<TMSViews> m_views;
    std::unique_ptr<TMSProcedures> m_procedures;
    std::unique_ptr<TMSUDFs> m_udfs;
    std::unique_ptr<TMSAssemblies> m_assemblies;
    std::unique_ptr<TMSSynonyms> m_synonyms;
    std::unique_ptr<TMSDDLTriggers> m_ddlTriggers;
    std::unique_ptr<TMSAggregates> m_aggregates;
    std::unique_ptr<TMSDBOptions> m_options;
    std::unique_ptr<TMSDomains> m_domains;
    std::unique_ptr<TMSDefaults> m_defaults;
    std::unique_ptr<TMSRules> m_rules;
    std::unique_ptr<TMSTriggerList> m_triggerList;
    std::unique_ptr<TMSIndexList> m_indexList;
    std::unique_ptr<TMSUsers> m_users;
    std::unique_ptr<TMSSchemas> m_schemas;
    std::unique_ptr<TMSFileGroups> m_fileGroups;
    std::unique_ptr<TMSFiles> m_files;
    std::unique_ptr<TMSPartitionFuncs> m_partitionFuncs;
    std::unique_ptr<TMSPartitionSchemes> m_partitionSchemes;
    std::unique_ptr<TMSXMLSchemaColls> m_xmlSchemaColls;
    QString m_port;
    int m_serverVersion = 0;
    int m_refreshInterval = 0;
};

// ---------------------------------------------------------------------------------------------
// Object bases

/// An object read from the catalog, refreshed by its collection's query.
class TMSBaseObject : public TMetaItem
{
public:
    explicit TMSBaseObject(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    QString Principal;   ///< the database principal of the "principal" column (2005 on)

    void Assign(const TMetaNamedItem &source) override;
    /// Re-reads this object; ENoItem when the catalog no longer has it.
    void DoRefresh() override;
    /// Runs GetAlterSQL through the database's script runner, then ChangesApplied.
    void ApplyChanges() override;
    /// Settles the object once its change script ran (alone or in the database's script):
    /// the changes count as applied.
    virtual void ChangesApplied();

    /// Reads the kind's own columns of the current row.
    virtual void ReadDetails(TDataSet &row) = 0;
    virtual bool UsesTransaction() const { return true; }
    /// Values the change script carries that no shown text may (passwords); none here.
    virtual QStringList ScriptSecrets() const { return {}; }
    /// Called after the object or its collection was read.
    virtual void AfterRefresh() {}

    TMSDatabase *MSDatabase() const;
    int ServerVersion() const;
    TMSBaseCollection *MSCollection() const;

protected:
    /// Reads this object from the rows of \a sql (ReadDetails per row), then AfterRefresh;
    /// ENoItem when no row comes back.
    void RefreshFromQuery(const QString &sql);
};

/// An object that can be asked what depends on it and what it depends on.
class TMSBaseDpndObject : public TMSBaseObject
{
public:
    using TMSBaseObject::TMSBaseObject;

    /// False for kinds the dependency catalog knows nothing of.
    virtual bool HasDependencies() const { return true; }
    /// Fills \a dependents (objects that use this one) and \a references (objects this one
    /// uses); on a failing query both are left empty and the error passes on.
    virtual void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references);
    /// Conditions that widen the referencing (\a x1) and referenced (\a x2) side of the
    /// dependency query: SQL fragments starting with a blank; empty here.
    virtual void DependencyConditions(QString &x1, QString &x2) const;

    /// One row of the dependency query into the list it belongs to.
    void ReadDependencyRow(TDataSet &row);
    /// One row of a kind's own usage query: "onobj" chooses the list.
    void ReadUsageRow(TDataSet &row);

protected:
    /// A kind's own usage query, run after the dependency query: each row is read by
    /// ReadUsageRow (ReadDependencyRow with \a dependencyRows) into the two lists; on a failing
    /// query both are left empty and the error passes on.
    void ExecUsageQuery(const QString &sql, TMSDependencyList &dependents,
                        TMSDependencyList &references, bool dependencyRows = false);

    TMSDependencyList *m_dependents = nullptr;
    TMSDependencyList *m_references = nullptr;
};

/// An item with a comment, a system flag and changed-property bits (bit 0: the comment).
class TMSBaseItem : public TMSBaseDpndObject
{
public:
    using TMSBaseDpndObject::TMSBaseDpndObject;

    bool CommentPresent = false;   ///< a comment was there when last read or applied
    quint8 ChangedBits = 0;
    bool SystemFlag = false;

    void Assign(const TMetaNamedItem &source) override;
    QString GetAlterSQL() const override;
    void ChangesApplied() override;
    void SetComment(const QString &value) override;
    bool GetItemFlag() const override { return SystemFlag; }
    void AfterRefresh() override;

    /// The level arguments of the extended-property procedures; empty here.
    virtual QString GetExtPropertyArgs(const QString &name) const;
    virtual QString GetPropertyAlterSQL(const QString &name) const = 0;
    virtual QString GetRenameSQL(const QString &oldName) const;

    /// The add, update or drop of the comment ("MS_Description"); empty on 7.0.
    QString GetCommentSQL(const QString &name, bool asNew) const;
    /// \a script, then (2000 and later, changed bit 0 set) the comment's update after a blank
    /// line.
    QString WithCommentChangeSQL(const QString &script, const QString &name) const;
    /// Records a property change and sets changed bit \a bit (0..7).
    void MarkChanged(int bit);
    /// Read while its collection (or its parent's) loads everything at once.
    bool IsInBulkRefresh() const;

protected:
    /// Stores a different \a value and marks changed bit \a bit.
    template <class T> void ChangeProperty(T &field, const T &value, int bit)
    {
        if (field == value)
            return;
        field = value;
        MarkChanged(bit);
    }
};

/// An item whose scripts run without a transaction (ALTER DATABASE refuses one).
class TMSItemWOTran : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;
    bool UsesTransaction() const override { return false; }
};

/// An item that keeps its stored definition text.
class TMSItemWDef : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    QString Def;

    void Assign(const TMetaNamedItem &source) override;
    /// Renames, and the old name's first whole-word occurrence in Def follows.
    void SetName(const QString &value) override;
    virtual void SetDef(const QString &value) { Def = value; }
    /// The definition as an ALTER statement.
    QString GetAlterDefinition(const QString &definition) const;
};

/// An object bound to table columns and user-defined types (defaults and rules). The server
/// cannot change its text in place: a changed object is unbound everywhere, dropped, created
/// again and bound again, and the object keeps the list of its bindings for that script.
/// Changed-property bit 1 marks such a change.
class TMSItemWithBinds : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    /// Tags of a binding.
    enum : int {
        BindColumn = 0,        ///< a table column bound directly, "[owner].[table].[column]"
        BindType = 4,          ///< a user-defined type, "[type]"
        BindInherited = -1     ///< a column of a bound type without a binding of its own
    };
    struct TBind
    {
        QString Text;
        int Tag = BindColumn;
    };
    QList<TBind> Binds;
    /// When the bindings were last read (UTC); null when never.
    QDateTime BindsTime;

    void Assign(const TMetaNamedItem &source) override;
    /// Reads Binds from the server.
    void LoadBinds();
    /// Binds were read less than two seconds ago.
    bool BindsAreFresh() const;
    /// The script that replaces the object on the server and restores its bindings:
    /// unbinding, the drop under the server's name, the creation, the bindings again.
    /// \a bindFormat takes the object and the target (%1, %2), \a unbindFormat the target
    /// (%1), each as a string literal.
    QString GetRebindScript(const QString &name, const QString &bindFormat,
                            const QString &unbindFormat) const;
    /// Empty while a rebind script of the same changes re-creates the object under its new
    /// name.
    QString GetRenameSQL(const QString &oldName) const override;

protected:
    /// The name the server knows the object by: the one recorded with the first change,
    /// else \a fallback.
    QString ServerName(const QString &fallback) const;
};

/// An item of a table's or view's sub-collection.
class TMSBaseSubItem : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;
    /// Statements the owning table's script runs right after creating the item; empty here.
    virtual QString GetPostCreateSQL() const { return QString(); }
    /// The system flag of the owning table or view.
    bool GetItemFlag() const override;
    /// The name of the owning table or view.
    QString ParentName() const;
    /// The item's owner, else the owning table's or view's, else "dbo".
    QString ParentOwner() const;
};

/// A collection loaded by one catalog query, rows merged by name and owner.
class TMSBaseCollection : public TMetaItemsCollection
{
public:
    using TMetaItemsCollection::TMetaItemsCollection;

    int SyncPosition = 0;
    TMSBaseObject *CurrentItem = nullptr;

    void DoRefresh() override;
    void DoRefreshList() override;
    bool GetCaseSensitive() const override { return true; }
    /// Exact names win over names that differ in case; without an owner "dbo" wins.
    TMetaNamedItem *FindItem(const QString &name, const QString &ownerName,
                             bool ignoreCase) const override;
    using TMetaItemsCollection::FindItem;

    /// Places the row's object (SyncItem) and reads it.
    virtual void ReadItem(TDataSet &row, int &rowData);
    /// The owner a row's object is placed under: the "owner" column, empty without one.
    virtual QString RowOwner(TDataSet &row) const;
    /// The catalog query: every object with an empty name, else that one object.
    virtual QString GetRefreshSQL(const QString &name, const QString &owner) const = 0;

    TMSDatabase *MSDatabase() const;
    int ServerVersion() const;
    TMSBaseObject *MSItem(int index) const
    {
        return static_cast<TMSBaseObject *>(TMetaItemsCollection::GetItem(index));
    }
};

class TMSBaseOwnedCollection : public TMSBaseCollection
{
public:
    using TMSBaseCollection::TMSBaseCollection;
};

/// Database-level kinds; a negative "status" marks a system object.
class TMSBaseObjCollection : public TMSBaseOwnedCollection
{
public:
    using TMSBaseOwnedCollection::TMSBaseOwnedCollection;
    void ReadItem(TDataSet &row, int &rowData) override;
};

/// The collection of defaults or of rules: the two queries of an object's bindings.
class TMSItemsWithBindsCollection : public TMSBaseObjCollection
{
public:
    using TMSBaseObjCollection::TMSBaseObjCollection;
    /// Columns ("U") and types ("T") bound to the object, in the usage-row shape.
    virtual QString GetBoundObjectsSQL(const QString &name, const QString &owner) const = 0;
    /// Columns ("usrname", "name", "colname") of user tables whose type carries the object
    /// and that have no binding of their own.
    virtual QString GetInheritedBindsSQL(const QString &name, const QString &owner) const = 0;
};

/// Kinds owned by a table or view: found by name only, owner of the table or view.
class TMSBaseSubObjCollection : public TMSBaseOwnedCollection
{
public:
    using TMSBaseOwnedCollection::TMSBaseOwnedCollection;
    TMetaNamedItem *FindItem(const QString &name, const QString &ownerName,
                             bool ignoreCase) const override;
    void ReadItem(TDataSet &row, int &rowData) override;
    /// The owner name of the owning table or view.
    QString ParentOwnerName() const;
    /// The collection holding the owning table or view is being refreshed: one catalog query
    /// serves every table (rows carry "tblname" and "uname").
    bool InBulkLoad() const;
    /// " WHERE t.name = N'table' AND u.name = N'owner'" of the owning table or view (owner
    /// "dbo" when it has none).
    QString ParentWhere() const;
};

// ---------------------------------------------------------------------------------------------
// Row helpers of the catalog readers

/// The column's text, right-trimmed; empty for NULL or a missing column (\a optional).
QString RowText(TDataSet &row, const QString &column);
/// The column's text as stored, trailing blanks kept; empty for NULL.
QString RowRawText(TDataSet &row, const QString &column);
/// The column's integer; 0 for NULL.
qint64 RowInt(TDataSet &row, const QString &column);
bool RowBool(TDataSet &row, const QString &column);
bool RowHas(TDataSet &row, const QString &column);
bool RowIsNull(TDataSet &row, const QString &column);

} // namespace Meta
