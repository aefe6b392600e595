/*
 * Builds and edits the in-memory workbook model and passes it to the writer or reader for files.
 * Sheets are created through the sheet list, which checks names and keeps each sheet's index equal
 * to its position. All items of all sheets reach the shared tables through one struct inside the
 * workbook, so that struct stays in place while the tables behind it may be replaced. Bad
 * positions and names are reported by exceptions, before the lists or names change.
 */
#include "writers/xls/XLSFile.h"

#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSCellSpool.h"
#include "writers/xls/XLSReader.h"
#include "writers/xls/XLSWriter.h"

#include "core/writers/CoreDataWriter.h"

#include <algorithm>
#include <climits>

namespace Xls {

// ---- TRange, TRanges ----

void TRange::SetName(const QString &name)
{
    if (name.contains(QLatin1Char(' ')))
        throw EXLSError(11, name);
    m_name = name;
}

void TRange::Merge()
{
    m_merged = true;
    TCells *cells = m_sheet->Cells();
    // Both ends of an area count: rows 0..1 by columns 0..2 touch 6 cells. Setting the flag is
    // what makes a missing cell join the sheet, so merging one entire column stores 65,536 cells,
    // about 5 MB.
    for (int i = 0; i < Count(); ++i) {
        const TAreaRef &a = Items(i);
        for (int row = a.FirstRow; row <= a.LastRow; ++row)
            for (int column = a.FirstColumn; column <= a.LastColumn; ++column)
                cells->GetCell(row, column)->SetMerged(true);
    }
}

TRange *TRanges::Add()
{
    // Each range is a separate heap object, so pointers returned earlier stay valid when the
    // vector grows.
    m_ranges.push_back(std::make_unique<TRange>(m_sheet));
    return m_ranges.back().get();
}

TRange *TRanges::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return m_ranges[size_t(index)].get();
}

// ---- TXLSImages ----

const TXLSImage &TXLSImages::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    // The reference points into the vector itself, so a later Add may invalidate it.
    return m_items[size_t(index)];
}

void TXLSImages::Add(const QString &fileName, int leftColumn, int topRow, int rightColumn,
                     int bottomRow)
{
    m_items.push_back(TXLSImage{fileName, leftColumn, topRow, rightColumn, bottomRow});
}

// ---- TSheet ----

TSheet::TSheet(TWorkbook *workbook, int index)
    : m_workbook(workbook),
      m_cells(this, workbook->Tables()),
      m_columns(this, workbook->Tables()),
      m_rows(this, workbook->Tables()),
      m_ranges(this),
      m_index(index),
      m_pageSetup(this)
{
}

// Defined here, where TCellSpool is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TSheet::~TSheet() = default;

void TSheet::SetName(const QString &name)
{
    // Without this test CheckName would find this very sheet and report its name as in use.
    if (name == m_name)
        return;
    const int code = m_workbook->Sheets()->CheckName(name);
    if (code != 0)
        throw EXLSError(code, QStringLiteral("\"%1\"").arg(name));
    m_name = name;
}

void TSheet::GroupRows(int first, int last)
{
    // Both ends are included and nested calls add up: grouping 2..5 and then 3..4 leaves rows 3
    // and 4 one level deeper than 2 and 5.
    for (int i = first; i <= last; ++i)
        m_rows.GetItem(i)->RaiseOutlineLevel();
}

void TSheet::GroupColumns(int first, int last)
{
    for (int i = first; i <= last; ++i)
        m_columns.GetItem(i)->RaiseOutlineLevel();
}

TCellSpool *TSheet::StartCellSpool(const QString &folder, const QString &target)
{
    // Once a spool exists, later calls return it and ignore their folder and target.
    if (!m_spool)
        m_spool = std::make_unique<TCellSpool>(folder, target);
    return m_spool.get();
}

bool TSheet::GetUsedRange(int &firstRow, int &lastRow, int &firstColumn, int &lastColumn) const
{
    const int n = m_cells.Count();
    if (!m_spool && n == 0)
        return false;
    // Start values that any real position replaces, so the first cell sets all four bounds.
    firstRow = firstColumn = INT_MAX;
    lastRow = lastColumn = -1;
    if (m_spool && !m_spool->GetRange(firstRow, lastRow, firstColumn, lastColumn)) {
        if (n == 0)
            return false;
        // The failed spool call was given these variables, so the start values are restored before
        // the stored cells are scanned.
        firstRow = firstColumn = INT_MAX;
        lastRow = lastColumn = -1;
    }
    // Widens the spool's bounds: spooled rows 0..9 and a stored cell in row 12 give a last row of
    // 12. Every stored cell is visited on each call.
    for (int i = 0; i < n; ++i) {
        const TCell *c = m_cells.Items(i);
        firstRow = std::min<int>(firstRow, c->Row());
        lastRow = std::max<int>(lastRow, c->Row());
        firstColumn = std::min<int>(firstColumn, c->Column());
        lastColumn = std::max<int>(lastColumn, c->Column());
    }
    return true;
}

