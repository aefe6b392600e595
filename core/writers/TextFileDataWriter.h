#pragma once

// The fixed-width text writer (export format "Text"): every value padded with blanks to its
// column's width. Two layouts:
// - user-defined widths (UserDefinedWidth): each field's TextWidth from ExportedFields; a
//   longer value is cut, and every line, the last one too, ends with RowDelimiter;
// - automatic widths: each column as wide as its longest text, columns ColumnSpacing blanks
//   apart, the last column not padded and no RowDelimiter after the last line. The widths are
//   known only after the last record, so records are spooled into a temporary file and the
//   output is assembled from it when the file closes.
// Widths count characters (Unicode code points), never bytes, and a value is never cut inside
// a character. Value texts come from the contract's GetFieldText (binary values as
// hexadecimal digits). Output is UTF-8 without a byte-order mark.
//
// Memory: one 1 MiB write buffer and, in the automatic layout, one record's spool entry; the
// spool is a private temporary file (QTemporaryFile), removed on every path.
// Failures: "Unable to find field '%s' in exported fields list!" (EDataWriterError) from
// OpenFile for a field without a width; ETextFileDataWriter when the spool cannot be written
// or read back; the stream's EFCreateError/EWriteError for the output file.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/TextExportedFields.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QTemporaryFile;
class TQuickFileStream;
class TUtf8Line;

TW_DECLARE_EXCEPTION(ETextFileDataWriter, EDataWriterError)

/// Property object of the fixed-width text writer. Quoting stays off for this format.
class TTextFileWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataWriterFormats *DataFormats READ DataFormats)
    Q_PROPERTY(TTextWritableImplClass *TextProp READ TextProp)
    Q_PROPERTY(int ColumnSpacing MEMBER ColumnSpacing)
    Q_PROPERTY(QString RowDelimiter MEMBER RowDelimiter)
    Q_PROPERTY(bool UserDefinedWidth MEMBER UserDefinedWidth)
    Q_PROPERTY(TTextExportedFields *ExportedFields READ ExportedFields)
public:
    Q_INVOKABLE explicit TTextFileWriterProperties(QObject *parent = nullptr);
    ~TTextFileWriterProperties() override;

    TTextWritableImplClass *TextProp() const { return m_text; }
    TTextExportedFields *ExportedFields() const { return m_exportedFields; }

    /// Blanks between two columns of the automatic layout.
    int ColumnSpacing = 1;
    QString RowDelimiter = QStringLiteral("\r\n");
    bool UserDefinedWidth = false;

    /// UserDefinedWidth and, when set, one ExportedFields item per field item of the object.
    void SetObjectValues(const TWriterObjectValues &values) override;

private:
    TTextWritableImplClass *m_text;
    TFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
    TTextExportedFields *m_exportedFields;
};

class TTextFileDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTextFileDataWriter(QObject *parent = nullptr);
    ~TTextFileDataWriter() override;

    TTextFileWriterProperties *TextProperties();

    static constexpr int BufferSize = 1048576;
    static constexpr int SpoolBufferSize = 1048576;

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    void WriteFixedLine(const QStringList &texts);
    void SpoolLine(const QStringList &texts);
    /// Appends one field's spool entry (\a utf8 holding \a chars characters) to \a entry.
    void SpoolField(TUtf8Line &entry, size_t index, QByteArrayView utf8, int chars);
    void Assemble(TQuickFileStream &out, TQuickFileStream &spool);

    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<QTemporaryFile> m_spoolFile;   ///< automatic layout: names and removes it
    std::unique_ptr<TQuickFileStream> m_spool;     ///< its reads and writes
    std::vector<TField *> m_fields;
    std::vector<int> m_widths;   ///< user-defined widths, or the running automatic widths
    qint64 m_lines = 0;          ///< lines spooled
    QString m_rowDelimiter;
    QStringList m_texts;         ///< the record's texts, reused
    QString m_valueText;         ///< a value's text that is not ASCII
    QString m_line;              ///< reused for every line
    std::unique_ptr<TUtf8Line> m_entry;   ///< one spooled line, or one line assembled
};
