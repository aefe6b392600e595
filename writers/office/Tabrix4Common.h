#pragma once

// What the office export components share: the family's numbered texts, the names of the
// source kinds, text helpers, the number-pattern formatter, the operations that dispatch on
// the kind of record source, and the routine that reads one cell of the current record into a
// text and a typed value.
//
// Threads: everything here works on its arguments only; the text table is read-only once made.
// Failures: ETabrixError for the family's faults; a field that cannot be read raises the data
// set's error.

#include "writers/office/Tabrix4Types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

class TDataSet;
class TField;

namespace Office {

class TtbCustomSource4;
class TTabrixControl;
class TTabrixListView;
class TTabrixDBGrid;
class TTabrixStringGrid;

// ---- Texts ----

/// Ids of the family's texts that the components use.
enum TTabrixTextId {
    sSourceNotAssigned = 34014,   ///< "Export source (%s) is not assigned"
    sSourceClosed = 34016,        ///< "Export source (%s) is closed"
    sSourceEmpty = 34017,         ///< "Export source (%s) is empty"
    sDirectoryNotCreated = 34025, ///< Directory "%s" not found and cannot be created
    sDefaultSheetName = 34610,    ///< "Sheet1"
    sDefaultTableName = 34656,    ///< "Table1"
};

/// The family's text source: an optional provider supplies texts in place of the built-in
/// ones. One per process.
class TTabrixLocale
{
public:
    using TTextProvider = std::function<void(int id, QString &text)>;
    static TTabrixLocale &Instance();
    /// Set once at program start, before export threads run; empty for the built-in texts.
    TTextProvider TextProvider;
};

/// The text of \a id: the provider's non-empty answer, else the built-in text; an id the
/// family does not hold gives an empty text.
QString GetText(int id);
/// GetText(id) with its "%s" replaced by \a argument.
QString FormatText(int id, const QString &argument);

/// "DataSet", "ListView", "DBGrid", "StringGrid", "CustomSource"; empty for other values
/// (the highest bit of the value is ignored).
QString SourceKindName(int kind);

// ---- Text helpers ----

/// 1-based position of \a sub in \a text from \a start on (case-sensitive); 0 when none,
/// when either is empty or \a start lies beyond the text.
int WidePosFrom(const QString &sub, const QString &text, int start);
int WidePos(const QString &sub, const QString &text);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
/// Replaces the first (rfReplaceAll: every) \a oldText in \a text by \a newText; with
/// rfIgnoreCase the search ignores case and the text outside the matches keeps its letters.
QString ReplaceText(const QString &text, const QString &oldText, const QString &newText,
                    int flags);

/// A number text written with the formats' separators, rewritten with "," for thousands and
/// "." as the decimal separator (1.234,5 becomes 1,234.5 for "." and ",").
QString NormalizeNumberText(const QString &text, const TTabrixFormats &formats);

/// The code pages a component can write text in.
enum TTabrixCodePage { cpAnsi, cpOem, cpMacintosh };
/// \a text in \a codePage: the locale's code set (ANSI), CP437 (OEM) or MACINTOSH. Text is
/// composed first; characters without a mapping become "?". Raises ETabrixError when the
/// conversion is not available on this system.
QByteArray WideToCodePage(const QString &text, TTabrixCodePage codePage);

/// The width in pixels of \a text in \a control: 0 without a control or text; on the
/// control's canvas when it has one (0 while the canvas cannot measure); else 8 pixels a
/// character.
int TextWidthInControl(const TTabrixControl *control, const QString &text);

// ---- Colours ----

/// \a color as a plain red-green-blue value (red in the lowest byte). A system colour (high
/// byte 0x80 or 0xFF, its index in the low byte) takes the value of a fixed classic palette;
/// an index beyond it gives black; any other high byte is dropped.
int ResolveColor(int color);

// ---- Number patterns ----

/// A number pattern of the system ("#,##0.00", "0.00E+00", sections "pos;neg;zero", quoted
/// literals) read once into its parts, for formatting many values with one pattern. Digits
/// are placed from exact decimal text, so 64-bit integers keep every digit.
class TNumberPattern
{
public:
    TNumberPattern();
    TNumberPattern(const QString &pattern, QChar decimalSeparator, QChar thousandSeparator);
    ~TNumberPattern();
    TNumberPattern(const TNumberPattern &);
    TNumberPattern &operator=(const TNumberPattern &);

    const QString &Pattern() const { return m_pattern; }
    /// An empty pattern gives the general form (15 significant digits, "1.5E-7").
    QString Format(double value) const;
    QString Format(qint64 value) const;
    /// \a decimalText: a plain decimal ("-12.5", "3"), '.' as its point.
    QString FormatDecimal(const QString &decimalText) const;

private:
    struct TSection;
    /// \a magnitude: the absolute value, for the exponent form.
    QString Apply(bool negative, bool zero, QString intDigits, QString fracDigits,
                  const QString &plainDecimal, double magnitude) const;

