#include "core/writers/TextFileDataWriter.h"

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

void TTextFileWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TTextFileWriterProperties *>(source)) {
        ColumnSpacing = other->ColumnSpacing;
        RowDelimiter = other->RowDelimiter;
        UserDefinedWidth = other->UserDefinedWidth;
        m_exportedFields->Assign(other->m_exportedFields);
    }
    TDataWriterProperties::Assign(source);
}
