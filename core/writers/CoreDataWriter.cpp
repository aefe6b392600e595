#include "core/writers/CoreDataWriter.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"
#include "core/system/SystemFunx.h"
#include "core/writers/PlainDecimal.h"
#include "core/writers/WorkingFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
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

// ---- Holders ----

TFileWritableImplClass::TFileWritableImplClass(QObject *parent) : TPersistent(parent) {}
TFileWritableImplClass::~TFileWritableImplClass() = default;

bool TFileWritableImplClass::AcceptsExistingFile() const { return false; }

TMultipleFileWritableImplClass::TMultipleFileWritableImplClass(QObject *parent)
    : TPersistent(parent)
{
}
TMultipleFileWritableImplClass::~TMultipleFileWritableImplClass() = default;

TCaptionWritableImplClass::TCaptionWritableImplClass(QObject *parent) : TPersistent(parent) {}
TCaptionWritableImplClass::~TCaptionWritableImplClass() = default;

TTextWritableImplClass::TTextWritableImplClass(QObject *parent) : TPersistent(parent) {}
TTextWritableImplClass::~TTextWritableImplClass() = default;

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
    // Between two objects of one format every published value; across formats the formats,
    // ExportBlobContent and the capability interfaces both offer, below.
    AssignPublished(s);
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

void TDataWriterProperties::SetObjectValues(const TWriterObjectValues &) {}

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

/// A value's text gathered in a small buffer and handed on in one append: appending to a
/// QString character by character costs more than the formatting itself.
using TTextChars = QVarLengthArray<char16_t, 96>;

/// Appends \a value with at least \a digits digits, as
/// QString::number(value).rightJustified(digits, '0') writes it.
void AppendNumber(TTextChars &out, int value, int digits)
{
    if (value >= 0 && value < 10000 && digits <= 4) {
        // The parts of a date and time: in one append.
        const int n = qMax(digits, value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1);
        char16_t buf[4];
        for (int i = n - 1; i >= 0; --i) {
            buf[i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
        out.append(buf, n);
        return;
    }
    if (value < 0 && digits <= 1 && value != std::numeric_limits<int>::min()) {
        out.append(u'-');
        value = -value;
    } else if (value < 0) {
        const QString text = QString::number(value).rightJustified(digits, QLatin1Char('0'));
        out.append(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
        return;
    }
    char16_t buf[16];
    int n = 0;
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < digits; ++i)
        out.append(u'0');
    while (n > 0)
        out.append(buf[--n]);
}

void Append(TTextChars &out, const QString &text)
{
    out.append(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

/// Writes \a value at \a q as AppendNumber does, in ASCII; returns the end.
char *PutNumber(char *q, int value, int digits)
{
    if (value >= 0 && value < 10000 && digits <= 4) {
        const int n = qMax(digits, value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1);
        for (int i = n - 1; i >= 0; --i) {
            q[i] = char('0' + value % 10);
            value /= 10;
        }
        return q + n;
    }
    char buf[16];
    const int n = int(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
    for (int i = n; i < digits; ++i)
        *q++ = '0';
    std::memcpy(q, buf, size_t(n));
    return q + n;
}

/// Most bytes PutNumber writes for \a digits.
constexpr int MaxNumberChars(int digits) { return digits > 11 ? digits : 11; }

/// Writes ASCII text at \a q with '.' written as \a decimalSeparator in UTF-8; returns the end.
char *PutAscii(char *q, const char *p, qsizetype n, QChar decimalSeparator)
{
    if (decimalSeparator.unicode() < 0x80) {
        const char sep = char(decimalSeparator.unicode());
        for (qsizetype i = 0; i < n; ++i)
            *q++ = p[i] == '.' ? sep : p[i];
        return q;
    }
    const QByteArray sep = QString(decimalSeparator).toUtf8();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '.') {
            std::memcpy(q, sep.constData(), size_t(sep.size()));
            q += sep.size();
        } else {
            *q++ = p[i];
        }
    }
    return q;
}

/// Appends ASCII text as UTF-8 with '.' written as \a decimalSeparator.
void AppendAsciiUtf8(QByteArray &out, const char *p, qsizetype n, QChar decimalSeparator)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * n);
    out.truncate(PutAscii(out.data() + at, p, n, decimalSeparator) - out.constData());
}

void AppendAscii(QString &out, const char *p, qsizetype n, QChar decimalSeparator)
{
    const qsizetype at = out.size();
    out.resize(at + n);
    QChar *q = out.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        q[i] = p[i] == '.' ? decimalSeparator : QChar(QLatin1Char(p[i]));
}

// Whether an am/pm marker follows the hour specifier at \a from (before the next hour).
bool Uses12HourClock(const QString &f, int from)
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

enum TPartKind : quint8 {
    pkLiteral, pkYear2, pkYear4, pkMonth, pkMonthShort, pkMonthLong, pkDay, pkDayShort,
    pkDayLong, pkHour, pkHour12, pkMinute, pkSecond, pkMsec, pkAmPm,
    pkIfTime   ///< the next Skip parts are written only when the time of day is not 0:00
};

} // namespace

struct TDateTimeFormat::TChars : TTextChars
{
    void Text(const QString &text, const QByteArray &) { Append(*this, text); }
    void Number(int value, int digits) { AppendNumber(*this, value, digits); }
};

/// The UTF-8 twin of TChars, into a buffer of MaxUtf8Chars() bytes.
struct TDateTimeFormat::TUtf8Chars
{
    char *At;
    void Text(const QString &, const QByteArray &utf8)
    {
        std::memcpy(At, utf8.constData(), size_t(utf8.size()));
        At += utf8.size();
    }
    void Number(int value, int digits) { At = PutNumber(At, value, digits); }
};

struct TDateTimeFormat::TFixedSlot
{
    TPartKind Kind;
    quint8 At;   ///< offset of the number in the template
};

