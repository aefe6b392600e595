/*
 * Exports records into a table of an Access database file, working on a TJetDatabase. BeginExport
 * has PrepareColumns turn the fields into columns, open or create the database and create the
 * table; WriteRecord posts one row per call; Completed finishes the table and commits; EndExport
 * discards what was not committed. Entry i of m_columns belongs to column i of the table, so the
 * two lists have to be built in step. m_replacedOldFile is kept from one object to the next, so
 * that a later one adds to the new file instead of replacing it again.
 */
#include "core/writers/AccessDataWriter.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"
#include "core/writers/jet/JetDatabase.h"

#include <QFileInfo>
#include <QStringList>

using namespace Jet;

// ---- TAccessWriterProperties ----

TAccessWriterProperties::TAccessWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_file(new TAccessFileWritableImplClass(this))
{
    Delegate<IFileWritable>(m_file);
    Delegate<IDestTableWritable>(this);
}

TAccessWriterProperties::~TAccessWriterProperties() = default;

void TAccessWriterProperties::Assign(const TPersistent *source)
{
    // A source of another class leaves the table settings alone, while the base part is still
    // offered to the base class.
    if (const auto *other = qobject_cast<const TAccessWriterProperties *>(source)) {
        TableName = other->TableName;
        DropExistingTable = other->DropExistingTable;
    }
    TDataWriterProperties::Assign(source);
}

namespace {

/// The most characters of an Access table or column name.
constexpr int kMaxAccessNameLength = 64;

/// \a name without the characters Access names cannot hold and without leading blanks.
QString CleanAccessName(const QString &name)
{
    static const QString kRemoved = QStringLiteral("!\"'.[]`");
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 32 || kRemoved.contains(c))
            continue;
        result += c;
    }
    // Blanks are skipped after the removal because a removed character can expose one: "[
    // Sales.Total]" first becomes " SalesTotal", then "SalesTotal". A name of nothing but blanks
    // and removed characters comes out empty, which MakeAccessTableName handles.
    int start = 0;
    while (start < result.size() && result.at(start) == QLatin1Char(' '))
        ++start;
    return result.mid(start);
}

/// Raises for a name that would have to be cut to fit: two long names that differ only at
/// their ends must not become one table or column, nor a name change unseen.
void CheckAccessNameLength(const QString &name, const char *what)
{
    // The cleaned name is measured, so a name of 64 characters in square brackets passes although
    // it is 66 long.
    if (CleanAccessName(name).size() > kMaxAccessNameLength)
        throw EDataWriterError(QStringLiteral("The %1 name '%2' is longer than the %3 characters "
                                              "an Access name may have.")
                                   .arg(QLatin1String(what), name)
                                   .arg(kMaxAccessNameLength));
}

} // namespace

QString MakeAccessTableName(const QString &name, const QStringList *usedNames,
                            const QString &defaultName)
{
    constexpr int kMaxLength = kMaxAccessNameLength;
    QString result = CleanAccessName(name);
    if (result.isEmpty()) {
        result = defaultName;
        // With two names in use, an empty name and the default "column" give "column3".
        if (usedNames)
            result += QString::number(usedNames->size() + 1);
    }
    // PrepareColumns has refused longer names before it calls, so the cut matters for other
    // callers and for a long default name.
    result.truncate(kMaxLength);
    if (!usedNames)
        return result;

    QString suffix;
    // Names that differ only in case count as equal: with "Name" and "name_1" in use, "NAME"
    // becomes "NAME_2". The number grows on each pass, so the loop ends once a free name turns up.
    for (int n = 1; usedNames->contains(result + suffix, Qt::CaseInsensitive); ++n) {
        suffix = QStringLiteral("_%1").arg(n);
        // The name gives way to the suffix, never the reverse: 64 characters are cut to 62 for
        // "_1" and to 61 for "_10".
        if (result.size() + suffix.size() > kMaxLength)
            result.truncate(kMaxLength - suffix.size());
    }
    return result + suffix;
}

// ---- TAccessDataWriter ----

