/*
 * Holds lists of areas and cell coordinates behind checked indexes, and converts a list of areas
 * to the body of a NAME record and back. BuildNameBody writes a 14-byte header, the name and a
 * formula of 3-D areas; ParseNameBody reads that layout and also accepts single cells and the
 * other classes of the same tokens. The two must agree on the header offsets, the one-based sheet
 * number and the absolute column words.
 */
#include "writers/xls/XLSRanges.h"

#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/support/XLSSupport.h"

#include <QtEndian>

namespace Xls {

TRangeRects::~TRangeRects() = default;

int TRangeRects::Add(quint16 firstRow, quint16 lastRow, quint8 firstColumn, quint8 lastColumn)
{
    m_areas.push_back(TAreaRef{firstRow, lastRow, firstColumn, lastColumn, 0});
    return Count() - 1;
}

const TAreaRef &TRangeRects::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return m_areas[size_t(index)];
}

void TRangeRects::AddAreasOf(const TRangeRects &other)
{
    m_areas.insert(m_areas.end(), other.m_areas.begin(), other.m_areas.end());
}

quint32 TCellCoords::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return m_items[size_t(index)];
}

QByteArray BuildNameBody(const TRangeRects &areas, const QString &name, int sheetIndex,
                         bool builtIn, bool workbookScope)
{
    const int n = areas.Count();
    if (n == 0)
        return QByteArray();
    // Formula: each area a 3-D area token (0x3B) with absolute columns; several areas go into a
    // memory-function token (0x29) with a union token (0x10) after the second and every later.
    TEasyStream formula;
    if (n > 1) {
        formula.WriteByteValue(0x29);
        // The length counts the tokens after this word: 11 bytes for each area (token, sheet, two
        // rows, two columns) and one for each union. Two areas give 23, three give 35.
        formula.WriteWordValue(quint16(11 * n + (n - 1)));
    }
    for (int i = 0; i < n; ++i) {
        const TAreaRef &a = areas.Items(i);
        formula.WriteByteValue(0x3B);
        formula.WriteWordValue(quint16(sheetIndex));
        formula.WriteWordValue(a.FirstRow);
        formula.WriteWordValue(a.LastRow);
        formula.WriteWordValue(a.FirstColumn);
        formula.WriteWordValue(a.LastColumn);
        if (i >= 1)
            formula.WriteByteValue(0x10);
    }

    TEasyStream body;
    body.WriteWordValue(builtIn ? 0x0020 : 0);
    body.WriteByteValue(0);                    // keyboard shortcut
    body.WriteByteValue(quint8(name.size()));  // characters
    body.WriteWordValue(quint16(formula.Size()));
    body.WriteWordValue(0);
    // Sheets count from 1 here because 0 means the workbook: sheet index 2 is stored as 3, and
    // ParseNameBody takes the 1 off again.
    body.WriteWordValue(workbookScope ? 0 : quint16(sheetIndex + 1));
    body.WriteDWordValue(0);                   // menu, description, help, status lengths
    if (builtIn) {   // a one-character code below 0x20: one byte a character
        body.WriteBytes(ToBiffStringBytes(name));
    } else {
        body.WriteByteValue(0x01);
        body.WriteBytes(WideToBytes(name));
    }
    body.WriteBytes(formula.Data());
    return body.Data();
}

bool ParseNameBody(const QByteArray &body, TNameBody &name)
{
    name = TNameBody();
    // 14 header bytes and the option byte of the name; a shorter body leaves the name empty.
    if (body.size() < 15)
        return false;
    const auto *d = reinterpret_cast<const uchar *>(body.constData());
    const quint16 options = qFromLittleEndian<quint16>(d);
    const int nameLength = d[3];
    const int formulaLength = qFromLittleEndian<quint16>(d + 4);
    const quint16 sheet = qFromLittleEndian<quint16>(d + 8);
    const bool wide = d[14] & 0x01;
    const qsizetype nameBytes = wide ? 2 * nameLength : nameLength;
    // Checked before the name or the formula is touched, so the reads below stay inside the body.
    // A UTF-16 name of 5 characters with one area needs 15 + 10 + 11 = 36 bytes.
    if (15 + nameBytes + formulaLength > body.size())
        return false;
    name.Name = FlaggedBytesToWide(QByteArrayView(body).sliced(14, 1 + nameBytes));
    name.BuiltIn = options & 0x0020;
    name.Scope = sheet == 0 ? -1 : sheet - 1;
    // Hidden, function, macro or complex names, and names with menu, description, help or
    // status texts, are more than a list of areas.
    if ((options & ~0x0020) || d[10] || d[11] || d[12] || d[13])
        return false;
    const uchar *f = d + 15 + nameBytes;
    int pos = 0;
    // The upper two bits of a column word mark a relative row or column: 0x0003 is column 3,
    // 0xC003 is refused.
    auto column = [](quint16 word, quint8 &out) {
        out = quint8(word & 0xFF);
        return (word & 0xC000) == 0;   // relative references are not areas of a sheet
    };
    // Collects the areas in file order and steps over the operators between them. The content of a
    // memory function is read by this same loop, since only its length word is skipped.
    while (pos < formulaLength) {
        const uchar token = f[pos++];
        if (token == 0x29) {           // memory function: its length follows
            pos += 2;
        } else if (token == 0x10 || token == 0x15) {
            // union, parentheses
        } else if (token == 0x3A || token == 0x5A || token == 0x7A) {
            if (pos + 6 > formulaLength)
                return false;
            TNameBody::TArea a;
            a.Reference = qFromLittleEndian<quint16>(f + pos);
            a.Area.FirstRow = a.Area.LastRow = qFromLittleEndian<quint16>(f + pos + 2);
            if (!column(qFromLittleEndian<quint16>(f + pos + 4), a.Area.FirstColumn))
                return false;
            a.Area.LastColumn = a.Area.FirstColumn;
            name.Areas.push_back(a);
            pos += 6;
        } else if (token == 0x3B || token == 0x5B || token == 0x7B) {
            if (pos + 10 > formulaLength)
                return false;
            TNameBody::TArea a;
            a.Reference = qFromLittleEndian<quint16>(f + pos);
            a.Area.FirstRow = qFromLittleEndian<quint16>(f + pos + 2);
            a.Area.LastRow = qFromLittleEndian<quint16>(f + pos + 4);
            if (!column(qFromLittleEndian<quint16>(f + pos + 6), a.Area.FirstColumn)
                || !column(qFromLittleEndian<quint16>(f + pos + 8), a.Area.LastColumn))
                return false;
            name.Areas.push_back(a);
            pos += 10;
        } else {
            return false;
        }
    }
    // An empty formula passes the loop, so it is refused here; a caller that gets true can count
    // on at least one area.
    return !name.Areas.empty();
}

} // namespace Xls