struct TDateTimeFormat::TPart
{
    TPartKind Kind = pkLiteral;
    int Digits = 0;
    size_t Skip = 0;
    QString Text;     ///< the literal; the am text of pkAmPm
    QString PmText;
    QByteArray Utf8;  ///< Text and PmText as UTF-8
    QByteArray PmUtf8;
};

TDateTimeFormat::TDateTimeFormat() = default;
TDateTimeFormat::~TDateTimeFormat() = default;
TDateTimeFormat::TDateTimeFormat(const TDateTimeFormat &) = default;
TDateTimeFormat &TDateTimeFormat::operator=(const TDateTimeFormat &) = default;

TDateTimeFormat::TDateTimeFormat(const QString &format, const TFormatSettings &settings)
    : m_format(format), m_settings(settings)
{
    Compile(format, 0);
    // The UTF-8 of every text a value can take, and the most bytes a value's text needs.
    const QString *lists[] = {m_settings.ShortMonthNames, m_settings.LongMonthNames,
                              m_settings.ShortDayNames, m_settings.LongDayNames};
    const int counts[] = {12, 12, 7, 7};
    int longest[4] = {};
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < counts[l]; ++i) {
            m_names.push_back(lists[l][i].toUtf8());
            longest[l] = qMax(longest[l], int(m_names.back().size()));
        }
    qsizetype most = 0;
    for (TPart &p : m_parts) {
        p.Utf8 = p.Text.toUtf8();
        p.PmUtf8 = p.PmText.toUtf8();
        switch (p.Kind) {
        case pkLiteral: most += p.Utf8.size(); break;
        case pkAmPm: most += qMax(p.Utf8.size(), p.PmUtf8.size()); break;
        case pkMonthShort: most += longest[0]; break;
        case pkMonthLong: most += longest[1]; break;
        case pkDayShort: most += longest[2]; break;
        case pkDayLong: most += longest[3]; break;
        case pkIfTime: break;
        default: most += MaxNumberChars(qMax(p.Digits, 4)); break;
        }
    }
    m_maxUtf8 = int(qMin<qsizetype>(most, std::numeric_limits<int>::max()));
    PlanFixed();
}

void TDateTimeFormat::PlanFixed()
{
    // Most exports use formats of numbers with fixed widths and literals between them; such a
    // value costs a copy of the template and a table look-up per two digits.
    QByteArray text;
    std::vector<TFixedSlot> fixedParts;
    for (const TPart &p : m_parts) {
        int width = 0;
        switch (p.Kind) {
        case pkLiteral: text += p.Utf8; continue;
        case pkYear4: width = 4; break;
        case pkYear2: width = 2; break;
        case pkMonth: case pkDay: case pkHour: case pkMinute: case pkSecond:
            width = p.Digits == 2 ? 2 : 0;
            break;
        case pkMsec: width = p.Digits == 3 ? 3 : 0; break;
        default: break;
        }
        if (width == 0 || text.size() + width > 255)
            return;
        fixedParts.push_back({p.Kind, quint8(text.size())});
        text += QByteArray(width, '0');
    }
    m_fixedAscii = std::all_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) < 0x80; });
    m_fixedTemplate = std::move(text);
    m_fixedSlots = std::move(fixedParts);
    m_fixed = true;
}

namespace {

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline bool PutTwoDigits(char *q, int value)
{
    if (uint(value) > 99)
        return false;
    std::memcpy(q, kTwoDigits + 2 * value, 2);
    return true;
}

} // namespace

char *TDateTimeFormat::WriteFixed(const TTimeStamp &value, char *utf8) const
{
    std::memcpy(utf8, m_fixedTemplate.constData(), size_t(m_fixedTemplate.size()));
    for (const TFixedSlot &s : m_fixedSlots) {
        char *q = utf8 + s.At;
        bool fits = true;
        switch (s.Kind) {
        case pkYear4:
            fits = uint(value.Year) <= 9999 && PutTwoDigits(q, value.Year / 100)
                   && PutTwoDigits(q + 2, value.Year % 100);
            break;
        case pkYear2: fits = value.Year >= 0 && PutTwoDigits(q, value.Year % 100); break;
        case pkMonth: fits = PutTwoDigits(q, value.Month); break;
        case pkDay: fits = PutTwoDigits(q, value.Day); break;
        case pkHour: fits = PutTwoDigits(q, value.Hour); break;
        case pkMinute: fits = PutTwoDigits(q, value.Minute); break;
        case pkSecond: fits = PutTwoDigits(q, value.Second); break;
        case pkMsec: {
            const int ms = value.Microsecond / 1000;
            fits = uint(ms) <= 999 && PutTwoDigits(q, ms / 10);
            q[2] = char('0' + ms % 10);
            break;
        }
        default: fits = false; break;
        }
        if (!fits)
            return nullptr;
    }
    return utf8 + m_fixedTemplate.size();
}

void TDateTimeFormat::AddLiteral(QStringView text)
{
    if (text.isEmpty())
        return;
    if (m_parts.size() > m_mergeFloor && m_parts.back().Kind == pkLiteral) {
        m_parts.back().Text += text;
        return;
    }
    TPart part;
    part.Text = text.toString();
    m_parts.push_back(std::move(part));
}

void TDateTimeFormat::AddPart(int kind, int digits)
{
    TPart part;
    part.Kind = TPartKind(kind);
    part.Digits = digits;
    m_parts.push_back(std::move(part));
}

int TDateTimeFormat::CompileAmPm(QStringView rest)
{
    TPart part;
    part.Kind = pkAmPm;
    int count = 0;
    if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
        part.Text = rest.mid(0, 2).toString();
        part.PmText = rest.mid(3, 2).toString();
        count = 5;
    } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
        part.Text = rest.mid(0, 1).toString();
        part.PmText = rest.mid(2, 1).toString();
        count = 3;
    } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
        part.Text = m_settings.TimeAMString;
        part.PmText = m_settings.TimePMString;
        count = 4;
    } else {
        AddLiteral(rest.mid(0, 1));
        return 1;
    }
    m_parts.push_back(std::move(part));
    return count;
}

