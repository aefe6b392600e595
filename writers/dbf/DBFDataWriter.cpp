#include "writers/dbf/DBFDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/PlainDecimal.h"
#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/MemoFile.h"
#include "writers/dbf/TableObject.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <unistd.h>

using namespace Dbf;

TDBFWriterProperties::TDBFWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_file(new TFileWritableImplClass(this))
{
    Delegate<IFileWritable>(m_file);
}

TDBFWriterProperties::~TDBFWriterProperties() = default;

QString DBFFileVersionToStr(int version)
{
    switch (version) {
    case TDBFWriterProperties::fvxBase3:
        return QStringLiteral("dBase III");
    case TDBFWriterProperties::fvxFoxPro:
        return QStringLiteral("FoxPro");
    case TDBFWriterProperties::fvxBase4:
        return QStringLiteral("dBase IV");
    case TDBFWriterProperties::fvxClipper:
        return QStringLiteral("Clipper");
    default:
        return QStringLiteral("dBase III+");
    }
}

TDBFFileVersion StrToDBFFileVersion(const QString &text)
{
    if (text == QLatin1String("FoxPro"))
        return TDBFWriterProperties::fvxFoxPro;
    if (text == QLatin1String("dBase IV"))
        return TDBFWriterProperties::fvxBase4;
    if (text == QLatin1String("Clipper"))
        return TDBFWriterProperties::fvxClipper;
    return TDBFWriterProperties::fvxBase3;
}

QString DBFCharsetToStr(TDBFFileCharSet charset)
{
    return charset == TDBFWriterProperties::fccOem ? QStringLiteral("OEM")
                                                   : QStringLiteral("ANSI");
}

TDBFFileCharSet StrToDBFCharset(const QString &text)
{
    return text == QLatin1String("OEM") ? TDBFWriterProperties::fccOem
                                        : TDBFWriterProperties::fccAnsi;
}

// ---- Names ----

namespace {

/// The unique-name rule shared by field names (10 characters) and file names (8).
QString MakeUniqueName(const QString &source, const QStringList &used, const QString &stem,
                       int maxLength)
{
    QString name;
    for (const QChar c : source.toUpper())
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c.isDigit() && c.unicode() < 128)
            || c == QLatin1Char('_'))
            name += c;
    while (!name.isEmpty() && !(name[0] >= QLatin1Char('A') && name[0] <= QLatin1Char('Z')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = stem + QString::number(used.size() + 1);
    name.truncate(maxLength);
    QString suffix;
    for (int n = 0; used.contains(name + suffix, Qt::CaseInsensitive);) {
        suffix = QLatin1Char('_') + QString::number(++n);
        if (name.size() + suffix.size() > maxLength)
            name.truncate(maxLength - suffix.size());
    }
    return name + suffix;
}

} // namespace

QString TDBFDataWriter::MakeFieldName(const QString &name, const QStringList &used)
{
    return MakeUniqueName(name, used, QStringLiteral("FIELD"), 10);
}

QString MakeDBFFileName(const QString &objectName, const QStringList &used)
{
    return MakeUniqueName(objectName, used, QStringLiteral("FILE"), 8);
}

// ---- The writer ----

