#pragma once

// Areas and cell lists of a sheet, and the body of a defined-name record built from a list of
// areas. Rows are 0..65535, columns 0..255; areas stay in the order added, corners are not
// normalised and overlapping areas are allowed.

#include <QByteArray>
#include <QString>

#include <vector>

namespace Xls {

/// A rectangular area of cells.
struct TAreaRef
{
    quint16 FirstRow = 0;
    quint16 LastRow = 0;
    quint8 FirstColumn = 0;
    quint8 LastColumn = 0;
    quint8 AbsoluteMarks = 0;   ///< bits 0-1 first corner (column, row), bits 2-3 last corner

    bool operator==(const TAreaRef &) const = default;
};

/// A list of areas.
class TRangeRects
{
public:
    virtual ~TRangeRects();

    /// Appends an area; answers its index.
    int Add(quint16 firstRow, quint16 lastRow, quint8 firstColumn, quint8 lastColumn);
    int Count() const { return int(m_areas.size()); }
    /// Raises ERangeError for an index out of range.
    const TAreaRef &Items(int index) const;
    /// Appends a copy of each area of \a other, in order.
    void AddAreasOf(const TRangeRects &other);
    void Clear() { m_areas.clear(); }

private:
    std::vector<TAreaRef> m_areas;
};

/// A list of cell coordinates, each with the row in bits 0-15 and the column in bits 16-23.
class TCellCoords
{
public:
    int Count() const { return int(m_items.size()); }
    quint32 Items(int index) const;
    void Add(quint16 row, quint8 column) { m_items.push_back(row | (quint32(column) << 16)); }

private:
    std::vector<quint32> m_items;
};

/// Built-in name codes.
constexpr char16_t kNamePrintArea = 0x06;
constexpr char16_t kNamePrintTitles = 0x07;

/// The NAME record body for \a areas on sheet \a sheetIndex (also the reference index of its
/// areas): the header, the name and a formula of absolute 3-D areas (several joined by union
/// in a memory-function token). An empty list gives an empty body.
QByteArray BuildNameBody(const TRangeRects &areas, const QString &name, int sheetIndex,
                         bool builtIn);

} // namespace Xls