void TDateTimeFormat::CompileShortDateLongTime(int level)
{
    // "c": the date, and the time only when the value has one.
    Compile(m_settings.ShortDateFormat, level + 1);
    const size_t at = m_parts.size();
    AddPart(pkIfTime);
    AddLiteral(u" ");
    Compile(m_settings.LongTimeFormat, level + 1);
    m_parts[at].Skip = m_parts.size() - at - 1;
    m_mergeFloor = m_parts.size();
}

int TDateTimeFormat::CompileToken(const QString &f, int i, QChar token, int count, int level)
{
    const TFormatSettings &fs = m_settings;
    const QChar start = f[i];
    switch (token.unicode()) {
    case 'Y':
        AddPart(count <= 2 ? pkYear2 : pkYear4);
        return count;
    case 'M':
        AddPart(count <= 2 ? pkMonth : count == 3 ? pkMonthShort : pkMonthLong, count);
        return count;
    case 'D':
        if (count <= 4)
            AddPart(count <= 2 ? pkDay : count == 3 ? pkDayShort : pkDayLong, count);
        else if (level < 2)
            Compile(count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, level + 1);
        return count;
    case 'H':
        AddPart(Uses12HourClock(f, i + count) ? pkHour12 : pkHour, qMin(count, 2));
        return count;
    case 'N':
        AddPart(pkMinute, qMin(count, 2));
        return count;
    case 'S':
        AddPart(pkSecond, qMin(count, 2));
        return count;
    case 'Z':
        AddPart(pkMsec, count == 1 ? 1 : 3);
        return count;
    case 'T':   // only a lower-case t reaches here
        if (level < 2)
            Compile(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, level + 1);
        return count;
    case 'C':
        if (level < 2)
            CompileShortDateLongTime(level);
        return count;
    case 'A':
        return CompileAmPm(QStringView(f).mid(i));
    case '\'':
    case '"': {
        const int n = int(f.size());
        const int close = int(f.indexOf(start, i + 1));
        AddLiteral(QStringView(f).mid(i + 1, (close < 0 ? n : close) - i - 1));
        return (close < 0 ? n : close + 1) - i;
    }
    case '/':
        AddLiteral(QStringView(&fs.DateSeparator, 1));
        return 1;
    case ':':
        AddLiteral(QStringView(&fs.TimeSeparator, 1));
        return 1;
    default:
        AddLiteral(QStringView(&start, 1));
        return 1;
    }
}

void TDateTimeFormat::Compile(const QString &f, int level)
{
    int i = 0;
    QChar lastToken;
    const int n = int(f.size());
    while (i < n) {
        const QChar start = f[i];
        // A capital T is always a literal, so "yyyy-mm-ddThh:nn:ss" keeps its T.
        if (start == u'T') {
            AddLiteral(QStringView(&start, 1));
            ++i;
            continue;
        }
        QChar token = start.toUpper();
        int count = 1;
        // Only the letters whose repeat count matters are counted: counting a run of any
        // other character again at each of its characters took time growing with the square
        // of the run (a long format of one character took seconds).
        if (QStringView(u"YMDHNSZTC").contains(token)) {
            while (i + count < n && f[i + count].toUpper() == token && f[i + count] != u'T')
                ++count;
        }
        if (token.isLetter() && token.unicode() < 128) {
            if (token == u'M' && lastToken == u'H')
                token = QLatin1Char('N');
            lastToken = token;
        }
        i += CompileToken(f, i, token, count, level);
    }
}

void TDateTimeFormat::AppendTo(const QDateTime &value, QString &out) const
{
    TTimeStamp t = TTimeStamp::FromDateTime(value);
    if (!value.isValid()) {
        const QDate date = value.date();
        if (date.isValid())
            date.getDate(&t.Year, &t.Month, &t.Day);
    }
    AppendTo(t, out);
}

void TDateTimeFormat::AppendTo(const TTimeStamp &value, QString &out) const
{
    if (m_fixedAscii && m_fixedTemplate.size() <= 64) {
        char text[64];
        if (const char *end = WriteFixed(value, text)) {
            out.append(QLatin1StringView(text, end - text));
            return;
        }
    }
    TDateTimeFormat::TChars text;
    Write(value, text);
    out.append(reinterpret_cast<const QChar *>(text.constData()), text.size());
}

void TDateTimeFormat::AppendTo(const TTimeStamp &value, QByteArray &utf8) const
{
    const qsizetype at = utf8.size();
    utf8.resize(at + m_maxUtf8);
    utf8.truncate(at + (AppendTo(value, utf8.data() + at) - (utf8.data() + at)));
}

char *TDateTimeFormat::AppendTo(const TTimeStamp &value, char *utf8) const
{
    if (m_fixed) {
        if (char *end = WriteFixed(value, utf8))
            return end;
    }
    TUtf8Chars out{utf8};
    Write(value, out);
    return out.At;
}

