/*
 * Stateless helpers for SQL literals, loose comparison of variants, run-length data and field-type
 * codes. The variant routines share IsNumber and Empty: VarMatchesAny applies VarEquals to one
 * candidate or to each list element in turn. The type lookups form a small chain: a type name or
 * JDBC code becomes a field code, and FieldTypeToDisplayName turns such a code into text. Unknown
 * types are not errors there but give 0 or an empty string, while DecodeRunLengthString raises on
 * malformed input.
 */
#include "querybuilder/core/ztQBUtils.h"

#include "core/system/CoreExceptions.h"

#include <QHash>
#include <QVariantList>

namespace Qb {

QString QuoteSQLString(const QString &text)
{
    return SQLStringLiteral(text, false);
}

QString SQLStringLiteral(const QString &text, bool backslashEscapes)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        // The escape is the character itself written once more, so O'Hara becomes 'O''Hara'.
        // Backslashes are doubled only on request, because a server that takes them literally
        // would otherwise see two.
        if (c == u'\'' || (backslashEscapes && c == u'\\'))
            out += c;
        out += c;
    }
    out += u'\'';
    return out;
}

QString UnquoteSQLString(const QString &text)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || !text.startsWith(u'\'') || !text.endsWith(u'\''))
        return text;
    const QString inner = text.mid(1, text.size() - 2);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        out += inner.at(i);
        // Skips the second quote of a pair, so 'it''s' gives it's. Backslashes are copied as they
        // stand, so this reverses QuoteSQLString but not a literal written with backslashEscapes.
        if (inner.at(i) == u'\'' && i + 1 < inner.size() && inner.at(i + 1) == u'\'')
            ++i;
    }
    return out;
}

bool WideStartsText(const QString &prefix, const QString &text)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString WideReplaceText(const QString &text, const QString &oldText, const QString &newText)
{
    QString out = text;
    return out.replace(oldText, newText, Qt::CaseInsensitive);
}

namespace {

bool IsNumber(const QVariant &v)
{
    // Booleans count as numbers, so VarEquals finds true equal to 1.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool Empty(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

bool VarEquals(const QVariant &a, const QVariant &b)
{
    // A null equals nothing, not even another null, as in SQL.
    if (Empty(a) || Empty(b))
        return false;
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    if (IsNumber(a) != IsNumber(b)) {
        // A number against its text ("1" against 1): compare as numbers when the text is one.
        bool ok = false;
        // Text that does not parse falls through to the text comparison below: " 1.0 " equals 1,
        // while "abc" against 5 is compared as "abc" with "5".
        const double d = (IsNumber(a) ? b : a).toString().trimmed().toDouble(&ok);
        if (ok)
            return d == (IsNumber(a) ? a : b).toDouble();
    }
    return a.toString() == b.toString();
}

bool VarMatchesAny(const QVariant &value, const QVariant &candidates)
{
    if (candidates.typeId() == QMetaType::QVariantList
        || candidates.typeId() == QMetaType::QStringList) {
        const QVariantList list = candidates.toList();
        for (const QVariant &c : list)
            if (VarEquals(value, c))
                return true;
        return false;
    }
    return VarEquals(value, candidates);
}

// The pointer ok is written unconditionally and must not be null. Numeric text is tried before the
// words, so "0.0" is false and "2" is true, both with ok set; a null or empty text ends with ok
// false.
bool VarToBool(const QVariant &value, bool *ok)
{
    *ok = true;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (IsNumber(value))
        return value.toDouble() != 0;
    const QString t = value.toString().trimmed().toLower();
    bool num = false;
    const double d = t.toDouble(&num);
    if (num)
        return d != 0;
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("t")
        || t == QLatin1String("y"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("f")
        || t == QLatin1String("n"))
        return false;
    *ok = false;
    return false;
}

QByteArray DecodeRunLengthString(const QByteArray &data)
{
    if (data.size() % 2 != 0)
        throw Exception(QStringLiteral("Bad encoded string length"));
    QByteArray out;
    // The cast to quint8 keeps counts above 127 from turning negative where char is signed. The
    // bytes 02 41 give "AAA", and a count byte of FF gives 256 copies.
    for (qsizetype i = 0; i < data.size(); i += 2)
        out.append(qsizetype(quint8(data.at(i))) + 1, data.at(i + 1));
    return out;
}

int FieldTypeFromTypeName(const QString &name)
{
    static const QHash<QString, int> table{
        {QStringLiteral("OBJECT"), 0},   {QStringLiteral("ANSISTRING"), 1},
        {QStringLiteral("INT16"), 2},    {QStringLiteral("INT32"), 3},
        {QStringLiteral("UINT16"), 4},   {QStringLiteral("BOOLEAN"), 5},
        {QStringLiteral("DOUBLE"), 6},   {QStringLiteral("CURRENCY"), 7},
        {QStringLiteral("DECIMAL"), 8},  {QStringLiteral("DATE"), 9},
        {QStringLiteral("TIME"), 10},    {QStringLiteral("DATETIME"), 11},
        {QStringLiteral("BINARY"), 15},  {QStringLiteral("ANSISTRINGFIXEDLENGTH"), 23},
        {QStringLiteral("STRING"), 24},  {QStringLiteral("INT64"), 25},
        {QStringLiteral("GUID"), 35}};
    // An unknown name gives 0, the same code as OBJECT, so the caller cannot tell the two apart.
    return table.value(name.toUpper(), 0);
}

// Several JDBC codes share one field code, so the mapping cannot be reversed: 1, 12 and -1 all
// give 1, displayed as "String".
int FieldTypeFromJDBCType(int jdbcCode)
{
    switch (jdbcCode) {
    case 1: case 12: case -1: return 1;
    case 2: case 6: case 7: case 8: return 6;
    case 3: return 8;
    case 4: return 3;
    case 5: return 2;
    case 16: return 5;
    case 70: return 29;
    case 91: return 9;
    case 92: return 10;
    case 93: return 36;
    case 2003: return 27;
    case 2004: return 15;
    case 2005: case 2011: return 31;
    case 2006: return 28;
    case -16: case -15: case -9: return 24;
    case -5: return 25;
    case -4: case -3: return 13;
    case -2: return 12;
    default: return 0;
    }
}

QString FieldTypeToDisplayName(int code)
{
    static const char *const names[] = {
        "",          "String",   "Smallint",  "Integer",    "Word",        "Boolean",
        "Float",     "Currency", "BCD",       "Date",       "Time",        "Datetime",
        "Bytes",     "Varbytes", "Autoinc",   "Blob",       "Memo",        "Graphic",
        "FmtMemo",   "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint", "ATD",      "Array",      "Reference",   "Dataset",
        "Blob",      "Clob",     "Variant",   "Interface",  "IDispatch",   "Guid",
        "Timestamp", "FmtBcd"};
    // Only the low seven bits select the name, so 131 gives index 3, "Integer". The mask also
    // keeps the index from being negative; 38 to 127 lie past the table and give a null string.
    const int c = code & 0x7F;
    if (c < int(sizeof(names) / sizeof(names[0])))
        return QString::fromLatin1(names[c]);
    return QString();
}

} // namespace Qb
