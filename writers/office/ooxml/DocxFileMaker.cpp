/*
 * Streams a word-processing document to disk row by row and then packs it. StartDocument opens the
 * part stream and the XML writer that the row and cell methods share, so it must run before the
 * first row; FinishDocument releases both, so no row may follow it, and ZipPackage comes last. The
 * opening tags of document and body go through the writer's element calls, while rows, cells and
 * the closing tags are ready-made markup. Cell texts take one of two paths in WriteCell, and both
 * must give the same markup for the same kind of text.
 */
#include "writers/office/ooxml/DocxFileMaker.h"

#include "core/writers/QuickFileStream.h"
#include "core/writers/WriterFont.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/DocxPackageParts.h"
#include "writers/office/ooxml/OoxmlMarkup.h"
#include "writers/office/package/PackagePartStream.h"
#include "writers/office/package/QXMLWriter.h"
#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include <QDateTime>
#include <QDir>

namespace Office {

namespace {

const char *const DocxFolders[] = {"_rels", "docProps", "word", "word/_rels", "word/theme"};

// One fixed revision id marks every row and every cell run, which lets BeginRow keep its start tag
// as a constant.
const QLatin1String RsidRow("003E55F7");

// Closes the gathered text into one w:t and empties the segment for the next. Without the preserve
// attribute a reader may strip a blank at either end.
void FlushTextSegment(QString &out, QString &segment, bool hasText)
{
    if (!hasText)
        return;
    if (segment.startsWith(u' ') || segment.endsWith(u' '))
        out += QLatin1String("<w:t xml:space=\"preserve\">");
    else
        out += QLatin1String("<w:t>");
    out += segment;
    out += QLatin1String("</w:t>");
    segment.clear();
}

} // namespace

// Splits the text at tabs and line breaks, since these are elements of their own beside w:t. For
// example, "a", tab, "b", CR LF, "c" becomes a w:t for a, w:tab, a w:t for b, w:br and a w:t for
// c. A text made up only of forbidden characters adds nothing to the output, unlike an empty one,
// which gives an empty w:t.
void AppendDocxRunText(QString &out, QStringView text, qint64 &dropped)
{
    if (text.isEmpty()) {
        out += QLatin1String("<w:t/>");
        return;
    }
    QString segment;   // escaped text of the current w:t
    // True exactly while the segment holds text, so two tabs in a row leave no empty w:t between
    // them.
    bool open = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case '\t':
            FlushTextSegment(out, segment, open);
            open = false;
            out += QLatin1String("<w:tab/>");
            continue;
        case '\r':
            // Skips the LF of a CR LF pair, so that the pair gives one break and not two.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            [[fallthrough]];
        case '\n':
            FlushTextSegment(out, segment, open);
            open = false;
            out += QLatin1String("<w:br/>");
            continue;
        case '&': segment += QLatin1String("&amp;"); open = true; continue;
        case '<': segment += QLatin1String("&lt;"); open = true; continue;
        case '>': segment += QLatin1String("&gt;"); open = true; continue;
        case '"': segment += QLatin1String("&quot;"); open = true; continue;
        default: break;
        }
        // A surrogate pair is one character and is kept whole. A half without its partner cannot
        // be encoded in UTF-8, so it is dropped and counted below.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            segment += c;
            segment += text.at(++i);
            open = true;
        } else if (c.isSurrogate() || !IsXmlChar(u)) {
            ++dropped;
        } else {
            // The characters that stand for themselves up to the next one that does not,
            // appended at once.
            qsizetype end = i + 1;
            while (end < n && IsPlainMarkupChar(text.at(end).unicode()))
                ++end;
            segment += text.sliced(i, end - i);
            open = true;
            // The loop's own increment then moves on to the first character not yet taken.
            i = end - 1;
        }
    }
    FlushTextSegment(out, segment, open);
}

TDocxFileMaker::TDocxFileMaker(const QString &fileName, int columnCount)
    : m_fileName(fileName), m_columnCount(columnCount),
      m_archive(std::make_unique<TBaseArchiveClass>())
{
    // The target name is set here because ZipPackage passes none.
    m_archive->SetFileName(fileName);
}

// After a finished document the writer and stream are already gone; the resets matter when an
// export stops midway. The writer goes first because it holds a bare pointer to the stream.
TDocxFileMaker::~TDocxFileMaker()
{
    // The part stream first, then the tree it lives in.
    m_writer.reset();
    m_stream.reset();
    m_archive.reset();
}

void TDocxFileMaker::CreateFolders()
{
    for (const char *folder : DocxFolders) {
        const QString path = m_archive->TempPath(QLatin1String(folder));
        if (!QDir().mkpath(path))
            throw ETabrixError(FormatText(sDirectoryNotCreated, path));
    }
}

