#include "writers/office/QBaseExport.h"

TTabrixWriterProperties::TTabrixWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_file(new TFileWritableImplClass(this)),
      m_caption(new TCaptionWritableImplClass(this))
{
    Delegate<ICaptionWritable>(m_caption);
    Delegate<IFileWritable>(m_file);
}

TTabrixWriterProperties::~TTabrixWriterProperties() = default;
