#pragma once

#include <QString>
#include <QtGlobal>

/// Exact decimal value as packed digits: the form in which databases hand over DECIMAL and
/// NUMERIC values without rounding. Up to 65 digits (the widest DECIMAL of the MySQL family),
/// two per byte, high nibble first.
struct TBcd
{
    quint8 Precision = 0;          ///< number of digits held in Fraction
    quint8 SignSpecialPlaces = 0;  ///< bit 7: negative; bits 0-5: digits after the point (scale)
    quint8 Fraction[33] = {};

    int Scale() const { return SignSpecialPlaces & 0x3F; }
    bool IsNegative() const { return (SignSpecialPlaces & 0x80) != 0; }
    int Digit(int i) const { return (i & 1) ? (Fraction[i / 2] & 0x0F) : (Fraction[i / 2] >> 4); }
};

/// Parses a plain decimal text ("-12.500", "3", ".5", "1e3" is rejected) into packed digits,
/// keeping every digit and the scale as written. False when the text is not a decimal number
/// or has more than 65 digits.
bool TryStrToBcd(const QString &text, TBcd &out);
/// The same for UTF-8 text of \a size bytes.
bool TryStrToBcd(const char *utf8, qsizetype size, TBcd &out);

/// The value as plain decimal text with '.' and the scale as stored ("12.500").
QString BcdToPlainText(const TBcd &value);

/// The value as a double (may round).
double BcdToDouble(const TBcd &value);
