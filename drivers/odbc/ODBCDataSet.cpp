#include "drivers/odbc/ODBCDataSet.h"

#include "core/meta/ValueParsers.h"
#include "core/sql/SQLParameters.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/SqliteDoubleTap.h"

#include <sql.h>
#include <sqlext.h>

#include <QDate>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

/// How a column's values are fetched: the C type and the buffer. Decided once when the
/// data set opens.
enum TStore { stInt64, stUInt64, stDouble, stBit, stDate, stTimestamp, stText, stBinary };

/// Text and binary columns declared up to this many characters or bytes are bound whole; longer
/// ones (and those of unknown size: memo and BLOB kinds) are "long" and bound with
/// LongBufferSize bytes, their longer values read again whole.
constexpr SQLLEN kMaxBoundChars = 16384;
/// Buffer bytes of one row array, all columns together.
constexpr SQLLEN kRowArrayBytes = 1 << 20;
/// The bound buffer of a text column that may be cut, on the one-row road.
constexpr SQLLEN kOneRowTextBytes = 1024;

/// How a value longer than its bound buffer (cut by the driver) is read whole. Measured on the
/// drivers here: psqlODBC positions on a row of a row array (SQLSetPos) and SQLGetData gives
/// that row's value from its start; the SQLite3 driver refuses SQLSetPos on its streaming
/// cursor and answers SQLGetData inside a row array with SQL_NO_DATA; the MariaDB driver
/// accepts SQLSetPos but SQLGetData still reads the array's first row. The latter two (and
/// drivers not measured) read a cut value with SQLGetData when a row array holds one row.
enum TLongRoad
{
    lrSetPos,      ///< row arrays; SQLSetPos to the row, then SQLGetData
    lrOneRow,      ///< one row per fetch where a value may be cut; SQLGetData on that row
    lrInOrder,     ///< the driver cannot SQLGetData a bound column: columns from the first
                   ///< long one on are not bound and are read with SQLGetData, in order
};

struct TColumn
{
    TStore Store = stText;
    SQLSMALLINT CType = SQL_C_CHAR;
    SQLLEN ElemSize = 0;        ///< bytes per row in Buffer
    bool Long = false;          ///< memo, BLOB or text of a size no buffer should take whole
    bool MayBeCut = false;      ///< a value may be longer than ElemSize (read whole then)
    bool Bound = true;          ///< bound to the row array; else read with SQLGetData
    bool TrimBlanks = false;
    /// A double column of the SQLite3 driver: its REAL values come from the tap.
    bool Exact = false;
    TFieldType Type = ftUnknown;
    QString Name;
    std::vector<char> Buffer;
    std::vector<SQLLEN> Ind;
    /// A value read whole with SQLGetData (cut in its buffer, or of a column not bound), for
    /// the row WholeRow of the current row array; the allocation stays for the next one.
    QByteArray Whole;
    SQLLEN WholeInd = SQL_NULL_DATA;
    qint64 WholeRow = -1;

    SQLLEN Room() const { return ElemSize - (CType == SQL_C_CHAR ? 1 : 0); }
};

struct TBoundParam
{
    SQLSMALLINT CType = SQL_C_CHAR;
    SQLSMALLINT SqlType = SQL_VARCHAR;
    SQLULEN ColumnSize = 0;
    SQLSMALLINT Digits = 0;
    QByteArray Data;
    SQLLEN Ind = 0;
};

bool IsTextType(TFieldType t)
{
    switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo:
    case ftWideMemo: case ftFmtMemo: case ftGuid:
        return true;
    default:
        return false;
    }
}

/// Declared "decimal(p,s)"/"numeric(p,s)" of a type name; false when it is neither. A name
/// without "(p,s)" leaves \a precision and \a scale as the caller set them (the SQLite3 driver
/// names a result column "decimal" and gives its precision as the column size).
bool ParseDecimalTypeName(const QString &typeName, int &precision, int &scale)
{
    const QString t = typeName.trimmed().toLower();
    if (!t.startsWith(u"decimal") && !t.startsWith(u"numeric"))
        return false;
    const qsizetype open = t.indexOf(u'('), close = t.indexOf(u')');
    if (open > 0 && close > open) {
        const QStringList parts = t.mid(open + 1, close - open - 1).split(u',');
        precision = parts.value(0).trimmed().toInt();
        scale = parts.size() > 1 ? parts.value(1).trimmed().toInt() : 0;
    }
    return true;
}

/// Whether the driver's text \a p, \a n of a value is SQLite's text of \a exact: 15
/// significant digits (a text past the largest double for the largest ones, one that
/// underflows for the smallest). Anything else means the tap and the driver speak of
/// different values, and the text wins.
bool SameAsShortText(double exact, const char *p, qsizetype n)
{
    double t = 0;
    const auto r = std::from_chars(p, p + n, t);
    if (r.ptr != p + n || n == 0)
        return false;
    if (r.ec == std::errc::result_out_of_range)
        return (*p == '-') == std::signbit(exact)
               && (std::fabs(exact) > 1.797693134862e308 || std::fabs(exact) < 1e-300);
    if (r.ec != std::errc())
        return false;
    return t == exact || std::fabs(t - exact) <= std::fabs(exact) * 1e-14;
}

} // namespace

// ---- type mapping ----

TFieldType MapODBCParameterType(int sqlType, qint64 columnSize, int decimalDigits)
{
    switch (sqlType) {
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
    case SQL_TYPE_DATE: case SQL_DATE: case SQL_TYPE_TIME: case SQL_TIME:
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        return MapODBCColumnType(sqlType, columnSize, decimalDigits, false, QString(),
                                 TODBCDriverKind::Other);
    default:
        return ftUnknown;
    }
}

