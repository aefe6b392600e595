/*
 * Manages one connection to a MySQL server and runs statements on it for the host's lists of
 * users, variables and processes. Statements go through ForEachHostRow, which wraps them in a
 * transaction when none is open; ExecSQL is the same path without a row handler. WhileConnected
 * lends a connection to callers that may start without one. The setters reconnect when a changed
 * value differs from what the open connection uses, and DoConnect and DoDisconnect keep the SSH
 * tunnel in step with the connection.
 */
#include "metadata/mysql/MySQLHost.h"

#include "metadata/mysql/MySQLUsers.h"

#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/MetaTextFunx.h"

namespace Meta {

void TMyVariable::Assign(const TVariable &source)
{
    TVariable::Assign(source);
    if (const auto *v = dynamic_cast<const TMyVariable *>(&source))
        IsStatus = v->IsStatus;
}

// Exact, case-sensitive match; the first hit wins. Refresh loads variables before status values,
// so a name present in both finds the variable.
TMyVariable *TMyVariables::FindVariable(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Name == name)
            return GetItem(i);
    return nullptr;
}

// Without a connection the old entries stay; otherwise both statements fill the same list, told
// apart by IsStatus.
void TMyVariables::Refresh()
{
    if (!m_host || !m_host->GetConnected())
        return;
    Clear();
    auto read = [&](const QString &sql, bool status) {
        m_host->ForEachHostRow(sql, [&](TDataSet &row) {
            TMyVariable *v = Add();
            v->Name = row.FieldByName(QStringLiteral("Variable_name"))->AsString();
            v->Value = row.FieldByName(QStringLiteral("Value"))->AsString();
            v->IsStatus = status;
        });
    };
    read(QStringLiteral("SHOW VARIABLES;"), false);
    read(QStringLiteral("SHOW STATUS;"), true);
}

void TMyProcesses::Refresh()
{
    if (!m_host || !m_host->GetConnected())
        return;
    Clear();
    const QString sql = m_host->GetServerVersion() < 32307
                            ? QStringLiteral("SHOW PROCESSLIST;")
                            : QStringLiteral("SHOW FULL PROCESSLIST;");
    m_host->ForEachHostRow(sql, [&](TDataSet &row) {
        // NULL counts as 0, but other text that is not a number, an empty one included, throws.
        // The exception ends the refresh and leaves the rows added so far in the list.
        auto number = [&](const char *column) {
            bool ok = false;
            TField *f = row.FieldByName(QLatin1String(column));
            const qint64 v = f->IsNull() ? 0 : f->AsString().trimmed().toLongLong(&ok);
            if (!f->IsNull() && !ok)
                throw EMyMetaError(QStringLiteral("'%1' is not a valid integer value")
                                       .arg(f->AsString()));
            return v;
        };
        TMyProcess *p = Add();
        p->Id = number("Id");
        p->Time = number("Time");
        p->User = row.FieldByName(QStringLiteral("User"))->AsString();
        p->Host = row.FieldByName(QStringLiteral("Host"))->AsString();
        p->Db = row.FieldByName(QStringLiteral("Db"))->AsString();
        p->State = row.FieldByName(QStringLiteral("State"))->AsString();
        p->Command = row.FieldByName(QStringLiteral("Command"))->AsString();
        // Line feeds become spaces so that a statement of several lines shows on one.
        p->Info = row.FieldByName(QStringLiteral("Info"))->AsString().replace(u'\n', u' ');
    });
}

// ---- TMyHost ----

TMyHost::TMyHost()
    : m_connection(std::make_unique<TMariaDBConnection>()), m_variables(this), m_processes(this)
{
}

// Exceptions are swallowed because one leaving a destructor ends the program. The Close after the
// try block covers a commit that threw before the first Close.
TMyHost::~TMyHost()
{
    try {
        if (GetConnected()) {
            if (m_connection->InTransaction())
                m_connection->Commit();
            m_connection->Close();
        }
    } catch (...) {
    }
    m_connection->Close();
    ReleaseTunnelHeld();
}

QString TMyHost::GetLogin() const { return THost::GetLogin(); }
QString TMyHost::GetPassword() const { return THost::GetPassword(); }

// Disconnects, runs store and connects again, so the old settings serve the disconnect and the new
// ones the connect. If store throws, the connection is restored before the exception goes on.
void TMyHost::Reconnecting(const std::function<void()> &store)
{
    const bool wasConnected = GetConnected();
    if (wasConnected)
        DoDisconnect();
    try {
        store();
    } catch (...) {
        if (wasConnected)
            DoConnect();
        throw;
    }
    if (wasConnected)
        DoConnect();
}

void TMyHost::SetLogin(const QString &value)
{
    THost::SetLogin(value);
    // Settings holds what the open connection was made with. The value is already stored above, so
    // the callback has nothing to do.
    if (GetConnected() && value != m_connection->Settings.User)
        Reconnecting([] {});
}

void TMyHost::SetHost(const QString &value)
{
    THost::SetHost(value);
    if (GetConnected() && DBConnectionType != dbctSSH && value != m_connection->Settings.Host)
        Reconnecting([] {});
}

void TMyHost::SetPassword(const QString &value)
{
    THost::SetPassword(value);
    if (GetConnected() && value != m_connection->Settings.Password)
        Reconnecting([] {});
}

void TMyHost::SetPort(const QString &value)
{
    if (value == m_port)
        return;
    // The port is assigned between disconnecting and connecting; without a connection it is simply
    // stored.
    Reconnecting([&] { m_port = value; });
}

bool TMyHost::GetConnected() const
{
    return m_connection->Connected();
}

