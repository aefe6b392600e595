#include "core/meta/ValueParsers.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"

#include <QtEndian>

#include <charconv>
#include <cmath>

namespace {

const QDate kZeroDate(1899, 12, 30);

/// A time stamp of the zero date at midnight.
TTimeStamp ZeroTimeStamp()
{
    TTimeStamp t;
    t.Year = 1899;
    t.Month = 12;
    t.Day = 30;
    return t;
}

/// Microseconds of fraction digits "f...": the first six count, any further are cut (the data
/// set keeps microseconds). False unless every character is a digit.
bool FractionMicroseconds(QStringView digits, int &out)
{
    out = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return false;
        if (i < 6)
            out = out * 10 + (digits[i].unicode() - u'0');
    }
    for (qsizetype i = digits.size(); i < 6; ++i)
        out *= 10;
    return true;
}

bool ValidTime(const TTimeStamp &t)
{
    return t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 && t.Second >= 0
           && t.Second < 60;
}

/// Parses "yyyy-mm-dd", "h:m[:s[.f]]" or both separated by ' ' or 'T'.
bool ParseDateTimeText(const QString &text, TTimeStamp &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;   // no date at all, not the zero day
    TTimeStamp v = ZeroTimeStamp();
    QString timePart;
    if (t.size() >= 10 && t.at(4) == u'-') {
        const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            return false;
        date.getDate(&v.Year, &v.Month, &v.Day);
        timePart = t.mid(11);
    } else {
        timePart = t;
    }
    if (!timePart.isEmpty()) {
        const QStringList hms = timePart.split(u':');
        if (hms.size() < 2 || hms.size() > 3)
            return false;
        bool okH, okM, okS = true;
        v.Hour = hms[0].toInt(&okH);
        v.Minute = hms[1].toInt(&okM);
        if (hms.size() > 2) {
            const QString &s = hms[2];
            const qsizetype dot = s.indexOf(u'.');
            v.Second = s.left(dot < 0 ? s.size() : dot).toInt(&okS);
            if (okS && dot >= 0)
                okS = FractionMicroseconds(QStringView(s).mid(dot + 1), v.Microsecond);
        }
        if (!okH || !okM || !okS || !ValidTime(v))
            return false;
    }
    out = v;
    return true;
}

// Values fetched as text are converted here once per read. The fast forms below take the
// driver's UTF-8 bytes as they are and cover the layouts drivers write; any other text goes to
// the general (QString) form, so both give the same answer for every text.

bool IsAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// A printable ASCII character other than the blank: nothing QString::trimmed drops.
bool IsAsciiGraphic(char c)
{
    return unsigned(static_cast<unsigned char>(c)) - 0x21u < 0x5Eu;
}

