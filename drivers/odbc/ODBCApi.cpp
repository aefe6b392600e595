#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/SqliteDoubleTap.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>

#include <clocale>
#include <dlfcn.h>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <optional>

// ---- the environment ----

/// The process-wide environment handle (ODBC 3); shared by every connection and freed with
/// the last one.
class TODBCEnvironment
{
public:
    TODBCEnvironment()
    {
        // Text crosses the driver manager as SQL_C_CHAR; the drivers encode it by the
        // locale's code set. The system's text is UTF-8 throughout, so make sure the
        // character type of the C locale says so (a bare "C" locale would make drivers
        // drop every non-ASCII character).
        const char *codeset = nl_langinfo(CODESET);
        if (!codeset || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
            std::setlocale(LC_CTYPE, "C.UTF-8");
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
            throw EODBCError(QStringLiteral("Cannot allocate the ODBC environment"));
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
    }
    ~TODBCEnvironment() { SQLFreeHandle(SQL_HANDLE_ENV, m_env); }

    SQLHENV Handle() const { return m_env; }

    static std::shared_ptr<TODBCEnvironment> Get()
    {
        static std::mutex lock;
        static std::weak_ptr<TODBCEnvironment> current;
        std::lock_guard<std::mutex> guard(lock);
        std::shared_ptr<TODBCEnvironment> env = current.lock();
        if (!env) {
            env = std::make_shared<TODBCEnvironment>();
            current = env;
        }
        return env;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

namespace {

QString FromSqlText(const SQLCHAR *text, qsizetype length = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text), length);
}

/// Every diagnostic record of a handle, appended to the context; the first record's state
/// and native code go into the exception.
[[noreturn]] void RaiseDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle,
                                   const QString &context)
{
    QString message = context;
    QString firstState;
    int firstNative = 0;
    for (SQLSMALLINT rec = 1; handle; ++rec) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        QByteArray text(SQL_MAX_MESSAGE_LENGTH, '\0');
        SQLSMALLINT textLen = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native,
                                     reinterpret_cast<SQLCHAR *>(text.data()),
                                     SQLSMALLINT(text.size()), &textLen);
        if (rc == SQL_SUCCESS_WITH_INFO && textLen >= text.size()) {
            text.resize(textLen + 1);
            rc = SQLGetDiagRec(handleType, handle, rec, state, &native,
                               reinterpret_cast<SQLCHAR *>(text.data()),
                               SQLSMALLINT(text.size()), &textLen);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString stateText = FromSqlText(state, 5);
        if (rec == 1) {
            firstState = stateText;
            firstNative = int(native);
        }
        message += QStringLiteral("\n[%1] (%2) %3")
                       .arg(stateText)
                       .arg(native)
                       .arg(QString::fromUtf8(text.constData(), qMin<int>(textLen, text.size()))
                                .trimmed());
    }
    if (firstState.isEmpty())
        message += QStringLiteral("\n(the driver gave no diagnostics)");
    throw EODBCError(message, firstState, firstNative);
}

/// Null QString -> NULL pointer; else the UTF-8 bytes (kept alive by the holder).
struct TSqlArg
{
    explicit TSqlArg(const QString &s) : isNull(s.isNull()), bytes(s.toUtf8()) {}
    SQLCHAR *Ptr() { return isNull ? nullptr : reinterpret_cast<SQLCHAR *>(bytes.data()); }
    SQLSMALLINT Len() const { return isNull ? 0 : SQLSMALLINT(SQL_NTS); }
    bool isNull;
    QByteArray bytes;
};

/// The SQLite library counts every allocation under one process-wide mutex (its memory
/// statistics, on unless switched off before the library starts). The SQLite3 driver
/// allocates for every value it formats, so export workers reading SQLite files in parallel
/// queued on that mutex: measured with four readers, 4.1 s instead of 1.1 s. Only
/// sqlite3_status reads the statistics, and nothing here does: they are switched off once,
/// before the driver first loads the library. A library loaded already (someone else in the
/// process may be using it) is left alone, as the setting may only change while no one does.
void QuietSqliteMemoryStatistics()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (void *loaded = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(loaded);
            return;
        }
        // Kept open: the setting lives as long as the library.
        void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;   // a driver built with its own copy of the library
        using Config = int (*)(int, ...);
        if (auto config = reinterpret_cast<Config>(dlsym(lib, "sqlite3_config")))
            config(9 /* SQLITE_CONFIG_MEMSTATUS */, 0);
    });
}

