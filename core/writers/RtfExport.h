#pragma once

// The RTF writer (export formats "Rich Text Format (RTF)" and "MS Word", which differ only in
// the file name the project gives): one RTF table per output file with an optional header row
// of captions, cell borders, page size, margins, header and footer text. NULL values give
// empty cells; binary values come as hexadecimal digits (GetFieldText).
//
// Memory: the body is spooled to a temporary file while the font and colour tables grow; the
// document is assembled when the file closes.
// Failures: the streams' EFCreateError/EWriteError, ERTFError for the spool.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/RTFClasses.h"
#include "core/writers/WriterFont.h"

#include <QStringList>

#include <memory>
#include <vector>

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

class TRtfDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRtfDataWriter(QObject *parent = nullptr);
    ~TRtfDataWriter() override;

    TRtfWriterProperties *RtfProperties();

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    void WriteCell(TField *field, const QString &text, std::vector<bool>::reference warned);
    void WarnLeftOut(TField *field, std::vector<bool>::reference warned);

    std::unique_ptr<TRTFFile> m_file;
    std::vector<TField *> m_fields;
    std::vector<bool> m_warned;
    QString m_text;
    int m_rowsWritten = 0;        ///< data rows of the open file written cell by cell
    QByteArray m_rowBackground;   ///< the data rows' background word
    std::unique_ptr<TUtf8Line> m_line;
};
