/*
 * Writes records as lines of blank-padded columns. OpenFile fixes the layout for the whole file:
 * with user-defined widths a line goes straight to the output stream, otherwise it goes to a spool
 * while m_widths grows to the longest text seen. CloseFile then has Assemble read the spool back
 * and pad it with the final widths. Whether m_spool is set tells the other methods which layout is
 * in use. m_fields and m_widths run in parallel by index, and m_entry is the line buffer shared by
 * spooling, direct writing and assembling.
 */
#include "core/writers/TextFileDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstring>

// ---- TTextFileWriterProperties ----

TTextFileWriterProperties::TTextFileWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_text(new TTextWritableImplClass(this)),
      m_file(new TFileWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this)),
      m_exportedFields(new TTextExportedFields(this))
{
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<IFileWritable>(m_file);
    Delegate<ITextWritable>(m_text);
}

TTextFileWriterProperties::~TTextFileWriterProperties() = default;

void TTextFileWriterProperties::SetObjectValues(const TWriterObjectValues &values)
{
    UserDefinedWidth = values.UserDefinedWidths;
    // Cleared before the early return, so items of an earlier object do not outlive a switch to
    // automatic widths.
    m_exportedFields->Clear();
    if (!UserDefinedWidth)
        return;
    for (const TWriterObjectValues::TFieldWidth &w : values.FieldWidths) {
        TTextExportedField *item = m_exportedFields->Add();
        item->FieldName = w.FieldName;
        item->TextStart = w.TextStart;
        item->TextWidth = w.TextWidth;
    }
}

// ---- Characters ----