namespace {

enum TStore { stInteger, stFloat, stDecimal, stBoolean, stDate, stTime, stDateTime, stText,
              stMemo };

int VersionWithMemo(TDBFFileVersion version)
{
    switch (version) {
    case TDBFWriterProperties::fvxBase4: return 0x8B;
    case TDBFWriterProperties::fvxFoxPro: return 0xF5;
    default: return 0x83;
    }
}

/// A number field's text of an exact decimal: its digits with \a decimals places, the
/// fraction filled with zeros. Empty when a digit other than 0 would be cut off: a decimal
/// is written whole or not at all.
QByteArray DecimalFieldText(QStringView plain, int decimals)
{
    // Built in one piece: a row holds a decimal per such column, and the text is made anew
    // for each.
    const bool negative = plain.startsWith(u'-');
    if (negative)
        plain = plain.mid(1);
    const qsizetype point = plain.indexOf(u'.');
    const QStringView whole = point < 0 ? plain : plain.left(point);
    QStringView frac = point < 0 ? QStringView() : plain.mid(point + 1);
    while (frac.size() > decimals && frac.endsWith(u'0'))
        frac.chop(1);
    if (frac.size() > decimals)
        return QByteArray();
    bool nonZero = false;
    for (const QChar c : whole)
        nonZero = nonZero || c != u'0';
    for (const QChar c : frac)
        nonZero = nonZero || c != u'0';
    QByteArray out(qsizetype(negative && nonZero) + qMax(whole.size(), qsizetype(1))
                       + (decimals > 0 ? 1 + decimals : 0),
                   '0');
    char *p = out.data();
    if (negative && nonZero)
        *p++ = '-';
    auto put = [&p](QStringView digits) {
        for (const QChar c : digits)
            *p++ = c.unicode() < 0x100 ? char(c.unicode()) : '?';
    };
    if (whole.isEmpty())
        ++p;   // "0"
    else
        put(whole);
    if (decimals > 0) {
        *p++ = '.';
        put(frac);   // the rest of the places stay '0'
    }
    return out;
}

/// The field text DecimalFieldText would make of the decimal a driver handed over as \a text,
/// made straight from that text when it is a plain decimal ("-12.50", "0", "007.5"): the
/// integer digits without their leading zeros, the fraction cut of its trailing zeros down
/// to \a decimals places and filled up to them, a sign only on a value other than zero.
/// Returns the length at \a out (at most \a room bytes); 0 when the text has another form,
/// a digit other than 0 would be cut off or the result needs more room: the exact path
/// decides those.
int PlainDecimalFieldText(QByteArrayView text, int decimals, char *out, int room)
{
    TPlainDecimal parts;
    if (text.size() > 64 || decimals < 0 || !SplitPlainDecimal(text, parts))
        return 0;
    auto [negative, intStart, intEnd, fracStart, fracEnd] = parts;
    while (intStart < intEnd - 1 && *intStart == '0')
        ++intStart;
    while (fracEnd - fracStart > decimals && fracEnd[-1] == '0')
        --fracEnd;
    if (fracEnd - fracStart > decimals)
        return 0;
    bool nonZero = false;
    for (const char *d = intStart; d < intEnd && !nonZero; ++d)
        nonZero = *d != '0';
    for (const char *d = fracStart; d < fracEnd && !nonZero; ++d)
        nonZero = *d != '0';
    const qsizetype size = qsizetype(negative && nonZero) + (intEnd - intStart)
                           + (decimals > 0 ? 1 + decimals : 0);
    if (size > room)
        return 0;
    char *q = out;
    if (negative && nonZero)
        *q++ = '-';
    q = std::copy(intStart, intEnd, q);
    if (decimals > 0) {
        *q++ = '.';
        q = std::copy(fracStart, fracEnd, q);
        q = std::fill_n(q, decimals - (fracEnd - fracStart), '0');
    }
    return int(q - out);
}

/// Whether \a text is an integer as std::to_chars writes one ("0", "-12", no leading zero
/// or "+"), of at most 18 digits: any such text is a 64-bit value's own.
bool IsPlainInteger(QByteArrayView text)
{
    const qsizetype sign = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    const qsizetype digits = text.size() - sign;
    if (digits < 1 || digits > 18 || (text[sign] == '0' && (digits > 1 || sign)))
        return false;
    for (qsizetype i = sign; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

/// Whether the number field text \a text (digits, a point, \a decimals places, no sign on a
/// zero) reads back as \a value, as std::from_chars would read it. Below 2^53 the digits
/// and 10^decimals are doubles exactly, and one division rounds their quotient correctly, as
/// reading the text does; longer texts are read.
bool ReadsBackAs(QByteArrayView text, int decimals, double value)
{
    static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    quint64 digits = 0;
    int count = 0;
    for (const char c : text)
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + quint64(c - '0');
            ++count;
        }
    if (count <= 15 && decimals >= 0 && decimals <= 22) {
        const double magnitude = double(digits) / Pow10[decimals];
        return (text.startsWith('-') ? -magnitude : magnitude) == value;
    }
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    return back == value;
}

/// The number of \a count digits at \a p, or -1.
int DigitsAt(const char *p, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        n = n * 10 + (p[i] - '0');
    }
    return n;
}

/// Whether \a text is "yyyy-mm-dd" of a valid date.
bool IsPlainDate(QByteArrayView text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    const char *p = text.data();
    const int y = DigitsAt(p, 4), m = DigitsAt(p + 5, 2), d = DigitsAt(p + 8, 2);
    return y > 0 && m > 0 && d > 0 && QDate::isValid(y, m, d);
}

/// "yyyymmdd" at \a out (8 bytes) of a text "yyyy-mm-dd" of a valid date; false for another.
bool DateFieldText(QByteArrayView text, char *out)
{
    if (text.size() != 10 || !IsPlainDate(text))
        return false;
    std::memcpy(out, text.data(), 4);
    std::memcpy(out + 4, text.data() + 5, 2);
    std::memcpy(out + 6, text.data() + 8, 2);
    return true;
}

/// Whether \a text is "yyyy-mm-dd hh:mm:ss" of a valid date and time: the date-time
/// field's own text.
bool IsPlainDateTime(QByteArrayView text)
{
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':'
        || !IsPlainDate(text))
        return false;
    const char *p = text.data();
    const int h = DigitsAt(p + 11, 2), m = DigitsAt(p + 14, 2), s = DigitsAt(p + 17, 2);
    return h >= 0 && m >= 0 && s >= 0 && QTime::isValid(h, m, s);
}

