#pragma once

// The MySQL part of the metadata library: TMyDatabase, one database on one MySQL or MariaDB
// server, with its client connection (libmariadb through drivers/mariadb), the facts it
// learns at connect (version, name folding, server OS, engines, character set), the settings
// that decide how it connects (directly or through an SSH tunnel) and its collections of
// tables, views and collations. The catalog helpers below read the server's catalog for
// every MySQL object class; TMyMetaItem is the base of the objects that carry their own DDL.
//
// Connections are always TCP to Host:Port; through SSH to 127.0.0.1 and the tunnel's port.
// String values in generated statements go through the connection's own escaping (its
// character set and NO_BACKSLASH_ESCAPES mode); names are always back-quoted with back-quotes
// inside doubled (servers from 3.23.6 on).
//
// Threads: a TMyDatabase and everything it owns is used by one thread at a time. Failures:
// server and client errors pass on as EMariaDBError; the library's own as EMyMetaError;
// a single-object refresh that finds nothing raises EMySQLMetaRefreshFail.

#include "metadata/MetaDatabase.h"
#include "metadata/mysql/MySQLTextHelpers.h"
#include "metadata/ssh/SSHTunnels.h"

#include <QStringList>

#include <functional>
#include <memory>

class TMariaDBConnection;
class TDataSet;

namespace Meta {

class TMyTables;
class TMyViews;
class TMyProcedures;
class TMyFunctions;
class TMyEvents;
class TMyUDFs;
class TMyTriggers;
class TMyTriggerList;
class TMyCollations;
class TMyPerformanceOptions;
class TMyHost;
enum TMyTableType : int;

TW_DECLARE_EXCEPTION(EMyMetaError, Exception)

/// A single-object refresh found no row: "Can't find object %s in the %s database."
class EMySQLMetaRefreshFail : public Exception
{
public:
    EMySQLMetaRefreshFail(const QString &objectName, const QString &databaseName);
};

/// HTTP tunnel settings: kept, copied and exposed; no HTTP tunnelling is set up.
class IHttpTunnelSettings
{
public:
    virtual ~IHttpTunnelSettings() = default;
    virtual QString GetHttpProxy() const = 0;
    virtual void SetHttpProxy(const QString &value) = 0;
    virtual bool GetUseHttp() const = 0;
    virtual void SetUseHttp(bool value) = 0;
};

/// The server version as one number, major * 10000 + minor * 100 + patch ("5.0.45-nt" gives
/// 50045, "4.1" 40100, "" 0).
int ParseMyVersion(const QString &text);

/// Version tests that take a number instead of a database.
inline bool SupportsRoutineKindInGrants(int version) { return version > 50005; }
inline bool SupportsCharsetClause(int version) { return version > 40100; }
inline bool SupportsHostCharsetClause(int version) { return version > 40100; }

/// The port of a MySQL server as a number; raises EMyMetaError for a text that is none.
int MyPortNumber(const QString &port);

/// How a MySQL database or host reaches its server: directly, through an SSH tunnel of the
/// registry (the tunnel's local port is held here), or marked as an HTTP tunnel (kept only).
class TMyTunnelSettings : public ISSHTunnelSettings, public IHttpTunnelSettings
{
public:
    TDBConnectionType DBConnectionType = dbctDirect;
    QString HttpProxy;
    QString SSHHost, SSHLogin, SSHPassword, SSHKeyFile, SSHKeyPassphrase;
    int SSHPort = 22;
    bool SSHUseKeyFile = false;
    /// Local end of the tunnel in use; 0 when there is none.
    int TunnelLocalPort = 0;
    /// Seconds for connecting (server and SSH); 0 means 30.
    int ConnectTimeout = 0;

