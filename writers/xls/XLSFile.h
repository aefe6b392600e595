#pragma once

// The in-memory workbook: a file object that owns one workbook, its sheet list, and per sheet
// the cells, rows, columns, named and merged ranges, page setup, page breaks, pictures and view
// flags. The writer (XLSWriter) turns it into an .xls file.
//
// How to use: create a TXLSFile (one sheet "Sheet1"), take a sheet, GetCell and set values and
// formats, then SaveAs or SaveToStream. Rows and columns are 0-based.
//
// Ownership: TXLSFile owns everything below it. A model belongs to one thread; the shared
// constant tables it reads are never written after start.
// Failures: EXLSError (codes 3 values, 5 positions, 6 and 7 sheet names, 11 range names,
// 12 a workbook without sheets) and ERangeError; saving adds the writer's and the compound
// file's errors.

#include "writers/xls/XLSCells.h"
#include "writers/xls/XLSRanges.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace Xls {

class TCellSpool;

/// Data bytes one BIFF record holds; longer data goes on in CONTINUE records.
inline constexpr int kMaxRecordData = 8224;

class TWorkbook;

/// Named or merged areas of a sheet.
class TRange : public TRangeRects
{
public:
    explicit TRange(TSheet *sheet) : m_sheet(sheet) {}

    TSheet *Sheet() const { return m_sheet; }
    const QString &Name() const { return m_name; }
    /// EXLSError 11 for a name containing a blank.
    void SetName(const QString &name);
    bool Merged() const { return m_merged; }
    /// Marks the range merged and every cell of its areas (created when missing) merged.
    void Merge();
    /// Marks the range merged and leaves the cells as they are (a workbook that is read
    /// brings their formats).
    void MarkMerged() { m_merged = true; }

    /// A named range of the whole workbook rather than of its sheet.
    bool WorkbookScope = false;

private:
    TSheet *m_sheet;
    QString m_name;
    bool m_merged = false;
};

class TRanges
{
public:
    explicit TRanges(TSheet *sheet) : m_sheet(sheet) {}
    TRange *Add();
    int Count() const { return int(m_ranges.size()); }
    TRange *Items(int index) const;

private:
    TSheet *m_sheet;
    std::vector<std::unique_ptr<TRange>> m_ranges;
};

/// Print settings of a sheet. Margins in inches; -1 in the title rows and columns means none.
class TPageSetup
{
public:
    explicit TPageSetup(TSheet *sheet) : PrintArea(sheet), m_sheet(sheet) {}

    TSheet *Sheet() const { return m_sheet; }

    TRange PrintArea;
    int TitleFirstRow = -1;
    int TitleLastRow = -1;
    int TitleFirstColumn = -1;
    int TitleLastColumn = -1;
    quint8 PaperSize = 0;
    bool UseScale = true;       ///< print at Scale percent; false: fit to FitWidth x FitHeight
    quint16 Scale = 100;
    qint16 FirstPageNumber = -1;   ///< -1: automatic
    quint16 FitWidth = 1;
    quint16 FitHeight = 1;
    bool LeftToRight = false;
    bool Portrait = true;
    double HeaderMargin = 0.5;
    double FooterMargin = 0.5;
    double TopMargin = 1.0;
    double BottomMargin = 1.0;
    double LeftMargin = 0.8;
    double RightMargin = 0.8;
    bool BlackAndWhite = false;
    bool Draft = false;
    bool PrintGridLines = false;
    bool PrintHeadings = false;
    bool CenterHorizontally = false;
    bool CenterVertically = false;
    QString HeaderCenter;
    QString HeaderRight;
    QString HeaderLeft;
    QString FooterCenter;
    QString FooterRight;
    QString FooterLeft;
    bool SummaryRowsAbove = false;
    bool SummaryColumnsLeft = false;

private:
    TSheet *m_sheet;
};

/// A picture placed on a sheet: a JPEG or Windows bitmap file anchored at a cell; the right
/// column and bottom row are -1 to take them from the picture's own size.
struct TXLSImage
{
    QString FileName;
    int LeftColumn = 0;
    int TopRow = 0;
    int RightColumn = -1;
    int BottomRow = -1;
};

class TXLSImages
{
public:
    int Count() const { return int(m_items.size()); }
    const TXLSImage &Items(int index) const;
    /// Places the picture file \a fileName; the file is read when the workbook is saved.
    void Add(const QString &fileName, int leftColumn, int topRow, int rightColumn = -1,
             int bottomRow = -1);

private:
    std::vector<TXLSImage> m_items;
};

class TSheet
{
public:
    TSheet(TWorkbook *workbook, int index);
    ~TSheet();
    TSheet(const TSheet &) = delete;
    TSheet &operator=(const TSheet &) = delete;

    TWorkbook *Workbook() const { return m_workbook; }
    TCells *Cells() { return &m_cells; }
    const TCells *Cells() const { return &m_cells; }
    TColumns *Columns() { return &m_columns; }
    const TColumns *Columns() const { return &m_columns; }
    TRows *Rows() { return &m_rows; }
    const TRows *Rows() const { return &m_rows; }
    TRanges *Ranges() { return &m_ranges; }
    const TRanges *Ranges() const { return &m_ranges; }
    TPageSetup *PageSetup() { return &m_pageSetup; }
    const TPageSetup *PageSetup() const { return &m_pageSetup; }
    /// Page breaks; nothing adds to them yet, so they stay empty.
    const TCellCoords *PageBreaks() const { return &m_pageBreaks; }
    TXLSImages *Images() { return &m_images; }
    const TXLSImages *Images() const { return &m_images; }

    int Index() const { return m_index; }
    const QString &Name() const { return m_name; }
    /// Checks the name against the workbook's sheets (EXLSError 6 or 7); renaming a sheet to
    /// its own name changes nothing.
    void SetName(const QString &name);

