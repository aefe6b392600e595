#pragma once

#include "core/meta/DataSet.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/// Failure reported by the ODBC driver manager or a driver. The message holds the context
/// (what was being done, on which object) followed by every diagnostic record of the handle,
/// each as "[SQLSTATE] (native code) driver text"; SqlState()/NativeError() are the first
/// record's. Derives from EDataSetError so that the data-set contract (failures are
/// EDataSetError) holds for statements, and from EDatabaseError for connections.
TW_DECLARE_EXCEPTION(EODBCError, EDataSetError)

/// Which driver is behind a connection; decides the driver options that make results stream
/// and the guards against the driver's silent conversions.
/// MDBTools: the mdbtools driver over Access files; it reads no braces (a value runs to the
/// next ';'), hands over at most MDBToolsValueLimit bytes of a value and no OLE values.
enum class TODBCDriverKind { Other, SQLite, PostgreSQL, MariaDB, FreeTDS, MDBTools };

/// The most bytes of one value the mdbtools driver hands over; a longer memo arrives cut.
constexpr int MDBToolsValueLimit = 16383;

/// Guesses the driver kind from a driver's name, description or library path.
TODBCDriverKind ODBCDriverKindFromName(const QString &driverNameOrPath);

/// True when a connection-string value can only stand in braces: it holds ';' or '}', or
/// starts with '{'. Blanks and '=' need none.
bool ODBCValueNeedsBraces(const QString &value);

/// A value as it may stand in a connection string: enclosed in braces, with every '}' doubled,
/// when ODBCValueNeedsBraces says so (so it can never add attributes); else as it is.
QString ODBCQuoteValue(const QString &value);

/// Whether the driver reads a braced value of the attribute \a name. Measured: the SQLite3
/// and mdbtools drivers read no braces at all, psqlODBC only in PWD; the MariaDB driver and the ODBC
/// standard (other drivers) read them everywhere. A driver that reads no braces takes a value
/// up to the next ';' as it stands, '}' included.
bool ODBCDriverReadsBraces(TODBCDriverKind driver, const QString &name);

/// The attribute list of a connection: name/value pairs in their order. Names compare
/// without regard to case. Setting an empty value removes the attribute.
class TODBCConnectionString
{
public:
    TODBCConnectionString() = default;
    /// Reads "name=value;..." text, values possibly in braces with doubled '}'.
    static TODBCConnectionString Parse(const QString &text);

    void Set(const QString &name, const QString &value);
    void Remove(const QString &name);
    bool Has(const QString &name) const;
    QString Value(const QString &name) const;
    const std::vector<std::pair<QString, QString>> &Items() const { return m_items; }
    void Clear() { m_items.clear(); }

    /// Every attribute as name=value followed by ";", in the form \a driver reads: a value is
    /// braced only where it needs braces and the driver reads them; a DSN name never is.
    /// Raises EODBCError (naming the attribute, never a password) for a value that needs
    /// braces the driver cannot read, and for a data-source name holding ';', '{' or '}':
    /// the driver would read another value and connect elsewhere.
    QString ToString(TODBCDriverKind driver = TODBCDriverKind::Other) const;

private:
    std::vector<std::pair<QString, QString>> m_items;
};

/// One entry of the driver manager's data-source or driver list.
struct TODBCListEntry
{
    QString Name;
    QString Description;   ///< data sources: the driver's name; drivers: "key=value" attributes
};

/// Data sources known to the driver manager (user and system, from the ini files in use).
std::vector<TODBCListEntry> ODBCDataSources();
/// Drivers known to the driver manager; Description holds the attributes joined by ';'.
std::vector<TODBCListEntry> ODBCDrivers();
/// The driver (name or library path) that a data source names in the ini files; empty when
/// the data source is unknown.
QString ODBCDataSourceDriver(const QString &dsn);

/// The kind of the driver a connection string names: by "Driver=" (a name from the ini files
/// or a library path), else by the driver the ini files give the "DSN=" data source.
TODBCDriverKind ODBCConnectionDriverKind(const TODBCConnectionString &attributes);