    QString GetSSHLogin() const override { return SSHLogin; }
    void SetSSHLogin(const QString &value) override { SSHLogin = value; }
    QString GetSSHPassword() const override { return SSHPassword; }
    void SetSSHPassword(const QString &value) override { SSHPassword = value; }
    QString GetSSHHost() const override { return SSHHost; }
    void SetSSHHost(const QString &value) override { SSHHost = value; }
    int GetSSHPort() const override { return SSHPort; }
    void SetSSHPort(int value) override { SSHPort = value; }
    QString GetSSHKeyFile() const override { return SSHKeyFile; }
    void SetSSHKeyFile(const QString &value) override { SSHKeyFile = value; }
    QString GetSSHKeyPassphrase() const override { return SSHKeyPassphrase; }
    void SetSSHKeyPassphrase(const QString &value) override { SSHKeyPassphrase = value; }
    int GetTunnelLocalPort() const override { return TunnelLocalPort; }
    void SetTunnelLocalPort(int value) override { TunnelLocalPort = value; }
    bool GetUseSSH() const override { return DBConnectionType == dbctSSH; }
    /// true sets dbctSSH; false sets dbctDirect only when the type was dbctSSH.
    void SetUseSSH(bool value) override;
    bool GetSSHUseKeyFile() const override { return SSHUseKeyFile; }
    void SetSSHUseKeyFile(bool value) override { SSHUseKeyFile = value; }
    int GetSSHConnectTimeout() const override { return ConnectTimeout; }
    QString GetHttpProxy() const override { return HttpProxy; }
    void SetHttpProxy(const QString &value) override { HttpProxy = value; }
    bool GetUseHttp() const override { return DBConnectionType == dbctHTTP; }
    /// true sets dbctHTTP; false sets dbctDirect only when the type was dbctHTTP.
    void SetUseHttp(bool value) override;

    /// Copies every setting but the tunnel port (a copy holds no tunnel of its own yet).
    void CopyTunnelSettings(const TMyTunnelSettings &source);
    /// The SSH settings are those of \a other (the tunnel port aside).
    bool SameSSH(const TMyTunnelSettings &other) const;

protected:
    /// Lets go of the tunnel held (TunnelLocalPort), if any.
    void ReleaseTunnelHeld();
};

class TMyDatabase : public TManagerDatabase, public TMyTunnelSettings
{
public:
    TMyDatabase();
    ~TMyDatabase() override;

    // ---- Settings
    bool Compress = false;
    bool Interactive = false;   ///< kept and copied (the client library has no pooling option)
    /// Character set the connection asks for; empty means utf8mb4.
    QString ClientCharset;
    bool UseQuotes = true;
    bool KeepAlive = true;
    bool AutoCommit = false;
    bool MetaLogSuccessOnly = false;
    TMyPerformanceOptions &PerformanceOptions() const { return *m_performanceOptions; }
    void SetPerformanceOptions(const TMyPerformanceOptions &value);
    bool GetSSL() const { return false; }
    void SetSSL(bool) {}

    // ---- Facts read at connect
    int ServerVersion = 0;
    QString ServerVersionText = QStringLiteral("?");
    bool LowerCaseTableNames = false;
    quint8 ServerOS = 0;   ///< 0 unknown, 1 Linux, 2 Windows
    QString DatabaseCharset;
    QString DatabaseCollation;
    QStringList Engines;
    TMyTableType DefaultEngine{};
    bool UseInformationSchemaRoutines = false;
    QString ServerDatabaseName;

    TMariaDBConnection &Connection() const { return *m_connection; }
    TMyTables &Tables() const;
    TMyViews &Views() const { return *m_views; }
    TMyProcedures &Procedures() const { return *m_procedures; }
    TMyFunctions &Functions() const { return *m_functions; }
    TMyEvents &Events() const { return *m_events; }
    TMyUDFs &UDFs() const { return *m_udfs; }
    TMyTriggerList &TriggerList() const { return *m_triggerList; }
    /// The triggers of the table \a tableName (fully reloaded first with \a refresh); null
    /// when the database has no such table.
    TMyTriggers *GetTableTriggers(const QString &tableName, bool refresh);
    TMyCollations &Collations() const { return *m_collations; }

    // ---- TMetaObject / TMetaDatabase
    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    bool GetModified() const override;
    void DoRefresh() override;
    void ApplyChanges() override;
    void CancelChanges() override;
    void ClearChanges(bool keep) override;
    void SetName(const QString &value) override;
    void AssignToHost(THost *host) const override;
    bool GetConnected() const override;
    void ExecSQL(const QString &sql) override;
    void ExecScript(const QString &script) override;
    bool IsSystemDatabase() const override { return GetName() == u"mysql"; }
    QString GetQuoteFormat() const override;
    QString GetPort() const override { return m_port; }
    void SetPort(const QString &value) override { m_port = value; }
    void AssignSettings(const TMetaDatabase &source) override;

