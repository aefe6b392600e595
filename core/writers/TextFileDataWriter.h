#pragma once

// Options of the fixed-width text writer (export format "Text"). The writer itself is not
// built yet: the property class exists so that projects of this format load and save now.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/TextExportedFields.h"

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


private:
    TTextWritableImplClass *m_text;
    TFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
    TTextExportedFields *m_exportedFields;
};