// ---- TSheets ----

TSheet *TSheets::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds !").arg(index));
    return m_sheets[size_t(index)].get();
}

TSheet *TSheets::Find(const QString &name) const
{
    for (const auto &sheet : m_sheets)
        if (sheet->Name() == name)
            return sheet.get();
    return nullptr;
}

int TSheets::CheckName(const QString &name) const
{
    if (name.isEmpty() || name.size() > 255)
        return 7;
    // Blank: nothing left after white space and control characters are cut from both ends.
    bool blank = true;
    // One visible character is enough: " A " passes and is kept untrimmed, while a tab followed by
    // a no-break space is blank and gives 6.
    for (QChar c : name)
        if (!c.isSpace() && c.unicode() > 0x20 && c.category() != QChar::Other_Control)
            blank = false;
    if (blank || Find(name))
        return 6;
    return 0;
}

TSheet *TSheets::Add(const QString &name)
{
    const int code = CheckName(name);
    if (code != 0)
        throw EXLSError(code, QStringLiteral("\"%1\"").arg(name));
    // Count() is taken before the append, so it equals the new sheet's position. The sheet is not
    // in the list yet, so the second check inside SetName cannot find it.
    auto sheet = std::make_unique<TSheet>(m_workbook, Count());
    sheet->SetName(name);
    m_sheets.push_back(std::move(sheet));
    return m_sheets.back().get();
}

void TSheets::Delete(int index)
{
    Items(index);   // range check
    m_sheets.erase(m_sheets.begin() + index);
    // Deleting index 1 of four sheets turns the former 2 and 3 into 1 and 2.
    for (int i = 0; i < Count(); ++i)
        m_sheets[size_t(i)]->m_index = i;
}

// ---- TWorkbook ----

TWorkbook::TWorkbook(int sheetCount)
    : m_formatStrings(std::make_unique<TFormatStrings>()),
      m_fontTable(std::make_unique<TVirtualFontTable>()),
      m_xfTable(std::make_unique<TVirtualXFTable>()),
      m_tables{m_fontTable.get(), m_xfTable.get(), m_formatStrings.get()},
      m_sheets(this)
{
    for (int i = 1; i <= sheetCount; ++i)
        m_sheets.Add(QStringLiteral("Sheet%1").arg(i));
}

TWorkbook::~TWorkbook()
{
    m_sheets.Clear();   // before the tables the items refer to
}

void TWorkbook::Clear()
{
    // The sheets go first because their items refer to the tables. No default sheet is added
    // again, so the caller must add one before saving.
    m_sheets.Clear();
    m_formatStrings = std::make_unique<TFormatStrings>();
    m_fontTable = std::make_unique<TVirtualFontTable>();
    // Sheets hold a pointer to this struct, not to the tables, so refreshing its fields is enough;
    // the old values would point to freed tables.
    m_tables.FontTable = m_fontTable.get();
    m_tables.FormatStrings = m_formatStrings.get();
}

// ---- TXLSFile ----

TXLSFile::TXLSFile() : m_workbook(1) {}

TXLSFile::~TXLSFile() = default;

void TXLSFile::SaveAs(const QString &fileName)
{
    TXLSWriter writer(this);
    writer.OnProgress = OnProgress;
    writer.SaveToFile(fileName);
}

void TXLSFile::SaveToStream(QIODevice &stream)
{
    TXLSWriter writer(this);
    writer.OnProgress = OnProgress;
    writer.SaveToStream(stream);
}

void TXLSFile::Open(const QString &fileName)
{
    TXLSReader reader(this);
    reader.OnProgress = OnProgress;
    reader.Read(fileName, ReadOptions);
    // Reached only when Read returns normally; an exception leaves the flag unset here.
    OpenedFromFile = true;
}

QChar TXLSFile::DecimalSeparator()
{
    return TFormatSettings::Default().DecimalSeparator;
}

} // namespace Xls
