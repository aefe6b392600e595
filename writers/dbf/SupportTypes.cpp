/*
 * Gives the table engine its common handling of logical letters, text comparison, dates, typed
 * values, record-number bits, byte scrambling and file names. Dates travel as Julian day numbers
 * with 0 for none, and TgsVariant relies on TgsDBFDate to turn them into text and back. A
 * TgsVariant keeps its value as plain bytes beside a type tag, and its As... readers convert
 * according to that tag. Both public comparisons end in DoCompare, which first settles the type
 * under which the two byte buffers are read. TgsHugeSet grows by pages on demand, and its set
 * operations first bring both sets to the same size.
 */
#include "writers/dbf/SupportTypes.h"

#include "core/writers/CoreDataWriter.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cstring>

namespace Dbf {

bool IsLogicTrueLetter(char c)
{
    // strchr also finds the terminator of the letter list, so without the test for 0 a zero byte
    // would read as true.
    return c != 0 && std::strchr(LogicTrueLetters, c) != nullptr;
}

bool IsLogicFalseLetter(char c)
{
    // A blank or "?" stands in neither list, so a false answer here does not mean that the value
    // is true.
    return c != 0 && std::strchr(LogicFalseLetters, c) != nullptr;
}

// QString::compare promises only the sign of its result; this narrows it to exactly -1, 0 or 1.
static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareTextCase(const QByteArray &a, const QByteArray &b)
{
    return Sign(QString::compare(QString::fromUtf8(a), QString::fromUtf8(b),
                                 Qt::CaseSensitive));
}

int CompareTextNoCase(const QByteArray &a, const QByteArray &b)
{
    return Sign(QString::compare(QString::fromUtf8(a), QString::fromUtf8(b),
                                 Qt::CaseInsensitive));
}

int AnsiPos(const QByteArray &sub, const QByteArray &text)
{
    // indexOf counts bytes from 0 and gives -1 when absent, so adding 1 yields 2 for "bc" in "abc"
    // and 0 for no match. The position counts bytes, not characters.
    return int(text.indexOf(sub)) + 1;
}

// The result can differ in byte length from the input, since some letters need more or fewer UTF-8
// bytes in the other case.
QByteArray LowerText(const QByteArray &text) { return QString::fromUtf8(text).toLower().toUtf8(); }
QByteArray UpperText(const QByteArray &text) { return QString::fromUtf8(text).toUpper().toUtf8(); }

// ---- TgsDBFDate ----

const TgsDBFDate &TgsDBFDate::Instance()
{
    static const TgsDBFDate instance;
    return instance;
}

int TgsDBFDate::FromDate(const QDate &date)
{
    return date.isValid() ? int(date.toJulianDay()) : 0;
}

QDate TgsDBFDate::ToDate(int julian)
{
    // Zero and negative numbers give a null QDate, which FromDate turns back into 0.
    return julian > 0 ? QDate::fromJulianDay(julian) : QDate();
}

void TgsDBFDate::DecodeJulian(int julian, int &year, int &month, int &day) const
{
    const QDate d = ToDate(julian);
    year = d.year();
    month = d.month();
    day = d.day();
}

int TgsDBFDate::Today() const { return FromDate(QDate::currentDate()); }

int TgsDBFDate::JulianDayOfWeek(int julian) const
{
    if (julian <= 0)
        return 0;
    // Sunday gives 7 % 7 + 1 = 1, Monday 1 + 1 = 2 and Saturday 6 + 1 = 7.
    return ToDate(julian).dayOfWeek() % 7 + 1;   // Qt: Monday 1 ... Sunday 7
}

QByteArray TgsDBFDate::JulianToDTOS(int julian) const
{
    if (julian <= 0)
        return QByteArray(8, ' ');
    const QDate d = ToDate(julian);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year() % 10000, d.month(), d.day());
    return QByteArray(buf, 8);
}

QString TgsDBFDate::ShortDateMask() const
{
    QString f = TFormatSettings::Default().ShortDateFormat.toUpper();
    if (FourDigitYear)
        while (!f.contains(QLatin1String("YYYY"))) {
            // Each round lengthens the first run of Y by one: "DD.MM.YY" becomes "DD.MM.YYYY"
            // after two. A format without a Y gets its year at the front, which also guarantees
            // that the loop ends.
            const qsizetype at = f.indexOf(QLatin1Char('Y'));
            f.insert(at < 0 ? 0 : at, QLatin1Char('Y'));
        }
    return f;
}

