#include "core/writers/CoreDataWriter.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unistd.h>

// ---- TUnknownBase ----

TUnknownBase::TUnknownBase(QObject *parent) : TPersistent(parent) {}

TUnknownBase::~TUnknownBase() = default;

void *TUnknownBase::QueryInterface(TInterfaceId iid) const
{
    for (const auto &d : m_delegates)
        if (std::strcmp(d.first, iid) == 0)
            return d.second;
    return nullptr;
}

void TUnknownBase::SetDelegate(TInterfaceId iid, void *impl)
{
    for (auto &d : m_delegates) {
        if (std::strcmp(d.first, iid) == 0) {
            d.second = impl;
            return;
        }
    }
    m_delegates.emplace_back(iid, impl);
}

// ---- TDataWriterFormats ----

TDataWriterFormats::TDataWriterFormats(QObject *parent) : TPersistent(parent)
{
    const TFormatSettings &fs = TFormatSettings::Default();
    DecimalSeparator = fs.DecimalSeparator;
    DecimalThousandSeparator = fs.ThousandSeparator;
    DateFormat = fs.ShortDateFormat;
    TimeFormat = fs.ShortTimeFormat;
    // A date-time value written with a date-only format would lose its time of day, so the
    // default is the short date followed by the long time.
    DateTimeFormat = fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat;
    CurrencyString = fs.CurrencyString;
    CurrencyDecimalSeparator = fs.DecimalSeparator;
    CurrencyDigits = fs.CurrencyDecimals;
    CurrencyThousandSeparator = fs.ThousandSeparator;
    BooleanTrue = QStringLiteral("true");
    BooleanFalse = QStringLiteral("false");
    NullValue = QStringLiteral("null");
}

TDataWriterFormats::~TDataWriterFormats() = default;

void TDataWriterFormats::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TDataWriterFormats *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    DecimalSeparator = s->DecimalSeparator;
    DecimalThousandSeparator = s->DecimalThousandSeparator;
    DateFormat = s->DateFormat;
    TimeFormat = s->TimeFormat;
    DateTimeFormat = s->DateTimeFormat;
    CurrencyString = s->CurrencyString;
    CurrencyDecimalSeparator = s->CurrencyDecimalSeparator;
    CurrencyDigits = s->CurrencyDigits;
    CurrencyThousandSeparator = s->CurrencyThousandSeparator;
    BooleanTrue = s->BooleanTrue;
    BooleanFalse = s->BooleanFalse;
    NullValue = s->NullValue;
}

// ---- Holders ----

TFileWritableImplClass::TFileWritableImplClass(QObject *parent) : TPersistent(parent) {}
TFileWritableImplClass::~TFileWritableImplClass() = default;

bool TFileWritableImplClass::AcceptsExistingFile() const { return false; }

void TFileWritableImplClass::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TFileWritableImplClass *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_fileName = s->m_fileName;
    m_dropFileIsExist = s->m_dropFileIsExist;
    m_dontCreateEmptyFiles = s->m_dontCreateEmptyFiles;
}

TMultipleFileWritableImplClass::TMultipleFileWritableImplClass(QObject *parent)
    : TPersistent(parent)
{
}
TMultipleFileWritableImplClass::~TMultipleFileWritableImplClass() = default;

void TMultipleFileWritableImplClass::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TMultipleFileWritableImplClass *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_recordsPerFile = s->m_recordsPerFile;
    m_useMultipleFiles = s->m_useMultipleFiles;
}

TCaptionWritableImplClass::TCaptionWritableImplClass(QObject *parent) : TPersistent(parent) {}
TCaptionWritableImplClass::~TCaptionWritableImplClass() = default;

void TCaptionWritableImplClass::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TCaptionWritableImplClass *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_writeCaptions = s->m_writeCaptions;
}

TTextWritableImplClass::TTextWritableImplClass(QObject *parent) : TPersistent(parent) {}
TTextWritableImplClass::~TTextWritableImplClass() = default;

void TTextWritableImplClass::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTextWritableImplClass *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_writeCaptions = s->m_writeCaptions;
    m_quoteText = s->m_quoteText;
    m_quoteChar = s->m_quoteChar;
}

// ---- TDataWriterProperties ----

TDataWriterProperties::TDataWriterProperties(QObject *parent)
    : TUnknownBase(parent), m_dataFormats(new TDataWriterFormats(this))
{
    m_dataFormats->setObjectName(QStringLiteral("DataFormats"));
}

TDataWriterProperties::~TDataWriterProperties() = default;   // children go with the QObject

