#pragma once

// The small XML dialect of the settings storage: a declaration line, one root element, nested
// elements for keys and elements with text for values, no attributes. The writer emits it line
// by line; the reader parses it into a tree of TXMLNode that the storage walks by name.
//
// Text escaping (shared with the XML export writer):
//  - "&", "<" and ">" become "&amp;", "&lt;" and "&gt;";
//  - characters XML 1.0 forbids (controls other than TAB, LF, CR; U+FFFE, U+FFFF; unpaired
//    surrogates) are written as "_xHHHH_" (their UTF-16 code in four upper-case hex digits),
//    the convention office documents use; a literal text that already looks like such an escape
//    gets its "_" written as "_x005F_", so every text reads back exactly as it was written.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

/// A structural error of the storage XML; Line and Column are 1-based, -1 when unknown.
class EXMLReaderException : public Exception
{
public:
    EXMLReaderException(const QString &message, const QString &text = QString(), int line = -1,
                        int column = -1);
    const QString &Text() const { return m_text; }
    int Line() const { return m_line; }
    int Column() const { return m_column; }

private:
    QString m_text;
    int m_line;
    int m_column;
};

/// "Wrong char "%s" in line %d at position %d."
class EXMLReaderWrongChar : public EXMLReaderException
{
public:
    EXMLReaderWrongChar(const QString &ch, int line, int column);
};

/// "Wrong element "%s" in line %d at position %d."
class EXMLReaderWrongElement : public EXMLReaderException
{
public:
    EXMLReaderWrongElement(const QString &element, int line, int column);
};

/// The input ends before its root element is closed: a cut-off file is never loaded half.
class EXMLReaderTruncated : public EXMLReaderException
{
public:
    explicit EXMLReaderTruncated(const QString &sourceName);
};

/// Elements nest deeper than MaxXmlNesting: refused before the tree grows, so neither the
/// parse nor the walks and frees over the tree can run out of stack.
class EXMLReaderTooDeep : public EXMLReaderException
{
public:
    EXMLReaderTooDeep(const QString &sourceName, int line);
};

/// How deep the elements of any XML the system reads may nest below its root element. The
/// deepest file the system writes (a project with its objects and fields) nests fewer than
/// ten levels.
constexpr int MaxXmlNesting = 256;

/// Raises EXMLReaderTooDeep when the elements of \a text nest deeper than MaxXmlNesting below
/// its root (for XML read by a DOM, whose parse and free are recursive); anything else wrong
/// with the text is left to the reader that follows.
void CheckXmlNesting(const QString &text, const QString &sourceName);

/// The bytes do not match the encoding the file declares (UTF-8 when it declares none), or
/// the declared encoding is unknown: the file is not loaded, so no character is changed.
class EXMLReaderEncoding : public EXMLReaderException
{
public:
    EXMLReaderEncoding(const QString &sourceName, const QString &encoding, qsizetype offset);
    explicit EXMLReaderEncoding(const QString &sourceName, const QString &encoding);
};

/// The text of storage XML bytes in the encoding they declare: a byte-order mark (UTF-8,
/// UTF-16) wins, else the declaration's encoding="..." (any name iconv knows, such as
/// "windows-1252" of files saved by older versions), else UTF-8. Raises EXMLReaderEncoding
/// for bytes that are not valid text of that encoding and for an unknown encoding.
QString DecodeXmlBytes(const QByteArray &bytes, const QString &sourceName);

// ---------------------------------------------------------------------------------------------
// Text helpers

/// Element text: "&", "<", ">" as entities; forbidden characters as "_xHHHH_" (see above).
QString EscapeXmlText(const QString &text);
/// Attribute value: as EscapeXmlText, and also '"' as "&quot;" and TAB/LF/CR as character
/// references, which survive attribute-value normalisation of outside readers.
QString EscapeXmlAttribute(const QString &text);
/// Only the "_xHHHH_" part of EscapeXmlText, for XML layers that escape markup characters
/// themselves (a DOM): forbidden characters, and a "_" that would read back as an escape.
QString EscapeXmlCharCodes(const QString &text);
/// Reverses EscapeXmlCharCodes.
QString UnescapeXmlCharCodes(const QString &text);
/// Reverses EscapeXmlText: the five predefined entities ("&amp;", "&lt;", "&gt;", "&quot;",
/// "&apos;"), character references ("&#10;", "&#x41;") of characters XML allows, and
/// "_xHHHH_"; any other "&" sequence stays as it is.
QString UnescapeXmlText(const QString &text);
/// Turns any text into a valid XML element name: a leading "_" when the text would start with
/// a character that may not begin a name, every character that may not appear in a name as
/// "_xHH_" (two hex digits, four above 0xFF); a blank becomes "_x20_".
QString EncodeXmlName(const QString &text);