TCreateHalcyonDataSet::TgsDBFTypes TableType(TDBFFileVersion version)
{
    switch (version) {
    case TDBFWriterProperties::fvxBase4: return TCreateHalcyonDataSet::DBaseIV;
    case TDBFWriterProperties::fvxFoxPro: return TCreateHalcyonDataSet::FoxPro2;
    case TDBFWriterProperties::fvxClipper: return TCreateHalcyonDataSet::Clipper;
    default: return TCreateHalcyonDataSet::DBaseIII;
    }
}

} // namespace

struct TDBFDataWriter::TColumn
{
    TField *Field;
    int Number;        ///< DBF field number
    TStore Store;
    int Length;        ///< bytes of the field
    int Decimals;
    TDateTimeFormat Format;
    qint64 Rounded = 0;   ///< doubles the field's 4 decimals changed, this object
};

TDBFDataWriter::TDBFDataWriter(QObject *parent) : TCoreDataWriter(parent) {}
TDBFDataWriter::~TDBFDataWriter() = default;

TDataWriterProperties *TDBFDataWriter::CreateProperties()
{
    return new TDBFWriterProperties(this);
}

TDBFWriterProperties *TDBFDataWriter::GetDBFProperties()
{
    return static_cast<TDBFWriterProperties *>(Properties());
}

