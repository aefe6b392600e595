#pragma once

// The parts of a decimal a driver hands over as plain text ("-0012.3400", "7", "0.5"):
// writers that copy such digits straight into their output read the text once, here.

#include <QByteArrayView>

struct TPlainDecimal
{
    bool Negative = false;
    const char *IntStart = nullptr;   ///< the integer digits, leading zeros included
    const char *IntEnd = nullptr;
    const char *FracStart = nullptr;  ///< the fraction digits (empty without a point)
    const char *FracEnd = nullptr;
};

/// Splits \a text of the form `-?D+(.D+)?` into \a out; false for any other form (a sign
/// other than '-', no integer digit, a point without digits after it, blanks, an exponent).
inline bool SplitPlainDecimal(QByteArrayView text, TPlainDecimal &out)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    out.Negative = p < end && *p == '-';
    p += out.Negative ? 1 : 0;
    out.IntStart = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    out.IntEnd = p;
    out.FracStart = out.FracEnd = end;
    if (out.IntStart == out.IntEnd)
        return false;
    if (p < end) {
        if (*p != '.')
            return false;
        out.FracStart = ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        if (p != end || out.FracStart == end)
            return false;
    }
    return true;
}