template <class TSink>
void TDateTimeFormat::Write(const TTimeStamp &value, TSink &out) const
{
    // From the parts as the data set gives them: no calendar arithmetic unless a day name is
    // written.
    const int year = value.Year, month = value.Month, day = value.Day, hour = value.Hour;
    auto dayOfWeek = [&] { return QDate(year, month, day).dayOfWeek() % 7; };
    const TFormatSettings &fs = m_settings;
    const int m = (month + 11) % 12;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const TPart &p = m_parts[i];
        switch (p.Kind) {
        case pkLiteral: out.Text(p.Text, p.Utf8); break;
        case pkYear2: out.Number(year % 100, 2); break;
        case pkYear4: out.Number(year, 4); break;
        case pkMonth: out.Number(month, p.Digits); break;
        case pkMonthShort: out.Text(fs.ShortMonthNames[m], m_names[size_t(m)]); break;
        case pkMonthLong: out.Text(fs.LongMonthNames[m], m_names[size_t(12 + m)]); break;
        case pkDay: out.Number(day, p.Digits); break;
        case pkDayShort: {
            const int w = dayOfWeek();
            out.Text(fs.ShortDayNames[w], m_names[size_t(24 + w)]);
            break;
        }
        case pkDayLong: {
            const int w = dayOfWeek();
            out.Text(fs.LongDayNames[w], m_names[size_t(31 + w)]);
            break;
        }
        case pkHour: out.Number(hour, p.Digits); break;
        case pkHour12:
            out.Number(hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour), p.Digits);
            break;
        case pkMinute: out.Number(value.Minute, p.Digits); break;
        case pkSecond: out.Number(value.Second, p.Digits); break;
        // Milliseconds cut from the microseconds, as the fraction of a QDateTime.
        case pkMsec: out.Number(value.Microsecond / 1000, p.Digits); break;
        case pkAmPm:
            if (hour >= 12)
                out.Text(p.PmText, p.PmUtf8);
            else
                out.Text(p.Text, p.Utf8);
            break;
        case pkIfTime:
            if (hour == 0 && value.Minute == 0 && value.Second == 0 && value.Microsecond < 1000)
                i += p.Skip;
            break;
        }
    }
}

bool TDateTimeFormat::MayWrite(QChar c) const
{
    if ((c >= u'0' && c <= u'9') || c == u'-')
        return true;
    const TFormatSettings &fs = m_settings;
    auto inAny = [c](const QString *names, int count) {
        return std::any_of(names, names + count, [c](const QString &n) { return n.contains(c); });
    };
    for (const TPart &p : m_parts) {
        bool may = false;
        switch (p.Kind) {
        case pkLiteral: case pkAmPm: may = p.Text.contains(c) || p.PmText.contains(c); break;
        case pkMonthShort: may = inAny(fs.ShortMonthNames, 12); break;
        case pkMonthLong: may = inAny(fs.LongMonthNames, 12); break;
        case pkDayShort: may = inAny(fs.ShortDayNames, 7); break;
        case pkDayLong: may = inAny(fs.LongDayNames, 7); break;
        default: break;
        }
        if (may)
            return true;
    }
    return false;
}

QString TDateTimeFormat::Text(const QDateTime &value) const
{
    QString out;
    AppendTo(value, out);
    return out;
}

QString FormatDateTimeText(const QString &format, const QDateTime &value,
                           const TFormatSettings &settings)
{
    return TDateTimeFormat(format, settings).Text(value);
}

QString FormatDateTimeText(const QString &format, const QDateTime &value)
{
    // Callers format many values with few formats: keep the last few compiled, per thread.
    // The process's settings never change, so the format text alone identifies an entry.
    thread_local TDateTimeFormat recent[4];
    thread_local unsigned next = 0;
    for (const TDateTimeFormat &f : recent)
        if (f.Format() == format && !f.Format().isNull())
            return f.Text(value);
    TDateTimeFormat &slot = recent[next++ % 4];
    slot = TDateTimeFormat(format, TFormatSettings::Default());
    return slot.Text(value);
}

// ---- Numbers ----

QString BcdToText(const TBcd &value, QChar decimalSeparator)
{
    QString text;
    AppendBcdText(value, decimalSeparator, text);
    return text;
}

namespace {

/// The text of an exact decimal with "." as its separator, written into \a buf (room for
/// kBcdChars); returns where it starts, its length in \a n.
constexpr int kBcdChars = 2 * 66 + 4;
const char *BcdChars(const TBcd &value, char *buf, qsizetype &n)
{
    const int precision = value.Precision;
    if (precision == 0 || precision > 65)
        throw EDataWriterError(QStringLiteral("BCD overflow"));
    const int scale = value.Scale();
    const int intDigits = precision - scale;
    char *const start = buf + 1;   // room for a sign
    char *p = start;
    bool nonZero = false;
    if (intDigits < 0) {
        // More fraction digits than stored digits: the missing ones are leading zeros.
        *p++ = '0';
        *p++ = '.';
        for (int i = intDigits; i < 0; ++i)
            *p++ = '0';
    }
    for (int i = 0; i < precision; ++i) {
        if (scale > 0 && i == qMax(intDigits, 0) && intDigits >= 0) {
            if (p == start)
                *p++ = '0';
            *p++ = '.';
        }
        const int d = value.Digit(i);
        nonZero = nonZero || d != 0;
        if (d == 0 && p == start)
            continue;
        *p++ = char('0' + d);
    }
    if (intDigits > 0 && scale > 0)
        while (p > start + 1 && p[-1] == '0')
            --p;
    if (p != start && p[-1] == '.')
        --p;
    if (p == start) {
        *p++ = '0';
        n = 1;
        return start;
    }
    // Minus zero in any spelling is plain zero.
    char *from = start;
    if (value.IsNegative() && nonZero)
        *--from = '-';
    n = p - from;
    return from;
}

} // namespace

void AppendBcdText(const TBcd &value, QChar decimalSeparator, QString &out)
{
    char buf[kBcdChars];
    qsizetype n = 0;
    const char *p = BcdChars(value, buf, n);
    AppendAscii(out, p, n, decimalSeparator);
}

void AppendBcdText(const TBcd &value, QChar decimalSeparator, QByteArray &utf8)
{
    char buf[kBcdChars];
    qsizetype n = 0;
    const char *p = BcdChars(value, buf, n);
    AppendAsciiUtf8(utf8, p, n, decimalSeparator);
}