void TDataWriterProperties::SetDataFormats(TDataWriterFormats *value)
{
    if (value && value != m_dataFormats)
        m_dataFormats->Assign(value);
}

void TDataWriterProperties::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TDataWriterProperties *>(source);
    if (!s) {
        TUnknownBase::Assign(source);
        return;
    }
    m_dataFormats->Assign(s->m_dataFormats);
    ExportBlobContent = s->ExportBlobContent;

    auto *df = Supports<IFileWritable>(this);
    const auto *sf = Supports<IFileWritable>(s);
    if (df && sf) {
        df->SetFileName(sf->GetFileName());
        df->SetDropFileIsExist(sf->GetDropFileIsExist());
        df->SetDontCreateEmptyFiles(sf->GetDontCreateEmptyFiles());
    }
    auto *dt = Supports<ITextWritable>(this);
    const auto *st = Supports<ITextWritable>(s);
    if (dt && st) {
        dt->SetWriteCaptions(st->GetWriteCaptions());
        dt->SetQuoteText(st->GetQuoteText());
        dt->SetQuoteChar(st->GetQuoteChar());
    }
    auto *dc = Supports<ICaptionWritable>(this);
    const auto *sc = Supports<ICaptionWritable>(s);
    if (dc && sc)
        dc->SetWriteCaptions(sc->GetWriteCaptions());
    auto *dm = Supports<IMultipleFileWritable>(this);
    const auto *sm = Supports<IMultipleFileWritable>(s);
    if (dm && sm) {
        dm->SetUseMultipleFiles(sm->GetUseMultipleFiles());
        dm->SetRecordsPerFile(sm->GetRecordsPerFile());
    }
}

// ---- Format settings and date-time text ----

const TFormatSettings &TFormatSettings::Default()
{
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        s.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
        // Seconds are part of the short time too: a time value must survive an export.
        s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
        s.LongTimeFormat = QStringLiteral("hh:nn:ss");
        s.TimeAMString = QStringLiteral("AM");
        s.TimePMString = QStringLiteral("PM");
        const char *const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const char *const longMonths[] = {"January", "February", "March", "April",
                                          "May", "June", "July", "August",
                                          "September", "October", "November", "December"};
        const char *const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        const char *const longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
        for (int i = 0; i < 12; ++i) {
            s.ShortMonthNames[i] = QString::fromLatin1(shortMonths[i]);
            s.LongMonthNames[i] = QString::fromLatin1(longMonths[i]);
        }
        for (int i = 0; i < 7; ++i) {
            s.ShortDayNames[i] = QString::fromLatin1(shortDays[i]);
            s.LongDayNames[i] = QString::fromLatin1(longDays[i]);
        }
        return s;
    }();
    return settings;
}

namespace {

class DateTimeFormatter
{
public:
    DateTimeFormatter(const QDateTime &value, const TFormatSettings &fs)
        : m_date(value.date()), m_time(value.time()), m_fs(fs)
    {
        if (!m_time.isValid())
            m_time = QTime(0, 0);
    }

    QString Format(const QString &format)
    {
        Append(format, 0);
        return m_out;
    }

private:
    static QChar Upper(QChar c) { return c.toUpper(); }

    void Number(int value, int digits)
    {
        m_out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
    }

    // Whether an am/pm marker follows the hour specifier at \a from (before the next hour).
    static bool Uses12HourClock(const QString &f, int from)
    {
        bool quoted = false;
        for (int i = from; i < f.size(); ++i) {
            const QChar c = f[i];
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
            } else if (!quoted && (c == u'a' || c == u'A')) {
                const QStringView rest = QStringView(f).mid(i);
                return rest.startsWith(u"am/pm", Qt::CaseInsensitive)
                    || rest.startsWith(u"a/p", Qt::CaseInsensitive)
                    || rest.startsWith(u"ampm", Qt::CaseInsensitive);
            } else if (!quoted && (c == u'h' || c == u'H')) {
                return false;
            }
        }
        return false;
    }

