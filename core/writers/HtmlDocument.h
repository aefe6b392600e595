#pragma once

// An HTML page with one table, written straight to a stream element by element (no tree): a
// stack of open tags gives the indentation and the closing order. Text styles become CSS
// classes in the page head; table, row and cell styles become attributes. The page declares
// UTF-8 and every text is escaped, so a value holding markup stays text; characters HTML does
// not allow (controls other than TAB, LF, CR) are left out, and AddCell says so.
//
// Ownership: the document does not own its stream; it owns its styles. One thread.
// Failures: the stream's EWriteError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TField;
class TQuickFileStream;
class TUtf8Line;

struct THtmlStyle
{
    QString Name;   ///< CSS class name
    QString FontName = QStringLiteral("Times New Roman");
    int FontSize = 15;   ///< points
    int Color = 0x000000;             ///< red in the lowest byte
    int BackgroundColor = 0xFFFFFF;
    bool Bold = false;
    bool Italic = false;

    /// Equal in everything but the class name.
    bool SameLook(const THtmlStyle &other) const;
};

struct THtmlSize
{
    enum TUnit { suPixels, suPercent };
    int Value = 0;
    TUnit SizeUnit = suPixels;
};

struct THtmlTableStyle
{
    int Border = 1;
    int BgColor = 0xFFFFFF;
    THtmlSize Width;
    QString ClassName;
    QString Caption;
};

/// Marker of "no colour" in row and cell styles.
constexpr int HtmlNoColor = 0x20000000;

struct THtmlTableRowStyle
{
    enum TAlign { taNone, taLeft, taCenter, taRight };
    QString ClassName;
    int BgColor = HtmlNoColor;
    TAlign Align = taNone;
};

struct THtmlTableCellStyle : THtmlTableRowStyle
{
    THtmlSize Width;
};

/// The bytes of a data row, the same as StartRow, AddCell and EndRow write them: the row's
/// start and end lines, each cell's start tag and the end tag every cell shares. Made once,
/// for the rows after the table's first (whose cells may carry widths).
struct THtmlRowTags
{
    QByteArray RowStart;
    QByteArray RowEnd;
    std::vector<QByteArray> CellStart;
    QByteArray CellEnd;
};

class THtmlDocument
{
public:
    explicit THtmlDocument(TQuickFileStream *stream);
    ~THtmlDocument();
    THtmlDocument(const THtmlDocument &) = delete;
    THtmlDocument &operator=(const THtmlDocument &) = delete;

    /// The index of a style that looks the same, else of \a style added at the end.
    int AddStyle(const THtmlStyle &style);
    int StyleCount() const { return int(m_styles.size()); }

    THtmlTableStyle &TableStyle() { return m_tableStyle; }
    THtmlTableRowStyle &RowStyle() { return m_rowStyle; }
    THtmlTableCellStyle &CellStyle() { return m_cellStyle; }
    QString Title;
    bool Indent = true;

    void BeginDocument();
    void BeginTable();
    void StartRow();
    /// A th (header) or td cell; false when characters HTML cannot hold were left out.
    bool AddCell(const QString &text, bool header);
    void EndRow();

    /// The tags of a data row whose cells keep one style per column (THtmlRowTags), for the
    /// row and cell styles as they stand, the cells' alignments taken from \a aligns.
    THtmlRowTags DataRowTags(const std::vector<THtmlTableRowStyle::TAlign> &aligns) const;
    /// Whether the next row is the table's first.
    bool FirstRowPending() const { return m_firstRow; }
    /// A row was written from DataRowTags.
    void RowWritten() { m_firstRow = false; }

    /// Writes the end tag of the innermost open element.
    void EndTag();
    void CloseAll();

    /// "%2.2x%2.2x%2.2x" of red, green and blue.
    static QString ColorText(int color);
    /// The CSS rule of \a style: ".Name{font-family: ...; }".
    static QString StyleRule(const THtmlStyle &style);

private:
    void WriteLine(const QString &text);
    void StartTag(const QString &name, const QString &attributes = {});
    void Element(const QString &name, const QString &content, bool comment,
                 const QString &attributes = {});
    QString RowAttributes(const THtmlTableRowStyle &style) const;
    /// The start and end tags of a cell of style \a s.
    void CellTags(const THtmlTableCellStyle &s, bool header, bool width, QString &start,
                  QString &end) const;
    QString Indentation(qsizetype depth) const;

    TQuickFileStream *m_stream;
    QStringList m_open;
    std::vector<THtmlStyle> m_styles;
    THtmlTableStyle m_tableStyle;
    THtmlTableRowStyle m_rowStyle;
    THtmlTableCellStyle m_cellStyle;
    bool m_firstRow = false;
    QString m_line;
    // The last cell's start and end tags and the style they were made for.
    THtmlTableCellStyle m_cellKey;
    QString m_cellStart;
    QString m_cellEnd;
    bool m_cellHeader = false;
    bool m_cellWidth = false;
    bool m_cellTagValid = false;
};

/// Appends \a text with & < > " as entities; characters HTML cannot hold are left out
/// (returns false then).
bool AppendHtmlText(QString &out, const QString &text);
/// The same for UTF-8 \a text, appended to \a line as UTF-8.
bool AppendHtmlUtf8(TUtf8Line &line, QByteArrayView text);

/// Characters needed to show a field: memo kinds 50, other BLOB kinds 20, else its display
/// width, or 10 when it has none.
int GetFieldDisplayWidth(const TField *field);
