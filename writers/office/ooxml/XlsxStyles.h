#pragma once

// The style table of an XLSX package (xl/styles.xml): every cell style of the sheet gets its
// number-format, font, fill, border and cell-format ids in the order the styles are added, so
// that a style added while rows are written (the per-cell hook) gets the index at which its
// cell format stands in the written list, and two styles written alike share one cell format.

#include <QHash>
#include <QString>

namespace Office {

class TQXMLWriter;
class TXlsxCellStyle;
class TXlsxStyleList;

class TXlsxStyleSheet
{
public:
    /// \a table receives the entries (not owned).
    explicit TXlsxStyleSheet(TXlsxStyleList *table);
    ~TXlsxStyleSheet();

    /// Empties the table and the id maps.
    void Clear();
    /// Appends a copy of \a style (its ColumnName included) and gives it its ids. The first
    /// five entries are the fixed formats 0 to 4 (normal, header, footer, caption, data) and
    /// keep those indexes; every later one shares the cell format of the first entry written
    /// like it. Returns the entry's cell-format index.
    int AddEntry(const TXlsxCellStyle *style);
    /// Cell-format index of the first entry written like \a style, -1 when none.
    int FindSameStyle(const TXlsxCellStyle *style) const;

    /// xl/styles.xml, without the declaration.
    void Write(TQXMLWriter &writer) const;

private:
    void GiveIds(TXlsxCellStyle *style, int position);

    TXlsxStyleList *m_table;
    QHash<QString, int> m_fonts;
    QHash<QString, int> m_fills;
    QHash<QString, int> m_borders;
    QHash<QString, int> m_numFmts;
    QHash<QString, int> m_xfs;
    QHash<QString, int> m_styles;   ///< StyleKey of an entry -> its cell-format index
};

/// The spreadsheet number-format code of a date-time pattern of the system ("yyyy-mm-dd
/// hh:nn:ss" -> "yyyy\-mm\-dd hh:mm:ss"): minutes ("n", "m" after an hour) become "mm",
/// am/pm markers "AM/PM", quoted and other literal characters are escaped, "/" and ":" stand
/// for \a dateSeparator and \a timeSeparator, "c", "t", "tt", "ddddd" and "dddddd" are spelled
/// out with the process's formats.
QString DateTimePatternToNumberFormat(const QString &pattern, QChar dateSeparator,
                                      QChar timeSeparator);

} // namespace Office
