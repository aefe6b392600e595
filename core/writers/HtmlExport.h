#pragma once

// The HTML writer (export format "HTML"): one page per output file holding one table, an
// optional header row of captions, data cells aligned by their type, fonts and background
// colours of the options as CSS classes. The page is UTF-8 (and says so); every value and
// caption is escaped; characters HTML cannot hold are left out with a warning (OnWarning).
// Values come from the contract's GetFieldText (binary values as hexadecimal digits).
//
// Memory: one 2 MiB write buffer; rows are streamed, each data row gathered as UTF-8 from tags
// made once and written at once.
// Failures: the stream's EFCreateError/EWriteError.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterFont.h"

#include <memory>
#include <vector>

class THtmlDocument;
class TQuickFileStream;
class TUtf8Line;
struct THtmlRowTags;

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

class THtmlDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit THtmlDataWriter(QObject *parent = nullptr);
    ~THtmlDataWriter() override;

    THtmlWriterProperties *HtmlProperties();

    static constexpr int BufferSize = 2 * 1048576;

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    struct TColumn
    {
        TField *Field = nullptr;
        int Align = 0;   ///< THtmlTableRowStyle::TAlign
        bool Warned = false;
    };
    void AddCell(TColumn &column, const QString &text, bool header);
    void WarnLeftOut(TColumn &column);

    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<THtmlDocument> m_document;
    std::vector<TColumn> m_columns;
    QString m_text;
    /// The tags of the data rows after the first, made with the first of them; the row is
    /// gathered in m_line and written at once.
    std::unique_ptr<THtmlRowTags> m_rowTags;
    std::unique_ptr<TUtf8Line> m_line;
};
