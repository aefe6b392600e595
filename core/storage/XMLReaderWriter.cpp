#include "core/storage/XMLReaderWriter.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <iconv.h>

namespace {

bool IsXmlChar(char16_t c)
{
    // Surrogates are judged in pairs by the callers; here only the BMP rules.
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c != 0xFFFE && c != 0xFFFF;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

/// Code of an "_xHHHH_" sequence starting at \a pos, or -1.
int EscapedCodeAt(const QString &text, qsizetype pos)
{
    if (pos + 7 > text.size() || text[pos] != u'_' || text[pos + 1] != u'x'
        || text[pos + 6] != u'_')
        return -1;
    int code = 0;
    for (int i = 2; i < 6; ++i) {
        const int h = HexValue(text[pos + i]);
        if (h < 0)
            return -1;
        code = code * 16 + h;
    }
    return code;
}

QString CodeEscape(char16_t code)
{
    return QStringLiteral("_x%1_").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper().replace(
        QLatin1String("_X"), QLatin1String("_x"));
}

QString EscapeImpl(const QString &text, bool attribute, bool markup = true)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
            continue;
        }
        if (c == u'_') {
            // A literal that would read back as an escape keeps its "_" escaped.
            out += EscapedCodeAt(text, i) >= 0 ? CodeEscape(c) : QString(QChar(c));
            continue;
        }
        if (markup) {
            if (c == u'&') { out += QLatin1String("&amp;"); continue; }
            if (c == u'<') { out += QLatin1String("&lt;"); continue; }
            if (c == u'>') { out += QLatin1String("&gt;"); continue; }
        }
        if (attribute) {
            if (c == u'"') { out += QLatin1String("&quot;"); continue; }
            if (c == 0x9) { out += QLatin1String("&#9;"); continue; }
            if (c == 0xA) { out += QLatin1String("&#10;"); continue; }
            if (c == 0xD) { out += QLatin1String("&#13;"); continue; }
        }
        if (!IsXmlChar(c) || QChar::isSurrogate(c))
            out += CodeEscape(c);
        else
            out += QChar(c);
    }
    return out;
}

bool IsNameStartChar(uint c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z')
        || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
        || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

/// Decodes the entity or character reference at text[pos] ("&amp;", "&#10;", "&#x41;", ...)
/// onto \a out and returns its length; 0 when none starts there (or a character reference
/// names no character XML allows), and \a out is left as it was.
qsizetype DecodeReferenceAt(const QString &text, qsizetype pos, QString &out)
{
    const qsizetype end = text.indexOf(u';', pos + 1);
    if (end < 0 || end - pos > 12)
        return 0;
    const QStringView name = QStringView(text).sliced(pos + 1, end - pos - 1);
    struct TEntity { const char *Name; char16_t Char; };
    static const TEntity entities[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
    for (const TEntity &entity : entities) {
        if (name == QLatin1String(entity.Name)) {
            out += QChar(entity.Char);
            return end - pos + 1;
        }
    }
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    const bool hex = name[1] == u'x';
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    char32_t code = 0;
    for (const QChar d : digits) {
        const int v = hex ? HexValue(d) : (d >= u'0' && d <= u'9' ? d.unicode() - u'0' : -1);
        if (v < 0)
            return 0;
        code = code * (hex ? 16 : 10) + char32_t(v);
        if (code > 0x10FFFF)
            return 0;
    }
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD
        || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD)
        || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed)
        return 0;
    out += QString::fromUcs4(&code, 1);
    return end - pos + 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions

EXMLReaderException::EXMLReaderException(const QString &message, const QString &text, int line,
                                         int column)
    : Exception(message), m_text(text), m_line(line), m_column(column)
{
}

EXMLReaderWrongChar::EXMLReaderWrongChar(const QString &ch, int line, int column)
    : EXMLReaderException(QStringLiteral("Wrong char \"%1\" in line %2 at position %3.")
                              .arg(ch).arg(line).arg(column),
                          ch, line, column)
{
}

EXMLReaderWrongElement::EXMLReaderWrongElement(const QString &element, int line, int column)
    : EXMLReaderException(QStringLiteral("Wrong element \"%1\" in line %2 at position %3.")
                              .arg(element.size() > 80 ? element.left(80) + QStringLiteral("...")
                                                       : element)
                              .arg(line).arg(column),
                          element, line, column)
{
}

EXMLReaderEncoding::EXMLReaderEncoding(const QString &sourceName, const QString &encoding,
                                       qsizetype offset)
    : EXMLReaderException(QStringLiteral("The file \"%1\" is not valid %2 text (byte %3); it "
                                         "was not loaded.")
                              .arg(sourceName, encoding)
                              .arg(offset),
                          sourceName)
{
}

EXMLReaderEncoding::EXMLReaderEncoding(const QString &sourceName, const QString &encoding)
    : EXMLReaderException(QStringLiteral("The file \"%1\" declares the unknown encoding \"%2\"; "
                                         "it was not loaded.")
                              .arg(sourceName, encoding),
                          sourceName)
{
}

namespace {

/// The encoding="..." of an XML declaration at the start of \a bytes; empty when none.
QString DeclaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return QString();
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray decl = bytes.left(end < 0 ? 0 : end);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return QString();
    qsizetype i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '='))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return QString();
    const qsizetype close = decl.indexOf(decl[i], i + 1);
    return close < 0 ? QString() : QString::fromLatin1(decl.mid(i + 1, close - i - 1));
}