QString FloatToText(double value, QChar decimalSeparator)
{
    QString text;
    AppendFloatText(value, decimalSeparator, text);
    return text;
}

namespace {

/// General number format with 15 significant digits, "." as separator, written into \a buf
/// (64 bytes); returns the length.
qsizetype FloatChars(double value, char *buf)
{
    if (std::isnan(value)) {
        std::memcpy(buf, "NAN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(buf, value < 0 ? "-INF" : "INF", value < 0 ? 4 : 3);
        return value < 0 ? 4 : 3;
    }
    if (value == 0) {
        buf[0] = '0';   // Qt drops the sign of -0 too
        return 1;
    }
    // The shortest text that reads back as the value holds its digits correctly rounded to
    // that text's length (16 or 17 digits where it needs that many; fewer digits are exact
    // for 15). Rounded to 15 here, they give the digits of a conversion with 15 straight
    // away, except where the 16th is a 5 and nothing follows it (a tie, or so close that
    // rounding twice could differ). Qt rounds an exact tie away from zero, std::to_chars to
    // even: those values take Qt's conversion. The shortest form costs a fraction of a
    // conversion with a set precision. Subnormal values carry fewer than 15 digits of
    // precision, so their shortest text says too little: they take 17 digits.
    char tmp[64];
    const auto exact =
        std::fabs(value) < std::numeric_limits<double>::min()
            ? std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::scientific, 16)
            : std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::scientific);
    const char *p = tmp;
    char *q = buf;
    if (*p == '-') {
        *q++ = '-';
        ++p;
    }
    char digit[17];   // "d[.ddd]e[+-]x": the digits without the point, zeros after them
    std::memset(digit, '0', sizeof digit);
    digit[0] = *p++;
    if (*p == '.') {
        ++p;
        for (int k = 1; *p != 'e' && k < 17; ++k)
            digit[k] = *p++;
    }
    const char *e = p;
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), exact.ptr, exponent);
    if (digit[15] == '5' && digit[16] == '0') {
        const QByteArray slow = QString::number(value, 'g', 15).toLatin1();
        q = buf;
        for (const char c : slow) {
            if (c == 'e') {
                // Exponents as the system writes them: "1.5E-7", "1E20".
                const qsizetype at = slow.indexOf('e');
                *q++ = 'E';
                std::from_chars(slow.constData() + at + 1 + (slow[at + 1] == '+' ? 1 : 0),
                                slow.constData() + slow.size(), exponent);
                q = std::to_chars(q, buf + 64, exponent).ptr;
                break;
            }
            *q++ = c;
        }
        return q - buf;
    }
    if (digit[15] >= '5') {
        int i = 14;
        while (i >= 0 && digit[i] == '9')
            digit[i--] = '0';
        if (i < 0) {
            digit[0] = '1';
            ++exponent;
        } else {
            ++digit[i];
        }
    }
    int n = 15;
    while (n > 1 && digit[n - 1] == '0')
        --n;
    // As printf's %g with 15 digits writes them, exponents as "1.5E-7" and "1E20".
    if (exponent < -4 || exponent >= 15) {
        *q++ = digit[0];
        if (n > 1) {
            *q++ = '.';
            std::memcpy(q, digit + 1, size_t(n - 1));
            q += n - 1;
        }
        *q++ = 'E';
        q = std::to_chars(q, buf + 64, exponent).ptr;
    } else if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            *q++ = i < n ? digit[i] : '0';
        if (n > exponent + 1) {
            *q++ = '.';
            std::memcpy(q, digit + exponent + 1, size_t(n - exponent - 1));
            q += n - exponent - 1;
        }
    } else {
        *q++ = '0';
        *q++ = '.';
        for (int i = -1; i > exponent; --i)
            *q++ = '0';
        std::memcpy(q, digit, size_t(n));
        q += n;
    }
    return q - buf;
}

/// The length of the text FloatChars writes for the number \a text denotes, when that text is
/// \a text itself or, for a whole number written with ".0" (as SQLite writes a whole REAL),
/// the part before the point; -1 for any other text. Such a text has an optional '-', no
/// leading zeros, no zeros closing a fraction, no exponent, at most 15 significant digits and
/// a magnitude FloatChars writes plainly (from 0.0001 to below 1E15): the double nearest to it
/// rounds back to it, 15 digits being fewer than a double holds. Minus zero, "1.00", "+1",
/// ".5" and "1e5" are left to the parser, and so is any text that is no number. \a point is
/// set to the place of the decimal point in the text to write, -1 when it has none.
qsizetype FloatCharsLength(QByteArrayView text, qsizetype &point)
{
    const char *const start = text.data();
    const char *const end = start + text.size();
    const char *p = start;
    if (p < end && *p == '-')
        ++p;
    const char *const intStart = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    const qsizetype intDigits = p - intStart;
    if (intDigits == 0 || (intDigits > 1 && *intStart == '0'))
        return -1;
    point = -1;
    const bool whole = p == end || (end - p == 2 && p[0] == '.' && p[1] == '0');
    if (whole)   // "0" is written without its sign (and "0.0" as "0": left to the parser)
        return intDigits <= 15 && (*intStart != '0' || text.size() == 1) ? p - start : -1;
    if (*p != '.' || end[-1] == '0')
        return -1;
    point = p - start;
    const char *const fracStart = ++p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p != end || fracStart == end)
        return -1;
    if (*intStart != '0')
        return intDigits + (end - fracStart) <= 15 ? text.size() : -1;
    // "0.000d..." down to 1E-4: the digits from the first one that is not zero count.
    const char *first = fracStart;
    while (*first == '0')
        ++first;
    return first - fracStart <= 3 && end - first <= 15 ? text.size() : -1;
}

} // namespace

void AppendFloatText(double value, QChar decimalSeparator, QString &out)
{
    char buf[64];
    AppendAscii(out, buf, FloatChars(value, buf), decimalSeparator);
}

