#pragma once

// The CSV writer: one line per record, values separated by ColumnDelimiter, lines ended by
// RowDelimiter, an optional caption line at the top of every output file. Value texts come
// from the contract's GetFieldText; text values the data set holds as UTF-8 go into the line as
// those bytes, without a round trip through UTF-16; BLOB content is copied byte for byte
// (quoted when quoting is on) so that binary values are not re-encoded. Output is UTF-8
// without a byte-order mark.
//
// Memory: one 1 MiB write buffer per open file and the current line; rows are streamed,
// nothing is kept per row.
// Failures: EFCreateError when a file cannot be created, EWriteError when bytes cannot be
// written (also from CloseFile, where the last buffer is written out).

#include "core/writers/CoreDataWriter.h"

#include <QByteArray>

#include <memory>
#include <vector>

class TQuickFileStream;

class TCSVWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataWriterFormats *DataFormats READ DataFormats WRITE SetDataFormats)
    Q_PROPERTY(TTextWritableImplClass *TextProp READ TextProp WRITE SetTextProp)
    Q_PROPERTY(QString ColumnDelimiter MEMBER ColumnDelimiter)
    Q_PROPERTY(QString RowDelimiter MEMBER RowDelimiter)
public:
    Q_INVOKABLE explicit TCSVWriterProperties(QObject *parent = nullptr);
    ~TCSVWriterProperties() override;


    TTextWritableImplClass *TextProp() const { return m_textProp; }
    void SetTextProp(TTextWritableImplClass *value);
    TFileWritableImplClass *FileProp() const { return m_fileProp; }
    TMultipleFileWritableImplClass *MultipleFileProp() const { return m_multipleFileProp; }

    QString ColumnDelimiter = QStringLiteral(",");
    QString RowDelimiter = QStringLiteral("\r\n");

private:
    TTextWritableImplClass *m_textProp;
    TFileWritableImplClass *m_fileProp;
    TMultipleFileWritableImplClass *m_multipleFileProp;
};

class TCSVDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCSVDataWriter(QObject *parent = nullptr);
    ~TCSVDataWriter() override;

    TCSVWriterProperties *CSVProperties();

    /// Write buffer of each output file.
    static constexpr int BufferSize = 1048576;

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    struct TColumn;
    void Prepare(TDataSet *dataSet);
    void WriteBlob(const TColumn &column);
    /// Room for \a count more bytes in the line; returns where they go.
    char *LineRoom(qsizetype count);
    void Put(QByteArrayView bytes);
    /// \a bytes enclosed in the quote, every quote inside doubled.
    void PutQuoted(QByteArrayView bytes);
    /// \a text as UTF-8.
    void PutText(const QString &text);
    /// A number's or date's text; false (nothing put) when it takes GetFieldText.
    bool PutNumberOrDate(const TColumn &column);
    /// Whether UTF-8 \a text would break the row unquoted: it holds the delimiter, the quote
    /// or a line break.
    bool Utf8NeedsQuotes(QByteArrayView text) const;

    std::unique_ptr<TQuickFileStream> m_stream;
    std::vector<TColumn> m_columns;
    QString m_columnDelimiterText;
    QByteArray m_columnDelimiter;   ///< UTF-8
    QByteArray m_rowDelimiter;      ///< UTF-8
    QByteArray m_quote;         ///< UTF-8 of the quote character; empty when not quoting
    QChar m_quoteChar;
    QByteArray m_nullText;      ///< the NULL text, quoted when it must be
    char m_quoteFirst = '\n';   ///< first byte of m_quote, of m_columnDelimiter ('\n': none)
    char m_delimiterFirst = '\n';
    QString m_text;             ///< reused for every value
    std::vector<char> m_line;   ///< the record's UTF-8 (m_lineSize bytes), reused
    qsizetype m_lineSize = 0;
};
