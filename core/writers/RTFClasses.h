#pragma once

// The RTF document model: an RTF document holding one table. TQRTFWriter produces the RTF
// text; since the font and colour tables grow while the body is written, the body is spooled
// into a private temporary file and the document is written at the end as header, tables,
// page settings, body. TRTFFile is the table layer above it (row definition, cells, rows).
//
// Text is ASCII only: printable ASCII as it is with \ { } escaped, every other character as
// \uN (a signed 16-bit number; characters above U+FFFF as a surrogate pair) followed by a
// one-character fallback; a line break inside a value is \line, a TAB \tab. Controls RTF
// cannot carry are left out (WriteCell says so). Column widths come from a fixed table of
// character widths, so the output never depends on installed fonts or a display.
//
// Ownership: TRTFFile owns its writer and output stream; the writer owns its spool, removed on
// every path. One thread.
// Failures: the streams' EFCreateError/EWriteError; ERTFError when the spool fails.

#include "core/system/CoreExceptions.h"
#include "core/system/Persistent.h"
#include "core/writers/WriterFont.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryFile;
class TQuickFileStream;
class TUtf8Line;

TW_DECLARE_EXCEPTION(ERTFError, Exception)

/// Paper, margins (millimetres) and header and footer text of an RTF document.
class TRTFPageProperties : public TPersistent
{
    Q_OBJECT
public:
    enum TPageSize { psA3, psA4, psA5, psB4, psB5, psLetter, psLegal, psCustom };
    Q_ENUM(TPageSize)
    enum TPageOrientation { poPortrait, poLandscape };
    Q_ENUM(TPageOrientation)

private:
    Q_PROPERTY(TPageSize PageSize MEMBER PageSize)
    Q_PROPERTY(int PageWidth MEMBER PageWidth)
    Q_PROPERTY(int PageHeight MEMBER PageHeight)
    Q_PROPERTY(TPageOrientation PageOrientation MEMBER PageOrientation)
    Q_PROPERTY(int LeftMargin MEMBER LeftMargin)
    Q_PROPERTY(int RightMargin MEMBER RightMargin)
    Q_PROPERTY(int TopMargin MEMBER TopMargin)
    Q_PROPERTY(int BottomMargin MEMBER BottomMargin)
    Q_PROPERTY(QString HeaderText MEMBER HeaderText)
    Q_PROPERTY(QString FooterText MEMBER FooterText)

public:
    Q_INVOKABLE explicit TRTFPageProperties(QObject *parent = nullptr);
    ~TRTFPageProperties() override;

    TPageSize PageSize = psA4;
    int PageWidth = 210;
    int PageHeight = 297;
    TPageOrientation PageOrientation = poPortrait;
    int LeftMargin = 30;
    int RightMargin = 15;
    int TopMargin = 20;
    int BottomMargin = 20;
    QString HeaderText;
    QString FooterText;

    /// Paper width and height after orientation (PageWidth/PageHeight for a custom size).
    int EffectiveWidth() const;
    int EffectiveHeight() const;

};

using TPageSize = TRTFPageProperties::TPageSize;
using TPageOrientation = TRTFPageProperties::TPageOrientation;

/// "A3", "A4", "A5", "B4", "B5", "Letter", "Legal"; empty for the custom size.
QString GetRtfPageSizeName(TPageSize size);
/// The size whose name equals \a name without regard to case; psCustom when none does.
TPageSize GetRtfPageSizeFromName(const QString &name);
/// The seven named sizes, custom left out.
void GetRtfPageSizeList(QStringList &list);

enum TrtfTextAlignment { talLeft, talRight, talCenter, talFill };

/// Text style of a cell.
struct TrtfStyle
{
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;   ///< points
    int FontColor = 0x000000;
    TFont::TFontStyles FontStyle;
    int BackgroundColor = 0xFFFFFF;
    int HighlightColor = 0xFFFFFF;
    bool AllowHighlight = true;
    bool AllowBackground = true;
    TrtfTextAlignment Alignment = talLeft;

    /// Font name, size, colour and styles from \a font.
    void SetFont(const TFont *font);
};

/// RTF font size (half-points) of a size in points.
int RtfFontSize(int points);
/// Millimetres to twips.
int MmToTwips(int mm);
/// Width in twips of a column of \a chars characters in a font: the pixel width (96 dpi) of
/// that many letters "w", from a fixed table of letter widths, times 11.
int RtfColumnWidth(int chars, const QString &fontName, int fontSize);
/// \a text as RTF (see above); \a whole false when characters were left out.
QString EncodeRtfText(const QString &text, bool *whole = nullptr);
/// The same for UTF-8 \a text, appended to \a line; returns whether it was whole.
bool AppendRtfUtf8(TUtf8Line &line, QByteArrayView text);

class TRTFFile;

/// Produces the RTF text of one document.
class TQRTFWriter
{
public:
    explicit TQRTFWriter(TRTFFile *file);
    ~TQRTFWriter();
    TQRTFWriter(const TQRTFWriter &) = delete;
    TQRTFWriter &operator=(const TQRTFWriter &) = delete;

    /// Current and next style := the file's default style; writes its full formatting.
    void Reset();
    /// The next text takes \a style.
    void SetStyle(const TrtfStyle &style) { m_next = style; }
    /// Writes the formatting from the current to the next style (if any) and \a text; false
    /// when characters were left out.
    bool WriteText(const QString &text);
    void WriteBody(const QString &text, bool lineEnd = false);
    /// Bytes that are RTF already, as they stand.
    void WriteBodyBytes(QByteArrayView bytes);
    /// The index of \a color in the colour table (added when new) as "\cf%d" and the like.
    QString ColorWord(int color, const char *word);
    QString FontWord(const QString &name, int size);
    void SaveTo(TQuickFileStream &out);

private:
    QString FormatDiff(bool full);

    TRTFFile *m_file;
    std::unique_ptr<QTemporaryFile> m_bodyFile;    ///< names and removes the body's spool
    std::unique_ptr<TQuickFileStream> m_body;      ///< its reads and writes
    QStringList m_fonts;
    std::vector<int> m_colors;
    TrtfStyle m_current;
    TrtfStyle m_next;
    QByteArray m_bytes;
};

/// The table layer of an RTF document.
class TRTFFile
{
public:
    explicit TRTFFile(const QString &fileName);
    ~TRTFFile();
    TRTFFile(const TRTFFile &) = delete;
    TRTFFile &operator=(const TRTFFile &) = delete;

    TRTFPageProperties *Page() { return &m_page; }
    /// The style the next cell text takes.
    TrtfStyle DefaultStyle;
    /// Where the body spool is made (the output's working folder); empty: the temporary
    /// folder.
    QString ScratchFolder;

    /// Creates the output file and the writer, and writes the default style's formatting.
    void Open();
    void BeginRow();
    void AddCellDef(int width);
    void RowBackground(int color);
    bool WriteCell(const QString &text);
    void EndRow();
    /// RTF bytes of a row made by the caller, as they stand.
    void WriteRaw(QByteArrayView bytes);
    /// The control word RowBackground writes for \a color.
    QByteArray RowBackgroundWord(int color);
    void EndTable();
    /// Writes the document and removes the body spool.
    void Close();

private:
    QString m_fileName;
    TRTFPageProperties m_page;
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQRTFWriter> m_writer;
    int m_cellPos = 0;
};
