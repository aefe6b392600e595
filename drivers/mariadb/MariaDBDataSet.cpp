#include "drivers/mariadb/MariaDBDataSet.h"

#include "core/meta/Bcd.h"
#include "core/meta/ValueParsers.h"
#include "core/sql/SQLParameters.h"
#include "drivers/mariadb/MariaDBApi.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace {

/// What Cancel needs of a running statement, shared with the thread that sends the kill (it
/// may outlive the data set). Running is cleared under the lock, so a kill sent while the
/// lock is held can only reach this data set's own statement.
struct TCancelTarget
{
    std::mutex Lock;
    bool Running = false;
    unsigned long ThreadId = 0;
    TMariaDBSettings Settings;
};

/// How a column's text is read.
enum TValueKind { vkInt, vkUInt, vkReal, vkDecimal, vkDate, vkDateTime, vkTime, vkBit, vkText,
                  vkBytes };

constexpr unsigned kBinaryCharset = 63;
/// Rows read to finish a stream that is closed early before it is cut off instead.
constexpr int kRowsReadAtClose = 64;

TValueKind KindOf(int type, unsigned flags, unsigned charsetNr)
{
    const bool binary = charsetNr == kBinaryCharset;
    switch (type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_INT24: case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_YEAR:
        return (flags & UNSIGNED_FLAG) ? vkUInt : vkInt;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE:
        return vkReal;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
        return vkDecimal;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE:
        return vkDate;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_DATETIME2: case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return vkDateTime;
    case MYSQL_TYPE_TIME: case MYSQL_TYPE_TIME2:
        return vkTime;
    case MYSQL_TYPE_BIT:
        return vkBit;
    case MYSQL_TYPE_GEOMETRY:
        return vkBytes;
    default:
        return binary ? vkBytes : vkText;
    }
}

/// Digits of a DECIMAL column from its display length: sign and point take a place each.
int DecimalPrecision(unsigned flags, qint64 length, int decimals)
{
    const qint64 p = length - (decimals > 0 ? 1 : 0) - ((flags & UNSIGNED_FLAG) ? 0 : 1);
    return int(std::clamp<qint64>(p, 1, 65));
}

/// BIT values arrive as their bytes, most significant first.
quint64 BitValue(const char *p, qsizetype n)
{
    quint64 v = 0;
    for (qsizetype i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

/// The all-zero date or date-time ("0000-00-00", "0000-00-00 00:00:00.000"): every digit 0.
bool IsZeroDate(const char *p, qsizetype n)
{
    bool digit = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c >= '1' && c <= '9')
            return false;
        digit = digit || c == '0';
    }
    return digit;
}

/// Whether the date of \a t exists and its time is one of a day (what QDate and QTime take).
bool IsValidDate(const TTimeStamp &t)
{
    return QDate::isValid(t.Year, t.Month, t.Day) && unsigned(t.Hour) <= 23
           && unsigned(t.Minute) <= 59 && unsigned(t.Second) <= 59
           && unsigned(t.Microsecond) <= 999999;
}

bool IsAscii(QByteArrayView text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

/// \a v in at least \a width digits, zeros in front.
char *PutDigits(char *q, unsigned long v, int width)
{
    char buf[24];
    const char *end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    for (qsizetype pad = width - (end - buf); pad > 0; --pad)
        *q++ = '0';
    std::memcpy(q, buf, size_t(end - buf));
    return q + (end - buf);
}

/// Room the text of a number, date or time of a bound result needs.
constexpr int kFixedTextRoom = 64;
/// Bytes of a variable-length value that come with its row in the binary protocol.
constexpr qsizetype kShortValue = 256;

/// A date, time or date-time as the server's text protocol writes it: "yyyy-mm-dd",
/// "[-]hh:mm:ss", "yyyy-mm-dd hh:mm:ss", with \a decimals digits of the fraction (0 to 6).
qsizetype PutTimeText(char *out, const MYSQL_TIME &t, TValueKind kind, int decimals)
{
    char *q = out;
    if (kind == vkTime) {
        if (t.neg)
            *q++ = '-';
        q = PutDigits(q, (unsigned long)t.day * 24 + t.hour, 2);
    } else {
        q = PutDigits(q, t.year, 4);
        *q++ = '-';
        q = PutDigits(q, t.month, 2);
        *q++ = '-';
        q = PutDigits(q, t.day, 2);
        if (kind == vkDate)
            return q - out;
        *q++ = ' ';
        q = PutDigits(q, t.hour, 2);
    }
    *q++ = ':';
    q = PutDigits(q, t.minute, 2);
    *q++ = ':';
    q = PutDigits(q, t.second, 2);
    if (decimals > 0) {
        char fraction[24];
        PutDigits(fraction, t.second_part % 1000000, 6);
        *q++ = '.';
        std::memcpy(q, fraction, size_t(decimals));
        q += decimals;
    }
    return q - out;
}

/// Whether \a sql reads rows as its first word says (SELECT, WITH), after blanks and
/// comments.
bool ReadsRows(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && sql.at(i).isSpace())
            ++i;
        if (sql.mid(i, 2) == u"--" || sql.mid(i, 1) == u"#") {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == u"/*" && sql.mid(i, 3) != u"/*!") {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else {
            break;
        }
    }
    for (const QLatin1StringView word : {QLatin1StringView("SELECT"), QLatin1StringView("WITH")}) {
        const qsizetype after = i + word.size();
        if (QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0
            && (after >= n || sql.at(after).isSpace() || sql.at(after) == u'('))
            return true;
    }
    return false;
}

/// Storage of one bound parameter until the statement has run.
struct TBoundParam
{
    enum_field_types Type = MYSQL_TYPE_NULL;
    QByteArray Data;
    bool Unsigned = false;
    MYSQL_TIME Time{};
};

