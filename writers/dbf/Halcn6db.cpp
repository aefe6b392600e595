#include "writers/dbf/Halcn6db.h"

#include "core/system/SystemFunx.h"
#include "writers/dbf/DiskFile.h"
#include "writers/dbf/TableObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <map>
#include <mutex>

namespace Dbf {

// ---- Aliases ----

namespace {

struct TAliasTable
{
    std::mutex Lock;
    bool Loaded = false;
    std::map<QString, QString> Folders;   ///< upper-case name -> folder
};

TAliasTable &Aliases()
{
    static TAliasTable table;
    return table;
}

/// Reads section [Alias] of "halcyon.cfg" in the user's config folder (caller holds the lock).
void LoadAliases(TAliasTable &t)
{
    if (t.Loaded)
        return;
    t.Loaded = true;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(dir + QStringLiteral("/halcyon.cfg"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    bool inAlias = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inAlias = line.compare(QLatin1String("[Alias]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inAlias && eq > 0)
            t.Folders[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
    }
}

QByteArray TrimPadding(QByteArray text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\0'))
        text.chop(1);
    return text;
}

} // namespace

void THalcyonDataSet::SetAlias(const QString &name, const QString &folder)
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    LoadAliases(t);
    t.Folders[name.toUpper()] = folder;
}

QString THalcyonDataSet::AliasFolder(const QString &name)
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    LoadAliases(t);
    const auto it = t.Folders.find(name.toUpper());
    return it == t.Folders.end() ? QString() : it->second;
}

void THalcyonDataSet::ReloadAliases()
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    t.Folders.clear();
    t.Loaded = false;
}

// ---- The data set ----

struct THalcyonDataSet::TColumn
{
    int Number;
    char Type;
    TFieldType FieldType;
};

THalcyonDataSet::THalcyonDataSet() = default;

THalcyonDataSet::~THalcyonDataSet()
{
    try {
        Close();
    } catch (...) {
    }
}

QString THalcyonDataSet::Folder() const
{
    QString folder;
    if (DatabaseName.compare(QLatin1String("Default Directory"), Qt::CaseInsensitive) == 0) {
        folder = GetProgramFolder();
    } else if (!DatabaseName.isEmpty()) {
        folder = AliasFolder(DatabaseName);
        if (folder.isEmpty()) {
            QString name = DatabaseName;
            while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
                name.chop(1);
            SetAlias(DatabaseName, name);
            folder = name;
        }
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString THalcyonDataSet::TableFileName() const
{
    return Folder() + ForceExtension(TableName, QStringLiteral(".DBF"));
}

void THalcyonDataSet::DoOpen()
{
    if (TableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Table name missing"));
    const QString file = TableFileName();
    if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Cannot find file %1").arg(file));
    if (!IndexFiles.isEmpty())
        throw EDatabaseError(QStringLiteral("Index files are not available yet"));
    m_table = std::make_unique<DBFObject>(file, !Exclusive, !ReadOnly, EncryptionKey);
    m_table->AutoFlush = AutoFlush;
    m_table->ShowDeleted = UseDeleted;
    m_table->SetReadCache(false);
    m_table->SetLockProtocol(LockProtocol);
    m_table->SetUserValue(quint32(UserID));

    m_columns.clear();
    const bool fox = m_table->IsVisualFoxPro();
    for (int n = 1; n <= m_table->FieldCount(); ++n) {
        const TDBFFieldDesc &d = m_table->Descriptor(n);
        TFieldType type = ftUnknown;
        int size = 0, precision = 0, scale = 0;
        switch (d.Type) {
        case 'B':
            type = fox ? ftFloat : ftBlob;
            break;
        case 'G': type = ftBlob; break;
        case 'C': type = ftString; size = d.Length; break;
        case 'D': type = ftDate; break;
        case 'F': case 'N':
            precision = d.Length;
            scale = d.Decimals;
            if (d.Decimals > 0)
                type = ftFloat;
            else if (d.Length < 5)
                type = ftSmallint;
            else if (d.Length < 10)
                type = ftInteger;
            else
                type = LargeIntegerAs == asInteger ? ftInteger
                       : LargeIntegerAs == asLargeInt ? ftLargeint : ftFloat;
            break;
        case 'I': type = ftInteger; break;
        case 'L': type = ftBoolean; break;
        case 'M': type = ftMemo; break;
        case 'T': type = ftDateTime; break;
        case 'Y': type = ftCurrency; break;
        default: break;
        }
        if (type == ftUnknown)
            continue;
        AddField(QString::fromUtf8(d.Name), type, size, precision, scale);
        m_columns.push_back({n, d.Type, type});
    }
    m_first = true;
}

void THalcyonDataSet::DoClose()
{
    m_columns.clear();
    m_table.reset();
}

bool THalcyonDataSet::DoFetch()
{
    m_table->GotoRecord(m_first ? gsmFirst : gsmNext);
    m_first = false;
    return !m_table->Eof() && !m_table->Bof();
}

int THalcyonDataSet::RecordCount()
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return m_table->RecordCount(ExactCount);
}

// ---- Values ----

QByteArray THalcyonDataSet::Raw(int col) const
{
    return m_table->GetFieldRawNo(m_columns.at(size_t(col)).Number);
}

QByteArray THalcyonDataSet::Text(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    QByteArray bytes;
    if (c.Type == 'M' || c.Type == 'B' || c.Type == 'G') {
        m_table->ReadMemo(c.Number, bytes, m_table->MemoSize(c.Number));
        if (c.Type != 'M')
            return bytes;
    } else {
        bytes = TrimPadding(Raw(col));
    }
    return TranslateASCII ? OemToAnsi(bytes) : bytes;
}

bool THalcyonDataSet::ValueIsNull(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    const bool fox = m_table->IsVisualFoxPro();
    const QByteArray raw = Raw(col);
    switch (c.Type) {
    case 'C':
        return TrimPadding(raw).isEmpty();
    case 'D': {
        const QByteArray t = TrimPadding(raw);
        if (t.isEmpty() || t == "00000000")
            return true;
        // A day that does not exist reads as NULL, as blanks do.
        if (t.size() == 8)
            return !QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt()).isValid();
        try {
            return m_table->GetFieldDateNo(c.Number) <= 0;
        } catch (const EHalcyonError &) {
            return true;
        }
    }
    case 'L':
        return raw.isEmpty() || raw[0] == ' ' || raw[0] == '?';
    case 'T':
        return fox && m_table->GetFieldNumberNo(c.Number) == 0;
    case 'I': case 'Y':
        return false;
    case 'B':
        if (fox)
            return false;
        [[fallthrough]];
    case 'M': case 'G':
        return m_table->GetFieldNumberNo(c.Number) < 1;   // no memo block
    default:
        return raw.trimmed().isEmpty();
    }
}

QString THalcyonDataSet::ValueAsString(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    switch (c.Type) {
    case 'C': case 'M':
        return QString::fromUtf8(Text(col));
    case 'D': {
        const QDate d = TgsDBFDate::ToDate(m_table->GetFieldDateNo(c.Number));
        return d.isValid() ? d.toString(Qt::ISODate) : QString();
    }
    case 'L':
        return ValueAsBoolean(col) ? QStringLiteral("True") : QStringLiteral("False");
    case 'T':
        return ValueAsDateTime(col).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 'N': case 'F':
        return QString::fromUtf8(m_table->GetFieldStringNo(c.Number));
    case 'B': case 'G':
        if (!m_table->IsVisualFoxPro() || c.Type == 'G')
            return QString::fromUtf8(Text(col));
        [[fallthrough]];
    default:
        return QString::number(m_table->GetFieldNumberNo(c.Number), 'g', 17);
    }
}

qint64 THalcyonDataSet::ValueAsLargeInt(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'N' || c.Type == 'F') {
        // Integers are read from their digits, so values beyond 2^53 stay exact.
        const QByteArray t = Raw(col).trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok || t.isEmpty())
            return v;
    }
    if (c.Type == 'L')
        return ValueAsBoolean(col) ? 1 : 0;
    return qint64(std::llround(m_table->GetFieldNumberNo(c.Number)));
}

double THalcyonDataSet::ValueAsFloat(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'L')
        return ValueAsBoolean(col) ? 1 : 0;
    if (c.Type == 'D')
        return m_table->GetFieldDateNo(c.Number);
    return m_table->GetFieldNumberNo(c.Number);
}