/// A name for a driver kind in messages.
QString DriverTitle(TODBCDriverKind kind)
{
    switch (kind) {
    case TODBCDriverKind::SQLite: return QStringLiteral("SQLite3");
    case TODBCDriverKind::PostgreSQL: return QStringLiteral("PostgreSQL");
    case TODBCDriverKind::MariaDB: return QStringLiteral("MariaDB");
    case TODBCDriverKind::MDBTools: return QStringLiteral("mdbtools");
    case TODBCDriverKind::FreeTDS: return QStringLiteral("FreeTDS");
    case TODBCDriverKind::Other: break;
    }
    return QString();
}

bool IsAttribute(const QString &name, const char *attribute)
{
    return name.trimmed().compare(QLatin1String(attribute), Qt::CaseInsensitive) == 0;
}

/// Text of a driver list entry (SQLDrivers attributes: key=value pairs separated by NULs).
QString JoinNulSeparated(const QByteArray &buffer, SQLSMALLINT length)
{
    QStringList parts;
    const char *p = buffer.constData();
    const char *end = p + qMin<int>(length, buffer.size());
    while (p < end && *p) {
        const int n = int(std::strlen(p));
        parts << QString::fromUtf8(p, n);
        p += n + 1;
    }
    return parts.join(u';');
}

/// A data source name as a message may show it: a name stands as it is, but a text that reads
/// as a connection string (a DBName that got one) may hold a password, so only its keys are
/// named.
QString ShownDataSourceName(const QString &value)
{
    if (!value.contains(u'=') && !value.contains(u';'))
        return QStringLiteral("'%1'").arg(value);
    QStringList keys;
    for (const QString &pair : value.split(u';', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u'=', 0, 0).trimmed();
        if (!key.isEmpty() && pair.contains(u'=') && !key.contains(u'{') && key.size() <= 64)
            keys << key;
    }
    return QStringLiteral("given as a connection string (keys: %1)")
        .arg(keys.isEmpty() ? QStringLiteral("none") : keys.join(QStringLiteral(", ")));
}

} // namespace

// ---- connection strings ----

TODBCDriverKind ODBCDriverKindFromName(const QString &driverNameOrPath)
{
    const QString n = driverNameOrPath.toLower();
    if (n.contains(u"sqlite"))
        return TODBCDriverKind::SQLite;
    if (n.contains(u"psqlodbc") || n.contains(u"postgres"))
        return TODBCDriverKind::PostgreSQL;
    if (n.contains(u"maodbc") || n.contains(u"mariadb"))
        return TODBCDriverKind::MariaDB;
    if (n.contains(u"mdbodbc") || n.contains(u"mdbtools"))
        return TODBCDriverKind::MDBTools;
    if (n.contains(u"tdsodbc") || n.contains(u"freetds"))
        return TODBCDriverKind::FreeTDS;
    return TODBCDriverKind::Other;
}

bool ODBCValueNeedsBraces(const QString &value)
{
    return value.startsWith(u'{') || value.contains(u';') || value.contains(u'}');
}

