#pragma once

// Options of the HTML writer (export format "HTML"). The writer and its document model are
// not built yet: the property class exists so that projects of this format load and save now.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterFont.h"

/// Property object of the HTML writer: value formats, caption row, fonts and background
/// colours of data and header cells (colours with red in the lowest byte).
class THtmlWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataWriterFormats *DataFormats READ DataFormats)
    Q_PROPERTY(TCaptionWritableImplClass *CaptionProp READ CaptionProp)
    Q_PROPERTY(TFont *Font READ Font)
    Q_PROPERTY(int BgColor MEMBER BgColor)
    Q_PROPERTY(int BgCaptionColor MEMBER BgCaptionColor)
    Q_PROPERTY(TFont *CaptionFont READ CaptionFont)
public:
    Q_INVOKABLE explicit THtmlWriterProperties(QObject *parent = nullptr);
    ~THtmlWriterProperties() override;

    TCaptionWritableImplClass *CaptionProp() const { return m_caption; }
    TFont *Font() const { return m_font; }
    TFont *CaptionFont() const { return m_captionFont; }

    int BgColor = clWhite;
    int BgCaptionColor = 0xA4A0A0;


private:
    TFont *m_font;
    TFont *m_captionFont;
    TFileWritableImplClass *m_file;
    TCaptionWritableImplClass *m_caption;
    TMultipleFileWritableImplClass *m_multipleFile;
};
