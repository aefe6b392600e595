#pragma once

// The source database for MySQL and MariaDB servers (connection kind 4, server kind 5).
//
// It does not talk to the server itself: it owns a database object of the metadata library
// (Meta::TMyDatabase), copies its settings into it before every connect, and loads tables,
// views and columns from the library's collections. Export queries are data sets of the
// library database's client connection that stream their rows (one row in memory at a time);
// while one streams, that connection runs no other statement. Through SSH, the connection
// goes through a tunnel of the process-wide registry (shared by every worker's copy).
//
// Threads: one thread at a time; each export worker connects its own copy (Clone).
// Failures: connection errors of the client and the tunnel pass to the caller with the
// server's or SSH server's text; a non-numeric SSH port fails the connect (ESSHSettingsError).

#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"

#include <memory>

namespace Meta {
class TMyDatabase;
}
class TMariaDBDataSet;

/// The core column type of a MySQL column type (a Meta::TMyFieldType value).
TSQLFieldType MapMyFieldType(int myFieldType);

class TMySqlTable : public TCoreTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMySqlView : public TCoreView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMySqlTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TMySqlTable>(); }
};

class TMySqlViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TMySqlView>(); }
};

class TMySqlDatabase : public TCoreDatabase, public ISSHCore
{
    Q_OBJECT
    Q_PROPERTY(QString Host MEMBER Host)
    Q_PROPERTY(QString Port MEMBER Port)
    Q_PROPERTY(bool Compress MEMBER Compress)
public:
    explicit TMySqlDatabase(QObject *parent = nullptr);
    ~TMySqlDatabase() override;

    QString Host;
    QString Port = QStringLiteral("3306");
    bool Compress = false;
    bool UseSSH = false;
    QString SSHHost;
    QString SSHPort = QStringLiteral("22");
    QString SSHLogin;
    QString SSHPassword;
    QString SSHKeyFile;
    bool SSHUseKey = false;

    /// The library database behind this source (for the tests and the frames).
    Meta::TMyDatabase &Database() const { return *m_database; }

    QString GetName() const override { return m_name; }
    void SetName(const QString &name) override { m_name = name; }
    QString GetCatalogName() const override { return m_name; }
    bool GetConnected() const override;
    int GetServerVersion() const override;
    void CopyConnectionTo(TCoreDatabase *target) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return true; }

    TDataSet *ExecuteQuery(const QString &sql, TQueryFlags flags) override;
    std::unique_ptr<TDataSet> CreateQuery(const QString &sql, TQueryFlags flags) override;
    void CopyObjectsTo(TCoreDatabase *target) override;
    QStringList GetDatabaseNames() override;
    /// Creates the database Name on the server.
    void CreateDatabase() override;

    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

    // ISSHCore
    bool GetSSHEnable() const override { return UseSSH; }
    QString GetSSHHost() const override { return SSHHost; }
    bool GetSSHKeyAuth() const override { return SSHUseKey; }
    QString GetSSHLogin() const override { return SSHLogin; }
    QString GetSSHPassword() const override { return SSHPassword; }
    QString GetSSHPort() const override { return SSHPort; }
    QString GetSSHPrivateKey() const override { return SSHKeyFile; }
    void SetSSHEnable(bool value) override { UseSSH = value; }
    void SetSSHHost(const QString &value) override { SSHHost = value; }
    void SetSSHKeyAuth(bool value) override { SSHUseKey = value; }
    void SetSSHLogin(const QString &value) override { SSHLogin = value; }
    void SetSSHPassword(const QString &value) override { SSHPassword = value; }
    void SetSSHPort(const QString &value) override { SSHPort = value; }
    void SetSSHPrivateKey(const QString &value) override { SSHKeyFile = value; }

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    /// Writes this object's settings into the library database.
    void ApplyConnectionSettings();

    std::unique_ptr<Meta::TMyDatabase> m_database;
    std::unique_ptr<TMariaDBDataSet> m_query;
    QString m_name;
};

/// Registers the MySQL kind with the source-database registry.
void RegisterMySQLSourceDatabases();