    QString m_pattern;
    QChar m_decimalSeparator;
    QChar m_thousandSeparator;
    std::vector<TSection> m_sections;
    /// One section of digit placeholders alone, at most one of them '0' ("0", "##0"): an
    /// integer's text is its plain decimal digits.
    bool m_plainInteger = false;
};

/// Significant digits of a plain decimal text ("-0.0120" has 2): whether a double can hold it
/// exactly (up to 15).
int DecimalSignificantDigits(const QString &text);

/// The general number text of \a value: the shortest text that reads back as the same
/// double, "." as the point, the exponent form ("1E20", "1E-6") when the integer part has
/// more than 15 digits or the value is below 0.00001 (zero excepted; a negative zero is "-0").
QString GeneralNumberText(double value);
/// Whether \a text goes into markup as it stands: no control characters, no & < > ", no
/// surrogates and nothing XML cannot hold (U+FFFE, U+FFFF).
bool IsPlainMarkupText(QStringView text);
/// The same for one character.
inline bool IsPlainMarkupChar(char16_t u)
{
    return u >= 0x20 && u != '&' && u != '<' && u != '>' && u != '"'
           && (u < 0xD800 || u > 0xDFFF) && u < 0xFFFE;
}

/// Room GeneralNumberChars needs.
constexpr int GeneralNumberRoom = 48;
/// GeneralNumberText into \a out (GeneralNumberRoom bytes); returns the length (0 for NaN
/// and the infinities).
int GeneralNumberChars(double value, char *out);

// ---- Record sources ----

/// The source objects of a component; the kind chooses which one is read.
struct TTabrixSourceRefs
{
    TTabrixSource Kind = esDataSet;
    TDataSet *DataSet = nullptr;
    TtbCustomSource4 *CustomSource = nullptr;
    TTabrixListView *ListView = nullptr;
    TTabrixDBGrid *DBGrid = nullptr;
    TTabrixStringGrid *StringGrid = nullptr;
    /// The component's SkipRecCount and ExportRecCount: the list and the string grid end
    /// when the record counter reaches the items left after the skipped ones.
    int SkipRecCount = 0;
    int ExportRecCount = 0;
};

bool IsSourceAssigned(const TTabrixSourceRefs &source);
bool IsSourceActive(const TTabrixSourceRefs &source);
bool IsSourceEmpty(const TTabrixSourceRefs &source);
void DisableSourceControls(const TTabrixSourceRefs &source);
void EnableSourceControls(const TTabrixSourceRefs &source);
/// Moves to the first record. A data set is a forward-only cursor: standing on its first
/// row this does nothing; past it, ETabrixError.
void SourceFirst(const TTabrixSourceRefs &source);
void SourceNext(const TTabrixSourceRefs &source);
/// Whether the source has no further record; \a counter is the caller's record counter.
bool SourceAtEnd(const TTabrixSourceRefs &source, int counter);
/// Whether the source can be read ahead and return (not a forward-only data set).
bool SourceCanReturn(const TTabrixSourceRefs &source);
int SourceRememberPosition(const TTabrixSourceRefs &source);
void SourceReturnToPosition(const TTabrixSourceRefs &source, int position);
/// Number of columns of the source (0 when the source object is missing).
int SourceColumnCount(const TTabrixSourceRefs &source);
/// The data set a source reads fields from: the data set, or the grid's data set.
TDataSet *SourceDataSet(const TTabrixSourceRefs &source);
/// The field the source column \a index reads (data set and data-aware grid sources), else
/// nullptr.
TField *SourceField(const TTabrixSourceRefs &source, int index);

// ---- Values ----

/// The value type of a data-set field.
TTabrixColType FieldTypeToColType(const TField *field);
/// The value type of a text: ectString for an empty text, ectBoolean for the true or false
/// text (ignoring case), ectInteger, ectFloat, ectDate, ectTime, ectDateTime when it converts.
TTabrixColType DetectValueType(const QString &text, const QString &trueText,
                               const QString &falseText);

/// Every character of \a pattern equal to the formats' decimal separator becomes ".", to the
/// thousands separator ",", to the time separator ":", to the date separator "/".
QString NormalizeFormatPattern(const QString &pattern, const TTabrixFormats &formats);
/// The column's own format when it has one, else \a typeFormat; then normalized.
QString GetColumnFormat(const QString &typeFormat, const TTabrixColumn *column,
                        const TTabrixFormats &formats);

/// Patterns of one column made once per run, so the per-record path only formats.
struct TTabrixCellFormat
{
    TNumberPattern Number;
    TDateTimeFormat Date;
};

/// Prepares the patterns of \a column for ReadCellValue.
TTabrixCellFormat PrepareCellFormat(const TTabrixColumn *column, const TTabrixFormats *formats);

/// Reads the cell of \a column in the current record: the text (formatted with the column's
/// pattern unless KeepOriginalFormat) and the value. A NULL gives the NULL string and a null
/// value. Values: 64-bit integers as qint64, floats as double, exact decimals as their plain
/// text (a QString), dates and times as QDateTime, booleans as bool, texts as QString.
/// Without \a withText the text of a number or date of a data set is not made (it is
/// cleared); returns whether it was left out so.
bool ReadCellValue(const TTabrixSourceRefs &source, const TTabrixColumn *column,
                   const TTabrixFormats *formats, const TTabrixCellFormat &prepared,
                   QString &text, QVariant &value, bool withText = true);

} // namespace Office
