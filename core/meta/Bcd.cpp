#include "core/meta/Bcd.h"

namespace {

void setDigit(TBcd &b, int i, int d)
{
    if (i & 1)
        b.Fraction[i / 2] = quint8((b.Fraction[i / 2] & 0xF0) | d);
    else
        b.Fraction[i / 2] = quint8((b.Fraction[i / 2] & 0x0F) | (d << 4));
}

} // namespace

bool TryStrToBcd(const QString &text, TBcd &out)
{
    out = TBcd();
    const QString t = text.trimmed();
    int pos = 0;
    bool negative = false;
    if (pos < t.size() && (t[pos] == u'-' || t[pos] == u'+')) {
        negative = t[pos] == u'-';
        ++pos;
    }
    QString intDigits, fracDigits;
    bool seenPoint = false;
    for (; pos < t.size(); ++pos) {
        const QChar c = t[pos];
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else if (c >= u'0' && c <= u'9') {
            (seenPoint ? fracDigits : intDigits).append(c);
        } else {
            return false;
        }
    }
    if (intDigits.isEmpty() && fracDigits.isEmpty())
        return false;
    // Leading integer zeros carry no value; keep at least one digit in all.
    int lead = 0;
    while (lead < intDigits.size() - 1 && intDigits[lead] == u'0')
        ++lead;
    intDigits = intDigits.mid(lead);
    if (intDigits == u"0" && !fracDigits.isEmpty())
        intDigits.clear();
    const QString all = intDigits + fracDigits;
    if (all.size() > 64 || fracDigits.size() > 63)
        return false;
    out.Precision = quint8(all.size());
    out.SignSpecialPlaces = quint8(fracDigits.size());
    for (int i = 0; i < all.size(); ++i)
        setDigit(out, i, all[i].unicode() - u'0');
    bool zero = true;
    for (QChar c : all)
        zero = zero && c == u'0';
    if (negative && !zero)
        out.SignSpecialPlaces |= 0x80;
    return true;
}

QString BcdToPlainText(const TBcd &value)
{
    const int scale = value.Scale();
    const int intCount = value.Precision - scale;
    QString s;
    if (value.IsNegative())
        s += u'-';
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
