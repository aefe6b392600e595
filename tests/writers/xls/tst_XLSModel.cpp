// The workbook model: sheet names, cell positions, pending items, interned formats, values,
// and the formats rows and columns hand to their cells.

#include "tests/support/TestSupport.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSFile.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Xls;
using testsupport::MessageOf;

namespace {

// Exercises the workbook model in memory, without saving: sheets, cells, rows, columns and ranges
// are changed through their setters, then read back together with the shared font and format
// tables. This helper turns a refused call into its error code, with 0 for success, so tables of
// cases can list both outcomes. It catches EXLSError alone; list index errors are a different type
// and are checked by message. The fixture below gives each test a fresh file, and refusals are
// usually followed by a check that the model did not change.
int CodeOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EXLSError &e) {
        return e.Code();
    }
    return 0;
}

// The accessors look everything up anew on each call, so they stay right after a sheet is deleted:
// Sheet() is whichever sheet is first at that moment. After Clear there is none until one is
// added.
class XLSModelTest : public ::testing::Test
{
protected:
    TSheets *Sheets() { return m_file.Workbook()->Sheets(); }
    TSheet *Sheet() { return Sheets()->Items(0); }
    TCells *Cells() { return Sheet()->Cells(); }
    TXLSFile m_file;
};

} // namespace

TEST_F(XLSModelTest, SheetNamesFollowTheLibraryRules)
{
    ASSERT_EQ(Sheets()->Count(), 1);
    EXPECT_EQ(Sheet()->Name(), QStringLiteral("Sheet1"));
    struct Case
    {
        QString name;
        int code;
    };
    // Order matters, as accepted names stay in the workbook for the cases after them. An empty
    // name fails on its length, code 7, while one of blanks or control characters has a valid
    // length and fails as a name, code 6.
    const Case cases[] = {
        {QStringLiteral("Sheet1"), 6},     // names compare exactly...
        {QStringLiteral("sheet1"), 0},     // ...so another case is another name
        {QString(256, QLatin1Char('n')), 7},
        {QString(255, QLatin1Char('n')), 0},
        {QString(), 7},
        {QStringLiteral("   "), 6},
        {QStringLiteral(" \t\x01 "), 6},
        {QStringLiteral("a/b:c"), 0},      // the library itself allows any character
    };
    for (const Case &c : cases) {
        const int before = Sheets()->Count();
        EXPECT_EQ(CodeOf([&] { Sheets()->Add(c.name); }), c.code) << c.name.left(20).toStdString();
        // A refused name must not leave a half-added sheet behind.
        EXPECT_EQ(Sheets()->Count(), before + (c.code == 0 ? 1 : 0));
    }
    EXPECT_EQ(Sheets()->Items(Sheets()->Count() - 1)->Index(), Sheets()->Count() - 1);
}

TEST_F(XLSModelTest, RenamingKeepsNamesUnique)
{
    Sheets()->Add(QStringLiteral("Data"));
    // The uniqueness check must not count the sheet itself, or this would fail with code 6.
    Sheet()->SetName(QStringLiteral("Sheet1"));   // its own name: nothing happens
    EXPECT_EQ(Sheet()->Name(), QStringLiteral("Sheet1"));
    EXPECT_EQ(CodeOf([&] { Sheet()->SetName(QStringLiteral("Data")); }), 6);
    EXPECT_EQ(Sheet()->Name(), QStringLiteral("Sheet1"));
    Sheet()->SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(m_file.Workbook()->FindSheet(QStringLiteral("Renamed")), Sheet());
    EXPECT_EQ(m_file.Workbook()->FindSheet(QStringLiteral("renamed")), nullptr);
}

TEST_F(XLSModelTest, DeletingASheetRenumbersTheOthers)
{
    Sheets()->Add(QStringLiteral("B"));
    Sheets()->Add(QStringLiteral("C"));
    Sheets()->Delete(0);
    ASSERT_EQ(Sheets()->Count(), 2);
    EXPECT_EQ(Sheets()->Items(0)->Name(), QStringLiteral("B"));
    EXPECT_EQ(Sheets()->Items(0)->Index(), 0);
    EXPECT_EQ(Sheets()->Items(1)->Index(), 1);
    // The two lists word this error differently: the sheet list ends its message with " !" and the
    // cell list does not.
    EXPECT_EQ(MessageOf<ERangeError>([&] { Sheets()->Items(2); }),
              QStringLiteral("List index (2) out of bounds !"));
    EXPECT_EQ(MessageOf<ERangeError>([&] { Cells()->Items(0); }),
              QStringLiteral("List index (0) out of bounds"));
}