TFieldType MapODBCColumnType(int sqlType, qint64 columnSize, int decimalDigits, bool isUnsigned,
                             const QString &typeName, TODBCDriverKind driver)
{
    int precision = columnSize > 0 ? int(qMin<qint64>(columnSize, 1000)) : 18;
    int scale = decimalDigits;
    if (driver == TODBCDriverKind::SQLite) {
        // The SQLite3 driver names declared types but reports decimals as VARCHAR and BLOBs as
        // BINARY(255): go by the declared name.
        const QString t = typeName.trimmed().toLower();
        if (ParseDecimalTypeName(t, precision, scale))
            return precision <= 18 && scale <= 4 ? ftBCD : ftFMTBcd;
        if (t.startsWith(u"blob"))
            return ftBlob;
        // A char or varchar declared longer than 255 comes as LONGVARCHAR of its declared size.
        if (sqlType == SQL_LONGVARCHAR && columnSize > 0 && t.contains(u"char")
            && !t.contains(u"long"))
            return ftString;
    }
    switch (sqlType) {
    case SQL_BIT: return ftBoolean;
    case SQL_TINYINT: return ftSmallint;
    case SQL_SMALLINT: return isUnsigned ? ftInteger : ftSmallint;
    case SQL_INTEGER: return isUnsigned ? ftLargeint : ftInteger;
    // Unsigned 64-bit values may not fit a signed integer: exact decimal keeps them.
    case SQL_BIGINT: return isUnsigned ? ftFMTBcd : ftLargeint;
    case SQL_DECIMAL: case SQL_NUMERIC:
        return columnSize <= 18 && decimalDigits <= 4 ? ftBCD : ftFMTBcd;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ftFloat;
    case SQL_TYPE_DATE: case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME: case SQL_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return ftDateTime;
    case SQL_CHAR: return ftFixedChar;
    case SQL_VARCHAR: return ftString;
    case SQL_LONGVARCHAR: return ftMemo;
    case SQL_WCHAR: return ftFixedWideChar;
    case SQL_WVARCHAR: return ftWideString;
    case SQL_WLONGVARCHAR: case -152 /* XML */: return ftWideMemo;
    case SQL_BINARY: return ftBytes;
    case SQL_VARBINARY: return ftVarBytes;
    case SQL_LONGVARBINARY: return ftBlob;
    case SQL_GUID: return ftGuid;
    default:
        // Intervals and driver-specific types: their text, whole when its size is unknown.
        return columnSize > 0 && columnSize <= 8000 ? ftWideString : ftWideMemo;
    }
}

// ---- the data set ----

struct TODBCDataSet::TImpl
{
    explicit TImpl(TODBCConnection &c) : Stmt(c) {}

    TODBCStatement Stmt;
    std::vector<TColumn> Columns;
    std::vector<TBoundParam> Params;
    TLongRoad Road = lrOneRow;
    SQLULEN ArraySize = 1;
    bool FetchedKnown = false;   ///< the driver counts the rows of a fetch into Fetched
    bool NarrowIndicators = false;   ///< bound indicators hold 32 bits (ODBC 2 drivers)
    SQLULEN Fetched = 0;     ///< rows in the current row array
    SQLULEN Row = 0;         ///< current row inside it
    qint64 ArrayStart = 0;   ///< number of the array's first row in the result
    bool NeedsFetch = true;
    bool AtEnd = false;
    /// The SQLite3 driver's doubles as SQLite holds them (see TSqliteDoubleTap).
    TSqliteDoubleTap::TWatch Watch;

    SQLHSTMT H() { return Stmt.Handle(); }

    qint64 RowKey() const { return ArrayStart + qint64(Row); }
    /// The current row's value: in the row array, or read whole for a column not bound.
    const char *Cell(const TColumn &c) const
    {
        return c.Bound ? c.Buffer.data() + Row * size_t(c.ElemSize) : c.Whole.constData();
    }
    SQLLEN IndOf(const TColumn &c) const
    {
        if (!c.Bound)
            return c.WholeInd;
        // Drivers of the ODBC 2 kind write a bound column's indicator as 32 bits.
        return NarrowIndicators ? SQLLEN(SQLINTEGER(c.Ind[Row])) : c.Ind[Row];
    }
    /// A value longer than its buffer: the driver cut it.
    static bool IsCut(const TColumn &c, SQLLEN ind)
    {
        return ind == SQL_NO_TOTAL || (ind > c.Room() && (c.Store == stText
                                                          || c.Store == stBinary));
    }
};

TODBCDataSet::TODBCDataSet(TODBCConnection &connection)
    : m_connection(connection), d(std::make_unique<TImpl>(connection))
{
    Name = QStringLiteral("ODBCDataSet");
}

TODBCDataSet::~TODBCDataSet()
{
    Close();
}

void TODBCDataSet::SetQueryFlags(int flags)
{
    ForwardOnly = (flags & qfForwardOnly) != 0;
    ParseParameters = (flags & qfParseParams) != 0;
    TrimStrings = (flags & qfTrimStrings) != 0;
    if (ParseParameters)
        ListParameters();
}

void TODBCDataSet::SQLChanged()
{
    if (ParseParameters)
        ListParameters();
}

void TODBCDataSet::ListParameters()
{
    QStringList names;
    const QString sql =
        ParseSQLParameters(SQL(), names, m_connection.DriverKind() == TODBCDriverKind::MariaDB);
    ListParams(names);
    DescribeParameters(sql, names);
}

void TODBCDataSet::DescribeParameters(const QString &sql, const QStringList &names)
{
    // Inside a transaction a statement the server cannot prepare would end the transaction
    // on some servers (PostgreSQL): the parameters then stay untyped.
    if (names.isEmpty() || !m_connection.Connected() || !m_connection.AutoCommit())
        return;
    bool untyped = false;
    for (const TParam &p : Params())
        untyped = untyped || p.DataType == ftUnknown;
    if (!untyped)
        return;
    // A statement of its own: preparing must not disturb the data set's cursor. A driver
    // that cannot prepare or describe leaves the types as they are; the statement's own
    // errors show when it runs.
    TODBCStatement statement(m_connection);
    QByteArray text = sql.toUtf8();
    SQLHSTMT h = statement.Handle();
    SQLSMALLINT count = 0;
    if (!h
        || !SQL_SUCCEEDED(SQLPrepare(h, reinterpret_cast<SQLCHAR *>(text.data()),
                                     SQLINTEGER(text.size())))
        || !SQL_SUCCEEDED(SQLNumParams(h, &count)))
        return;
    for (int i = 0; i < count && i < names.size(); ++i) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeParam(h, SQLUSMALLINT(i + 1), &type, &size, &digits,
                                            &nullable)))
            continue;
        TParam *p = FindParam(names[i]);
        const TFieldType t = MapODBCParameterType(type, qint64(size), digits);
        if (p && p->DataType == ftUnknown && t != ftUnknown)
            p->DataType = t;
    }
}

