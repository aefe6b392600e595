#pragma once

// A thin layer over MariaDB Connector/C (libmariadb): one client connection with its settings,
// errors that keep the server's SQLSTATE and error number, the text coding of the connection's
// character set, transactions, statements without results, multi-statement scripts and string
// literals. The streaming data set (MariaDBDataSet.h) reads rows through it.
//
// Always TCP: "localhost" would make the client library use the Unix socket, which is never
// what a host and a port ask for (and a tunnel listens on 127.0.0.1 only).
//
// A connection streams one result at a time: while a data set reads its rows as they come
// (mysql_use_result), the connection refuses every other statement with a clear error instead
// of the client library's "Commands out of sync". A stream given up before its end is not read
// to its end: the socket is shut down, and the connection opens again on its next use.
//
// Threads: a connection and its data sets are used by one thread at a time. Failures raise
// EMariaDBError (an EDataSetError, so the data-set contract holds) with the context, the
// server's text, its SQLSTATE and error number; passwords never appear in messages.

#include "core/meta/DataSet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

TW_DECLARE_EXCEPTION(EMariaDBError, EDataSetError)

/// What a connection needs to open. Port 0 means 3306.
struct TMariaDBSettings
{
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 3306;
    QString User;
    QString Password;
    QString Database;
    /// Character set the connection asks for; empty means utf8mb4.
    QString Charset;
    bool Compress = false;
    /// Seconds for connecting and the login exchange; 0: 30 seconds.
    int ConnectTimeout = 0;
};

class TMariaDBConnection
{
public:
    TMariaDBConnection();
    ~TMariaDBConnection();
    TMariaDBConnection(const TMariaDBConnection &) = delete;
    TMariaDBConnection &operator=(const TMariaDBConnection &) = delete;

    /// Read at Open; changing them later takes effect at the next Open.
    TMariaDBSettings Settings;

    /// Connects with Settings; raises EMariaDBError naming host and port on failure.
    void Open();
    /// Closes; gives up a stream that is still being read.
    void Close();
    bool Connected() const;

    /// Checks the connection; one that was lost (or given up with a stream) opens again.
    /// Raises when it cannot.
    void Ping();

    /// The server's version text ("10.11.6-MariaDB-0+deb12u1"); empty when closed.
    QString ServerVersionText() const;
    /// The character set in use ("utf8mb4").
    QString CharsetName() const;
    /// True while the server treats backslashes in string literals as plain characters.
    bool NoBackslashEscapes() const;

    /// Runs one statement and discards any rows; returns the affected row count.
    qint64 ExecSQL(const QString &sql);
    /// Runs a text of several statements separated by ";" in one round trip (bodies of
    /// routines stay whole). Multi-statement mode is switched on for this call alone. The
    /// first failing statement raises, naming its number; later ones do not run.
    void ExecScript(const QString &script);

    /// The text escaped for a string literal of this connection (its character set and its
    /// NO_BACKSLASH_ESCAPES mode); without the quotes.
    QString EscapeString(const QString &text) const;
    /// EscapeString in single quotes.
    QString QuoteString(const QString &text) const;

    void StartTransaction();
    void Commit();
    void Rollback();
    /// The server's own answer: a transaction is open on this connection.
    bool InTransaction() const;

    // ---- For the data sets of this layer

    /// The MYSQL handle; opens the connection again first when it was given up.
    void *Handle();
    /// The MYSQL handle as it is (null when closed).
    void *RawHandle() const;
    /// Raises EMariaDBError with \a context and the handle's last error.
    [[noreturn]] void Raise(const QString &context) const;
    /// Raises when a data set streams a result on this connection (before any statement).
    void CheckIdle(const QString &context) const;
    /// A data set starts (\a owner non-null) or ends (null) reading a result row by row.
    /// \a detach is called when the connection closes under the stream: it must give the
    /// stream up (AbandonStream) and free its result while the handle still exists.
    void SetStreamOwner(const void *owner, std::function<void()> detach = {});
    const void *StreamOwner() const;
    /// Gives up a stream before its end without reading the rest: the socket is shut down
    /// and the connection opens again on its next use.
    void AbandonStream();
    /// Reads and frees every further result of the last statement (procedure calls end with
    /// one), so that the connection takes the next statement.
    void DiscardMoreResults();

    /// Text of the connection's character set as a QString.
    QString Decode(const char *data, qsizetype size) const;
    /// A QString in the connection's character set.
    QByteArray Encode(const QString &text) const;
    /// True when the connection's character set is UTF-8 (decoding needs no converter).
    bool IsUtf8() const;

    /// The server's number of this connection's session (its thread id, as KILL QUERY takes
    /// it); 0 when closed.
    unsigned long ThreadId() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
