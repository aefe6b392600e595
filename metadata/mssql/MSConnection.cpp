/*
 * Connects to a SQL Server database through FreeTDS, runs statements there and can hold a result's
 * rows in memory. Opening turns an instance name into a port where none is given, builds the
 * attributes and connects; data sets and statements asked for before that raise 08003. Both a
 * direct statement and the opening of a streamed data set pass through MonitorStatement, which
 * reports their start and end. The monitor and the connection factory are process-wide, each
 * behind a mutex held only while it is copied or replaced, not while it runs.
 */
#include "metadata/mssql/MSConnection.h"

#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Meta {

namespace {

/// The seconds a connect may take when the project names no time-out (FreeTDS's own).
constexpr int DefaultLoginSeconds = 15;
/// The SQL Server Browser's port (SSRP, UDP).
constexpr const char *BrowserPort = "1434";

/// The TCP port of the named instance \a instance on \a host, asked of the SQL Server
/// Browser (SSRP: CLNT_UCAST_INST, answered by SVR_RESP with "...;tcp;<port>;..."), within
/// \a seconds. The driver's own lookup waits its fixed time whatever the login time-out says;
/// asking here keeps every connect within that time-out. Raises EMSConnectionError.
QString InstancePort(const QString &host, const QString &instance, int seconds)
{
    auto fail = [&](const QString &why) {
        return EMSConnectionError(
            QStringLiteral("Cannot connect to SQL Server '%1\\%2': %3")
                .arg(host, instance, why));
    };
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), BrowserPort, &hints, &found) != 0 || !found)
        throw fail(QStringLiteral("the host is not known"));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    // The zero byte ends the instance name. Appended as a char it counts in request.size(), so it
    // goes out with the datagram.
    const QByteArray request = '\x04' + instance.toLocal8Bit() + '\0';
    QElapsedTimer clock;
    clock.start();
    // The budget in milliseconds is shared by all addresses of the host; the clock is not
    // restarted when the loop moves on to the next one.
    const qint64 budget = qint64(seconds) * 1000;
    QString lastError = QStringLiteral("the SQL Server Browser did not answer within %1 s")
                            .arg(seconds);
    for (const addrinfo *a = addresses.get(); a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Closes the socket on every way out of this pass: continue, break, the return of the port
        // and the throw.
        std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *p) {
            ::close(*p);
            delete p;
        });
        // On a UDP socket this sends nothing. It fixes the peer, so that send and recv need no
        // address and recv can report that the peer refused the datagram.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            continue;
        // UDP may lose the datagram: asked again every second until the time is up.
        while (clock.elapsed() < budget) {
            if (::send(fd, request.constData(), size_t(request.size()), 0) < 0)
                break;
            pollfd p{fd, POLLIN, 0};
            // Waits one second or what is left: with 15 s allowed and 14700 ms gone, 300 ms. The
            // clock may pass the budget between the loop test and this line; qMax then makes the
            // wait 0, because poll takes a negative time as "for ever".
            const int wait = int(qMin<qint64>(1000, budget - clock.elapsed()));
            if (::poll(&p, 1, qMax(wait, 0)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                // Kept rather than thrown, since another address of the host may still answer. It
                // is raised after the loop if none does.
                lastError = QStringLiteral("the SQL Server Browser cannot be reached (%1)")
                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            // The text starts after three bytes, the type and a two-byte length. A shorter
            // datagram or one of another type is ignored and the question is sent again.
            if (n < 3 || buffer[0] != 0x05)
                continue;
            const QStringList fields =
                QString::fromLocal8Bit(buffer + 3, int(n) - 3).split(u';');
            // Names and values alternate between semicolons, so the port is the field after "tcp":
            // "...;tcp;1450;..." gives "1450". An answer without that pair, or with a port that is
            // not a positive number, is final and ends the search at once.
            const qsizetype tcp = fields.indexOf(QStringLiteral("tcp"));
            if (tcp < 0 || tcp + 1 >= fields.size() || fields[tcp + 1].toInt() <= 0)
                throw fail(QStringLiteral("the instance takes no TCP connections"));
            return fields[tcp + 1];
        }
    }
    throw fail(lastError);
}

std::mutex g_factoryLock;

TMSConnectionFactory &Factory()
{
    // Made at the first call, so it is ready even for a static initializer in another source file
    // that installs a factory. Callers hold g_factoryLock while they use the reference.
    static TMSConnectionFactory factory;
    return factory;
}

std::mutex g_monitorLock;

TMSSQLMonitor &Monitor()
{
    static TMSSQLMonitor monitor;
    return monitor;
}