int TODBCDataSet::RowArraySize() const
{
    return int(d->ArraySize);
}

namespace {

/// Binds one parameter by its declared type, or by its value's kind when that is ftUnknown.
TBoundParam MakeParam(const TParam &p)
{
    TBoundParam b;
    const QVariant &v = p.Value;
    if (v.isNull() || !v.isValid()) {
        b.Ind = SQL_NULL_DATA;
        b.ColumnSize = 1;
        return b;
    }
    TFieldType t = p.DataType;
    if (t == ftUnknown) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::Short: case QMetaType::Char:
        case QMetaType::SChar: case QMetaType::UChar: case QMetaType::UShort:
            t = ftInteger; break;
        case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Long:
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
    auto put = [&](const void *data, int size) {
        b.Data = QByteArray(static_cast<const char *>(data), size);
        b.Ind = size;
    };
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftByte: {
        const SQLINTEGER x = SQLINTEGER(v.toInt());
        b.CType = SQL_C_SLONG; b.SqlType = SQL_INTEGER; put(&x, sizeof x);
        break;
    }
    case ftLargeint: case ftAutoInc: {
        const SQLBIGINT x = v.toLongLong();
        b.CType = SQL_C_SBIGINT; b.SqlType = SQL_BIGINT; put(&x, sizeof x);
        break;
    }
    case ftLongWord: {
        const SQLUBIGINT x = v.toULongLong();
        b.CType = SQL_C_UBIGINT; b.SqlType = SQL_BIGINT; put(&x, sizeof x);
        break;
    }
    case ftFloat: case ftCurrency: case ftExtended: {
        const double x = v.toDouble();
        b.CType = SQL_C_DOUBLE; b.SqlType = SQL_DOUBLE; put(&x, sizeof x);
        break;
    }
    case ftBCD: case ftFMTBcd: {
        TBcd bcd;
        const QString text = v.toString();
        if (!TryStrToBcd(text, bcd))
            throw EDataSetError(QStringLiteral("Value '%1' of parameter '%2' is not a decimal "
                                               "number").arg(text, p.Name));
        b.Data = BcdToPlainText(bcd).toLatin1();
        b.Ind = b.Data.size();
        b.SqlType = SQL_DECIMAL;
        b.ColumnSize = qMax<SQLULEN>(1, bcd.Precision);
        b.Digits = SQLSMALLINT(bcd.Scale());
        return b;
    }
    case ftBoolean: {
        const unsigned char x = v.toBool() ? 1 : 0;
        b.CType = SQL_C_BIT; b.SqlType = SQL_BIT; put(&x, sizeof x);
        break;
    }
    case ftDate: {
        const QDate dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        SQL_DATE_STRUCT x{SQLSMALLINT(dt.year()), SQLUSMALLINT(dt.month()),
                          SQLUSMALLINT(dt.day())};
        b.CType = SQL_C_TYPE_DATE; b.SqlType = SQL_TYPE_DATE; b.ColumnSize = 10;
        put(&x, sizeof x);
        break;
    }
    case ftTime: {
        const QTime tm = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        SQL_TIME_STRUCT x{SQLUSMALLINT(tm.hour()), SQLUSMALLINT(tm.minute()),
                          SQLUSMALLINT(tm.second())};
        b.CType = SQL_C_TYPE_TIME; b.SqlType = SQL_TYPE_TIME; b.ColumnSize = 8;
        put(&x, sizeof x);
        break;
    }
    case ftDateTime: case ftTimeStamp: {
        const QDateTime dt = v.toDateTime();
        SQL_TIMESTAMP_STRUCT x{SQLSMALLINT(dt.date().year()), SQLUSMALLINT(dt.date().month()),
                               SQLUSMALLINT(dt.date().day()), SQLUSMALLINT(dt.time().hour()),
                               SQLUSMALLINT(dt.time().minute()),
                               SQLUSMALLINT(dt.time().second()),
                               SQLUINTEGER(dt.time().msec()) * 1000000u};
        b.CType = SQL_C_TYPE_TIMESTAMP; b.SqlType = SQL_TYPE_TIMESTAMP; b.ColumnSize = 23;
        b.Digits = 3;
        put(&x, sizeof x);
        break;
    }
    case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: case ftTypedBinary:
        b.Data = v.toByteArray();
        b.Ind = b.Data.size();
        b.CType = SQL_C_BINARY;
        b.SqlType = SQL_VARBINARY;
        b.ColumnSize = qMax<SQLULEN>(1, b.Data.size());
        return b;
    default:
        b.Data = v.toString().toUtf8();
        b.Ind = b.Data.size();
        b.CType = SQL_C_CHAR;
        b.SqlType = SQL_VARCHAR;
        b.ColumnSize = qMax<SQLULEN>(1, b.Data.size());
        return b;
    }
    return b;
}

} // namespace

// ---- open: run the statement, describe the columns, plan the fetch, bind ----

void TODBCDataSet::Execute()
{
    if (!m_connection.Connected())
        throw EDataSetError(QStringLiteral("Data set '%1': the connection is not open").arg(Name));
    TImpl &x = *d;
    x.Stmt.Close();
    x.Columns.clear();
    x.Params.clear();
    SQLHSTMT h = x.H();
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                   0);
    const QString sql = BindParameters();
    try {
        x.Stmt.ExecDirect(sql);
    } catch (EODBCError &e) {
        e.SetMessage(QStringLiteral("Data set '%1': ").arg(Name) + e.Message());
        throw;
    }
}