TEST_F(XLSModelTest, PositionsOutsideTheSheetAreRefused)
{
    struct Case
    {
        int row, column, code;
    };
    // A sheet has 65536 rows and 256 columns, counted from zero, so 65535 and 255 are the last
    // valid positions.
    for (const Case &c : {Case{0, 255, 0}, Case{65535, 0, 0}, Case{0, 256, 5}, Case{65536, 0, 5},
                          Case{-1, 0, 5}, Case{0, -1, 5}})
        EXPECT_EQ(CodeOf([&] { Cells()->GetCell(c.row, c.column); }), c.code)
            << c.row << "," << c.column;
    EXPECT_EQ(CodeOf([&] { Sheet()->Columns()->GetItem(256); }), 5);
    EXPECT_EQ(CodeOf([&] { Sheet()->Rows()->GetItem(65536); }), 5);
    EXPECT_EQ(EXLSError(5).Message(), QStringLiteral("Invalid row or column number"));
}

TEST_F(XLSModelTest, ACellJoinsItsSheetOnlyWhenSomethingIsSet)
{
    // GetCell answers a cell that is not yet in the sheet; it stays pending until a setter really
    // changes something.
    Cells()->GetCell(1, 1);
    Cells()->GetCell(2, 2)->SetBold(false);   // the value it has: nothing changes
    Cells()->GetCell(3, 3)->SetBackgroundColor(kColorWindowBackground);
    EXPECT_EQ(Cells()->Count(), 0);
    // Style 0 equals the default, yet this cell counts as stored, unlike the ones above.
    Cells()->GetCell(4, 4)->SetBorderStyle(bsLeft, 0);   // border setters always store
    TCell *valued = Cells()->GetCell(5, 5);
    valued->SetValue(1);
    EXPECT_EQ(Cells()->Count(), 2);
    EXPECT_EQ(Cells()->GetCell(5, 5), valued) << "a stored cell is answered";
    int a, b, c, d;
    ASSERT_TRUE(Sheet()->GetUsedRange(a, b, c, d));
    // The bounds come in pairs, first and last of one direction and then of the other; corner by
    // corner they would read 4, 4, 5, 5.
    EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({4, 5, 4, 5}));
}

TEST_F(XLSModelTest, EqualFormatsShareOneEntryWhateverTheOrder)
{
    // Each setter looks up or adds a table entry for the format so far, so the order of calls
    // decides which intermediate entries appear, but not the final one.
    auto format = [](TCell *cell, bool reversed) {
        if (reversed) {
            cell->SetFontSize(12);
            cell->SetBold(true);
            cell->SetFontName(QStringLiteral("Verdana"));
        } else {
            cell->SetFontName(QStringLiteral("Verdana"));
            cell->SetBold(true);
            cell->SetFontSize(12);
        }
        cell->SetNumberFormat(2);
    };
    format(Cells()->GetCell(0, 0), false);
    // Counted after the first cell, when the entries for this order of calls exist; the following
    // 9999 cells must add none.
    const int fonts = m_file.Workbook()->FontTable()->Count();
    const int xfs = m_file.Workbook()->XFTable()->Count();
    for (int i = 1; i < 10000; ++i)
        format(Cells()->GetCell(i, i % 256), false);
    EXPECT_EQ(m_file.Workbook()->FontTable()->Count(), fonts);
    EXPECT_EQ(m_file.Workbook()->XFTable()->Count(), xfs);
    EXPECT_EQ(Cells()->Items(0)->XFIndex(), Cells()->Items(9999)->XFIndex());
    // Another order passes through other entries on the way, but ends in the same one.
    TCell *reversed = Cells()->GetCell(0, 1);
    format(reversed, true);
    EXPECT_EQ(reversed->XFIndex(), Cells()->Items(0)->XFIndex());
    EXPECT_EQ(reversed->FontIndex(), Cells()->Items(0)->FontIndex());
    EXPECT_EQ(Cells()->Items(1)->FontName(), QStringLiteral("Verdana"));
    EXPECT_EQ(Cells()->Items(1)->FontSize(), 12);
}