TBoundParam MakeParam(const TParam &p, const TMariaDBConnection &c)
{
    TBoundParam b;
    const QVariant &v = p.Value;
    if (v.isNull() || !v.isValid())
        return b;
    TFieldType t = p.DataType;
    if (t == ftUnknown) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar:
        case QMetaType::UChar: case QMetaType::UShort: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::Long:
            t = ftLargeint; break;
        case QMetaType::ULongLong: case QMetaType::ULong: t = ftLongWord; break;
        case QMetaType::Double: case QMetaType::Float: t = ftFloat; break;
        case QMetaType::Bool: t = ftBoolean; break;
        case QMetaType::QDate: t = ftDate; break;
        case QMetaType::QTime: t = ftTime; break;
        case QMetaType::QDateTime: t = ftDateTime; break;
        case QMetaType::QByteArray: t = ftBlob; break;
        default: t = ftString; break;
        }
    }
    auto put = [&](enum_field_types type, const void *data, int size) {
        b.Type = type;
        b.Data = QByteArray(static_cast<const char *>(data), size);
    };
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftByte: case ftLargeint:
    case ftAutoInc: {
        const qint64 x = v.toLongLong();
        put(MYSQL_TYPE_LONGLONG, &x, sizeof x);
        break;
    }
    case ftLongWord: {
        const quint64 x = v.toULongLong();
        put(MYSQL_TYPE_LONGLONG, &x, sizeof x);
        b.Unsigned = true;
        break;
    }
    case ftFloat: case ftCurrency: case ftExtended: {
        const double x = v.toDouble();
        put(MYSQL_TYPE_DOUBLE, &x, sizeof x);
        break;
    }
    case ftBoolean: {
        const signed char x = v.toBool() ? 1 : 0;
        put(MYSQL_TYPE_TINY, &x, sizeof x);
        break;
    }
    case ftBCD: case ftFMTBcd: {
        TBcd bcd;
        const QString text = v.toString();
        if (!TryStrToBcd(text, bcd))
            throw EDataSetError(QStringLiteral("Value '%1' of parameter '%2' is not a decimal "
                                               "number").arg(text, p.Name));
        b.Type = MYSQL_TYPE_NEWDECIMAL;
        b.Data = BcdToPlainText(bcd).toLatin1();
        break;
    }
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
        const QDateTime dt = v.typeId() == QMetaType::QDate
                                 ? QDateTime(v.toDate(), QTime(0, 0), Qt::UTC)
                             : v.typeId() == QMetaType::QTime
                                 ? QDateTime(ZeroDate(), v.toTime(), Qt::UTC)
                                 : v.toDateTime();
        MYSQL_TIME &x = b.Time;
        if (t != ftTime) {
            x.year = unsigned(dt.date().year());
            x.month = unsigned(dt.date().month());
            x.day = unsigned(dt.date().day());
        }
        if (t != ftDate) {
            x.hour = unsigned(dt.time().hour());
            x.minute = unsigned(dt.time().minute());
            x.second = unsigned(dt.time().second());
            x.second_part = (unsigned long)(dt.time().msec()) * 1000UL;
        }
        x.time_type = t == ftDate   ? MYSQL_TIMESTAMP_DATE
                      : t == ftTime ? MYSQL_TIMESTAMP_TIME
                                    : MYSQL_TIMESTAMP_DATETIME;
        b.Type = t == ftDate ? MYSQL_TYPE_DATE : t == ftTime ? MYSQL_TYPE_TIME
                                                             : MYSQL_TYPE_DATETIME;
        break;
    }
    case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: case ftTypedBinary:
        b.Type = MYSQL_TYPE_BLOB;
        b.Data = v.toByteArray();
        break;
    default:
        b.Type = MYSQL_TYPE_STRING;
        b.Data = c.Encode(v.toString());
        break;
    }
    return b;
}

} // namespace

TFieldType MapMariaDBColumnType(int type, unsigned flags, unsigned charsetNr, qint64 length,
                                int decimals)
{
    const bool binary = charsetNr == kBinaryCharset;
    const bool isUnsigned = (flags & UNSIGNED_FLAG) != 0;
    switch (type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_YEAR: return ftSmallint;
    case MYSQL_TYPE_SHORT: return isUnsigned ? ftInteger : ftSmallint;
    case MYSQL_TYPE_INT24: return ftInteger;
    case MYSQL_TYPE_LONG: return isUnsigned ? ftLargeint : ftInteger;
    // Unsigned 64-bit values may not fit a signed integer: exact decimal keeps them.
    case MYSQL_TYPE_LONGLONG: return isUnsigned ? ftFMTBcd : ftLargeint;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
        return DecimalPrecision(flags, length, decimals) <= 18 && decimals <= 4 ? ftBCD
                                                                                 : ftFMTBcd;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: return ftFloat;
    case MYSQL_TYPE_BIT: return length == 1 ? ftBoolean : ftLargeint;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: return ftDate;
    case MYSQL_TYPE_TIME: case MYSQL_TYPE_TIME2: return ftTime;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_DATETIME2: case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return ftDateTime;
    case MYSQL_TYPE_NULL: return ftString;
    case MYSQL_TYPE_STRING:
        if (binary)
            return ftBytes;
        return (flags & (ENUM_FLAG | SET_FLAG)) ? ftString : ftFixedChar;
    case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR:
        return binary ? ftVarBytes : ftString;
    case MYSQL_TYPE_ENUM: case MYSQL_TYPE_SET: return ftString;
    case MYSQL_TYPE_GEOMETRY: return ftBlob;
    default:   // the BLOB and TEXT kinds, JSON
        return binary ? ftBlob : ftMemo;
    }
}

// ---------------------------------------------------------------------------------------------

