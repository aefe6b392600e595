#pragma once

// Options of the XLS workbook writer (export format "MS Excel"). The writer itself is not
// built yet: these classes exist so that projects and the program options of this format load
// and save now. Asking for the writer reports that plainly.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterFont.h"

/// Font of workbook cells. A new instance holds the workbook library's default font.
class TExcelFont : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString FontName MEMBER FontName)
    Q_PROPERTY(int FontSize MEMBER FontSize)
    Q_PROPERTY(TFont::TFontStyles FontStyle READ GetFontStyle WRITE SetFontStyle)
public:
    Q_INVOKABLE explicit TExcelFont(QObject *parent = nullptr);

    QString FontName;
    int FontSize = 10;
    TFont::TFontStyles FontStyle;

    TFont::TFontStyles GetFontStyle() const { return FontStyle; }
    void SetFontStyle(TFont::TFontStyles value) { FontStyle = value; }

};

/// Number format texts of workbook cells per kind of value; empty when created here (the
/// program's default options fill in the library's defaults).
class TExcelDataFormats : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString DateTimeFormat MEMBER DateTimeFormat)
    Q_PROPERTY(QString DateFormat MEMBER DateFormat)
    Q_PROPERTY(QString TimeFormat MEMBER TimeFormat)
    Q_PROPERTY(QString IntegerFormat MEMBER IntegerFormat)
    Q_PROPERTY(QString FloatFormat MEMBER FloatFormat)
    Q_PROPERTY(QString CurrencyFormat MEMBER CurrencyFormat)
public:
    Q_INVOKABLE explicit TExcelDataFormats(QObject *parent = nullptr);

    QString DateTimeFormat;
    QString DateFormat;
    QString TimeFormat;
    QString IntegerFormat;
    QString FloatFormat;
    QString CurrencyFormat;

};

/// File options of the workbook writer: an existing workbook is accepted as the target, it
/// receives a new sheet.
class TExcelFileWritableImplClass : public TFileWritableImplClass
{
    Q_OBJECT
public:
    using TFileWritableImplClass::TFileWritableImplClass;
    bool AcceptsExistingFile() const override { return true; }
};

/// Property object of the workbook writer. SheetName and OverwriteSheet are not stored in a
/// project: the export worker sets them for each object from its destination name and flag.
class TExcelWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TExcelDataFormats *ExcelFormats READ ExcelFormats)
    Q_PROPERTY(TCaptionWritableImplClass *CaptionProp READ CaptionProp)
    Q_PROPERTY(TExcelFont *Font READ Font)
    Q_PROPERTY(TExcelFont *CaptionFont READ CaptionFont)
public:
    Q_INVOKABLE explicit TExcelWriterProperties(QObject *parent = nullptr);
    ~TExcelWriterProperties() override;

    TExcelFont *Font() const { return m_font; }
    TExcelFont *CaptionFont() const { return m_captionFont; }
    TExcelDataFormats *ExcelFormats() const { return m_excelFormats; }
    TCaptionWritableImplClass *CaptionProp() const { return m_caption; }

    QString SheetName;
    bool OverwriteSheet = false;

    void Assign(const TPersistent *source) override;

private:
    TExcelFont *m_font;
    TExcelFont *m_captionFont;
    TExcelFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
    TCaptionWritableImplClass *m_caption;
    TExcelDataFormats *m_excelFormats;
};