QString ODBCQuoteValue(const QString &value)
{
    if (!ODBCValueNeedsBraces(value))
        return value;
    QString quoted = value;
    quoted.replace(u'}', QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

TODBCConnectionString TODBCConnectionString::Parse(const QString &text)
{
    TODBCConnectionString result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString name = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < n && text.at(i) == u'{') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'}') {
                    if (i + 1 < n && text.at(i + 1) == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            const qsizetype semi = text.indexOf(u';', i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = text.indexOf(u';', i);
            value = text.mid(i, (semi < 0 ? n : semi) - i);
            i = semi < 0 ? n : semi + 1;
        }
        if (!name.isEmpty())
            result.Set(name, value);
    }
    return result;
}

void TODBCConnectionString::Set(const QString &name, const QString &value)
{
    if (value.isEmpty()) {
        Remove(name);
        return;
    }
    for (auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    m_items.emplace_back(name, value);
}

void TODBCConnectionString::Remove(const QString &name)
{
    std::erase_if(m_items, [&](const auto &item) {
        return item.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool TODBCConnectionString::Has(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TODBCConnectionString::Value(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return QString();
}

bool ODBCDriverReadsBraces(TODBCDriverKind driver, const QString &name)
{
    switch (driver) {
    case TODBCDriverKind::SQLite: case TODBCDriverKind::MDBTools:
        return false;
    case TODBCDriverKind::PostgreSQL:
        return IsAttribute(name, "PWD");
    case TODBCDriverKind::MariaDB: case TODBCDriverKind::FreeTDS: case TODBCDriverKind::Other:
        break;
    }
    return true;
}

QString TODBCConnectionString::ToString(TODBCDriverKind driver) const
{
    QString s;
    for (const auto &item : m_items) {
        const QString name = item.first.trimmed();
        // A name cannot be braced; one holding a separator would split the attribute.
        if (name.isEmpty() || name.contains(u'=') || ODBCValueNeedsBraces(name))
            throw EODBCError(QStringLiteral("Invalid connection attribute name '%1'")
                                 .arg(item.first));
        const QString &value = item.second;
        if (!ODBCValueNeedsBraces(value)) {
            s += name + u'=' + value + u';';
            continue;
        }
        // Data source names cannot hold these characters; drivers read the name as it
        // stands, so a braced one names another (or no) data source.
        if (IsAttribute(name, "DSN"))
            throw EODBCError(QStringLiteral("The ODBC data source name (DSN) %1 holds ';', '{' or "
                                            "'}', which data source names cannot hold")
                                 .arg(ShownDataSourceName(value)));
        if (!ODBCDriverReadsBraces(driver, name)) {
            // What is left without braces the driver reads literally; only ';' and a
            // leading '{' change what it reads.
            if (!value.startsWith(u'{') && !value.contains(u';')) {
                s += name + u'=' + value + u';';
                continue;
            }
            throw EODBCError(QStringLiteral("The %1 ODBC driver cannot read the connection "
                                            "attribute '%2': its value holds ';' or starts "
                                            "with '{', and the driver reads no braced values")
                                 .arg(DriverTitle(driver), name));
        }
        s += name + u'=' + ODBCQuoteValue(value) + u';';
    }
    return s;
}

// ---- driver manager lists ----

namespace {
/// The driver manager keeps a listing's position (SQL_FETCH_NEXT) in the environment handle,
/// which every thread shares: two listings at once skip each other's entries, and a worker
/// then finds its driver missing. One listing runs at a time.
std::mutex g_listingLock;
} // namespace

std::vector<TODBCListEntry> ODBCDataSources()
{
    auto env = TODBCEnvironment::Get();
    std::lock_guard<std::mutex> listing(g_listingLock);
    std::vector<TODBCListEntry> list;
    // Names are not held to the old 32-character limit: a cut name would name nothing.
    QByteArray name(1024, '\0');
    QByteArray desc(4096, '\0');
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(env->Handle(), direction,
                                        reinterpret_cast<SQLCHAR *>(name.data()),
                                        SQLSMALLINT(name.size()), &nameLen,
                                        reinterpret_cast<SQLCHAR *>(desc.data()),
                                        SQLSMALLINT(desc.size()), &descLen))) {
        list.push_back({QString::fromUtf8(name.constData()), QString::fromUtf8(desc.constData())});
        direction = SQL_FETCH_NEXT;
    }
    return list;
}

std::vector<TODBCListEntry> ODBCDrivers()
{
    auto env = TODBCEnvironment::Get();
    std::lock_guard<std::mutex> listing(g_listingLock);
    std::vector<TODBCListEntry> list;
    QByteArray name(1024, '\0');
    QByteArray attrs(8192, '\0');
    SQLSMALLINT nameLen = 0, attrsLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env->Handle(), direction,
                                    reinterpret_cast<SQLCHAR *>(name.data()),
                                    SQLSMALLINT(name.size()), &nameLen,
                                    reinterpret_cast<SQLCHAR *>(attrs.data()),
                                    SQLSMALLINT(attrs.size()), &attrsLen))) {
        list.push_back({QString::fromUtf8(name.constData()), JoinNulSeparated(attrs, attrsLen)});
        attrs.fill('\0');
        direction = SQL_FETCH_NEXT;
    }
    return list;
}

QString ODBCDataSourceDriver(const QString &dsn)
{
    // The driver manager describes a data source by the name of its driver.
    for (const TODBCListEntry &e : ODBCDataSources())
        if (e.Name.compare(dsn, Qt::CaseInsensitive) == 0)
            return e.Description;
    return QString();
}

TODBCDriverKind ODBCConnectionDriverKind(const TODBCConnectionString &attributes)
{
    QString driver = attributes.Value(QStringLiteral("Driver"));
    if (driver.isEmpty() && attributes.Has(QStringLiteral("DSN")))
        driver = ODBCDataSourceDriver(attributes.Value(QStringLiteral("DSN")));
    TODBCDriverKind kind = ODBCDriverKindFromName(driver);
    if (kind == TODBCDriverKind::Other && !driver.isEmpty()) {
        // A driver registered under a name of its own: judge by its library.
        for (const TODBCListEntry &e : ODBCDrivers())
            if (e.Name.compare(driver, Qt::CaseInsensitive) == 0)
                kind = ODBCDriverKindFromName(e.Description);
    }
    return kind;
}

void AddODBCStreamingOptions(TODBCConnectionString &attributes)
{
    AddODBCStreamingOptions(attributes, ODBCConnectionDriverKind(attributes));
}

void AddODBCStreamingOptions(TODBCConnectionString &attributes, TODBCDriverKind kind)
{
    auto add = [&](const char *name, const char *value) {
        if (!attributes.Has(QLatin1String(name)))
            attributes.Set(QLatin1String(name), QLatin1String(value));
    };
    switch (kind) {
    case TODBCDriverKind::SQLite:
        add("StepAPI", "1");
        break;
    case TODBCDriverKind::PostgreSQL:
        add("UseDeclareFetch", "1");
        add("Fetch", "10000");
        // An unbounded varchar is reported with this size: make it large enough that such
        // columns are read whole instead of bound to a buffer the values may not fit.
        add("MaxVarcharSize", "65535");
        // Kept above the varchar size, so that text stays a long type and is read whole.
        add("MaxLongVarcharSize", "65536");
        // The driver hands booleans over as the characters 1 and 0 unless told otherwise; as
        // SQL_BIT they reach the writers as booleans (BooleanTrue/BooleanFalse texts).
        add("BoolsAsChar", "0");
        break;
    case TODBCDriverKind::MariaDB:
        add("CHARSET", "utf8mb4");
        break;
    case TODBCDriverKind::FreeTDS:
        // Without a client charset the driver converts text to the locale's code set and
        // turns what it cannot hold into '?'.
        add("ClientCharset", "UTF-8");
        add("TDS_Version", "7.3");
        break;
    case TODBCDriverKind::MDBTools: case TODBCDriverKind::Other:
        break;
    }
}

// ---- TODBCConnection ----

TODBCConnection::TODBCConnection() : m_env(TODBCEnvironment::Get()) {}

TODBCConnection::~TODBCConnection()
{
    m_sqliteTap.reset();   // before the driver closes the handle it listens on
    if (m_connected)
        SQLDisconnect(m_dbc);
    if (m_dbc)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
}

void TODBCConnection::Alloc()
{
    if (m_dbc)
        return;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env->Handle(), &m_dbc)))
        RaiseDiagnostics(SQL_HANDLE_ENV, m_env->Handle(),
                         QStringLiteral("Cannot allocate an ODBC connection"));
}