// ---------------------------------------------------------------------------------------------
// Key tree

/// One element of the parsed file. Owns its children; lookups by name ignore case and the
/// first child of a name wins. A tree is freed without recursion.
class TXMLNode
{
public:
    TXMLNode(const QString &name, TXMLNode *parent);
    ~TXMLNode();
    TXMLNode(const TXMLNode &) = delete;
    TXMLNode &operator=(const TXMLNode &) = delete;

    QString Name;
    QString Value;
    bool HasValue = false;
    TXMLNode *Parent() const { return m_parent; }

    TXMLNode *AddChild(const QString &name);
    TXMLNode *FindChild(const QString &name) const;
    int ChildCount() const { return int(m_children.size()); }
    TXMLNode *Child(int index) const { return m_children.at(index).get(); }
    void ClearChildren();

private:
    TXMLNode *m_parent;
    std::vector<std::unique_ptr<TXMLNode>> m_children;
};

/// Parses the storage XML from a stream into a key tree and lets the storage walk it.
/// Raises EXMLReaderWrongChar / EXMLReaderWrongElement on structural errors and
/// EXMLReaderTruncated when the input ends before the root element is closed,
/// EXMLReaderEncoding when its bytes do not match their declared encoding.
class TXMLReader
{
public:
    explicit TXMLReader(QIODevice *stream);
    ~TXMLReader();

    QString RootName = QStringLiteral("Root");
    /// Name used in messages (the file name when the stream is a file).
    QString SourceName;

    void Parse();
    TXMLNode *Root() const { return m_root.get(); }
    TXMLNode *CurrentNode() const { return m_current; }

    bool EnterKey(const QString &name);
    void LeaveKey();
    /// The child's text and whether it had none; false (and empty text) when there is no child.
    bool ReadValue(const QString &name, QString &text, bool &noText) const;
    /// The top-level value of that name (for hooks that look ahead before loading).
    bool ReadTopValue(const QString &name, QString &text) const;

private:
    QIODevice *m_stream;
    std::unique_ptr<TXMLNode> m_root;
    TXMLNode *m_current = nullptr;
};

/// Writes the storage XML: UTF-8, no byte-order mark, CR LF line ends, two blanks of
/// indentation per open element. Raises only the stream's write errors (EXMLWriteError).
class TXMLWriter
{
public:
    explicit TXMLWriter(QIODevice *stream);

    QString RootName = QStringLiteral("Root");
    bool Indent = true;

    void Start();
    void BeginKey(const QString &name);
    void EndKey();
    void WriteValue(const QString &name, const QString &text);
    void Finish();
    int OpenCount() const { return int(m_open.size()); }

private:
    void WriteLine(const QString &line, int level);

    QIODevice *m_stream;
    QStringList m_open;
};

TW_DECLARE_EXCEPTION(EXMLWriteError, Exception)

/// Growing byte buffer for writers that assemble text piecewise.
class TStringBuilder
{
public:
    explicit TStringBuilder(int initialCapacity = 1024);
    void Clear();
    void Append(const char *bytes, int count);
    void AppendString(const QString &text);
    int Length() const { return int(m_buffer.size()); }
    QByteArray GetText() const { return m_buffer; }

private:
    int m_initialCapacity;
    QByteArray m_buffer;
};

/// Indenting builder of elements with attributes (the XML schema writer uses it): an element
/// without content ends in "/>", one with content gets its end tag on a line of its own.
class TXMLStringBuilder
{
public:
    explicit TXMLStringBuilder(int indentWidth = 4);

    void BeginElement(const QString &name);
    void AddAttribute(const QString &name, const QString &value);
    void AddLine(const QString &text);
    void AddBuilder(const TXMLStringBuilder &other);
    void EndElement();
    void EndAll();
    QString GetText();
    const QStringList &Lines() const { return m_lines; }

private:
    struct TOpenElement
    {
        QString Name;
        bool HasContent = false;
    };
    void FinishPendingTag();
    QString IndentText(int level) const;

    QStringList m_lines;
    QList<TOpenElement> m_open;
    QString m_pendingTag;
    bool m_hasPending = false;
    int m_indentWidth;
};