void TDBFDataWriter::Prepare(TDataSet *dataSet, QStringList &lines)
{
    const TDBFFileVersion version = GetDBFProperties()->DBFVersion;
    // dBase III and IV readers take a character length from its low byte only.
    const bool wide = version == TDBFWriterProperties::fvxFoxPro
                      || version == TDBFWriterProperties::fvxClipper;
    const int textCap = wide ? 65535 : 254;
    const TFormatSettings &fs = TFormatSettings::Default();
    QStringList used;
    m_columns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *f = dataSet->Field(i);
        TColumn c{f, i + 1, stMemo, 10, 0, TDateTimeFormat()};
        QString fieldDef = QStringLiteral("M;10;0");
        switch (f->DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
            if (f->Size > 0 && f->Size <= textCap) {
                c.Store = stText;
                c.Length = int(std::min<qint64>(qint64(f->Size) * 4, textCap));
                fieldDef = QStringLiteral("C;%1;0").arg(c.Length);
            }
            break;
        case ftSmallint: case ftWord: case ftShortint: case ftByte:
            c = {f, i + 1, stInteger, 6, 0, {}};
            fieldDef = QStringLiteral("N;6;0");
            break;
        case ftInteger: case ftAutoInc: case ftLongWord:
            c = {f, i + 1, stInteger, 11, 0, {}};
            fieldDef = QStringLiteral("N;11;0");
            break;
        case ftLargeint:
            c = {f, i + 1, stInteger, 21, 0, {}};
            fieldDef = QStringLiteral("N;21;0");
            break;
        case ftBoolean:
            c = {f, i + 1, stBoolean, 1, 0, {}};
            fieldDef = QStringLiteral("L;1;0");
            break;
        case ftFloat: case ftCurrency: case ftExtended:
            c = {f, i + 1, stFloat, 20, 4, {}};
            fieldDef = QStringLiteral("N;20;4");
            break;
        case ftBCD: case ftFMTBcd: {
            // Room for the sign, every digit, the point and a 0 before it keeps the declared
            // digits. A wider decimal keeps its scale in the 20 characters a number field
            // has while the scale leaves room for "0." (its values that do not fit fail);
            // one of unknown precision and scale has the 4 decimals of the float layout.
            const int p = f->Precision, s = f->Scale;
            const int width = 1 + std::max(p - s, 1) + (s > 0 ? 1 + s : 0);
            if (p > 0 && s >= 0 && s <= p && width <= 20)
                c = {f, i + 1, stDecimal, width, s, {}};
            else if (p > 0 || s > 0)
                c = {f, i + 1, stDecimal, 20, std::clamp(s, 0, 18), {}};
            else
                c = {f, i + 1, stDecimal, 20, 4, {}};
            fieldDef = QStringLiteral("N;%1;%2").arg(c.Length).arg(c.Decimals);
            break;
        }
        case ftDate:
            c = {f, i + 1, stDate, 8, 0, TDateTimeFormat(QStringLiteral("yyyymmdd"), fs)};
            fieldDef = QStringLiteral("D;8;0");
            break;
        case ftTime:
            c = {f, i + 1, stTime, 8, 0, TDateTimeFormat(QStringLiteral("hh:nn:ss"), fs)};
            fieldDef = QStringLiteral("C;8;0");
            break;
        case ftDateTime:
            c = {f, i + 1, stDateTime, 19, 0,
                 TDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"), fs)};
            fieldDef = QStringLiteral("C;19;0");
            break;
        case ftGuid:
            c = {f, i + 1, stText, 38, 0, {}};
            fieldDef = QStringLiteral("C;38;0");
            break;
        default:
            break;
        }
        const QString name = MakeFieldName(f->FieldName, used);
        used << name;
        lines << name + QLatin1Char(';') + fieldDef;
        m_columns.push_back(std::move(c));
    }
}

QStringList TDBFDataWriter::CompanionFiles(const QString &target)
{
    // Whether this run's fields would need it or not: a memo file left without its table
    // would be read with the next table of the name.
    return {GSobjMemo::MemoFileName(
        target, quint8(VersionWithMemo(GetDBFProperties()->DBFVersion)))};
}

void TDBFDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    QStringList lines;
    Prepare(dataSet, lines);
    const TDBFFileVersion version = GetDBFProperties()->DBFVersion;
    int recordLength = 1;
    bool memo = false;
    for (const TColumn &c : m_columns) {
        recordLength += c.Length;
        memo = memo || c.Store == stMemo;
    }
    // Refused before any file exists.
    if (recordLength > GSO_DBFBuild::MaxRecordLength)
        throw EDataWriterError(QStringLiteral("The fields of %1 need %2 bytes per record; a DBF "
                                              "record holds at most %3 bytes")
                                   .arg(fileName).arg(recordLength)
                                   .arg(GSO_DBFBuild::MaxRecordLength));
    if (int(m_columns.size()) > GSO_DBFBuild::MaxFields)
        throw EDataWriterError(QStringLiteral("%1 would have %2 fields; a DBF table holds at "
                                              "most %3")
                                   .arg(fileName).arg(m_columns.size())
                                   .arg(GSO_DBFBuild::MaxFields));
    // The core settled the table file; its memo file is this writer's to check: an existing
    // one is replaced (when the table is committed) only where the table would be, else it
    // is the user's and stays whole. The new memo is written beside the working table.
    const quint8 memoVersion = quint8(VersionWithMemo(version));
    const QString targetMemo =
        memo ? GSobjMemo::MemoFileName(CurrentFileName(), memoVersion) : QString();
    if (!targetMemo.isEmpty() && QFileInfo(targetMemo).exists()) {
        const IFileWritable *fw = Supports<IFileWritable>(Properties());
        if (!fw || !fw->GetDropFileIsExist())
            throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(targetMemo));
    }
    {
        TCreateHalcyonDataSet creator;
        THalcyonDataSet table;
        creator.DBFTable = &table;
        creator.CreateFields = lines;
        creator.DBFType = TableType(version);
        table.SetTableName(fileName);
        if (!creator.Execute())
            throw EDataWriterError(QStringLiteral("The table %1 was not created").arg(fileName));
        table.Close();
    }
    m_table = std::make_unique<TgsDBFTable>(fileName, QByteArray(), true, false);
    m_table->SetReadCache(true);
    m_table->SetReadCacheAllowed(true);
    m_table->SetAutoFlush(false);
    m_table->SetWriteBehind(true);   // the table is this writer's alone until it closes
}

void TDBFDataWriter::RaiseDoesNotFit(const TColumn &c, const QString &value)
{
    throw EDataWriterError(QStringLiteral("Field '%1' in row %2: the value %3 does not fit "
                                          "its DBF field N(%4,%5)")
                               .arg(c.Field->FieldName)
                               .arg(RecordCount() + 1)
                               .arg(value)
                               .arg(c.Length)
                               .arg(c.Decimals));
}