void TODBCConnection::Raise(const QString &context) const
{
    RaiseDiagnostics(SQL_HANDLE_DBC, m_dbc, context);
}

void TODBCConnection::Connect(const QString &connectionString)
{
    Connect(TODBCConnectionString::Parse(connectionString));
}

void TODBCConnection::Connect(const TODBCConnectionString &attributes)
{
    Disconnect();
    Alloc();
    TODBCConnectionString full = attributes;
    const TODBCDriverKind kind = ODBCConnectionDriverKind(full);
    AddODBCStreamingOptions(full, kind);
    // Checked before anything reaches the driver: a value it would misread must not connect.
    QByteArray text = full.ToString(kind).toUtf8();
    std::optional<TSqliteDoubleTap::TCapture> capture;
    if (kind == TODBCDriverKind::SQLite) {
        QuietSqliteMemoryStatistics();
        if (TSqliteDoubleTap::Prepare())
            capture.emplace();
    }
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN(qMax(0, LoginTimeout))), 0);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()),
                                          SQL_NTS, out, sizeof out, &outLen,
                                          SQL_DRIVER_NOPROMPT);
    sqlite3 *const sqliteHandle = capture ? capture->Handle() : nullptr;
    capture.reset();
    text.fill('\0');   // the text holds the password
    std::memset(out, 0, sizeof out);
    if (!SQL_SUCCEEDED(rc)) {
        // Name the target without the secrets.
        QString target = attributes.Value(QStringLiteral("DSN"));
        if (target.isEmpty())
            target = attributes.Value(QStringLiteral("Driver"));
        Raise(QStringLiteral("Cannot connect to the ODBC data source %1")
                  .arg(ShownDataSourceName(target)));
    }
    m_connected = true;
    m_autoCommit = true;
    QString driverName;
    // The mdbtools driver does not tell its name: then the ini files tell it.
    m_driverKind = TryGetInfoText(SQL_DRIVER_NAME, driverName) ? ODBCDriverKindFromName(driverName)
                                                               : kind;
    QString version;
    // A driver that does not even tell its ODBC version (the mdbtools one) is taken as one of
    // the ODBC 2 kind.
    m_odbc2 = !TryGetInfoText(SQL_DRIVER_ODBC_VER, version) || version.startsWith(u"02")
              || version.startsWith(u"01");
    if (sqliteHandle && m_driverKind == TODBCDriverKind::SQLite)
        m_sqliteTap = std::make_unique<TSqliteDoubleTap>(sqliteHandle);
}