void AppendFloatText(double value, QChar decimalSeparator, QByteArray &utf8)
{
    char buf[64];
    AppendAsciiUtf8(utf8, buf, FloatChars(value, buf), decimalSeparator);
}

namespace {

void AppendInteger(QString &out, qint64 value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    for (const char *p = buf; p < r.ptr; ++p)
        out += QLatin1Char(*p);
}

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

const TDateTimeFormat &TCoreDataWriter::PreparedFormat(TDateTimeFormat &slot,
                                                       const QString &format)
{
    if (slot.Format().constData() != format.constData()
        || slot.Format().size() != format.size() || slot.Format().isNull() != format.isNull())
        slot = TDateTimeFormat(format, TFormatSettings::Default());
    return slot;
}

void TCoreDataWriter::GetFieldText(TField *field, QString &text)
{
    TDataWriterProperties *props = Properties();
    const TDataWriterFormats *df = props->DataFormats();
    const TFieldType type = field->DataType;
    // Every NULL, a memo's and a BLOB's too, is the NULL text: an empty memo stays apart from
    // one that holds nothing.
    if (field->IsNull()) {
        text = df->NullValue;
        return;
    }
    const ITextWritable *tw = m_textWritable;
    const bool quote = tw && tw->GetQuoteText();
    const QChar sep = m_formatSettings.DecimalSeparator;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint:
    case ftByte: case ftLongWord: case ftLargeint:
        text.resize(0);
        AppendInteger(text, field->AsLargeInt());
        return;
    case ftBoolean:
        text = field->AsBoolean() ? df->BooleanTrue : df->BooleanFalse;
        return;
    case ftFloat: case ftExtended:
        text.resize(0);
        AppendFloatText(field->AsFloat(), sep, text);
        return;
    case ftCurrency:
        text = CurrencyToText(field->AsFloat(), sep);
        return;
    case ftBCD: case ftFMTBcd:
        try {
            text.resize(0);
            AppendBcdText(field->AsBCD(), sep, text);
        } catch (const EDataWriterError &e) {
            throw EDataWriterError(QStringLiteral("Field '%1': %2")
                                       .arg(field->FieldName, e.Message()));
        }
        return;
    // The formats are read once and kept; the text buffer is reused.
    case ftDate:
        text.resize(0);
        PreparedFormat(m_dateFormat, df->DateFormat).AppendTo(field->AsTimeStamp(), text);
        return;
    case ftTime:
        text.resize(0);
        PreparedFormat(m_timeFormat, df->TimeFormat).AppendTo(field->AsTimeStamp(), text);
        return;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        text.resize(0);
        PreparedFormat(m_dateTimeFormat, df->DateTimeFormat)
            .AppendTo(field->AsTimeStamp(), text);
        return;
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
        text = field->AsString();
        break;
    default:
        if (IsBinaryField(field)) {
            if (!props->ExportBlobContent) {
                text.clear();
                return;
            }
            // Text cannot carry raw bytes (decoding them would replace what is not UTF-8).
            const QByteArray bytes = field->AsBytes();
            text = QString::fromLatin1(BinaryText == btBase64 ? bytes.toBase64() : bytes.toHex());
        } else {
            text = field->AsString();
        }
        break;
    }
    // Every text-like value is quoted, whatever its type: a fixed-width or GUID column may hold
    // a delimiter, a quote or a line break just as well as a varying one.
    if (quote) {
        const QChar q = tw->GetQuoteChar();
        qsizetype at = text.indexOf(q);
        if (at >= 0) {
            // Built in a buffer kept by the writer, so no allocation once it is large enough.
            m_quoteBuffer.resize(0);
            m_quoteBuffer += q;
            qsizetype from = 0;
            for (; at >= 0; at = text.indexOf(q, at + 1)) {
                m_quoteBuffer += QStringView(text).mid(from, at + 1 - from);
                m_quoteBuffer += q;
                from = at + 1;
            }
            m_quoteBuffer += QStringView(text).mid(from);
            m_quoteBuffer += q;
            text.swap(m_quoteBuffer);
        } else {
            text.prepend(q);
            text.append(q);
        }
    }
}

namespace {

/// The text BcdChars gives for a decimal the data set holds as its plain text ("-0012.3400"
/// gives "-12.34", "0.9220" stays, "-0.00" gives "0.00"), written at \a q; nullptr (nothing
/// written) for any other shape, which takes the parser.
char *PutPlainDecimal(char *q, QByteArrayView text, QChar decimalSeparator)
{
    TPlainDecimal parts;
    if (!SplitPlainDecimal(text, parts))
        return nullptr;
    auto [negative, intStart, intEnd, fracStart, fracEnd] = parts;
    if ((intEnd - intStart) + (fracEnd - fracStart) > 65
        || fracEnd - fracStart > 63 || (decimalSeparator.unicode() >= 0x80))
        return nullptr;
    while (intStart < intEnd && *intStart == '0')
        ++intStart;
    const bool hasInteger = intStart < intEnd;
    // Trailing fraction zeros go only when the number has an integer part.
    if (hasInteger)
        while (fracEnd > fracStart && fracEnd[-1] == '0')
            --fracEnd;
    bool nonZero = hasInteger;
    for (const char *f = fracStart; f < fracEnd && !nonZero; ++f)
        nonZero = *f != '0';
    if (negative && nonZero)
        *q++ = '-';
    if (hasInteger) {
        std::memcpy(q, intStart, size_t(intEnd - intStart));
        q += intEnd - intStart;
    } else {
        *q++ = '0';
    }
    if (fracEnd > fracStart) {
        *q++ = char(decimalSeparator.unicode());
        std::memcpy(q, fracStart, size_t(fracEnd - fracStart));
        q += fracEnd - fracStart;
    }
    return q;
}

} // namespace