QString TgsDBFDate::JulianToText(int julian) const
{
    const QString mask = ShortDateMask();
    if (julian < 1)
        return QString(mask.size(), QLatin1Char(' '));
    // The mask is upper case for TextToJulian, which looks for Y, M and D; the formatter gets it
    // in lower case.
    return FormatDateTimeText(mask.toLower(), QDateTime(ToDate(julian), QTime(0, 0), Qt::UTC));
}

int TgsDBFDate::TextToJulian(const QByteArray &text) const
{
    QByteArray t = text;
    while (!t.isEmpty() && t.back() == ' ')
        t.chop(1);
    if (t.isEmpty() || t == "00000000")
        return 0;
    bool digits = t.size() == 8;
    for (char c : t)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const QDate d(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
        // Eight digits that form no date, such as "20241399", do not raise; only the path through
        // the short date format does.
        return d.isValid() ? FromDate(d) : JulianOffset;
    }
    // The short date format: its fields in order, any non-letter as separator.
    const QString mask = ShortDateMask();
    const QString s = QString::fromUtf8(t).trimmed();
    // -1 marks a field that was not read, so a text that ends early is told apart from one that
    // has a 0 there.
    int y = -1, m = -1, d = -1;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask[i];
        qsizetype run = 1;
        while (i + run < mask.size() && mask[i + run] == c)
            ++run;
        if (c == QLatin1Char('Y') || c == QLatin1Char('M') || c == QLatin1Char('D')) {
            qsizetype end = pos;
            // A field takes as many digits as it finds, up to its limit, whatever the width in the
            // mask. With "DD.MM.YYYY", "5.3.2024" gives day 5, month 3 and year 2024.
            while (end < s.size() && s[end].isDigit() && end - pos < (c == 'Y' ? 4 : 2))
                ++end;
            if (end == pos)
                break;
            const int v = s.mid(pos, end - pos).toInt();
            (c == QLatin1Char('Y') ? y : c == QLatin1Char('M') ? m : d) = v;
            pos = end;
        } else {
            // A digit here means that the text left the separator out; it stays in place for the
            // next field.
            if (pos < s.size() && !s[pos].isDigit())
                ++pos;
        }
        i += run;
    }
    // The text must be used up completely: characters left after the last field make it invalid
    // even when the three numbers form a date.
    const QDate date(y, m, d);
    if (y < 0 || m < 0 || d < 0 || pos != s.size() || !date.isValid())
        throw EHalcyonError(QStringLiteral("'%1' is not a valid date").arg(s));
    return FromDate(date);
}

// ---- TgsVariant ----

TgsVariant::TgsVariant(int size)
{
    if (size > 0)
        m_data.reserve(size);
}

void TgsVariant::Clear()
{
    m_data.clear();
    m_type = gsvEmpty;
}

bool TgsVariant::Assign(const TgsVariant *other)
{
    Clear();
    // A null source still leaves this value empty, because Clear has already run.
    if (!other)
        return false;
    m_data = other->m_data;
    m_type = other->m_type;
    return true;
}

void TgsVariant::SetLength(int n) { m_data.resize(n < 0 ? 0 : n); }

void TgsVariant::SetString(const QByteArray &text)
{
    m_data = text;
    m_type = gsvText;
}

void TgsVariant::SetNumber(double value)
{
    // The number is kept as the eight bytes of a double in the machine's own byte order, which
    // AsNumber copies back.
    m_data = QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    m_type = gsvNumber;
}

void TgsVariant::SetDate(int julian)
{
    const qint32 v = julian;
    m_data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
    m_type = gsvDate;
}

void TgsVariant::SetBoolean(bool value)
{
    m_data = QByteArray(1, value ? '\1' : '\0');
    m_type = gsvLogical;
}

void TgsVariant::SetRaw(const QByteArray &bytes)
{
    m_data = bytes;
    m_type = gsvRaw;
}

void TgsVariant::AppendRaw(const QByteArray &bytes)
{
    // Appending nothing keeps the present type; any other append turns the whole value into raw
    // bytes, whatever it was before.
    if (bytes.isEmpty())
        return;
    m_data += bytes;
    m_type = gsvRaw;
}

void TgsVariant::UpperCaseValue() { SetString(UpperText(AsString())); }

void TgsVariant::PadToLength(int n)
{
    // Only texts are padded: blanks added to the bytes of a number or a date would change its
    // length and meaning.
    if (m_type == gsvText && n > m_data.size())
        m_data.append(n - m_data.size(), ' ');
}

void TgsVariant::TrimTrailingBlanks()
{
    if (m_type != gsvText)
        return;
    while (!m_data.isEmpty() && m_data.back() == ' ')
        m_data.chop(1);
}