    // ---- Version tests (all false while ServerVersion is 0)
    bool AtLeast(int version) const { return ServerVersion >= version; }
    bool SupportsTransactions() const;
    bool SupportsQuotes() const { return AtLeast(32306); }
    bool SupportsMinMaxRows() const { return AtLeast(32200); }
    bool SupportsTableStatus() const { return AtLeast(32300); }
    bool HasTableTypes() const { return AtLeast(32300); }
    bool SupportsChecksumOption() const { return AtLeast(32300); }
    bool SupportsTableComment() const { return AtLeast(32300); }
    bool SupportsPackKeys() const { return AtLeast(32300); }
    bool SupportsDelayKeyWrite() const { return AtLeast(32303); }
    bool SupportsRowFormat() const { return AtLeast(32306); }
    bool SupportsShowCreateTable() const { return AtLeast(32320); }
    bool SupportsUnionOption() const { return AtLeast(32325); }
    bool SupportsForeignKeys() const { return AtLeast(32344); }
    bool SupportsOnDelete() const { return AtLeast(32350); }
    bool SupportsFKQuotes() const { return AtLeast(32350); }
    bool SupportsFKStatus() const { return AtLeast(32350); }
    bool SupportsColumnBinary() const { return AtLeast(32300) && ServerVersion <= 49999; }
    bool SupportsUnsignedFloat() const { return AtLeast(40002); }
    bool SupportsIndexType() const { return AtLeast(40002); }
    bool SupportsOnUpdate() const { return AtLeast(40008); }
    bool SupportsColumnCollation() const { return AtLeast(40100); }
    bool SupportsColumnComment() const { return AtLeast(40100); }
    bool SupportsCollations() const { return AtLeast(40101); }
    bool SupportsAlterDatabase() const { return AtLeast(40101); }
    bool SupportsShowEngines() const { return AtLeast(40102); }
    bool UsesEngineKeyword() const { return AtLeast(40102) && ServerVersion != 50000; }
    bool SupportsProcedures() const { return AtLeast(50000); }
    bool SupportsFunctions() const { return AtLeast(50000); }
    bool SupportsViews() const { return AtLeast(50001); }
    bool SupportsFullTables() const { return AtLeast(50002); }
    bool SupportsInformationSchemaRoutines() const { return AtLeast(50002); }
    bool SupportsBitLength() const { return AtLeast(50003); }
    bool SupportsTriggers() const { return AtLeast(50010); }
    bool SupportsEvents() const { return AtLeast(50106); }

    // ---- Connection helpers
    bool IsWindowsServer() const { return ServerOS == 2; }
    bool InTransaction() const;
    void SetTransactionActive(bool value);
    void PingServer();
    /// PingServer with every error swallowed.
    void TryPing();
    /// Writes host, port, login, database and character set into the client connection.
    void ApplyClientSettings();
    /// Creates the database Name on the server through a temporary host.
    void CreateOnServer();
    /// " CHARACTER SET '..'" and "COLLATE '..'" lines of the database; empty without a set.
    QString GetCharsetClause() const;

    /// A string literal of the connection (its escaping), or with quotes doubled and
    /// backslashes escaped when not connected.
    QString QuoteLiteral(const QString &text) const;
    /// A LIKE pattern that matches exactly \a text, as a string literal.
    QString LikeLiteral(const QString &text) const;

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;
    std::unique_ptr<TMetaTables> CreateTables() override;
    virtual std::unique_ptr<TMyUDFs> CreateUDFs();

private:
    void ReadSessionFacts();
    /// The settings Assign and AssignSettings both copy.
    void CopyMySettings(const TMyDatabase &source);
    void CancelCollectionChanges(TRefreshableMetaCollection &collection);
    QString DatabaseStatement(const QString &verb, int quoteVersion) const;
    /// The collections of objects with their own DDL, in refresh order.
    std::vector<TRefreshableMetaCollection *> MyCollections() const;