QByteArrayView TCoreDataWriter::FieldUtf8(TField *field, char *room)
{
    if (field->IsNull()) {
        const QString &null = Properties()->DataFormats()->NullValue;
        if (null != m_nullText || m_nullUtf8.isNull()) {
            m_nullText = null;
            m_nullUtf8 = null.toUtf8();
        }
        return m_nullUtf8;
    }
    if (const char *end = PutFieldUtf8(field, room))
        return QByteArrayView(room, end - room);
    QByteArrayView bytes;
    if (FieldTextIsQuoted(field) && !IsBinaryField(field)
        && !(m_textWritable && m_textWritable->GetQuoteText()) && field->AsUtf8View(bytes))
        return bytes;
    GetFieldText(field, m_fieldText);
    m_fieldUtf8 = m_fieldText.toUtf8();
    return m_fieldUtf8;
}

char *TCoreDataWriter::PutFieldUtf8(TField *field, char *utf8)
{
    const TDataWriterFormats *df = Properties()->DataFormats();
    const QChar sep = m_formatSettings.DecimalSeparator;
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint:
    case ftByte: case ftLongWord: case ftLargeint: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, field->AsLargeInt());
        return PutAscii(utf8, buf, r.ptr - buf, sep);
    }
    case ftFloat: case ftExtended: {
        // Drivers that hand a double over as text mostly write it as FloatChars would: such a
        // text is written as it stands, any other is parsed and written from its double.
        QByteArrayView text;
        qsizetype point = -1;
        if (field->AsUtf8View(text)) {
            const qsizetype n = FloatCharsLength(text, point);
            if (n > 0 && sep.unicode() < 0x80) {
                std::memcpy(utf8, text.data(), size_t(n));
                if (point >= 0)
                    utf8[point] = char(sep.unicode());
                return utf8 + n;
            }
            if (n > 0)
                return PutAscii(utf8, text.data(), n, sep);
        }
        char buf[64];
        return PutAscii(utf8, buf, FloatChars(field->AsFloat(), buf), sep);
    }
    case ftBCD: case ftFMTBcd: {
        // A decimal the data set holds as its plain text is written from that text.
        QByteArrayView text;
        if (field->AsUtf8View(text) && text.size() < 128) {
            if (char *end = PutPlainDecimal(utf8, text, sep))
                return end;
        }
        try {
            char buf[kBcdChars];
            qsizetype n = 0;
            const char *p = BcdChars(field->AsBCD(), buf, n);
            return PutAscii(utf8, p, n, sep);
        } catch (const EDataWriterError &e) {
            throw EDataWriterError(QStringLiteral("Field '%1': %2")
                                       .arg(field->FieldName, e.Message()));
        }
    }
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
        const TFieldType t = field->DataType;
        const TDateTimeFormat &format =
            t == ftDate ? PreparedFormat(m_dateFormat, df->DateFormat)
            : t == ftTime ? PreparedFormat(m_timeFormat, df->TimeFormat)
                          : PreparedFormat(m_dateTimeFormat, df->DateTimeFormat);
        if (format.MaxUtf8Chars() > FieldUtf8Room)
            return nullptr;
        return format.AppendTo(field->AsTimeStamp(), utf8);
    }
    default:
        return nullptr;
    }
}

bool FieldTextIsQuoted(const TField *field)
{
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint:
    case ftByte: case ftLongWord: case ftLargeint: case ftBoolean: case ftFloat:
    case ftExtended: case ftCurrency: case ftBCD: case ftFMTBcd: case ftDate: case ftTime:
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return false;
    default:
        return true;
    }
}

QString OutputFileNameProblemText(const QString &fileName)
{
    for (const QChar c : fileName)
        if (c.unicode() < 32 || c.unicode() == 127)
            return QStringLiteral("The file name '%1' holds a control character (code %2).")
                .arg(QString(fileName).replace(c, u'?'))
                .arg(c.unicode());
    return QString();
}

bool IsBinaryField(const TField *field)
{
    switch (field->DataType) {
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
        return false;
    case ftBytes: case ftVarBytes:
        return true;
    default:
        return field->IsBlob();
    }
}

void TCoreDataWriter::Warn(const QString &text)
{
    if (OnWarning)
        OnWarning(this, m_working ? m_working->TargetText(text) : text);
}

bool TCoreDataWriter::IsSelfDriven() const { return false; }
bool TCoreDataWriter::WritesEmptyObjects() const { return false; }
void TCoreDataWriter::BeginExport(TDataSet *) {}
void TCoreDataWriter::EndExport() {}
void TCoreDataWriter::Completed() {}
void TCoreDataWriter::ExportSelfDriven(TSelfDrivenStep, TPersistent *) {}

bool TCoreDataWriter::ReplacesFileItself() const
{
    return false;
}

void TCoreDataWriter::DeleteEmptyFile()
{
    const IFileWritable *fw = Supports<IFileWritable>(Properties());
    if (!m_fileOpened || !fw || m_recordCount != 0 || !fw->GetDontCreateEmptyFiles()
        || m_fileExisted)
        return;
    if (!m_working) {
        // A writer that replaces its file itself has already put it in place.
        if (FileExists(m_currentFileName))
            ::unlink(QFile::encodeName(m_currentFileName).constData());   // failure ignored
        return;
    }
    m_dropEmpty = true;
}

QString TCoreDataWriter::ScratchFolder() const
{
    if (m_working && m_working->IsOpen() && !m_working->IsDirect())
        return QFileInfo(m_workFileName).path();
    return QDir::tempPath();
}

void TCoreDataWriter::RethrowForTarget() const
{
    try {
        throw;
    } catch (Exception &e) {
        // Whatever a layer below says about a folder that was taken away during the run (a
        // scratch file it cannot make, a write that fails), the cause is the folder, and the
        // file that is not saved is the target.
        if (m_working && m_working->IsOpen() && !m_working->IsDirect()
            && !m_working->StillInPlace())
            e.SetMessage(m_working->GoneText());
        else if (m_working)
            e.SetMessage(m_working->TargetText(e.Message()));
        throw;
    }
}

