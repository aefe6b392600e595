#pragma once

// The root of a metadata tree and the server above it.
//
// TMetaDatabase is one database on one server: its connection settings, its tables and
// reports, the connect and disconnect protocol and the operations every server's database
// implements (statements, scripts, quoting, the port). TManagerDatabase adds the settings of
// a database-manager front end. THost is the server seen above its databases.
//
// Ownership: the database owns its collections; a host owns its users. Threads: a database
// or host and everything it owns is used by one thread at a time (each export worker has its
// own copy). Errors of the server pass to the caller; Connecting and Disconnecting are reset
// on every path.
//
// How to add a server's loader (the MySQL one in metadata/mysql is the example):
//   1. Derive the database from TManagerDatabase: keep the client connection, override
//      DoConnect/DoDisconnect (call the base first; it answers the login prompt), GetConnected,
//      ExecSQL/ExecScript, GetQuoteFormat, GetPort/SetPort, CreateTables (a table collection of
//      the server's table class) and Assign/AssignSettings for the own settings.
//   2. Derive the tables, fields and indexes from the kinds of MetaKinds.h; each collection
//      loads in DoRefresh (details) and DoRefreshList (names), merging rows into the existing
//      items by name so that held pointers stay valid (see TMetaItemsCollection::SyncItem).
//   3. Derive the host from THost when the server has server-level objects (users, variables,
//      the database list); the database copies its settings in with AssignToHost.
//   4. Give every object GetCreateSQL/GetAlterSQL from its modification list; names in SQL are
//      quoted by the database's rule, string values through the connection's escaping.
//   5. Tests: the object model through a small database subclass; the loader against a server
//      started by the test (tests/support), each fixture object loaded and created again.

#include "metadata/MetaKinds.h"

#include <QStringList>

#include <functional>

namespace Meta {

enum TDatabaseFontCharset {
    dfcDEFAULT_CHARSET, dfcANSI_CHARSET, dfcSYMBOL_CHARSET, dfcMAC_CHARSET, dfcSHIFTJIS_CHARSET,
    dfcHANGEUL_CHARSET, dfcJOHAB_CHARSET, dfcGB2312_CHARSET, dfcCHINESEBIG5_CHARSET,
    dfcGREEK_CHARSET, dfcTURKISH_CHARSET, dfcVIETNAMESE_CHARSET, dfcHEBREW_CHARSET,
    dfcARABIC_CHARSET, dfcBALTIC_CHARSET, dfcRUSSIAN_CHARSET, dfcTHAI_CHARSET,
    dfcEASTEUROPE_CHARSET, dfcOEM_CHARSET
};

enum TDBConnectionType { dbctDirect, dbctSSH, dbctHTTP };

/// Asks the user for a login: the name of the database (or host), the user name (pre-filled)
/// and the password (empty); false when cancelled. A windowed program installs one; without
/// it (the console program, the automation library) the login prompt answers true at once.
using TLoginPromptHandler =
    std::function<bool(const QString &name, QString &login, QString &password)>;
void SetLoginPromptHandler(TLoginPromptHandler handler);

class THost;

class TMetaDatabase : public TMetaObject
{
public:
    TMetaDatabase();
    ~TMetaDatabase() override;

    bool Cached = false;
    bool LoginPrompt = false;
    bool Disconnecting = false;
    bool Connecting = false;
    QString Alias;
    bool UseTransactions = true;
    bool RefreshOnConnectArmed = false;
    bool RefreshOnConnect = true;
    bool AskedNotToRefreshOnConnect = false;
    std::function<void(TMetaDatabase *sender)> OnBeforeDisconnect;
    bool ClearOnDisconnect = true;

    TMetaTables &Tables() const;
    TMetaReports &Reports() const;

    bool GetModified() const override;
    void DoRefresh() override;
    void ClearChanges(bool keep) override;
    void Assign(const TMetaNamedItem &source) override;

    virtual void AssignToHost(THost *host) const;
    virtual bool GetConnected() const { return false; }
    virtual QString GetHost() const { return m_host; }
    virtual void SetHost(const QString &value);
    virtual QString GetLogin() const { return m_login; }
    virtual QString GetPassword() const { return m_password; }
    virtual bool GetLoginPrompt() const { return LoginPrompt; }
    virtual void SetLoginPrompt(bool value) { LoginPrompt = value; }
    /// Runs one statement.
    virtual void ExecSQL(const QString &sql) = 0;
    /// Runs a script of several statements.
    virtual void ExecScript(const QString &script) = 0;
    /// Store a changed value and record kind 4.
    virtual void SetLogin(const QString &value);
    virtual void SetPassword(const QString &value);
    virtual bool IsSystemDatabase() const { return false; }
    /// Whether names in \a collection carry an owner part.
    virtual bool UsesOwners(const TMetaNamedItemCollection *collection) const;
    /// The format that quotes one name part ("`%s`").
    virtual QString GetQuoteFormat() const = 0;
    virtual QString GetPort() const = 0;
    virtual void SetPort(const QString &value) = 0;
    virtual bool TracksOwnerChanges() const { return false; }
    virtual int GetObjectKindCount() const { return 0; }
    virtual TMetaItemsCollection *GetObjectKindCollection(int index) const;
    /// Copies the connection settings of \a source, without collections.
    virtual void AssignSettings(const TMetaDatabase &source);
    /// Copies the settings into \a host, reconnecting it when it was connected.
    virtual void ApplyToHost(THost *host) const;

