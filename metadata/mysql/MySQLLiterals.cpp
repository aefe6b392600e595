/*
 * Translates between numeric codes and the words of MySQL statements, and writes values as string
 * literals. The interval and referential keywords lie in tables indexed by code, and the Parse
 * functions return the same positions that the Text functions look up. A code outside its table
 * gives an empty text, while an unknown word falls back to a fixed code. The privilege list and
 * the allowed referential actions also depend on the server, through a version number or the
 * database's support flags.
 */
#include "metadata/mysql/MySQLLiterals.h"

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

namespace {

struct TCharsetEntry
{
    const char *Name;
    const char *Description;
};

const TCharsetEntry kCharsets[] = {
    {"big5", "Big5 Traditional Chinese"}, {"dec8", "DEC West European"},
    {"cp850", "DOS West European"}, {"hp8", "HP West European"},
    {"koi8r", "KOI8-R Relcom Russian"}, {"latin1", "ISO 8859-1 West European"},
    {"latin2", "ISO 8859-2 Central European"}, {"swe7", "7bit Swedish"},
    {"ascii", "US ASCII"}, {"ujis", "EUC-JP Japanese"}, {"sjis", "Shift-JIS Japanese"},
    {"hebrew", "ISO 8859-8 Hebrew"}, {"tis620", "TIS620 Thai"}, {"euckr", "EUC-KR Korean"},
    {"koi8u", "KOI8-U Ukrainian"}, {"gb2312", "GB2312 Simplified Chinese"},
    {"greek", "ISO 8859-7 Greek"}, {"cp1250", "Windows Central European"},
    {"gbk", "GBK Simplified Chinese"}, {"latin5", "ISO 8859-9 Turkish"},
    {"armscii8", "ARMSCII-8 Armenian"}, {"utf8", "UTF-8 Unicode"}, {"ucs2", "UCS-2 Unicode"},
    {"cp866", "DOS Russian"}, {"keybcs2", "DOS Kamenicky Czech-Slova"},
    {"macce", "Mac Central European"}, {"macroman", "Mac West European"},
    {"cp852", "DOS Central European"}, {"latin7", "ISO 8859-13 Baltic"},
    {"cp1251", "Windows Cyrillic"}, {"cp1256", "Windows Arabic"}, {"cp1257", "Windows Baltic"},
    {"binary", "Binary pseudo charset"}, {"geostd8", "GEOSTD8 Georgian"},
    {"cp932", "SJIS for Windows Japanese"}, {"eucjpms", "UJIS for Windows Japanese"},
};

// The position is the unit's code, so a unit inserted in the middle would shift the codes after
// it. The first slot is a filler that keeps 0 free for no unit.
const char *const kIntervalUnits[] = {
    "", "YEAR", "QUARTER", "MONTH", "DAY", "HOUR", "MINUTE", "WEEK", "SECOND", "YEAR_MONTH",
    "DAY_HOUR", "DAY_MINUTE", "DAY_SECOND", "HOUR_MINUTE", "HOUR_SECOND", "MINUTE_SECOND"};

// The position is the action's code. ParseReferentialAction returns these positions as plain
// numbers, so the two must change together.
const char *const kReferentialActions[] = {"RESTRICT", "NO ACTION", "CASCADE", "SET NULL",
                                           "SET DEFAULT"};

// Bit is a position in the mask given to PrivilegesText, not a mask itself, and must stay below
// 32.
struct TPrivilege
{
    int Bit;
    const char *Keyword;
    int WrittenAbove;   ///< written for versions above this one (-1: always)
};

// Table order, except that CREATE VIEW comes before SHOW VIEW.
const TPrivilege kPrivileges[] = {
    {0, "SELECT", -1}, {1, "INSERT", -1}, {2, "UPDATE", -1}, {3, "DELETE", -1},
    {4, "CREATE", -1}, {5, "DROP", -1}, {6, "RELOAD", -1}, {7, "SHUTDOWN", -1},
    {8, "PROCESS", -1}, {9, "FILE", -1}, {11, "REFERENCES", -1}, {12, "INDEX", -1},
    {13, "ALTER", -1}, {14, "SHOW DATABASES", 40007}, {15, "SUPER", 40007},
    {16, "CREATE TEMPORARY TABLES", 40007}, {17, "LOCK TABLES", 40007},
    {18, "EXECUTE", 40007}, {19, "REPLICATION SLAVE", 40007},
    {20, "REPLICATION CLIENT", 40007}, {22, "CREATE VIEW", 50000}, {21, "SHOW VIEW", 50000},
    {23, "CREATE ROUTINE", 50002}, {24, "ALTER ROUTINE", 50002}, {25, "CREATE USER", 50002},
    {26, "EVENT", 50105},
};

// A code outside the table gives an empty text instead of a read past its end, so count must not
// exceed the table's length.
QString Keyword(const char *const *table, int count, int code)
{
    return code >= 0 && code < count ? QString::fromLatin1(table[code]) : QString();
}

} // namespace