    /// Raise the outline level of rows (columns) first..last by one.
    void GroupRows(int first, int last);
    void GroupColumns(int first, int last);
    /// The bounds of the stored and spooled cells; false for a sheet without cells.
    bool GetUsedRange(int &firstRow, int &lastRow, int &firstColumn, int &lastColumn) const;
    /// Cells written without being stored (XLSCellSpool.h), after the stored ones; nullptr
    /// until started.
    TCellSpool *CellSpool() const { return m_spool.get(); }
    /// Starts the spool with its scratch file in \a folder; its write errors name \a target.
    TCellSpool *StartCellSpool(const QString &folder, const QString &target = QString());

    bool ShowGridLines = true;
    bool ShowHeaders = true;
    bool ShowZeros = true;
    quint16 FrozenRows = 0;
    quint8 FrozenColumns = 0;

private:
    friend class TSheets;
    TWorkbook *m_workbook;
    TCells m_cells;
    TColumns m_columns;
    TRows m_rows;
    TRanges m_ranges;
    int m_index;
    QString m_name;
    TPageSetup m_pageSetup;
    TCellCoords m_pageBreaks;
    TXLSImages m_images;
    std::unique_ptr<TCellSpool> m_spool;
};

class TSheets
{
public:
    explicit TSheets(TWorkbook *workbook) : m_workbook(workbook) {}

    TWorkbook *Workbook() const { return m_workbook; }
    /// ERangeError "List index (i) out of bounds !" for an index out of range.
    TSheet *Items(int index) const;
    int Count() const { return int(m_sheets.size()); }
    /// The first sheet named exactly \a name (case-sensitive), or nullptr.
    TSheet *Find(const QString &name) const;
    /// 7 for an empty name or one over 255 characters, 6 for a blank one or one in use
    /// (exactly), else 0.
    int CheckName(const QString &name) const;
    /// Appends a sheet named \a name (EXLSError of CheckName's code otherwise).
    TSheet *Add(const QString &name);
    /// Removes the sheet at \a index; the others are renumbered.
    void Delete(int index);
    void Clear() { m_sheets.clear(); }

private:
    TWorkbook *m_workbook;
    std::vector<std::unique_ptr<TSheet>> m_sheets;
};

class TWorkbook
{
public:
    /// The tables with their defaults and \a sheetCount sheets "Sheet1", "Sheet2", ...
    explicit TWorkbook(int sheetCount = 1);
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    TSheets *Sheets() { return &m_sheets; }
    const TSheets *Sheets() const { return &m_sheets; }
    TFormatStrings *FormatStrings() { return m_formatStrings.get(); }
    const TFormatStrings *FormatStrings() const { return m_formatStrings.get(); }
    TVirtualFontTable *FontTable() { return m_fontTable.get(); }
    const TVirtualFontTable *FontTable() const { return m_fontTable.get(); }
    TVirtualXFTable *XFTable() { return m_xfTable.get(); }
    const TVirtualXFTable *XFTable() const { return m_xfTable.get(); }
    const TSharedTables *Tables() const { return &m_tables; }

    TSheet *FindSheet(const QString &name) const { return m_sheets.Find(name); }
    /// Frees every sheet and recreates the format list and the font table; the XF table keeps
    /// its entries.
    void Clear();

private:
    std::unique_ptr<TFormatStrings> m_formatStrings;
    std::unique_ptr<TVirtualFontTable> m_fontTable;
    std::unique_ptr<TVirtualXFTable> m_xfTable;
    TSharedTables m_tables;
    TSheets m_sheets;
};

/// What the reader reads; the export always uses the defaults.
struct TXLSReadOptions
{
    bool ReadBlankCells = true;       ///< formatted blank cells
    bool ReadRowFormats = true;
    bool ReadColumnFormats = true;
    bool ReadFormulas = true;         ///< false: formula cells keep only their results
    bool RaiseOnFormulaError = false; ///< a formula that cannot be read raises EXLSError 13
};

/// The file object: one workbook, saved by the BIFF8 writer and read by the BIFF8 reader.
class TXLSFile
{
public:
    TXLSFile();
    ~TXLSFile();
    TXLSFile(const TXLSFile &) = delete;
    TXLSFile &operator=(const TXLSFile &) = delete;

    TWorkbook *Workbook() { return &m_workbook; }
    const TWorkbook *Workbook() const { return &m_workbook; }

    /// Writes the workbook to \a fileName (written under a temporary name, then renamed).
    void SaveAs(const QString &fileName);
    /// Appends the workbook's compound file to \a stream.
    void SaveToStream(QIODevice &stream);
    /// Reads the workbook file \a fileName into the workbook (see XLSReader.h); the file is
    /// then OpenedFromFile.
    void Open(const QString &fileName);
    void Clear() { m_workbook.Clear(); }

    /// The decimal separator of formula texts: the process's format settings'.
    static QChar DecimalSeparator();

    /// Called during a save with the progress from 0 to 1.
    std::function<void(double)> OnProgress;
    /// Where a save keeps the workbook's stream while it is written (a scratch file there);
    /// empty: in memory.
    QString ScratchFolder;
    /// True when the workbook was read from a file (its XF records are the file's own).
    bool OpenedFromFile = false;
    TXLSReadOptions ReadOptions;
    /// What the file that was read holds and a save would not write back, one text each
    /// ("comments on sheet 'Data'"); empty when the workbook can be written back whole.
    QStringList Unsupported;
    /// The container's other streams of the file that was read (document properties), by
    /// name; a save writes them back unchanged.
    std::vector<std::pair<QString, QByteArray>> OtherStreams;

private:
    TWorkbook m_workbook;
};

} // namespace Xls
