#include "core/writers/HtmlExport.h"

THtmlWriterProperties::THtmlWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_font(new TFont(this)),
      m_captionFont(new TFont(this)),
      m_file(new TFileWritableImplClass(this)),
      m_caption(new TCaptionWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this))
{
    m_font->Size = 12;
    m_captionFont->Size = 12;
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<ICaptionWritable>(m_caption);
    Delegate<IFileWritable>(m_file);
}

THtmlWriterProperties::~THtmlWriterProperties() = default;

