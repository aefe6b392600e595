#pragma once

// The XLSX export component: writes one worksheet of a spreadsheet package from any record
// source of the office family. Rows of the sheet: the header lines (one cell each, column A),
// the caption row, one row per record, the footer lines. Every cell gets a cell format: the
// data style, a column's number format, a stripe style, or a style given per cell by
// OnGetDataParams.
//
// Cell values: integers up to 2^53 and floats are number cells (floats in their shortest
// exact text), dates and times are day numbers with the column's date format; a value a
// spreadsheet number cannot hold exactly (a 64-bit integer beyond 2^53, a decimal of more
// than 15 digits, a date before 1900) or one that did not convert is a text cell holding its
// text, never 0. A NULL is an empty cell, or a text cell with the NULL string when one is
// set. Texts longer than 32767 characters fail the export ("String too large!") unless
// AutoTruncateValue.
//
// Memory: rows are streamed into the package's temporary files; memory does not grow with the
// number of rows. Failures: ETabrixError; a failed export leaves no file behind (an existing
// target stays as it was).

#include "writers/office/Tabrix4.h"

#include <functional>
#include <memory>

namespace Office {

class TTabrix4XlsxOptions;
class TXlsxCellStyle;
class TXlsxFileMaker;

class TTabrix4Xlsx : public TTabrix4FormatText
{
    Q_OBJECT
    Q_PROPERTY(bool AutoTruncateValue MEMBER AutoTruncateValue)
    Q_PROPERTY(bool AutoCalcColWidth MEMBER AutoCalcColWidth)
    Q_PROPERTY(QStringList ColumnsWidth MEMBER ColumnsWidth)
    Q_PROPERTY(QString SheetName READ SheetName WRITE SetSheetName)
public:
    /// Per data cell: \a col is 1-based, \a row the sheet row; set \a useStyle to write the
    /// cell with (a copy of) \a style.
    using TGetDataParamsEvent = std::function<void(TTabrix4Xlsx *sender, int col, int row,
                                                   TXlsxCellStyle *style, bool &useStyle)>;

    explicit TTabrix4Xlsx(QObject *owner = nullptr);
    ~TTabrix4Xlsx() override;

    /// Longest text of a cell.
    static constexpr int MaxCellText = 32767;

    bool AutoTruncateValue = false;
    const QString &SheetName() const { return m_sheetName; }
    /// An empty name keeps the old one.
    void SetSheetName(const QString &value);
    TTabrix4XlsxOptions *XlsxOptions() const { return m_options; }
    void SetXlsxOptions(const TTabrix4XlsxOptions *value);
    TGetDataParamsEvent OnGetDataParams;
    /// Every character below 32 of a text is written in the escaped form.
    bool EncodeControlChars = false;
    bool RightToLeft = false;

    /// The sheet row last written (header lines, caption row, data rows, footer lines).
    int CurrentRow() const { return m_currentRow; }
    int DataRowCount() const { return m_dataRowCount; }

    void Execute() override;
    /// The inherited settings, then section "XLSX": AutoTruncateValue, AutoCalcColWidth,
    /// RightToLeft.
    void SaveToIni(TTabrixIniFile &ini) override;
    void LoadFromIni(const TTabrixIniFile &ini) override;

protected:
    void BeginExport() override;
    void WriteCaptionRow() override;
    bool CellTextsNeeded() const override;
    void WriteDataRow() override;
    void EndExport() override;

private:
    void WriteLines(const QStringList &lines, int xf);
    int DataCellFormat(int column) const;
    void Measure(const QString &text, int xf, TTabrixColumn *column);
    void DropPackage();

    QString m_sheetName = QStringLiteral("sheet1");
    TTabrix4XlsxOptions *m_options;
    std::unique_ptr<TXlsxFileMaker> m_fileMaker;
    int m_currentRow = 0;
    int m_dataRowCount = 0;
    bool m_failed = false;
    QString m_cellText;
};

} // namespace Office
