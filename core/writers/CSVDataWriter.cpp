#include "core/writers/CSVDataWriter.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"

#include <algorithm>
#include <bit>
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
};

namespace {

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

/// Whether \a text is what an integer's digits are written as (std::to_chars) for the number
/// it denotes: an optional '-', no leading zeros, no "-0", at most 18 digits (always within
/// the 64-bit range). Blanks, signs, fractions, longer numbers and texts that are no number
/// are left to the data set's parser.
bool IsIntegerText(QByteArrayView text)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    if (p < end && *p == '-')
        ++p;
    const qsizetype digits = end - p;
    if (digits < 1 || digits > 18 || (*p == '0' && text.size() > 1))
        return false;
    for (; p < end; ++p)
        if (unsigned(*p - '0') > 9)
            return false;
    return true;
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

/// Whether the text of a number or date of \a field can ever hold one of \a chars.
bool TextMayHold(const TField *field, const TDataWriterFormats *formats, const QString &chars)
{
    const TFieldType t = field->DataType;
    if (IsDateType(t)) {
        const TDateTimeFormat format(t == ftDate   ? formats->DateFormat
                                     : t == ftTime ? formats->TimeFormat
                                                   : formats->DateTimeFormat,
                                     TFormatSettings::Default());
        return std::any_of(chars.begin(), chars.end(),
                           [&](QChar c) { return format.MayWrite(c); });
    }
    // Digits, a sign, the decimal separator, an exponent; "NAN" and "INF".
    const QString alphabet = QStringLiteral("0123456789-+ENAIF") + formats->DecimalSeparator;
    return std::any_of(chars.begin(), chars.end(), [&](QChar c) { return alphabet.contains(c); });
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
    m_quoteFirst = m_quote.isEmpty() ? '\n' : m_quote[0];
    m_delimiterFirst = m_columnDelimiter.isEmpty() ? '\n' : m_columnDelimiter[0];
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
    const QString breaking = m_columnDelimiterText + m_quoteChar + QStringLiteral("\r\n");
    m_columns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *f = dataSet->Field(i);
        const TFieldType t = f->DataType;
        TColumn column;
        column.Field = f;
        column.RawBytes = IsBinaryField(f) && props->ExportBlobContent;
        // GetFieldText gives a text kind's value as it stands, quoted when quoting is on: the
        // same comes from the data set's bytes.
        column.Utf8Text = FieldTextIsQuoted(f) && !IsBinaryField(f);
        column.QuoteIfNeeded = quoting && !FieldTextIsQuoted(f);
        // An integer's text is digits and a minus sign: straight into the line, unless the
        // delimiter or the quote character is one of them.
        column.Digits = IsIntegerType(t) && !digitsNeedQuotes;
        column.NumberOrDate = IsIntegerType(t) || IsFloatType(t) || IsDateType(t);
        // A number or date whose text can hold none of the characters that would break the
        // row is never checked.
        if (column.NumberOrDate && column.QuoteIfNeeded)
            column.QuoteIfNeeded = TextMayHold(f, props->DataFormats(), breaking);
        m_columns.push_back(column);
    }
}

void TCSVDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    Prepare(dataSet);
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    m_stream->WriteBehind();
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

inline char *TCSVDataWriter::LineRoom(qsizetype count)
{
    if (m_lineSize + count > qsizetype(m_line.size()))
        m_line.resize(size_t(qMax(2 * qsizetype(m_line.size()), m_lineSize + count)));
    return m_line.data() + m_lineSize;
}

inline void TCSVDataWriter::Put(QByteArrayView bytes)
{
    if (bytes.size() == 1) {   // a delimiter of one character, mostly
        *LineRoom(1) = bytes.front();
        ++m_lineSize;
        return;
    }
    if (bytes.isEmpty())
        return;
    std::memcpy(LineRoom(bytes.size()), bytes.data(), size_t(bytes.size()));
    m_lineSize += bytes.size();
}

