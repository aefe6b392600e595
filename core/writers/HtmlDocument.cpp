/*
 * Turns page, row and cell calls into lines of HTML that go straight to the stream, so nothing
 * written can be changed later. Styles must therefore be added before BeginDocument, which puts
 * them in the head, and BeginTable must come before the rows. The stack of open tags drives both
 * indentation and closing, and CloseAll ends whatever is still open. Rows can be written cell by
 * cell, or by the caller from the ready-made bytes of DataRowTags; both ways share RowAttributes
 * and CellTags so that their markup agrees.
 */
#include "core/writers/HtmlDocument.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"

namespace {

/// A font name inside a CSS rule held in a comment: nothing that could end the rule, the
/// comment or the style element.
QString CssFontName(const QString &name)
{
    QString out;
    // Unwanted characters go first, because dropping one can bring two hyphens together: "a-;-b"
    // becomes "a--b" and only then "a-b".
    for (QChar c : name)
        if (!QStringLiteral("{};<>\"'\\").contains(c) && c.unicode() >= 0x20)
            out += c;
    // One pass is not enough for longer runs: "----" becomes "--" and needs a second pass to reach
    // "-". A double hyphen must not survive, since the rule is written inside an HTML comment.
    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("-"));
    return out.trimmed();
}

QString SizeText(const THtmlSize &size)
{
    // A value of 50 gives "50%" for suPercent and a bare "50" for pixels.
    return QString::number(size.Value)
         + (size.SizeUnit == THtmlSize::suPercent ? QStringLiteral("%") : QString());
}

} // namespace

bool THtmlStyle::SameLook(const THtmlStyle &o) const
{
    return FontName == o.FontName && FontSize == o.FontSize && Color == o.Color
        && Italic == o.Italic && BackgroundColor == o.BackgroundColor && Bold == o.Bold;
}

bool AppendHtmlText(QString &out, const QString &text)
{
    // The first pass looks for a character that needs treatment, so that ordinary text is appended
    // in one piece. TAB, LF and CR also end this pass, but the second one copies them unchanged
    // and they do not count as left out.
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '&' || u == '<' || u == '>' || u == '"' || u == 0x7F || u >= 0xFFFE) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += text;
        return true;
    }
    // From here the text is copied by UTF-16 unit. Surrogates fall into the default branch and
    // pass through, so characters beyond the basic plane stay intact. A false result still leaves
    // the rest of the text appended.
    bool whole = true;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\t': case '\n': case '\r': out += c; break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFE
                || c.unicode() == 0xFFFF)
                whole = false;
            else
                out += c;
            break;
        }
    }
    return whole;
}

bool AppendHtmlUtf8(TUtf8Line &line, QByteArrayView text)
{
    // The table is built on the first call and reused by later ones, since this runs for each
    // field of a streamed row.
    static const TUtf8Line::TEscapes escapes = TUtf8Line::MarkupEscapes("&quot;", nullptr, "");
    return line.PutMarkup(text, escapes, &AppendHtmlText);
}

int GetFieldDisplayWidth(const TField *field)
{
    // Memo kinds are picked out before the IsBlob test so that they get 50 and not the 20 of the
    // other BLOB kinds.
    switch (field->DataType) {
    case ftMemo: case ftFmtMemo:
        return 50;
    default:
        break;
    }
    if (field->IsBlob())
        return 20;
    return field->DisplayWidth > 0 ? field->DisplayWidth : 10;
}

THtmlDocument::THtmlDocument(TQuickFileStream *stream) : m_stream(stream) {}

THtmlDocument::~THtmlDocument() = default;

int THtmlDocument::AddStyle(const THtmlStyle &style)
{
    // Styles are only ever appended, so an index handed out earlier stays valid.
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i].SameLook(style))
            return int(i);
    m_styles.push_back(style);
    return int(m_styles.size()) - 1;
}