/// Drops the blanks QString::trimmed would drop; false when a byte outside ASCII is left at
/// either end (it may be a blank only the general form knows).
bool TrimAscii(const char *&p, qsizetype &n)
{
    // Nearly every value begins and ends with a printable character: nothing to drop.
    if (n > 0 && IsAsciiGraphic(p[0]) && IsAsciiGraphic(p[n - 1]))
        return true;
    while (n > 0 && IsAsciiBlank(p[0])) {
        ++p;
        --n;
    }
    while (n > 0 && IsAsciiBlank(p[n - 1]))
        --n;
    return n == 0 || (static_cast<unsigned char>(p[0]) < 0x80
                      && static_cast<unsigned char>(p[n - 1]) < 0x80);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The number of \a count digits at \a p; -1 when one is not a digit.
int DigitsValue(const char *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!IsDigit(p[i]))
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

/// "hh:mm", "hh:mm:ss" or "hh:mm:ss.f..." as ParseDateTimeText reads it.
bool ParseTimeFast(const char *p, qsizetype n, TTimeStamp &out)
{
    if (n != 5 && n != 8 && !(n >= 10 && p[8] == '.'))
        return false;
    if (p[2] != ':' || (n > 5 && p[5] != ':'))
        return false;
    out.Hour = DigitsValue(p, 2);
    out.Minute = DigitsValue(p + 3, 2);
    out.Second = n >= 8 ? DigitsValue(p + 6, 2) : 0;
    // Six fraction digits are kept, any further cut (as the general form does).
    out.Microsecond = 0;
    int digits = 0;
    for (qsizetype i = 9; i < n; ++i) {
        if (!IsDigit(p[i]))
            return false;
        if (digits < 6) {
            out.Microsecond = out.Microsecond * 10 + (p[i] - '0');
            ++digits;
        }
    }
    for (; digits < 6; ++digits)
        out.Microsecond *= 10;
    return ValidTime(out);
}

/// ParseDateTimeText for "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.f...]]" (or with T) and a time
/// alone; false for any other shape and for values out of range.
bool ParseDateTimeFast(const char *p, qsizetype n, TTimeStamp &out)
{
    if (!TrimAscii(p, n))
        return false;
    TTimeStamp v = ZeroTimeStamp();
    if (n >= 10 && p[4] == '-') {
        if (p[7] != '-' || (n > 10 && n < 16) || (n > 10 && p[10] != ' ' && p[10] != 'T'))
            return false;
        v.Year = DigitsValue(p, 4);
        v.Month = DigitsValue(p + 5, 2);
        v.Day = DigitsValue(p + 8, 2);
        if (v.Year < 0 || v.Month < 0 || v.Day < 0 || !QDate::isValid(v.Year, v.Month, v.Day))
            return false;
        if (n > 10 && !ParseTimeFast(p + 11, n - 11, v))
            return false;
    } else if (!ParseTimeFast(p, n, v)) {
        return false;
    }
    out = v;
    return true;
}

/// Whether every byte \a digits marks (0xFF) in \a word is an ASCII digit, eight bytes in one
/// test; \a word holds the bytes XOR '0', so a digit is its value and any other byte is not
/// below 10.
bool AllDigits(quint64 word, quint64 digits)
{
    const quint64 v = word & digits;
    return ((((v & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | v) & 0x8080808080808080ULL)
           == 0;
}

/// Byte \a i of \a word (0: the first in memory).
int ByteAt(quint64 word, int i)
{
    return int((word >> (8 * i)) & 0xFF);
}

/// The eight bytes at \a p, XOR '0' each.
quint64 DigitWord(const char *p)
{
    return qFromLittleEndian<quint64>(p) ^ 0x3030303030303030ULL;
}

/// QDate::isValid for a year of four digits: no year 0, Gregorian leap years.
bool ValidDate(int year, int month, int day)
{
    static constexpr unsigned char kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30,
                                                31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month])
        return false;
    return month != 2 || day < 29 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
}

/// The two layouts nearly every value comes in, "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss[.f...]"
/// (or with T), read in one pass of fixed places with ParseDateTimeFast's checks. False for
/// any other shape, which is left to ParseDateTimeFast, and for values out of range.
bool ParseFixedDateTime(const char *p, qsizetype n, TTimeStamp &out)
{
    if ((n != 10 && n != 19 && !(n > 20 && p[19] == '.')) || p[4] != '-' || p[7] != '-')
        return false;
    const quint64 head = DigitWord(p), tail = DigitWord(p + 2);   // "yyyy-mm-", "yy-mm-dd"
    if (!AllDigits(head, 0x00FFFF00FFFFFFFFULL) || !AllDigits(tail, 0xFFFF00FFFF00FFFFULL))
        return false;
    const int year = ByteAt(head, 0) * 1000 + ByteAt(head, 1) * 100 + ByteAt(head, 2) * 10
                     + ByteAt(head, 3);
    const int month = ByteAt(head, 5) * 10 + ByteAt(head, 6);
    const int day = ByteAt(tail, 6) * 10 + ByteAt(tail, 7);
    if (!ValidDate(year, month, day))
        return false;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    if (n > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':')
            return false;
        const quint64 time = DigitWord(p + 11);   // "hh:mm:ss"
        if (!AllDigits(time, 0xFFFF00FFFF00FFFFULL))
            return false;
        hour = ByteAt(time, 0) * 10 + ByteAt(time, 1);
        minute = ByteAt(time, 3) * 10 + ByteAt(time, 4);
        second = ByteAt(time, 6) * 10 + ByteAt(time, 7);
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        // Six fraction digits are kept, any further cut (as the general form does).
        static constexpr int kScale[7] = {1000000, 100000, 10000, 1000, 100, 10, 1};
        const qsizetype kept = n - 20 < 6 ? n - 20 : 6;
        for (qsizetype i = 20; i < n; ++i) {
            const unsigned d = unsigned(p[i] - '0');
            if (d > 9)
                return false;
            if (i < 26)
                microsecond = microsecond * 10 + int(d);
        }
        if (kept > 0)
            microsecond *= kScale[kept];
    }
    out.Year = year;
    out.Month = month;
    out.Day = day;
    out.Hour = hour;
    out.Minute = minute;
    out.Second = second;
    out.Microsecond = microsecond;
    return true;
}