QString TODBCDataSet::BindParameters()
{
    TImpl &x = *d;
    // By name from the parsed text, or in their order.
    QString sql = SQL();
    std::vector<const TParam *> order;
    if (ParseParameters) {
        QStringList names;
        sql = ParseSQLParameters(sql, names,
                                 m_connection.DriverKind() == TODBCDriverKind::MariaDB);
        for (const QString &name : names) {
            const TParam *p = FindParam(name);
            if (!p || !p->Bound)
                throw EDataSetError(QStringLiteral("Data set '%1': no value for parameter '%2'")
                                        .arg(Name, name));
            order.push_back(p);
        }
    } else {
        for (const TParam &p : Params())
            order.push_back(&p);
    }
    x.Params.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        x.Params.push_back(MakeParam(*order[i]));
        TBoundParam &b = x.Params.back();
        x.Stmt.Check(SQLBindParameter(x.H(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.CType,
                                      b.SqlType, b.ColumnSize, b.Digits,
                                      b.Data.data(), b.Data.size(),
                                      &b.Ind),
                     QStringLiteral("Data set '%1': cannot bind parameter '%2'")
                         .arg(Name, order[i]->Name));
    }
    return sql;
}

void TODBCDataSet::Cancel()
{
    d->Stmt.Cancel();
}

qint64 TODBCDataSet::ExecSQL()
{
    if (Active())
        Close();
    // The statement handle goes with the call, as in DoClose: a handle kept past the
    // connection's disconnect would be freed through a dead connection later.
    try {
        Execute();
    } catch (...) {
        DoClose();
        throw;
    }
    SQLLEN rows = -1;
    SQLRowCount(d->H(), &rows);
    DoClose();
    return qint64(rows);
}

void TODBCDataSet::DoOpen()
{
    // A failed open leaves no statement handle behind (see ExecSQL).
    try {
        if (TSqliteDoubleTap *tap = m_connection.SqliteDoubleTap())
            d->Watch.Start(*tap);   // before the driver may run the statement
        Execute();
        DescribeColumns();
        WatchDoubles();
        PlanFetch();
        BindColumns();
    } catch (...) {
        DoClose();
        throw;
    }
}

void TODBCDataSet::DescribeColumns()
{
    TImpl &x = *d;
    SQLHSTMT h = x.H();
    const int count = x.Stmt.ColumnCount();
    if (count == 0)
        throw EDataSetError(
            QStringLiteral("Data set '%1': the statement returns no rows").arg(Name));
    const TODBCDriverKind driver = m_connection.DriverKind();
    const bool sqlite = driver == TODBCDriverKind::SQLite;
    x.Columns.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TColumn &c = x.Columns[size_t(i)];
        SQLCHAR name[512];
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        x.Stmt.Check(SQLDescribeCol(h, SQLUSMALLINT(i + 1), name, sizeof name, &nameLen, &sqlType,
                                    &size, &digits, &nullable),
                     QStringLiteral("Data set '%1': cannot describe column %2")
                         .arg(Name)
                         .arg(i + 1));
        c.Name = QString::fromUtf8(reinterpret_cast<const char *>(name));
        if (nameLen >= SQLSMALLINT(sizeof name))
            c.Name = x.Stmt.ColumnName(i + 1);
        // Every pointer real: drivers of the ODBC 2 kind (the mdbtools one) write through the
        // text pointer and length also for numeric attributes.
        SQLLEN isUnsigned = SQL_FALSE, displaySize = 0;
        SQLCHAR typeName[256] = {};
        SQLSMALLINT textLen = 0;
        SQLColAttribute(h, SQLUSMALLINT(i + 1), SQL_DESC_UNSIGNED, typeName, sizeof typeName,
                        &textLen, &isUnsigned);
        SQLColAttribute(h, SQLUSMALLINT(i + 1), SQL_DESC_DISPLAY_SIZE, typeName,
                        sizeof typeName, &textLen, &displaySize);
        typeName[0] = 0;
        SQLLEN unused = 0;
        SQLColAttribute(h, SQLUSMALLINT(i + 1), SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                        &textLen, &unused);
        QString typeText = QString::fromUtf8(reinterpret_cast<const char *>(typeName));
        const qint64 colSize =
            qint64(qMin<SQLULEN>(size, SQLULEN(std::numeric_limits<int>::max())));
        const QString baseType = typeText.section(u' ', 0, 0);
        if (sqlite && sqlType == SQL_VARCHAR && colSize >= 1 && colSize <= 64
            && !typeText.contains(u'(')
            && (baseType.compare(u"decimal", Qt::CaseInsensitive) == 0
                || baseType.compare(u"numeric", Qt::CaseInsensitive) == 0)) {
            // The SQLite3 driver names a declared "decimal(p,s)" plain "decimal" ("decimal
            // text(p,s)", text storage that keeps every digit, "decimal text"), as VARCHAR of
            // size p, with s as its SQL_DESC_PRECISION ("decimal(p)" puts p there: read as
            // scale 0, so a rare "decimal(p,p)" is taken for "decimal(p)").
            SQLLEN second = 0;
            SQLCHAR scratch[64] = {};
            SQLColAttribute(h, SQLUSMALLINT(i + 1), SQL_DESC_PRECISION, scratch, sizeof scratch,
                            &textLen, &second);
            const qint64 scale = second > 0 && second < colSize ? second : 0;
            typeText = QStringLiteral("%1(%2,%3)").arg(typeText).arg(colSize).arg(scale);
        }
        c.Type = MapODBCColumnType(sqlType, colSize, digits, isUnsigned == SQL_TRUE, typeText,
                                   driver);

        int fSize = 0, fPrecision = 0, fScale = 0;
        switch (c.Type) {
        case ftSmallint: case ftInteger: case ftLargeint: case ftBoolean:
            c.Store = c.Type == ftBoolean ? stBit : stInt64;
            break;
        case ftFloat:
            c.Store = stDouble;
            break;
        case ftBCD: case ftFMTBcd: {
            c.Store = stText;
            fPrecision = int(colSize);
            fScale = digits;
            int p = fPrecision, s = fScale;
            if (sqlType == SQL_BIGINT) {
                fPrecision = 20;
                fScale = 0;
            } else if (ParseDecimalTypeName(typeText, p, s) && sqlite) {
                fPrecision = p;
                fScale = s;
            }
            fSize = fScale;
            break;
        }
        case ftDate: c.Store = stDate; break;
        case ftDateTime: c.Store = stTimestamp; fPrecision = digits; break;
        case ftTime: c.Store = stText; break;   // as text: keeps fractions of a second
        case ftBytes: case ftVarBytes: case ftBlob:
            c.Store = stBinary;
            fSize = c.Type == ftBlob ? 0 : int(colSize);
            break;
        case ftGuid: c.Store = stText; fSize = 38; break;
        default:
            c.Store = stText;
            fSize = IsBlobFieldType(c.Type) ? 0 : int(colSize);
            break;
        }
        // The SQLite3 driver returns NULL with success for a value that does not convert and
        // wraps 32-bit fetches, and ODBC 2 drivers know no 64-bit integers or ODBC 3 dates:
        // take every scalar as text and convert here.
        if ((sqlite || m_connection.DriverIsOdbc2()) && c.Store != stBinary)
            c.Store = stText;

        switch (c.Store) {
        case stInt64: c.CType = SQL_C_SBIGINT; c.ElemSize = sizeof(SQLBIGINT); break;
        case stUInt64: c.CType = SQL_C_UBIGINT; c.ElemSize = sizeof(SQLUBIGINT); break;
        case stDouble: c.CType = SQL_C_DOUBLE; c.ElemSize = sizeof(double); break;
        case stBit: c.CType = SQL_C_BIT; c.ElemSize = 1; break;
        case stDate: c.CType = SQL_C_TYPE_DATE; c.ElemSize = sizeof(SQL_DATE_STRUCT); break;
        case stTimestamp:
            c.CType = SQL_C_TYPE_TIMESTAMP;
            c.ElemSize = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case stText: case stBinary: {
            c.CType = c.Store == stText ? SQL_C_CHAR : SQL_C_BINARY;
            const bool textual = IsTextType(c.Type) || c.Type == ftUnknown;
            c.Long = (textual || c.Store == stBinary)
                     && (IsBlobFieldType(c.Type) || size == 0
                         || size > SQLULEN(kMaxBoundChars));
            // The MariaDB driver reports TEXT and BLOB columns as 65,535 characters long, but
            // their values hold at most 65,535 bytes: bound whole, such a column is never cut,
            // and the result keeps its row arrays (a longer value after all still fails in
            // ReadWhole; it is never cut short).
            const bool boundWhole =
                c.Long && driver == TODBCDriverKind::MariaDB && size == 65535
                && (typeText.compare(u"text", Qt::CaseInsensitive) == 0
                    || typeText.compare(u"blob", Qt::CaseInsensitive) == 0);
            if (boundWhole)
                c.ElemSize = 65535 + (c.Store == stText ? 1 : 0);
            else if (c.Long)
                c.ElemSize = SQLLEN(qMax(64, LongBufferSize));
            else if (textual || c.Store == stBinary)
                // Declared sizes count characters; UTF-8 needs up to 4 bytes each.
                c.ElemSize = SQLLEN(size) * (c.Store == stText ? 4 : 1) + 1;
            else
                // Numbers and dates fetched as text.
                c.ElemSize = qMax<SQLLEN>(64, SQLLEN(qMin<SQLULEN>(size, 1024)) + 4);
            // SQLite keeps any length in any column: its sizes cannot bound a value.
            c.MayBeCut = (c.Long && !boundWhole) || sqlite;
            break;
        }
        }
        c.TrimBlanks = TrimStrings && c.Store == stText && IsTextType(c.Type);

        TField *f = AddField(c.Name, c.Type, fSize, fPrecision, fScale);
        f->Required = nullable == SQL_NO_NULLS;
        f->DisplayWidth = displaySize > 0 && displaySize < std::numeric_limits<int>::max()
                              ? int(displaySize) : fSize;
    }
}

