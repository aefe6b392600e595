#pragma once

// Builds the spreadsheet package the XLSX component writes: the package folder tree in a
// private temporary folder, the fixed parts, the streamed worksheet and shared strings, the
// style table, and at the end the zip into the target file. Only this class knows the part
// paths and the order of the package's entries.
//
// One file maker serves one run: created in the component's BeginExport, zipped and freed in
// its EndExport. Its temporary tree is deleted on every path (at the latest when it goes).
// Memory: the style table (a few entries per column); rows are streamed.
// Failures: ETabrixError for folders, names and the zip; stream errors of the part files.

#include "writers/office/Tabrix4Types.h"

#include <QString>

#include <memory>
#include <vector>

namespace Office {

class TBaseArchiveClass;
class TTabrix4XlsxOptions;
class TXlsxCellStyle;
class TXlsxSharedStrings;
class TXlsxSheetWriter;
class TXlsxStyleList;
class TXlsxStyleSheet;

/// Raises ETabrixError when \a name cannot name a worksheet: empty, longer than 31
/// characters, holding one of [ ] : * ? / \ or a character XML cannot carry.
void CheckXlsxSheetName(const QString &name);

class TXlsxFileMaker
{
public:
    TXlsxFileMaker(const QString &fileName, const TTabrixFormats *formats,
                   const TTabrix4XlsxOptions *options);
    ~TXlsxFileMaker();

    /// An empty name is ignored; a name a sheet cannot have raises ETabrixError.
    void SetSheetName(const QString &name);
    const QString &SheetName() const { return m_sheetName; }
    bool EncodeControlChars = false;
    bool RightToLeft = false;

    /// Creates the temporary folder's subfolders; ETabrixError when one cannot be made.
    void CreateFolders();
    bool FoldersExist() const;
    /// Writes the relationships, the document properties, the workbook and the content
    /// types, and builds the style table from the options and \a columns (kept).
    void WritePackageParts(const TTabrixColumns *columns);
    void StartSheet(bool withWidths);
    /// Writes one cell: a number cell for the number and date types, else a string cell. An
    /// empty text gives a cell without value.
    void WriteCell(int column, int row, int xf, TTabrixColType type, const QString &text,
                   int rowWidth);
    /// A number cell of the Latin-1 number text at \a text (\a size bytes, not empty).
    void WriteNumberCell(int column, int row, int xf, const char *text, qsizetype size,
                         int rowWidth);
    /// Appends one shared string (escaped here) and returns its index.
    int AddSharedString(const QString &text);
    void WriteColumnWidths(const TTabrixColumns *columns);
    /// Writes the styles and shared strings and ends the sheet.
    void FinishSheet();
    /// Zips the package into the target file and deletes the temporary tree.
    void ZipPackage();

    TXlsxStyleList *StyleTable() const { return m_styleTable.get(); }
    TXlsxStyleList *ExtraList() const { return m_extraList.get(); }
    /// Adds a style of the per-cell hook and returns its cell-format index (a style written
    /// like an existing one shares its index).
    int AddExtraStyle(const TXlsxCellStyle *style);
    /// Cell-format index of the first style-table entry written like \a style, -1 when none.
    int FindSameStyle(const TXlsxCellStyle *style) const;
    /// Cell-format index of column \a column's entry: of stripe \a strip for row stripes,
    /// else of the column (\a strip 0); -1 when the column has none.
    int ColumnXf(int strip, int column) const;

private:
    void BuildStyles();
    QString Path(const QString &relative) const;

    QString m_fileName;
    const TTabrixFormats *m_formats;
    const TTabrix4XlsxOptions *m_options;
    const TTabrixColumns *m_columns = nullptr;
    QString m_sheetName = QStringLiteral("sheet1");
    std::unique_ptr<TBaseArchiveClass> m_archive;
    std::unique_ptr<TXlsxStyleList> m_styleTable;
    std::unique_ptr<TXlsxStyleList> m_extraList;
    std::unique_ptr<TXlsxStyleSheet> m_styleSheet;
    std::unique_ptr<TXlsxSheetWriter> m_sheet;
    std::unique_ptr<TXlsxSharedStrings> m_strings;
    std::vector<std::vector<int>> m_columnXf;   ///< [stripe][column]
};

} // namespace Office
