#pragma once

// A1 references of the workbook library: column letters, cell and area references with their
// absolute marks ("$"), references on another sheet ('My Sheet'!B2:C5) and the number tests
// of the formula compiler. Rows are 0-based inside (1 to 65,536 in the text), columns 0..255
// (A to IV). The parse functions answer false for a text they do not accept and leave their
// output unchanged; they raise nothing.

#include <QString>
#include <QStringView>

namespace Xls {

/// Absolute marks of a reference: bit 0 the column, bit 1 the row of a single cell or of the
/// first corner of an area; bits 2-3 the same for an area's last corner.
enum TAbsoluteMark : quint8 {
    amColumn = 0x01, amRow = 0x02, amLastColumn = 0x04, amLastRow = 0x08
};

/// One cell.
struct TCellRef
{
    quint16 Row = 0;
    quint8 Column = 0;
    quint8 AbsoluteMarks = 0;

    bool operator==(const TCellRef &) const = default;
};

/// A rectangular area of cells.
struct TAreaRef
{
    quint16 FirstRow = 0;
    quint16 LastRow = 0;
    quint8 FirstColumn = 0;
    quint8 LastColumn = 0;
    quint8 AbsoluteMarks = 0;

    bool operator==(const TAreaRef &) const = default;
};

/// A cell on a named sheet.
struct TCellCoord3D
{
    QString SheetName;
    TCellRef Cell;
};

/// An area on a named sheet.
struct TRangeRect3D
{
    QString SheetName;
    TAreaRef Area;
};

/// The column of \a letters (case ignored): A is 0, IV 255; false for an empty text, a
/// character outside A..Z or a column beyond IV.
bool ColumnIndexFromLetters(QStringView letters, int &column);
/// The letters of \a column (0..255).
QString ColumnLetters(int column);
/// "A1", "$B$3", "b3": letters, then the row number 1..65,536, each optionally after "$".
bool ParseCellRef(QStringView text, TCellRef &ref);
/// "A1:B2", "$A$1:B$2", or a single cell (both corners that cell, its marks repeated).
bool ParseAreaRef(QStringView text, TAreaRef &ref);
/// "Sheet1!A1" or "'My Sheet'!A1": a quoted name may hold any character, "''" is a quote.
bool ParseCellRef3D(QStringView text, TCellCoord3D &ref);
bool ParseAreaRef3D(QStringView text, TRangeRect3D &ref);

/// A decimal number with \a decimalSeparator: optional sign, digits with at most one
/// separator, an optional exponent ("1E-05"); no thousands separators, no spaces.
bool TryTextToFloat(QStringView text, double &value, QChar decimalSeparator);
/// A decimal integer with an optional sign, or hexadecimal digits after "$".
bool TryTextToInt(QStringView text, int &value);

} // namespace Xls