void TODBCDataSet::PlanFetch()
{
    TImpl &x = *d;
    quint32 getData = 0;
    m_connection.TryGetInfoUInt(SQL_GETDATA_EXTENSIONS, getData);
    const quint32 needed = SQL_GD_BOUND | SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER;
    if ((getData & needed) != needed)
        x.Road = lrInOrder;
    else if (m_connection.DriverKind() == TODBCDriverKind::PostgreSQL)
        x.Road = lrSetPos;
    else
        x.Road = lrOneRow;

    bool mayBeCut = false, longColumn = false;
    SQLLEN rowBytes = 0;
    for (const TColumn &c : x.Columns) {
        mayBeCut = mayBeCut || c.MayBeCut;
        longColumn = longColumn || c.Long;
        rowBytes += c.ElemSize + SQLLEN(sizeof(SQLLEN));
    }
    // A row array where every value can be read whole: long values are bound like the rest
    // and only the ones the driver cuts are read again.
    const bool arrays = x.Road == lrSetPos || (x.Road == lrOneRow && !mayBeCut)
                        || (x.Road == lrInOrder && !longColumn);
    x.ArraySize = !arrays ? 1
                          : SQLULEN(qBound<SQLLEN>(1, kRowArrayBytes / qMax<SQLLEN>(1, rowBytes),
                                                   SQLLEN(qMax(1, MaxRowArraySize))));
    if (x.ArraySize == 1 && x.Road == lrOneRow) {
        // One row per fetch, and a cut value is read again on its row: a smaller text buffer
        // costs one more call for a longer value, while a large one costs every row, as
        // drivers that fill the whole buffer (the SQLite3 one pads each value to its end)
        // write all of it.
        for (TColumn &c : x.Columns)
            if (c.MayBeCut && c.CType == SQL_C_CHAR)
                c.ElemSize = qMin(c.ElemSize, kOneRowTextBytes);
    }
    if (x.Road == lrInOrder) {
        // Columns from the first long one on are read in order with SQLGetData.
        bool unbound = false;
        for (TColumn &c : x.Columns) {
            unbound = unbound || c.Long;
            c.Bound = !unbound;
        }
    }
}

