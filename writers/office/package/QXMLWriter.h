#pragma once

// The streaming XML writer of the office packages: elements are written as they come, with a
// stack of open element names so that a start tag stays open ("pending") until its first
// child or text arrives and an element without content ends as an empty-element tag.
//
// Nothing the writer is given is escaped: names, attribute values and texts go out as they
// are, so every caller escapes its own texts (EscapeXmlText, EscapeXmlString). Output is UTF-8
// without a byte-order mark.
//
// Ownership: the writer does not own its stream. Threads: one writer, one thread.
// Failures: the stream's EWriteError when bytes cannot be written.

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>

class TQuickFileStream;

namespace Office {

/// Names of the open elements, innermost last.
class TNodeStack
{
public:
    void Push(const QString &name) { m_names.append(name); }
    QString Pop() { return m_names.takeLast(); }
    bool IsEmpty() const { return m_names.isEmpty(); }
    int Count() const { return int(m_names.size()); }
    const QString &Top() const { return m_names.constLast(); }

    /// The start tag of the innermost element still lacks its closing ">".
    bool Pending = false;

private:
    QStringList m_names;
};

class TQXMLWriter
{
public:
    explicit TQXMLWriter(TQuickFileStream *stream);
    virtual ~TQXMLWriter();
    TQXMLWriter(const TQXMLWriter &) = delete;
    TQXMLWriter &operator=(const TQXMLWriter &) = delete;

    TQuickFileStream *Stream() const { return m_stream; }
    TNodeStack &NodeStack() { return m_stack; }

    /// "<?xml " + the non-empty ones of version, encoding, standalone (each followed by a
    /// blank) + "?>" and CR LF.
    void WriteDeclaration(const QString &version, const QString &encoding,
                          const QString &standalone);

    // ---- With the element stack ----
    void StartElement(const QString &name);
    void WriteAttribute(const QString &name, const QString &value);
    /// Ends the innermost element: "/>" while its start tag is pending, else "</name>";
    /// with \a lineBreak followed by CR LF.
    void EndElement(bool lineBreak);
    void OpenElement(const QString &name, const QStringList &names, const QStringList &values);
    /// An element with attributes and text; an empty text gives an empty-element tag. Ends
    /// with CR LF.
    void WriteElement(const QString &name, const QStringList &names, const QString &text,
                      const QStringList &values);
    void WriteEmptyElement(const QString &name, const QStringList &names,
                           const QStringList &values);
    void WriteSimpleElement(const QString &name, const QString &text);
    /// Text content of the innermost element (its pending start tag is closed first).
    void WriteText(const QString &text);
    /// Closes a pending start tag, so that raw content may follow.
    void ClosePending();

    // ---- Outside the stack ----
    // (Names may be plain literals: they are written without a QString made of them.)
    void WriteOpenTag(QAnyStringView name, const QString &text, const QStringList &names,
                      const QStringList &values);
    void WriteCloseTag(QAnyStringView name, bool lineBreak);
    void WriteTextElement(QAnyStringView name, const QString &text, const QStringList &names,
                          const QStringList &values);
    void Write(const QString &text);
    void WriteLine(const QString &text);
    /// Bytes that are already UTF-8 (a fast path for generated markup).
    void WriteRaw(const char *data, qsizetype size);
    void WriteRaw(const QByteArray &bytes) { WriteRaw(bytes.constData(), bytes.size()); }
    /// Markup that is already UTF-8, its length counted by the compiler.
    template <qsizetype N>
    void WriteLiteral(const char (&text)[N])
    {
        WriteRaw(text, N - 1);
    }

private:
    void Put(QStringView text);
    void PutAny(QAnyStringView text);
    void PutLatin1(const char *text);
    /// "<" + name, and " " + each name="value" followed by a blank when there are names.
    void PutOpenTag(QAnyStringView name, const QStringList &names, const QStringList &values);

    TQuickFileStream *m_stream;
    TNodeStack m_stack;
};

} // namespace Office