/// The monitor in use, copied so that it runs without the lock.
TMSSQLMonitor CurrentMonitor()
{
    // The copy is made before the guard is released. A monitor may therefore call SetMSSQLMonitor
    // itself without a deadlock, and a replaced monitor stays alive until its running call
    // returns.
    std::lock_guard<std::mutex> guard(g_monitorLock);
    return Monitor();
}

/// An ODBC data set whose statement gets its query time-out when it is made (at open), and
/// whose open the SQL monitor hears of.
class TTimedODBCDataSet : public TODBCDataSet
{
public:
    // Keeps a reference to the owner, not a copy, so the TMSConnection must outlive the data set.
    TTimedODBCDataSet(const TMSConnection &owner, TODBCConnection &connection, int timeout)
        : TODBCDataSet(connection), m_owner(owner), m_timeout(timeout)
    {
    }

protected:
    void DoOpen() override
    {
        // The time-out belongs to the connection, which all its statements share. It is set right
        // before the statement is made, because another data set or Execute may have changed it
        // since this one was created.
        Connection().QueryTimeout = m_timeout;
        MonitorStatement(m_owner, SQL(), [this] {
            TODBCDataSet::DoOpen();
            // The rows stream after the open, so their number is not known yet and the monitor
            // hears -1.
            return qint64(-1);
        });
    }

private:
    const TMSConnection &m_owner;
    int m_timeout;
};

bool IsWindowsLogin(const QString &login)
{
    const qsizetype slash = login.indexOf(u'\\');
    return slash > 0 && slash < login.size() - 1;
}

} // namespace

TMSConnection::~TMSConnection() = default;

qint64 TMSConnection::Execute(const QString &sql, int timeout)
{
    // The notifications are sent here, around the virtual call, so an implementation of DoExecute
    // must not send them again.
    return MonitorStatement(*this, sql, [&] { return DoExecute(sql, timeout); });
}

void SetMSSQLMonitor(TMSSQLMonitor monitor)
{
    std::lock_guard<std::mutex> guard(g_monitorLock);
    Monitor() = std::move(monitor);
}

void NotifyWillExecute(const TMSConnection &connection, const QString &sql)
{
    if (const TMSSQLMonitor monitor = CurrentMonitor())
        monitor(connection, sql, QString(), true, 0);
}

void NotifyExecuteComplete(const TMSConnection &connection, qint64 recordsAffected,
                           const Exception *error, bool failed)
{
    // One copy serves both the test and the call, so a monitor removed in between by another
    // thread cannot leave an empty function to call.
    const TMSSQLMonitor monitor = CurrentMonitor();
    if (!monitor)
        return;
    QString message;
    if (failed)
        message = error ? error->Message() : QStringLiteral("Unknown error.");
    monitor(connection, QString(), message, false, recordsAffected);
}

qint64 MonitorStatement(const TMSConnection &connection, const QString &sql,
                        const std::function<qint64()> &run)
{
    // Outside the try block: if the monitor raises here, the statement does not run and no end is
    // reported.
    NotifyWillExecute(connection, sql);
    qint64 rows = -1;
    try {
        rows = run();
    } catch (const Exception &e) {
        // Reported before the rethrow. If the monitor raises here, its exception reaches the
        // caller in place of the statement's own.
        NotifyExecuteComplete(connection, -1, &e, true);
        throw;
    } catch (...) {
        NotifyExecuteComplete(connection, -1, nullptr, true);
        throw;
    }
    NotifyExecuteComplete(connection, rows, nullptr, false);
    return rows;
}

void SetMSConnectionFactory(TMSConnectionFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    Factory() = std::move(factory);
}

std::unique_ptr<TMSConnection> CreateMSConnection()
{
    TMSConnectionFactory factory;
    {
        // Only the copy is made under the lock; the factory runs after it, so it may take its time
        // or install another factory.
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = Factory();
    }
    if (factory)
        return factory();
    return std::make_unique<TMSODBCConnection>();
}

bool IsConnectionLost(const Exception &e)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    if (!db)
        return false;
    // TMSODBCConnection::Open keeps the driver's state when it rewords a failed connect, and the
    // private Open() raises 08003, so both can be recognised here.
    const QString &state = db->SqlState();
    return state == u"08S01" || state == u"08003" || state == u"08001";
}

QString FindFreeTDSDriver()
{
    for (const TODBCListEntry &e : ODBCDrivers()) {
        // The driver may be listed under any name, so its description is tried too. The listed
        // name of the first match is returned, since the driver manager looks the driver up by it.
        if (e.Name.compare(u"FreeTDS", Qt::CaseInsensitive) == 0
            || ODBCDriverKindFromName(e.Description) == TODBCDriverKind::FreeTDS)
            return e.Name;
    }
    throw EMSConnectionError(
        QStringLiteral("The FreeTDS ODBC driver (package tdsodbc) is not installed."));
}