void TODBCDataSet::BindColumns()
{
    TImpl &x = *d;
    SQLHSTMT h = x.H();
    // Drivers of the ODBC 2 kind (the mdbtools one) know neither row arrays nor the count of
    // fetched rows: they fetch one row per call.
    auto set = [&](SQLINTEGER attribute, SQLPOINTER value) {
        return SQL_SUCCEEDED(SQLSetStmtAttr(h, attribute, value, 0));
    };
    x.NarrowIndicators = m_connection.DriverIsOdbc2();
    x.FetchedKnown = x.ArraySize > 1
                     && set(SQL_ATTR_ROW_BIND_TYPE,
                            reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN))
                     && set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(x.ArraySize))
                     && set(SQL_ATTR_ROWS_FETCHED_PTR, &x.Fetched);
    if (!x.FetchedKnown) {
        // Said also to drivers that refuse the attribute: no array size may stay behind.
        set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)));
        x.ArraySize = 1;
    }
    for (size_t i = 0; i < x.Columns.size(); ++i) {
        TColumn &c = x.Columns[i];
        const size_t rows = c.Bound ? x.ArraySize : 1;
        c.Buffer.assign(size_t(c.ElemSize) * rows, '\0');
        c.Ind.assign(rows, SQL_NULL_DATA);
        c.WholeRow = -1;
        if (c.Bound)
            x.Stmt.Check(SQLBindCol(h, SQLUSMALLINT(i + 1), c.CType, c.Buffer.data(), c.ElemSize,
                                    c.Ind.data()),
                         QStringLiteral("Data set '%1': cannot bind field '%2'")
                             .arg(Name, c.Name));
    }
    x.Fetched = 0;
    x.Row = 0;
    x.ArrayStart = 0;
    x.NeedsFetch = true;
    x.AtEnd = false;
}

void TODBCDataSet::WatchDoubles()
{
    TImpl &x = *d;
    if (!x.Watch.Active())
        return;
    std::vector<bool> keep;
    for (TColumn &c : x.Columns) {
        c.Exact = c.Type == ftFloat && c.Store == stText;
        keep.push_back(c.Exact);
    }
    x.Watch.KeepColumns(keep);
    if (!x.Watch.Active())
        for (TColumn &c : x.Columns)
            c.Exact = false;
}

void TODBCDataSet::TakeDoubles()
{
    TImpl &x = *d;
    if (x.Watch.RowsSeen() < quint64(x.ArrayStart) + x.Fetched) {
        // The driver gave rows the tap never saw: its statement is not the one watched.
        // The values keep the driver's text.
        x.Watch.Stop();
        for (TColumn &c : x.Columns)
            c.Exact = false;
        return;
    }
    x.Watch.DropRowsBefore(quint64(x.ArrayStart));
}

bool TODBCDataSet::ExactDouble(int col, const char *p, qsizetype n, double &out) const
{
    const TImpl &x = *d;
    double exact = 0;
    if (!x.Columns[size_t(col)].Exact || !x.Watch.Find(quint64(x.RowKey()), col, exact)
        || !SameAsShortText(exact, p, n))
        return false;
    out = exact;
    return true;
}

void TODBCDataSet::DoClose()
{
    d->Watch.Stop();
    d->Stmt.Free();
    d->Columns.clear();
    d->Params.clear();
    d->Fetched = 0;
    d->Row = 0;
}

// ---- per row: the next row of the array, or the next array ----

bool TODBCDataSet::DoFetch()
{
    TImpl &x = *d;
    if (x.AtEnd)
        return false;
    if (!x.NeedsFetch && x.Row + 1 < x.Fetched) {
        ++x.Row;
        return true;
    }
    x.ArrayStart += qint64(x.Fetched);
    x.Fetched = 0;
    SQLHSTMT handle = x.H();
    SQLRETURN rc;
    {
        TODBCStatement::TCallGuard call(x.Stmt, TODBCStatement::TCall::Fetch);
        rc = SQLFetch(handle);
    }
    if (x.Stmt.Cancelled())   // rows a cancel reached may be freed or half written
        throw EODBCError(QStringLiteral("Data set '%1': cannot fetch rows: cancelled").arg(Name));
    if (!x.FetchedKnown && SQL_SUCCEEDED(rc))
        x.Fetched = 1;
    if (rc == SQL_NO_DATA || (SQL_SUCCEEDED(rc) && x.Fetched == 0)) {
        x.AtEnd = true;
        return false;
    }
    if (!SQL_SUCCEEDED(rc))   // the message only on failure: this runs for every fetch
        x.Stmt.Check(rc, QStringLiteral("Data set '%1': cannot fetch rows").arg(Name));
    x.NeedsFetch = false;
    x.Row = 0;
    if (x.Watch.Active())
        TakeDoubles();
    // Values cut in their buffer are read when asked for (ReadWhole); columns that are not
    // bound are read now, in column order, as such drivers require.
    if (x.Road == lrInOrder)
        for (size_t i = 0; i < x.Columns.size(); ++i)
            if (!x.Columns[i].Bound)
                ReadWhole(int(i));
    return true;
}

// ---- per value: a value read whole ----

void TODBCDataSet::ReadWhole(int col)
{
    TImpl &x = *d;
    TColumn &c = x.Columns[size_t(col)];
    const SQLUSMALLINT column = SQLUSMALLINT(col + 1);
    auto check = [&](SQLRETURN r) {
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
            x.Stmt.Check(r, QStringLiteral("Data set '%1': cannot read field '%2' in row %3")
                                .arg(Name, c.Name).arg(RecNo()));
    };
    if (c.Bound) {
        if (x.Road == lrSetPos)
            check(SQLSetPos(x.H(), SQLSETPOSIROW(x.Row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE));
        else if (x.ArraySize > 1 || x.Road == lrInOrder)
            // No road to the row inside the array: never pass on a cut value.
            throw EDataSetError(QStringLiteral("Data set '%1': a value of field '%2' in row %3 "
                                               "is longer than the size %4 the driver reported")
                                    .arg(Name, c.Name).arg(RecNo()).arg(c.Room()));
    }
    const SQLLEN term = c.CType == SQL_C_CHAR ? 1 : 0;
    c.Whole.resize(0);   // keeps the allocation
    c.WholeInd = 0;
    c.WholeRow = x.RowKey();
    // The first read offers the bound buffer's size: most values fit (and some drivers, the
    // SQLite3 one among them, fill the whole buffer they are given).
    SQLLEN room = qMax<SQLLEN>(c.ElemSize, 1024);
    for (;;) {
        const qsizetype have = c.Whole.size();
        c.Whole.resize(have + room);
        SQLLEN ind = 0;
        const SQLRETURN r = SQLGetData(x.H(), column, c.CType, c.Whole.data() + have, room, &ind);
        if (r == SQL_NO_DATA) {
            c.Whole.resize(have);
            break;
        }
        check(r);
        if (ind == SQL_NULL_DATA) {
            c.Whole.resize(0);
            c.WholeInd = SQL_NULL_DATA;
            return;
        }
        const bool more = r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room - term);
        if (!more) {
            c.Whole.resize(have + qsizetype(ind));
            break;
        }
        c.Whole.resize(have + room - term);
        // Known length: the rest in one read; else grow by half.
        room = ind != SQL_NO_TOTAL ? ind - (room - term) + term
                                   : qMax<SQLLEN>(room, c.Whole.size() / 2) + term;
    }
    c.WholeInd = c.Whole.size();
}

