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

class TMyHost : public THost, public TMyTunnelSettings
{
public:
    TMyHost();
    ~TMyHost() override;

    QString ClientCharset;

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
    std::unique_ptr<TMetaUsers> CreateUsers() override;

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

    /// Runs \a action connected: connects first (and disconnects after, on every path) when
    /// the host was not connected; nothing runs when its login prompt is cancelled.
    void WhileConnected(const std::function<void()> &action);
    /// Runs \a statement on the host's connection, wrapped as the catalog helpers wrap theirs
    /// ("Host '%s' is not assigned or not opened." when closed); every row to \a onRow.
    void ForEachHostRow(const QString &statement, const std::function<void(TDataSet &)> &onRow);

private:
    /// Stores a changed connection value, reconnecting a connected host around it.
    void Reconnecting(const std::function<void()> &store);

    std::unique_ptr<TMariaDBConnection> m_connection;
    QString m_port = QStringLiteral("3306");
    TMyVariables m_variables;
    TMyProcesses m_processes;
};

/// Runs \a action on a temporary host with \a database's settings, connected for it and
/// disconnected (and freed) on every path; nothing runs when its login prompt is cancelled.
void RunOnTemporaryHost(const TMyDatabase &database, const std::function<void(TMyHost &)> &action);

} // namespace Meta