TODBCConnectionString BuildMSConnectionString(const TMSConnectionSettings &settings,
                                              const QString &driver)
{
    if (settings.WinAuth && !IsWindowsLogin(settings.Login))
        throw EMSConnectionError(QStringLiteral(
            "Windows authentication needs a login of the form DOMAIN\\user on this platform"));
    TODBCConnectionString s;
    s.Set(QStringLiteral("Driver"), driver);
    QString server = settings.Host.trimmed();
    const QString port = settings.Port.trimmed();
    // "srv\SALES" with port 1450 becomes server "srv" and port 1450. Without a port the server
    // text keeps its instance.
    if (!port.isEmpty() && server.contains(u'\\'))
        server = server.left(server.indexOf(u'\\'));
    s.Set(QStringLiteral("Server"), server);
    s.Set(QStringLiteral("Port"), port);
    s.Set(QStringLiteral("Database"), settings.Database);
    s.Set(QStringLiteral("UID"), settings.Login);
    s.Set(QStringLiteral("PWD"), settings.Password);
    s.Set(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    return s;
}

// ---- TMSRowsDataSet ----

void TMSRowsDataSet::CopyFrom(TDataSet &source)
{
    // A source that is already open is read from its current row on; it is not rewound. Either way
    // it ends up closed, also after an exception, which frees the connection for the next
    // statement.
    if (!source.Active())
        source.Open();
    try {
        Columns.clear();
        Rows.clear();
        for (int i = 0; i < source.FieldCount(); ++i) {
            const TField *f = source.Field(i);
            Columns.push_back({f->FieldName, f->DataType, f->Size});
        }
        for (; !source.Eof(); source.Next()) {
            std::vector<QVariant> row;
            row.reserve(Columns.size());
            for (int i = 0; i < source.FieldCount(); ++i) {
                const TField *f = source.Field(i);
                if (f->IsNull()) {
                    // A default QVariant stands for NULL. An empty string from the source is
                    // stored as a QString and stays distinct from it.
                    row.emplace_back();
                    continue;
                }
                switch (f->DataType) {
                case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
                case ftShortint: case ftByte: case ftLongWord:
                    // Integer types of all widths are stored as qint64, so the readers below meet
                    // few kinds of QVariant; the column keeps its declared type.
                    row.emplace_back(f->AsLargeInt());
                    break;
                case ftBoolean:
                    row.emplace_back(f->AsBoolean());
                    break;
                case ftFloat: case ftCurrency: case ftExtended:
                    row.emplace_back(f->AsFloat());
                    break;
                case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
                    row.emplace_back(f->AsDateTime());
                    break;
                case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
                    row.emplace_back(f->AsBytes());
                    break;
                default:
                    row.emplace_back(f->AsString());
                }
            }
            Rows.push_back(std::move(row));
        }
    } catch (...) {
        source.Close();
        throw;
    }
    source.Close();
}

void TMSRowsDataSet::DoOpen()
{
    // Stands before the first row, since DoFetch steps forward before it tests. With two rows the
    // fetches reach 0 and 1 and the third returns false; with none the first one does.
    m_row = -1;
    for (const TColumn &c : Columns)
        AddField(c.Name, c.Type, c.Size);
}

bool TMSRowsDataSet::DoFetch()
{
    ++m_row;
    return m_row < int(Rows.size());
}

const QVariant &TMSRowsDataSet::Cell(int col) const
{
    // at() checks both indexes: reading before the first fetch, past the end or beyond a short row
    // raises std::out_of_range.
    return Rows.at(size_t(m_row)).at(size_t(col));
}

bool TMSRowsDataSet::ValueIsNull(int col)
{
    return Cell(col).isNull();
}

QString TMSRowsDataSet::ValueAsString(int col)
{
    const QVariant &v = Cell(col);
    // Gives a date a space between day and time, as in "2024-03-05 07:08:09.120", where QVariant's
    // own conversion would write the ISO form with a "T".
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

qint64 TMSRowsDataSet::ValueAsLargeInt(int col)
{
    const QVariant &v = Cell(col);
    // Text is parsed strictly: " 42 " gives 42, an empty or blank text gives 0, and "4x" raises an
    // error that names the field. QVariant alone would turn "4x" into 0 silently.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok && !v.toString().trimmed().isEmpty())
            throw EDataSetError(QStringLiteral("Value '%1' of field '%2' is not an integer")
                                    .arg(v.toString(), Field(col)->FieldName));
        return n;
    }
    return v.toLongLong();
}

double TMSRowsDataSet::ValueAsFloat(int col)
{
    return Cell(col).toDouble();
}

bool TMSRowsDataSet::ValueAsBoolean(int col)
{
    const QVariant &v = Cell(col);
    // QVariant::toBool would take "no" for true, as it does most non-empty text. Here only "1" and
    // "true", in any case and with blanks around, count as true.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed() == u"1" || v.toString().trimmed().toLower() == u"true";
    return v.toBool();
}

QDateTime TMSRowsDataSet::ValueAsDateTime(int col)
{
    const QVariant &v = Cell(col);
    if (v.typeId() == QMetaType::QString) {
        QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        // Relabels the time without shifting it: "2024-03-05T07:08:09" stays 07:08:09, whatever
        // the machine's time zone.
        dt.setTimeSpec(Qt::UTC);
        return dt;
    }
    return v.toDateTime();
}

QByteArray TMSRowsDataSet::ValueAsBytes(int col)
{
    const QVariant &v = Cell(col);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

// ---- TMSODBCConnection ----

// The ODBC handles are made when the connection first opens: a database that never connects
// asks nothing of the driver manager.
TMSODBCConnection::TMSODBCConnection() = default;

// Defined here, where TODBCConnection is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TMSODBCConnection::~TMSODBCConnection() = default;

void TMSODBCConnection::Open(const TMSConnectionSettings &given)
{
    TMSConnectionSettings settings = given;
    const QString host = settings.Host.trimmed();
    if (host.contains(u'\\') && settings.Port.trimmed().isEmpty()) {
        const int seconds = settings.LoginTimeout > 0 ? settings.LoginTimeout
                                                      : DefaultLoginSeconds;
        // "srv\SALES" asks "srv" for "SALES". Only Port is filled in: BuildMSConnectionString then
        // drops the instance from the server, while the error below still names the host as it was
        // given.
        settings.Port = InstancePort(host.left(host.indexOf(u'\\')),
                                     host.mid(host.indexOf(u'\\') + 1), seconds);
    }
    const TODBCConnectionString attributes =
        BuildMSConnectionString(settings, FindFreeTDSDriver());
    // The object survives Close and is used again by the next Open.
    if (!m_connection)
        m_connection = std::make_unique<TODBCConnection>();
    m_connection->LoginTimeout = settings.LoginTimeout;
    try {
        m_connection->Connect(attributes);
    } catch (const EDatabaseError &e) {
        // The driver's records follow the first line; name the server, never the password.
        const QString diagnostics = e.Message().mid(e.Message().indexOf(u'\n'));
        throw EMSConnectionError(QStringLiteral("Cannot connect to SQL Server '%1'%2")
                                     .arg(settings.Host, diagnostics),
                                 e.SqlState(), e.NativeError());
    }
}

void TMSODBCConnection::Close()
{
    if (m_connection)
        m_connection->Disconnect();
}

bool TMSODBCConnection::Connected() const
{
    return m_connection && m_connection->Connected();
}

TODBCConnection &TMSODBCConnection::Open() const
{
    if (!Connected())
        throw EMSConnectionError(QStringLiteral("The connection to SQL Server is not open."),
                                 QStringLiteral("08003"));
    return *m_connection;
}

std::unique_ptr<TDataSet> TMSODBCConnection::CreateDataSet(const QString &sql, int timeout,
                                                           unsigned flags)
{
    // Open() is the private overload: on a closed connection the error comes here, not when the
    // data set is opened.
    auto ds = std::make_unique<TTimedODBCDataSet>(*this, Open(), timeout);
    ds->SetQueryFlags(int(flags));
    ds->SetSQL(sql);
    return ds;
}

qint64 TMSODBCConnection::DoExecute(const QString &sql, int timeout)
{
    TTimedODBCDataSet ds(*this, Open(), timeout);
    ds.SetSQL(sql);
    // TTimedODBCDataSet sets the time-out only in DoOpen, so it is set here for ExecSQL.
    m_connection->QueryTimeout = timeout;
    return ds.ExecSQL();
}

void TMSODBCConnection::StartTransaction()
{
    // ODBC has no call that begins a transaction: with autocommit off, the next statement starts
    // one.
    Open().SetAutoCommit(false);
}

void TMSODBCConnection::Commit()
{
    Open().EndTransaction(true);
    // Comes after the end of the transaction, because ODBC commits open work when autocommit is
    // turned on. If EndTransaction raises, this is skipped and InTransaction stays true, so the
    // caller can still roll back.
    m_connection->SetAutoCommit(true);
}

void TMSODBCConnection::Rollback()
{
    Open().EndTransaction(false);
    m_connection->SetAutoCommit(true);
}

bool TMSODBCConnection::InTransaction() const
{
    // No flag of its own is kept: autocommit being off is what marks a transaction.
    return Connected() && !m_connection->AutoCommit();
}

} // namespace Meta
