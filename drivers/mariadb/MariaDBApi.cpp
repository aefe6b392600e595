/*
 * Wraps a MariaDB Connector/C handle and keeps its state in TImpl: the handle, the stream owner,
 * the reopen mark and the iconv converters. Open fills that state and picks the text coding from
 * the character set actually in use. Statements pass CheckIdle, then Handle, which may reconnect,
 * then Encode, and their results are drained before they return. A data set registers itself with
 * SetStreamOwner while it reads rows; AbandonStream cuts the socket and leaves the dead handle in
 * place until Handle, Ping, Open or Close replaces or frees it.
 */
#include "drivers/mariadb/MariaDBApi.h"

#include <mysql.h>

#include <iconv.h>

#include <cerrno>

namespace {

// iconv_open reports failure with this same value, so one comparison covers both "none opened" and
// "could not be opened".
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

/// Statement text for a message: long statements are cut, the rest of the message matters.
QString StatementForMessage(const QString &sql)
{
    // Line breaks and runs of blanks become single spaces first, so the limit of 300 counts what
    // is shown; a cut text has 303 characters with its dots.
    const QString t = sql.simplified();
    return t.size() > 300 ? t.left(300) + QStringLiteral("...") : t;
}

/// Converts with iconv, growing the output as needed; invalid input bytes are passed over
/// (a text that cannot be decoded must not end the export silently short, so the caller sees
/// replacement characters rather than nothing).
QByteArray Convert(iconv_t cd, const char *data, qsizetype size)
{
    QByteArray out;
    // Starts with room for four output bytes per input byte: 10 bytes of input get 56. The growth
    // branches below handle whatever exceeds that.
    out.resize(size * 4 + 16);
    char *in = const_cast<char *>(data);
    size_t inLeft = size_t(size);
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    // The converter is reused from call to call, so any shift state left by the previous text is
    // cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        // iconv has already moved its pointers past what it converted, so the loop goes on from
        // there. The write position is kept as an offset because resize may move the buffer.
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = size_t(out.size() - used);
        } else {
            // EILSEQ / EINVAL: skip one input byte, write a replacement mark.
            ++in;
            // Each pass consumes a byte, so the loop ends even on input that is invalid
            // throughout. Marks count bytes, not characters: a rejected three-byte UTF-8 character
            // whose bytes are skipped singly gives three marks.
            --inLeft;
            if (outLeft < 4) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
            }
            *dst++ = '?';
            --outLeft;
        }
    }
    // Cuts the unused room off; without this the result would carry bytes that were never written.
    out.resize(dst - out.data());
    return out;
}

} // namespace

struct TMariaDBConnection::TImpl
{
    // Owned here: set by Open once the login succeeded, freed by Close, null while closed.
    MYSQL *Mysql = nullptr;
    /// A stream was given up (socket shut down) or the link was lost: open again on next use.
    bool NeedsReopen = false;
    // Only compared with null in this class, never dereferenced; non-null means the connection is
    // busy.
    const void *StreamOwner = nullptr;
    std::function<void()> DetachStream;
    bool Utf8 = true;
    iconv_t Decoder = kNoConverter;
    iconv_t Encoder = kNoConverter;

    // Can be called repeatedly, as closed converters are replaced by the "none" value. It leaves
    // the coding at UTF-8, so Open must set Utf8 after it, not before.
    void ResetCodec()
    {
        if (Decoder != kNoConverter)
            iconv_close(Decoder);
        if (Encoder != kNoConverter)
            iconv_close(Encoder);
        Decoder = Encoder = kNoConverter;
        Utf8 = true;
    }