void TDocxFileMaker::StartDocument()
{
    WriteDocxFixedParts(m_archive->TempFolder(), QDateTime::currentDateTimeUtc());
    // The body repeats the same long cell properties at every cell: the fast setting
    // deflates it several times faster for a somewhat larger file.
    m_stream = m_archive->CreatePartStream(S("word/document.xml"), 1 << 18,
                                           TDeflateEffort::Bulk);
    m_writer = std::make_unique<TQXMLWriter>(m_stream.get());
    TQXMLWriter &w = *m_writer;
    w.WriteDeclaration(S("1.0"), S("UTF-8"), S("yes"));
    w.OpenElement(
        S("w:document"),
        {S("xmlns:ve"), S("xmlns:o"), S("xmlns:o12"), S("xmlns:r"), S("xmlns:m"), S("xmlns:v"),
         S("xmlns:wp"), S("xmlns:w10"), S("xmlns:w")},
        {S("http://schemas.openxmlformats.org/markup-compatibility/2006"),
         S("urn:schemas-microsoft-com:office:office"),
         S("http://schemas.microsoft.com/office/2004/7/core"), OfficeRelNamespace(),
         S("http://schemas.microsoft.com/office/omml/2004/12/core"),
         S("urn:schemas-microsoft-com:vml"),
         S("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"),
         S("urn:schemas-microsoft-com:office:word"),
         S("http://schemas.openxmlformats.org/wordprocessingml/2006/main")});
    w.StartElement(S("w:body"));
    // No end element is ever asked of the writer for body and document: FinishDocument writes both
    // closing tags as text.
    w.ClosePending();
}

// Called for every row; the flag lets only the first call write the table's head.
void TDocxFileMaker::StartTable()
{
    if (m_tableStarted)
        return;
    m_tableStarted = true;
    // The table starts with its first row: a table without rows or grid is one that word
    // processors refuse, so a document without any row holds no table.
    QString grid = S("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/>\r\n"
                     "<w:tblW w:w=\"0\" w:type=\"auto\"/>\r\n"
                     "<w:tblLook w:val=\"04A0\"/>\r\n</w:tblPr><w:tblGrid>");
    // All columns are equally wide, which is why CellMarkup can get a spanning cell's width by
    // multiplying.
    for (int i = 0; i < m_columnCount; ++i)
        grid += QStringLiteral("<w:gridCol w:w=\"%1\"/>\r\n").arg(ColumnWidth);
    grid += S("</w:tblGrid>");
    m_writer->Write(grid);
}

TDocxCellMarkup TDocxFileMaker::CellMarkup(const TDocxCellStyle *style,
                                           const TDocxBorder *border, int span)
{
    TDocxCellMarkup m;
    QString &o = m.Open;
    // A span of zero or less counts as one column. A span of 3 gives a width of 3 * 2392 = 7176.
    span = qMax(1, span);
    o = QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>\r\n")
            .arg(ColumnWidth * span);
    // A line that spans the table keeps the table's grid whole for every reader.
    if (span > 1)
        o += QStringLiteral("<w:gridSpan w:val=\"%1\"/>\r\n").arg(span);
    // Without a border the cell says nothing about its edges and leaves them to the table style.
    if (border) {
        const QString edge = QStringLiteral(" w:val=\"%1\" w:sz=\"4\" w:space=\"0\" "
                                            "w:color=\"%2\"/>\r\n")
                                 .arg(DocxBorderWord(border->Style),
                                      ColorToHex(ResolveColor(border->Color)));
        o += S("<w:tcBorders>");
        for (const char *side : {"top", "left", "bottom", "right"})
            o += S("<w:") + S(side) + edge;
        o += S("</w:tcBorders>");
    }
    // White counts as no shading, so a white background is left out even when UseBackground is
    // set.
    const int background = ResolveColor(style->BackgroundColor);
    if (style->UseBackground && background != 0xFFFFFF)
        o += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>\r\n")
                 .arg(ColorToHex(background));
    o += S("</w:tcPr><w:p><w:pPr>");
    // Left alignment is expressed by writing no w:jc.
    switch (style->Alignment) {
    case caRight: o += S("<w:jc w:val=\"right\"/>\r\n"); break;
    case caCenter: o += S("<w:jc w:val=\"center\"/>\r\n"); break;
    case caJustify: o += S("<w:jc w:val=\"both\"/>\r\n"); break;
    case caLeft: break;
    }
    o += S("<w:rPr><w:lang w:val=\"en-US\"/>\r\n</w:rPr></w:pPr>");
    o += S("<w:r w:rsidR=\"") + RsidRow + S("\"><w:rPr>");
    // Colour, name and size are written only where they differ from black, Calibri and 11; a cell
    // with those values takes the document's defaults, so a change of the defaults must be matched
    // here.
    const TFont &font = *style->Font();
    const int color = ResolveColor(font.Color);
    if (color != 0)
        o += QStringLiteral("<w:color w:val=\"%1\"/>\r\n").arg(ColorToHex(color));
    if (font.Name != S("Calibri") && !font.Name.isEmpty()) {
        const QString name = EscapeXmlText(font.Name);
        o += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\"/>\r\n")
                 .arg(name);
    }
    // Word counts font sizes in half points: size 12 is written as 24.
    if (font.Size != 11 && font.Size > 0)
        o += QStringLiteral("<w:sz w:val=\"%1\"/>\r\n<w:szCs w:val=\"%1\"/>\r\n")
                 .arg(font.Size * 2);
    if (font.Style & TFont::fsBold)
        o += S("<w:b/>");
    if (font.Style & TFont::fsItalic)
        o += S("<w:i/>");
    if (font.Style & TFont::fsUnderline)
        o += S("<w:u w:val=\"single\"/>\r\n");
    if (font.Style & TFont::fsStrikeOut)
        o += S("<w:strike/>");
    if (style->UseHighlight && style->HighlightColor != hcNone)
        o += QStringLiteral("<w:highlight w:val=\"%1\"/>\r\n")
                 .arg(HighlightWord(style->HighlightColor));
    o += S("<w:lang w:val=\"en-US\"/>\r\n</w:rPr>");
    // Open ends inside the run, right after its properties, so the text elements fit between the
    // two halves without further tags.
    m.Close = S("</w:r></w:p></w:tc>");
    m.OpenUtf8 = m.Open.toUtf8();
    m.CloseUtf8 = m.Close.toUtf8();
    return m;
}