QString THtmlDocument::ColorText(int color)
{
    // The lowest byte is printed first, as red: 0xA4A0A0 gives "a0a0a4". Bits above the lowest 24
    // are masked off, and the zero padding keeps two digits per part, so 0x000005 gives "050000".
    return QStringLiteral("%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

QString THtmlDocument::StyleRule(const THtmlStyle &s)
{
    QString rule = QLatin1Char('.') + s.Name + QLatin1Char('{');
    // A font name that is empty after filtering leaves out font-family altogether. The class name
    // is inserted as it stands, so callers must pass a plain identifier.
    const QString font = CssFontName(s.FontName);
    if (!font.isEmpty())
        rule += QStringLiteral("font-family: %1; ").arg(font);
    if (s.Bold)
        rule += QStringLiteral("font-weight: bold; ");
    rule += QStringLiteral("font-size: %1pt; ").arg(s.FontSize);
    rule += QStringLiteral("color: %1; ").arg(ColorText(s.Color));
    rule += QStringLiteral("background-color: %1;").arg(ColorText(s.BackgroundColor));
    if (s.Italic)
        rule += QStringLiteral("font-style: italic; ");
    return rule + QLatin1Char('}');
}

// ---- Lines and tags ----

QString THtmlDocument::Indentation(qsizetype depth) const
{
    return Indent ? QString(2 * depth, QLatin1Char(' ')) : QString();
}

void THtmlDocument::WriteLine(const QString &text)
{
    // The buffer is a member and is emptied rather than replaced, so its memory can serve the next
    // line.
    m_line.resize(0);
    if (Indent)
        m_line += QString(2 * m_open.size(), QLatin1Char(' '));
    m_line += text;
    m_line += QLatin1String("\r\n");
    m_stream->WriteText(m_line);
}

void THtmlDocument::StartTag(const QString &name, const QString &attributes)
{
    // The line is written before the name is pushed, so the tag is indented by its parents alone:
    // html by 0, head by 2, the meta line inside it by 4 spaces.
    WriteLine(QLatin1Char('<') + name
              + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes)
              + QLatin1Char('>'));
    m_open.append(name);
}

void THtmlDocument::EndTag()
{
    if (m_open.isEmpty())
        return;
    // The name is popped before the line is written, which puts the end tag at the same
    // indentation as its start tag.
    const QString name = m_open.takeLast();
    WriteLine(QStringLiteral("</") + name + QLatin1Char('>'));
}

void THtmlDocument::CloseAll()
{
    while (!m_open.isEmpty())
        EndTag();
}

void THtmlDocument::Element(const QString &name, const QString &content, bool comment,
                            const QString &attributes)
{
    QString text = QLatin1Char('<') + name
                 + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes)
                 + QLatin1Char('>');
    // Comment content is written without escaping, because entities would not be decoded inside a
    // style element. It must therefore hold no "-->"; for style rules CssFontName sees to the font
    // name.
    if (comment)
        text += QStringLiteral("<!-- ") + content + QStringLiteral(" -->");
    else
        AppendHtmlText(text, content);
    text += QStringLiteral("</") + name + QLatin1Char('>');
    WriteLine(text);
}

// ---- Page and table ----

