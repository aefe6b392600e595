/*
 * Turns A1-style text into 0-based rows and columns and column numbers back into letters, and
 * tests number texts. The parsers nest: a sheet reference is split into name and rest, an area at
 * its colon, and each corner becomes a cell whose letters go through the column conversion.
 * Results are built in locals and assigned to the output at the end, so a refusal halfway leaves
 * the caller's value as it was. The functions share no state and can be called in any order.
 */
#include "writers/xls/formula/XLSReferences.h"

#include <QLocale>

#include <cmath>

namespace Xls {

bool ColumnIndexFromLetters(QStringView letters, int &column)
{
    // Two letters at most keep the sum small: even ZZ reaches only 702, so the range test below is
    // enough.
    if (letters.isEmpty() || letters.size() > 2)
        return false;
    int sum = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return false;
        // Letters count from 1, not 0, so that A and AA differ. IV gives 9 * 26 + 22 = 256, index
        // 255; IW gives 257 and is refused.
        sum = sum * 26 + (u - u'A' + 1);
    }
    if (sum - 1 > 255)
        return false;
    column = sum - 1;
    return true;
}

QString ColumnLetters(int column)
{
    QString letters;
    // The first letter uses 64 because its quotient starts at 1: column 26 gives 1 and 0, "AA";
    // column 255 gives 9 and 21, "IV".
    if (column > 25)
        letters += QChar(char16_t(column / 26 + 64));
    letters += QChar(char16_t(column % 26 + 65));
    return letters;
}

bool ParseCellRef(QStringView text, TCellRef &ref)
{
    qsizetype i = 0;
    quint8 marks = 0;
    if (i < text.size() && text[i] == u'$') {
        marks |= amColumn;
        ++i;
    }
    const qsizetype lettersFrom = i;
    while (i < text.size() && text[i].toUpper() >= u'A' && text[i].toUpper() <= u'Z')
        ++i;
    int column = 0;
    // Also refuses a text without letters, such as "12", because the slice is then empty.
    if (!ColumnIndexFromLetters(text.mid(lettersFrom, i - lettersFrom), column))
        return false;
    if (i < text.size() && text[i] == u'$') {
        marks |= amRow;
        ++i;
    }
    // The row: 1 to 65,536 in plain decimal digits (row 0 and 65,537 are no references).
    const QStringView digits = text.mid(i);
    // Five digits hold 65536 and keep the sum below 100,000, so it cannot overflow before the
    // range test.
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    int row = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        row = row * 10 + (c.unicode() - u'0');
    }
    if (row < 1 || row > 65536)
        return false;
    // The range tests make the narrowing lossless: row - 1 is at most 65535 and column at most
    // 255. "$B$3" becomes row 2, column 1, marks 3.
    ref = TCellRef{quint16(row - 1), quint8(column), marks};
    return true;
}

bool ParseAreaRef(QStringView text, TAreaRef &ref)
{
    const qsizetype colon = text.indexOf(u':');
    TCellRef first, last;
    if (colon < 0) {
        if (!ParseCellRef(text, first))
            return false;
        last = first;
    } else if (!ParseCellRef(text.left(colon), first)
               || !ParseCellRef(text.mid(colon + 1), last)) {
        return false;
    }
    // Shifting by two moves the last corner's marks to bits 2 and 3: "$A$1:B$2" gives 3 | (2 << 2)
    // = 11. Corners keep the order in which they are written; they are not sorted.
    ref = TAreaRef{first.Row, last.Row, first.Column, last.Column,
                   quint8(first.AbsoluteMarks | (last.AbsoluteMarks << 2))};
    return true;
}

namespace {

// Splits "Sheet!Ref" or "'She''et'!Ref" into the sheet name and the reference text.
bool SplitSheet(QStringView text, QString &sheet, QStringView &rest)
{
    if (text.startsWith(u'\'')) {
        QString name;
        qsizetype i = 1;
        for (;;) {
            if (i >= text.size())
                return false;
            // Two quotes in a row stand for one in the name; a single quote ends it. The pair must
            // be tested first, or 'She''et' would end after "She".
            if (text[i] == u'\'') {
                if (i + 1 < text.size() && text[i + 1] == u'\'') {
                    name += u'\'';
                    i += 2;
                    continue;
                }
                break;
            }
            name += text[i++];
        }
        // i stands on the closing quote here, so "!" must follow directly. An empty rest is left
        // for the reference parser to refuse.
        if (name.isEmpty() || i + 1 >= text.size() || text[i + 1] != u'!')
            return false;
        sheet = name;
        rest = text.mid(i + 2);
        return true;
    }
    const qsizetype bang = text.indexOf(u'!');
    // Covers both a missing "!" (-1) and an empty sheet name (0).
    if (bang <= 0)
        return false;
    sheet = text.left(bang).toString();
    rest = text.mid(bang + 1);
    return true;
}

} // namespace

bool ParseCellRef3D(QStringView text, TCellCoord3D &ref)
{
    QString sheet;
    QStringView rest;
    TCellRef cell;
    if (!SplitSheet(text, sheet, rest) || !ParseCellRef(rest, cell))
        return false;
    ref = TCellCoord3D{sheet, cell};
    return true;
}

bool ParseAreaRef3D(QStringView text, TRangeRect3D &ref)
{
    QString sheet;
    QStringView rest;
    TAreaRef area;
    if (!SplitSheet(text, sheet, rest) || !ParseAreaRef(rest, area))
        return false;
    ref = TRangeRect3D{sheet, area};
    return true;
}

// Checks the grammar by hand while copying the text into C-locale form, so the caller's separator
// never reaches the conversion: "1,5E-3" with a comma becomes "1.5e-3".
bool TryTextToFloat(QStringView text, double &value, QChar decimalSeparator)
{
    // sign? digits* (separator digits*)? (E sign? digits+)?, with at least one mantissa digit
    QString plain;
    plain.reserve(text.size());
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        plain += text[i++];
    int mantissaDigits = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++mantissaDigits;
            plain += c;
        } else if (c == decimalSeparator && !separator) {
            separator = true;
            plain += u'.';
        } else {
            // A second separator ends the mantissa too; the test for leftover text then refuses
            // the whole input.
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == u'E' || text[i] == u'e')) {
        plain += u'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            plain += text[i++];
        int exponentDigits = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exponentDigits)
            plain += text[i];
        if (exponentDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    // A well-formed number too large for a double, such as "1E999", is refused here.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool TryTextToInt(QStringView text, int &value)
{
    bool ok = false;
    int v = 0;
    // "$1F" gives 31. Digits that exceed the range of int fail in both bases.
    if (text.startsWith(u'$'))
        v = text.mid(1).toInt(&ok, 16);
    else
        v = text.toInt(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

} // namespace Xls
