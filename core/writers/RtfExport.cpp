#include "core/writers/RtfExport.h"

TRtfWriterProperties::TRtfWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_font(new TFont(this)),
      m_captionFont(new TFont(this)),
      m_page(new TRTFPageProperties(this)),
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

TRtfWriterProperties::~TRtfWriterProperties() = default;

void TRtfWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TRtfWriterProperties *>(source)) {
        m_font->Assign(other->m_font);
        m_captionFont->Assign(other->m_captionFont);
        ColumnWidth = other->ColumnWidth;
        m_page->Assign(other->m_page);
        AutofitColumns = other->AutofitColumns;
        BgColor = other->BgColor;
        BgCaptionColor = other->BgCaptionColor;
    }
    TDataWriterProperties::Assign(source);
}