void TCoreDataWriter::BeginWrite(TDataSet *dataSet)
{
    m_fileIndex = 0;
    m_recordCount = 0;
    m_fileOpened = false;
    m_fileExisted = false;
    m_objectComplete = false;
    m_currentFileName.clear();
    m_workFileName.clear();
    const IMultipleFileWritable *mw = Supports<IMultipleFileWritable>(Properties());
    m_splitSize = (mw && mw->GetUseMultipleFiles() && mw->GetRecordsPerFile() >= 1)
                      ? mw->GetRecordsPerFile() : 0;
    m_formatSettings = TFormatSettings::Default();
    m_formatSettings.DecimalSeparator = Properties()->DataFormats()->DecimalSeparator;
    m_formatSettings.ThousandSeparator = Properties()->DataFormats()->DecimalThousandSeparator;
    try {
        OpenNextFile(dataSet);
        BeginExport(dataSet);
    } catch (...) {
        RethrowForTarget();
    }
}

void TCoreDataWriter::OpenNextFile(TDataSet *dataSet)
{
    std::lock_guard<std::mutex> guard(FileOpenLock());
    IFileWritable *fw = Supports<IFileWritable>(Properties());
    if (!fw)
        return;
    const QString name = OutputFileName(fw, m_fileIndex);
    const bool exists = FileExists(name);
    // An existing target to be dropped stays until its replacement is complete.
    m_dropTarget = exists && fw->GetDropFileIsExist() && !ReplacesFileItself();
    if (exists && !m_dropTarget && !fw->AcceptsExistingFile())
        throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(name));
    if (m_dropTarget && QFileInfo(name).isDir())   // a file can never replace a folder
        throw EDataWriterError(QStringLiteral("Unable to delete the file '%1'. %2")
                                   .arg(name, SystemErrorText(EISDIR)));
    ++m_fileIndex;
    m_currentFileName = name;
    m_fileExisted = exists && !m_dropTarget;
    m_dropEmpty = false;
    if (ReplacesFileItself()) {
        m_working.reset();
        m_workFileName = name;
    } else {
        if (!m_working)
            m_working = std::make_unique<TWorkingFolder>();
        m_working->Open(name);
        m_workFileName = m_working->FilePath();
    }
    m_fileOpened = true;
    OpenFile(m_workFileName, dataSet);
    if (OnNewFile)
        OnNewFile(this, name);
}

QString TCoreDataWriter::OutputFileName(const IFileWritable *file, int index)
{
    QString name = file->GetFileName();
    const IMultipleFileWritable *mw = Supports<IMultipleFileWritable>(Properties());
    if (mw && mw->GetUseMultipleFiles() && mw->GetRecordsPerFile() > 0) {
        // The index goes before the extension of the file's own name, never into a folder.
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const qsizetype at = dot > slash + 1 ? dot : name.size();
        name.insert(at, QString::number(index));
    }
    return name;
}

QStringList TCoreDataWriter::CompanionFiles(const QString &)
{
    return {};
}

QStringList TCoreDataWriter::EarlierFiles(bool remove)
{
    std::lock_guard<std::mutex> guard(FileOpenLock());
    const IFileWritable *fw = Supports<IFileWritable>(Properties());
    if (!fw)
        return {};
    const QString target = OutputFileName(fw, 0);
    QStringList found;
    for (const QString &name : QStringList{target} + CompanionFiles(target)) {
        // Only files hold earlier rows: a device, a pipe or a folder of the name is left alone.
        struct stat st {};
        if (::stat(QFile::encodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            found << name;
    }
    if (remove) {
        for (const QString &name : std::as_const(found))
            if (const QString problem = TryDeleteFile(name); !problem.isEmpty())
                throw EDataWriterError(problem);
    }
    return found;
}

void TCoreDataWriter::WriteNextRecord(TDataSet *dataSet)
{
    try {
        if (m_recordCount != 0 && m_splitSize != 0 && m_recordCount % m_splitSize == 0) {
            // Each part of a split object is whole when the next begins.
            FinishOutputFile(true);
            OpenNextFile(dataSet);
        }
        WriteRecord(dataSet);
    } catch (...) {
        RethrowForTarget();
    }
    ++m_recordCount;
}

void TCoreDataWriter::FinishOutputFile(bool commit)
{
    try {
        CloseFile();
    } catch (...) {
        if (m_working) {
            try {
                RethrowForTarget();
            } catch (...) {
                m_working->Discard();
                throw;
            }
        }
        throw;
    }
    DeleteEmptyFile();
    if (!m_working || !m_working->IsOpen())
        return;
    if (m_working->IsDirect()) {   // a device or a pipe, written in place
        m_working->Discard();
        return;
    }
    if (!commit || m_dropEmpty) {
        m_working->Discard();
        if (commit && m_dropTarget)
            ::unlink(QFile::encodeName(m_working->Target()).constData());   // replaced by none
        return;
    }
    try {
        m_working->Commit();
    } catch (...) {
        m_working->Discard();
        throw;
    }
}

// Between the parts of a split object: the part is whole when the next one begins.
void TCoreDataWriter::CloseOutputFile() { FinishOutputFile(true); }

void TCoreDataWriter::EndWrite()
{
    FinishOutputFile(m_objectComplete);
    EndExport();
}

void TCoreDataWriter::CompleteWrite()
{
    Completed();
    m_objectComplete = true;
}

void TCoreDataWriter::RunSelfDriven(TSelfDrivenStep step, TPersistent *exporter)
{
    try {
        ExportSelfDriven(step, exporter);
    } catch (...) {
        RethrowForTarget();
    }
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