/// Adds the options that make the driver stream its results instead of holding them whole
/// (SQLite3: StepAPI=1; psqlODBC: UseDeclareFetch=1, Fetch=10000, and MaxVarcharSize=65535 so
/// an unbounded varchar is not reported as 255 characters, BoolsAsChar=0 so booleans arrive as
/// booleans) and read text as UTF-8 (MariaDB: CHARSET=utf8mb4; FreeTDS: ClientCharset=UTF-8
/// and TDS_Version=7.3, the first protocol that carries nvarchar(max), date and datetime2 as
/// such instead of as text), for the driver \a kind
/// (ODBCConnectionDriverKind). Attributes the caller set already are kept as they are.
void AddODBCStreamingOptions(TODBCConnectionString &attributes, TODBCDriverKind kind);
/// The same for the driver the attributes name (ODBCConnectionDriverKind).
void AddODBCStreamingOptions(TODBCConnectionString &attributes);

class TODBCEnvironment;
class TSqliteDoubleTap;

/// One ODBC connection handle. Not copyable; used by one thread at a time.
class TODBCConnection
{
public:
    TODBCConnection();
    ~TODBCConnection();
    TODBCConnection(const TODBCConnection &) = delete;
    TODBCConnection &operator=(const TODBCConnection &) = delete;

    /// Login time-out in seconds for the next Connect (0: the driver's default).
    int LoginTimeout = 0;
    /// Query time-out in seconds of the statements made from now on (0: none).
    int QueryTimeout = 0;

    /// Connects without driver prompt. Streaming options are added (AddODBCStreamingOptions).
    /// Raises EODBCError with the driver's diagnostics on failure.
    void Connect(const TODBCConnectionString &attributes);
    void Connect(const QString &connectionString);
    void Disconnect();
    bool Connected() const { return m_connected; }

    /// Kind of the connected driver (from SQL_DRIVER_NAME), Other before connecting.
    TODBCDriverKind DriverKind() const { return m_driverKind; }
    /// The connected driver speaks ODBC 2 (SQL_DRIVER_ODBC_VER "02.xx", or no answer): it
    /// knows no 64-bit integers, no ODBC 3 date types and no row arrays.
    bool DriverIsOdbc2() const { return m_odbc2; }
    /// The doubles of the SQLite3 driver's results as SQLite holds them (see
    /// TSqliteDoubleTap); null for other drivers, or where the driver's handle is not found.
    TSqliteDoubleTap *SqliteDoubleTap() const { return m_sqliteTap.get(); }

    /// SQLGetInfo of a text item; false when the call fails or the text is empty.
    bool TryGetInfoText(int infoType, QString &out) const;
    /// SQLGetInfo of a 32-bit item (SQLUINTEGER/bitmask); false when the call fails.
    bool TryGetInfoUInt(int infoType, quint32 &out) const;
    /// SQLGetInfo of a 16-bit item (SQLUSMALLINT); false when the call fails.
    bool TryGetInfoUShort(int infoType, quint16 &out) const;

    void SetAutoCommit(bool on);
    bool AutoCommit() const { return m_autoCommit; }
    /// SQLEndTran on this connection; commit or roll back.
    void EndTransaction(bool commit);
    /// SQL_ATTR_TXN_ISOLATION; false when the driver cannot tell.
    bool TryGetIsolation(quint32 &level) const;
    void SetIsolation(quint32 level);

    /// The SQLHDBC, for the statements of this layer.
    void *Handle() const { return m_dbc; }

    /// Raises EODBCError for a failed call on this connection.
    [[noreturn]] void Raise(const QString &context) const;

private:
    void Alloc();

    std::shared_ptr<TODBCEnvironment> m_env;
    void *m_dbc = nullptr;
    bool m_connected = false;
    bool m_autoCommit = true;
    TODBCDriverKind m_driverKind = TODBCDriverKind::Other;
    bool m_odbc2 = false;
    std::unique_ptr<TSqliteDoubleTap> m_sqliteTap;
};

