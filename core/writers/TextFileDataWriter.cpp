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