void TDBFDataWriter::StoreValue(TColumn &c)
{
    TField *f = c.Field;
    const bool isNull = f->IsNull();
    if (isNull) {
        m_table->SetFieldString(c.Number, QByteArray());   // NULL leaves the field blank
        return;
    }
    switch (c.Store) {
    case stInteger: {
        // The driver's own digits where they are the value's: no number between.
        QByteArrayView view;
        if (f->AsUtf8View(view) && IsPlainInteger(view)) {
            m_table->Table()->PutFieldDecimalTextNo(
                c.Number, QByteArray::fromRawData(view.data(), view.size()));
            return;
        }
        m_table->SetFieldInteger(c.Number, f->AsLargeInt());
        return;
    }
    case stFloat: {
        const double v = f->AsFloat();
        if (!std::isfinite(v)) {
            m_table->SetFieldString(c.Number, QByteArray());
            return;
        }
        char digits[FixedNumberRoom];
        QByteArray text =
            QByteArray::fromRawData(digits, FixedNumberText(v, c.Decimals, digits));
        if (text.startsWith('-')
            && std::all_of(text.cbegin() + 1, text.cend(),
                           [](char ch) { return ch == '0' || ch == '.'; }))
            text = QByteArray::fromRawData(digits + 1, text.size() - 1);   // no "-0.0000"
        if (text.size() > c.Length)
            RaiseDoesNotFit(c, QString::number(v, 'g', QLocale::FloatingPointShortest));
        // The float layout's fixed decimals round: counted, and said when the file closes.
        if (!ReadsBackAs(text, c.Decimals, v))
            ++c.Rounded;
        m_table->Table()->PutFieldDecimalTextNo(c.Number, text);
        return;
    }
    case stDecimal: {
        QByteArrayView view;
        if (f->AsUtf8View(view)) {
            char digits[32];
            if (const int n = PlainDecimalFieldText(view, c.Decimals, digits,
                                                    std::min<int>(c.Length, sizeof digits))) {
                m_table->Table()->PutFieldDecimalTextNo(c.Number,
                                                        QByteArray::fromRawData(digits, n));
                return;
            }
        }
        const QString plain = BcdToPlainText(f->AsBCD());
        const QByteArray text = DecimalFieldText(plain, c.Decimals);
        if (text.isEmpty() || text.size() > c.Length)
            RaiseDoesNotFit(c, plain);
        m_table->Table()->PutFieldDecimalTextNo(c.Number, text);
        return;
    }
    case stBoolean:
        m_table->SetFieldBoolean(c.Number, f->AsBoolean());
        return;
    case stDate: case stTime: case stDateTime: {
        // A driver's "yyyy-mm-dd[ hh:mm:ss]" of a valid date and time holds the field's digits.
        QByteArrayView view;
        if (c.Store != stTime && f->AsUtf8View(view)) {
            char text[8];
            if (c.Store == stDate && DateFieldText(view, text)) {
                m_table->SetFieldString(c.Number, QByteArray::fromRawData(text, 8));
                return;
            }
            if (c.Store == stDateTime && IsPlainDateTime(view)) {
                m_table->SetFieldString(c.Number,
                                        QByteArray::fromRawData(view.data(), view.size()));
                return;
            }
        }
        // From the parts when they make a valid date and time, without a QDateTime between.
        if (c.Store != stTime && c.Format.MaxUtf8Chars() <= 256) {
            const TTimeStamp t = f->AsTimeStamp();
            if (QDate::isValid(t.Year, t.Month, t.Day)
                && QTime::isValid(t.Hour, t.Minute, t.Second)) {
                char text[256];
                const char *end = c.Format.AppendTo(t, text);
                m_table->SetFieldString(c.Number, QByteArray::fromRawData(text, end - text));
                return;
            }
        }
        m_text.resize(0);
        c.Format.AppendTo(f->AsDateTime(), m_text);
        m_table->SetFieldString(c.Number, m_text.toUtf8());
        return;
    }
    case stText: {
        // The data set's own UTF-8 where it holds the text so (valid until the next row).
        QByteArrayView view;
        const QByteArray bytes = f->AsUtf8View(view)
                                     ? QByteArray::fromRawData(view.data(), view.size())
                                     : f->AsString().toUtf8();
        if (bytes.size() > c.Length)
            throw EDataWriterError(QStringLiteral("The value of field '%1' needs %2 bytes; its "
                                                  "DBF field holds %3")
                                       .arg(f->FieldName).arg(bytes.size()).arg(c.Length));
        m_table->SetFieldString(c.Number, bytes);
        return;
    }
    case stMemo: {
        const bool binary = f->IsBlob() || f->DataType == ftBytes || f->DataType == ftVarBytes;
        QByteArrayView view;
        if (!IsBinaryField(f) && f->AsUtf8View(view)) {   // a text's bytes, as AsBytes gives
            m_table->SetFieldBlob(c.Number, view.data(), view.size());
            return;
        }
        const QByteArray bytes = binary ? f->AsBytes() : f->AsString().toUtf8();
        m_table->SetFieldBlob(c.Number, bytes.constData(), bytes.size());
        return;
    }
    }
}

void TDBFDataWriter::WriteRecord(TDataSet *)
{
    m_table->Append();
    for (TColumn &c : m_columns) {
        try {
            StoreValue(c);
        } catch (const EHalcyonError &e) {
            m_table->Cancel();
            throw EDataWriterError(
                QStringLiteral("Field '%1': %2").arg(c.Field->FieldName, e.Message()));
        } catch (...) {
            m_table->Cancel();
            throw;
        }
    }
    m_table->Post();
}

void TDBFDataWriter::CloseFile()
{
    if (!m_table)
        return;
    for (TColumn &c : m_columns) {
        if (c.Rounded > 0)
            Warn(QStringLiteral("%1 value%2 of field '%3' rounded to %4 decimals")
                     .arg(c.Rounded)
                     .arg(c.Rounded == 1 ? QString() : QStringLiteral("s"))
                     .arg(c.Field->FieldName)
                     .arg(c.Decimals));
        c.Rounded = 0;
    }
    std::unique_ptr<TgsDBFTable> table = std::move(m_table);
    table->Close();
    table.reset();
}