TEST_F(XLSModelTest, ValuesOfNoCellKindAreRefusedAndLeaveTheValue)
{
    TCell *cell = Cells()->GetCell(0, 0);
    cell->SetValue(QStringLiteral("kept"));
    // The last entry is a valid variant holding an invalid date, so checking the variant alone
    // would not catch it. The string is one character over the limit of 65535.
    const QVariant bad[] = {QVariant(), QVariant::fromValue(nullptr), QVariant(QByteArray("b")),
                            QVariant(QString(65536, QLatin1Char('x'))), QVariant(QDateTime())};
    for (const QVariant &value : bad) {
        EXPECT_EQ(CodeOf([&] { cell->SetValue(value); }), 3) << value.typeName();
        EXPECT_EQ(cell->Value(), QVariant(QStringLiteral("kept")));
    }
    cell->SetValue(QString(65535, QLatin1Char('x')));
    EXPECT_EQ(cell->Value().toString().size(), 65535);
}

TEST_F(XLSModelTest, ADateOnAGeneralCellGetsTheDateFormat)
{
    const QDateTime when(QDate(2020, 6, 15), QTime(0, 0), Qt::UTC);
    TCell *general = Cells()->GetCell(0, 0);
    general->SetValue(when);
    // This is a position in the format list, not the number kept in the file; the format at
    // position 13 has number 14.
    EXPECT_EQ(general->NumberFormat(), 13);
    EXPECT_EQ(m_file.Workbook()->FormatStrings()->Get(13).Text, QStringLiteral("mm/dd/yy"));
    TCell *formatted = Cells()->GetCell(1, 0);
    formatted->SetNumberFormat(2);
    formatted->SetValue(when);
    // A cell that already has a number format keeps it, even if it is not a date format.
    EXPECT_EQ(formatted->NumberFormat(), 2);
    TCell *dated = Cells()->GetCell(2, 0);
    dated->SetValue(QDate(2020, 6, 15));   // a plain date is a date-time at midnight
    EXPECT_EQ(dated->Value(), QVariant(when));
}

TEST_F(XLSModelTest, FieldLimitsOfTheSetters)
{
    TCell *cell = Cells()->GetCell(0, 0);
    // Values beyond a field's range are cut to its limit without an error: indent at 15, font
    // names at 100 characters, outline levels at 7.
    cell->SetIndent(20);
    EXPECT_EQ(cell->Indent(), 15);
    cell->SetBorderStyle(bsAll, 2);
    cell->SetBorderColor(bsTop, 10);
    EXPECT_EQ(cell->BorderStyle(bsBottom), 2);
    EXPECT_EQ(cell->BorderColor(bsTop), 10);
    EXPECT_EQ(cell->BorderColor(bsLeft), kColorWindowBackground);
    // 7 is no border side; the getters answer the defaults for it instead of failing.
    EXPECT_EQ(cell->BorderColor(7), kColorWindowBackground);
    EXPECT_EQ(cell->BorderStyle(7), 0);
    cell->SetFontName(QString(150, QLatin1Char('f')));
    EXPECT_EQ(cell->FontName().size(), 100);
    cell->SetFontRGB(0x0000FF);   // red, lowest byte first
    EXPECT_EQ(cell->FontColor(), 3);
    TCustomRowCol *row = Sheet()->Rows()->GetItem(0);
    for (int i = 0; i < 9; ++i)
        row->RaiseOutlineLevel();
    EXPECT_EQ(row->OutlineLevel(), 7);
    Sheet()->GroupColumns(2, 4);
    Sheet()->GroupColumns(3, 2);   // last before first: nothing
    // Grouping columns 2 to 4 creates three column items, each one level deep; the reversed call
    // neither adds items nor raises levels.
    EXPECT_EQ(Sheet()->Columns()->Count(), 3);
    EXPECT_EQ(Sheet()->Columns()->Find(4)->OutlineLevel(), 1);
}

