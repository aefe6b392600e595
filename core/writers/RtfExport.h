#pragma once

// Options of the RTF writer (export formats "Rich Text Format (RTF)" and "MS Word"). The
// writer is not built yet: the property class exists so that projects of these formats load
// and save now.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/RTFClasses.h"
#include "core/writers/WriterFont.h"

#include <QStringList>

/// Property object of the RTF writer: value formats, caption row, page, fonts and colours.
class TRtfWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataWriterFormats *DataFormats READ DataFormats)
    Q_PROPERTY(TCaptionWritableImplClass *CaptionProp READ CaptionProp)
    Q_PROPERTY(TRTFPageProperties *PageProp READ PageProp)
    Q_PROPERTY(TFont *Font READ Font)
    Q_PROPERTY(int BgColor MEMBER BgColor)
    Q_PROPERTY(int BgCaptionColor MEMBER BgCaptionColor)
    Q_PROPERTY(TFont *CaptionFont READ CaptionFont)
    Q_PROPERTY(QStringList ColumnWidth MEMBER ColumnWidth)
    Q_PROPERTY(bool AutofitColumns MEMBER AutofitColumns)
public:
    Q_INVOKABLE explicit TRtfWriterProperties(QObject *parent = nullptr);
    ~TRtfWriterProperties() override;

    TCaptionWritableImplClass *CaptionProp() const { return m_caption; }
    TRTFPageProperties *PageProp() const { return m_page; }
    TFont *Font() const { return m_font; }
    TFont *CaptionFont() const { return m_captionFont; }

    int BgColor = clWhite;
    int BgCaptionColor = 0xA4A0A0;
    /// Kept and copied with the options; the writer does not read it.
    QStringList ColumnWidth;
    bool AutofitColumns = false;


private:
    TFont *m_font;
    TFont *m_captionFont;
    TRTFPageProperties *m_page;
    TFileWritableImplClass *m_file;
    TCaptionWritableImplClass *m_caption;
    TMultipleFileWritableImplClass *m_multipleFile;
};
