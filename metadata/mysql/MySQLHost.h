#pragma once

// A MySQL server above its databases: its own client connection, its variables and status
// values, its process list; it lists the server's databases, creates a database and runs a
// statement at server level. Created, used and freed by one caller (a database reading the
// server's facts, the MySQL source listing databases).

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

class TMyVariable : public TVariable
{
public:
    /// A value of the server's status list rather than a variable.
    bool IsStatus = false;
    void Assign(const TVariable &source) override;
};

class TMyHost;

class TMyVariables : public TPlainCollection<TMyVariable>
{
public:
    explicit TMyVariables(TMyHost *host) : m_host(host) {}
    /// Reads SHOW VARIABLES and SHOW STATUS (only while the host is connected).
    void Refresh();
    /// The first variable of exactly that name.
    TMyVariable *FindVariable(const QString &name) const;

protected:
    std::unique_ptr<TMyVariable> NewItem() override { return std::make_unique<TMyVariable>(); }

private:
    TMyHost *m_host;
};

class TMyProcess : public TProcess
{
public:
    qint64 Time = 0;
    qint64 Id = 0;
    QString Db, User, Host, State, Command, Info;
};

class TMyProcesses : public TPlainCollection<TMyProcess>
{
public:
    explicit TMyProcesses(TMyHost *host) : m_host(host) {}
    /// Reads the process list (only while the host is connected).
    void Refresh();

protected:
    std::unique_ptr<TMyProcess> NewItem() override { return std::make_unique<TMyProcess>(); }

private:
    TMyHost *m_host;
};

class TMyHost : public THost, public ISSHTunnelSettings, public IHttpTunnelSettings
{
public:
    TMyHost();
    ~TMyHost() override;

    QString HttpProxy;
    QString ClientCharset;
    TDBConnectionType DBConnectionType = dbctDirect;
    int SSHPort = 22;
    QString SSHLogin, SSHHost, SSHPassword, SSHKeyFile, SSHKeyPassphrase;
    bool SSHUseKeyFile = false;
    int TunnelLocalPort = 0;
    /// Seconds for connecting (server and SSH); 0 means 30.
    int ConnectTimeout = 0;

    TMariaDBConnection &Connection() const { return *m_connection; }
    TMyVariables &Variables() { return m_variables; }
    TMyProcesses &Processes() { return m_processes; }

    QString GetLogin() const override;
    QString GetPassword() const override;
    void SetLogin(const QString &value) override;
    void SetHost(const QString &value) override;
    void SetPassword(const QString &value) override;
    bool GetConnected() const override;
    void SetConnected(bool value) override;
    void RefreshUsers() override;
    bool DoConnect() override;
    void DoDisconnect() override;
    void GetDatabaseNames(QStringList &list) override;

    QString GetPort() const { return m_port; }
    /// Stores a changed port and reconnects a connected host.
    void SetPort(const QString &value);
    /// Creates a database; the character set and collation clauses need a server above 4.1.0.
    void CreateDatabase(const QString &name, const QString &charset, const QString &collation);
    /// Runs one statement (nothing when not connected).
    void ExecSQL(const QString &statement);
    int GetServerVersion() const;
    QString GetServerVersionText() const;
    bool SupportsTransactions() const;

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
    void SetUseSSH(bool value) override;
    bool GetSSHUseKeyFile() const override { return SSHUseKeyFile; }
    void SetSSHUseKeyFile(bool value) override { SSHUseKeyFile = value; }
    int GetSSHConnectTimeout() const override { return ConnectTimeout; }
    QString GetHttpProxy() const override { return HttpProxy; }
    void SetHttpProxy(const QString &value) override { HttpProxy = value; }
    bool GetUseHttp() const override { return DBConnectionType == dbctHTTP; }
    void SetUseHttp(bool value) override;

    /// Runs \a statement on the host's connection, wrapped as the catalog helpers wrap theirs
    /// ("Host '%s' is not assigned or not opened." when closed); every row to \a onRow.
    void ForEachHostRow(const QString &statement, const std::function<void(TDataSet &)> &onRow);

private:
    /// Stores a changed connection value, reconnecting a connected host around it.
    void Reconnecting(const std::function<void()> &store);
    void ReleaseTunnelHeld();

    std::unique_ptr<TMariaDBConnection> m_connection;
    QString m_port = QStringLiteral("3306");
    TMyVariables m_variables;
    TMyProcesses m_processes;
};

} // namespace Meta
