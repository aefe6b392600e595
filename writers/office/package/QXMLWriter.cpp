/*
 * Turns element names, attributes and texts into UTF-8 markup and passes it to the stream piece by
 * piece, without building a document in memory. One group of methods keeps a stack of open names
 * plus one pending flag, which lets an element's end decide between an empty-element tag and a
 * closing tag. The other group, from PutOpenTag on, writes tags straight out and neither reads nor
 * changes the stack. Callers mixing the two call ClosePending first, or the new markup lands
 * inside an unfinished start tag.
 */
#include "writers/office/package/QXMLWriter.h"

#include "core/writers/QuickFileStream.h"

#include <cstring>
#include <type_traits>

namespace Office {

TQXMLWriter::TQXMLWriter(TQuickFileStream *stream) : m_stream(stream) {}

TQXMLWriter::~TQXMLWriter() = default;

void TQXMLWriter::Put(QStringView text) { m_stream->WriteText(text); }

void TQXMLWriter::PutAny(QAnyStringView text)
{
    // UTF-8 views go to the stream as they are and UTF-16 views through Put. Latin-1 is widened to
    // a QString first, because its bytes from 0x80 up are not valid UTF-8.
    text.visit([this](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView>)
            Put(view);
        else if constexpr (std::is_same_v<View, QUtf8StringView>)
            m_stream->Write(view.data(), view.size());
        else
            Put(QStringView(QString(view)));   // Latin-1
    });
}

// Copies the bytes unconverted, so the text must be plain ASCII, where Latin-1 and UTF-8 agree.
void TQXMLWriter::PutLatin1(const char *text) { m_stream->Write(text, qint64(std::strlen(text))); }

void TQXMLWriter::WriteDeclaration(const QString &version, const QString &encoding,
                                   const QString &standalone)
{
    QString line = QStringLiteral("<?xml ");
    const QString *values[] = {&version, &encoding, &standalone};
    const char *const names[] = {"version", "encoding", "standalone"};
    // Version "1.0", encoding "UTF-8" and an empty standalone give <?xml version="1.0"
    // encoding="UTF-8" ?>, with the blank after the last value kept.
    for (int i = 0; i < 3; ++i)
        if (!values[i]->isEmpty())
            line += QLatin1String(names[i]) + QLatin1String("=\"") + *values[i]
                    + QLatin1String("\" ");
    line += QLatin1String("?>\r\n");
    Put(line);
}

void TQXMLWriter::StartElement(const QString &name)
{
    // The first child closes its parent's start tag; later siblings find the flag already cleared
    // by EndElement.
    if (!m_stack.IsEmpty() && m_stack.Pending)
        PutLatin1(">");
    PutLatin1("<");
    Put(name);
    m_stack.Push(name);
    m_stack.Pending = true;
}

void TQXMLWriter::WriteAttribute(const QString &name, const QString &value)
{
    // Valid only between StartElement and the first text or child, while the start tag is still
    // open; the state is not checked here.
    PutLatin1(" ");
    Put(name);
    PutLatin1("=\"");
    Put(value);
    PutLatin1("\"");
}

void TQXMLWriter::EndElement(bool lineBreak)
{
    Q_ASSERT(!m_stack.IsEmpty());
    const bool pending = m_stack.Pending;
    const QString name = m_stack.Pop();
    // The flag now speaks for the parent, whose start tag was closed when this child began, so it
    // must be false.
    m_stack.Pending = false;
    if (pending) {
        PutLatin1("/>");
    } else {
        PutLatin1("</");
        Put(name);
        PutLatin1(">");
    }
    if (lineBreak)
        PutLatin1("\r\n");
}

void TQXMLWriter::OpenElement(const QString &name, const QStringList &names,
                              const QStringList &values)
{
    StartElement(name);
    // The shorter list sets the number of attributes; surplus names or values are dropped.
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        WriteAttribute(names.at(i), values.at(i));
}

void TQXMLWriter::WriteElement(const QString &name, const QStringList &names,
                               const QString &text, const QStringList &values)
{
    OpenElement(name, names, values);
    // With an empty text the tag stays pending, so EndElement writes "/>"; with text "x", element
    // "a" becomes <a>x</a>.
    if (!text.isEmpty()) {
        m_stack.Pending = false;
        PutLatin1(">");
        Put(text);
    }
    EndElement(true);
}

void TQXMLWriter::WriteEmptyElement(const QString &name, const QStringList &names,
                                    const QStringList &values)
{
    OpenElement(name, names, values);
    EndElement(true);
}

void TQXMLWriter::WriteSimpleElement(const QString &name, const QString &text)
{
    WriteElement(name, {}, text, {});
}

void TQXMLWriter::ClosePending()
{
    if (!m_stack.IsEmpty() && m_stack.Pending) {
        PutLatin1(">");
        m_stack.Pending = false;
    }
}

void TQXMLWriter::WriteText(const QString &text)
{
    ClosePending();
    Put(text);
}

void TQXMLWriter::PutOpenTag(QAnyStringView name, const QStringList &names,
                             const QStringList &values)
{
    // Piece by piece into the stream: no text is put together first.
    PutLatin1("<");
    PutAny(name);
    if (names.isEmpty())
        return;
    // Name "c" with r="A1" gives <c r="A1" and a trailing blank; the caller adds ">" or "/>" to
    // finish the tag.
    PutLatin1(" ");
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        Put(names.at(i));
        PutLatin1("=\"");
        Put(values.at(i));
        PutLatin1("\" ");
    }
}

void TQXMLWriter::WriteOpenTag(QAnyStringView name, const QString &text,
                               const QStringList &names, const QStringList &values)
{
    PutOpenTag(name, names, values);
    PutLatin1(">");
    Put(text);
}

void TQXMLWriter::WriteCloseTag(QAnyStringView name, bool lineBreak)
{
    PutLatin1("</");
    PutAny(name);
    PutLatin1(lineBreak ? ">\r\n" : ">");
}

void TQXMLWriter::WriteTextElement(QAnyStringView name, const QString &text,
                                   const QStringList &names, const QStringList &values)
{
    PutOpenTag(name, names, values);
    if (text.isEmpty()) {
        PutLatin1("/>");
        return;
    }
    PutLatin1(">");
    Put(text);
    PutLatin1("</");
    PutAny(name);
    PutLatin1(">");
}

void TQXMLWriter::Write(const QString &text) { Put(text); }

void TQXMLWriter::WriteLine(const QString &text)
{
    Put(text);
    PutLatin1("\r\n");
}

void TQXMLWriter::WriteRaw(const char *data, qsizetype size) { m_stream->Write(data, size); }

} // namespace Office
