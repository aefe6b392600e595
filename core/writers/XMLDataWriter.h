#pragma once

// The XML writer (export format "XML"): the rows of each object as elements under one root
// "dataroot", one line per non-NULL value, optionally with an XML Schema file beside it
// (CenerateXsd). In the engine's single-file mode several objects go into one file: the
// engine begins the file once (ISingleFileWriter) and each object adds its table element.
//
// Text: the file is written in its declared encoding: UTF-8 unless EnableEncodingAttr names
// another one (converted with iconv; a character the encoding cannot hold is a character
// reference). Element names come from table and field names by the XML name rules; values
// escape & < > and CR; characters XML 1.0 forbids are left out with a warning (OnWarning);
// binary values are base64. With the schema on, values are in XML Schema lexical form (ISO
// 8601 dates, "." decimals, true/false), so every document validates against its schema;
// without it they follow DataFormats.
//
// Memory: one 2 MiB write buffer, one row's text, the schema's few lines per field.
// Failures: EDataWriterError for an unknown encoding or an XSD file that is in the way; the
// stream's EFCreateError/EWriteError. A row that fails half-way is not written, and the table
// element is closed on every path, so a shared file stays well-formed.

#include "core/writers/CoreDataWriter.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class TQuickFileStream;
class TWorkingFolder;
class TTextEncoder;
class TUtf8Line;
class TXsdFile;

/// File options of the XML writer: in single-file mode the shared file exists already and is
/// not refused; otherwise an existing target is treated as in every other format.
class TXMLFileWritableImplClass : public TFileWritableImplClass
{
    Q_OBJECT
public:
    using TFileWritableImplClass::TFileWritableImplClass;
    bool AcceptsExistingFile() const override { return SingleFile; }

    /// Set by the writer between BeginSingleFile and EndSingleFile.
    bool SingleFile = false;
};

/// Property object of the XML writer. Values are never quoted (no ITextWritable) and the
/// value formats are not stored for this format; they still come from the project by Assign.
class TXMLWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    // The key keeps the spelling of existing project files.
    Q_PROPERTY(bool CenerateXsd MEMBER CenerateXsd)
    Q_PROPERTY(bool EnableEncodingAttr MEMBER EnableEncodingAttr)
    Q_PROPERTY(QString EncodingAttr MEMBER EncodingAttr)
public:
    Q_INVOKABLE explicit TXMLWriterProperties(QObject *parent = nullptr);
    ~TXMLWriterProperties() override;

    bool CenerateXsd = false;
    bool EnableEncodingAttr = false;
    QString EncodingAttr;
    /// Name of the export object; set by the export worker before each object. Not stored.
    QString TableName;

    TXMLFileWritableImplClass *FileProp() const { return m_file; }
    TMultipleFileWritableImplClass *MultipleFileProp() const { return m_multipleFile; }

    void Assign(const TPersistent *source) override;
    /// TableName.
    void SetObjectValues(const TWriterObjectValues &values) override;

private:
    TXMLFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
};

/// Fills \a list with the encoding names offered for EncodingAttr, in the order of the
/// options page.
void GetXmlEncodingList(QStringList &list);

/// \a text as an XML name (NCName, no ":"), by the XML 1.0 name rules: see EncodeXmlName.
QString XmlElementName(const QString &text);

class TXMLDataWriter : public TCoreDataWriter, public ISingleFileWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TXMLDataWriter(QObject *parent = nullptr);
    ~TXMLDataWriter() override;

    TXMLWriterProperties *XMLProperties();

    // ISingleFileWriter
    void BeginSingleFile() override;
    void EndSingleFile(bool complete) override;

    static constexpr int BufferSize = 2 * 1048576;

    /// The schema of a document of its own (CenerateXsd): "<name>.xsd" beside it.
    QStringList CompanionFiles(const QString &target) override;

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;
    void DeleteEmptyFile() override;
    /// In single-file mode the shared file has a working folder of its own for the run.
    bool ReplacesFileItself() const override { return m_singleFile; }

private:
    struct TColumn;
    void OpenMainFile(const QString &fileName);
    void FinishMainFile();
    void WriteText(QStringView text);
    void AppendValue(TColumn &column);
    /// The value as AppendValue makes it, as UTF-8 into \a line.
    void AppendValueUtf8(TColumn &column, TUtf8Line &line);
    void WarnLeftOut(TColumn &column);

    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TTextEncoder> m_encoder;
    std::unique_ptr<TXsdFile> m_xsd;
    std::unique_ptr<TWorkingFolder> m_singleWork;   ///< the shared file's, in single-file mode
    bool m_singleFile = false;
    bool m_tableOpen = false;
    QSet<QString> m_tableNames;   ///< table elements of the main file, each once
    QString m_tableStart;
    QString m_tableEnd;
    QString m_rowStart;
    QString m_rowEnd;
    QByteArray m_rowStartUtf8;
    QByteArray m_rowEndUtf8;
    std::unique_ptr<TUtf8Line> m_line;   ///< the record as UTF-8, when that is the encoding
    std::vector<TColumn> m_columns;
    QString m_row;                ///< the record's text, written only when whole
    QString m_text;
    QByteArray m_bytes;
};