Q_ALWAYS_INLINE bool TODBCDataSet::Bytes(int col, const char *&p, qsizetype &n)
{
    TImpl &x = *d;
    const TColumn &c = x.Columns[size_t(col)];
    if (c.Bound) {
        // Nearly every value: whole in the row array, and shorter than any driver's limit.
        const SQLLEN ind = x.IndOf(c);
        if (ind >= 0 && ind <= c.Room() && ind < MDBToolsValueLimit) {
            p = x.Cell(c);
            n = qsizetype(ind);
            return true;
        }
        if (ind == SQL_NULL_DATA)
            return false;
    }
    return BytesRead(col, p, n);
}

Q_NEVER_INLINE bool TODBCDataSet::BytesRead(int col, const char *&p, qsizetype &n)
{
    TImpl &x = *d;
    TColumn &c = x.Columns[size_t(col)];
    bool inBuffer = false;
    if (c.Bound) {
        const SQLLEN ind = x.IndOf(c);
        if (ind == SQL_NULL_DATA)
            return false;
        inBuffer = !TImpl::IsCut(c, ind);
        if (inBuffer) {
            p = x.Cell(c);
            n = qsizetype(ind);
        } else if (c.WholeRow != x.RowKey()) {
            ReadWhole(col);
        }
    }
    if (!inBuffer) {
        if (c.WholeInd == SQL_NULL_DATA)
            return false;
        p = c.Whole.constData();
        n = c.Whole.size();
    }
    // The mdbtools driver cuts a longer value at its limit and says nothing: never pass on
    // a value that may have lost its end.
    if (n >= MDBToolsValueLimit && m_connection.DriverKind() == TODBCDriverKind::MDBTools)
        throw EDataSetError(QStringLiteral("Data set '%1': the value of field '%2' in row %3 "
                                           "reaches the %4 bytes the mdbtools driver hands "
                                           "over; its rest cannot be read")
                                .arg(Name, c.Name).arg(RecNo()).arg(MDBToolsValueLimit));
    return true;
}

// ---- values ----

namespace {

QString FractionText(SQLUINTEGER nanoseconds)
{
    if (nanoseconds == 0)
        return QString();
    QString f = QStringLiteral(".%1").arg(nanoseconds, 9, 10, QLatin1Char('0'));
    while (f.endsWith(u'0'))
        f.chop(1);
    return f;
}

/// The truth of a boolean held as text (SQLite keeps what it was given): the words and
/// letters people write for true and false, or a number (not 0 is true).
bool TextToBoolean(const char *p, qsizetype n, bool &out)
{
    const QByteArray t = QByteArray(p, n).trimmed().toLower();
    static const char *const yes[] = {"true", "t", "yes", "y", "on"};
    static const char *const no[] = {"false", "f", "no", "n", "off"};
    for (const char *w : yes)
        if (t == w) {
            out = true;
            return true;
        }
    for (const char *w : no)
        if (t == w) {
            out = false;
            return true;
        }
    double v = 0;
    if (!TextToDouble(t.constData(), t.size(), v))
        return false;
    out = v != 0;
    return true;
}

} // namespace

void TODBCDataSet::RaiseValueError(int col, const char *what)
{
    QString text = ValueAsString(col);
    if (text.size() > 100)
        text = text.left(100) + QStringLiteral("...");
    throw EDataSetError(QStringLiteral("Data set '%1': the value '%2' of field '%3' in row %4 "
                                       "is not %5")
                            .arg(Name, text, d->Columns.at(size_t(col)).Name)
                            .arg(RecNo())
                            .arg(QLatin1String(what)));
}

bool TODBCDataSet::ValueIsNull(int col)
{
    return d->IndOf(d->Columns.at(size_t(col))) == SQL_NULL_DATA;
}

bool TODBCDataSet::ValueAsUtf8(int col, QByteArrayView &out)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (c.Store != stText)
        return false;
    const char *p = nullptr;
    qsizetype n = 0;
    if (!Bytes(col, p, n)) {
        out = QByteArrayView();
        return true;
    }
    if (c.TrimBlanks)
        while (n > 0 && p[n - 1] == ' ')
            --n;
    out = QByteArrayView(p, n);
    return true;
}

