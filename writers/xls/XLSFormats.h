#pragma once

// The shared formatting tables of a workbook and the constants behind them: a table that keeps
// each distinct record once (TVirtualDataTable), the font table and the cell-format (XF) table
// built on it with their BIFF8 encodings, the number-format list with its 36 built-in formats,
// the colour palette with the nearest-colour rule, and the unit conversions of column widths
// and row heights.
//
// Formats are interned by value: a cell that changes one field loads its entry into the table's
// working record, changes the field and commits, which answers the entry equal to the result
// (appended when new). So a sheet of any size holds as many entries as it has distinct formats.
// Use counts are not kept: nothing reads them.
//
// Screen-dependent sizes are fixed at 96 dpi (64-pixel columns, 17-pixel rows, 7-pixel digits,
// 0.75 points per pixel), so written files never depend on a display.

#include "writers/xls/support/XLSSupport.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Xls {

/// Palette positions 1..56 are the file format's default colours (indexes 8..63); 57 stands
/// for the system window-text colour (index 64), 58 for the window background (index 65).
constexpr quint8 kPaletteCount = 58;
constexpr quint8 kColorWindowText = 57;
constexpr quint8 kColorWindowBackground = 58;

/// One font entry: 209 bytes when stored.
struct TFontRecord
{
    static constexpr int kNameLength = 100;
    static constexpr int kSize = 209;

    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    quint8 UnderlineStyle = 0;   ///< index into the underline codes 00, 01, 02, 21, 22
    quint8 Escapement = 0;       ///< 0 none, 1 superscript, 2 subscript
    quint8 Color = kColorWindowText;
    quint16 Size = 10;           ///< points
    char16_t Name[kNameLength] = {u'A', u'r', u'i', u'a', u'l'};

    QString FontName() const;
    /// Stores \a name, cut to 100 characters.
    void SetFontName(QStringView name);

    QByteArray ToBytes() const;
    static TFontRecord FromBytes(QByteArrayView bytes);
};

/// Border sides of the XF setters: 0 left, 1 right, 2 top, 3 bottom, 4 all four.
enum TBorderSide : quint8 { bsLeft = 0, bsRight = 1, bsTop = 2, bsBottom = 3, bsAll = 4 };

/// One cell-format entry: 22 bytes when stored.
struct TXFRecord
{
    static constexpr int kSize = 22;

    quint16 FontIndex = 0;
    quint16 FormatIndex = 0;       ///< a position in the workbook's format list
    quint8 HorzAlignment = 0;      ///< 0 general, 1 left, 2 centre, 3 right, ...
    quint8 VertAlignment = 2;      ///< 0 top, 1 centre, 2 bottom, ...
    quint8 Rotation = 0;
    bool Wrap = false;
    quint8 FillPattern = 0;        ///< 0..63
    quint8 PatternColor = kColorWindowText;
    quint8 BackgroundColor = kColorWindowBackground;
    bool Merged = false;
    quint8 Indent = 0;             ///< 0..15
    quint8 BorderColor[4] = {kColorWindowBackground, kColorWindowBackground,
                             kColorWindowBackground, kColorWindowBackground};
    quint8 BorderStyle[4] = {0, 0, 0, 0};
    bool Style = false;            ///< a style record rather than a cell record

    QByteArray ToBytes() const;
    static TXFRecord FromBytes(QByteArrayView bytes);
};

/// Each distinct byte string once, in insertion order; positions are stable until Clear.
class TVirtualDataTable
{
public:
    TVirtualDataTable();

    int Count() const { return int(m_entries.Count()); }
    const QByteArray &Get(int position) const { return m_entries.Get(position); }
    void Clear() { m_entries.Clear(); }
    /// Position of an equal entry, else of \a bytes appended.
    int Intern(const QByteArray &bytes);
    /// Position of \a bytes appended, even when an equal entry exists.
    int Append(const QByteArray &bytes);
    int Find(QByteArrayView bytes) const { return int(m_entries.IndexOf(bytes)); }
    /// The position for \a newBytes replacing \a oldBytes: Find(old) when both are equal,
    /// else Intern(new).
    int Replace(const QByteArray &oldBytes, const QByteArray &newBytes);

private:
    THashedStringList m_entries;
};