bool TgsVariant::AsBoolean() const
{
    if (m_data.isEmpty())
        return false;
    switch (m_type) {
    case gsvText: return IsLogicTrueLetter(m_data[0]);
    // The fraction is dropped first, so 0.5 reads as false and 1.5 as true.
    case gsvNumber: return qint64(AsNumber()) != 0;
    case gsvLogical: case gsvRaw: return m_data[0] != 0;
    default: return false;
    }
}

int TgsVariant::AsDate() const
{
    if (m_data.isEmpty())
        return 0;
    switch (m_type) {
    case gsvText: return TgsDBFDate::Instance().TextToJulian(m_data);
    case gsvNumber: {
        const double v = AsNumber();
        return v <= 0 ? 0 : int(v);
    }
    case gsvDate: case gsvRaw: {
        qint32 v = 0;
        // Raw values may be shorter than four bytes; the bytes not copied stay 0, and nothing is
        // read past the end of the buffer.
        std::memcpy(&v, m_data.constData(), std::min<size_t>(sizeof v, size_t(m_data.size())));
        return v;
    }
    default: return 0;
    }
}

double TgsVariant::AsNumber() const
{
    if (m_data.isEmpty())
        return 0;
    switch (m_type) {
    case gsvText: return QString::fromUtf8(m_data).trimmed().toDouble();
    case gsvNumber: case gsvRaw: {
        double v = 0;
        std::memcpy(&v, m_data.constData(), std::min<size_t>(sizeof v, size_t(m_data.size())));
        return v;
    }
    case gsvDate: return AsDate();
    case gsvLogical: return m_data[0] != 0 ? 1 : 0;
    default: return 0;
    }
}

QByteArray TgsVariant::AsString() const
{
    if (m_data.isEmpty())
        return QByteArray();
    switch (m_type) {
    case gsvText: case gsvRaw: return m_data;
    case gsvNumber: return FloatToText(AsNumber(), QLatin1Char('.')).toUtf8();
    case gsvDate: return TgsDBFDate::Instance().JulianToText(AsDate()).toUtf8();
    case gsvLogical: return QByteArray(1, m_data[0] != 0 ? 'T' : 'F');
    default: return QByteArray();
    }
}

int TgsVariant::Compare(const TgsVariant *other, int &position, const quint8 *collation,
                        int prefixValue) const
{
    return DoCompare(other, position, collation, prefixValue, false);
}

int TgsVariant::CompareRaw(const TgsVariant *other, int &position, const quint8 *collation,
                           int prefixValue) const
{
    return DoCompare(other, position, collation, prefixValue, true);
}