namespace {

/// Characters (code points) of \a text: a surrogate pair counts once.
int CodePoints(QStringView text)
{
    int n = 0;
    // Leaving out low surrogates counts a pair by its high half: a letter followed by an emoji is
    // three code units but gives 2.
    for (QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

/// Appends the first \a width characters of \a text (never half a pair) padded with blanks
/// to \a width.
void AppendFixed(QString &line, QStringView text, int width)
{
    // count runs in characters and end in code units, since a pair moves end by 2. With width 3,
    // "abcde" gives "abc" and "ab" gives "ab" and one blank; width 0 appends nothing.
    int count = 0;
    qsizetype end = 0;
    while (end < text.size() && count < width) {
        end += text[end].isHighSurrogate() && end + 1 < text.size()
                       && text[end + 1].isLowSurrogate() ? 2 : 1;
        ++count;
    }
    line += text.left(end);
    if (count < width)
        line += QString(width - count, QLatin1Char(' '));
}

void PutInt32(TUtf8Line &out, qint32 value)
{
    char *bytes = out.Room(4);
    // Shifting the unsigned value keeps the byte order independent of the machine: 300 is stored
    // as 2C 01 00 00.
    const quint32 v = quint32(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((v >> (8 * i)) & 0xFF);   // little-endian
    out.Advance(4);
}

qint32 Int32At(const char *bytes)
{
    quint32 v = 0;
    // Starts at the highest byte, undoing PutInt32: 2C 01 00 00 gives 300 again.
    for (int b = 3; b >= 0; --b)
        v = (v << 8) | quint8(bytes[b]);
    return qint32(v);
}

// In ASCII text one byte is one character, so callers may use the byte count as the width and cut
// at any byte.
bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// ---- TTextFileDataWriter: open ----

TTextFileDataWriter::TTextFileDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TTextFileDataWriter::~TTextFileDataWriter() = default;

TTextFileWriterProperties *TTextFileDataWriter::TextProperties()
{
    return static_cast<TTextFileWriterProperties *>(Properties());
}

TDataWriterProperties *TTextFileDataWriter::CreateProperties()
{
    return new TTextFileWriterProperties();
}

void TTextFileDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    TTextFileWriterProperties *props = TextProperties();
    m_fields.clear();
    m_widths.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        m_fields.push_back(dataSet->Field(i));
    // Every field needs its width before the file exists.
    if (props->UserDefinedWidth) {
        for (TField *f : m_fields) {
            const TTextExportedField *item = props->ExportedFields()->FindField(f->FieldName);
            if (!item)
                throw EDataWriterError(
                    QStringLiteral("Unable to find field '%1' in exported fields list!")
                        .arg(f->FieldName));
            // A negative width counts as 0, which leaves the column out of the line.
            m_widths.push_back(qMax(item->TextWidth, 0));
        }
    }
    m_rowDelimiter = props->RowDelimiter;
    m_lines = 0;
    m_entry = std::make_unique<TUtf8Line>();
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    m_stream->WriteBehind();
    if (!props->UserDefinedWidth) {
        // Automatic widths start at 0 and are raised by SpoolField, captions included.
        m_widths.assign(m_fields.size(), 0);
        m_spoolFile = std::make_unique<QTemporaryFile>(
            ScratchFolder() + QStringLiteral("/~tarnwick-spool-XXXXXX"));
        // The temporary file has to be open before its name is used below for the stream that does
        // the reading and writing.
        if (!m_spoolFile->open())
            throw ETextFileDataWriter(
                QStringLiteral("Unable to create a temporary file in '%1'. %2")
                    .arg(ScratchFolder(), m_spoolFile->errorString()));
        // The stream names the system's reason when a write fails (a full disk).
        m_spool = std::make_unique<TQuickFileStream>(m_spoolFile->fileName(), SpoolBufferSize,
                                                     TQuickFileStream::fmOpenReadWrite);
    }
    // Captions take the same path as records: they widen automatic columns and count as a spooled
    // line, or are cut to the user's widths.
    if (props->TextProp()->GetWriteCaptions()) {
        m_texts.clear();
        for (TField *f : m_fields)
            m_texts << f->FieldName;
        if (m_spool)
            SpoolLine(m_texts);
        else
            WriteFixedLine(m_texts);
    }
}

// ---- Per record ----

void TTextFileDataWriter::WriteFixedLine(const QStringList &texts)
{
    m_line.resize(0);
    for (size_t i = 0; i < m_fields.size(); ++i)
        AppendFixed(m_line, texts[qsizetype(i)], m_widths[i]);
    m_line += m_rowDelimiter;
    m_stream->WriteText(m_line);
}

// An "é" is spooled as length 2, character count 1 and the bytes C3 A9, and raises a column width
// of 0 to 1.
void TTextFileDataWriter::SpoolField(TUtf8Line &entry, size_t index, QByteArrayView utf8,
                                     int chars)
{
    // Spool entry per field: its length in bytes and in characters (4 bytes each,
    // little-endian, signed), then its UTF-8 bytes.
    PutInt32(entry, qint32(utf8.size()));
    PutInt32(entry, chars);
    entry.Put(utf8);
    // The width never falls below a spooled count; Assemble checks this and needs it for its
    // padding.
    m_widths[index] = qMax(m_widths[index], chars);
}

void TTextFileDataWriter::SpoolLine(const QStringList &texts)
{
    TUtf8Line &entry = *m_entry;
    entry.Clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString &text = texts[qsizetype(i)];
        SpoolField(entry, i, QByteArrayView(text.toUtf8()), CodePoints(text));
    }
    m_spool->Write(entry.Data(), entry.Size());
    // Assemble reads back exactly this many lines, so the count must rise once for each line
    // written to the spool.
    ++m_lines;
}

void TTextFileDataWriter::WriteRecord(TDataSet *)
{
    if (m_spool) {
        // Straight from the values to the spool entry, as UTF-8; a value that is not ASCII
        // takes its text, so that its characters are counted as they always were.
        TUtf8Line &entry = *m_entry;
        entry.Clear();
        char room[FieldUtf8Room];
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const QByteArrayView bytes = FieldUtf8(m_fields[i], room);
            if (IsAscii(bytes)) {
                SpoolField(entry, i, bytes, int(bytes.size()));
            } else {
                GetFieldText(m_fields[i], m_valueText);
                SpoolField(entry, i, QByteArrayView(m_valueText.toUtf8()),
                           CodePoints(m_valueText));
            }
        }
        m_spool->Write(entry.Data(), entry.Size());
        ++m_lines;
        return;
    }
    // The widths are the user's: each value cut or padded as it comes.
    TUtf8Line &line = *m_entry;
    line.Clear();
    char room[FieldUtf8Room];
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QByteArrayView bytes = FieldUtf8(m_fields[i], room);
        const int width = m_widths[i];
        if (IsAscii(bytes)) {
            // Cutting by bytes is right only because the value is ASCII here. With width 5,
            // "abcdefg" keeps 5 bytes and gets no blanks, while "abc" keeps 3 and gets 2.
            const qsizetype kept = qMin(bytes.size(), qsizetype(width));
            line.Put(bytes.first(kept));
            // Room may move the buffer and does not change the size, so the blanks count only
            // after Advance.
            std::memset(line.Room(width - kept), ' ', size_t(width - kept));
            line.Advance(width - kept);
        } else {
            GetFieldText(m_fields[i], m_valueText);
            m_line.resize(0);
            AppendFixed(m_line, m_valueText, width);
            line.PutText(m_line);
        }
    }
    line.PutText(m_rowDelimiter);
    m_stream->Write(line.Data(), line.Size());
}