    /// DoConnect with Connecting set; arms the refresh on connect.
    bool Connect();
    /// OnBeforeDisconnect, then DoDisconnect with Disconnecting set.
    bool Disconnect();
    TMetaTable *FindTable(const QString &name, bool refreshIfExpired) const;
    TMetaItemsCollection *GetTableCollection(TMetaChildKind kind, const QString &tableName,
                                             bool refreshIfExpired) const;
    TMetaFields *GetTableFields(const QString &tableName, bool refreshIfExpired) const;
    TMetaField *FindField(const QString &tableName, const QString &fieldName,
                          bool refreshIfExpired) const;
    bool QueryRefreshOnConnect() const { return RefreshOnConnect; }

protected:
    /// The login prompt when LoginPrompt is on (true when no prompt is installed).
    virtual bool DoConnect();
    /// Forgets the changes and empties tables and reports; true.
    virtual bool DoDisconnect();
    virtual std::unique_ptr<TMetaTables> CreateTables();
    virtual std::unique_ptr<TMetaReports> CreateReports();

    /// Writes the login settings without recording (Assign, AssignSettings).
    void StoreLogin(const QString &host, const QString &login, const QString &password);

private:
    QString m_host;
    QString m_login;
    QString m_password;   ///< in memory only; never stored or logged
    mutable std::unique_ptr<TMetaTables> m_tables;
    mutable std::unique_ptr<TMetaReports> m_reports;
};

class TManagerDatabase : public TMetaDatabase
{
public:
    TManagerDatabase();
    ~TManagerDatabase() override;

    bool SQLLog = false;
    bool AutoConnect = false;
    bool MetaLog = false;
    TDatabaseFontCharset DBFontCharset = dfcDEFAULT_CHARSET;
    QString ImportDir, ExportDir, MetaLogFile, MetaDir, SQLLogFile, ReportDir, HTMLDir,
        BackupDir, ExportLastDir, ImportLastDir;
    QStringList TreeHiddenObjs;

    TToDoItems &ToDoItems() { return m_toDoItems; }
    void SetToDoItems(const TToDoItems &items) { m_toDoItems.Assign(items); }
    void SetTreeHiddenObjs(const QStringList &list) { TreeHiddenObjs = list; }
    void SetAlias(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    void AssignSettings(const TMetaDatabase &source) override;

private:
    void CopyManagerSettings(const TManagerDatabase &source);
    TToDoItems m_toDoItems;
};

/// A server above its databases: login settings, users and server-level operations.
class THost
{
public:
    THost();
    virtual ~THost();
    THost(const THost &) = delete;
    THost &operator=(const THost &) = delete;

    bool UseTransactions = true;

    virtual QString GetLogin() const { return m_login; }
    virtual QString GetHost() const { return m_host; }
    virtual QString GetPassword() const { return m_password; }
    virtual bool GetLoginPrompt() const { return m_loginPrompt; }
    virtual void SetLogin(const QString &value) { m_login = value; }
    virtual void SetHost(const QString &value) { m_host = value; }
    virtual void SetPassword(const QString &value) { m_password = value; }
    virtual void SetLoginPrompt(bool value) { m_loginPrompt = value; }
    virtual bool GetConnected() const = 0;
    virtual void SetConnected(bool value) = 0;
    /// Reloads the users (marked as loading meanwhile).
    virtual void RefreshUsers();
    /// The login prompt when LoginPrompt is on; true otherwise.
    virtual bool DoConnect();
    /// Empties the users.
    virtual void DoDisconnect();
    /// Fills \a list with the server's database names; nothing in the base.
    virtual void GetDatabaseNames(QStringList &list);

    TMetaUsers &Users() const;

protected:
    virtual std::unique_ptr<TMetaUsers> CreateUsers();

private:
    QString m_host;
    QString m_login;
    QString m_password;
    bool m_loginPrompt = false;
    mutable std::unique_ptr<TMetaUsers> m_users;
};

} // namespace Meta
