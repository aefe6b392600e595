#include "writers/xls/XLSRanges.h"

#include "writers/xls/XLSErrors.h"
#include "writers/xls/XLSSupport.h"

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
                         bool builtIn)
{
    const int n = areas.Count();
    if (n == 0)
        return QByteArray();
    // Formula: each area a 3-D area token (0x3B) with absolute columns; several areas go into a
    // memory-function token (0x29) with a union token (0x10) after the second and every later.
    TEasyStream formula;
    if (n > 1) {
        formula.WriteByteValue(0x29);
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
    body.WriteWordValue(quint16(sheetIndex + 1));
    body.WriteDWordValue(0);                   // menu, description, help, status lengths
    if (builtIn) {
        body.WriteByteValue(0x00);
        for (QChar c : name)
            body.WriteByteValue(quint8(c.unicode()));
    } else {
        body.WriteByteValue(0x01);
        body.WriteBytes(WideToBytes(name));
    }
    body.WriteBytes(formula.Data());
    return body.Data();
}

} // namespace Xls