    void Append(const QString &f, int level)
    {
        int i = 0;
        QChar lastToken;
        const int n = int(f.size());
        while (i < n) {
            const QChar start = f[i];
            // A capital T is always a literal, so "yyyy-mm-ddThh:nn:ss" keeps its T.
            if (start == u'T') {
                m_out += start;
                ++i;
                continue;
            }
            QChar token = Upper(start);
            int count = 1;
            while (i + count < n && Upper(f[i + count]) == token && f[i + count] != u'T')
                ++count;
            if (token.isLetter() && token.unicode() < 128) {
                if (token == u'M' && lastToken == u'H')
                    token = QLatin1Char('N');
                lastToken = token;
            }
            switch (token.unicode()) {
            case 'Y':
                if (count <= 2)
                    Number(m_date.year() % 100, 2);
                else
                    Number(m_date.year(), 4);
                i += count;
                break;
            case 'M':
                if (count <= 2)
                    Number(m_date.month(), count);
                else if (count == 3)
                    m_out += m_fs.ShortMonthNames[(m_date.month() + 11) % 12];
                else
                    m_out += m_fs.LongMonthNames[(m_date.month() + 11) % 12];
                i += count;
                break;
            case 'D':
                if (count <= 2)
                    Number(m_date.day(), count);
                else if (count == 3)
                    m_out += m_fs.ShortDayNames[m_date.dayOfWeek() % 7];
                else if (count == 4)
                    m_out += m_fs.LongDayNames[m_date.dayOfWeek() % 7];
                else if (level < 2)
                    Append(count == 5 ? m_fs.ShortDateFormat : m_fs.LongDateFormat, level + 1);
                i += count;
                break;
            case 'H': {
                int h = m_time.hour();
                if (Uses12HourClock(f, i + count))
                    h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
                Number(h, qMin(count, 2));
                i += count;
                break;
            }
            case 'N':
                Number(m_time.minute(), qMin(count, 2));
                i += count;
                break;
            case 'S':
                Number(m_time.second(), qMin(count, 2));
                i += count;
                break;
            case 'Z':
                Number(m_time.msec(), count == 1 ? 1 : 3);
                i += count;
                break;
            case 'T':   // only a lower-case t reaches here
                if (level < 2)
                    Append(count == 1 ? m_fs.ShortTimeFormat : m_fs.LongTimeFormat, level + 1);
                i += count;
                break;
            case 'C':
                if (level < 2) {
                    Append(m_fs.ShortDateFormat, level + 1);
                    if (m_time != QTime(0, 0)) {
                        m_out += QLatin1Char(' ');
                        Append(m_fs.LongTimeFormat, level + 1);
                    }
                }
                i += count;
                break;
            case 'A': {
                const QStringView rest = QStringView(f).mid(i);
                const bool pm = m_time.hour() >= 12;
                if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                    m_out += rest.mid(pm ? 3 : 0, 2);
                    i += 5;
                } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                    m_out += rest.mid(pm ? 2 : 0, 1);
                    i += 3;
                } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                    m_out += pm ? m_fs.TimePMString : m_fs.TimeAMString;
                    i += 4;
                } else {
                    m_out += start;
                    ++i;
                }
                break;
            }
            case '\'':
            case '"': {
                const int close = int(f.indexOf(start, i + 1));
                const int end = close < 0 ? n : close;
                m_out += QStringView(f).mid(i + 1, end - i - 1);
                i = close < 0 ? n : close + 1;
                break;
            }
            case '/':
                m_out += m_fs.DateSeparator;
                ++i;
                break;
            case ':':
                m_out += m_fs.TimeSeparator;
                ++i;
                break;
            default:
                m_out += start;
                ++i;
                break;
            }
        }
    }

    QDate m_date;
    QTime m_time;
    const TFormatSettings &m_fs;
    QString m_out;
};

} // namespace

QString FormatDateTimeText(const QString &format, const QDateTime &value,
                           const TFormatSettings &settings)
{
    return DateTimeFormatter(value, settings).Format(format);
}

QString FormatDateTimeText(const QString &format, const QDateTime &value)
{
    return FormatDateTimeText(format, value, TFormatSettings::Default());
}

// ---- Numbers ----