QString DecodeWithIconv(const QByteArray &bytes, const QString &encoding,
                        const QString &sourceName)
{
    iconv_t cd = iconv_open("UTF-8", encoding.toLatin1().constData());
    if (cd == iconv_t(-1))
        throw EXMLReaderEncoding(sourceName, encoding);
    QByteArray out(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *o = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        throw EXMLReaderEncoding(sourceName, encoding, in - bytes.constData());
    out.truncate(o - out.data());
    return QString::fromUtf8(out);
}

/// Offset of the first byte that starts no valid UTF-8 sequence (overlong forms, surrogates
/// and values past U+10FFFF included); -1 when all are valid.
qsizetype InvalidUtf8Offset(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int more = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + more >= n)
            return i;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const char32_t min = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

QString DecodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes,
                       const QString &sourceName)
{
    if (encoding == QStringConverter::Utf8) {
        const qsizetype bad = InvalidUtf8Offset(bytes);
        if (bad >= 0)
            throw EXMLReaderEncoding(sourceName, QStringLiteral("UTF-8"), bad);
        return QString::fromUtf8(bytes);
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.size() % 2 != 0)
        throw EXMLReaderEncoding(sourceName, QString::fromLatin1(decoder.name()),
                                 bytes.size() - bytes.size() % 2);
    return text;
}

} // namespace

QString DecodeXmlBytes(const QByteArray &bytes, const QString &sourceName)
{
    struct TBom { const char *Bytes; int Size; QStringConverter::Encoding Encoding; };
    const TBom boms[] = {{"\xEF\xBB\xBF", 3, QStringConverter::Utf8},
                         {"\xFF\xFE", 2, QStringConverter::Utf16LE},
                         {"\xFE\xFF", 2, QStringConverter::Utf16BE}};
    for (const TBom &bom : boms) {
        if (bytes.startsWith(QByteArrayView(bom.Bytes, bom.Size))) {
            return DecodeStrictly(bom.Encoding, QByteArrayView(bytes).sliced(bom.Size),
                                  sourceName);
        }
    }
    const QString declared = DeclaredEncoding(bytes);
    const QString normal = declared.toLower().remove(u'-').remove(u'_');
    if (declared.isEmpty() || normal == QLatin1String("utf8")) {
        return DecodeStrictly(QStringConverter::Utf8, bytes, sourceName);
    }
    // The declaration was read as single bytes: text of two or four bytes a character would
    // not have shown it so, whatever the declaration says.
    if (normal.startsWith(QLatin1String("utf16")) || normal.startsWith(QLatin1String("utf32"))
        || normal.startsWith(QLatin1String("ucs")))
        throw EXMLReaderException(
            QStringLiteral("The file \"%1\" declares the encoding \"%2\", but its text is in "
                           "a single-byte encoding such as UTF-8; it was not loaded.")
                .arg(sourceName, declared),
            sourceName);
    return DecodeWithIconv(bytes, declared, sourceName);
}