int TgsVariant::DoCompare(const TgsVariant *other, int &position, const quint8 *collation,
                          int prefixValue, bool numberAsRaw) const
{
    position = 0;
    // An empty value equals a null or empty one and sorts before everything else.
    if (m_type == gsvEmpty)
        return (!other || other->m_type == gsvEmpty) ? 0 : -1;
    if (!other)
        return 1;
    TType type = m_type;
    // A raw value takes on the type of the other side, so eight raw bytes against a number compare
    // as two doubles. Two different types that are both not raw cannot be ordered.
    if (type == gsvRaw)
        type = other->m_type;
    else if (other->m_type != gsvRaw && other->m_type != type)
        throw EHalcyonError(QStringLiteral("Variant types mismatch for compare"));
    if (numberAsRaw && type == gsvNumber)
        type = gsvRaw;
    const auto *a = reinterpret_cast<const quint8 *>(m_data.constData());
    const auto *b = reinterpret_cast<const quint8 *>(other->m_data.constData());
    if (type == gsvText) {
        // Texts compare as if both were padded with blanks, so trailing blanks never matter.
        // A text that is a leading part of the other answers prefixValue, unless that is -1:
        // then the padding blanks go on comparing, as an index tree orders its keys.
        const int n = int(std::max(m_data.size(), other->m_data.size()));
        for (int i = 0; i < n; ++i) {
            // "AB" against "ABC" with prefixValue 0 returns 0 here with position 2. With -1 the
            // loop goes on, compares a blank with "C" and returns -1 with position 3.
            if (i == m_data.size() && prefixValue != -1)
                return prefixValue;
            quint8 x = i < m_data.size() ? a[i] : quint8(' ');
            quint8 y = i < other->m_data.size() ? b[i] : quint8(' ');
            if (collation) {
                x = collation[x];
                y = collation[y];
            }
            // Counted before the test, so position includes the byte that differs.
            ++position;
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
    if (m_data.isEmpty())
        return other->m_data.isEmpty() ? 0 : -1;
    if (other->m_data.isEmpty())
        return 1;
    switch (type) {
    case gsvNumber: {
        const double x = AsNumber(), y = other->AsNumber();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case gsvDate: {
        const int x = AsDate(), y = other->AsDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case gsvLogical: {
        const bool x = a[0] != 0, y = b[0] != 0;
        return x == y ? 0 : (x ? 1 : -1);
    }
    default: {
        const int n = int(std::min(m_data.size(), other->m_data.size()));
        for (int i = 0; i < n; ++i) {
            ++position;
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
        // When the common part is equal, the shorter value comes first; raw bytes get no blank
        // padding.
        return m_data.size() == other->m_data.size()
                   ? 0 : (m_data.size() < other->m_data.size() ? -1 : 1);
    }
    }
}

// ---- TgsHugeSet ----

TgsHugeSet::TgsHugeSet() = default;
TgsHugeSet::~TgsHugeSet() = default;

void TgsHugeSet::Extend(int n)
{
    if (n < 0)
        return;
    // Number 131,071 still fits the first page, 131,072 needs a second. New pages start zeroed, so
    // numbers added this way are not in the set.
    while (PageCount() * PageBits <= n) {
        auto page = std::make_unique<quint8[]>(PageBytes);
        std::memset(page.get(), 0, PageBytes);
        m_pages.push_back(std::move(page));
    }
    if (n > m_highest)
        m_highest = n;
}

void TgsHugeSet::Clear()
{
    m_pages.clear();
    m_highest = -1;
}

void TgsHugeSet::Invert()
{
    // Whole pages are flipped, including the bits past m_highest; Test hides those as long as
    // m_highest does not grow.
    for (auto &page : m_pages)
        for (int i = 0; i < PageBytes; ++i)
            page[i] = quint8(~page[i]);
}

void TgsHugeSet::IntersectWith(TgsHugeSet &other)
{
    // Both sets get the same number of pages, so the loop can index either one. The other set may
    // grow by this, but its members stay the same.
    Extend(other.m_highest);
    other.Extend(m_highest);
    for (size_t p = 0; p < m_pages.size(); ++p)
        for (int i = 0; i < PageBytes; ++i)
            m_pages[p][i] &= other.m_pages[p][i];
}

void TgsHugeSet::UnionWith(TgsHugeSet &other)
{
    Extend(other.m_highest);
    other.Extend(m_highest);
    for (size_t p = 0; p < m_pages.size(); ++p)
        for (int i = 0; i < PageBytes; ++i)
            m_pages[p][i] |= other.m_pages[p][i];
}

void TgsHugeSet::SetBit(int n, int operation)
{
    if (n < 0)
        return;
    Extend(n);
    // Number 131,083 lies in page 1, byte 16,385 % 16,384 = 1, bit 3. Extend must run first, or
    // the page might not exist.
    quint8 &byte = m_pages[size_t(n / PageBits)][(n / 8) % PageBytes];
    const quint8 mask = quint8(1u << (n % 8));
    if (operation == 0)
        byte &= quint8(~mask);
    else if (operation == 1)
        byte |= mask;
    else
        byte ^= mask;
}

bool TgsHugeSet::Test(int n) const
{
    if (n < 0 || n > m_highest)
        return false;
    return (m_pages[size_t(n / PageBits)][(n / 8) % PageBytes] >> (n % 8)) & 1;
}

// ---- Scrambling ----

void ScrambleBytes(const QByteArray &key, const char *src, char *dst, qint64 length, bool)
{
    // XOR with the key bytes and the position: its own inverse, so both directions are one.
    if (key.isEmpty()) {
        // memmove copes with source and target that overlap.
        if (src != dst)
            std::memmove(dst, src, size_t(length));
        return;
    }
    const qsizetype n = key.size();
    // Each byte depends only on itself, the key and its offset from the start of this call, so
    // working in place is possible. A block must be restored from the same starting point: offset
    // 0 adds 1 to its key byte, offset 1 adds 8.
    for (qint64 i = 0; i < length; ++i)
        dst[i] = char(quint8(src[i]) ^ quint8(key[qsizetype(i % n)] + quint8(i * 7 + 1)));
}

// ---- File names ----

QString ForceExtension(const QString &name, const QString &extension)
{
    // "ORDERS" becomes "ORDERS.DBF" with the extension ".DBF", while "ORDERS." stays as it is, so
    // a closing dot asks for no extension.
    return QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.'))
               ? name + extension : name;
}

QString BaseFileName(const QString &name)
{
    // Only the last extension goes: "a.b.dbf" gives "a.b".
    return QFileInfo(name).completeBaseName();
}

QByteArray PadZeroText(const QByteArray &text, char c, int n)
{
    QByteArray out = text;
    if (out.size() < n)
        out.append(n - out.size(), c);
    return out;
}

} // namespace Dbf
