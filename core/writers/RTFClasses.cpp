/*
 * Builds an RTF document holding one table in two steps. As rows arrive, control words and escaped
 * text go to the spool, and a colour or font met for the first time is appended to a list whose
 * index goes into the words. At the close the head is made from the finished lists and the page
 * settings, then the spool is copied behind it. The order of calls is Open, BeginRow, AddCellDef
 * per column, then cells and EndRow for each row, EndTable and Close. TQRTFWriter reads the
 * default style and page through its pointer to the TRTFFile, which must outlive it.
 */
#include "core/writers/RTFClasses.h"

#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"

#include <QDir>
#include <QStringList>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

namespace {

// The row order must follow the enum, since its value is the index. The last row keeps psCustom a
// valid index; its zeros are not used as a size, because the custom case takes PageWidth and
// PageHeight.
struct PaperSize
{
    const char *name;
    int width;
    int height;
};

// Portrait width by height in millimetres, indexed by TPageSize.
constexpr PaperSize kPaperSizes[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B4", 250, 353},
    {"B5", 176, 250}, {"Letter", 216, 279}, {"Legal", 216, 356}, {"", 0, 0},
};

} // namespace

TRTFPageProperties::TRTFPageProperties(QObject *parent) : TPersistent(parent) {}

TRTFPageProperties::~TRTFPageProperties() = default;

// Orientation swaps the sides for custom sizes too: a custom 100 by 200 in landscape gives a width
// of 200 here and a height of 100 from EffectiveHeight.
int TRTFPageProperties::EffectiveWidth() const
{
    const PaperSize &paper = kPaperSizes[PageSize];
    const int width = PageSize == psCustom ? PageWidth : paper.width;
    const int height = PageSize == psCustom ? PageHeight : paper.height;
    return PageOrientation == poPortrait ? width : height;
}

int TRTFPageProperties::EffectiveHeight() const
{
    const PaperSize &paper = kPaperSizes[PageSize];
    const int width = PageSize == psCustom ? PageWidth : paper.width;
    const int height = PageSize == psCustom ? PageHeight : paper.height;
    return PageOrientation == poPortrait ? height : width;
}

QString GetRtfPageSizeName(TPageSize size)
{
    // Both bounds are tested because the value indexes the table directly, and an enum can hold a
    // cast integer outside its names.
    if (size < TRTFPageProperties::psA3 || size > TRTFPageProperties::psCustom)
        return QString();
    return QString::fromLatin1(kPaperSizes[size].name);
}

TPageSize GetRtfPageSizeFromName(const QString &name)
{
    for (int i = TRTFPageProperties::psA3; i <= TRTFPageProperties::psCustom; ++i) {
        if (QString::compare(QString::fromLatin1(kPaperSizes[i].name), name,
                             Qt::CaseInsensitive) == 0)
            return TPageSize(i);
    }
    return TRTFPageProperties::psCustom;
}

void GetRtfPageSizeList(QStringList &list)
{
    list.clear();
    for (int i = TRTFPageProperties::psA3; i < TRTFPageProperties::psCustom; ++i)
        list << QString::fromLatin1(kPaperSizes[i].name);
}

// ---- Units, sizes, text ----

void TrtfStyle::SetFont(const TFont *font)
{
    // Background, highlight, alignment and the two Allow flags keep their values, so a caller that
    // wants another cell background sets it separately.
    FontName = font->Name;
    FontSize = font->Size;
    FontColor = font->Color;
    FontStyle = font->Style;
}

int RtfFontSize(int points)
{
    // Sizes below one point count as one, so the smallest result is 2; 12 points give 24.
    return qMax(points, 1) * 2;
}

int MmToTwips(int mm)
{
    // Multiplying first keeps the fraction until the final division, which truncates: 210 mm give
    // 119070 / 10 = 11907, and 15 mm give 8505 / 10 = 850.
    return mm * 567 / 10;
}

int RtfColumnWidth(int chars, const QString &fontName, int fontSize)
{
    // Advance width of the letter "w" in ems. Unknown faces count as the common sans serif.
    struct Face { const char *name; double w; };
    static const Face faces[] = {
        {"arial", 0.722},         {"helvetica", 0.722},  {"liberation sans", 0.722},
        {"times new roman", 0.722}, {"times", 0.722},    {"liberation serif", 0.722},
        {"courier new", 0.6},     {"courier", 0.6},      {"liberation mono", 0.6},
        {"dejavu sans mono", 0.602}, {"verdana", 0.818}, {"dejavu sans", 0.818},
        {"tahoma", 0.684},        {"calibri", 0.715},    {"georgia", 0.747},
    };
    double w = 0.722;
    // The table's names are lower case, so the font name is trimmed and lowered before the exact
    // comparison.
    const QString name = fontName.trimmed().toLower();
    for (const Face &f : faces)
        if (name == QLatin1String(f.name))
            w = f.w;
    const double pixelsPerEm = qMax(fontSize, 1) * 96.0 / 72.0;
    // Rounding to whole pixels comes before the factor 11, so each result is a multiple of 11. Ten
    // characters of 12-point Arial: 16 pixels per em, 10 * 0.722 * 16 = 115.52, rounded to 116,
    // gives 1276 twips.
    return int(std::lround(chars * w * pixelsPerEm)) * 11;
}