void TCSVDataWriter::PutQuoted(QByteArrayView bytes)
{
    // Doubling every quote at most doubles the bytes.
    const qsizetype q = m_quote.size();
    char *out = LineRoom(2 * bytes.size() + 2 * q);
    const char *const start = out;
    auto copy = [&out](const char *p, qsizetype n) {
        if (n <= 0)
            return;   // an empty value's view may hold no pointer at all
        std::memcpy(out, p, size_t(n));
        out += n;
    };
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    if (q == 1) {
        const char quote = m_quote[0];
        *out++ = quote;
        if (bytes.size() <= 32) {
            // A short text costs less in words of eight bytes, each stored whole and kept up
            // to its first quote, than a search and a copy per piece. The room taken for
            // doubled quotes holds the bytes stored past what is kept.
            constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const quint64 quotes = ones * static_cast<unsigned char>(quote);
            while (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                std::memcpy(out, &word, 8);
                const quint64 x = word ^ quotes;   // a zero byte where a quote is
                const quint64 found = (x - ones) & ~x & highs;   // exact up to the first
                if (found == 0) {
                    out += 8;
                    p += 8;
                    continue;
                }
                const int kept = std::countr_zero(found) / 8 + 1;
                out += kept;
                p += kept;
                *out++ = quote;
            }
            for (; p < end; ++p) {
                *out++ = *p;
                if (*p == quote)
                    *out++ = quote;
            }
        } else {
            while (const char *hit = static_cast<const char *>(
                       p < end ? std::memchr(p, quote, size_t(end - p)) : nullptr)) {
                copy(p, hit + 1 - p);
                *out++ = quote;
                p = hit + 1;
            }
            copy(p, end - p);
        }
        *out++ = quote;
        m_lineSize += out - start;
        return;
    }
    // A quote of more than one byte (a character outside ASCII).
    copy(m_quote.constData(), q);
    for (qsizetype at = bytes.indexOf(m_quote); at >= 0; at = bytes.indexOf(m_quote, at + q)) {
        copy(p, bytes.data() + at + q - p);
        copy(m_quote.constData(), q);
        p = bytes.data() + at + q;
    }
    copy(p, end - p);
    copy(m_quote.constData(), q);
    m_lineSize += out - start;
}

bool TCSVDataWriter::Utf8NeedsQuotes(QByteArrayView text) const
{
    // One pass for the first bytes of the quote and the delimiter; the whole of either only
    // when its first byte is there.
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            return true;
        if (c == m_quoteFirst || c == m_delimiterFirst)
            return (!m_quote.isEmpty() && text.contains(m_quote))
                   || (!m_columnDelimiter.isEmpty() && text.contains(m_columnDelimiter))
                   || text.contains('\r') || text.contains('\n');
    }
    return false;
}

void TCSVDataWriter::PutText(const QString &text)
{
    char *out = LineRoom(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            Put(text.toUtf8());
            return;
        }
        *out++ = char(c.unicode());
    }
    m_lineSize += text.size();
}

void TCSVDataWriter::WriteRecord(TDataSet *)
{
    // The line is gathered as UTF-8 and written once; BLOB bytes go straight to the file, so
    // the bytes before them are written out first.
    m_lineSize = 0;
    bool first = true;
    for (const TColumn &c : m_columns) {
        if (!first)
            Put(m_columnDelimiter);
        first = false;
        QByteArrayView bytes;
        if (c.RawBytes) {
            m_stream->Write(m_line.data(), m_lineSize);
            m_lineSize = 0;
            WriteBlob(c);
        } else if (c.Field->IsNull()) {
            Put(m_nullText);
        } else if (c.Digits) {
            // Drivers that hand integers over as text mostly write them as they would be
            // written here: such a text goes into the line as it stands.
            char *at = LineRoom(24);
            if (c.Field->AsUtf8View(bytes) && IsIntegerText(bytes)) {
                std::memcpy(at, bytes.data(), size_t(bytes.size()));
                m_lineSize += bytes.size();
            } else {
                m_lineSize += std::to_chars(at, at + 24, c.Field->AsLargeInt()).ptr - at;
            }
        } else if (c.NumberOrDate && PutNumberOrDate(c)) {
        } else if (c.Utf8Text && c.Field->AsUtf8View(bytes)) {
            if (m_quote.isEmpty())
                Put(bytes);
            else
                PutQuoted(bytes);
        } else {
            GetFieldText(c.Field, m_text);
            if (c.QuoteIfNeeded && NeedsQuotes(m_text, m_columnDelimiterText, m_quoteChar))
                m_text = QuotedText(m_text, m_quoteChar);
            PutText(m_text);
        }
    }
    Put(m_rowDelimiter);
    m_stream->Write(m_line.data(), m_lineSize);
}

bool TCSVDataWriter::PutNumberOrDate(const TColumn &c)
{
    // Its text straight into the line as UTF-8; quoted after all when it must be.
    char *const at = LineRoom(FieldUtf8Room);
    const char *const end = PutFieldUtf8(c.Field, at);
    if (!end)
        return false;
    const QByteArrayView text(at, end - at);
    if (c.QuoteIfNeeded && Utf8NeedsQuotes(text)) {
        char value[FieldUtf8Room];
        std::memcpy(value, at, size_t(text.size()));
        PutQuoted(QByteArrayView(value, text.size()));
    } else {
        m_lineSize += text.size();
    }
    return true;
}
