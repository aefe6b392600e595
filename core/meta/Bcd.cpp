/*
 * Converts decimal text to packed digits and back without rounding; only the step to double can
 * round. Both text overloads trim blanks and share one template parser, which checks the whole
 * text before it stores a digit.
 */
#include "core/meta/Bcd.h"

namespace {

// Even positions use the high nibble, odd ones the low, and the other nibble is kept. The digit
// must be 0 to 9.
void setDigit(TBcd &b, int i, int d)
{
    if (i & 1)
        b.Fraction[i / 2] = quint8((b.Fraction[i / 2] & 0xF0) | d);
    else
        b.Fraction[i / 2] = quint8((b.Fraction[i / 2] & 0x0F) | (d << 4));
}

/// Parses an already trimmed text of any character type; no allocations, as this runs once
/// per decimal value of an export.
template <class Char> bool ParseTrimmed(const Char *t, qsizetype n, TBcd &out)
{
    // Reset first and filled only after all checks, so a failed parse leaves Precision 0.
    out = TBcd();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < n && (t[pos] == Char('-') || t[pos] == Char('+'))) {
        negative = t[pos] == Char('-');
        ++pos;
    }
    // One pass to check the shape and find where the digits are.
    const qsizetype intStart = pos;
    qsizetype point = -1;
    for (; pos < n; ++pos) {
        const Char c = t[pos];
        if (c == Char('.') && point < 0)
            point = pos;
        else if (c < Char('0') || c > Char('9'))
            return false;
    }
    const qsizetype intEnd = point < 0 ? n : point;
    const qsizetype fracStart = point < 0 ? n : point + 1;
    qsizetype intCount = intEnd - intStart;
    const qsizetype fracCount = n - fracStart;
    if (intCount == 0 && fracCount == 0)
        return false;
    // Leading integer zeros carry no value; keep at least one digit in all.
    qsizetype lead = intStart;
    while (lead < intEnd - 1 && t[lead] == Char('0'))
        ++lead;
    // "-012.50" drops one zero and stores the digits 1250 with Precision 4 and scale 2; "0.5"
    // keeps only the 5, with both at 1.
    intCount = intEnd - lead;
    if (intCount == 1 && t[lead] == Char('0') && fracCount > 0)
        intCount = 0;
    const qsizetype all = intCount + fracCount;
    // 65 digits fit the 33 bytes, and 63 is the largest scale six bits can hold.
    if (all > 65 || fracCount > 63)
        return false;
    out.Precision = quint8(all);
    out.SignSpecialPlaces = quint8(fracCount);
    bool zero = true;
    int i = 0;
    // The index i runs on across both calls, so the fraction follows the integer digits directly.
    auto put = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k, ++i) {
            const int d = int(t[k] - Char('0'));
            zero = zero && d == 0;
            setDigit(out, i, d);
        }
    };
    put(intEnd - intCount, intEnd);
    put(fracStart, n);
    // Zero never gets the sign: "-0.00" is stored as 0.00.
    if (negative && !zero)
        out.SignSpecialPlaces |= 0x80;
    return true;
}

} // namespace

bool TryStrToBcd(const QString &text, TBcd &out)
{
    const QString t = text.trimmed();
    return ParseTrimmed(t.utf16(), t.size(), out);
}

bool TryStrToBcd(const char *utf8, qsizetype size, TBcd &out)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype from = 0, to = size;
    while (from < to && space(utf8[from]))
        ++from;
    while (to > from && space(utf8[to - 1]))
        --to;
    for (qsizetype i = from; i < to; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80)   // other blanks: trimmed as text
            return TryStrToBcd(QString::fromUtf8(utf8, size), out);
    return ParseTrimmed(utf8 + from, to - from, out);
}

QString BcdToPlainText(const TBcd &value)
{
    const int scale = value.Scale();
    const int intCount = value.Precision - scale;
    QString s;
    if (value.IsNegative())
        s += u'-';
    // Restores the zero the parser dropped: ".5" comes back as "0.5". An empty value gives "0".
    if (intCount <= 0)
        s += u'0';
    for (int i = 0; i < value.Precision; ++i) {
        if (i == intCount)
            s += u'.';
        s += QChar(u'0' + value.Digit(i));
    }
    return s;
}

double BcdToDouble(const TBcd &value)
{
    return BcdToPlainText(value).toDouble();
}