void TODBCConnection::Disconnect()
{
    if (!m_connected)
        return;
    if (!m_autoCommit)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    m_sqliteTap.reset();   // before the driver closes the handle it listens on
    SQLDisconnect(m_dbc);
    m_connected = false;
    m_autoCommit = true;
    m_driverKind = TODBCDriverKind::Other;
    m_odbc2 = false;
}

bool TODBCConnection::TryGetInfoText(int infoType, QString &out) const
{
    if (!m_connected)
        return false;
    QByteArray buf(1024, '\0');
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetInfo(m_dbc, SQLUSMALLINT(infoType), buf.data(), SQLSMALLINT(buf.size()),
                              &len);
    if (rc == SQL_SUCCESS_WITH_INFO && len >= buf.size()) {
        buf = QByteArray(len + 1, '\0');
        rc = SQLGetInfo(m_dbc, SQLUSMALLINT(infoType), buf.data(), SQLSMALLINT(buf.size()),
                        &len);
    }
    if (!SQL_SUCCEEDED(rc) || len <= 0)
        return false;
    out = QString::fromUtf8(buf.constData(), qMin<int>(len, buf.size() - 1));
    return !out.isEmpty();
}

bool TODBCConnection::TryGetInfoUInt(int infoType, quint32 &out) const
{
    SQLUINTEGER v = 0;
    if (!m_connected
        || !SQL_SUCCEEDED(SQLGetInfo(m_dbc, SQLUSMALLINT(infoType), &v, sizeof v, nullptr)))
        return false;
    out = v;
    return true;
}

bool TODBCConnection::TryGetInfoUShort(int infoType, quint16 &out) const
{
    SQLUSMALLINT v = 0;
    if (!m_connected
        || !SQL_SUCCEEDED(SQLGetInfo(m_dbc, SQLUSMALLINT(infoType), &v, sizeof v, nullptr)))
        return false;
    out = v;
    return true;
}

