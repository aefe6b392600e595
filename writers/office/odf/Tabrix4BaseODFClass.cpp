/*
 * Escapes paragraph and attribute texts for OpenDocument XML and writes the fixed parts and tags
 * of the package around them. Convert writes the kind, the meta data and the manifest; after that,
 * a fragment goes through CreatePartFile, CreatePartWriter, WritePart calls and ClosePart. The
 * stream and its writer are members, so one fragment is open at a time. WritePart maps numbers to
 * tags: those up to 30 open or write an element, and an opener's number plus 1000 closes it,
 * except that 108 closes 8. JoinParts builds an entry from closed fragments, and ZipPackage comes
 * last.
 */
#include "writers/office/odf/Tabrix4BaseODFClass.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"
#include "writers/office/package/PackagePartStream.h"
#include "writers/office/package/QXMLWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>

namespace Office {

namespace {

QString L(const char *text) { return QString::fromLatin1(text); }

/// The namespaces of content.xml and styles.xml.
const QStringList &DocumentNamespaceNames()
{
    // Paired by position with DocumentNamespaceValues: both lists hold 21 entries, and a name
    // added or moved here needs the same change there. The last pair is the version attribute, not
    // a namespace.
    static const QStringList names = {
        L("xmlns:office"), L("xmlns:style"), L("xmlns:text"), L("xmlns:table"),
        L("xmlns:draw"), L("xmlns:fo"), L("xmlns:xlink"), L("xmlns:dc"), L("xmlns:meta"),
        L("xmlns:number"), L("xmlns:svg"), L("xmlns:chart"), L("xmlns:dr3d"), L("xmlns:math"),
        L("xmlns:form"), L("xmlns:script"), L("xmlns:dom"), L("xmlns:xforms"), L("xmlns:xsd"),
        L("xmlns:xsi"), L("office:version")};
    return names;
}

const QStringList &DocumentNamespaceValues()
{
    // The office namespace must stay at index 0, since WriteMeta takes it from there for meta.xml.
    static const QStringList values = {
        L("urn:oasis:names:tc:opendocument:xmlns:office:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:style:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:text:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:table:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"),
        L("http://www.w3.org/1999/xlink"), L("http://purl.org/dc/elements/1.1/"),
        L("urn:oasis:names:tc:opendocument:xmlns:meta:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:chart:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"),
        L("http://www.w3.org/1998/Math/MathML"),
        L("urn:oasis:names:tc:opendocument:xmlns:form:1.0"),
        L("urn:oasis:names:tc:opendocument:xmlns:script:1.0"),
        L("http://www.w3.org/2001/xml-events"), L("http://www.w3.org/2002/xforms"),
        L("http://www.w3.org/2001/XMLSchema"), L("http://www.w3.org/2001/XMLSchema-instance"),
        L("1.0")};
    return values;
}

QString MediaType(int kind)
{
    // A kind other than dkText counts as a spreadsheet, dkNone included, which is why Convert
    // rejects dkNone before it asks for the type.
    return kind == TBaseODFFile::dkText ? L("application/vnd.oasis.opendocument.text")
                                        : L("application/vnd.oasis.opendocument.spreadsheet");
}

// Expects a count of at least 1. A text:s without text:c stands for one blank, so the attribute is
// written only for a longer run: three blanks become one element with a text:c of 3.
void AppendBlanks(QString &out, int count)
{
    if (count == 1)
        out += QLatin1String("<text:s/>");
    else
        out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(count);
}

/// The characters below 0x80 that stand for themselves in a paragraph (the blank aside).
constexpr std::array<bool, 0x80> PlainAscii = [] {
    std::array<bool, 0x80> plain{};
    // Starting at 0x21 leaves the control characters and the blank false, so tabs and line breaks
    // fail the plain test, and the blank gets its own rule in IsPlainODFText.
    for (int c = 0x21; c < 0x80; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    return plain;
}();

/// Whether \a text goes into a paragraph as it stands: no markup characters, breaks or
/// characters XML cannot carry, and blanks only alone between two other characters.
bool IsPlainODFText(const QString &text)
{
    const char16_t *const data = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t u = data[k];
        if (u < 0x80) {
            // The tests for the first and last position come before data[k + 1] is read, which
            // keeps the read inside the text. Looking one character ahead is enough, because a run
            // fails at its first blank: "a b" is plain, while "a  b", " a" and "a " are not.
            if (!PlainAscii[u]
                && (u != ' ' || k == 0 || k + 1 == size || data[k + 1] == u' '))
                return false;
        } else if ((u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) {
            // Surrogates take the slow path even in a valid pair, since the pairing is checked
            // only there. 0xFFFE and 0xFFFF are forbidden in XML.
            return false;
        }
    }
    return true;
}

} // namespace

// ---- Escaping ----

QString EscapeODFText(const QString &text, qint64 *dropped)
{
    // Most texts need nothing escaped: no markup characters, breaks or characters XML
    // cannot carry, and blanks only alone between two other characters.
    if (IsPlainODFText(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    qsizetype i = 0;
    // A blank beside one of these ends up next to a tab or line break element, where a reader
    // would not keep it as a plain character.
    auto isBreak = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    while (i < n) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == ' ') {
            // Takes the whole run at once, so that it becomes one element; end stops on the first
            // character after the run, or at n.
            qsizetype end = i;
            while (end < n && text.at(end) == u' ')
                ++end;
            const int count = int(end - i);
            // One blank between two other characters stays a blank; every other blank would
            // be collapsed or dropped by a reader.
            const bool single = count == 1 && i > 0 && end < n && !isBreak(text.at(i - 1))
                                && !isBreak(text.at(end));
            // In "a b" the run has i = 1 and end = 2 and stays a blank. In "a  b" the count is 2,
            // and in "ab " end equals n, so both are written as elements. The tests on i and end
            // also guard the two at() calls.
            if (single)
                out += QLatin1Char(' ');
            else
                AppendBlanks(out, count);
            i = end;
            continue;
        }
        switch (u) {
        case '\t': out += QLatin1String("<text:tab/>"); ++i; continue;
        case '\r':
            // Steps onto the LF of a CR LF pair, so the shared code below writes one line break
            // for the two characters. A lone CR also gives one, and CR CR gives two.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            [[fallthrough]];
        case '\n': out += QLatin1String("<text:line-break/>"); ++i; continue;
        case '&': out += QLatin1String("&amp;"); ++i; continue;
        case '<': out += QLatin1String("&lt;"); ++i; continue;
        case '>': out += QLatin1String("&gt;"); ++i; continue;
        case '"': out += QLatin1String("&quot;"); ++i; continue;
        default: break;
        }
        // Must come before the next test, which drops a surrogate that reaches it: a valid pair is
        // copied whole here, so only unpaired halves are lost.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(i + 1);
            i += 2;
            continue;
        }
        // Counts UTF-16 units that are left out: "a", U+0001, "b" comes out as "ab" and adds 1.
        // The count is added to the caller's value, not reset, so one counter can sum over many
        // texts.
        if (c.isSurrogate() || !IsXmlChar(u)) {
            if (dropped)
                ++*dropped;
            ++i;
            continue;
        }
        // The characters that stand for themselves up to the next blank or one that does
        // not, appended at once.
        qsizetype end = i + 1;
        // The character at i has passed the checks above, so the run holds at least that one and
        // the outer loop always moves on. Blanks stop the run because they need the rule at the
        // top of the loop.
        while (end < n && text.at(end) != u' ' && IsPlainMarkupChar(text.at(end).unicode()))
            ++end;
        out += QStringView(text).sliced(i, end - i);
        i = end;
    }
    return out;
}

// Unlike EscapeODFText, this leaves blanks as they are, makes no elements, which an attribute
// cannot hold, and does not report how many characters were left out.
QString EscapeODFAttribute(const QString &text)
{
    if (IsPlainMarkupText(text))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        case '\t': out += QLatin1String("&#9;"); continue;
        case '\n': out += QLatin1String("&#10;"); continue;
        case '\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            // The increment consumes the low half here, and the loop's own increment then moves
            // past the pair. An unpaired half fails the next test and is left out.
            out += text.at(++i);
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// ---- The package ----

TBaseODFFile::TBaseODFFile() = default;

TBaseODFFile::~TBaseODFFile()
{
    // The writer was made over a raw pointer to the stream, so it has to go first.
    m_writer.reset();
    m_stream.reset();   // before the tree goes with the base
}

// Call this once DocumentKind is set. The manifest written here already names content.xml and
// styles.xml, so the caller has to make both with JoinParts before ZipPackage.
void TBaseODFFile::Convert()
{
    if (FileName().isEmpty())
        throw ETabrixError(L("File name is not defined"));
    // Making the subfolder also makes the folder above it, which the mimetype file below needs.
    if (!QDir().mkpath(TempPath(L("META-INF"))))
        throw ETabrixError(L("Failed to create basic structure"));
    if (DocumentKind == dkNone)
        throw ETabrixError(L("Convert is not defined"));
    {
        QFile mimetype(TempPath(L("mimetype")));
        const QByteArray bytes = MediaType(DocumentKind).toLatin1();
        // The write goes into QFile's buffer, so a full disk may show up only in the flush. The
        // bytes must be the bare media type, with no line end after it.
        if (!mimetype.open(QIODevice::WriteOnly) || mimetype.write(bytes) != bytes.size()
            || !mimetype.flush())
            throw ETabrixError(QStringLiteral("Cannot write '%1': %2")
                                   .arg(mimetype.fileName(), mimetype.errorString()));
    }
    CreatePartFile(L("meta.xml"));
    CreatePartWriter();
    WritePart(1);
    WritePart(2);
    ClosePart();
    CreatePartFile(L("META-INF/manifest.xml"));
    CreatePartWriter();
    WritePart(1);
    // Both numbers lead to WriteManifest, which picks the media type from DocumentKind itself.
    WritePart(DocumentKind == dkText ? 204 : 104);
    ClosePart();
}

// Leaves the object without a writer, so CreatePartWriter has to follow before WritePart. A stream
// that is still open is dropped without a call to Close; use ClosePart first so that a failed last
// write is reported.
void TBaseODFFile::CreatePartFile(const QString &name, bool deflated)
{
    m_writer.reset();
    m_stream.reset();
    // Rows of cells repeat their tags: followed to full length, the matches deflate the part
    // faster into an archive no larger.
    m_stream = deflated ? CreatePartStream(name, 1 << 18, TDeflateEffort::Markup)
                        : std::make_unique<TQuickFileStream>(TempPath(name), 1 << 16);
}

void TBaseODFFile::CreatePartWriter()
{
    // Without a stream no writer is made and no error is raised here; CheckPartFile is the call
    // that turns this state into an exception.
    if (m_stream)
        m_writer = std::make_unique<TQXMLWriter>(m_stream.get());
}

void TBaseODFFile::CheckPartFile()
{
    if (!m_stream || !m_writer)
        throw ETabrixError(L("Could not initialize temporary files"));
}

void TBaseODFFile::FreePartWriter() { m_writer.reset(); }

void TBaseODFFile::ClosePartFile()
{
    // Does nothing without a stream, so a second ClosePart, such as the one in ZipPackage, does no
    // harm. If Close throws, the reset is skipped and the stream stays held.
    if (m_stream) {
        m_stream->Close();
        m_stream.reset();
    }
}

void TBaseODFFile::ClosePart()
{
    FreePartWriter();
    ClosePartFile();
}

void TBaseODFFile::WriteMeta()
{
    TQXMLWriter &w = *m_writer;
    w.WriteOpenTag(L("office:document-meta"), QString(),
                   {L("xmlns:office"), L("xmlns:xlink"), L("xmlns:dc"), L("xmlns:meta"),
                    L("office:version")},
                   {DocumentNamespaceValues().at(0), L("http://www.w3.org/1999/xlink"),
                    L("http://purl.org/dc/elements/1.1/"),
                    L("urn:oasis:names:tc:opendocument:xmlns:meta:1.0"), L("1.0")});
    w.WriteOpenTag(L("office:meta"), QString(), {}, {});
    w.WriteTextElement(L("meta:generator"), QString(), {}, {});
    // ISO 8601, as the format's date-time type asks.
    const QString now = QDateTime::currentDateTime().toString(L("yyyy-MM-ddTHH:mm:ss"));
    // One time value serves both elements, so they cannot differ by a second. It is local time,
    // written without a zone offset.
    w.WriteTextElement(L("meta:creation-date"), now, {}, {});
    w.WriteTextElement(L("dc:date"), now, {}, {});
    w.WriteTextElement(L("dc:language"), L("en-US"), {}, {});
    w.WriteTextElement(L("meta:editing-cycles"), L("0"), {}, {});
    w.WriteTextElement(L("meta:editing-duration"), QString(), {}, {});
    for (int i = 1; i <= 4; ++i)
        w.WriteTextElement(L("meta:user-defined"), QString(), {L("meta:name")},
                           {QStringLiteral("Info %1").arg(i)});
    w.WriteTextElement(L("meta:document-statistic"), QString(), {}, {});
    w.WriteCloseTag(L("office:meta"), true);
    w.WriteCloseTag(L("office:document-meta"), true);
}

void TBaseODFFile::WriteManifest()
{
    TQXMLWriter &w = *m_writer;
    w.WriteOpenTag(L("manifest:manifest"), QString(), {L("xmlns:manifest")},
                   {L("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")});
    // Exactly the parts the package holds, each once.
    const QStringList names = {L("manifest:media-type"), L("manifest:full-path")};
    // The entry for "/" stands for the package as a whole, and its type has to match the content
    // of the mimetype file; both come from MediaType.
    w.WriteTextElement(L("manifest:file-entry"), QString(), names,
                       {MediaType(DocumentKind), L("/")});
    // A fixed list, written before the content exists: a new part of the package must be added
    // here too.
    for (const char *part : {"content.xml", "styles.xml", "meta.xml"})
        w.WriteTextElement(L("manifest:file-entry"), QString(), names, {L("text/xml"), L(part)});
    w.WriteCloseTag(L("manifest:manifest"), true);
}

// Needs a part writer, which is used unchecked. Values come before names in the parameters, the
// reverse of the writer's own order. The text reaches only the elements written whole, closing
// tags ignore all three arguments, and an unknown number writes nothing.
void TBaseODFFile::WritePart(int part, const QString &text, const QStringList &values,
                             const QStringList &names)
{
    TQXMLWriter &w = *m_writer;
    auto open = [&](const char *name) { w.WriteOpenTag(name, QString(), names, values); };
    auto inlineTag = [&](const char *name) { w.WriteTextElement(name, text, names, values); };
    auto close = [&](const char *name) { w.WriteCloseTag(name, true); };
    switch (part) {
    case 1: w.WriteDeclaration(L("1.0"), L("UTF-8"), QString()); break;
    case 2: WriteMeta(); break;
    case 8:
        // The two document roots, 8 and 28, take the shared namespace lists and ignore the
        // caller's names and values.
        w.WriteOpenTag(L("office:document-content"), QString(), DocumentNamespaceNames(),
                       DocumentNamespaceValues());
        break;
    case 9: w.WriteTextElement(L("office:scripts"), QString(), {}, {}); break;
    case 10: open("office:font-face-decls"); break;
    case 11: open("office:automatic-styles"); break;
    case 12: open("office:body"); break;
    case 13: open("office:spreadsheet"); break;
    case 14: open("office:text"); break;
    case 15: open("table:table"); break;
    case 16: open("table:table-row"); break;
    case 17: open("table:table-cell"); break;
    case 18: inlineTag("text:p"); break;
    case 19: inlineTag("table:table-column"); break;
    case 20: inlineTag("style:font-face"); break;
    case 21: open("style:style"); break;
    case 22: inlineTag("style:table-properties"); break;
    case 23: inlineTag("style:table-column-properties"); break;
    case 24: inlineTag("style:table-row-properties"); break;
    case 25: inlineTag("style:table-cell-properties"); break;
    case 26: inlineTag("style:text-properties"); break;
    case 27: open("office:styles"); break;
    case 28:
        w.WriteOpenTag(L("office:document-styles"), QString(), DocumentNamespaceNames(),
                       DocumentNamespaceValues());
        break;
    case 29: inlineTag("style:paragraph-properties"); break;
    case 30: open("table:table-header-rows"); break;
    case 104: case 204: WriteManifest(); break;
    case 108: close("office:document-content"); break;
    // The empty form of the element that 11 and 1011 open and close, so use one or the other in a
    // document.
    case 211: w.WriteTextElement(L("office:automatic-styles"), QString(), {}, {}); break;
    case 1010: close("office:font-face-decls"); break;
    case 1011: close("office:automatic-styles"); break;
    case 1012: close("office:body"); break;
    case 1013: close("office:spreadsheet"); break;
    case 1014: close("office:text"); break;
    case 1015: close("table:table"); break;
    case 1016: close("table:table-row"); break;
    case 1017: close("table:table-cell"); break;
    case 1021: close("style:style"); break;
    case 1027: close("office:styles"); break;
    case 1028: close("office:document-styles"); break;
    case 1030: close("table:table-header-rows"); break;
    default: break;
    }
}

// Set DocumentKind first. Both opening fragments end inside office:font-face-decls, so the
// fragment that follows each must begin with the fonts and close that element with 1010.
void TBaseODFFile::WriteFirstAndLastParts()
{
    CreatePartFile(L("first.xml"));
    CreatePartWriter();
    for (int part : {1, 8, 9, 10})
        WritePart(part);
    ClosePart();
    CreatePartFile(L("firstSt.xml"));
    CreatePartWriter();
    for (int part : {1, 28, 10})
        WritePart(part);
    ClosePart();
    CreatePartFile(L("last.xml"));
    CreatePartWriter();
    // Closes from the innermost element outwards. The body and the text or spreadsheet element are
    // not opened in first.xml, so a fragment between the two has to do that with 12 and 14 or 13.
    for (int part : {DocumentKind == dkText ? 1014 : 1013, 1012, 108})
        WritePart(part);
    ClosePart();
}

void TBaseODFFile::JoinParts(const QString &name, const QStringList &fragments)
{
    // All fragments are checked before the entry is composed, so a missing one fails before any
    // joining. Their order in the list is the order in the document. Close the last fragment
    // before calling this.
    for (const QString &fragment : fragments)
        if (!QFile::exists(TempPath(fragment)))
            throw ETabrixError(L("Temporary file not found"));
    ComposeEntry(name, fragments);
}

void TBaseODFFile::ZipPackage()
{
    ClosePart();
    // The first list fixes the leading entries, with mimetype ahead of the manifest; the second
    // names the one that is stored uncompressed.
    ZipFolder({L("mimetype"), L("META-INF/manifest.xml")}, {L("mimetype")});
}

} // namespace Office