/// Reads the rows of a streamed text result on a thread of its own, a block of rows ahead of
/// the one who uses them: the server, the reading and the use of the rows run side by side.
/// While it runs, nothing else touches the connection (the data set owns its stream).
class TRowReader
{
public:
    /// The rows of one block, one value after the other.
    struct TBlock
    {
        /// The values' bytes: Used of them taken; grown, never shrunk, so a block's buffer
        /// is allocated a few times per result, not per value.
        std::vector<char> Bytes;
        qsizetype Used = 0;
        std::vector<qint64> Offsets;           ///< per value: where it starts, -1 for NULL
        std::vector<unsigned long> Lengths;
        size_t Rows = 0;
        size_t Next = 0;                        ///< the next row to hand out

        /// Room for a value of up to \a n bytes at the end; Put takes it.
        char *Room(qsizetype n)
        {
            if (Used + n > qsizetype(Bytes.size()))
                Bytes.resize(size_t(std::max(Used + n, 2 * Used + 4096)));
            return Bytes.data() + Used;
        }
        /// Takes the \a n bytes written at Room as the next value.
        void Put(qsizetype n)
        {
            Offsets.push_back(Used);
            Lengths.push_back((unsigned long)n);
            Used += n;
        }
        void Put(const char *p, qsizetype n)
        {
            std::memcpy(Room(n), p, size_t(n));
            Put(n);
        }
        void PutNull()
        {
            Offsets.push_back(-1);
            Lengths.push_back(0);
        }
    };
    /// Why reading stopped early.
    struct TFailure
    {
        int Code = 0;
        QByteArray State, Text;
    };
    /// Appends the next row's values to the block; false after the last row or when reading
    /// failed (the failure filled in).
    using TReadRow = std::function<bool(TBlock &, TFailure &)>;

    explicit TRowReader(TReadRow readRow) : m_readRow(std::move(readRow))
    {
        for (auto &b : m_blocks) {
            b = std::make_unique<TBlock>();
            m_free.push_back(b.get());
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~TRowReader() { Stop(); }
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    /// Gives \a done back and answers the next block, nullptr after the last row (or when
    /// reading failed: Failed()).
    TBlock *Take(TBlock *done)
    {
        std::unique_lock lock(m_mutex);
        if (done) {
            m_free.push_back(done);
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_end; });
        if (m_ready.empty())
            return nullptr;
        TBlock *b = m_ready.front();
        m_ready.pop_front();
        return b;
    }
    /// Stops reading ahead (after the row being read, if any).
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    /// Whether the result was read to its end or reading it failed (after Stop or a nullptr
    /// from Take).
    bool AtEnd() const { return m_end; }
    bool Failed() const { return m_failure.Code != 0; }
    int ErrorCode() const { return m_failure.Code; }
    const QByteArray &ErrorState() const { return m_failure.State; }
    const QByteArray &ErrorText() const { return m_failure.Text; }

private:
    static constexpr size_t kRowsPerBlock = 4096;
    static constexpr qsizetype kBytesPerBlock = 1024 * 1024;

    void Run()
    {
        for (;;) {
            TBlock *b = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
                if (m_stop)
                    return;
                b = m_free.front();
                m_free.pop_front();
            }
            b->Used = 0;
            b->Offsets.clear();
            b->Lengths.clear();
            b->Rows = b->Next = 0;
            bool end = false;
            while (b->Rows < kRowsPerBlock && b->Used < kBytesPerBlock) {
                if (!m_readRow(*b, m_failure)) {
                    end = true;
                    break;
                }
                ++b->Rows;
            }
            std::lock_guard lock(m_mutex);
            if (b->Rows > 0)
                m_ready.push_back(b);
            else
                m_free.push_back(b);
            m_end = end;
            m_changed.notify_all();
            if (end)
                return;
        }
    }

    TReadRow m_readRow;
    std::unique_ptr<TBlock> m_blocks[4];
    std::deque<TBlock *> m_free, m_ready;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_end = false;   // written under the mutex; read after the thread ended or under it
    TFailure m_failure;   // written by the reader; read after it ended
    std::thread m_thread;
};

/// Why a statement's fetch failed: the statement's error, else the connection's (a query
/// killed mid-stream is reported on the connection), never "no error".
TRowReader::TFailure StatementFailure(MYSQL_STMT *stmt, MYSQL *connection)
{
    if (mysql_stmt_errno(stmt) != 0)
        return {int(mysql_stmt_errno(stmt)), mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt)};
    if (mysql_errno(connection) != 0)
        return {int(mysql_errno(connection)), mysql_sqlstate(connection),
                mysql_error(connection)};
    return {int(CR_UNKNOWN_ERROR), "HY000", "the server ended the rows with an error"};
}

struct TMariaDBDataSet::TImpl
{
    struct TColumn
    {
        QString Name;
        TValueKind Kind = vkText;
        bool Variable = false;   ///< prepared statements: read with mysql_stmt_fetch_column
        bool SingleFloat = false;
        bool ZeroFill = false;   ///< integers the server writes with leading zeros
        int Decimals = 0;        ///< fraction digits of a time's text
    };
    std::vector<TColumn> Columns;

    MYSQL_RES *Result = nullptr;
    MYSQL_STMT *Stmt = nullptr;
    /// Streamed text results: the rows read ahead, and the block of the current row.
    std::unique_ptr<TRowReader> Reader;
    TRowReader::TBlock *Block = nullptr;
    bool Streaming = false;   ///< this data set owns the connection's stream
    bool Done = true;

    // The current row: pointer (null for NULL) and length of each value.
    std::vector<const char *> Values;
    std::vector<unsigned long> Lengths;

    // Prepared statements: result binding and the text of each value of the current row.
    std::vector<MYSQL_BIND> Binds;
    std::vector<unsigned long> BindLengths;
    std::vector<my_bool> BindNulls;
    std::vector<my_bool> BindErrors;
    std::vector<QByteArray> Buffers;   ///< fixed-size binary values; short variable ones
    std::vector<MYSQL_TIME> Times;
    std::vector<QByteArray> Texts;

    std::shared_ptr<TCancelTarget> Cancel = std::make_shared<TCancelTarget>();

