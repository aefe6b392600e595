#pragma once

// Areas and cell lists of a sheet, and the body of a defined-name record built from a list of
// areas. Rows are 0..65535, columns 0..255; areas stay in the order added, corners are not
// normalised and overlapping areas are allowed.

#include "writers/xls/formula/XLSReferences.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Xls {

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
/// in a memory-function token). The name belongs to the sheet, or with \a workbookScope to
/// the whole workbook. An empty list gives an empty body.
QByteArray BuildNameBody(const TRangeRects &areas, const QString &name, int sheetIndex,
                         bool builtIn, bool workbookScope = false);

/// A NAME record body as a list of areas.
struct TNameBody
{
    struct TArea
    {
        int Reference = 0;   ///< the reference index (EXTERNSHEET entry) of the area
        TAreaRef Area;
    };
    QString Name;            ///< a built-in name is its one-character code
    bool BuiltIn = false;
    int Scope = -1;          ///< the sheet the name belongs to, -1 for the workbook
    std::vector<TArea> Areas;
};

/// Decodes a NAME record body whose formula is a list of absolute areas or cells on sheets
/// (joined by unions, in a memory-function token or not). False for anything else: hidden,
/// function or macro names, names with description texts, formulas of any other token,
/// relative references, a body shorter than its lengths. The name is decoded even then.
bool ParseNameBody(const QByteArray &body, TNameBody &name);

} // namespace Xls
