#pragma once

// The data writer of export format "MS Excel": the rows of one exported object go into one
// sheet of an Excel 97 workbook (.xls), through the workbook model and its BIFF8 writer. The
// unit also holds the writer's property classes, which projects store, and the built-in
// number formats the options page offers.
//
// A new file gets a workbook with the one sheet, named after the object's destination name.
// Each split file gets its own workbook. An existing workbook is read whole and gains the
// sheet as its last one, or has a sheet of that name (compared without case) replaced when
// the object drops its existing destination; the workbook is then written under a temporary
// name and renamed over the file, so it is replaced whole or not at all. A workbook that holds
// what cannot be written back (macros, charts, pictures, comments, hidden sheets, ... see
// XLSReader.h), a protected or encrypted one, and a file that is no Excel 97 workbook are
// refused and left untouched, as is a workbook that already has the sheet.
//
// Values: numbers (integers within +-2^53, decimals of up to 15 significant digits, finite
// doubles) become number cells, other integers and decimals text cells with their exact
// digits; dates, times and date-times become date numbers under a date format, texts in the
// data formats' DateFormat and TimeFormat under "General"; dates before 1900 are texts (no
// date serial exists for them); booleans become boolean cells; NULL a formatted blank cell;
// binary values and texts over 65,535 characters the text "ERROR".
//
// Memory: the data cells go to a scratch file in the output's working folder as they come;
// memory holds each distinct text once and the workbook's file while it is written (about 15
// bytes a cell), not the cells. A sheet holds at most 65,536 rows of 256 cells. A 65,537th
// row (the caption row counted) or a 257th field fails the object with EXLSError 5; the rows
// before are saved.
// Failures: EXLSError 6 or 7 naming the sheet for a sheet name a spreadsheet refuses (1 to 31
// characters, none of [ ] : * ? / \); the workbook library's and the file's errors. A new
// workbook that cannot be saved whole is removed.

#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterFont.h"

#include <QStringList>

#include <memory>
#include <vector>

class QFile;

namespace Xls {
class TCell;
class TCellSpool;
class TSheet;
class TXLSFile;
}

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
/// project: the export worker sets them for each object from its destination name and flag
/// (through IDestTableWritable).
class TExcelWriterProperties : public TDataWriterProperties, public IDestTableWritable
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

    QString GetDestTableName() const override { return SheetName; }
    void SetDestTableName(const QString &value) override { SheetName = value; }
    bool GetDropExistingDestTable() const override { return OverwriteSheet; }
    void SetDropExistingDestTable(bool value) override { OverwriteSheet = value; }

private:
    TExcelFont *m_font;
    TExcelFont *m_captionFont;
    TExcelFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
    TCaptionWritableImplClass *m_caption;
    TExcelDataFormats *m_excelFormats;
};

/// The data writer of format 3.
class TExcelDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TExcelDataWriter(QObject *parent = nullptr);
    ~TExcelDataWriter() override;

    TExcelWriterProperties *GetExcelProperties();

    /// Position of \a text in the workbook's format list, added as a custom format (numbered
    /// from 164) when new; 0 ("General") for an empty text.
    int FindOrAddFormat(const QString &text);

    /// Checks \a name against the spreadsheet rules for sheet names: EXLSError 7 for a length
    /// outside 1..31, 6 for a blank name or one holding [ ] : * ? / or \ .
    static void CheckSheetName(const QString &name);

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    struct TColumn;
    void PrepareColumns(TDataSet *dataSet);
    void WriteCaptions();
    void FormatColumns();
    /// The value of the data cell for \a field as the workbook takes it.
    QVariant CellValue(const TColumn &column, TField *field);

    void OpenExisting(const QString &fileName);

    std::unique_ptr<QFile> m_stream;          ///< the new file, open until it is saved
    std::unique_ptr<Xls::TXLSFile> m_file;
    Xls::TSheet *m_sheet = nullptr;
    Xls::TCellSpool *m_spool = nullptr;   ///< the sheet's data cells
    QString m_fileName;
    std::vector<TColumn> m_columns;
    int m_currentRow = 0;
};

/// The 36 built-in number formats the options page offers, positions 0 to 35.
const QStringList &ExcelBuiltinFormats();
bool IsExcelIntegerFormat(int position);
bool IsExcelFloatFormat(int position);
bool IsExcelDateFormat(int position);
bool IsExcelDateTimeFormat(int position);
bool IsExcelTimeFormat(int position);
bool IsExcelCurrencyFormat(int position);
QString GetDefaultExcelIntegerFormat();
QString GetDefaultExcelFloatFormat();
QString GetDefaultExcelDateFormat();
QString GetDefaultExcelDateTimeFormat();
QString GetDefaultExcelTimeFormat();
QString GetDefaultExcelCurrencyFormat();