    /// Parameter names in the order of the "?" markers, and the statement text with them.
    QStringList ParamNames;
    QString StatementText;

    /// The text of bound value \a i of the fetched row as the text protocol sends it,
    /// written at \a out (kFixedTextRoom bytes): its length, or -1 for a value of variable
    /// length (read with FetchColumn or from its buffer).
    qsizetype FixedText(size_t i, char *out) const
    {
        const TColumn &c = Columns[i];
        if (c.Variable)
            return -1;
        const char *const value = Buffers[i].constData();
        switch (c.Kind) {
        case vkInt: {
            qint64 v;
            std::memcpy(&v, value, sizeof v);
            return std::to_chars(out, out + kFixedTextRoom, v).ptr - out;
        }
        case vkUInt: {
            quint64 v;
            std::memcpy(&v, value, sizeof v);
            return std::to_chars(out, out + kFixedTextRoom, v).ptr - out;
        }
        case vkReal:
            if (c.SingleFloat) {
                float v;
                std::memcpy(&v, value, sizeof v);
                return std::to_chars(out, out + kFixedTextRoom, v).ptr - out;   // shortest
            } else {
                double v;
                std::memcpy(&v, value, sizeof v);
                return std::to_chars(out, out + kFixedTextRoom, v).ptr - out;
            }
        case vkDate: case vkDateTime: case vkTime:
            return PutTimeText(out, Times[i], c.Kind, c.Kind == vkDate ? 0 : c.Decimals);
        default:
            return -1;
        }
    }
    /// Reads the whole of variable value \a i (\a size bytes) into \a out.
    bool FetchColumn(size_t i, char *out, qsizetype size)
    {
        MYSQL_BIND b;
        std::memset(&b, 0, sizeof b);
        b.buffer_type = Binds[i].buffer_type;
        b.buffer = out;
        b.buffer_length = (unsigned long)size;
        unsigned long length = 0;
        b.length = &length;
        return mysql_stmt_fetch_column(Stmt, &b, unsigned(i), 0) == 0;
    }
};

TMariaDBDataSet::TMariaDBDataSet(TMariaDBConnection &connection)
    : m_connection(connection), d(std::make_unique<TImpl>())
{
}

TMariaDBDataSet::~TMariaDBDataSet()
{
    try {
        Close();
    } catch (...) {
        // A close that fails has nothing left to free.
    }
}

void TMariaDBDataSet::SetQueryFlags(int flags)
{
    ParseParameters = (flags & qfParseParams) != 0;
    TrimStrings = (flags & qfTrimStrings) != 0;
    if (ParseParameters)
        ListParameters();
}

void TMariaDBDataSet::SQLChanged()
{
    if (ParseParameters)
        ListParameters();
}

void TMariaDBDataSet::ListParameters()
{
    QStringList names;
    d->StatementText = ParseSQLParameters(SQL(), names, true);
    d->ParamNames = names;
    ListParams(names);
}

// ---- Opening ----

