#pragma once

// The one door between the SQL Server loader and its server.
//
// Every catalog query, statement and export query of the SQL Server loader goes through a
// TMSConnection. The program's connection speaks ODBC to the FreeTDS driver
// (TMSODBCConnection); tests install a connection of their own with SetMSConnectionFactory
// that answers statements from fixture files, so that the whole loader and the export road
// run without a server.
//
// FreeTDS runs one statement at a time per connection. The loader therefore reads a catalog
// result whole (TMSRowsDataSet::CopyFrom) and closes its statement before it looks at the rows;
// export data sets stream, and while one is open the connection runs nothing else.
//
// Ownership: the database owns its connection; a data set made by CreateDataSet belongs to the
// caller and must be freed before the connection. Threads: one thread at a time.
// Failures: EDatabaseError (or a subclass) that keeps the driver's SQLSTATE; a missing driver
// raises EMSConnectionError with the package to install.

#include "core/meta/DataSet.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TODBCConnection;
class TODBCConnectionString;

namespace Meta {

TW_DECLARE_EXCEPTION(EMSConnectionError, EDatabaseError)

/// What a connection needs to reach one database on one server.
struct TMSConnectionSettings
{
    QString Host;       ///< server, with "\instance" where the instance is named
    QString Port;       ///< TCP port; empty for the default (or the instance's)
    QString Database;   ///< empty: the login's default database
    QString Login;
    QString Password;
    bool WinAuth = false;
    int LoginTimeout = 0;   ///< seconds; 0 for the driver's default
};

/// The connection seam of the SQL Server loader.
class TMSConnection
{
public:
    virtual ~TMSConnection();

    virtual void Open(const TMSConnectionSettings &settings) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    /// A new, closed data set that runs \a sql when opened, with a query time-out of
    /// \a timeout seconds (0: none) and the query flags (TQueryFlag bits) of a source
    /// database. Rows stream.
    virtual std::unique_ptr<TDataSet> CreateDataSet(const QString &sql, int timeout,
                                                    unsigned flags = 0) = 0;
    /// Runs a statement that returns no rows, text unchanged; the affected row count or -1.
    /// The SQL monitor hears of it.
    qint64 Execute(const QString &sql, int timeout);
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    /// The ODBC connection behind, for the script runner; null where there is none.
    virtual TODBCConnection *ODBCConnection() { return nullptr; }

protected:
    /// Runs what Execute asks. The data sets of CreateDataSet run their statement at open
    /// through MonitorStatement, so that the SQL monitor hears of every statement.
    virtual qint64 DoExecute(const QString &sql, int timeout) = 0;
};

/// The process-wide SQL monitor: a host that wants to watch what the loader sends installs
/// one. It is called twice per statement a SQL Server connection runs: when it starts
/// (\a starting true, the SQL text, an empty message, 0 rows) and when it has ended (an empty
/// SQL text, the error's message when it failed, else empty, and the affected rows, -1 where
/// not known). It runs on the thread of the connection, and never while a lock of ours is
/// held; an exception it raises passes to the statement's caller.
using TMSSQLMonitor = std::function<void(const TMSConnection &connection, const QString &sql,
                                         const QString &message, bool starting,
                                         qint64 recordsAffected)>;
/// Installs \a monitor for every connection (an empty one removes it; none at start).
void SetMSSQLMonitor(TMSSQLMonitor monitor);
/// Tells the monitor, if one is installed, that \a connection starts \a sql.
void NotifyWillExecute(const TMSConnection &connection, const QString &sql);
/// Tells the monitor, if one is installed, that \a connection's statement has ended: \a failed
/// with \a error (its message; "Unknown error." when there is none) or done with
/// \a recordsAffected rows.
void NotifyExecuteComplete(const TMSConnection &connection, qint64 recordsAffected,
                           const Exception *error, bool failed);
/// Runs \a run, the statement \a sql of \a connection, between the two notifications; its
/// result is the affected rows. Exceptions pass on after the monitor heard of them.
qint64 MonitorStatement(const TMSConnection &connection, const QString &sql,
                        const std::function<qint64()> &run);

using TMSConnectionFactory = std::function<std::unique_ptr<TMSConnection>()>;
/// Makes every SQL Server database made from now on use connections of \a factory; an empty
/// factory restores the ODBC connection. Set before any database is made (tests).
void SetMSConnectionFactory(TMSConnectionFactory factory);
/// A new connection of the factory in use.
std::unique_ptr<TMSConnection> CreateMSConnection();

/// A lost connection, told by its SQLSTATE (08S01 link failure, 08003 not open, 08001 cannot
/// connect), never by message texts (they are translated and differ by driver).
bool IsConnectionLost(const Exception &e);

/// The name under which the FreeTDS driver is listed in the driver manager's ini files.
/// Raises EMSConnectionError "The FreeTDS ODBC driver (package tdsodbc) is not installed."
QString FindFreeTDSDriver();

/// The attributes of a connection to \a settings through \a driver: Driver, Server (host, with
/// the instance only when no port is given: the port names the instance's listener), Port,
/// Database, UID, PWD and ClientCharset=UTF-8. With Windows authentication the driver logs on
/// with NTLM, which it does for a login of the form DOMAIN\user; any other login raises
/// EMSConnectionError before anything is sent.
TODBCConnectionString BuildMSConnectionString(const TMSConnectionSettings &settings,
                                              const QString &driver);

/// A data set over rows held in memory: a catalog result read whole, or a test's fixture
/// rows. Values are QVariants (a null QVariant is NULL) read by the field types given.
class TMSRowsDataSet : public TDataSet
{
public:
    struct TColumn
    {
        QString Name;
        TFieldType Type = ftString;
        int Size = 0;
    };

    std::vector<TColumn> Columns;
    std::vector<std::vector<QVariant>> Rows;

    /// Opens \a source when closed, reads every row of it (columns and values) and closes it.
    void CopyFrom(TDataSet &source);
    int RowCount() const { return int(Rows.size()); }

    bool ValueIsNull(int col) override;
    QString ValueAsString(int col) override;
    qint64 ValueAsLargeInt(int col) override;
    double ValueAsFloat(int col) override;
    bool ValueAsBoolean(int col) override;
    QDateTime ValueAsDateTime(int col) override;
    QByteArray ValueAsBytes(int col) override;

protected:
    void DoOpen() override;
    void DoClose() override {}
    bool DoFetch() override;

private:
    const QVariant &Cell(int col) const;
    int m_row = -1;
};

/// The program's connection: ODBC through the FreeTDS driver.
class TMSODBCConnection : public TMSConnection
{
public:
    TMSODBCConnection();
    ~TMSODBCConnection() override;

    void Open(const TMSConnectionSettings &settings) override;
    void Close() override;
    bool Connected() const override;
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql, int timeout,
                                            unsigned flags = 0) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    TODBCConnection *ODBCConnection() override { return m_connection.get(); }

protected:
    qint64 DoExecute(const QString &sql, int timeout) override;

private:
    /// The connection when open; raises EMSConnectionError (08003) otherwise.
    TODBCConnection &Open() const;

    std::unique_ptr<TODBCConnection> m_connection;
};

} // namespace Meta