    QString m_port = QStringLiteral("3306");
    std::unique_ptr<TMariaDBConnection> m_connection;
    std::unique_ptr<TMyViews> m_views;
    std::unique_ptr<TMyProcedures> m_procedures;
    std::unique_ptr<TMyFunctions> m_functions;
    std::unique_ptr<TMyEvents> m_events;
    std::unique_ptr<TMyUDFs> m_udfs;
    std::unique_ptr<TMyTriggerList> m_triggerList;
    std::unique_ptr<TMyCollations> m_collations;
    std::unique_ptr<TMyPerformanceOptions> m_performanceOptions;
};

/// Two databases would open the same connection (settings compared exactly; under SSH the
/// tunnel's local port matters only when both hold one).
bool SameMyConnection(const TMyDatabase *a, const TMyDatabase *b);

/// \a name as a MySQL identifier for \a database: back-quoted (back-quotes inside doubled)
/// when the database uses quotes and the server knows them; else unchanged.
QString QuoteMyName(const QString &name, const TMetaDatabase *database);
/// As QuoteMyName, for names in foreign-key clauses (also needs SupportsFKQuotes).
QString QuoteMyFKName(const QString &name, const TMetaDatabase *database);

// ---------------------------------------------------------------------------------------------
// Catalog helpers. Each refuses a missing or closed database, pings first with KeepAlive,
// wraps the read in a transaction when the database uses them and none is open (committed at
// the end, also after an error: the statements only read), and frees what it opened.

/// An open catalog query and whether a transaction was open before it.
struct TMyQueryHandle
{
    TMyQueryHandle();
    ~TMyQueryHandle();
    TMyQueryHandle(TMyQueryHandle &&) noexcept;
    std::unique_ptr<TDataSet> DataSet;
    bool WasInTransaction = false;
};

/// Runs \a statement and calls \a onRow for every row (rows are read whole first, so the
/// callback may run statements of its own); the number of rows.
int ForEachRow(TMyDatabase *database, const QString &statement,
               const std::function<void(TDataSet &row)> &onRow);
/// Opens \a statement; true when it has a row.
bool OpenMyQuery(TMyDatabase *database, const QString &statement, TMyQueryHandle &handle);
void CloseMyQuery(TMyDatabase *database, TMyQueryHandle &handle);

using TMyRowFilter = std::function<bool(TMyDatabase *database, TDataSet &row)>;
using TMyRowReader = std::function<void(TMetaItem *item, TDataSet &row)>;

/// Reloads \a collection from the rows of \a statement, merging by name: an item whose name
/// is still there stays the same object (moved to its new place); consecutive rows of one
/// name go to one item; items not seen are deleted without recording drops. The row reader
/// runs on a full load, or on a list load for items never refreshed when Cached is on.
void LoadMyCollection(TMyDatabase *database, TMetaItemsCollection *collection,
                      const QString &statement, bool listOnly, int nameColumn,
                      const TMyRowFilter &filter, const TMyRowReader &reader);

/// Whether an error text of a catalog statement means the user may not read \a tableName.
bool IsAccessDeniedError(const TMyDatabase *database, const QString &errorText,
                         const QString &tableName);

// ---------------------------------------------------------------------------------------------
// The base of the MySQL objects that carry their own DDL text

class TMyMetaItem : public TMetaItem
{
public:
    explicit TMyMetaItem(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    /// The CREATE statement as the server reports it.
    QString CreateDefinition;
    QString GetDefiner() const { return m_definer; }
    void SetDefiner(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    void ApplyChanges() override;
    QString GetRefreshedDDL() const override;
    void SetComment(const QString &value) override;
    virtual void SetCreateDefinition(const QString &value) { CreateDefinition = value; }
    /// Re-reads CreateDefinition from the server; nothing in the base.
    virtual void RefreshDefinition() {}
    /// DROP ... IF EXISTS for \a name (the current name when empty); empty in the base.
    virtual QString GetDropIfExistsSQL(const QString &name) const;
    /// Appends the objects that use this one and those it uses (each entry once); with
    /// \a refresh the object is re-read first. Nothing in the base.
    virtual void GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh);

    TMyDatabase *GetMyDatabase() const;
    void LoadDefinition() { RefreshDefinition(); }
    /// The definer as the catalog reports it, stored without recording a change.
    void SetDefinerLoaded(const QString &value) { m_definer = value; }

protected:
    /// The change list, also from the const script builders (they record kind 11).
    TModifyList &Mods() const { return const_cast<TModifyList &>(ModifyList); }
    /// Records \a kind with a script text (nothing while loading).
    void ModifyText(quint8 kind, const QString &text);
    /// Records as kind 11 the statements that bring the object back as last read: its DROP
    /// IF EXISTS under the current name, then the server's CREATE text.
    void RecordRestore() const;
    /// Entries (kind trigger) for the triggers of the database's tables whose text refers to
    /// this object as \a targetKind.
    void FindTriggerDependents(TMyDepList &usedBy, int targetKind) const;

private:
    QString m_definer;
};

class TMyMetaItemsCollection : public TMetaItemsCollection
{
public:
    using TMetaItemsCollection::TMetaItemsCollection;
    /// The dependency kind of the items: 8 (other) in the base.
    virtual int GetObjectKind() const { return 8; }
    TMyMetaItem *FindByName(const QString &name) const;
    TMyDatabase *GetMyDatabase() const;
};

} // namespace Meta
