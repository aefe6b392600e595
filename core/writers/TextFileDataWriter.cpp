#include "core/writers/TextFileDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"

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
    for (QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

/// Appends the first \a width characters of \a text (never half a pair) padded with blanks
/// to \a width.
void AppendFixed(QString &line, QStringView text, int width)
{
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

void AppendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    const quint32 v = quint32(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((v >> (8 * i)) & 0xFF);   // little-endian
    out.append(bytes, 4);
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
            m_widths.push_back(qMax(item->TextWidth, 0));
        }
    }
    m_rowDelimiter = props->RowDelimiter;
    m_lines = 0;
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    if (!props->UserDefinedWidth) {
        m_widths.assign(m_fields.size(), 0);
        m_spoolFile = std::make_unique<QTemporaryFile>(
            ScratchFolder() + QStringLiteral("/~tarnwick-spool-XXXXXX"));
        if (!m_spoolFile->open())
            throw ETextFileDataWriter(
                QStringLiteral("Unable to create a temporary file in '%1'. %2")
                    .arg(ScratchFolder(), m_spoolFile->errorString()));
        // The stream names the system's reason when a write fails (a full disk).
        m_spool = std::make_unique<TQuickFileStream>(m_spoolFile->fileName(), SpoolBufferSize,
                                                     TQuickFileStream::fmOpenReadWrite);
    }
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

void TTextFileDataWriter::SpoolLine(const QStringList &texts)
{
    // Spool entry per field: its length in UTF-16 units (4 bytes, little-endian, signed),
    // then the units themselves (little-endian).
    m_entry.resize(0);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString &text = texts[qsizetype(i)];
        AppendInt32(m_entry, qint32(text.size()));
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const char pair[2] = {char(u & 0xFF), char(u >> 8)};
            m_entry.append(pair, 2);
        }
        m_widths[i] = qMax(m_widths[i], CodePoints(text));
    }
    m_spool->Write(m_entry);
    ++m_lines;
}

void TTextFileDataWriter::WriteRecord(TDataSet *)
{
    m_texts.resize(qsizetype(m_fields.size()));
    for (size_t i = 0; i < m_fields.size(); ++i)
        GetFieldText(m_fields[i], m_texts[qsizetype(i)]);
    if (m_spool)
        SpoolLine(m_texts);
    else
        WriteFixedLine(m_texts);
}

// ---- Close ----

void TTextFileDataWriter::Assemble(TQuickFileStream &out, TQuickFileStream &spool)
{
    const int spacing = qMax(TextProperties()->ColumnSpacing, 0);
    spool.FlushBuffer();
    spool.Seek(0, TQuickFileStream::soBeginning);
    auto readExactly = [&spool](char *into, qint64 count) {
        if (count > 0 && spool.Read(into, count) != count)
            throw ETextFileDataWriter(QStringLiteral("Unable to read from temporaty file."));
    };
    QString text;
    for (qint64 line = 0; line < m_lines; ++line) {
        m_line.resize(0);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            char lengthBytes[4];
            readExactly(lengthBytes, 4);
            qint32 length = 0;
            for (int b = 3; b >= 0; --b)
                length = qint32((quint32(length) << 8) | quint8(lengthBytes[b]));
            // A width counts characters; a pair takes two units, so twice the width bounds it.
            if (length < 0 || qint64(length) > 2 * qint64(m_widths[i]))
                throw ETextFileDataWriter(QStringLiteral("Temporaty file is broken."));
            QByteArray units(qsizetype(length) * 2, Qt::Uninitialized);
            readExactly(units.data(), units.size());
            text.resize(length);
            for (qint32 u = 0; u < length; ++u)
                text[u] = QChar(char16_t(quint8(units[2 * u]) | (quint8(units[2 * u + 1]) << 8)));
            const int chars = CodePoints(text);
            if (chars > m_widths[i])
                throw ETextFileDataWriter(QStringLiteral("Temporaty file is broken."));
            m_line += text;
            if (i + 1 < m_fields.size())
                m_line += QString(spacing + m_widths[i] - chars, QLatin1Char(' '));
        }
        if (line + 1 < m_lines)
            m_line += m_rowDelimiter;
        out.WriteText(m_line);
    }
}

void TTextFileDataWriter::CloseFile()
{
    if (!m_stream)
        return;
    // Taken out first: the spool goes and the output closes on every path.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    std::unique_ptr<QTemporaryFile> spoolFile = std::move(m_spoolFile);
    std::unique_ptr<TQuickFileStream> spool = std::move(m_spool);
    if (spool)
        Assemble(*stream, *spool);
    stream->Close();
}