void TODBCConnection::SetAutoCommit(bool on)
{
    if (!m_connected)
        throw EODBCError(QStringLiteral("The ODBC connection is not open"));
    const SQLULEN v = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(v), 0)))
        Raise(QStringLiteral("Cannot switch autocommit %1").arg(on ? "on" : "off"));
    m_autoCommit = on;
}

void TODBCConnection::EndTransaction(bool commit)
{
    if (!m_connected)
        throw EODBCError(QStringLiteral("The ODBC connection is not open"));
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK)))
        Raise(commit ? QStringLiteral("Commit failed") : QStringLiteral("Rollback failed"));
}

bool TODBCConnection::TryGetIsolation(quint32 &level) const
{
    SQLUINTEGER v = 0;
    if (!m_connected
        || !SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc, SQL_ATTR_TXN_ISOLATION, &v, sizeof v, nullptr)))
        return false;
    level = v;
    return true;
}

void TODBCConnection::SetIsolation(quint32 level)
{
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_dbc, SQL_ATTR_TXN_ISOLATION,
                                         reinterpret_cast<SQLPOINTER>(SQLULEN(level)), 0)))
        Raise(QStringLiteral("Cannot set the transaction isolation level %1").arg(level));
}

// ---- TODBCStatement ----

TODBCStatement::TODBCStatement(TODBCConnection &connection) : m_connection(connection) {}

TODBCStatement::~TODBCStatement()
{
    Free();
}

void *TODBCStatement::Handle()
{
    if (!m_stmt) {
        std::lock_guard<std::mutex> guard(m_handleLock);
        if (!m_connection.Connected())
            throw EODBCError(QStringLiteral("The ODBC connection is not open"));
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection.Handle(), &m_stmt)))
            m_connection.Raise(QStringLiteral("Cannot allocate an ODBC statement"));
        if (m_connection.QueryTimeout > 0)
            SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(m_connection.QueryTimeout)), 0);
    }
    return m_stmt;
}

void TODBCStatement::Close()
{
    if (!m_stmt)
        return;
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SQLFreeStmt(m_stmt, SQL_UNBIND);
    SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
}

void TODBCStatement::Free()
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = nullptr;
}

void TODBCStatement::Cancel()
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_stmt && m_inCall) {
        m_cancelled = true;
        SQLCancel(m_stmt);
    }
}


void TODBCStatement::EnterCall(TCall call)
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (call == TCall::Execute) {
        m_fetches = 0;
        m_cancelled = false;
    }
    m_inCall = call == TCall::Execute || m_fetches++ == 0;
}

void TODBCStatement::LeaveCall()
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    m_inCall = false;
}

void TODBCStatement::Check(short rc, const QString &context)
{
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        RaiseDiagnostics(SQL_HANDLE_STMT, m_stmt, context);
}

void TODBCStatement::ExecDirect(const QString &sql)
{
    QByteArray text = sql.toUtf8();
    SQLHSTMT handle = Handle();
    SQLRETURN rc;
    {
        TCallGuard call(*this, TCall::Execute);
        rc = SQLExecDirect(handle, reinterpret_cast<SQLCHAR *>(text.data()),
                           SQLINTEGER(text.size()));
    }
    Check(rc, QStringLiteral("Cannot execute the statement:\n%1").arg(sql));
}

void TODBCStatement::Tables(const QString &catalog, const QString &schema, const QString &table,
                            const QString &tableTypes)
{
    TSqlArg c(catalog), s(schema), t(table), y(tableTypes);
    Check(SQLTables(Handle(), c.Ptr(), c.Len(), s.Ptr(), s.Len(), t.Ptr(), t.Len(), y.Ptr(),
                    y.Len()),
          QStringLiteral("Cannot list the tables (%1)").arg(tableTypes));
}

void TODBCStatement::Columns(const QString &catalog, const QString &schema, const QString &table,
                             const QString &column)
{
    TSqlArg c(catalog), s(schema), t(table), n(column);
    Check(SQLColumns(Handle(), c.Ptr(), c.Len(), s.Ptr(), s.Len(), t.Ptr(), t.Len(), n.Ptr(),
                     n.Len()),
          QStringLiteral("Cannot list the columns of '%1'").arg(table));
}

