/*
 * Sets the default look and options of the office formats and gives their writers the matching
 * property object. Each property object creates its own data and caption styles, and each style
 * its own font, passing itself as parent.
 */
#include "writers/office/OfficeExport.h"

TDocumentParagraphStyle::TDocumentParagraphStyle(QObject *parent)
    : TPersistent(parent), BackgroundColor(clWhite), m_font(new TFont(this))
{
    m_font->Name = QStringLiteral("Arial");
    m_font->Size = 12;
    m_font->Color = clBlack;
}

TDocumentParagraphStyle::~TDocumentParagraphStyle() = default;

TDataParagraphStyle::TDataParagraphStyle(QObject *parent) : TDocumentParagraphStyle(parent) {}

TCaptionParagraphStyle::TCaptionParagraphStyle(QObject *parent)
    : TDocumentParagraphStyle(parent)
{
    // The base constructor has already set white and plain Arial 12, so only the differences are
    // applied here; |= adds bold to whatever style flags the font has.
    BackgroundColor = clGray;
    Font()->Style |= TFont::fsBold;
}

TOfficeWriterProperties::TOfficeWriterProperties(QObject *parent)
    : TTabrixWriterProperties(parent),
      m_dataStyle(new TDataParagraphStyle(this)),
      m_captionStyle(new TCaptionParagraphStyle(this))
{
    CaptionProp()->SetWriteCaptions(true);
}

TOfficeWriterProperties::~TOfficeWriterProperties() = default;

TOfficeSheetWriterProperties::TOfficeSheetWriterProperties(QObject *parent)
    : TOfficeWriterProperties(parent), m_multipleFile(new TMultipleFileWritableImplClass(this))
{
    Delegate<IMultipleFileWritable>(m_multipleFile);
}

TOfficeSheetWriterProperties::~TOfficeSheetWriterProperties() = default;

namespace Office {

TOfficeDataWriter::TOfficeDataWriter(QObject *parent) : TTabrixDataWriter(parent) {}

TOfficeDataWriter::~TOfficeDataWriter() = default;

TDataWriterProperties *TOfficeDataWriter::CreateProperties()
{
    return new TOfficeWriterProperties();
}

TOfficeWriterProperties *TOfficeDataWriter::GetOfficeProperties()
{
    // The cast is unchecked: a subclass overriding CreateProperties must still return a
    // TOfficeWriterProperties or a class derived from it.
    return static_cast<TOfficeWriterProperties *>(Properties());
}

} // namespace Office