    // Reads the flags the client library kept from the server's last reply, without a round trip;
    // 0 when closed, so every flag test then answers false.
    unsigned ServerStatus() const
    {
        unsigned status = 0;
        if (Mysql)
            mariadb_get_infov(Mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
        return status;
    }
};

TMariaDBConnection::TMariaDBConnection() : d(std::make_unique<TImpl>()) {}

TMariaDBConnection::~TMariaDBConnection()
{
    try {
        Close();
    } catch (...) {
        // Closing never raises on its own; nothing to report from a destructor.
    }
    // Close leaves the converters alone, so they are released here.
    d->ResetCodec();
}

// ---- Opening and closing ----

void TMariaDBConnection::Open()
{
    // Reopening always starts a new session: a running stream is given up, and an open transaction
    // or session variables of the old one are gone.
    Close();
    const TMariaDBSettings &s = Settings;
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw EMariaDBError(
            QStringLiteral("Cannot create a MariaDB client handle (out of memory)"));
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    unsigned timeout = unsigned(s.ConnectTimeout > 0 ? s.ConnectTimeout : 30);
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Files on this machine are never sent to a server that asks for them.
    unsigned localInfile = 0;
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    const QByteArray charset =
        (s.Charset.trimmed().isEmpty() ? QStringLiteral("utf8mb4") : s.Charset.trimmed())
            .toLatin1();
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.constData());
    if (s.Compress)
        mysql_optionsv(m, MYSQL_OPT_COMPRESS, nullptr);
    const QByteArray host = s.Host.toUtf8();
    const QByteArray user = s.User.toUtf8();
    const QByteArray password = s.Password.toUtf8();
    const QByteArray database = s.Database.toUtf8();
    const int port = s.Port > 0 ? s.Port : 3306;
    // CLIENT_MULTI_RESULTS lets procedure calls return result sets. Several statements in one text
    // stay refused until ExecScript switches them on.
    if (!mysql_real_connect(m, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(),
                            unsigned(port), nullptr, CLIENT_MULTI_RESULTS)) {
        const QString message =
            QStringLiteral("Cannot connect to the MySQL server at %1:%2 as '%3': [%4] (%5) %6")
                .arg(s.Host).arg(port).arg(s.User, QString::fromUtf8(mysql_sqlstate(m)))
                .arg(mysql_errno(m)).arg(QString::fromUtf8(mysql_error(m)));
        // The state and code live in the handle, so they are copied before mysql_close frees it.
        const QString state = QString::fromUtf8(mysql_sqlstate(m));
        const int code = int(mysql_errno(m));
        mysql_close(m);
        throw EMariaDBError(message, state, code);
    }
    // From here the object owns the handle, which is why the converter failure below can clean up
    // with Close.
    d->Mysql = m;
    d->NeedsReopen = false;
    d->ResetCodec();
    const char *name = mysql_character_set_name(m);
    const QByteArray cs = QByteArray(name ? name : "").toLower();
    // Matches utf8, utf8mb3 and utf8mb4 alike; none of them needs a converter.
    d->Utf8 = cs.startsWith("utf8");
    if (!d->Utf8) {
        const MARIADB_CHARSET_INFO *info = mariadb_get_charset_by_name(cs.constData());
        QByteArray encoding = info && info->encoding ? QByteArray(info->encoding) : QByteArray();
        // ISO-8859-1 maps each byte 0 to 255 to the code point of the same number, so bytes of the
        // binary set survive a round trip through QString.
        if (encoding.isEmpty() || cs == "binary")
            encoding = "ISO-8859-1";
        // MySQL's latin1 is Windows code page 1252, not ISO 8859-1.
        if (cs == "latin1")
            encoding = "CP1252";
        d->Decoder = iconv_open("UTF-8", encoding.constData());
        d->Encoder = iconv_open(encoding.constData(), "UTF-8");
        if (d->Decoder == kNoConverter || d->Encoder == kNoConverter) {
            Close();
            throw EMariaDBError(QStringLiteral("The character set '%1' of the connection cannot "
                                               "be converted on this system (encoding %2)")
                                    .arg(QString::fromLatin1(cs), QString::fromLatin1(encoding)));
        }
    }
}

void TMariaDBConnection::Close()
{
    if (!d->Mysql)
        return;
    if (d->StreamOwner) {
        // Moved out before the call because the callback ends in SetStreamOwner or AbandonStream,
        // which reset DetachStream; a function run from that member would be destroyed while still
        // running.
        std::function<void()> detach = std::move(d->DetachStream);
        if (detach)
            detach();
        AbandonStream();
    }
    // Comes after the detach, since the stream's owner frees its result while the handle still
    // exists.
    mysql_close(d->Mysql);
    d->Mysql = nullptr;
    // With the mark cleared, a closed connection is not reopened by Handle, which raises instead.
    // The same holds after a reopening that failed, as Open closes first.
    d->NeedsReopen = false;
}

bool TMariaDBConnection::Connected() const
{
    // Stays true after AbandonStream, because the old handle is kept until the next use.
    return d->Mysql != nullptr;
}