void TDocxFileMaker::BeginRow()
{
    StartTable();
    static const QByteArray row = (S("<w:tr w:rsidR=\"") + RsidRow + S("\" w:rsidTr=\"")
                                   + RsidRow + S("\">"))
                                      .toUtf8();
    m_writer->WriteRaw(row);
}

void TDocxFileMaker::WriteCell(const TDocxCellMarkup &markup, const QString &text)
{
    m_writer->WriteRaw(markup.OpenUtf8);
    // Most texts are one run of plain characters: written as they stand.
    if (!text.isEmpty() && IsPlainMarkupText(text)) {
        // The same rule for blanks as in FlushTextSegment; a change to one needs the other.
        if (text.startsWith(u' ') || text.endsWith(u' '))
            m_writer->WriteRaw(QByteArrayLiteral("<w:t xml:space=\"preserve\">"));
        else
            m_writer->WriteRaw("<w:t>", 5);
        // Write also takes finished markup elsewhere in this class, so it must not be relied on to
        // escape; only the plain-text test above makes this direct call correct.
        m_writer->Write(text);
        m_writer->WriteRaw("</w:t>", 6);
    } else {
        // The buffer is a member so that its memory can serve cell after cell; it must be emptied
        // before each use.
        m_buffer.clear();
        AppendDocxRunText(m_buffer, text, m_dropped);
        m_writer->Write(m_buffer);
    }
    m_writer->WriteRaw(markup.CloseUtf8);
}

// The number is the literal's length in bytes, CR LF included, and has to follow any change to the
// text.
void TDocxFileMaker::EndRow() { m_writer->WriteRaw("</w:tr>\r\n", 9); }

void TDocxFileMaker::FinishDocument(TTabrixPageOrientation orientation)
{
    TQXMLWriter &w = *m_writer;
    // Without any row the table was never opened, and the body holds only the empty paragraph
    // written next.
    if (m_tableStarted)
        w.Write(S("</w:tbl>"));
    w.Write(S("<w:p/>\r\n<w:sectPr w:rsidR=\"00584319\" w:rsidSect=\"00584319\">"));
    // Twentieths of a point: an A4 sheet.
    if (orientation == poLandscape) {
        // Landscape swaps width and height and turns the margins with the sheet: the portrait left
        // margin of 1701 becomes the top one, and the right margin of 850 the bottom one.
        w.Write(S("<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>\r\n"
                  "<w:pgMar w:top=\"1701\" w:right=\"1134\" w:bottom=\"850\" w:left=\"1134\" "
                  "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>\r\n"));
    } else {
        w.Write(S("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>\r\n"
                  "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
                  "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>\r\n"));
    }
    w.Write(S("<w:cols w:space=\"708\"/>\r\n<w:docGrid w:linePitch=\"360\"/>\r\n"
              "</w:sectPr></w:body></w:document>"));
    // The writer is released while its stream still exists; closing the stream then completes the
    // part file before ZipPackage packs it.
    m_writer.reset();
    m_stream->Close();
    m_stream.reset();
}

void TDocxFileMaker::ZipPackage()
{
    m_archive->ZipFolder({S("[Content_Types].xml"), S("_rels/.rels"), S("word/document.xml")});
}

} // namespace Office