void TODBCStatement::Statistics(const QString &catalog, const QString &schema,
                                const QString &table, bool uniqueOnly, bool quick)
{
    TSqlArg c(catalog), s(schema), t(table);
    Check(SQLStatistics(Handle(), c.Ptr(), c.Len(), s.Ptr(), s.Len(), t.Ptr(), t.Len(),
                        uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL,
                        quick ? SQL_QUICK : SQL_ENSURE),
          QStringLiteral("Cannot list the indexes of '%1'").arg(table));
}

void TODBCStatement::PrimaryKeys(const QString &catalog, const QString &schema,
                                 const QString &table)
{
    TSqlArg c(catalog), s(schema), t(table);
    Check(SQLPrimaryKeys(Handle(), c.Ptr(), c.Len(), s.Ptr(), s.Len(), t.Ptr(), t.Len()),
          QStringLiteral("Cannot read the primary key of '%1'").arg(table));
}

void TODBCStatement::ForeignKeys(const QString &pkCatalog, const QString &pkSchema,
                                 const QString &pkTable, const QString &fkCatalog,
                                 const QString &fkSchema, const QString &fkTable)
{
    TSqlArg pc(pkCatalog), ps(pkSchema), pt(pkTable), fc(fkCatalog), fs(fkSchema), ft(fkTable);
    Check(SQLForeignKeys(Handle(), pc.Ptr(), pc.Len(), ps.Ptr(), ps.Len(), pt.Ptr(), pt.Len(),
                         fc.Ptr(), fc.Len(), fs.Ptr(), fs.Len(), ft.Ptr(), ft.Len()),
          QStringLiteral("Cannot read the foreign keys of '%1'")
              .arg(fkTable.isNull() ? pkTable : fkTable));
}

void TODBCStatement::GetTypeInfo(int sqlType)
{
    Check(SQLGetTypeInfo(Handle(), SQLSMALLINT(sqlType)),
          QStringLiteral("Cannot read the driver's type list"));
}

int TODBCStatement::ColumnCount()
{
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(Handle(), &n), QStringLiteral("Cannot count the result columns"));
    return n;
}

QString TODBCStatement::ColumnName(int column)
{
    SQLCHAR name[512] = {};
    SQLSMALLINT len = 0;
    Check(SQLColAttribute(Handle(), SQLUSMALLINT(column), SQL_DESC_LABEL, name, sizeof name, &len,
                          nullptr),
          QStringLiteral("Cannot describe result column %1").arg(column));
    return FromSqlText(name);
}

int TODBCStatement::ColumnIndex(const QString &name)
{
    const int n = ColumnCount();
    for (int i = 1; i <= n; ++i)
        if (ColumnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

bool TODBCStatement::Fetch()
{
    SQLHSTMT handle = Handle();
    SQLRETURN rc;
    {
        TCallGuard call(*this, TCall::Fetch);
        rc = SQLFetch(handle);
    }
    if (Cancelled())
        throw EODBCError(QStringLiteral("Cannot fetch a row: cancelled"));
    if (rc == SQL_NO_DATA)
        return false;
    Check(rc, QStringLiteral("Cannot fetch a row"));
    return true;
}

bool TODBCStatement::GetText(int column, QString &out)
{
    out.clear();
    QByteArray whole;
    char chunk[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(Handle(), SQLUSMALLINT(column), SQL_C_CHAR, chunk,
                                        sizeof chunk, &ind);
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, QStringLiteral("Cannot read result column %1").arg(column));
        if (ind == SQL_NULL_DATA)
            return false;
        const bool more = rc == SQL_SUCCESS_WITH_INFO
                          && (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof chunk));
        whole.append(chunk, more ? int(sizeof chunk) - 1 : int(ind));
        if (!more)
            break;
    }
    out = QString::fromUtf8(whole);
    return true;
}

bool TODBCStatement::GetInt(int column, qint64 &out)
{
    // Read as text: drivers of the ODBC 2 kind (the mdbtools one) cannot hand a 64-bit
    // integer over, and catalog results are small.
    QString text;
    out = 0;
    if (!GetText(column, text))
        return false;
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    if (!ok)
        out = qint64(text.trimmed().toDouble());   // "1.0" from drivers that write floats
    return true;
}
