#include "core/writers/CSVDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"

// ---- TCSVWriterProperties ----

TCSVWriterProperties::TCSVWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_textProp(new TTextWritableImplClass(this)),
      m_fileProp(new TFileWritableImplClass(this)),
      m_multipleFileProp(new TMultipleFileWritableImplClass(this))
{
    m_textProp->setObjectName(QStringLiteral("TextProp"));
    m_textProp->SetQuoteText(true);
    Delegate<ITextWritable>(m_textProp);
    Delegate<IFileWritable>(m_fileProp);
    Delegate<IMultipleFileWritable>(m_multipleFileProp);
}

TCSVWriterProperties::~TCSVWriterProperties() = default;

void TCSVWriterProperties::SetTextProp(TTextWritableImplClass *value)
{
    if (value && value != m_textProp)
        m_textProp->Assign(value);
}

// ---- TCSVDataWriter ----

struct TCSVDataWriter::TColumn
{
    TField *Field = nullptr;
    bool RawBytes = false;   ///< BLOB content copied as bytes
};

TCSVDataWriter::TCSVDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TCSVDataWriter::~TCSVDataWriter() = default;

TCSVWriterProperties *TCSVDataWriter::CSVProperties()
{
    return static_cast<TCSVWriterProperties *>(Properties());
}

TDataWriterProperties *TCSVDataWriter::CreateProperties()
{
    return new TCSVWriterProperties();
}

void TCSVDataWriter::Prepare(TDataSet *dataSet)
{
    TCSVWriterProperties *props = CSVProperties();
    const TTextWritableImplClass *text = props->TextProp();
    m_columnDelimiterText = props->ColumnDelimiter;
    m_rowDelimiterText = props->RowDelimiter;
    m_quote = text->GetQuoteText() ? QString(text->GetQuoteChar()).toUtf8() : QByteArray();
    m_nullText = props->DataFormats()->NullValue.toUtf8();
    m_columns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *f = dataSet->Field(i);
        const TFieldType t = f->DataType;
        const bool textBlob = t == ftMemo || t == ftWideMemo || t == ftFmtMemo || t == ftOraClob;
        const bool binary = (f->IsBlob() && !textBlob) || t == ftBytes || t == ftVarBytes;
        m_columns.push_back(TColumn{f, binary && props->ExportBlobContent});
    }
}

void TCSVDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    Prepare(dataSet);
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    const TTextWritableImplClass *text = CSVProperties()->TextProp();
    if (!text->GetWriteCaptions())
        return;
    QString line;
    for (const TColumn &c : m_columns) {
        if (!line.isEmpty())
            line += CSVProperties()->ColumnDelimiter;
        line += text->GetQuoteText() ? QuotedText(c.Field->FieldName, text->GetQuoteChar())
                                     : c.Field->FieldName;
    }
    line += CSVProperties()->RowDelimiter;
    m_stream->WriteText(line);
}

void TCSVDataWriter::CloseFile()
{
    if (!m_stream)
        return;
    // Close() reports a failed final write; the stream is gone either way.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    stream->Close();
}

void TCSVDataWriter::WriteBlob(const TColumn &column)
{
    if (column.Field->IsNull()) {
        m_stream->Write(m_nullText);
        return;
    }
    const QByteArray bytes = column.Field->AsBytes();
    if (m_quote.isEmpty()) {
        m_stream->Write(bytes);
        return;
    }
    QByteArray quoted = bytes;
    quoted.replace(m_quote, m_quote + m_quote);
    m_stream->Write(m_quote);
    m_stream->Write(quoted);
    m_stream->Write(m_quote);
}

void TCSVDataWriter::WriteRecord(TDataSet *)
{
    // The line is gathered as text and encoded once; BLOB bytes go straight to the file, so
    // the text before them is written out first.
    m_line.resize(0);
    bool first = true;
    for (const TColumn &c : m_columns) {
        if (!first)
            m_line += m_columnDelimiterText;
        first = false;
        if (c.RawBytes) {
            m_stream->WriteText(m_line);
            m_line.resize(0);
            WriteBlob(c);
        } else {
            GetFieldText(c.Field, m_text);
            m_line += m_text;
        }
    }
    m_line += m_rowDelimiterText;
    m_stream->WriteText(m_line);
}