void TMariaDBConnection::Ping()
{
    // A connection that was never opened, or was closed, is opened here too, unlike in Handle.
    if (!d->Mysql || d->NeedsReopen) {
        Open();
        return;
    }
    CheckIdle(QStringLiteral("Ping"));
    if (mysql_ping(d->Mysql) != 0)
        Open();
}

QString TMariaDBConnection::ServerVersionText() const
{
    return d->Mysql ? QString::fromUtf8(mysql_get_server_info(d->Mysql)) : QString();
}

QString TMariaDBConnection::CharsetName() const
{
    return d->Mysql ? QString::fromLatin1(mysql_character_set_name(d->Mysql)) : QString();
}

bool TMariaDBConnection::NoBackslashEscapes() const
{
    return (d->ServerStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

// ---- Statements ----

qint64 TMariaDBConnection::ExecSQL(const QString &sql)
{
    const QString context = QStringLiteral("Statement failed (%1)").arg(StatementForMessage(sql));
    CheckIdle(context);
    MYSQL *m = static_cast<MYSQL *>(Handle());
    // Encoded only after Handle, because a reopening there may change the character set and its
    // converters.
    const QByteArray bytes = Encode(sql);
    if (mysql_real_query(m, bytes.constData(), (unsigned long)bytes.size()) != 0)
        Raise(context);
    qint64 affected = 0;
    for (;;) {
        // A null result has two meanings: with a field count above zero the rows could not be
        // read, with zero the statement has none. Only the latter sets the count, so the last
        // result without rows decides what is returned.
        if (MYSQL_RES *res = mysql_store_result(m))
            mysql_free_result(res);
        else if (mysql_field_count(m) != 0)
            Raise(context);
        else
            affected = qint64(mysql_affected_rows(m));
        // Answers 0 for another result, -1 for none and above 0 for an error. The loop must reach
        // -1, or the client library refuses the next statement as out of sync.
        const int next = mysql_next_result(m);
        if (next > 0)
            Raise(context);
        if (next != 0)
            break;
    }
    return affected;
}

void TMariaDBConnection::ExecScript(const QString &script)
{
    CheckIdle(QStringLiteral("Script"));
    MYSQL *m = static_cast<MYSQL *>(Handle());
    if (mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
        Raise(QStringLiteral("Cannot switch multi-statement mode on"));
    int statement = 1;
    auto off = [&] {
        if (d->Mysql)
            mysql_set_server_option(d->Mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
    };
    const QByteArray bytes = Encode(script);
    try {
        if (mysql_real_query(m, bytes.constData(), (unsigned long)bytes.size()) != 0)
            Raise(QStringLiteral("Script failed at statement %1").arg(statement));
        for (;;) {
            if (MYSQL_RES *res = mysql_store_result(m))
                mysql_free_result(res);
            else if (mysql_field_count(m) != 0)
                Raise(QStringLiteral("Script failed at statement %1").arg(statement));
            const int next = mysql_next_result(m);
            // Counted before the check because mysql_next_result delivers the next statement's
            // error: if the second statement fails, 1 has become 2 and the message names 2.
            ++statement;
            if (next > 0)
                Raise(QStringLiteral("Script failed at statement %1").arg(statement));
            if (next != 0)
                break;
        }
    } catch (...) {
        // The exception already holds the error text, so this further command may overwrite the
        // handle's last error without loss.
        off();
        throw;
    }
    off();
}

QString TMariaDBConnection::EscapeString(const QString &text) const
{
    const QByteArray in = Encode(text);
    if (!d->Mysql || d->NeedsReopen) {
        // No connection to ask for its mode: quotes doubled and backslashes escaped is safe in
        // both modes (a backslash may then read as two, never as an escape).
        QString out = text;
        out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
        return out;
    }
    QByteArray out;
    // In the worst case each byte takes two, plus the closing zero the library writes: 10 bytes
    // need 21.
    out.resize(in.size() * 2 + 1);
    const unsigned long n = mysql_real_escape_string(d->Mysql, out.data(), in.constData(),
                                                     (unsigned long)in.size());
    if (n == (unsigned long)-1)
        throw EMariaDBError(QStringLiteral("A text cannot be written as a string literal in the "
                                           "connection's character set"));
    // Turned back into a QString because the finished statement is encoded as a whole when it is
    // sent.
    return Decode(out.constData(), qsizetype(n));
}

QString TMariaDBConnection::QuoteString(const QString &text) const
{
    return u'\'' + EscapeString(text) + u'\'';
}

// ---- Transactions ----

void TMariaDBConnection::StartTransaction()
{
    ExecSQL(QStringLiteral("START TRANSACTION"));
}

void TMariaDBConnection::Commit()
{
    ExecSQL(QStringLiteral("COMMIT"));
}

void TMariaDBConnection::Rollback()
{
    ExecSQL(QStringLiteral("ROLLBACK"));
}

bool TMariaDBConnection::InTransaction() const
{
    // After an abandoned stream the kept status flags describe a session that is being dropped, so
    // they are not consulted.
    return !d->NeedsReopen && (d->ServerStatus() & SERVER_STATUS_IN_TRANS) != 0;
}

// ---- For the data sets ----

void *TMariaDBConnection::Handle()
{
    // The reopening comes before the null check, so an abandoned connection recovers while a
    // closed one raises.
    if (d->NeedsReopen)
        Open();
    if (!d->Mysql)
        throw EMariaDBError(QStringLiteral("The MySQL connection is not open"));
    return d->Mysql;
}

void *TMariaDBConnection::RawHandle() const
{
    return d->Mysql;
}

// Reads the handle's last error, so call it before any other client call on the handle replaces
// that error.
void TMariaDBConnection::Raise(const QString &context) const
{
    MYSQL *m = d->Mysql;
    if (!m)
        throw EMariaDBError(context + QStringLiteral(": the connection is not open"));
    const QString state = QString::fromUtf8(mysql_sqlstate(m));
    const int code = int(mysql_errno(m));
    throw EMariaDBError(QStringLiteral("%1: [%2] (%3) %4")
                            .arg(context, state).arg(code)
                            .arg(QString::fromUtf8(mysql_error(m))),
                        state, code);
}

void TMariaDBConnection::CheckIdle(const QString &context) const
{
    if (d->StreamOwner)
        throw EMariaDBError(QStringLiteral("%1: the connection is still reading the rows of "
                                           "another statement; close that data set first")
                                .arg(context));
}

void TMariaDBConnection::SetStreamOwner(const void *owner, std::function<void()> detach)
{
    d->StreamOwner = owner;
    // Ending a stream also drops the callback and whatever it captured, even if one was passed
    // along with a null owner.
    d->DetachStream = owner ? std::move(detach) : std::function<void()>();
}

const void *TMariaDBConnection::StreamOwner() const
{
    return d->StreamOwner;
}

void TMariaDBConnection::AbandonStream()
{
    // Cleared before anything else, so that a following Close does not call the detach callback
    // again.
    d->StreamOwner = nullptr;
    d->DetachStream = nullptr;
    if (!d->Mysql)
        return;
    // Shutting the socket down makes the client library's skip of the remaining rows end at
    // once instead of reading them all.
    mariadb_cancel(d->Mysql);
    // The handle is only marked, not closed: the data set still has to free its result or
    // statement against it, and the next Open closes it.
    d->NeedsReopen = true;
}

void TMariaDBConnection::DiscardMoreResults()
{
    MYSQL *m = d->Mysql;
    // An abandoned connection has nothing left to read; its results went with the socket.
    if (!m || d->NeedsReopen)
        return;
    while (mysql_more_results(m)) {
        if (mysql_next_result(m) > 0)
            Raise(QStringLiteral("Reading the further results of a statement"));
        if (MYSQL_RES *res = mysql_store_result(m))
            mysql_free_result(res);
    }
}

QString TMariaDBConnection::Decode(const char *data, qsizetype size) const
{
    // Also taken when no converter exists, so text is then read as UTF-8; malformed bytes become
    // replacement characters.
    if (d->Utf8 || d->Decoder == kNoConverter)
        return QString::fromUtf8(data, size);
    const QByteArray utf8 = Convert(d->Decoder, data, size);
    return QString::fromUtf8(utf8);
}

QByteArray TMariaDBConnection::Encode(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    if (d->Utf8 || d->Encoder == kNoConverter)
        return utf8;
    return Convert(d->Encoder, utf8.constData(), utf8.size());
}

bool TMariaDBConnection::IsUtf8() const
{
    return d->Utf8;
}

unsigned long TMariaDBConnection::ThreadId() const
{
    // 0 also after an abandoned stream, because the old number belongs to a session that is no
    // longer used; the data set's Cancel does nothing for 0.
    return d->Mysql && !d->NeedsReopen ? mysql_thread_id(d->Mysql) : 0;
}