QString BcdToText(const TBcd &value, QChar decimalSeparator)
{
    const int precision = value.Precision;
    if (precision == 0 || precision > 64)
        throw EDataWriterError(QStringLiteral("BCD overflow"));
    const int scale = value.Scale();
    const int intDigits = precision - scale;
    QString text;
    bool nonZero = false;
    if (intDigits < 0) {
        // More fraction digits than stored digits: the missing ones are leading zeros.
        text = QLatin1Char('0') + decimalSeparator + QString(-intDigits, QLatin1Char('0'));
    }
    for (int i = 0; i < precision; ++i) {
        if (scale > 0 && i == qMax(intDigits, 0) && intDigits >= 0) {
            if (text.isEmpty())
                text = QStringLiteral("0");
            text += decimalSeparator;
        }
        const int d = value.Digit(i);
        nonZero = nonZero || d != 0;
        if (d == 0 && text.isEmpty())
            continue;
        text += QChar(u'0' + d);
    }
    if (intDigits > 0 && scale > 0) {
        int len = int(text.size());
        while (len > 1 && text[len - 1] == u'0')
            --len;
        text.truncate(len);
    }
    if (!text.isEmpty() && text.back() == decimalSeparator)
        text.chop(1);
    if (text.isEmpty())
        return QStringLiteral("0");
    // Minus zero in any spelling is plain zero.
    if (value.IsNegative() && nonZero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FloatToText(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    QString text = QString::number(value, 'g', 15);
    // Exponents as the system writes them: "1.5E-7", "1E20".
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = text.left(e);
        const int exponent = text.mid(e + 1).toInt();
        text = mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    if (decimalSeparator != u'.')
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

namespace {

QString CurrencyToText(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'f', 4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == u"-0")
        text = QStringLiteral("0");
    if (decimalSeparator != u'.')
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

// The process-wide file-open lock: naming a file and opening it is one step for all writers.
std::mutex &FileOpenLock()
{
    static std::mutex lock;
    return lock;
}

bool FileExists(const QString &name)
{
    return QFileInfo::exists(name) || QFileInfo(name).isSymLink();
}

} // namespace

// ---- TCoreDataWriter ----

TCoreDataWriter::TCoreDataWriter(QObject *parent) : TUnknownBase(parent) {}

TCoreDataWriter::~TCoreDataWriter() = default;   // the properties are a child object

TDataWriterProperties *TCoreDataWriter::Properties()
{
    if (!m_properties) {
        m_properties = CreateProperties();
        m_properties->setParent(this);
        // A property class registers its holders in its constructor, so the answer is final.
        m_textWritable = Supports<ITextWritable>(m_properties);
    }
    return m_properties;
}

TDataWriterProperties *TCoreDataWriter::CreateProperties()
{
    return new TDataWriterProperties();
}

QString TCoreDataWriter::QuotedText(const QString &text, QChar quoteChar)
{
    QString q;
    q.reserve(text.size() + 2);
    q += quoteChar;
    for (QChar c : text) {
        if (c == quoteChar)
            q += quoteChar;
        q += c;
    }
    q += quoteChar;
    return q;
}

void TCoreDataWriter::GetFieldText(TField *field, QString &text)
{
    TDataWriterProperties *props = Properties();
    const TDataWriterFormats *df = props->DataFormats();
    const TFieldType type = field->DataType;
    const bool blob = field->IsBlob();
    if (!blob && field->IsNull()) {
        text = df->NullValue;
        return;
    }
    const ITextWritable *tw = m_textWritable;
    const bool quote = tw && tw->GetQuoteText();
    const QChar sep = m_formatSettings.DecimalSeparator;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint:
    case ftByte: case ftLongWord: case ftLargeint:
        text = QString::number(field->AsLargeInt());
        return;
    case ftBoolean:
        text = field->AsBoolean() ? df->BooleanTrue : df->BooleanFalse;
        return;
    case ftFloat: case ftExtended:
        text = FloatToText(field->AsFloat(), sep);
        return;
    case ftCurrency:
        text = CurrencyToText(field->AsFloat(), sep);
        return;
    case ftBCD: case ftFMTBcd:
        try {
            text = BcdToText(field->AsBCD(), sep);
        } catch (const EDataWriterError &e) {
            throw EDataWriterError(QStringLiteral("Field '%1': %2")
                                       .arg(field->FieldName, e.Message()));
        }
        return;
    case ftDate:
        text = FormatDateTimeText(df->DateFormat, field->AsDateTime());
        return;
    case ftTime:
        text = FormatDateTimeText(df->TimeFormat, field->AsDateTime());
        return;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        text = FormatDateTimeText(df->DateTimeFormat, field->AsDateTime());
        return;
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
        // A null memo is an empty text here, not the NULL text.
        text = field->IsNull() ? QString() : field->AsString();
        break;
    default:
        if (blob || type == ftBytes || type == ftVarBytes) {
            if (field->IsNull()) {
                text = df->NullValue;
                return;
            }
            if (!props->ExportBlobContent) {
                text.clear();
                return;
            }
            text = QString::fromUtf8(field->AsBytes());
        } else {
            text = field->AsString();
        }
        break;
    }
    // Every text-like value is quoted, whatever its type: a fixed-width or GUID column may hold
    // a delimiter, a quote or a line break just as well as a varying one.
    if (quote)
        text = QuotedText(text, tw->GetQuoteChar());
}

bool TCoreDataWriter::IsSelfDriven() const { return false; }
void TCoreDataWriter::BeginExport(TDataSet *) {}
void TCoreDataWriter::EndExport() {}
void TCoreDataWriter::Completed() {}
void TCoreDataWriter::ExportSelfDriven(TSelfDrivenStep, TPersistent *) {}

void TCoreDataWriter::DeleteEmptyFile()
{
    const IFileWritable *fw = Supports<IFileWritable>(Properties());
    if (!m_fileOpened || !fw || m_recordCount != 0 || !fw->GetDontCreateEmptyFiles()
        || m_fileExisted)
        return;
    if (FileExists(m_currentFileName))
        ::unlink(QFile::encodeName(m_currentFileName).constData());   // failure ignored
}

void TCoreDataWriter::BeginWrite(TDataSet *dataSet)
{
    m_fileIndex = 0;
    m_recordCount = 0;
    m_fileOpened = false;
    m_fileExisted = false;
    m_currentFileName.clear();
    const IMultipleFileWritable *mw = Supports<IMultipleFileWritable>(Properties());
    m_splitSize = (mw && mw->GetUseMultipleFiles() && mw->GetRecordsPerFile() >= 1)
                      ? mw->GetRecordsPerFile() : 0;
    m_formatSettings = TFormatSettings::Default();
    m_formatSettings.DecimalSeparator = Properties()->DataFormats()->DecimalSeparator;
    m_formatSettings.ThousandSeparator = Properties()->DataFormats()->DecimalThousandSeparator;
    OpenNextFile(dataSet);
    BeginExport(dataSet);
}

void TCoreDataWriter::OpenNextFile(TDataSet *dataSet)
{
    std::lock_guard<std::mutex> guard(FileOpenLock());
    IFileWritable *fw = Supports<IFileWritable>(Properties());
    if (!fw)
        return;
    QString name = fw->GetFileName();
    const IMultipleFileWritable *mw = Supports<IMultipleFileWritable>(Properties());
    if (mw && mw->GetUseMultipleFiles() && mw->GetRecordsPerFile() > 0) {
        // The index goes before the extension of the file's own name, never into a folder.
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const qsizetype at = dot > slash + 1 ? dot : name.size();
        name.insert(at, QString::number(m_fileIndex));
    }
    if (fw->GetDropFileIsExist() && FileExists(name)) {
        // unlink, not remove: a folder standing where the file should be is never deleted.
        if (::unlink(QFile::encodeName(name).constData()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            throw EDataWriterError(
                QStringLiteral("Unable to delete the file '%1'. %2").arg(name, reason));
        }
    }
    if (FileExists(name) && !fw->AcceptsExistingFile())
        throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(name));
    ++m_fileIndex;
    m_currentFileName = name;
    m_fileExisted = FileExists(name);
    m_fileOpened = true;
    OpenFile(name, dataSet);
    if (OnNewFile)
        OnNewFile(this, name);
}

void TCoreDataWriter::WriteNextRecord(TDataSet *dataSet)
{
    if (m_recordCount != 0 && m_splitSize != 0 && m_recordCount % m_splitSize == 0) {
        CloseOutputFile();
        OpenNextFile(dataSet);
    }
    WriteRecord(dataSet);
    ++m_recordCount;
}

void TCoreDataWriter::CloseOutputFile()
{
    CloseFile();
    DeleteEmptyFile();
}

void TCoreDataWriter::EndWrite()
{
    CloseOutputFile();
    EndExport();
}

void TCoreDataWriter::CompleteWrite() { Completed(); }

void TCoreDataWriter::RunSelfDriven(TSelfDrivenStep step, TPersistent *exporter)
{
    ExportSelfDriven(step, exporter);
}

TCoreDataWriter *CreateDataWriter(const QMetaObject &writerClass, QObject *parent)
{
    if (!writerClass.inherits(&TCoreDataWriter::staticMetaObject))
        throw EDataWriterError(QStringLiteral("Class '%1' is not a data writer")
                                   .arg(QLatin1String(writerClass.className())));
    QObject *object = writerClass.newInstance(Q_ARG(QObject *, parent));
    if (!object)
        throw EDataWriterError(QStringLiteral("Data writer class '%1' cannot be created")
                                   .arg(QLatin1String(writerClass.className())));
    return static_cast<TCoreDataWriter *>(object);
}
