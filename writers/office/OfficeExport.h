#pragma once

// Options of the office document writers (formats "OpenDocument Text", "OpenDocument
// Spreadsheet", "MS Word 2007", "MS Excel 2007"): the paragraph styles of data cells and of
// the caption row; and the base of those writers, which owns such options.

#include "core/writers/WriterFont.h"
#include "writers/office/QBaseExport.h"

/// Look of one kind of paragraph: an owned font (its content is copied, the object stays)
/// and a background colour (red in the lowest byte).
class TDocumentParagraphStyle : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(TFont *Font READ Font)
    Q_PROPERTY(int BackgroundColor MEMBER BackgroundColor)
public:
    Q_INVOKABLE explicit TDocumentParagraphStyle(QObject *parent = nullptr);
    ~TDocumentParagraphStyle() override;

    TFont *Font() const { return m_font; }
    int BackgroundColor;


private:
    TFont *m_font;
};

/// Style of data cells: Arial 12 black on white.
class TDataParagraphStyle : public TDocumentParagraphStyle
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDataParagraphStyle(QObject *parent = nullptr);
};

/// Style of the caption row: bold Arial 12 black on grey.
class TCaptionParagraphStyle : public TDocumentParagraphStyle
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCaptionParagraphStyle(QObject *parent = nullptr);
};

/// Property object of the office document formats; captions are on by default.
class TOfficeWriterProperties : public TTabrixWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataParagraphStyle *DataStyle READ DataStyle)
    Q_PROPERTY(TCaptionParagraphStyle *CaptionStyle READ CaptionStyle)
public:
    Q_INVOKABLE explicit TOfficeWriterProperties(QObject *parent = nullptr);
    ~TOfficeWriterProperties() override;

    TDataParagraphStyle *DataStyle() const { return m_dataStyle; }
    TCaptionParagraphStyle *CaptionStyle() const { return m_captionStyle; }


private:
    TDataParagraphStyle *m_dataStyle;
    TCaptionParagraphStyle *m_captionStyle;
};

/// Property object of the spreadsheet formats (XLSX, ODS): an object's rows may also be split
/// over numbered files (UseMultipleFiles, RecordsPerFile), as a sheet holds at most 1,048,576
/// rows.
class TOfficeSheetWriterProperties : public TOfficeWriterProperties
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOfficeSheetWriterProperties(QObject *parent = nullptr);
    ~TOfficeSheetWriterProperties() override;

private:
    TMultipleFileWritableImplClass *m_multipleFile;
};

namespace Office {

/// Base of the office document writers: a component writer whose property object is a
/// TOfficeWriterProperties.
class TOfficeDataWriter : public TTabrixDataWriter
{
    Q_OBJECT
public:
    explicit TOfficeDataWriter(QObject *parent = nullptr);
    ~TOfficeDataWriter() override;

    TOfficeWriterProperties *GetOfficeProperties();

protected:
    TDataWriterProperties *CreateProperties() override;
};

} // namespace Office