TEST_F(XLSModelTest, ColumnAndRowFormatsReachTheirCells)
{
    Cells()->GetCell(0, 1)->SetValue(1);
    Cells()->GetCell(0, 2)->SetValue(2);
    TCustomRowCol *column = Sheet()->Columns()->GetItem(1);
    // A format set on a column is passed on at once to the cells already stored in it.
    column->SetHorzAlignment(3);
    column->SetMerged(true);
    EXPECT_EQ(Cells()->Find(0, 1)->HorzAlignment(), 3);
    EXPECT_FALSE(Cells()->Find(0, 1)->Merged()) << "the merged mark is not passed on";
    EXPECT_EQ(Cells()->Find(0, 2)->HorzAlignment(), 0) << "another column";

    // A new cell takes its column's format without joining the sheet.
    TCell *below = Cells()->GetCell(5, 1);
    EXPECT_EQ(below->XFIndex(), column->XFIndex());
    // The column's entry describes this cell completely, so it needs no record of its own until it
    // is changed.
    EXPECT_FALSE(below->Stored());

    // Under a formatted row and a formatted column, the cell gets both, and joins at once.
    Sheet()->Rows()->GetItem(7)->SetBold(true);
    // Neither the row's entry nor the column's describes bold and alignment together. The cell
    // needs a combined format of its own, so it must be stored.
    TCell *both = Cells()->GetCell(7, 1);
    EXPECT_TRUE(both->Stored());
    EXPECT_TRUE(both->Bold());
    EXPECT_EQ(both->HorzAlignment(), 3);
}

TEST_F(XLSModelTest, HyperlinksRangesAndReset)
{
    TCell *cell = Cells()->GetCell(0, 0);
    cell->SetHyperlink(QStringLiteral("https://example.org"));
    // A hyperlink brings its own look, palette colour 5 and an underline, and on an empty cell the
    // address becomes the value.
    EXPECT_EQ(cell->FontColor(), 5);
    EXPECT_TRUE(cell->Underline());
    EXPECT_EQ(cell->Value(), QVariant(QStringLiteral("https://example.org")));
    cell->Reset();
    EXPECT_FALSE(cell->Value().isValid());
    EXPECT_TRUE(cell->Hyperlink().isEmpty());
    // Reset also drops the look the link brought, returning to the first format entry.
    EXPECT_EQ(cell->XFIndex(), 0);

    TRange *range = Sheet()->Ranges()->Add();
    EXPECT_EQ(MessageOf<EXLSError>([&] { range->SetName(QStringLiteral("two words")); }),
              QStringLiteral("Invalid range name: two words"));
    range->Add(2, 3, 0, 1);
    range->Merge();
    EXPECT_TRUE(range->Merged());
    EXPECT_TRUE(Cells()->Find(3, 1)->Merged());
    // Merging creates the missing cells of rows 2 to 3 and columns 0 to 1, which makes four; the
    // fifth is the reset cell, which stays in the sheet.
    EXPECT_EQ(Cells()->Count(), 5);
}

TEST_F(XLSModelTest, ClearKeepsTheCellFormatTable)
{
    Cells()->GetCell(0, 0)->SetBold(true);
    m_file.Workbook()->FormatStrings()->Add(QStringLiteral("0.0"));
    const int xfs = m_file.Workbook()->XFTable()->Count();
    m_file.Clear();
    EXPECT_EQ(Sheets()->Count(), 0);
    // The fonts shrink to the default one and the format list to its built-ins, but the cell
    // formats keep their count.
    EXPECT_EQ(m_file.Workbook()->FontTable()->Count(), 1);
    EXPECT_EQ(m_file.Workbook()->FormatStrings()->Count(), TFormatStrings::kBuiltinCount);
    EXPECT_EQ(m_file.Workbook()->XFTable()->Count(), xfs);
    // Formatting must still work on top of the kept table, so a new sheet gets an italic cell.
    Sheets()->Add(QStringLiteral("again"))->Cells()->GetCell(0, 0)->SetItalic(true);
    EXPECT_TRUE(Sheets()->Items(0)->Cells()->Items(0)->Italic());
}
