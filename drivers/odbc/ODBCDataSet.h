#pragma once

#include "core/meta/DataSet.h"

#include <QStringList>

#include <memory>

class TODBCConnection;
enum class TODBCDriverKind;

/// The field type of a parameter the driver describes as \a sqlType; ftUnknown for text,
/// binary and unknown types (a driver that cannot tell calls them all VARCHAR).
TFieldType MapODBCParameterType(int sqlType, qint64 columnSize, int decimalDigits);
/// The system's field type for an ODBC column: SQL type as SQLDescribeCol gives it, column
/// size, decimal digits, the unsigned attribute and the driver's type name (some drivers
/// report declared types only by name).
TFieldType MapODBCColumnType(int sqlType, qint64 columnSize, int decimalDigits, bool isUnsigned,
                             const QString &typeName, TODBCDriverKind driver);

/// A forward-only data set over one statement of an ODBC connection.
///
/// Columns are bound column-wise and fetched as row arrays (SQL_ATTR_ROW_ARRAY_SIZE), text as
/// UTF-8; each value is read from the bound buffer when asked for, text handed on as its bytes
/// (ValueAsUtf8). Long columns (memo and BLOB kinds, text and binary of sizes no buffer should
/// take whole) are bound with LongBufferSize bytes; a value the driver cuts is read again
/// whole with SQLGetData, by the road the driver allows: on its row inside the row array
/// (psqlODBC), or in one-row fetches where a value may be cut (the SQLite3 and MariaDB
/// drivers, and any other). Where a driver converts silently (SQLite3 returns NULL for text
/// that does not fit a numeric or date fetch, and wraps 32-bit values) the values are fetched
/// as text and converted here; a value that is not of its column's type (SQLite keeps any
/// value in any column) raises EDataSetError naming field, row and value, never changed.
/// Only the current row array is held, never the whole result.
class TODBCDataSet : public TDataSet
{
public:
    /// Query flags of the source databases: forward-only, parse parameters, trim strings.
    enum : int { qfForwardOnly = 1, qfFetchOnDemand = 2, qfParseParams = 4,
                 qfCalcFields = 8, qfTrimStrings = 32 };

    explicit TODBCDataSet(TODBCConnection &connection);
    ~TODBCDataSet() override;

    /// ":name" parameters in the SQL text are replaced by "?" and bound from Params() by
    /// name; off: "?" markers are bound from Params() in their order. Set through
    /// SetQueryFlags (or before the SQL text), Params() lists the text's parameters as soon
    /// as the text is set, before the data set runs; on an open connection outside a
    /// transaction each gets the type the driver describes for it (SQLDescribeParam) where that
    /// is a number, a date, a time or a truth value. Where the driver cannot tell (it calls
    /// every parameter text, or fails) the type stays ftUnknown and the value binds as given.
    bool ParseParameters = false;
    /// Trailing blanks of text values are dropped.
    bool TrimStrings = false;
    /// Only forward-only cursors are built; kept to answer what was asked.
    bool ForwardOnly = true;
    /// Upper bound of rows per fetch call.
    int MaxRowArraySize = 500;
    /// Bytes bound per row for a long column (a text value holds one less, for its end
    /// mark); longer values are read again whole. Read when the data set opens.
    int LongBufferSize = 8192;

    /// Applies the query flags (qfXXX) of a source database.
    void SetQueryFlags(int flags);

    /// SQLCancel of the running statement (thread-safe; see TDataSet::Cancel).
    void Cancel() override;

    /// Runs a statement that returns no rows (DDL, INSERT, ...) with the parameters;
    /// returns the affected row count (-1 when the driver cannot tell). Closes the data set.
    qint64 ExecSQL();

    TODBCConnection &Connection() const { return m_connection; }
    /// Rows per fetch call of the open result (1 where a driver can read a cut value only
    /// in one-row fetches).
    int RowArraySize() const;

    bool ValueIsNull(int col) override;
    QString ValueAsString(int col) override;
    qint64 ValueAsLargeInt(int col) override;
    double ValueAsFloat(int col) override;
    bool ValueAsBoolean(int col) override;
    TBcd ValueAsBcd(int col) override;
    QDateTime ValueAsDateTime(int col) override;
    TTimeStamp ValueAsTimeStamp(int col) override;
    QByteArray ValueAsBytes(int col) override;
    bool ValueAsUtf8(int col, QByteArrayView &out) override;

protected:
    void SQLChanged() override;
    void DoOpen() override;
    void DoClose() override;
    bool DoFetch() override;

private:
    /// Lists the parameters of the SQL text in Params(), in their order, each name once;
    /// a parameter that stays keeps its value and type.
    void ListParameters();
    /// Gives the parameters \a names of the markers of \a sql, in marker order, the types the
    /// driver describes, where they have none yet and the driver tells one.
    void DescribeParameters(const QString &sql, const QStringList &names);
    /// Binds the parameters and executes the SQL text on a fresh cursor.
    void Execute();
    /// Binds the parameters of the SQL text; returns the text to execute.
    QString BindParameters();
    /// Describes the result's columns: field types, how each is fetched, buffer sizes.
    void DescribeColumns();
    /// Chooses the road for cut values and the rows per fetch.
    void PlanFetch();
    /// Keeps the SQLite3 driver's doubles exact where its tap can (see TSqliteDoubleTap).
    void WatchDoubles();
    /// Pairs the rows just fetched with the tap's (the rows before them are forgotten).
    void TakeDoubles();
    /// The exact double of a REAL value of \a col in the current row, where the driver's
    /// text \a p, \a n is SQLite's short text of it.
    bool ExactDouble(int col, const char *p, qsizetype n, double &out) const;
    /// Sets the row array up and binds the columns.
    void BindColumns();
    /// Reads the value of \a col in the current row whole with SQLGetData.
    void ReadWhole(int col);
    /// The bytes of a text or binary value of the current row, read whole when the driver cut
    /// it; false for NULL.
    bool Bytes(int col, const char *&p, qsizetype &n);
    /// Bytes for the values it does not find whole in the row array.
    bool BytesRead(int col, const char *&p, qsizetype &n);
    /// Raises EDataSetError: the value of \a col in the current row is not \a what.
    [[noreturn]] void RaiseValueError(int col, const char *what);

    struct TImpl;
    TODBCConnection &m_connection;
    std::unique_ptr<TImpl> d;
};