void TMyHost::SetConnected(bool value)
{
    if (value && !GetConnected())
        DoConnect();
    else if (!value && GetConnected())
        DoDisconnect();
}

std::unique_ptr<TMetaUsers> TMyHost::CreateUsers()
{
    return std::make_unique<TMyUsers>(this);
}

// Variables and processes are reloaded along with the users, each by its own statements.
void TMyHost::RefreshUsers()
{
    THost::RefreshUsers();
    m_variables.Refresh();
    m_processes.Refresh();
}

// Returns false when the base class declines, but throws when opening fails, after closing the
// connection and releasing the tunnel.
bool TMyHost::DoConnect()
{
    if (GetConnected())
        DoDisconnect();
    if (!THost::DoConnect())
        return false;
    TMariaDBSettings &s = m_connection->Settings;
    s.Charset = ClientCharset;
    s.User = GetLogin();
    s.Password = GetPassword();
    // The session starts without a default database.
    s.Database.clear();
    s.ConnectTimeout = ConnectTimeout;
    try {
        if (DBConnectionType == dbctSSH) {
            ReleaseTunnelHeld();
            // The tunnel must exist before Open, since its local port is the one to connect to.
            AcquireTunnel(*this, GetHost(), m_port);
            s.Host = QStringLiteral("127.0.0.1");
            s.Port = TunnelLocalPort;
        } else {
            s.Host = GetHost();
            s.Port = MyPortNumber(m_port);
        }
        m_connection->Open();
        // Comes after Open because SupportsTransactions needs the server's version.
        if (!m_connection->InTransaction() && UseTransactions && SupportsTransactions())
            m_connection->StartTransaction();
    } catch (...) {
        m_connection->Close();
        if (DBConnectionType == dbctSSH)
            ReleaseTunnelHeld();
        throw;
    }
    return true;
}

// Commits before closing, as the server would roll back a transaction still open when the
// connection ends.
void TMyHost::DoDisconnect()
{
    THost::DoDisconnect();
    m_variables.Clear();
    m_processes.Clear();
    try {
        if (GetConnected() && m_connection->InTransaction())
            m_connection->Commit();
    } catch (...) {
        // A lost connection still closes.
    }
    m_connection->Close();
    if (DBConnectionType == dbctSSH)
        ReleaseTunnelHeld();
}

int TMyHost::GetServerVersion() const
{
    return ParseMyVersion(GetServerVersionText());
}

QString TMyHost::GetServerVersionText() const
{
    return m_connection->ServerVersionText();
}

bool TMyHost::SupportsTransactions() const
{
    return DBConnectionType != dbctHTTP && GetServerVersion() > 32314;
}

// Throws when not connected. A transaction is started only if none is open, and only one started
// here is committed, so a caller's own transaction stays open. An exception from the statement or
// from onRow also ends it with a commit before being passed on.
void TMyHost::ForEachHostRow(const QString &statement,
                             const std::function<void(TDataSet &)> &onRow)
{
    if (!GetConnected())
        throw EMyMetaError(QStringLiteral("Host '%1' is not assigned or not opened.")
                               .arg(GetHost()));
    const bool started = !m_connection->InTransaction() && UseTransactions
                         && SupportsTransactions();
    if (started)
        m_connection->StartTransaction();
    auto end = [&] {
        if (started && m_connection->InTransaction())
            m_connection->Commit();
    };
    try {
        // Declared inside the try block, so the data set is destroyed before end() commits on
        // either path.
        TMariaDBDataSet ds(*m_connection);
        ds.Streamed = false;
        ds.Name = QStringLiteral("host");
        ds.SetSQL(statement);
        ds.Open();
        for (; !ds.Eof(); ds.Next())
            if (onRow)
                onRow(ds);
        ds.Close();
    } catch (...) {
        end();
        throw;
    }
    end();
}

// A connection opened here is closed again, even after an exception; one that was already open is
// left alone. If DoConnect returns false, the action is skipped without an error.
void TMyHost::WhileConnected(const std::function<void()> &action)
{
    const bool connectHere = !GetConnected();
    if (connectHere && !DoConnect())
        return;
    try {
        action();
    } catch (...) {
        if (connectHere)
            DoDisconnect();
        throw;
    }
    if (connectHere)
        DoDisconnect();
}

void TMyHost::GetDatabaseNames(QStringList &list)
{
    // Cleared first, so the list is empty if no connection is made.
    list.clear();
    WhileConnected([&] {
        ForEachHostRow(QStringLiteral("SHOW DATABASES;"),
                       [&](TDataSet &row) { list << row.Field(0)->AsString(); });
    });
}

// Does nothing when disconnected, where ForEachHostRow would throw.
void TMyHost::ExecSQL(const QString &statement)
{
    if (!GetConnected())
        return;
    ForEachHostRow(statement, nullptr);
}

void TMyHost::CreateDatabase(const QString &name, const QString &charset,
                             const QString &collation)
{
    WhileConnected([&] {
        QString sql = QStringLiteral("create database ") + QuoteMySQLName(name, 32306);
        // The collation is written only along with a character set; given alone it is ignored.
        if (!charset.isEmpty() && GetServerVersion() > 40100) {
            sql += QStringLiteral("\r\n    CHARACTER SET ") + m_connection->QuoteString(charset);
            if (!collation.isEmpty())
                sql += QStringLiteral("\r\n    COLLATE ") + m_connection->QuoteString(collation);
        }
        ExecSQL(sql);
    });
}

// The host lives only for this call, so the action must not keep a reference to it.
void RunOnTemporaryHost(const TMyDatabase &database, const std::function<void(TMyHost &)> &action)
{
    TMyHost host;
    database.ApplyToHost(&host);
    host.WhileConnected([&] { action(host); });
}

} // namespace Meta
