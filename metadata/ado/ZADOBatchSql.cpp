/*
 * Cuts a script into statements at its GO lines and runs them in order, adding up the affected
 * rows; a separate part turns field values into literals by their data type. ExecSQL checks the
 * connection and calls RunStatements, which fills a text buffer from Sql and then from the stream,
 * and hands each finished statement to RunOne. RunOne removes generated headers, lets the handlers
 * step in, and sends the statement to Executor or else to an ODBC dataset. The last count is
 * carried from one statement to the next.
 */
#include "metadata/ado/ZADOBatchSql.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"
#include "core/sql/uTokenizer.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "metadata/MetaTextFunx.h"

#include <QIODevice>
#include <QStringDecoder>

#include <sql.h>

#include <charconv>

namespace Meta {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The token kind counts as well as the text: a GO marked as quoted or as a comment is not a
// separator.
bool IsGo(const TToken *t)
{
    return !t->HasKind(tokEnd) && !t->HasKind(tokQuoted) && !t->HasKind(tokComment)
           && t->Text().compare(u"GO", Qt::CaseInsensitive) == 0;
}

/// Where the statement that starts at \a from ends: the index of a "GO" that stands alone on
/// its line, and the index just after it. False when the text holds no such GO.
bool FindSeparator(const QString &text, qsizetype from, qsizetype &goAt, qsizetype &after)
{
    TMSSQLTokenizer tokenizer(false, false);
    tokenizer.SetText(text.mid(from));
    bool lineStart = true;   // nothing but blanks before the token on its line
    for (const TToken *t = tokenizer.Token(); !t->HasKind(tokEnd); t = tokenizer.NextToken()) {
        const bool startsLine = lineStart || t->Blanks().contains(u'\n');
        // A line comment takes its line break along: what follows starts a line.
        lineStart = t->Text().endsWith(u'\n');
        if (!startsLine || !IsGo(t))
            continue;
        // GO must end its line as well: in "GO 5" the next token has no line break before it, so
        // the scan goes on.
        const TToken *next = tokenizer.PeekToken();
        if (next->HasKind(tokEnd) || next->Blanks().contains(u'\n')) {
            // Position counts from 1 within the text cut at from. In "SELECT 1\r\nGO\r\n" the GO
            // has position 11, so with from 0 goAt is 10 and after is 12.
            goAt = from + t->Position() - 1;
            after = goAt + t->Text().size();
            return true;
        }
    }
    return false;
}

/// Nothing but blanks and comments.
bool OnlyComments(const QString &text)
{
    TMSSQLTokenizer tokenizer(false, false);
    tokenizer.SetText(text);
    for (const TToken *t = tokenizer.Token(); !t->HasKind(tokEnd); t = tokenizer.NextToken())
        if (!t->HasKind(tokComment))
            return false;
    return true;
}

QString TrimRightBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    return text.left(end);
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, with a
// decimal point whatever the locale: 0.1 gives "0.1".
QString ShortestDouble(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Only single quotes are changed: it's becomes 'it''s'. Backslashes stay, unlike in
// EscapeMySQLString.
QString QuotedText(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    // Text outside ASCII as a national literal: a plain one would pass through the server's
    // code page and lose what it cannot hold.
    return (ascii ? QStringLiteral("'") : QStringLiteral("N'"))
           + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

bool IsSqlServerConnection(TODBCConnection &connection)
{
    QString dbms;
    return connection.TryGetInfoText(SQL_DBMS_NAME, dbms)
           && dbms.contains(u"SQL Server", Qt::CaseInsensitive);
}

TZADOBatchSql::TZADOBatchSql() : ServerCheck(IsSqlServerConnection) {}
TZADOBatchSql::~TZADOBatchSql() = default;

void TZADOBatchSql::ExecSQL()
{
    if (!m_connection && !Executor)
        throw EBatchSqlError(QStringLiteral("Connection component not defined."));
    if (OnBeforeExecute)
        OnBeforeExecute(this);
    // Tested after OnBeforeExecute, so a handler can still open the connection.
    if (!Executor && !m_connection->Connected())
        throw EBatchSqlError(QStringLiteral("The connection of the script is not open."));
    // If this throws, the count of the earlier run stays and OnAfterExecute is not called.
    m_rowsAffected = RunStatements();
    if (OnAfterExecute)
        OnAfterExecute(this);
}

qint64 TZADOBatchSql::RunStatements()
{
    if (!Executor && (!ServerCheck || !ServerCheck(*m_connection))) {
        QString dbms;
        m_connection->TryGetInfoText(SQL_DBMS_NAME, dbms);
        throw EBatchSqlError(QStringLiteral("Scripts run only on SQL Server; this connection is "
                                            "to '%1'.").arg(dbms));
    }
    QString buffer = Sql.join(kLineBreak);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Appends one slice to the buffer; false means that nothing more was read. At least 1 byte is
    // asked for, even when SliceBytes is zero or negative.
    auto more = [&] {
        if (!SqlStream || SqlStream->atEnd())
            return false;
        // The decoder keeps a character cut by the slice for the next one.
        const QByteArray slice = SqlStream->read(qMax<qint64>(1, SliceBytes));
        buffer += decoder.decode(slice);
        return !slice.isEmpty();
    };
    // Without this break the stream's first line would be glued to the last line of Sql: a closing
    // GO and a following SELECT would read GOSELECT.
    if (SqlStream && !buffer.isEmpty())
        buffer += kLineBreak;
    qint64 res = 0, total = 0;
    for (;;) {
        qsizetype goAt = -1, after = -1;
        // Each pass scans the buffer from its start again, since a slice can end inside a quoted
        // text or comment and a later GO must be read in that context.
        if (!FindSeparator(buffer, 0, goAt, after)) {
            if (more())
                continue;
            if (!buffer.trimmed().isEmpty())
                RunOne(buffer, res, total);
            break;
        }
        // A GO that ends the text read so far is no separator yet: the next slice may go on
        // with the rest of a longer word (GOAL, GOTO) or of its line.
        if (buffer.indexOf(u'\n', after) < 0 && more())
            continue;
        const QString statement = buffer.left(goAt);
        buffer.remove(0, after);   // the consumed part is dropped
        RunOne(statement, res, total);
    }
    return total;
}

void TZADOBatchSql::RunOne(const QString &text, qint64 &res, qint64 &total)
{
    // A piece without real tokens, such as the one between two GO lines in a row, raises no events
    // and is not sent.
    if (OnlyComments(text))
        return;
    // This text is what gets executed, with any leading blanks still on it; the handlers see it
    // trimmed on both sides.
    const QString statement = RemoveGeneratedHeader(TrimRightBlanks(text));
    try {
        bool skip = false;
        const QString trimmed = statement.trimmed();
        if (OnBeforeStatementExec)
            OnBeforeStatementExec(this, trimmed, skip, res);
        if (!skip && Executor) {
            res = qMax<qint64>(0, Executor(statement));
        } else if (!skip) {
            TODBCDataSet ds(*m_connection);
            ds.SetSQL(statement);
            res = qMax<qint64>(0, ds.ExecSQL());
        }
        total += res;
        if (OnAfterStatementExec)
            OnAfterStatementExec(this, trimmed, res);
    } catch (const EDatabaseError &e) {
        // Database errors thrown by the two statement handlers above arrive here too. Without
        // OnStatementError stop stays true and the original exception goes on to the caller; with
        // false RunOne returns normally and the script continues.
        bool stop = true;
        if (OnStatementError)
            OnStatementError(this, e, stop);
        if (stop)
            throw;
    } catch (const Exception &e) {
        if (e.Message() != u"BLOB file error.")
            throw;
        bool stop = true;
        if (OnStatementError)
            OnStatementError(this, e, stop);
        if (stop)
            throw;
    }
}

QString RemoveGeneratedHeader(const QString &statement)
{
    // Each round removes one header and everything before it. The rounds come to an end because
    // one that restarts has cut at least the definition line.
    QString s = statement;
    for (;;) {
        // A prefix of s, so positions in head hold in s too. The limit covers only the search for
        // the definition line; the skipping after it reads s itself.
        const QString head = s.left(500);
        qsizetype pos = 0;
        bool restart = false;
        while (true) {
            const qsizetype lf = head.indexOf(u'\n', pos);
            if (lf < 0)
                return s;   // text after the last LF is no line
            const QString line = head.mid(pos, lf - pos).trimmed();
            pos = lf + 1;
            if (line.startsWith(u"-- Definition for")) {
                // Skip the empty and "--" lines that follow; cut before the first other line.
                qsizetype cut = pos;
                QString next;
                for (;;) {
                    const qsizetype nlf = s.indexOf(u'\n', cut);
                    next = (nlf < 0 ? s.mid(cut) : s.mid(cut, nlf - cut)).trimmed();
                    if (nlf < 0 || !(next.isEmpty() || next == u"--"))
                        break;
                    cut = nlf + 1;
                }
                // For "-- Definition for a\n--\n\nCREATE" the cut stops at CREATE and the work is
                // done; another "--" line with text there starts a new round.
                s.remove(0, cut);
                restart = next.startsWith(u"--");
                break;
            }
            if (!line.isEmpty() && !line.startsWith(u"--"))
                return s;
        }
        if (!restart)
            return s;
    }
}

QString BlobToHexLiteral(const QByteArray &bytes)
{
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

// The field must not be a null pointer here, unlike in FieldToMySQLLiteral. NULL is answered
// first, so no branch converts a missing value.
QString FieldToMSSQLLiteral(TField *field)
{
    if (field->IsNull())
        return QStringLiteral("NULL");
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return QString::number(field->AsLargeInt());
    case ftFloat: case ftCurrency: case ftExtended:
        return ShortestDouble(field->AsFloat());
    case ftBCD: case ftFMTBcd:
        return BcdToPlainText(field->AsBCD());
    case ftBoolean:
        return field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftDate:
        // The form without dashes is read as year, month, day whatever the session's date format.
        return u'\'' + field->AsDateTime().toString(QStringLiteral("yyyyMMdd")) + u'\'';
    case ftTime:
        return u'\'' + field->AsDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u'\'';
    case ftDateTime: case ftTimeStamp: {
        const QDateTime dt = field->AsDateTime();
        QString s = dt.toString(QStringLiteral("yyyyMMdd"));
        QString time = dt.toString(QStringLiteral("HH:mm:ss.zzz"));
        // Midnight leaves the date alone, and full seconds lose their ".000": 2024-01-02 03:04:05
        // becomes '20240102 03:04:05', with 250 milliseconds '20240102 03:04:05.250'.
        if (time != u"00:00:00.000") {
            if (time.endsWith(u".000"))
                time.chop(4);
            s += u' ' + time;
        }
        return u'\'' + s + u'\'';
    }
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
        // An empty value is the empty binary literal "0x", never an empty text.
        return BlobToHexLiteral(field->AsBytes());
    default:
        return QuotedText(TrimRightBlanks(field->AsString()));
    }
}

QString FieldToMySQLLiteral(TField *field)
{
    if (!field)
        return QString();
    if (field->IsNull())
        return QStringLiteral("NULL");
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return QString::number(field->AsLargeInt());
    case ftBoolean:
        return field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftFloat: case ftCurrency: case ftExtended: {
        const double v = field->AsFloat();
        if (v == double(qint64(v)) && std::abs(v) < 9.2e18)
            return QString::number(qint64(v));
        return ShortestDouble(v);
    }
    case ftBCD: case ftFMTBcd:
        // Every digit: a decimal must not pass through a double.
        return BcdToPlainText(field->AsBCD());
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
        const QDateTime dt = field->AsDateTime();
        // Quoted: an unquoted 2024-01-02 is arithmetic to the server.
        if (field->DataType == ftTime)
            return u'\'' + dt.toString(QStringLiteral("HH:mm:ss")) + u'\'';
        if (field->DataType == ftDate || dt.time() == QTime(0, 0))
            return u'\'' + dt.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
        return u'\'' + dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    }
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
        // Swaps the leading "0x" for X' and closes the quote: "0x0AFF" becomes X'0AFF'.
        return BlobToHexLiteral(field->AsBytes()).replace(0, 2, QStringLiteral("X'")) + u'\'';
    default:
        // Trailing blanks are kept here, while the SQL Server literal drops them.
        return EscapeMySQLString(field->AsString(), true);
    }
}

} // namespace Meta