namespace {

void AppendUnicode(QString &out, char16_t unit)
{
    out += QStringLiteral("\\u%1?").arg(int(qint16(unit)));
}

// The result is decimal, as \red, \green and \blue expect. Red sits in the lowest byte: 0xA4A0A0
// with shifts 0, 8 and 16 gives 160, 160 and 164.
QString RtfHex(int color, int shift) { return QString::number((color >> shift) & 0xFF); }

} // namespace

QString EncodeRtfText(const QString &text, bool *whole)
{
    QString out;
    out.reserve(text.size());
    bool complete = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += QChar(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += QChar(u);
        } else if (u == '\r' || u == '\n') {
            // CR LF is one break, so the LF is skipped; a lone CR or LF gives a break as well.
            if (u == '\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out += QLatin1String("\\line ");
        } else if (u == '\t') {
            out += QLatin1String("\\tab ");
        } else if (u < 0x20 || u == 0x7F || u == 0xFFFE || u == 0xFFFF) {
            complete = false;
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                AppendUnicode(out, u);
                AppendUnicode(out, text[++i].unicode());
            } else {
                complete = false;
            }
        } else if (QChar::isLowSurrogate(u)) {
            complete = false;
        } else {
            AppendUnicode(out, u);
        }
    }
    if (whole)
        *whole = complete;
    return out;
}

bool AppendRtfUtf8(TUtf8Line &line, QByteArrayView text)
{
    // ASCII goes byte by byte; anything else as EncodeRtfText treats its characters.
    for (const char c : text) {
        // The first byte outside ASCII hands the whole text to EncodeRtfText. This scan runs
        // before anything is put into the line, so no part of the text is written twice.
        if (static_cast<unsigned char>(c) >= 0x80) {
            bool whole = true;
            line.Put(QByteArrayView(EncodeRtfText(QString::fromUtf8(text), &whole).toLatin1()));
            return whole;
        }
    }
    bool whole = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // From here on each byte is below 0x80, so the comparisons hold whether char is signed or
        // not.
        const char c = text[i];
        if (c == '\\' || c == '{' || c == '}') {
            line.Put('\\');
            line.Put(c);
        } else if (c >= 0x20 && c < 0x7F) {
            line.Put(c);
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            line.Put(QByteArrayView("\\line "));
        } else if (c == '\t') {
            line.Put(QByteArrayView("\\tab "));
        } else {
            whole = false;
        }
    }
    return whole;
}

// ---- TQRTFWriter ----

TQRTFWriter::TQRTFWriter(TRTFFile *file)
    : m_file(file),
      m_bodyFile(std::make_unique<QTemporaryFile>(
          (file->ScratchFolder.isEmpty() ? QDir::tempPath() : file->ScratchFolder)
          + QStringLiteral("/~tarnwick-rtfbody-XXXXXX")))
{
    // Opening creates the file and replaces the XXXXXX of the template, so fileName() can be given
    // to the stream only after this.
    if (!m_bodyFile->open())
        throw ERTFError(QStringLiteral("Unable to create a temporary file in '%1'. %2")
                            .arg(QFileInfo(m_bodyFile->fileTemplate()).path(),
                                 m_bodyFile->errorString()));
    // The stream names the system's reason when a write fails (a full disk).
    m_body = std::make_unique<TQuickFileStream>(m_bodyFile->fileName(), 2 * 1048576,
                                                TQuickFileStream::fmOpenReadWrite);
}

// Members go in reverse order of declaration: m_body is destroyed before m_bodyFile, so the stream
// is gone when the file is removed.
TQRTFWriter::~TQRTFWriter() = default;   // the spool is removed with its object

void TQRTFWriter::WriteBody(const QString &text, bool lineEnd)
{
    // Callers must pass encoded text, since toLatin1 cannot keep characters beyond Latin-1.
    m_bytes = text.toLatin1();   // the body is ASCII only
    if (lineEnd)
        m_bytes += "\r\n";
    m_body->Write(m_bytes);
}

void TQRTFWriter::WriteBodyBytes(QByteArrayView bytes) { m_body->Write(bytes.data(), bytes.size()); }

