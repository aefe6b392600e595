/*
 * Holds a MySQL table's options with one change bit for each, and turns them into the option
 * clauses of CREATE TABLE and ALTER TABLE. The setters go through Changed(), which records nothing
 * while the owning table is loading. GetOptionsText() selects options by server support and table
 * state, GetChangedOptionsText() by the change bits, and both get their text from
 * MyTableOptionClause(). In the other direction, ExtractCreateOption() cuts a single value out of
 * text returned by the server.
 */
#include "metadata/mysql/MySQLTableOptions.h"

#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"

#include <QStringList>

namespace Meta {

QString MyRowFormatName(TMyRowFormat format)
{
    // Indexed by the enum value, so the order must follow TMyRowFormat and the bound of 6 below
    // must grow with it.
    static const char *const names[] = {"DEFAULT", "FIXED", "DYNAMIC", "COMPRESSED",
                                        "REDUNDANT", "COMPACT"};
    const int i = int(format);
    return i >= 0 && i < 6 ? QString::fromLatin1(names[i]) : QString();
}

TMyRowFormat ParseMyRowFormat(const QString &text)
{
    const QString t = text.trimmed();
    auto is = [&](const char *s) { return t.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    if (is("dynamic"))
        return myrfDynamic;
    if (is("fixed"))
        return myrfFixed;
    if (is("compressed"))
        return myrfCompressed;
    if (is("REDUNDANT"))
        return myrfRedundant;
    if (is("COMPACT"))
        return myrfCompact;
    // Unknown or empty text counts as the default format.
    return myrfDefault;
}

// ---- TMyTableOptions ----

void TMyTableOptions::Changed(TMyTableOption option)
{
    // The option index is the bit number: mtoCollation (11) sets 0x0800. The 16-bit mask has room
    // for indexes up to 15.
    if (!m_table || !m_table->IsLoading())
        m_changed = quint16(m_changed | (1u << int(option)));
}

// Setting the value an option already has leaves its change bit alone, so no clause is written for
// it in ALTER TABLE.
#define TW_OPTION_SETTER(Name, Type, Member, Option) \
    void TMyTableOptions::Set##Name(Type value)       \
    {                                                 \
        if (value == Member)                          \
            return;                                   \
        Member = value;                               \
        Changed(Option);                              \
    }

TW_OPTION_SETTER(AutoIncrement, qint64, m_autoIncrement, mtoAutoIncrement)
TW_OPTION_SETTER(AvgRowLength, qint64, m_avgRowLength, mtoAvgRowLength)
TW_OPTION_SETTER(CheckSum, bool, m_checkSum, mtoChecksum)
TW_OPTION_SETTER(DelayKeyWrite, bool, m_delayKeyWrite, mtoDelayKeyWrite)
TW_OPTION_SETTER(MaxRows, qint64, m_maxRows, mtoMaxRows)
TW_OPTION_SETTER(MinRows, qint64, m_minRows, mtoMinRows)
TW_OPTION_SETTER(PackKeys, bool, m_packKeys, mtoPackKeys)
TW_OPTION_SETTER(Password, const QString &, m_password, mtoPassword)
TW_OPTION_SETTER(RowFormat, TMyRowFormat, m_rowFormat, mtoRowFormat)
TW_OPTION_SETTER(Collation, const QString &, m_collation, mtoCollation)
TW_OPTION_SETTER(Union, const QString &, m_union, mtoUnion)

#undef TW_OPTION_SETTER

void TMyTableOptions::Assign(const TMyTableOptions &source)
{
    m_autoIncrement = source.m_autoIncrement;
    m_avgRowLength = source.m_avgRowLength;
    m_checkSum = source.m_checkSum;
    m_delayKeyWrite = source.m_delayKeyWrite;
    m_maxRows = source.m_maxRows;
    m_minRows = source.m_minRows;
    m_packKeys = source.m_packKeys;
    m_password = source.m_password;
    m_rowFormat = source.m_rowFormat;
    m_collation = source.m_collation;
    m_union = source.m_union;
    // The bits are copied as they are instead of passing through Changed(), so the copy has
    // exactly the pending changes of the source.
    m_changed = source.m_changed;
}

void TMyTableOptions::ClearChanges(bool keep)
{
    if (!keep)
        m_changed = 0;
}

TMyDatabase *TMyTableOptions::GetDatabase() const
{
    return m_table ? m_table->GetMyDatabase() : nullptr;
}

QString TMyTableOptions::GetOptionsText() const
{
    const TMyDatabase *db = GetDatabase();
    if (!db)
        return QString();
    QStringList clauses;
    // mtoCollation is the highest index; an option added after it needs this bound and the one in
    // GetChangedOptionsText() moved.
    for (int i = 0; i <= mtoCollation; ++i) {
        const QString c = MyTableOptionIfSupported(*this, i, db);
        if (!c.isEmpty())
            clauses << c;
    }
    return clauses.join(u' ');
}

QString TMyTableOptions::GetChangedOptionsText() const
{
    QStringList clauses;
    for (int i = 0; i <= mtoCollation; ++i) {
        // Only the change bit decides here, so an option set back to its default is still written,
        // for example as CHECKSUM=0.
        if (!IsChanged(TMyTableOption(i)))
            continue;
        const QString c = MyTableOptionClause(*this, i, GetDatabase());
        if (!c.isEmpty())
            clauses << c;
    }
    return clauses.join(QStringLiteral("\r\n"));
}

// ---- Option clauses ----

QString MyTableOptionClause(const TMyTableOptions &o, int option, const TMyDatabase *database)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Without a database the text is quoted by the general routine instead of the connection's
    // own.
    auto literal = [&](const QString &text) {
        return database ? database->QuoteLiteral(text) : QuoteMyString(text);
    };
    switch (option) {
    case mtoChecksum: return QStringLiteral("CHECKSUM=") + flag(o.GetCheckSum());
    case mtoDelayKeyWrite: return QStringLiteral("DELAY_KEY_WRITE=") + flag(o.GetDelayKeyWrite());
    case mtoPackKeys: return QStringLiteral("PACK_KEYS=") + flag(o.GetPackKeys());
    case mtoMinRows: return QStringLiteral("MIN_ROWS=%1").arg(o.GetMinRows());
    case mtoMaxRows: return QStringLiteral("MAX_ROWS=%1").arg(o.GetMaxRows());
    // Empty text here means "no clause"; the callers leave such options out of their lists.
    case mtoUnion:
        return o.GetUnion().isEmpty() ? QString()
                                      : QStringLiteral("UNION=(%1)").arg(o.GetUnion());
    case mtoRowFormat: return QStringLiteral("ROW_FORMAT=") + MyRowFormatName(o.GetRowFormat());
    case mtoCollation: {
        const QString collation = o.GetCollation();
        if (collation.isEmpty())
            return QString();
        // The character set is the part of the collation name before the first underscore:
        // utf8_general_ci gives utf8, and a name without one, such as binary, is used whole.
        const QString charset = collation.section(u'_', 0, 0);
        return QStringLiteral("CHARACTER SET %1\r\nCOLLATE %2")
            .arg(literal(charset), literal(collation));
    }
    default:
        return QString();
    }
}

QString MyTableOptionIfSupported(const TMyTableOptions &o, int option,
                                 const TMyDatabase *database)
{
    if (!database)
        return QString();
    const TMyTable *table = o.GetTable();
    // A table still to be created can leave out options at their default. Any other table, and
    // options without a table, write the default value too.
    const bool notNew = !table || !table->ModifyList.HasKind(mkCreated);
    bool write = false;
    switch (option) {
    case mtoChecksum:
        write = database->SupportsChecksumOption() && (notNew || o.GetCheckSum());
        break;
    case mtoDelayKeyWrite:
        write = database->SupportsDelayKeyWrite() && (notNew || o.GetDelayKeyWrite());
        break;
    case mtoPackKeys:
        write = database->SupportsPackKeys() && (notNew || o.GetPackKeys());
        break;
    // The two row counts are judged together: a new table with MAX_ROWS=100 and no minimum also
    // writes MIN_ROWS=0.
    case mtoMinRows: case mtoMaxRows:
        write = database->SupportsMinMaxRows()
                && (notNew || o.GetMinRows() != 0 || o.GetMaxRows() != 0);
        break;
    // Union and collation need no test for a default, because their clause comes out empty when
    // the value is empty.
    case mtoUnion:
        write = database->SupportsUnionOption();
        break;
    case mtoRowFormat:
        write = database->SupportsRowFormat() && (notNew || o.GetRowFormat() != myrfDefault);
        break;
    case mtoCollation:
        write = database->SupportsCollations();
        break;
    default:
        break;
    }
    return write ? MyTableOptionClause(o, option, database) : QString();
}

// In "max_rows=100 checksum=1" the key CHECKSUM is found at 13, the rest is "checksum=1" and the
// result is "1". An option that is absent or has no key here gives an empty string.
QString ExtractCreateOption(const QString &text, int option)
{
    QString key;
    switch (option) {
    case mtoChecksum: key = QStringLiteral("CHECKSUM"); break;
    case mtoDelayKeyWrite: key = QStringLiteral("DELAY_KEY_WRITE"); break;
    case mtoPackKeys: key = QStringLiteral("PACK_KEYS"); break;
    case mtoMinRows: key = QStringLiteral("MIN_ROWS"); break;
    case mtoMaxRows: key = QStringLiteral("MAX_ROWS"); break;
    case mtoUnion: key = QStringLiteral("UNION"); break;
    case mtoRowFormat: key = QStringLiteral("ROW_FORMAT"); break;
    case mtoRaidType: key = QStringLiteral("RAID_TYPE"); break;
    default: return QString();
    }
    // The key as a whole word: CHECKSUM must not be found in PAGE_CHECKSUM.
    const QString upper = text.toUpper();
    qsizetype at = -1;
    for (qsizetype from = 0;;) {
        at = upper.indexOf(key + u'=', from);
        // Ends the search both when nothing is found (-1) and when the key opens the text (0),
        // where no preceding character exists to be checked.
        if (at <= 0)
            break;
        const QChar before = upper.at(at - 1);
        if (!before.isLetterOrNumber() && before != u'_')
            break;
        // The match was the tail of a longer word, so the search goes on one character further.
        from = at + 1;
    }
    if (at < 0)
        return QString();
    // The search ran on upper-case text, but the value is cut from the original to keep its case,
    // which matters for the table names of a union.
    QString rest = text.mid(at);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank >= 0)
        rest.truncate(blank);
    rest = rest.mid(rest.indexOf(u'=') + 1);
    // The parentheses are dropped because the union is stored without them and
    // MyTableOptionClause() adds them again: "(a,b)" becomes "a,b".
    if (option == mtoUnion && rest.size() > 1) {
        if (rest.startsWith(u'('))
            rest.remove(0, 1);
        if (rest.endsWith(u')'))
            rest.chop(1);
    }
    return rest;
}

} // namespace Meta
