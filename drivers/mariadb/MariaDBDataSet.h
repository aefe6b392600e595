#pragma once

#include "core/meta/DataSet.h"

#include <memory>

class TMariaDBConnection;

/// The system's field type for a result column as libmariadb describes it: its type code
/// (enum_field_types), flags, character set number, length in bytes and decimals. Text versus
/// bytes follows the character set (63 is binary), never the BINARY flag, which _bin
/// collations and JSON carry as well. Integers and decimals map as in the ODBC layer
/// (unsigned BIGINT is an exact decimal, so no value is lost); TINYINT(1) stays an integer;
/// BIT(1) is a boolean, wider BIT an integer.
TFieldType MapMariaDBColumnType(int type, unsigned flags, unsigned charsetNr, qint64 length,
                                int decimals);

/// A forward-only data set over one statement of a MariaDB connection.
///
/// Streamed (the default, for exports): rows are read from the server as the cursor moves,
/// ahead of it on a thread of their own, so memory stays flat whatever the result's size; a
/// query (SELECT, WITH) runs as a prepared statement, whose rows the server sends in its
/// binary protocol (what cannot be prepared runs as a plain query); while the stream is
/// open the connection runs no other statement (a clear error says so), and closing the data
/// set before the end gives the stream up without reading the rest. Not streamed (catalog
/// reads): the whole result is read at open and the connection is free at once.
///
/// With ParseParameters, ":name" parameters of the SQL text are bound from Params() by name
/// through a server-side prepared statement, read row by row just the same.
///
/// Values: the all-zero date reads as NULL; a date with month or day 0, or a TIME outside one
/// day (durations such as 838:59:59), fails with an error naming the field and the value and
/// the cure (select the column CAST(... AS CHAR)); decimals keep every digit (up to 65).
/// Cancel (from any thread) stops the statement on the server: a connection of its own sends
/// KILL QUERY with the session's thread id, on a thread of its own, so that the caller never
/// waits on the server; the waiting Open or fetch then ends with the server's answer. A
/// statement that ended meanwhile is left alone, and the next one on the connection is never
/// reached: the kill is sent only while this data set still runs its statement.
///
/// Failures raise EMariaDBError / EDataSetError.
class TMariaDBDataSet : public TDataSet
{
public:
    /// Query flags of the source databases (the subset this data set honours).
    enum : int { qfForwardOnly = 1, qfFetchOnDemand = 2, qfParseParams = 4,
                 qfCalcFields = 8, qfTrimStrings = 32 };

    explicit TMariaDBDataSet(TMariaDBConnection &connection);
    ~TMariaDBDataSet() override;

    /// Rows read as the cursor moves (true) or the whole result at open (false).
    bool Streamed = true;
    bool ParseParameters = false;
    /// Trailing blanks of text values are dropped.
    bool TrimStrings = false;

    void SetQueryFlags(int flags);
    /// Runs a statement that returns no rows, with the parameters; returns the affected row
    /// count. Closes the data set first.
    qint64 ExecSQL();

    TMariaDBConnection &Connection() const { return m_connection; }

    bool ValueIsNull(int col) override;
    QString ValueAsString(int col) override;
    qint64 ValueAsLargeInt(int col) override;
    double ValueAsFloat(int col) override;
    bool ValueAsBoolean(int col) override;
    TBcd ValueAsBcd(int col) override;
    QDateTime ValueAsDateTime(int col) override;
    TTimeStamp ValueAsTimeStamp(int col) override;
    QByteArray ValueAsBytes(int col) override;
    /// Texts (UTF-8 connections), integers, floating-point numbers and decimals: the bytes
    /// the server sent, without a copy. Writers use a number's bytes only where they are the
    /// text they would write themselves.
    bool ValueAsUtf8(int col, QByteArrayView &out) override;

    void Cancel() override;

protected:
    void SQLChanged() override;
    void DoOpen() override;
    void DoClose() override;
    bool DoFetch() override;

private:
    void ListParameters();
    /// The statement of this data set no longer runs on the server (Cancel leaves it be).
    void StatementEnded();
    [[noreturn]] void RaiseValue(int col, const QString &what) const;

    struct TImpl;
    TMariaDBConnection &m_connection;
    std::unique_ptr<TImpl> d;
};