QString TQRTFWriter::ColorWord(int color, const char *word)
{
    // Bits above the three colour bytes are cut off, so values that differ only there share one
    // entry.
    color &= 0xFFFFFF;
    size_t index = 0;
    while (index < m_colors.size() && m_colors[index] != color)
        ++index;
    // Entries are only appended, never moved or removed, because words already in the spool refer
    // to them by index.
    if (index == m_colors.size())
        m_colors.push_back(color);
    return QLatin1Char('\\') + QLatin1String(word) + QString::number(index);
}

QString TQRTFWriter::FontWord(const QString &name, int size)
{
    // Names that differ only in case share an entry, and the first spelling is the one SaveTo
    // writes. Arial as the first font at 10 points gives \f0\fs20.
    qsizetype index = 0;
    while (index < m_fonts.size() && m_fonts[index].compare(name, Qt::CaseInsensitive) != 0)
        ++index;
    if (index == m_fonts.size())
        m_fonts << name;
    return QStringLiteral("\\f%1\\fs%2").arg(index).arg(RtfFontSize(size));
}

QString TQRTFWriter::FormatDiff(bool full)
{
    // With full set, the words state the next style whatever came before; otherwise only
    // differences are given, and equal styles yield an empty string.
    const TrtfStyle &c = m_current;
    const TrtfStyle &n = m_next;
    QString words;
    if (full || c.Alignment != n.Alignment) {
        // Indexed by TrtfTextAlignment, so the order must stay left, right, centre, fill.
        static const char *const aligns[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        words += QLatin1String(aligns[n.Alignment]);
    }
    if (n.AllowBackground && (full || c.BackgroundColor != n.BackgroundColor))
        words += ColorWord(n.BackgroundColor, "cbpat");
    if (full || c.FontName.compare(n.FontName, Qt::CaseInsensitive) != 0
        || c.FontSize != n.FontSize)
        words += FontWord(n.FontName, n.FontSize);
    if (full || c.FontColor != n.FontColor)
        words += ColorWord(n.FontColor, "cf");
    if (full || c.FontStyle != n.FontStyle) {
        // A style the next text lacks is switched off: a bold caption row never makes the
        // data cells after it bold.
        struct Word { TFont::TFontStyle style; const char *on; const char *off; };
        static const Word styles[] = {{TFont::fsBold, "\\b", "\\b0"},
                                      {TFont::fsItalic, "\\i", "\\i0"},
                                      {TFont::fsUnderline, "\\ul", "\\ulnone"},
                                      {TFont::fsStrikeOut, "\\strike", "\\strike0"}};
        for (const Word &w : styles) {
            if (n.FontStyle.testFlag(w.style))
                words += QLatin1String(w.on);
            else if (!full && c.FontStyle.testFlag(w.style))
                words += QLatin1String(w.off);
        }
    }
    if (n.AllowHighlight && (full || c.HighlightColor != n.HighlightColor))
        ColorWord(n.HighlightColor, "highlight");
    return words;
}

void TQRTFWriter::Reset()
{
    // With the unchanged defaults this writes \ql\cbpat0\f0\fs20\cf1: white becomes colour 0,
    // black colour 1 and Arial font 0, the font that \deff0 in the head names.
    m_current = m_file->DefaultStyle;
    m_next = m_file->DefaultStyle;
    WriteBody(FormatDiff(true), true);
}

bool TQRTFWriter::WriteText(const QString &text)
{
    const QString words = FormatDiff(false);
    if (!words.isEmpty()) {
        // The blank ends the last control word. Without it, \cf1 followed by the text 5 would be
        // read as \cf15.
        WriteBody(words + QLatin1Char(' '));
        m_current = m_next;
    }
    bool whole = true;
    WriteBody(EncodeRtfText(text, &whole));
    return whole;
}

void TQRTFWriter::SaveTo(TQuickFileStream &out)
{
    TRTFPageProperties *page = m_file->Page();
    QString head = QStringLiteral("{\\rtf1\\ansi\\deff0\\deftab720\r\n{\\fonttbl");
    for (qsizetype i = 0; i < m_fonts.size(); ++i)
        head += QStringLiteral("{\\f%1\\fnil %2;}")
                    .arg(i)
                    .arg(EncodeRtfText(QString(m_fonts[i]).remove(QLatin1Char(';'))));
    head += QStringLiteral("}\r\n{\\colortbl");
    // Entries follow the order of m_colors, so their positions match the indexes ColorWord gave
    // out.
    for (int color : m_colors)
        head += QStringLiteral("\\red%1\\green%2\\blue%3;")
                    .arg(RtfHex(color, 0), RtfHex(color, 8), RtfHex(color, 16));
    head += QStringLiteral("}\r\n");
    if (page->PageOrientation == TRTFPageProperties::poLandscape)
        head += QStringLiteral("\\landscape");
    // The sides are already swapped for landscape by the Effective methods; \landscape only states
    // the orientation.
    head += QStringLiteral("\\paperw%1\\paperh%2\r\n")
                .arg(MmToTwips(page->EffectiveWidth()))
                .arg(MmToTwips(page->EffectiveHeight()));
    head += QStringLiteral("\\margl%1\r\n\\margr%2\r\n\\margt%3\r\n\\margb%4\r\n")
                .arg(MmToTwips(page->LeftMargin))
                .arg(MmToTwips(page->RightMargin))
                .arg(MmToTwips(page->TopMargin))
                .arg(MmToTwips(page->BottomMargin));
    if (!page->HeaderText.isEmpty())
        head += QStringLiteral("{\\header %1}\r\n").arg(EncodeRtfText(page->HeaderText));
    if (!page->FooterText.isEmpty())
        head += QStringLiteral("{\\footer %1}\r\n").arg(EncodeRtfText(page->FooterText));
    out.Write(head.toLatin1());

    m_body->FlushBuffer();
    // The body was written front to back, so the position after the flush is its length. It must
    // be taken before the seek to the start.
    const qint64 size = m_body->Position();
    m_body->Seek(0, TQuickFileStream::soBeginning);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 n = m_body->Read(chunk.data(), qMin<qint64>(chunk.size(), size - done));
        // A read that brings nothing before the full length is reached would otherwise loop
        // forever.
        if (n <= 0)
            throw ERTFError(QStringLiteral("Unable to read the temporary file '%1'.")
                                .arg(m_bodyFile->fileName()));
        out.Write(chunk.constData(), n);
        done += n;
    }
    // Closes the group opened by {\rtf1 at the start of the head.
    out.Write(QByteArray("}"));
}