QString TODBCDataSet::ValueAsString(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (ValueIsNull(col))
        return QString();
    const char *cell = d->Cell(c);
    switch (c.Store) {
    case stInt64: {
        qint64 v;
        std::memcpy(&v, cell, sizeof v);
        return QString::number(v);
    }
    case stUInt64: {
        quint64 v;
        std::memcpy(&v, cell, sizeof v);
        return QString::number(v);
    }
    case stDouble: {
        double v;
        std::memcpy(&v, cell, sizeof v);
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    case stBit:
        return *cell ? QStringLiteral("True") : QStringLiteral("False");
    case stDate: {
        SQL_DATE_STRUCT v;
        std::memcpy(&v, cell, sizeof v);
        return QDate(v.year, v.month, v.day).toString(QStringLiteral("yyyy-MM-dd"));
    }
    case stTimestamp: {
        SQL_TIMESTAMP_STRUCT v;
        std::memcpy(&v, cell, sizeof v);
        return QStringLiteral("%1-%2-%3 %4:%5:%6%7")
            .arg(v.year, 4, 10, QLatin1Char('0'))
            .arg(v.month, 2, 10, QLatin1Char('0'))
            .arg(v.day, 2, 10, QLatin1Char('0'))
            .arg(v.hour, 2, 10, QLatin1Char('0'))
            .arg(v.minute, 2, 10, QLatin1Char('0'))
            .arg(v.second, 2, 10, QLatin1Char('0'))
            .arg(FractionText(v.fraction));
    }
    case stText: {
        QByteArrayView v;
        ValueAsUtf8(col, v);
        double exact = 0;
        if (c.Exact && ExactDouble(col, v.data(), v.size(), exact))
            return QString::number(exact, 'g', QLocale::FloatingPointShortest);
        return QString::fromUtf8(v);
    }
    case stBinary: {
        // Binary values as text: one character per byte.
        const char *p = nullptr;
        qsizetype n = 0;
        return Bytes(col, p, n) ? QString::fromLatin1(p, n) : QString();
    }
    }
    return QString();
}

qint64 TODBCDataSet::ValueAsLargeInt(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (c.Store == stText && c.Type != ftBoolean) {
        // NULL is found by Bytes: no look at the indicator first.
        const char *p = nullptr;
        qsizetype n = 0;
        qint64 v = 0;
        if (Bytes(col, p, n)) {
            if (TextToInt64(p, n, v))
                return v;
        } else if (ValueIsNull(col)) {
            return 0;
        }
    }
    if (ValueIsNull(col))
        return 0;
    const char *cell = d->Cell(c);
    switch (c.Store) {
    case stInt64: {
        qint64 v;
        std::memcpy(&v, cell, sizeof v);
        return v;
    }
    case stBit:
        return *cell ? 1 : 0;
    case stDouble: {
        double v;
        std::memcpy(&v, cell, sizeof v);
        if (std::fabs(v) < 9.2e18 && v == std::trunc(v))
            return qint64(v);
        break;
    }
    case stText: {
        if (c.Type == ftBoolean)
            return ValueAsBoolean(col) ? 1 : 0;
        const char *p = nullptr;
        qsizetype n = 0;
        Bytes(col, p, n);
        // SQLite keeps a REAL in an INTEGER column: only a whole number is an integer, a
        // fraction is never cut off.
        TBcd b;
        if (TextToBcd(p, n, b)) {
            const QString plain = BcdToPlainText(b);
            const qsizetype dot = plain.indexOf(u'.');
            const QStringView fraction = dot < 0 ? QStringView() : QStringView(plain).mid(dot + 1);
            bool ok = std::all_of(fraction.begin(), fraction.end(),
                                  [](QChar ch) { return ch == u'0'; });
            const qint64 w = ok ? QStringView(plain).left(dot < 0 ? plain.size() : dot)
                                      .toLongLong(&ok)
                                : 0;
            if (ok)
                return w;
        }
        break;
    }
    default:
        break;
    }
    RaiseValueError(col, "an integer");
}

double TODBCDataSet::ValueAsFloat(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (ValueIsNull(col))
        return 0;
    const char *cell = d->Cell(c);
    switch (c.Store) {
    case stDouble: {
        double v;
        std::memcpy(&v, cell, sizeof v);
        return v;
    }
    case stInt64: case stBit:
        return double(ValueAsLargeInt(col));
    case stUInt64: {
        quint64 v;
        std::memcpy(&v, cell, sizeof v);
        return double(v);
    }
    case stText: {
        const char *p = nullptr;
        qsizetype n = 0;
        double v = 0;
        if (Bytes(col, p, n) && (ExactDouble(col, p, n, v) || TextToDouble(p, n, v)))
            return v;
        break;
    }
    default:
        break;
    }
    RaiseValueError(col, "a number");
}

bool TODBCDataSet::ValueAsBoolean(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (c.Store != stText)
        return ValueAsLargeInt(col) != 0;
    if (ValueIsNull(col))
        return false;
    const char *p = nullptr;
    qsizetype n = 0;
    bool v = false;
    if (Bytes(col, p, n) && TextToBoolean(p, n, v))
        return v;
    RaiseValueError(col, "a boolean");
}

TBcd TODBCDataSet::ValueAsBcd(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    TBcd b;
    if (ValueIsNull(col))
        return b;
    if (c.Store == stText) {
        const char *p = nullptr;
        qsizetype n = 0;
        Bytes(col, p, n);
        if (TextToBcd(p, n, b))
            return b;
        RaiseValueError(col, "a decimal number");
    }
    QString text = ValueAsString(col);
    if (c.Store == stDouble) {
        // Shortest round-trip text of a double may use an exponent; write it out plainly.
        double v;
        std::memcpy(&v, d->Cell(c), sizeof v);
        text = QString::number(v, 'f', 15);
        while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
            text.chop(1);
    }
    if (TryStrToBcd(text, b))
        return b;
    RaiseValueError(col, "a decimal number");
}

TTimeStamp TODBCDataSet::ValueAsTimeStamp(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    TTimeStamp t;
    if (c.Store == stText) {
        // NULL is found by Bytes: no look at the indicator first.
        const char *p = nullptr;
        qsizetype n = 0;
        if (Bytes(col, p, n) ? TextToTimeStamp(p, n, t) : ValueIsNull(col))
            return t;
        RaiseValueError(col, "a date or time");
    }
    if (ValueIsNull(col))
        return t;
    const char *cell = d->Cell(c);
    if (c.Store == stDate) {
        SQL_DATE_STRUCT v;
        std::memcpy(&v, cell, sizeof v);
        t.Year = v.year;
        t.Month = v.month;
        t.Day = v.day;
        return t;
    }
    if (c.Store == stTimestamp) {
        SQL_TIMESTAMP_STRUCT v;
        std::memcpy(&v, cell, sizeof v);
        t.Year = v.year;
        t.Month = v.month;
        t.Day = v.day;
        t.Hour = v.hour;
        t.Minute = v.minute;
        t.Second = v.second;
        t.Microsecond = int(v.fraction / 1000);   // nanoseconds; digits past the sixth cut
        return t;
    }
    RaiseValueError(col, "a date or time");
}

QDateTime TODBCDataSet::ValueAsDateTime(int col)
{
    if (ValueIsNull(col))
        return QDateTime();
    return ValueAsTimeStamp(col).ToDateTime();
}

QByteArray TODBCDataSet::ValueAsBytes(int col)
{
    const TColumn &c = d->Columns.at(size_t(col));
    if (c.Store == stText || c.Store == stBinary) {
        const char *p = nullptr;
        qsizetype n = 0;
        return Bytes(col, p, n) ? QByteArray(p, n) : QByteArray();
    }
    return ValueAsString(col).toUtf8();
}