namespace {

/// How a field's values reach its column, settled once per object.
enum TValueKind { vkText, vkGuid, vkInteger, vkBoolean, vkDouble, vkMoney, vkDate, vkTime,
                  vkDateTime, vkBytes };

/// Currency as ten-thousandths, exact from the decimal digits; more than four decimals round
/// half away from zero. False when the value is outside the format's 64-bit range.
bool CurrencyFromBcd(const TBcd &value, qint64 &out)
{
    // Digits before the decimal point. For 12.34567 (Precision 7, Scale 5) this is 2, so the loop
    // takes six digits, 123456, and the seventh rounds them up to 123457.
    const int integerDigits = value.Precision - value.Scale();
    unsigned __int128 magnitude = 0;
    // 2^63, the largest magnitude a negative result may have; a positive one has to stay below it.
    const unsigned __int128 limit = (unsigned __int128)(INT64_MAX) + 1;
    int digits = 0;
    for (int i = 0; i < value.Precision && digits < integerDigits + 4; ++i, ++digits) {
        magnitude = magnitude * 10 + unsigned(value.Digit(i));
        // A coarse bound that stops a long digit string before the 128-bit number can overflow.
        // The magnitude never shrinks afterwards, so nothing that would fit is refused; the exact
        // test follows the rounding.
        if (magnitude > limit * 10)
            return false;
    }
    // Fills up missing decimals: 12.5 comes in as 125 and leaves as 125000.
    for (; digits < integerDigits + 4; ++digits)
        magnitude *= 10;
    const int next = integerDigits + 4;
    // The index is negative when the first stored digit lies beyond the fifth decimal: Precision 1
    // with Scale 6 gives -1, and the value becomes 0.
    if (next >= 0 && next < value.Precision && value.Digit(next) >= 5)
        magnitude += 1;
    // Tested after rounding, which can push a value over the edge: 922337203685477.58075 rounds up
    // to 2^63 ten-thousandths and is refused, while -922337203685477.5808 is accepted.
    if (value.IsNegative() ? magnitude > limit : magnitude >= limit)
        return false;
    // Negated while still unsigned, so that the lowest 64-bit value comes out without a signed
    // overflow.
    out = value.IsNegative() ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

/// Access keeps dates from 100-01-01 to 9999-12-31 (its own programs refuse others); a value
/// outside fails the record with its row, column and value.
void CheckAccessDate(const TJetTableWriter &table, int column, const QDateTime &value,
                     const QString &shown)
{
    const QDate date = value.date();
    if (date >= QDate(100, 1, 1) && date <= QDate(9999, 12, 31))
        return;
    // The current row is not posted yet, hence RowCount() + 1 for a number that counts from 1.
    throw EJetError(QStringLiteral("Row %1 of the table '%2', column '%3': the value %4 is "
                                   "outside the range of an Access date")
                        .arg(table.RowCount() + 1)
                        .arg(table.TableName(), table.Column(column).Name,
                             value.toString(shown)));
}

const QDateTime &JetEpoch()
{
    // Day zero of Access dates. It is in UTC so that differences to other UTC times are free of
    // daylight-saving shifts.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

struct TAccessDataWriter::TColumn
{
    TField *Field = nullptr;
    TValueKind Kind = vkText;
};

TAccessDataWriter::TAccessDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TAccessDataWriter::~TAccessDataWriter() = default;

TAccessWriterProperties *TAccessDataWriter::AccessProperties()
{
    // The cast relies on CreateProperties making an object of exactly this class.
    return static_cast<TAccessWriterProperties *>(Properties());
}

TDataWriterProperties *TAccessDataWriter::CreateProperties()
{
    return new TAccessWriterProperties();
}

bool TAccessDataWriter::ReplacesFileItself() const
{
    // PrepareColumns decides itself whether an existing file is replaced or gets another table.
    return true;
}

// The database is opened by BeginExport and written whole by Completed; there is no file to
// open or close per output file.
void TAccessDataWriter::OpenFile(const QString &, TDataSet *) {}
void TAccessDataWriter::CloseFile() {}

void TAccessDataWriter::PrepareColumns(TDataSet *dataSet)
{
    // Declared before the file is touched: a type the format has no column for fails the
    // object with the file as it was.
    m_columns.clear();
    CheckAccessNameLength(AccessProperties()->TableName, "table");
    std::vector<TColumnDef> defs;
    QStringList used;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *f = dataSet->Field(i);
        QString label = f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel;
        // The number is the field's index from 0, so a third field with neither label nor name
        // becomes "column2".
        if (label.isEmpty())
            label = QStringLiteral("column%1").arg(i);
        TColumnDef def;
        // Checked first, because MakeAccessTableName would cut a long label without a word. Equal
        // labels are no error: a second "Total" becomes "Total_1".
        CheckAccessNameLength(label, "column");
        def.Name = MakeAccessTableName(label, &used, QStringLiteral("column"));
        used << def.Name;
        TValueKind kind = vkText;
        // A text or binary column of unknown size (0) would hold no value: it becomes a
        // memo or an OLE column instead.
        const bool shortSize = f->Size > 0 && f->Size < 256;
        switch (f->DataType) {
        case ftString: case ftWideString:
            // Size 255 still makes a text column, 256 a memo. Both keep the kind vkText, so
            // WriteRecord treats them alike.
            def.Type = shortSize ? ctText : ctMemo;
            def.Size = f->Size;
            break;
        case ftFixedChar: case ftFixedWideChar:
            def.Type = shortSize ? ctText : ctMemo;
            def.Size = f->Size;
            def.FixedLength = true;
            break;
        case ftSmallint:
            def.Type = ctInteger;
            kind = vkInteger;
            break;
        case ftInteger: case ftWord: case ftLargeint:
            def.Type = ctLong;
            kind = vkInteger;
            break;
        // The kind is vkInteger here too, so WriteRecord passes on the field's own values instead
        // of leaving the column out.
        case ftAutoInc:
            def.Type = ctLong;
            def.AutoIncrement = true;
            kind = vkInteger;
            break;
        case ftBoolean:
            def.Type = ctBoolean;
            kind = vkBoolean;
            break;
        // These pass through a double in WriteRecord; ftCurrency below takes the exact decimal
        // route through CurrencyFromBcd.
        case ftFloat: case ftBCD: case ftFMTBcd:
            def.Type = ctDouble;
            kind = vkDouble;
            break;
        case ftCurrency:
            def.Type = ctMoney;
            kind = vkMoney;
            break;
        case ftDate:
            def.Type = ctDateTime;
            kind = vkDate;
            break;
        case ftTime:
            def.Type = ctDateTime;
            kind = vkTime;
            break;
        case ftDateTime:
            def.Type = ctDateTime;
            kind = vkDateTime;
            break;
        case ftBytes: case ftVarBytes:
            def.Type = shortSize ? ctBinary : ctOle;
            def.Size = f->Size;
            kind = vkBytes;
            break;
        case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
        case ftOraBlob: case ftOraClob:
            def.Type = ctOle;
            kind = vkBytes;
            break;
        case ftMemo: case ftFmtMemo: case ftWideMemo:
            def.Type = ctMemo;
            break;
        case ftGuid:
            def.Type = ctText;
            // The 36 characters of a GUID plus the two braces WriteRecord puts around it.
            def.Size = 38;
            def.FixedLength = true;
            kind = vkGuid;
            break;
        default:
            throw EDataWriterError(
                QStringLiteral("Unable to convert the field '%1' to Access!").arg(f->FieldName));
        }
        // Memo and OLE columns were given the field's size above; a length has a meaning for text
        // and binary columns alone.
        if (def.Type != ctText && def.Type != ctBinary)
            def.Size = 0;
        defs.push_back(def);
        // Pushed together with the definition, which keeps the index the same in both lists.
        m_columns.push_back(TColumn{f, kind});
    }

    const QString fileName = CurrentFileName();
    const IFileWritable *fw = Supports<IFileWritable>(Properties());
    // With the drop option on, the first object starts a new database. Once Completed has
    // committed it, m_replacedOldFile is set and the next object opens that file and adds its
    // table. With the option off, an existing file is always opened.
    const bool replace = fw && fw->GetDropFileIsExist() && !m_replacedOldFile;
    const bool exists = QFileInfo::exists(fileName);
    try {
        m_database = exists && !replace ? TJetDatabase::OpenCopy(fileName)
                                        : TJetDatabase::CreateNew(fileName);
    } catch (const Exception &e) {
        throw EDataWriterError(QStringLiteral("Unable to %1 the access database '%2'.\r\n%3")
                                   .arg(exists && !replace ? QStringLiteral("open")
                                                           : QStringLiteral("create"),
                                        fileName, e.Message()));
    }
    const QString tableName =
        MakeAccessTableName(AccessProperties()->TableName, nullptr, QStringLiteral("table"));
    // The table is dropped from the working copy, so the file keeps its old table until Completed
    // commits.
    if (AccessProperties()->DropExistingTable && m_database->HasTable(tableName)) {
        try {
            m_database->DropTable(tableName);
        } catch (const Exception &e) {
            throw EDataWriterError(
                QStringLiteral("Unable to drop the existing access table '%1'.\r\n%2")
                    .arg(tableName, e.Message()));
        }
    }
    try {
        m_table = m_database->CreateTable(tableName, defs);
    } catch (const Exception &e) {
        throw EDataWriterError(QStringLiteral("Unable to create the access table '%1'.\r\n%2")
                                   .arg(tableName, e.Message()));
    }
}

void TAccessDataWriter::BeginExport(TDataSet *dataSet)
{
    // Releases what an earlier run may have left, the table before the database it belongs to;
    // Completed and EndExport keep the same order. If PrepareColumns then throws, m_table is null
    // and Completed does nothing.
    m_table.reset();
    m_database.reset();
    PrepareColumns(dataSet);
}

void TAccessDataWriter::WriteRecord(TDataSet *)
{
    // Needs a BeginExport that succeeded. Values are read through the TField pointers kept in
    // m_columns, not through the argument, so the fields have to stay alive until the last record.
    TJetTableWriter &table = *m_table;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const TColumn &c = m_columns[size_t(i)];
        TField *f = c.Field;
        if (f->IsNull()) {
            table.SetNull(i);
            continue;
        }
        switch (c.Kind) {
        case vkText:
            table.SetText(i, f->AsString());
            break;
        case vkGuid: {
            // GUIDs are stored as Access shows them: in braces.
            QString text = f->AsString();
            // Text that already has its braces is 38 characters long and is stored unchanged.
            if (text.size() == 36)
                text = QLatin1Char('{') + text + QLatin1Char('}');
            table.SetText(i, text);
            break;
        }
        case vkInteger:
            table.SetInteger(i, f->AsLargeInt());
            break;
        case vkBoolean:
            table.SetBoolean(i, f->AsBoolean());
            break;
        case vkDouble:
            table.SetDouble(i, f->AsFloat());
            break;
        case vkMoney: {
            qint64 value = 0;
            // Throws before PostRow, so the row with the bad value is not posted.
            if (!CurrencyFromBcd(f->AsBCD(), value))
                throw EJetError(QStringLiteral("Row %1 of the table '%2', column '%3': the value "
                                               "%4 is outside the range of a Currency column")
                                    .arg(table.RowCount() + 1)
                                    .arg(table.TableName(), table.Column(i).Name,
                                         BcdToPlainText(f->AsBCD())));
            table.SetMoney(i, value);
            break;
        }
        case vkDate: {
            const QDateTime value = f->AsDateTime();
            CheckAccessDate(table, i, value, QStringLiteral("yyyy-MM-dd"));
            // Rebuilt as midnight UTC, so a time part in the field is dropped and the difference
            // is whole days: 1900-01-01 is 2 days, 172800000 milliseconds.
            table.SetDateTime(
                i, DateTimeToJet(JetEpoch().msecsTo(QDateTime(value.date(), QTime(0, 0),
                                                              Qt::UTC))));
            break;
        }
        case vkTime:
            // The field's date part is ignored, so no range check is needed: 06:00 is 21600000
            // milliseconds after midnight on day zero.
            table.SetDateTime(i, DateTimeToJet(f->AsDateTime().time().msecsSinceStartOfDay()));
            break;
        case vkDateTime: {
            const QDateTime value = f->AsDateTime();
            // The format serves the error message alone; milliseconds are shown when there are
            // some.
            CheckAccessDate(table, i, value,
                            value.time().msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                     : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            table.SetDateTime(i, DateTimeToJet(JetEpoch().msecsTo(value)));
            break;
        }
        case vkBytes:
            table.SetBytes(i, f->AsBytes());
            break;
        }
    }
    table.PostRow();
}

void TAccessDataWriter::Completed()
{
    // Without a table from BeginExport, or on a second call, there is nothing to commit.
    if (!m_table)
        return;
    const bool replacing = Supports<IFileWritable>(Properties())
                           && Supports<IFileWritable>(Properties())->GetDropFileIsExist();
    // The table has to be finished first, since Commit writes the database whole.
    m_table->Finish();
    m_database->Commit();
    // Set only after Commit has returned: if it throws, the old file still counts as not replaced
    // and the next object tries again.
    if (replacing)
        m_replacedOldFile = true;
    m_table.reset();
    m_database.reset();
}

void TAccessDataWriter::EndExport()
{
    // Without Completed (a failure or an abort) the working copy goes and the file stays.
    m_table.reset();
    // Completed has already cleared the pointer after a successful commit, so only uncommitted
    // work is discarded here.
    if (m_database)
        m_database->Discard();
    m_database.reset();
}