void THtmlDocument::BeginDocument()
{
    StartTag(QStringLiteral("html"));
    StartTag(QStringLiteral("head"));
    WriteLine(QStringLiteral(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
    if (!Title.isEmpty())
        Element(QStringLiteral("title"), Title, false);
    for (const THtmlStyle &style : m_styles)
        Element(QStringLiteral("style"), StyleRule(style), true);
    // Closes head. html stays open beneath the body opened next, and both wait for CloseAll.
    EndTag();
    StartTag(QStringLiteral("body"));
}

void THtmlDocument::BeginTable()
{
    // Each attribute brings its own trailing space and the last one is trimmed at the end. With
    // the default style only the border is added, which gives "<table border=1>"; a white
    // background and a zero width count as not set.
    QString attributes;
    const THtmlTableStyle &t = m_tableStyle;
    if (t.Border > 0)
        attributes += QStringLiteral("border=%1 ").arg(t.Border);
    if ((t.BgColor & 0xFFFFFF) != 0xFFFFFF)
        attributes += QStringLiteral("bgcolor=%1 ").arg(ColorText(t.BgColor));
    if (t.Width.Value > 0)
        attributes += QStringLiteral("width=\"%1\" ").arg(SizeText(t.Width));
    if (!t.ClassName.isEmpty())
        attributes += QStringLiteral("class=\"%1\" ").arg(t.ClassName.toHtmlEscaped());
    StartTag(QStringLiteral("table"), attributes.trimmed());
    if (!t.Caption.isEmpty())
        Element(QStringLiteral("caption"), t.Caption, false);
    // Set after the table tag so that the next row, a header row included, may carry the column
    // widths.
    m_firstRow = true;
}

QString THtmlDocument::RowAttributes(const THtmlTableRowStyle &s) const
{
    QString attributes;
    if (!s.ClassName.isEmpty())
        attributes += QStringLiteral("class=\"%1\" ").arg(s.ClassName.toHtmlEscaped());
    // HtmlNoColor lies above the 24 bits of a colour, so it cannot be mistaken for one; white is
    // written here, unlike for the table.
    if (s.BgColor != HtmlNoColor)
        attributes += QStringLiteral("bgcolor=\"%1\" ").arg(ColorText(s.BgColor));
    // Indexed by TAlign, so the order must follow the enum. The empty entry only holds the place
    // of taNone.
    static const char *const aligns[] = {"", "left", "center", "right"};
    if (s.Align != THtmlTableRowStyle::taNone)
        attributes += QStringLiteral("align=\"%1\" ").arg(QLatin1String(aligns[s.Align]));
    return attributes;
}

void THtmlDocument::StartRow()
{
    StartTag(QStringLiteral("tr"), RowAttributes(m_rowStyle).trimmed());
}

void THtmlDocument::CellTags(const THtmlTableCellStyle &s, bool header, bool width,
                             QString &start, QString &end) const
{
    QString attributes = RowAttributes(s);
    if (width)
        attributes += QStringLiteral("width=\"%1\" ").arg(SizeText(s.Width));
    attributes = attributes.trimmed();
    const QString name = header ? QStringLiteral("th") : QStringLiteral("td");
    start = QLatin1Char('<') + name
            + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes)
            + QLatin1Char('>');
    // The line break belongs to the end tag, because a cell's start tag, text and end tag share
    // one line.
    end = QStringLiteral("</") + name + QStringLiteral(">\r\n");
}

bool THtmlDocument::AddCell(const QString &text, bool header)
{
    // The start tag is made again only when the cell style changed: most cells of a page
    // share a few.
    const THtmlTableCellStyle &s = m_cellStyle;
    const bool width = m_firstRow && s.Width.Value > 0;
    // Compares everything that CellTags reads. A new field in the cell style must be added here
    // too, or cells would go out with the tags of an earlier style.
    if (!m_cellTagValid || header != m_cellHeader || width != m_cellWidth
        || s.ClassName != m_cellKey.ClassName || s.BgColor != m_cellKey.BgColor
        || s.Align != m_cellKey.Align || s.Width.Value != m_cellKey.Width.Value
        || s.Width.SizeUnit != m_cellKey.Width.SizeUnit) {
        CellTags(s, header, width, m_cellStart, m_cellEnd);
        m_cellKey = s;
        m_cellHeader = header;
        m_cellWidth = width;
        m_cellTagValid = true;
    }
    m_line.resize(0);
    if (Indent)
        m_line += QString(2 * m_open.size(), QLatin1Char(' '));
    m_line += m_cellStart;
    const bool whole = AppendHtmlText(m_line, text);
    m_line += m_cellEnd;
    m_stream->WriteText(m_line);
    return whole;
}

THtmlRowTags
THtmlDocument::DataRowTags(const std::vector<THtmlTableRowStyle::TAlign> &aligns) const
{
    THtmlRowTags tags;
    const QString attributes = RowAttributes(m_rowStyle).trimmed();
    // Call this between rows, when the table is the innermost open element. With html, body and
    // table open the depth is 3: rows get 6 spaces and cells 8, as StartRow and AddCell would give
    // them.
    const QString rowIndent = Indentation(m_open.size());
    tags.RowStart = (rowIndent + QStringLiteral("<tr")
                     + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes)
                     + QStringLiteral(">\r\n"))
                        .toUtf8();
    tags.RowEnd = (rowIndent + QStringLiteral("</tr>\r\n")).toUtf8();
    const QString cellIndent = Indentation(m_open.size() + 1);   // inside the row
    THtmlTableCellStyle style = m_cellStyle;
    QString start, end;
    for (const THtmlTableRowStyle::TAlign align : aligns) {
        style.Align = align;
        CellTags(style, false, false, start, end);
        tags.CellStart.push_back((cellIndent + start).toUtf8());
    }
    // The end tag does not depend on the style. This extra call makes it even when aligns is empty
    // and the loop never ran.
    CellTags(style, false, false, start, end);
    tags.CellEnd = end.toUtf8();
    return tags;
}

void THtmlDocument::EndRow()
{
    EndTag();
    m_firstRow = false;
}