/// A table of records of one kind with a working record: Load an entry, change the working
/// record, Commit to get the entry of the result.
template <class R> class TVirtualRecordTable
{
public:
    TVirtualRecordTable() { m_table.Intern(R().ToBytes()); }

    int Count() const { return m_table.Count(); }
    R Get(int position) const { return R::FromBytes(m_table.Get(position)); }
    const QByteArray &GetBytes(int position) const { return m_table.Get(position); }
    /// The working record becomes entry \a position.
    void Load(int position)
    {
        m_key = m_table.Get(position);
        Working = R::FromBytes(m_key);
    }
    /// The entry of the working record (the loaded entry replaced by it).
    int Commit() { return m_table.Replace(m_key, Working.ToBytes()); }
    /// The working record appended as a new entry (used when reading, so positions follow
    /// the file).
    int AppendWorking() { return m_table.Append(Working.ToBytes()); }
    void Reset()
    {
        Working = R();
        m_key.clear();
    }
    void Clear()
    {
        m_table.Clear();
        Reset();
    }

    R Working;

private:
    TVirtualDataTable m_table;
    QByteArray m_key;
};

/// Font entries; position 0 is the default font (Arial 10).
class TVirtualFontTable : public TVirtualRecordTable<TFontRecord>
{
};

/// Cell-format entries; position 0 is the default format.
class TVirtualXFTable : public TVirtualRecordTable<TXFRecord>
{
};

/// A number format: its number in the file and its text.
struct TNumberFormat
{
    quint16 Number = 0;
    QString Text;
};

/// The number-format list of a workbook: the 36 built-in formats, then custom ones numbered
/// from 164.
class TFormatStrings
{
public:
    static constexpr int kBuiltinCount = 36;

    TFormatStrings();

    int Count() const { return int(m_formats.size()); }
    const TNumberFormat &Get(int position) const { return m_formats.at(size_t(position)); }
    /// Appends \a text as a custom format (numbers from 164 up); answers its position.
    int Add(const QString &text);
    /// Gives format \a number the text \a text, appending it when new; answers its position.
    int AddOrReplace(const QString &text, quint16 number);
    /// First position of format \a number, or -1.
    int FindNumber(quint16 number) const;
    /// First position whose text equals \a text exactly, or -1.
    int FindText(const QString &text) const;

private:
    std::vector<TNumberFormat> m_formats;
    int m_next = 49;
};

/// The text of built-in format position \a position (0..35).
QString BuiltinFormatText(int position);

// ---- Encodings ----

/// FONT record body of \a font.
QByteArray EncodeFont(const TFontRecord &font);
/// The font of a FONT record body.
TFontRecord DecodeFont(QByteArrayView body);
/// XF record body of \a xf, whose font index and format number are already the file's.
QByteArray EncodeXF(const TXFRecord &xf);
/// The XF entry of an XF record body (the format field holds the file's format number).
TXFRecord DecodeXF(QByteArrayView body);
/// No number format, wrap, fill, merge mark, indent or border.
bool IsPlainXF(const TXFRecord &xf);

// ---- Colours ----

/// A colour as the system stores it: red in the lowest byte, then green, then blue; values
/// with the top bit set name a system colour by its number.
using TColor = quint32;

/// RGB value (red lowest) of palette position \a position (1..58; 57 and 58 as black).
TColor PaletteColor(quint8 position);
/// The palette position nearest to \a color (the first of equal candidates).
quint8 NearestColor(TColor color);
quint16 ColorToBiffIndex(quint8 position);
quint8 BiffIndexToColor(quint16 index);

// ---- Format kinds ----

/// "general", "double", "date" or empty, by built-in format number.
QString BuiltinFormatKind(int number);
/// "general", "text", "date", "double" or "Integer", by format text.
QString FormatTextKind(const QString &text);

// ---- Units (96 dpi) ----

int DefaultColumnWidthPixels();
int DefaultRowHeightPixels();
double PixelsToColumnWidth(double pixels);
double ColumnWidthToPixels(double width);
/// Column width in characters to 1/256 of a character as COLINFO stores it.
int ColumnWidthToBiff(double width);
double BiffToColumnWidth(int units);
double PixelsToPoints(double pixels);
double PointsToPixels(double points);
/// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

} // namespace Xls