bool THalcyonDataSet::ValueAsBoolean(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'L')
        return m_table->GetFieldLogicNo(c.Number);
    return ValueAsFloat(col) != 0;
}

QDateTime THalcyonDataSet::ValueAsDateTime(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'T') {
        const double ms = m_table->GetFieldNumberNo(c.Number);
        if (ms == 0)
            return QDateTime();
        // Milliseconds counted from Julian day 1,721,425.
        const qint64 whole = qint64(ms);
        const qint64 days = whole / 86400000;
        const QDate date = QDate::fromJulianDay(days + 1721425);
        return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(whole % 86400000);
    }
    if (c.Type == 'D') {
        const QDate d = TgsDBFDate::ToDate(m_table->GetFieldDateNo(c.Number));
        return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    throw EDatabaseError(QStringLiteral("Field '%1' holds no date")
                             .arg(Field(col)->FieldName));
}

QByteArray THalcyonDataSet::ValueAsBytes(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'C' || c.Type == 'M' || c.Type == 'B' || c.Type == 'G')
        return Text(col);
    return ValueAsString(col).toUtf8();
}

// ---- Table creation ----

namespace {

struct TFieldLine
{
    QByteArray Name;
    char Type;
    int Length;
    int Decimals;
};

bool ParseInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

/// One field line; false when it is not of the form NAME;T;length;decimals.
bool ParseFieldLine(QString line, TFieldLine &out)
{
    while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char(';')))
        line.chop(1);
    const QStringList parts = line.split(QLatin1Char(';'));
    if (parts.size() < 4)
        return false;
    if (parts[1].size() != 1)
        return false;
    int length = 0, decimals = 0;
    if (!ParseInt(parts[2], length))
        return false;
    // Only the first three characters after the third ";" are read.
    const QString dec = line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3, 3);
    if (!ParseInt(dec, decimals))
        return false;
    out.Name = parts[0].toUtf8();
    out.Type = parts[1][0].toUpper().toLatin1();
    out.Length = length;
    out.Decimals = decimals;
    return true;
}

} // namespace

