#pragma once

// Runs a SQL Server script of many statements over an ODBC connection, one statement at a
// time: statements are separated by "GO" lines (";" does not separate them, so routine bodies
// stay whole), generated header comments are removed, and events before and after each
// statement let a caller skip one or go on after an error. A long script can come from a
// stream, read in slices (never holding the whole script), decoded as UTF-8 without ever
// cutting a character; a statement ends only at a whole GO line wherever the slices end.
// Beside it: field values as SQL Server and MySQL literals.
//
// The runner speaks SQL Server only: a connection to any other server is refused before the
// first statement (ServerCheck decides; tests on other drivers replace it).
//
// Threads: one thread at a time. Failures: "Connection component not defined." without a
// connection; the refusal above; statement errors pass on unless OnStatementError says to go
// on (database errors, file errors and "BLOB file error." only).

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TField;
class TODBCConnection;

namespace Meta {

TW_DECLARE_EXCEPTION(EBatchSqlError, EDatabaseError)

/// Whether the connection's server is SQL Server (by the DBMS name the driver reports).
bool IsSqlServerConnection(TODBCConnection &connection);

class TZADOBatchSql
{
public:
    TZADOBatchSql();
    ~TZADOBatchSql();

    TODBCConnection *GetConnection() const { return m_connection; }
    void SetConnection(TODBCConnection *connection) { m_connection = connection; }
    /// The script text.
    QStringList Sql;
    void SetSql(const QStringList &lines) { Sql = lines; }
    /// When set (not owned), the script continues from this stream after the text of Sql.
    QIODevice *SqlStream = nullptr;
    /// Bytes read from SqlStream at a time.
    qint64 SliceBytes = 10000;
    /// Decides whether the connection is to SQL Server; IsSqlServerConnection by default.
    std::function<bool(TODBCConnection &)> ServerCheck;
    /// When set, runs each statement in place of the ODBC connection and answers its affected
    /// row count: a SQL Server connection of another kind (the loader's connection seam). No
    /// ODBC connection is needed then, and no server check is made.
    std::function<qint64(const QString &statement)> Executor;

    std::function<void(TZADOBatchSql *)> OnBeforeExecute;
    std::function<void(TZADOBatchSql *)> OnAfterExecute;
    /// Before each statement (trimmed): set \a skip to pass it over; \a res still holds the
    /// previous statement's count.
    std::function<void(TZADOBatchSql *, const QString &sql, bool &skip, qint64 &res)>
        OnBeforeStatementExec;
    std::function<void(TZADOBatchSql *, const QString &sql, qint64 &res)> OnAfterStatementExec;
    /// A statement failed: leave \a stop true to end the run with the error, false to go on.
    std::function<void(TZADOBatchSql *, const Exception &e, bool &stop)> OnStatementError;

    /// Runs the whole script.
    void ExecSQL();
    /// Sum of the affected-row counts of the last run.
    qint64 RowsAffected() const { return m_rowsAffected; }

private:
    qint64 RunStatements();
    void RunOne(const QString &statement, qint64 &res, qint64 &total);

    TODBCConnection *m_connection = nullptr;
    qint64 m_rowsAffected = 0;
};

/// The leading generated header ("-- Definition for ..." and its "--" lines) removed from a
/// statement; only the first 500 characters are looked at.
QString RemoveGeneratedHeader(const QString &statement);

/// A field's value as a SQL Server literal ("NULL", numbers, 'yyyymmdd hh:nn:ss', 0x..., '..'
/// with quotes doubled, N'..' for text outside ASCII).
QString FieldToMSSQLLiteral(TField *field);
/// A field's value as a MySQL literal (numbers as they are, dates and texts quoted and
/// escaped); empty without a field.
QString FieldToMySQLLiteral(TField *field);
/// "0x" and two upper-case hexadecimal digits per byte.
QString BlobToHexLiteral(const QByteArray &bytes);

} // namespace Meta