/// QString::toLongLong of a trimmed text, for "-?digits" up to 18 digits.
bool ParseInt64Fast(const char *p, qsizetype n, qint64 &out)
{
    if (!TrimAscii(p, n))
        return false;
    const char *digits = n > 0 && p[0] == '-' ? p + 1 : p;
    const qsizetype count = n - (digits - p);
    if (count < 1 || count > 18)
        return false;
    qint64 v = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!IsDigit(digits[i]))
            return false;
        v = v * 10 + (digits[i] - '0');
    }
    out = digits == p ? v : -v;
    return true;
}

/// QString::toDouble of a trimmed text, for "-?d+(.d+)?(e[+-]?d+)?". Both round correctly,
/// so they agree on every such text.
bool ParseDoubleFast(const char *p, qsizetype n, double &out)
{
    if (!TrimAscii(p, n))
        return false;
    qsizetype i = n > 0 && p[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && IsDigit(p[i]))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < n && p[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < n && (p[i] == '-' || p[i] == '+'))
            ++i;
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    const auto r = std::from_chars(p, p + n, out);
    if (r.ec != std::errc() || r.ptr != p + n)
        return false;
    if (out != 0)
        return std::isnormal(out);   // tiny and huge values: the general form decides
    for (qsizetype k = 0; k < n && p[k] != 'e' && p[k] != 'E'; ++k)
        if (p[k] >= '1' && p[k] <= '9')
            return false;
    return true;
}

} // namespace

/// "1.0e-05" written out as "0.00001": the digits moved by the exponent, nothing rounded;
/// trailing fraction zeros dropped. Empty when the text is no number with an exponent.
QString PlainDecimalFromExponent(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype e = t.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e <= 0)
        return QString();
    bool ok = false;
    const int exponent = t.mid(e + 1).toInt(&ok);
    if (!ok || exponent > 200 || exponent < -200)
        return QString();
    QString mantissa = t.left(e);
    const bool negative = mantissa.startsWith(u'-');
    if (negative || mantissa.startsWith(u'+'))
        mantissa.remove(0, 1);
    const qsizetype dot = mantissa.indexOf(u'.');
    QString digits = mantissa;
    qsizetype point = mantissa.size();
    if (dot >= 0) {
        digits.remove(dot, 1);
        point = dot;
    }
    if (digits.isEmpty())
        return QString();
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return QString();
    point += exponent;
    if (point <= 0) {
        digits.prepend(QString(-point, u'0'));
        point = 0;
    } else if (point > digits.size()) {
        digits.append(QString(point - digits.size(), u'0'));
    }
    QString whole = digits.left(point), fraction = digits.mid(point);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString plain = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    if (negative)
        plain.prepend(u'-');
    return plain;
}

QDate ZeroDate()
{
    return kZeroDate;
}

bool TextToInt64(const char *utf8, qsizetype size, qint64 &out)
{
    if (ParseInt64Fast(utf8, size, out))
        return true;
    bool ok = false;
    const qint64 v = QString::fromUtf8(utf8, size).trimmed().toLongLong(&ok);
    if (ok)
        out = v;
    return ok;
}

bool TextToDouble(const char *utf8, qsizetype size, double &out)
{
    if (ParseDoubleFast(utf8, size, out))
        return true;
    bool ok = false;
    const double v = QString::fromUtf8(utf8, size).trimmed().toDouble(&ok);
    if (ok)
        out = v;
    return ok;
}

bool TextToBcd(const char *utf8, qsizetype size, TBcd &out)
{
    return TryStrToBcd(utf8, size, out)
           || TryStrToBcd(PlainDecimalFromExponent(QString::fromUtf8(utf8, size)), out);
}

namespace {

/// TextToTimeStamp for the shapes other than the fixed ones; kept apart so that the common
/// case does not pay for the general form's frame.
Q_NEVER_INLINE bool TextToTimeStampAnyShape(const char *utf8, qsizetype size, TTimeStamp &out)
{
    return ParseDateTimeFast(utf8, size, out)
           || ParseDateTimeText(QString::fromUtf8(utf8, size), out);
}

} // namespace

bool TextToTimeStamp(const char *utf8, qsizetype size, TTimeStamp &out)
{
    return ParseFixedDateTime(utf8, size, out) || TextToTimeStampAnyShape(utf8, size, out);
}

bool TextToDateTime(const char *utf8, qsizetype size, QDateTime &out)
{
    TTimeStamp t;
    if (!TextToTimeStamp(utf8, size, t))
        return false;
    out = t.ToDateTime();
    return true;
}