// ---- Close ----

void TTextFileDataWriter::Assemble(TQuickFileStream &out, TQuickFileStream &spool)
{
    // Negative spacing counts as 0, which together with the check on chars keeps the blank count
    // below from going negative.
    const int spacing = qMax(TextProperties()->ColumnSpacing, 0);
    // Buffered writes must reach the file before reading starts again from its beginning.
    spool.FlushBuffer();
    spool.Seek(0, TQuickFileStream::soBeginning);
    auto readExactly = [&spool](char *into, qint64 count) {
        // An empty value has length 0 and needs no read; a short read means that the spool ended
        // early.
        if (count > 0 && spool.Read(into, count) != count)
            throw ETextFileDataWriter(QStringLiteral("Unable to read from temporaty file."));
    };
    const QByteArray rowDelimiter = m_rowDelimiter.toUtf8();
    TUtf8Line &line = *m_entry;
    for (qint64 at = 0; at < m_lines; ++at) {
        line.Clear();
        for (size_t i = 0; i < m_fields.size(); ++i) {
            char head[8];
            readExactly(head, 8);
            const qint32 length = Int32At(head);
            const qint32 chars = Int32At(head + 4);
            // A character takes at most four bytes.
            if (length < 0 || chars < 0 || chars > m_widths[i] || chars > length
                || qint64(length) > 4 * qint64(chars))
                throw ETextFileDataWriter(QStringLiteral("Temporaty file is broken."));
            // The length was checked above, so a damaged header cannot ask for a huge or negative
            // block.
            readExactly(line.Room(length), length);
            line.Advance(length);
            if (i + 1 < m_fields.size()) {
                // With spacing 1, width 10 and a value of 4 characters, 7 blanks follow. Counting
                // characters rather than bytes keeps columns aligned for non-ASCII text.
                const int blanks = spacing + m_widths[i] - chars;
                std::memset(line.Room(blanks), ' ', size_t(blanks));
                line.Advance(blanks);
            }
        }
        // The delimiter stands between lines, so a single line gets none.
        if (at + 1 < m_lines)
            line.Put(rowDelimiter);
        out.Write(line.Data(), line.Size());
    }
}

void TTextFileDataWriter::CloseFile()
{
    // Without an open stream there is nothing to close, so a second call does nothing.
    if (!m_stream)
        return;
    // Taken out first: the spool goes and the output closes on every path.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    std::unique_ptr<QTemporaryFile> spoolFile = std::move(m_spoolFile);
    // Declared after spoolFile, so it is destroyed first: the stream on the spool is gone before
    // the temporary file is removed.
    std::unique_ptr<TQuickFileStream> spool = std::move(m_spool);
    if (spool)
        Assemble(*stream, *spool);
    // Closed only after Assemble has written its lines; if Assemble throws, this call is skipped
    // and the stream's destructor ends it.
    stream->Close();
}