void TMariaDBDataSet::DoOpen()
{
    TImpl &x = *d;
    const QString context = QStringLiteral("Data set '%1'").arg(Name);
    m_connection.CheckIdle(context);
    MYSQL *m = static_cast<MYSQL *>(m_connection.Handle());
    x.Columns.clear();
    x.Done = false;
    {
        std::lock_guard<std::mutex> lock(x.Cancel->Lock);
        x.Cancel->Running = true;
        x.Cancel->ThreadId = m_connection.ThreadId();
        x.Cancel->Settings = m_connection.Settings;
    }
    // A result read whole at open (or none) leaves nothing running on the server; a stream
    // runs until the data set closes.
    struct TEndUnlessStreaming
    {
        TMariaDBDataSet *Self;
        ~TEndUnlessStreaming()
        {
            if (!Self->d->Streaming)
                Self->StatementEnded();
        }
    } endUnlessStreaming{this};
    auto addColumn = [&](const MYSQL_FIELD &f, TImpl::TColumn &c) {
        c.Name = m_connection.Decode(f.name, f.name_length);
        c.Kind = KindOf(f.type, f.flags, f.charsetnr);
        c.SingleFloat = f.type == MYSQL_TYPE_FLOAT;
        c.ZeroFill = (f.flags & ZEROFILL_FLAG) != 0;
        c.Decimals = int(std::min(f.decimals, 6u));
        const TFieldType type = MapMariaDBColumnType(f.type, f.flags, f.charsetnr,
                                                     qint64(f.length), int(f.decimals));
        int size = 0, precision = 0, scale = 0;
        if (c.Kind == vkDecimal) {
            precision = DecimalPrecision(f.flags, qint64(f.length), int(f.decimals));
            scale = int(f.decimals);
            size = precision;
        } else if (c.Kind == vkText) {
            unsigned maxLen = 1;
            if (const MARIADB_CHARSET_INFO *cs = mariadb_get_charset_by_nr(f.charsetnr))
                maxLen = qMax(1u, cs->char_maxlen);
            size = int(qMin<qint64>(qint64(f.length / maxLen), std::numeric_limits<int>::max()));
        } else if (c.Kind == vkBytes) {
            size = int(qMin<qint64>(qint64(f.length), std::numeric_limits<int>::max()));
        }
        TField *field = AddField(c.Name, type, size, precision, scale);
        field->Required = (f.flags & NOT_NULL_FLAG) != 0;
        field->DisplayWidth = int(qMin<qint64>(qint64(f.length), 1 << 20));
    };

    const bool prepared = ParseParameters && !x.ParamNames.isEmpty();
    // A streamed query runs as a prepared statement, as one with parameters does: its rows
    // come in the binary protocol, numbers and dates not written as text by the server (a
    // third less of its time per row). What cannot be prepared, or holds markers of its own,
    // runs as a plain query.
    bool binary = !prepared && Streamed && ReadsRows(SQL());
    if (binary) {
        x.Stmt = mysql_stmt_init(m);
        const QByteArray sql = m_connection.Encode(SQL());
        binary = x.Stmt && mysql_stmt_prepare(x.Stmt, sql.constData(), (unsigned long)sql.size())
                               == 0
                 && mysql_stmt_param_count(x.Stmt) == 0 && mysql_stmt_field_count(x.Stmt) > 0;
        if (!binary && x.Stmt) {
            mysql_stmt_close(x.Stmt);
            x.Stmt = nullptr;
        }
    }
    if (!prepared && !binary) {
        const QByteArray sql = m_connection.Encode(SQL());
        if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
            m_connection.Raise(context);
        if (mysql_field_count(m) == 0) {   // a statement without rows
            m_connection.DiscardMoreResults();
            x.Done = true;
            return;
        }
        x.Result = Streamed ? mysql_use_result(m) : mysql_store_result(m);
        if (!x.Result)
            m_connection.Raise(context);
        if (Streamed) {
            x.Streaming = true;
            m_connection.SetStreamOwner(this, [this] { DoClose(); });
        } else {
            m_connection.DiscardMoreResults();
        }
        const unsigned n = mysql_num_fields(x.Result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(x.Result);
        x.Columns.resize(n);
        for (unsigned i = 0; i < n; ++i)
            addColumn(fields[i], x.Columns[i]);
        x.Values.assign(n, nullptr);
        x.Lengths.assign(n, 0);
        if (Streamed) {
            x.Reader = std::make_unique<TRowReader>(
                [result = x.Result, m, n](TRowReader::TBlock &b, TRowReader::TFailure &f) {
                    const MYSQL_ROW row = mysql_fetch_row(result);
                    if (!row) {
                        if (const unsigned code = mysql_errno(m))
                            f = {int(code), mysql_sqlstate(m), mysql_error(m)};
                        return false;
                    }
                    const unsigned long *lengths = mysql_fetch_lengths(result);
                    for (size_t i = 0; i < n; ++i) {
                        if (row[i])
                            b.Put(row[i], qsizetype(lengths[i]));
                        else
                            b.PutNull();
                    }
                    return true;
                });
        }
        return;
    }

    // Parameters: a server-side prepared statement.
    std::vector<TBoundParam> params;
    for (const QString &name : prepared ? x.ParamNames : QStringList()) {
        const TParam *p = FindParam(name);
        if (!p || !p->Bound)
            throw EDataSetError(QStringLiteral("%1: no value for parameter '%2'")
                                    .arg(context, name));
        params.push_back(MakeParam(*p, m_connection));
    }
    if (!x.Stmt)
        x.Stmt = mysql_stmt_init(m);
    if (!x.Stmt)
        m_connection.Raise(context);
    auto raiseStmt = [&] {
        const QString state = QString::fromUtf8(mysql_stmt_sqlstate(x.Stmt));
        const int code = int(mysql_stmt_errno(x.Stmt));
        const QString text = QString::fromUtf8(mysql_stmt_error(x.Stmt));
        DoClose();
        throw EMariaDBError(QStringLiteral("%1: [%2] (%3) %4").arg(context, state).arg(code)
                                .arg(text), state, code);
    };
    const QByteArray sql = m_connection.Encode(x.StatementText);
    if (prepared && mysql_stmt_prepare(x.Stmt, sql.constData(), (unsigned long)sql.size()) != 0)
        raiseStmt();
    std::vector<MYSQL_BIND> pb(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        TBoundParam &b = params[i];
        MYSQL_BIND &mb = pb[i];
        std::memset(&mb, 0, sizeof mb);
        mb.buffer_type = b.Type;
        if (b.Type == MYSQL_TYPE_DATE || b.Type == MYSQL_TYPE_TIME
            || b.Type == MYSQL_TYPE_DATETIME) {
            mb.buffer = &b.Time;
            mb.buffer_length = sizeof b.Time;
        } else {
            mb.buffer = b.Data.data();
            mb.buffer_length = (unsigned long)b.Data.size();
        }
        mb.is_unsigned = b.Unsigned;
    }
    if (mysql_stmt_param_count(x.Stmt) != pb.size())
        throw EDataSetError(QStringLiteral("%1: the statement has %2 parameter markers, %3 "
                                           "parameters were found")
                                .arg(context).arg(mysql_stmt_param_count(x.Stmt))
                                .arg(pb.size()));
    if (!pb.empty() && mysql_stmt_bind_param(x.Stmt, pb.data()))
        raiseStmt();
    if (mysql_stmt_execute(x.Stmt) != 0)
        raiseStmt();
    MYSQL_RES *meta = mysql_stmt_result_metadata(x.Stmt);
    if (!meta) {   // a statement without rows
        x.Done = true;
        mysql_stmt_close(x.Stmt);
        x.Stmt = nullptr;
        m_connection.DiscardMoreResults();
        return;
    }
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    x.Columns.resize(n);
    x.Binds.assign(n, MYSQL_BIND{});
    x.BindLengths.assign(n, 0);
    x.BindNulls.assign(n, 0);
    x.BindErrors.assign(n, 0);
    x.Buffers.assign(n, QByteArray());
    x.Times.assign(n, MYSQL_TIME{});
    x.Texts.assign(n, QByteArray());
    for (unsigned i = 0; i < n; ++i) {
        TImpl::TColumn &c = x.Columns[i];
        addColumn(fields[i], c);
        MYSQL_BIND &b = x.Binds[i];
        std::memset(&b, 0, sizeof b);
        b.length = &x.BindLengths[i];
        b.is_null = &x.BindNulls[i];
        b.error = &x.BindErrors[i];
        switch (c.ZeroFill ? vkText : c.Kind) {
        case vkInt: case vkUInt:
            x.Buffers[i].resize(8);
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = x.Buffers[i].data();
            b.buffer_length = 8;
            b.is_unsigned = c.Kind == vkUInt;
            break;
        case vkReal:
            x.Buffers[i].resize(8);
            b.buffer_type = c.SingleFloat ? MYSQL_TYPE_FLOAT : MYSQL_TYPE_DOUBLE;
            b.buffer = x.Buffers[i].data();
            b.buffer_length = c.SingleFloat ? 4 : 8;
            break;
        case vkDate: case vkDateTime: case vkTime:
            b.buffer_type = c.Kind == vkDate ? MYSQL_TYPE_DATE
                            : c.Kind == vkTime ? MYSQL_TYPE_TIME : MYSQL_TYPE_DATETIME;
            b.buffer = &x.Times[i];
            b.buffer_length = sizeof(MYSQL_TIME);
            break;
        default:   // text, bytes, decimals, BIT: short ones come with the row, longer are
                   // read whole after it
            c.Variable = true;
            x.Buffers[i].resize(kShortValue);
            b.buffer_type = (c.Kind == vkText || c.Kind == vkDecimal || c.ZeroFill)
                                ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
            b.buffer = x.Buffers[i].data();
            b.buffer_length = kShortValue;
            break;
        }
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(x.Stmt, x.Binds.data()))
        raiseStmt();
    if (Streamed) {
        x.Streaming = true;
        m_connection.SetStreamOwner(this, [this] { DoClose(); });
    } else if (mysql_stmt_store_result(x.Stmt) != 0) {
        raiseStmt();
    }
    x.Values.assign(n, nullptr);
    x.Lengths.assign(n, 0);
    if (Streamed) {   // read ahead, parameters or not
        x.Reader = std::make_unique<TRowReader>(
            [&x, m](TRowReader::TBlock &b, TRowReader::TFailure &f) {
                const int rc = mysql_stmt_fetch(x.Stmt);
                if (rc == 0 || rc == MYSQL_DATA_TRUNCATED) {
                    for (size_t i = 0; i < x.Columns.size(); ++i) {
                        if (x.BindNulls[i]) {
                            b.PutNull();
                            continue;
                        }
                        const qsizetype fixed = x.FixedText(i, b.Room(kFixedTextRoom));
                        if (fixed >= 0) {
                            b.Put(fixed);
                            continue;
                        }
                        const qsizetype size = qsizetype(x.BindLengths[i]);
                        if (size <= kShortValue) {
                            b.Put(x.Buffers[i].constData(), size);
                        } else if (x.FetchColumn(i, b.Room(size), size)) {
                            b.Put(size);
                        } else {
                            f = StatementFailure(x.Stmt, m);
                            return false;
                        }
                    }
                    return true;
                }
                if (rc == 1)
                    f = StatementFailure(x.Stmt, m);
                return false;
            });
    }
}

// ---- Rows ----

bool TMariaDBDataSet::DoFetch()
{
    TImpl &x = *d;
    if (x.Done)
        return false;
    auto finish = [&] {
        // At the end of the rows the result is freed at once: the connection is free for the
        // next statement while the data set still stands at its end.
        x.Done = true;
        DoClose();
        m_connection.DiscardMoreResults();
    };
    if (x.Reader) {
        if (!x.Block || x.Block->Next >= x.Block->Rows) {
            x.Block = x.Reader->Take(x.Block);
            if (!x.Block) {
                if (x.Reader->Failed()) {
                    const QString state = QString::fromUtf8(x.Reader->ErrorState());
                    const int code = x.Reader->ErrorCode();
                    const QString text = QString::fromUtf8(x.Reader->ErrorText());
                    DoClose();
                    throw EMariaDBError(QStringLiteral("Data set '%1': reading a row: [%2] (%3) %4")
                                            .arg(Name, state).arg(code).arg(text), state, code);
                }
                finish();
                return false;
            }
        }
        const TRowReader::TBlock &b = *x.Block;
        const size_t n = x.Columns.size();
        const size_t first = b.Next * n;
        for (size_t i = 0; i < n; ++i) {
            const qint64 at = b.Offsets[first + i];
            x.Values[i] = at < 0 ? nullptr : b.Bytes.data() + at;
            x.Lengths[i] = b.Lengths[first + i];
        }
        ++x.Block->Next;
        return true;
    }
    if (x.Result) {
        MYSQL_ROW row = mysql_fetch_row(x.Result);
        if (!row) {
            MYSQL *m = static_cast<MYSQL *>(m_connection.RawHandle());
            if (m && mysql_errno(m) != 0) {
                const QString context = QStringLiteral("Data set '%1': reading a row").arg(Name);
                const QString state = QString::fromUtf8(mysql_sqlstate(m));
                const int code = int(mysql_errno(m));
                const QString text = QString::fromUtf8(mysql_error(m));
                DoClose();
                throw EMariaDBError(QStringLiteral("%1: [%2] (%3) %4")
                                        .arg(context, state).arg(code).arg(text), state, code);
            }
            finish();
            return false;
        }
        const unsigned long *lengths = mysql_fetch_lengths(x.Result);
        const size_t n = x.Columns.size();
        for (size_t i = 0; i < n; ++i) {
            x.Values[i] = row[i];
            x.Lengths[i] = lengths[i];
        }
        return true;
    }
    if (!x.Stmt)
        return false;
    const int rc = mysql_stmt_fetch(x.Stmt);
    if (rc == MYSQL_NO_DATA) {
        finish();
        return false;
    }
    if (rc == 1) {
        const TRowReader::TFailure f =
            StatementFailure(x.Stmt, static_cast<MYSQL *>(m_connection.RawHandle()));
        const QString state = QString::fromUtf8(f.State);
        const int code = f.Code;
        const QString text = QString::fromUtf8(f.Text);
        DoClose();
        throw EMariaDBError(QStringLiteral("Data set '%1': reading a row: [%2] (%3) %4")
                                .arg(Name, state).arg(code).arg(text), state, code);
    }
    // Every value of the row as the text the server would have sent for it, so that one
    // reading path serves both protocols.
    const size_t n = x.Columns.size();
    for (size_t i = 0; i < n; ++i) {
        const TImpl::TColumn &c = x.Columns[i];
        if (x.BindNulls[i]) {
            x.Values[i] = nullptr;
            x.Lengths[i] = 0;
            continue;
        }
        QByteArray &text = x.Texts[i];
        char buf[kFixedTextRoom];
        const qsizetype fixed = x.FixedText(i, buf);
        if (fixed >= 0) {
            text = QByteArray(buf, fixed);
        } else {
            text.resize(qsizetype(x.BindLengths[i]));
            if (!text.isEmpty() && !x.FetchColumn(i, text.data(), text.size()))
                throw EMariaDBError(QStringLiteral("Data set '%1': cannot read field '%2'")
                                        .arg(Name, c.Name));
        }
        x.Values[i] = text.constData();
        x.Lengths[i] = (unsigned long)text.size();
    }
    return true;
}

void TMariaDBDataSet::StatementEnded()
{
    std::lock_guard<std::mutex> lock(d->Cancel->Lock);
    d->Cancel->Running = false;
}

void TMariaDBDataSet::Cancel()
{
    const std::shared_ptr<TCancelTarget> target = d->Cancel;
    TMariaDBSettings settings;
    unsigned long threadId = 0;
    {
        std::lock_guard<std::mutex> lock(target->Lock);
        if (!target->Running || target->ThreadId == 0)
            return;
        settings = target->Settings;
        threadId = target->ThreadId;
    }
    std::thread([target, settings, threadId] {
        try {
            TMariaDBConnection killer;
            killer.Settings = settings;
            killer.Open();
            std::lock_guard<std::mutex> lock(target->Lock);
            if (target->Running && target->ThreadId == threadId)
                killer.ExecSQL(QStringLiteral("KILL QUERY ") + QString::number(threadId));
        } catch (const std::exception &) {
            // No second connection or no right to kill: the statement runs to its end, as on
            // a driver that cannot cancel.
        }
    }).detach();
}

void TMariaDBDataSet::DoClose()
{
    TImpl &x = *d;
    StatementEnded();
    bool broken = false;
    if (x.Reader) {
        // The reader stops after the row it is reading; what it read ahead goes with it.
        x.Reader->Stop();
        if (x.Reader->AtEnd()) {
            x.Done = true;
            broken = x.Reader->Failed();
        }
        x.Reader.reset();
        x.Block = nullptr;
    }
    if (x.Streaming) {
        x.Streaming = false;
        // A result that is nearly read (a count's one row) is cheaper to finish than to cut
        // and reconnect: a few more rows are read. A longer rest is never read: the stream is
        // cut instead.
        for (int i = 0; i < kRowsReadAtClose && !x.Done && !broken; ++i) {
            if (x.Result) {
                if (!mysql_fetch_row(x.Result)) {
                    x.Done = true;
                    MYSQL *m = static_cast<MYSQL *>(m_connection.RawHandle());
                    broken = m && mysql_errno(m) != 0;
                }
            } else if (x.Stmt) {
                const int rc = mysql_stmt_fetch(x.Stmt);
                x.Done = rc == MYSQL_NO_DATA || rc == 1;
                broken = rc == 1;
            } else {
                x.Done = true;
            }
        }
        if (!x.Done || broken)
            m_connection.AbandonStream();
        else
            m_connection.SetStreamOwner(nullptr);
        if (x.Done && !broken) {
            if (x.Result) {
                mysql_free_result(x.Result);
                x.Result = nullptr;
            }
            if (x.Stmt) {
                mysql_stmt_close(x.Stmt);
                x.Stmt = nullptr;
            }
            m_connection.DiscardMoreResults();
        }
    }
    if (x.Result) {
        mysql_free_result(x.Result);
        x.Result = nullptr;
    }
    if (x.Stmt) {
        mysql_stmt_close(x.Stmt);
        x.Stmt = nullptr;
    }
    x.Done = true;
    std::fill(x.Values.begin(), x.Values.end(), nullptr);
}

qint64 TMariaDBDataSet::ExecSQL()
{
    Close();
    if (!(ParseParameters && !d->ParamNames.isEmpty()))
        return m_connection.ExecSQL(SQL());
    const bool streamed = Streamed;
    Streamed = false;
    qint64 affected = 0;
    try {
        DoOpen();
        affected = d->Stmt ? qint64(mysql_stmt_affected_rows(d->Stmt)) : 0;
        if (d->Stmt == nullptr && d->Result == nullptr) {
            // No result set: the statement closed itself; the affected rows went with it.
            MYSQL *m = static_cast<MYSQL *>(m_connection.RawHandle());
            affected = m ? qint64(mysql_affected_rows(m)) : 0;
        }
    } catch (...) {
        Streamed = streamed;
        DoClose();
        throw;
    }
    Streamed = streamed;
    DoClose();
    return affected;
}

// ---- Values ----

void TMariaDBDataSet::RaiseValue(int col, const QString &what) const
{
    const TImpl::TColumn &c = d->Columns.at(size_t(col));
    const QString value = QString::fromUtf8(d->Values[size_t(col)], d->Lengths[size_t(col)]);
    throw EDataSetError(QStringLiteral("Field '%1' of '%2' holds '%3', which is not %4; select "
                                       "CAST(`%5` AS CHAR) to export it as text")
                            .arg(c.Name, Name, value, what,
                                 QString(c.Name).replace(u'`', QStringLiteral("``"))));
}

bool TMariaDBDataSet::ValueIsNull(int col)
{
    const char *p = d->Values[size_t(col)];
    if (!p)
        return true;
    const TValueKind k = d->Columns[size_t(col)].Kind;
    return (k == vkDate || k == vkDateTime) && IsZeroDate(p, qsizetype(d->Lengths[size_t(col)]));
}

QString TMariaDBDataSet::ValueAsString(int col)
{
    if (ValueIsNull(col))
        return QString();
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    switch (d->Columns[size_t(col)].Kind) {
    case vkText: {
        QString s = m_connection.Decode(p, n);
        if (TrimStrings) {
            qsizetype end = s.size();
            while (end > 0 && s.at(end - 1) == u' ')
                --end;
            s.truncate(end);
        }
        return s;
    }
    case vkBytes:
        return QString::fromUtf8(p, n);
    case vkBit:
        return QString::number(BitValue(p, n));
    default:
        return QString::fromLatin1(p, n);
    }
}

qint64 TMariaDBDataSet::ValueAsLargeInt(int col)
{
    if (ValueIsNull(col))
        return 0;
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    qint64 v = 0;
    switch (d->Columns[size_t(col)].Kind) {
    case vkBit:
        return qint64(BitValue(p, n));
    case vkReal: {
        double f = 0;
        if (TextToDouble(p, n, f) && std::fabs(f) < 9.2e18)
            return qint64(f);
        break;
    }
    case vkDecimal: case vkUInt: {
        TBcd b;
        if (TextToInt64(p, n, v))
            return v;
        if (TextToBcd(p, n, b)) {
            bool ok = false;
            const qint64 w = BcdToPlainText(b).section(u'.', 0, 0).toLongLong(&ok);
            if (ok)
                return w;
        }
        break;
    }
    default:
        if (TextToInt64(p, n, v))
            return v;
        break;
    }
    RaiseValue(col, QStringLiteral("a 64-bit integer"));
}

double TMariaDBDataSet::ValueAsFloat(int col)
{
    if (ValueIsNull(col))
        return 0;
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    if (d->Columns[size_t(col)].Kind == vkBit)
        return double(BitValue(p, n));
    double v = 0;
    if (TextToDouble(p, n, v))
        return v;
    RaiseValue(col, QStringLiteral("a number"));
}

bool TMariaDBDataSet::ValueAsBoolean(int col)
{
    if (ValueIsNull(col))
        return false;
    if (d->Columns[size_t(col)].Kind == vkBit)
        return BitValue(d->Values[size_t(col)], qsizetype(d->Lengths[size_t(col)])) != 0;
    return ValueAsLargeInt(col) != 0;
}

TBcd TMariaDBDataSet::ValueAsBcd(int col)
{
    TBcd b;
    if (ValueIsNull(col))
        return b;
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    if (d->Columns[size_t(col)].Kind == vkBit) {
        TryStrToBcd(QString::number(BitValue(p, n)), b);
        return b;
    }
    if (TextToBcd(p, n, b))
        return b;
    double f = 0;
    if (d->Columns[size_t(col)].Kind == vkReal && TextToDouble(p, n, f)) {
        const QByteArray text = QByteArray::number(f, 'g', 17);
        if (TextToBcd(text.constData(), text.size(), b))
            return b;
    }
    // A plain decimal that does not fit: said so, never rounded.
    const QByteArray digits = QByteArray(p, n).trimmed();
    const bool plain = !digits.isEmpty() && digits.count('.') <= 1
                       && std::all_of(digits.begin(), digits.end(), [](char c) {
                              return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
                          });
    if (plain)
        throw EDataSetError(QStringLiteral("Field '%1' of '%2': BCD overflow (%3 has more than "
                                           "65 digits)")
                                .arg(d->Columns[size_t(col)].Name, Name,
                                     QString::fromLatin1(digits)));
    RaiseValue(col, QStringLiteral("a decimal number"));
}

QDateTime TMariaDBDataSet::ValueAsDateTime(int col)
{
    if (ValueIsNull(col))
        return QDateTime();
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    QDateTime v;
    const TValueKind k = d->Columns[size_t(col)].Kind;
    // A time must be a time of day; TextToDateTime refuses hours past 23 and a sign.
    if (TextToDateTime(p, n, v) && v.isValid())
        return v;
    RaiseValue(col, k == vkTime ? QStringLiteral("a time of day")
                    : k == vkDate ? QStringLiteral("a valid date")
                                  : QStringLiteral("a valid date and time"));
}

TTimeStamp TMariaDBDataSet::ValueAsTimeStamp(int col)
{
    // Straight from the text when it is a valid date and time of day; any other text takes
    // the general route, which raises the error. Milliseconds, as that route keeps them.
    const char *p = d->Values[size_t(col)];
    const TValueKind k = d->Columns[size_t(col)].Kind;
    TTimeStamp t;
    if (p && (k == vkDate || k == vkDateTime || k == vkTime) && !ValueIsNull(col)
        && TextToTimeStamp(p, qsizetype(d->Lengths[size_t(col)]), t) && IsValidDate(t)) {
        t.Microsecond -= t.Microsecond % 1000;
        return t;
    }
    return TTimeStamp::FromDateTime(ValueAsDateTime(col));
}

bool TMariaDBDataSet::ValueAsUtf8(int col, QByteArrayView &out)
{
    const char *p = d->Values[size_t(col)];
    qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    switch (d->Columns[size_t(col)].Kind) {
    case vkText:
        if (!m_connection.IsUtf8())
            return false;
        if (TrimStrings)
            while (n > 0 && p[n - 1] == ' ')
                --n;
        out = QByteArrayView(p, n);
        // Bytes that are no UTF-8 take the decoder, which marks them as it always did.
        return IsAscii(out) || out.isValidUtf8();
    case vkInt: case vkUInt: case vkReal: case vkDecimal:
        out = QByteArrayView(p, n);
        return true;
    default:
        return false;
    }
}

QByteArray TMariaDBDataSet::ValueAsBytes(int col)
{
    if (ValueIsNull(col))
        return QByteArray();
    const char *p = d->Values[size_t(col)];
    const qsizetype n = qsizetype(d->Lengths[size_t(col)]);
    if (d->Columns[size_t(col)].Kind == vkText && !m_connection.IsUtf8())
        return m_connection.Decode(p, n).toUtf8();
    return QByteArray(p, n);
}