// ---- Character sets ----

bool IsUnicodeCharset(const QString &name)
{
    return name.compare(u"utf8", Qt::CaseInsensitive) == 0
           || name.compare(u"ucs2", Qt::CaseInsensitive) == 0;
}

QString CharsetDisplayName(const QString &name)
{
    for (const TCharsetEntry &e : kCharsets)
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("%1 (%2)").arg(name, QLatin1String(e.Description));
    return name;
}

QStringList GetMySQLCharsetList(bool withDefault, bool withDescriptions, bool withUnicode)
{
    QStringList list;
    for (const TCharsetEntry &e : kCharsets) {
        const QString name = QString::fromLatin1(e.Name);
        if (!withUnicode && IsUnicodeCharset(name))
            continue;
        list << (withDescriptions ? CharsetDisplayName(name) : name);
    }
    // Sorted before DEFAULT is added, which would otherwise land among the names.
    list.sort();
    if (withDefault)
        list.prepend(QStringLiteral("DEFAULT"));
    return list;
}

// ---- String literals ----

QString QuoteMyString(const QString &text)
{
    // Works on a copy because replace changes the string in place. The text it's becomes 'it''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString EscapeMyString(const QString &text)
{
    // The order of the two replacements does not matter, as neither inserts a character the other
    // looks for.
    return QString(text)
        .replace(u'\'', QStringLiteral("''"))
        .replace(u'\\', QStringLiteral("\\\\"));
}

QString EscapeMyChar(QChar c)
{
    switch (c.unicode()) {
    case 0: return QStringLiteral("\\0");
    case 8: return QStringLiteral("\\b");
    case 9: return QStringLiteral("\\t");
    case 10: return QStringLiteral("\\n");
    case 13: return QStringLiteral("\\r");
    case 26: return QStringLiteral("\\Z");
    case u'"': return QStringLiteral("\\\"");
    // Doubled rather than escaped: the literal then reads the same whether or not the server
    // treats backslashes as escapes.
    case u'\'': return QStringLiteral("''");
    case u'\\': return QStringLiteral("\\\\");
    // Control characters without a case above, such as code 1, come back unchanged.
    default: return QString(c);
    }
}

QString MyValueLiteral(const QString &value, TFieldType type, bool quote)
{
    switch (type) {
    // These types return before any quoting, even when quote is set, so the caller has to pass
    // text that already reads as a number.
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftAutoInc: case ftLargeint:
        return value;
    default:
        break;
    }
    QString out;
    out.reserve(value.size() + 2);
    if (quote)
        out += u'\'';
    for (const QChar c : value) {
        // The characters EscapeMyChar alters are all caught here, ^Z included, since its code 26
        // is below 32. With quote set, a"b becomes 'a\"b'.
        if (c.unicode() < 32 || c == u'"' || c == u'\'' || c == u'\\')
            out += EscapeMyChar(c);
        else
            out += c;
    }
    if (quote)
        out += u'\'';
    return out;
}

// ---- Keywords ----

QString TriggerTimingText(int code)
{
    static const char *const t[] = {"AFTER", "BEFORE"};
    return Keyword(t, 2, code);
}

QString TriggerEventText(int code)
{
    static const char *const t[] = {"INSERT", "UPDATE", "DELETE"};
    return Keyword(t, 3, code);
}

QString IntervalUnitText(int code)
{
    return code >= 1 ? Keyword(kIntervalUnits, 16, code) : QString();
}

QString ReferentialActionText(int code)
{
    return Keyword(kReferentialActions, 5, code);
}

// Any text other than the two tested, an empty one included, counts as INSERT.
int ParseTriggerEvent(const QString &text)
{
    if (text.compare(u"UPDATE", Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(u"DELETE", Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

// Here the fallback is BEFORE: whatever is not AFTER gives 1.
int ParseTriggerTiming(const QString &text)
{
    return text.compare(u"AFTER", Qt::CaseInsensitive) == 0 ? 0 : 1;
}

int ParseIntervalUnit(const QString &text)
{
    // Starts at 1 to pass over the filler slot, which leaves 0 to report that no unit matched.
    for (int i = 1; i <= 15; ++i)
        if (text.compare(QLatin1String(kIntervalUnits[i]), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

int ParseReferentialAction(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(u"CASCADE", Qt::CaseInsensitive) == 0)
        return 2;
    if (t.compare(u"SET NULL", Qt::CaseInsensitive) == 0)
        return 3;
    if (t.compare(u"SET DEFAULT", Qt::CaseInsensitive) == 0)
        return 4;
    if (t.compare(u"NO ACTION", Qt::CaseInsensitive) == 0)
        return 1;
    // Anything else, an empty text included, is taken as RESTRICT, which in MySQL acts like a
    // missing clause.
    return 0;
}

int AllowedReferentialActions(int clause, const TMyDatabase *database)
{
    if (!database)
        return 0;
    // Any clause other than 0 is treated as ON UPDATE.
    const bool supported = clause == 0 ? database->SupportsOnDelete()
                                       : database->SupportsOnUpdate();
    // 0x0F sets bits 0 to 3, so SET DEFAULT, code 4, is not offered even where the clause is
    // supported.
    return supported ? 0x0F : 0;
}

QString PrivilegesText(quint32 bits, int version, const QString &columns, bool allowAll)
{
    // A GRANT states the grant option apart from its privilege list, so bit 10 is masked out of
    // the tests below and has no entry in kPrivileges.
    const quint32 grantOption = 1u << 10;
    // MySQL writes USAGE for no privileges, as the list cannot be empty. A mask holding just bit
    // 10 ends here too.
    if ((bits & ~grantOption) == 0)
        return QStringLiteral("USAGE");
    // The highest privilege bit for the version. The steps mirror WrittenAbove in kPrivileges and
    // must change with it: 50001 gives 22, because bits 21 and 22 need a version above 50000 and
    // bit 23 one above 50002.
    const int top = version <= 40007 ? 13 : version <= 50000 ? 20 : version <= 50002 ? 22
                    : version <= 50105 ? 25 : 26;
    // Ones from bit 0 up to top, less bit 10: with top 13 this is 16383 - 1024 = 15359. The test
    // on top avoids a shift by 32, which C++ leaves undefined.
    const quint32 full = ((top >= 31 ? 0u : (1u << (top + 1))) - 1u) & ~grantOption;
    // The match has to be exact; with one bit missing the privileges are listed singly.
    if (allowAll && (bits & ~grantOption) == full)
        return QStringLiteral("ALL PRIVILEGES");
    QString out;
    for (const TPrivilege &p : kPrivileges) {
        // A privilege newer than the server is left out even when its bit is set, since a server
        // rejects a GRANT with a word it does not know.
        if (!(bits & (1u << p.Bit)) || (p.WrittenAbove >= 0 && version <= p.WrittenAbove))
            continue;
        out += QLatin1String(p.Keyword);
        // Bits from 21 up are written without columns. Mask 3 with the columns "a, b" gives SELECT
        // (a, b), INSERT (a, b).
        if (p.Bit >= 21 || columns.isEmpty())
            out += QStringLiteral(", ");
        else
            out += QStringLiteral(" (%1), ").arg(columns);
    }
    // Cuts the comma and space that follow the last entry.
    out.chop(2);
    return out;
}

} // namespace Meta