EXMLReaderTooDeep::EXMLReaderTooDeep(const QString &sourceName, int line)
    : EXMLReaderException(QStringLiteral("The XML of \"%1\" nests elements deeper than %2 "
                                         "levels (line %3); it was not loaded.")
                              .arg(sourceName)
                              .arg(MaxXmlNesting)
                              .arg(line),
                          sourceName, line)
{
}

void CheckXmlNesting(const QString &text, const QString &sourceName)
{
    // The stream reader keeps its open elements on the heap: any depth is safe to scan.
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root element itself is not counted, as in the storage reader.
            if (++depth > MaxXmlNesting + 1)
                throw EXMLReaderTooDeep(sourceName, int(reader.lineNumber()));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

EXMLReaderTruncated::EXMLReaderTruncated(const QString &sourceName)
    : EXMLReaderException(
          QStringLiteral("The file \"%1\" ends before its root element is closed; it was not "
                         "loaded.").arg(sourceName),
          sourceName)
{
}

// ---------------------------------------------------------------------------------------------
// Text helpers

QString EscapeXmlText(const QString &text) { return EscapeImpl(text, false); }

QString EscapeXmlAttribute(const QString &text) { return EscapeImpl(text, true); }

QString EscapeXmlCharCodes(const QString &text) { return EscapeImpl(text, false, false); }

QString UnescapeXmlCharCodes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = EscapedCodeAt(text, i);
        if (code >= 0) {
            out += QChar(char16_t(code));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString UnescapeXmlText(const QString &text)
{
    if (!text.contains(u'&') && !text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            const qsizetype length = DecodeReferenceAt(text, i, out);
            if (length > 0) {
                i += length - 1;
                continue;
            }
        } else if (c == u'_') {
            const int code = EscapedCodeAt(text, i);
            if (code >= 0) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString EncodeXmlName(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QList<uint> codes = text.toUcs4();
    QString out;
    // A first character that is a name character but may not start a name (a digit, "-", ".")
    // gets a "_" in front; any other invalid first character is encoded and so starts with "_".
    if (!IsNameStartChar(codes.first()) && IsNameChar(codes.first()))
        out += u'_';
    for (uint c : codes) {
        if (IsNameChar(c))
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        else
            out += QStringLiteral("_x%1_").arg(c, c > 0xFF ? 4 : 2, 16, QLatin1Char('0'))
                       .toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Key tree

TXMLNode::TXMLNode(const QString &name, TXMLNode *parent) : Name(name), m_parent(parent) {}

TXMLNode::~TXMLNode() { ClearChildren(); }

void TXMLNode::ClearChildren()
{
    // Children are taken apart level by level on a list, so a deep tree costs no stack.
    std::vector<std::unique_ptr<TXMLNode>> pending = std::move(m_children);
    m_children.clear();
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

TXMLNode *TXMLNode::AddChild(const QString &name)
{
    m_children.push_back(std::make_unique<TXMLNode>(name, this));
    return m_children.back().get();
}

TXMLNode *TXMLNode::FindChild(const QString &name) const
{
    for (const auto &child : m_children) {
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reader

TXMLReader::TXMLReader(QIODevice *stream)
    : m_stream(stream), m_root(std::make_unique<TXMLNode>(QStringLiteral("Root"), nullptr))
{
    if (auto *file = qobject_cast<QFileDevice *>(stream))
        SourceName = file->fileName();
}

TXMLReader::~TXMLReader() = default;

void TXMLReader::Parse()
{
    const QString text = DecodeXmlBytes(
        m_stream->readAll(), SourceName.isEmpty() ? QStringLiteral("(stream)") : SourceName);
    m_root->Name = RootName;
    m_root->ClearChildren();
    m_current = m_root.get();

    const qsizetype n = text.size();
    qsizetype pos = 0;
    int line = 1;
    int column = 1;
    auto advanceTo = [&](qsizetype target) {
        for (; pos < target; ++pos) {
            if (text[pos] == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };

    bool rootSeen = false;
    bool rootClosed = false;
    TXMLNode *building = m_root.get();
    int depth = 0;   // elements open inside the root
    while (!rootClosed) {
        qsizetype p = pos;
        while (p < n && text[p].unicode() <= 32)
            ++p;
        advanceTo(p);
        if (pos >= n)
            break;
        if (text[pos] != u'<')
            throw EXMLReaderWrongChar(QString(text[pos]), line, column);
        const qsizetype close = text.indexOf(u'>', pos + 1);
        if (close < 0)
            break;
        const QString tag = text.mid(pos + 1, close - pos - 1);
        advanceTo(close + 1);
        if (tag.isEmpty())
            throw EXMLReaderWrongElement(QStringLiteral("<>"), -1, -1);

        if (!rootSeen) {
            if (tag.startsWith(QLatin1String("!DOCTYPE"), Qt::CaseInsensitive))
                throw EXMLReaderException(
                    QStringLiteral("The file \"%1\" holds a document type declaration "
                                   "(<!DOCTYPE ...>), which these files never have; it was not "
                                   "loaded.")
                        .arg(SourceName.isEmpty() ? QStringLiteral("(stream)") : SourceName),
                    tag.left(40), line);
            // The declaration, comments and any other prologue tag are skipped.
            rootSeen = tag.compare(RootName, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (tag.startsWith(u'/')) {
            const QString name = tag.mid(1);
            if (name.compare(RootName, Qt::CaseInsensitive) == 0) {
                rootClosed = true;
                break;
            }
            if (building == m_root.get()
                || building->Name.compare(name, Qt::CaseInsensitive) != 0)
                throw EXMLReaderWrongElement(name, -1, -1);
            building = building->Parent();
            --depth;
            continue;
        }
        if (++depth > MaxXmlNesting) {
            m_root->ClearChildren();
            throw EXMLReaderTooDeep(SourceName.isEmpty() ? QStringLiteral("(stream)") : SourceName,
                                    line);
        }
        TXMLNode *node = building->AddChild(tag);
        if (pos < n && text[pos] != u'<') {
            const qsizetype next = text.indexOf(u'<', pos);
            if (next < 0)
                break;
            node->Value = UnescapeXmlText(text.mid(pos, next - pos));
            node->HasValue = true;
            advanceTo(next);
        }
        building = node;
    }
    if (!rootClosed) {
        m_root->ClearChildren();
        throw EXMLReaderTruncated(SourceName.isEmpty() ? QStringLiteral("(stream)") : SourceName);
    }
}

bool TXMLReader::EnterKey(const QString &name)
{
    if (!m_current)
        return false;
    TXMLNode *child = m_current->FindChild(name);
    if (!child)
        return false;
    m_current = child;
    return true;
}

void TXMLReader::LeaveKey()
{
    if (!m_current || !m_current->Parent())
        throw EXMLReaderException(QStringLiteral("Internal error: Can't close node!"));
    m_current = m_current->Parent();
}

bool TXMLReader::ReadValue(const QString &name, QString &text, bool &noText) const
{
    if (!m_current)
        throw EXMLReaderException(QStringLiteral("Internal error: FCurrentOpenedNode is nil!!!"));
    text.clear();
    noText = true;
    const TXMLNode *child = m_current->FindChild(name);
    if (!child)
        return false;
    text = child->Value;
    noText = !child->HasValue;
    return true;
}

bool TXMLReader::ReadTopValue(const QString &name, QString &text) const
{
    const TXMLNode *child = m_root->FindChild(name);
    if (!child)
        return false;
    text = child->Value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer

TXMLWriter::TXMLWriter(QIODevice *stream) : m_stream(stream) {}

void TXMLWriter::WriteLine(const QString &line, int level)
{
    QByteArray bytes;
    if (Indent)
        bytes.fill(' ', 2 * level);
    bytes += line.toUtf8();
    bytes += "\r\n";
    if (m_stream->write(bytes) != bytes.size())
        throw EXMLWriteError(QStringLiteral("Cannot write the XML file: %1")
                                 .arg(m_stream->errorString()));
}

void TXMLWriter::Start()
{
    WriteLine(QStringLiteral("<?xml version=\"1.0\" standalone =\"yes\"?>"), 0);
    BeginKey(RootName);
}

void TXMLWriter::BeginKey(const QString &name)
{
    WriteLine(QLatin1Char('<') + name + QLatin1Char('>'), int(m_open.size()));
    m_open.append(name);
}

void TXMLWriter::EndKey()
{
    if (m_open.isEmpty())
        return;
    const QString name = m_open.takeLast();
    WriteLine(QLatin1String("</") + name + QLatin1Char('>'), int(m_open.size()));
}

void TXMLWriter::WriteValue(const QString &name, const QString &text)
{
    WriteLine(QLatin1Char('<') + name + QLatin1Char('>') + EscapeXmlText(text)
                  + QLatin1String("</") + name + QLatin1Char('>'),
              int(m_open.size()));
}

void TXMLWriter::Finish()
{
    while (!m_open.isEmpty())
        EndKey();
}

// ---------------------------------------------------------------------------------------------
// TStringBuilder (QByteArray grows geometrically, which is what the buffer needs)

TStringBuilder::TStringBuilder(int initialCapacity) : m_initialCapacity(initialCapacity)
{
    m_buffer.reserve(initialCapacity);
}

void TStringBuilder::Clear()
{
    m_buffer = QByteArray();
    m_buffer.reserve(m_initialCapacity);
}

void TStringBuilder::Append(const char *bytes, int count)
{
    if (count > 0)
        m_buffer.append(bytes, count);
}

void TStringBuilder::AppendString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Append(utf8.constData(), int(utf8.size()));
}

// ---------------------------------------------------------------------------------------------
// TXMLStringBuilder

TXMLStringBuilder::TXMLStringBuilder(int indentWidth) : m_indentWidth(indentWidth) {}

QString TXMLStringBuilder::IndentText(int level) const
{
    return QString(m_indentWidth * level, QLatin1Char(' '));
}

void TXMLStringBuilder::FinishPendingTag()
{
    if (!m_hasPending)
        return;
    m_lines.append(m_pendingTag + QLatin1Char('>'));
    m_pendingTag.clear();
    m_hasPending = false;
}

void TXMLStringBuilder::BeginElement(const QString &name)
{
    FinishPendingTag();
    m_pendingTag = IndentText(int(m_open.size())) + QLatin1Char('<') + name;
    m_hasPending = true;
    if (!m_open.isEmpty())
        m_open.last().HasContent = true;
    m_open.append({name, false});
}

void TXMLStringBuilder::AddAttribute(const QString &name, const QString &value)
{
    m_pendingTag += QLatin1Char(' ') + name + QLatin1String("=\"") + EscapeXmlAttribute(value)
        + QLatin1Char('"');
}

void TXMLStringBuilder::AddLine(const QString &text) { m_lines.append(text); }

void TXMLStringBuilder::AddBuilder(const TXMLStringBuilder &other)
{
    FinishPendingTag();
    const QString prefix = IndentText(int(m_open.size()));
    for (const QString &line : other.m_lines)
        m_lines.append(prefix + line);
    // Inserted lines are content: the element must get its own end tag, not "/>" again.
    if (!other.m_lines.isEmpty() && !m_open.isEmpty())
        m_open.last().HasContent = true;
}

void TXMLStringBuilder::EndElement()
{
    if (m_open.isEmpty())
        return;
    const TOpenElement element = m_open.takeLast();
    if (element.HasContent) {
        FinishPendingTag();
        m_lines.append(IndentText(int(m_open.size())) + QLatin1String("</") + element.Name
                       + QLatin1Char('>'));
    } else if (m_hasPending) {
        m_lines.append(m_pendingTag + QLatin1String("/>"));
        m_pendingTag.clear();
        m_hasPending = false;
    } else {
        m_lines.append(IndentText(int(m_open.size())) + QLatin1Char('<') + element.Name
                       + QLatin1String("/>"));
    }
}

void TXMLStringBuilder::EndAll()
{
    while (!m_open.isEmpty())
        EndElement();
}

QString TXMLStringBuilder::GetText()
{
    EndAll();
    return m_lines.join(QLatin1String("\r\n"));
}