bool TCreateHalcyonDataSet::Execute()
{
    if (!DBFTable)
        throw EDatabaseError(QStringLiteral("A table is not assigned to this object"));
    if (DBFTable->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open table"));
    const QString fileName = DBFTable->TableFileName();
    // Never a question: an existing table is only replaced when the caller said so.
    if (QFileInfo::exists(fileName) && !AutoOverwrite)
        throw EDatabaseError(QStringLiteral("File '%1' already exists!").arg(fileName));
    if (CreateFields.isEmpty())
        throw EDatabaseError(QStringLiteral("Field list is invalid"));

    std::vector<TFieldLine> lines;
    QStringList names;
    for (const QString &raw : CreateFields) {
        QString line = raw;
        while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char(';')))
            line.chop(1);
        if (line.isEmpty()) {
            // An empty first line adds nothing; a later one repeats the line before it.
            if (lines.empty())
                continue;
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        }
        TFieldLine f;
        if (!ParseFieldLine(line, f))
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        const QString upper = QString::fromUtf8(f.Name).toUpper();
        if (names.contains(upper))
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        names << upper;
        lines.push_back(f);
    }
    if (lines.empty())
        throw EDatabaseError(QStringLiteral("Field list is invalid"));

    std::unique_ptr<GSO_DBFBuild> builder;
    switch (DBFType) {
    case DBaseIV: builder = std::make_unique<GSO_DB4Build>(fileName); break;
    case FoxPro2: builder = std::make_unique<GSO_DBFoxBuild>(fileName); break;
    default: builder = std::make_unique<GSO_DBFBuild>(fileName); break;
    }
    for (const TFieldLine &f : lines)
        builder->AddField(f.Name, f.Type, f.Length, f.Decimals);
    builder->Complete();
    builder.reset();
    DBFTable->Open();
    return true;
}

} // namespace Dbf