/// One statement handle on a connection, for SQL text and the catalog functions. Values are
/// read column by column as text or integer (SQLGetData), whole however long they are.
/// Text arguments of catalog calls: a null QString passes NULL (no restriction), anything
/// else the text (an empty text matches only the empty name).
class TODBCStatement
{
public:
    explicit TODBCStatement(TODBCConnection &connection);
    ~TODBCStatement();
    TODBCStatement(const TODBCStatement &) = delete;
    TODBCStatement &operator=(const TODBCStatement &) = delete;

    TODBCConnection &Connection() const { return m_connection; }
    /// The SQLHSTMT, allocated on first use.
    void *Handle();
    /// Closes the cursor and unbinds columns and parameters; the handle stays.
    void Close();
    /// Frees the handle.
    void Free();

    void ExecDirect(const QString &sql);
    void Tables(const QString &catalog, const QString &schema, const QString &table,
                const QString &tableTypes);
    void Columns(const QString &catalog, const QString &schema, const QString &table,
                 const QString &column = QString());
    void Statistics(const QString &catalog, const QString &schema, const QString &table,
                    bool uniqueOnly = false, bool quick = true);
    void PrimaryKeys(const QString &catalog, const QString &schema, const QString &table);
    void ForeignKeys(const QString &pkCatalog, const QString &pkSchema, const QString &pkTable,
                     const QString &fkCatalog, const QString &fkSchema, const QString &fkTable);
    /// SQLGetTypeInfo; 0 (SQL_ALL_TYPES) lists all.
    void GetTypeInfo(int sqlType = 0);

    int ColumnCount();
    /// Name of a result column (1-based).
    QString ColumnName(int column);
    /// Index (1-based) of a result column by name, without regard to case; 0 when missing.
    int ColumnIndex(const QString &name);
    /// Moves to the next row; false at the end.
    bool Fetch();
    /// Whole text of a column (1-based) of the current row; false for NULL (out cleared).
    bool GetText(int column, QString &out);
    /// Integer value of a column; false for NULL (out 0).
    bool GetInt(int column, qint64 &out);

    /// Raises EODBCError with the diagnostics of this statement when rc is an error.
    void Check(short rc, const QString &context);

    /// SQLCancel of the statement, called from another thread (an abort), while the
    /// statement's own thread executes it or waits for its first rows: that call then fails.
    /// Nothing happens otherwise. Drivers treat a cancel between calls as a close of the
    /// cursor and free the rows under the next fetch, and some free them under a fetch under
    /// way; past its first rows a reader stops by itself between records.
    void Cancel();
    /// A cancel reached a call since the last execution: what that call fetched is not to be
    /// read (some drivers close the cursor instead of failing the call).
    bool Cancelled() const { return m_cancelled; }

    enum class TCall { Execute, Fetch };
    /// Marks a driver call of the owning thread for the guard's lifetime, so that an abort may
    /// cancel it when it is an execution or the first fetch after one. Leaving waits for a
    /// cancel under way.
    class TCallGuard
    {
    public:
        TCallGuard(TODBCStatement &stmt, TCall call) : m_stmt(stmt) { m_stmt.EnterCall(call); }
        ~TCallGuard() { m_stmt.LeaveCall(); }
        TCallGuard(const TCallGuard &) = delete;
        TCallGuard &operator=(const TCallGuard &) = delete;

    private:
        TODBCStatement &m_stmt;
    };

private:
    void EnterCall(TCall call);
    void LeaveCall();

    TODBCConnection &m_connection;
    void *m_stmt = nullptr;
    std::mutex m_handleLock;   ///< the handle is not freed or made while Cancel uses it
    bool m_inCall = false;     ///< inside a call Cancel may stop; guarded by m_handleLock
    int m_fetches = 0;         ///< fetches since the last execution; guarded by m_handleLock
    std::atomic<bool> m_cancelled{false};
};