// ---- TRTFFile ----

TRTFFile::TRTFFile(const QString &fileName) : m_fileName(fileName) {}

TRTFFile::~TRTFFile() = default;

void TRTFFile::Open()
{
    m_stream = std::make_unique<TQuickFileStream>(m_fileName, 2 * 1048576,
                                                  TQuickFileStream::fmCreate);
    m_stream->WriteBehind();
    // The writer's constructor reads ScratchFolder and Reset reads DefaultStyle, so changes to the
    // folder after this have no effect, while a changed style is picked up by the next WriteCell.
    m_writer = std::make_unique<TQRTFWriter>(this);
    m_writer->Reset();
}

void TRTFFile::BeginRow()
{
    // Must equal the \trleft value in the row definition, since the cell edges are counted from
    // there.
    m_cellPos = 36;
    m_writer->WriteBody(QStringLiteral("\\par\\trowd\\trql\\trgaph0\\trleft36"), true);
}

void TRTFFile::AddCellDef(int width)
{
    // \cellx takes the right edge of the cell, not its width, so widths add up: 1000 and 500 give
    // \cellx1036 and \cellx1536.
    m_cellPos += width;
    m_writer->WriteBody(QStringLiteral("\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth "
                                       "\\clbrdrb\\brdrth\\cellx%1")
                            .arg(m_cellPos),
                        true);
}

void TRTFFile::RowBackground(int color)
{
    // No blank follows the word here; the one WriteCell begins with ends it.
    m_writer->WriteBody(m_writer->ColorWord(color, "trcbpat"));
}

bool TRTFFile::WriteCell(const QString &text)
{
    // The blank ends the control word before it; the text follows the style's words.
    m_writer->WriteBody(QStringLiteral(" "));
    // DefaultStyle is read anew for each cell, so a change between two cells shows up as the style
    // words of the second.
    m_writer->SetStyle(DefaultStyle);
    const bool whole = m_writer->WriteText(text);
    m_writer->WriteBody(QStringLiteral("\\cell"));
    return whole;
}

void TRTFFile::EndRow()
{
    m_writer->WriteBody(QStringLiteral("\\row"), true);
}

// Bypasses the style comparison: the bytes must be encoded already and suit the formatting last
// written.
void TRTFFile::WriteRaw(QByteArrayView bytes) { m_writer->WriteBodyBytes(bytes); }

QByteArray TRTFFile::RowBackgroundWord(int color)
{
    // Adds the colour to the table like RowBackground but writes nothing; the word is valid only
    // for this document, whose table gave the index.
    return m_writer->ColorWord(color, "trcbpat").toLatin1();
}

void TRTFFile::EndTable()
{
    m_writer->WriteBody(QStringLiteral("\\pard"), true);
}

void TRTFFile::Close()
{
    if (!m_stream)
        return;
    // Moving both into locals makes a second Close return at once, and frees them even when SaveTo
    // throws.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    std::unique_ptr<TQRTFWriter> writer = std::move(m_writer);
    writer->SaveTo(*stream);
    stream->Close();
}
