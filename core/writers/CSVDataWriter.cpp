#include "core/writers/CSVDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"

#include <charconv>
#include <cstring>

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
    bool RawBytes = false;      ///< BLOB content copied as bytes
    bool Utf8Text = false;      ///< a text kind: its UTF-8 from the data set, quoted as text
    bool Digits = false;        ///< an integer kind whose digits can never need quotes
    bool NumberOrDate = false;  ///< a number, date or time: its text made as UTF-8
    bool QuoteIfNeeded = false; ///< a number, date or boolean: quoted only when its text must be
    bool NullIsText = false;    ///< a NULL value gives the NULL text (memo kinds give "")
};

namespace {

/// Appends \a text as UTF-8; ASCII (numbers, dates) without a temporary.
void AppendUtf8(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            out += text.toUtf8();
            return;
        }
    }
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *p = out.data() + at;
    for (const QChar c : text)
        *p++ = char(c.unicode());
}

/// Appends bytes: resize and copy, cheaper than QByteArray's general insert.
void AppendBytes(QByteArray &out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(out.data() + at, bytes.data(), size_t(bytes.size()));
}

/// Appends \a bytes enclosed in \a quote with every quote inside doubled.
void AppendQuoted(QByteArray &out, QByteArrayView bytes, const QByteArray &quote)
{
    AppendBytes(out, quote);
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(quote); at >= 0;
         at = bytes.indexOf(quote, at + quote.size())) {
        AppendBytes(out, bytes.sliced(from, at + quote.size() - from));
        AppendBytes(out, quote);
        from = at + quote.size();
    }
    AppendBytes(out, bytes.sliced(from));
    AppendBytes(out, quote);
}

void AppendDigits(QByteArray &out, qint64 value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    AppendBytes(out, QByteArrayView(buf, r.ptr - buf));
}

bool IsIntegerType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint: case ftByte:
    case ftLongWord: case ftLargeint:
        return true;
    default:
        return false;
    }
}

/// Whether \a text would break the row unquoted: it holds the delimiter, the quote character
/// or a line break.
bool NeedsQuotes(const QString &text, const QString &delimiter, QChar quote)
{
    const QChar first = delimiter.isEmpty() ? QChar(u'\n') : delimiter.front();
    bool delimiterStart = false;
    for (QChar c : text) {
        if (c == quote || c == u'\r' || c == u'\n')
            return true;
        delimiterStart = delimiterStart || c == first;
    }
    return delimiterStart && (delimiter.size() == 1 || text.contains(delimiter));
}

/// The same for UTF-8 text, its delimiter and quote.
bool NeedsQuotes(QByteArrayView text, QByteArrayView delimiter, QByteArrayView quote)
{
    for (const char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return (!quote.isEmpty() && text.contains(quote))
           || (!delimiter.isEmpty() && text.contains(delimiter));
}

bool IsFloatType(TFieldType t)
{
    return t == ftFloat || t == ftExtended || t == ftBCD || t == ftFMTBcd;
}

bool IsDateType(TFieldType t)
{
    switch (t) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return true;
    default:
        return false;
    }
}

} // namespace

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
    m_columnDelimiter = props->ColumnDelimiter.toUtf8();
    m_rowDelimiter = props->RowDelimiter.toUtf8();
    const bool quoting = text->GetQuoteText();
    m_quoteChar = text->GetQuoteChar();
    m_quote = quoting ? QString(m_quoteChar).toUtf8() : QByteArray();
    // With quoting on, values that are not text are quoted only when they must be (a date
    // format "mmm d, yyyy" or a "," decimal separator under a "," delimiter); so is the NULL
    // text.
    QString nullText = props->DataFormats()->NullValue;
    if (quoting && NeedsQuotes(nullText, m_columnDelimiterText, m_quoteChar))
        nullText = QuotedText(nullText, m_quoteChar);
    m_nullText = nullText.toUtf8();
    bool digitsNeedQuotes = false;
    for (const QChar c : m_columnDelimiterText + m_quoteChar)
        digitsNeedQuotes = digitsNeedQuotes || c.isDigit() || c == u'-';
    m_columns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *f = dataSet->Field(i);
        const TFieldType t = f->DataType;
        const bool memo = t == ftMemo || t == ftWideMemo || t == ftFmtMemo || t == ftOraClob;
        TColumn column;
        column.Field = f;
        column.RawBytes = IsBinaryField(f) && props->ExportBlobContent;
        // GetFieldText gives a text kind's value as it stands (a NULL memo as empty text),
        // quoted when quoting is on: the same comes from the data set's bytes.
        column.Utf8Text = FieldTextIsQuoted(f) && !IsBinaryField(f);
        column.QuoteIfNeeded = quoting && !FieldTextIsQuoted(f);
        // An integer's text is digits and a minus sign: straight into the line, unless the
        // delimiter or the quote character is one of them.
        column.Digits = IsIntegerType(t) && !digitsNeedQuotes;
        column.NumberOrDate = IsIntegerType(t) || IsFloatType(t) || IsDateType(t);
        column.NullIsText = !memo;
        m_columns.push_back(column);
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
    // The line is gathered as UTF-8 and written once; BLOB bytes go straight to the file, so
    // the bytes before them are written out first.
    m_line.resize(0);
    bool first = true;
    for (const TColumn &c : m_columns) {
        if (!first)
            AppendBytes(m_line, m_columnDelimiter);
        first = false;
        QByteArrayView bytes;
        if (c.RawBytes) {
            m_stream->Write(m_line);
            m_line.resize(0);
            WriteBlob(c);
        } else if (c.NullIsText && c.Field->IsNull()) {
            AppendBytes(m_line, m_nullText);
        } else if (c.Digits) {
            AppendDigits(m_line, c.Field->AsLargeInt());
        } else if (c.NumberOrDate) {
            // Its text straight into the line as UTF-8; quoted after all when it must be.
            const qsizetype at = m_line.size();
            AppendFieldUtf8(c.Field, m_line);
            if (c.QuoteIfNeeded
                && NeedsQuotes(QByteArrayView(m_line).sliced(at), m_columnDelimiter, m_quote)) {
                const QByteArray value = m_line.sliced(at);
                m_line.truncate(at);
                AppendQuoted(m_line, value, m_quote);
            }
        } else if (c.Utf8Text && c.Field->AsUtf8View(bytes)) {
            if (m_quote.isEmpty())
                AppendBytes(m_line, bytes);
            else
                AppendQuoted(m_line, bytes, m_quote);
        } else {
            GetFieldText(c.Field, m_text);
            if (c.QuoteIfNeeded && NeedsQuotes(m_text, m_columnDelimiterText, m_quoteChar))
                m_text = QuotedText(m_text, m_quoteChar);
            AppendUtf8(m_line, m_text);
        }
    }
    AppendBytes(m_line, m_rowDelimiter);
    m_stream->Write(m_line);
}
