// The BIFF8 writer: workbooks built with the model, read back by xlrd, and checked record by
// record where the file's structure is what matters.

#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSCellSpool.h"
#include "writers/xls/XLSFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Xls;
using namespace xlstest;

namespace {

// Record type numbers as they stand in a record's header. The enum is unscoped over int, so its
// values compare with Record::Type and go into an int loop variable without a cast.
enum : int {
    rtBOF = 0x0809, rtFormat = 0x041E, rtXF = 0x00E0, rtBoundSheet = 0x0085, rtSST = 0x00FC,
    rtContinue = 0x003C, rtDimensions = 0x0200, rtNumber = 0x0203, rtLabelSST = 0x00FD,
    rtBlank = 0x0201, rtBoolErr = 0x0205, rtWindow2 = 0x023E, rtPane = 0x0041,
    rtMergedCells = 0x00E5, rtName = 0x0018, rtFont = 0x0031, rtColInfo = 0x007D
};

// GoogleTest builds a new fixture for each test, so each has a scratch folder of its own that goes
// away with it. File names need to differ only within one test.
class XLSWriterTest : public ::testing::Test
{
protected:
    // Returns the full path, so that a save can be written straight into the call that reads the
    // file back. An error thrown by SaveAs passes through and fails the test.
    QString Save(TXLSFile &file, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        file.SaveAs(path);
        return path;
    }
    // Index 0 works on a new TXLSFile because its workbook starts with one sheet; the test of the
    // empty workbook adds one and finds two.
    static TSheet *Sheet(TXLSFile &file, int index = 0)
    {
        return file.Workbook()->Sheets()->Items(index);
    }
    QTemporaryDir m_dir;
};

// The body of a NUMBER record is row, column and XF number, two bytes each, then an IEEE double.
// Hence the offset 6, and memcpy because the value may lie unaligned. The bytes are taken as they
// are, which suits a little-endian machine.
double NumberValue(const Record &r)
{
    double d;
    std::memcpy(&d, r.Data.constData() + 6, 8);
    return d;
}

} // namespace

// Puts each value in a row of its own in column 0 of a single workbook and reads the rows back in
// the same order, so the table's order is the only link between a case and its cell.
TEST_F(XLSWriterTest, CellsOfEveryKindReadBackWithTheirTypes)
{
    struct Case
    {
        const char *what;
        QVariant value;
        const char *expected;   // [xlrd type, value] as JSON
    };
    // The first number expected is xlrd's cell type: 1 text, 2 number, 4 boolean. A double holds
    // whole numbers exactly up to 2^53 = 9007199254740992; one more would round back to it, so
    // larger values are expected as text. The literal with \x01 is in two pieces because the b
    // after it would be read as a further hex digit.
    const Case cases[] = {
        {"8-bit text", QStringLiteral("plain & <b> \"q\" 'a'"), R"([1,"plain & <b> \"q\" 'a'"])"},
        {"wide text", QStringLiteral("Grüße 日本 😀"), R"([1,"Grüße 日本 😀"])"},
        {"text of Latin-1 letters", QStringLiteral("Øre ÿ"), R"([1,"Øre ÿ"])"},
        {"control character", QStringLiteral("a\x01" "b\tc\r\nd"), R"([1,"a\u0001b\tc\r\nd"])"},
        {"empty text", QString(), R"([1,""])"},
        {"int", 42, "[2,42]"},
        {"negative int64", qint64(-2147483649LL), "[2,-2147483649]"},
        {"2^53", qint64(9007199254740992LL), "[2,9007199254740992]"},
        {"2^53 + 1 keeps its digits", qint64(9007199254740993LL), R"([1,"9007199254740993"])"},
        {"-2^53 - 1", qint64(-9007199254740993LL), R"([1,"-9007199254740993"])"},
        {"largest unsigned", std::numeric_limits<quint64>::max(), R"([1,"18446744073709551615"])"},
        {"double", -1.5, "[2,-1.5]"},
        {"float", 0.25f, "[2,0.25]"},
        {"NaN", std::nan(""), R"([1,"NAN"])"},
        {"infinity", -std::numeric_limits<double>::infinity(), R"([1,"-INF"])"},
        {"true", true, "[4,1]"},
        {"false", false, "[4,0]"},
    };
    TXLSFile file;
    int row = 0;
    for (const Case &c : cases)
        Sheet(file)->Cells()->GetCell(row++, 0)->SetValue(c.value);
    const QJsonObject book = ReadWithXlrd(Save(file, QStringLiteral("kinds.xls")));
    row = 0;
    for (const Case &c : cases) {
        const QJsonArray cell = XlrdCell(book, 0, row++, 0);
        // JsonText puts its value inside an array, so the cell for 42 comes out as [[2,42]].
        // Dropping the first bracket leaves [2,42]], which is the expected text with one bracket
        // added.
        EXPECT_EQ(JsonText(QJsonArray{cell.at(0), cell.at(1)}).substr(1),
                  std::string(c.expected) + "]")
            << c.what;
    }
}

// Checks a date twice: the raw serial in the NUMBER record, and what xlrd makes of it with the
// cell's format, without which it would be a plain number.
TEST_F(XLSWriterTest, DatesAreSerialsOfTheNineteenHundredSystem)
{
    struct Case
    {
        QDateTime value;
        double serial;
        const char *tuple;
    };
    // UTC keeps the machine's time zone and its clock changes out of the serials.
    const auto at = [](int y, int m, int d, QTime t = QTime(0, 0)) {
        return QDateTime(QDate(y, m, d), t, Qt::UTC);
    };
    // Serial 60 belongs to the 29 February 1900 that never was, so the serials jump from 59 to 61
    // between 28 February and 1 March. The time of day is the fraction: 18:00 is 18/24, which
    // makes 43997.75.
    const Case cases[] = {
        {at(2020, 6, 15), 43997, "[2020,6,15,0,0,0]"},
        {at(2020, 6, 15, QTime(18, 0)), 43997.75, "[2020,6,15,18,0,0]"},
        // xlrd reads no date before 1 March 1900 (the system counts a 29 February 1900).
        {at(1900, 1, 1), 1, "\"ambiguous\""},
        {at(1900, 2, 28), 59, "\"ambiguous\""},
        {at(1900, 3, 1), 61, "[1900,3,1,0,0,0]"},
        // A time of day alone: 12:00 is half a day.
        {at(1899, 12, 30, QTime(12, 0)), 0.5, "[0,0,0,12,0,0]"},
        {at(1899, 12, 30, QTime(23, 59, 59)), 86399.0 / 86400, "[0,0,0,23,59,59]"},
    };
    TXLSFile file;
    int row = 0;
    for (const Case &c : cases)
        Sheet(file)->Cells()->GetCell(row++, 0)->SetValue(c.value);
    const QString path = Save(file, QStringLiteral("dates.xls"));
    const std::vector<Record> numbers = RecordsOf(WorkbookRecords(path), rtNumber);
    // Each date must have given exactly one NUMBER record, in row order, or the loop below would
    // index past the end or compare the wrong rows.
    ASSERT_EQ(numbers.size(), std::size(cases));
    const QJsonObject book = ReadWithXlrd(path);
    row = 0;
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(NumberValue(numbers[size_t(row)]), c.serial) << row;
        // The row moves on here, so the raw record of the same row has to be compared before this
        // line.
        const QJsonArray cell = XlrdCell(book, 0, row++, 0);
        EXPECT_EQ(cell.at(0).toInt(), 3) << row;
        EXPECT_EQ(JsonText(cell.at(9)), std::string("[") + c.tuple + "]") << row;
    }
}

// Pins down what a workbook without cells leaves out, and what it must still hold to be a valid
// file.
TEST_F(XLSWriterTest, EmptyWorkbookHasOnlyTheFixedRecords)
{
    TXLSFile file;
    file.Workbook()->Sheets()->Add(QStringLiteral("Second"));
    qint64 size = 0;
    const std::vector<Record> records =
        WorkbookRecords(Save(file, QStringLiteral("e.xls")), &size);
    // The BIFF stream lies in a compound file, which is made of whole sectors of 512 bytes.
    EXPECT_EQ(size % 512, 0);
    EXPECT_TRUE(RecordsOf(records, rtFormat).empty());
    EXPECT_EQ(RecordsOf(records, rtXF).size(), 22u) << "21 fixed records and the default entry";
    EXPECT_EQ(RecordsOf(records, rtFont).size(), 1u);
    const std::vector<Record> sst = RecordsOf(records, rtSST);
    ASSERT_EQ(sst.size(), 1u);
    // The string table is there even with no texts: two counters of four bytes, total and unique,
    // both zero.
    EXPECT_EQ(sst[0].Data, QByteArray(8, '\0'));
    EXPECT_TRUE(RecordsOf(records, rtDimensions).empty());
    for (int type : {rtNumber, rtLabelSST, rtBlank, rtBoolErr})
        EXPECT_TRUE(RecordsOf(records, type).empty()) << type;
    // Each sheet's directory entry points at its BOF record.
    const std::vector<Record> sheets = RecordsOf(records, rtBoundSheet);
    const std::vector<Record> bofs = RecordsOf(records, rtBOF);
    ASSERT_EQ(sheets.size(), 2u);
    // One BOF opens the workbook's global part and one opens each sheet, so sheet i belongs to
    // bofs[i + 1].
    ASSERT_EQ(bofs.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(DWord(sheets[i].Data, 0), quint32(bofs[i + 1].Offset)) << i;
        EXPECT_EQ(Word(bofs[i + 1].Data, 2), 0x0010) << "worksheet";
    }
    // The same workbook is saved a second time, so this also shows that a save leaves it fit for
    // another.
    const QJsonObject book = ReadWithXlrd(Save(file, QStringLiteral("e2.xls")));
    EXPECT_EQ(book.value("sheets").toArray().at(1).toObject().value("name").toString(),
              QStringLiteral("Second"));
}

// Fills the shared string table with one text used a thousand times and twelve long ones, then
// checks how it is cut into records and that the texts survive the cuts.
TEST_F(XLSWriterTest, SharedStringsAreStoredOnceAndSplitWithoutCuttingCharacters)
{
    TXLSFile file;
    TCells *cells = Sheet(file)->Cells();
    for (int i = 0; i < 1000; ++i)
        cells->GetCell(i, 0)->SetValue(QStringLiteral("same"));
    // Texts long enough to run over several CONTINUE records, wide and 8-bit, at odd offsets.
    QStringList texts;
    // The leading number makes each text unique. The euro sign is outside Latin-1, so the odd ones
    // need two bytes a character: text 1 has 1 + 3 * 1377 = 4132 characters, 8264 bytes, already
    // more than one record holds.
    for (int i = 0; i < 12; ++i) {
        const QString unit = i % 2 ? QStringLiteral("ab€") : QStringLiteral("xyz");
        texts << QString::number(i) + unit.repeated(1000 + 377 * i);
        cells->GetCell(i, 1)->SetValue(texts.back());
    }
    const QString path = Save(file, QStringLiteral("sst.xls"));
    const std::vector<Record> records = WorkbookRecords(path);
    const std::vector<Record> sst = RecordsOf(records, rtSST);
    ASSERT_EQ(sst.size(), 1u);
    // The second counter is of distinct texts: "same" and the twelve long ones. The thousand
    // repeats would show only in the first.
    EXPECT_EQ(DWord(sst[0].Data, 4), 13u) << "unique texts";
    // "same": 4 characters, option 0 (one byte each).
    EXPECT_EQ(sst[0].Data.mid(8, 7), QByteArray("\x04\x00\x00same", 7));
    int continues = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // Records[i - 1] is not read at i = 0, because the stream opens with a BOF and the first
        // condition already skips it.
        if (records[i].Type != rtContinue || records[i - 1].Type == rtBOF)
            continue;
        ++continues;
        // BIFF8 allows 8224 bytes in a record's body; the rest must go into a further CONTINUE.
        EXPECT_LE(records[i].Data.size(), 8224);
        // When a text is cut, its remainder starts with a new option byte, 0 for one byte a
        // character and 1 for two. The check expects each cut to fall inside a text; a record
        // opening with a new text would begin with its length.
        const quint8 first = quint8(records[i].Data[0]);
        EXPECT_TRUE(first == 0 || first == 1) << "a text goes on after its option byte";
    }
    // Keeps the loop above from passing without having checked anything. The long texts come to
    // about 169,000 bytes, so some twenty records are to be expected.
    EXPECT_GT(continues, 3);
    const QJsonObject book = ReadWithXlrd(path);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(XlrdCell(book, 0, i, 1).at(1).toString(), texts[i]) << i;
    EXPECT_EQ(XlrdCell(book, 0, 999, 0).at(1).toString(), QStringLiteral("same"));
}

// Numbers below 164 are left to built-in formats, so only the added string gets a FORMAT record;
// format 2 is stored by its number alone.
TEST_F(XLSWriterTest, CustomFormatsAreNumberedFrom164)
{
    TXLSFile file;
    const int position = file.Workbook()->FormatStrings()->Add(QStringLiteral("0.000"));
    TCell *cell = Sheet(file)->Cells()->GetCell(0, 0);
    cell->SetNumberFormat(position);
    cell->SetValue(1.5);
    // This cell has a format and no value, and must still reach the file for xlrd to report its
    // format.
    Sheet(file)->Cells()->GetCell(1, 0)->SetNumberFormat(2);   // built-in "0.00"
    const QString path = Save(file, QStringLiteral("formats.xls"));
    const std::vector<Record> formats = RecordsOf(WorkbookRecords(path), rtFormat);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(Word(formats[0].Data, 0), 164);
    const QJsonObject book = ReadWithXlrd(path);
    EXPECT_EQ(XlrdCell(book, 0, 0, 0).at(2).toString(), QStringLiteral("0.000"));
    EXPECT_EQ(XlrdCell(book, 0, 1, 0).at(2).toString(), QStringLiteral("0.00"));
}

// The active pane is numbered 0 bottom right, 1 top right, 2 bottom left. Frozen rows alone
// therefore give 2, frozen columns alone 1, and both together 0.
TEST_F(XLSWriterTest, FrozenPanesReadBack)
{
    struct Case
    {
        quint16 rows;
        quint8 columns;
        int activePane;
    };
    for (const Case &c : {Case{1, 0, 2}, Case{0, 2, 1}, Case{3, 1, 0}}) {
        TXLSFile file;
        Sheet(file)->FrozenRows = c.rows;
        Sheet(file)->FrozenColumns = c.columns;
        Sheet(file)->Cells()->GetCell(5, 5)->SetValue(1);
        const QString path =
            Save(file, QStringLiteral("frozen%1%2.xls").arg(c.rows).arg(c.columns));
        const std::vector<Record> records = WorkbookRecords(path);
        const std::vector<Record> window = RecordsOf(records, rtWindow2);
        ASSERT_EQ(window.size(), 1u);
        // Two option bits of WINDOW2 must be set together: 0x0008 for frozen panes and 0x0100 for
        // panes frozen without having been split first.
        EXPECT_EQ(Word(window[0].Data, 0) & 0x0108, 0x0108);
        const std::vector<Record> pane = RecordsOf(records, rtPane);
        ASSERT_EQ(pane.size(), 1u);
        EXPECT_EQ(Word(pane[0].Data, 8), c.activePane);
        const QJsonObject sheet = ReadWithXlrd(path).value("sheets").toArray().at(0).toObject();
        EXPECT_TRUE(sheet.value("frozen").toBool());
        EXPECT_EQ(sheet.value("hsplit").toInt(), c.rows);
        EXPECT_EQ(sheet.value("vsplit").toInt(), c.columns);
    }
    TXLSFile plain;
    EXPECT_TRUE(
        RecordsOf(WorkbookRecords(Save(plain, QStringLiteral("plain.xls"))), rtPane).empty());
}

// 1030 areas are 1024 + 6, just enough to need a second record.
TEST_F(XLSWriterTest, MergedAreasGoIntoRecordsOfAtMost1024)
{
    TXLSFile file;
    for (int i = 0; i < 1030; ++i) {
        TRange *range = Sheet(file)->Ranges()->Add();
        // The arguments are first row, last row, first column, last column. Area i takes rows 2i
        // and 2i + 1, so no two areas overlap.
        range->Add(quint16(2 * i), quint16(2 * i + 1), 0, 1);
        range->Merge();
    }
    Sheet(file)->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("top left"));
    const QString path = Save(file, QStringLiteral("merged.xls"));
    const std::vector<Record> merged = RecordsOf(WorkbookRecords(path), rtMergedCells);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(Word(merged[0].Data, 0), 1024);
    EXPECT_EQ(Word(merged[1].Data, 0), 6);
    // A record holds a count of two bytes and eight bytes for each area, here 50 bytes; a full one
    // takes 8194, still under the limit of 8224.
    EXPECT_EQ(merged[1].Data.size(), 8 * 6 + 2);
    const QJsonArray areas =
        ReadWithXlrd(path).value("sheets").toArray().at(0).toObject().value("merged").toArray();
    ASSERT_EQ(areas.size(), 1030);
    // xlrd gives [first row, last row + 1, first column, last column + 1].
    EXPECT_EQ(JsonText(areas.at(1029)), "[[2058,2060,0,2]]");
}

// The names are set on the second sheet, so that a sheet number left at 0 would show in the areas
// read back.
TEST_F(XLSWriterTest, PrintAreaTitlesAndNamedRangesReadBack)
{
    TXLSFile file;
    file.Workbook()->Sheets()->Add(QStringLiteral("Other"));
    TSheet *sheet = Sheet(file, 1);
    sheet->PageSetup()->PrintArea.Add(0, 9, 0, 2);
    // Title rows are given without columns, so the area read back spans the full width of a BIFF8
    // sheet, columns 0 to 255.
    sheet->PageSetup()->TitleFirstRow = 0;
    sheet->PageSetup()->TitleLastRow = 1;
    TRange *named = sheet->Ranges()->Add();
    named->SetName(QStringLiteral("Totals"));
    named->Add(1, 2, 3, 4);
    named->Add(5, 5, 0, 0);
    named->Add(7, 8, 1, 1);
    sheet->Cells()->GetCell(0, 0)->SetValue(1);
    const QString path = Save(file, QStringLiteral("names.xls"));

    const std::vector<Record> names = RecordsOf(WorkbookRecords(path), rtName);
    ASSERT_EQ(names.size(), 3u);
    // The named range: three areas joined in a memory-function token of 35 bytes.
    const QByteArray body = names[2].Data;
    // Three sheet areas of 11 bytes and two union operators of one byte make 35; the enclosing
    // token adds one byte and a length of two, which gives 38.
    EXPECT_EQ(Word(body, 4), 38) << "formula length";
    const int formula = 15 + 2 * 6;   // header, then "Totals" as UTF-16
    EXPECT_EQ(quint8(body[formula]), 0x29);
    EXPECT_EQ(Word(body, formula + 1), 35);

    const QJsonArray read = ReadWithXlrd(path).value("names").toArray();
    ASSERT_EQ(read.size(), 3);
    // Each area is listed as sheet, first row, last row, first column, last column.
    EXPECT_EQ(JsonText(read.at(0)), R"([["Print_Area",1,[[1,0,9,0,2]]]])");
    EXPECT_EQ(JsonText(read.at(1)), R"([["Print_Titles",1,[[1,0,1,0,255]]]])");
    EXPECT_EQ(JsonText(read.at(2)), R"([["Totals",1,[[1,1,2,3,4],[1,5,5,0,0],[1,7,8,1,1]]]])");
}

// Sizes go into the file in small whole units, so the numbers read back are not the ones set here.
TEST_F(XLSWriterTest, ColumnWidthsRowHeightsAndLinksReadBack)
{
    TXLSFile file;
    TSheet *sheet = Sheet(file);
    sheet->Columns()->GetItem(1)->SetSize(20);
    sheet->Columns()->GetItem(3)->SetSize(8.43);
    sheet->Rows()->GetItem(2)->SetSize(30);
    sheet->Cells()->GetCell(0, 0)->SetHyperlink(QStringLiteral("https://example.org/a?b=1"));
    sheet->Cells()->GetCell(1, 0)->SetHyperlink(QStringLiteral("Sheet1!C5"));
    const QString path = Save(file, QStringLiteral("sizes.xls"));
    const QJsonObject read = ReadWithXlrd(path).value("sheets").toArray().at(0).toObject();
    EXPECT_EQ(read.value("widths").toObject().value("1").toInt(), ColumnWidthToBiff(20));
    // The width 20 is compared with the writer's own conversion, this one with a fixed number, so
    // a change inside ColumnWidthToBiff shows up here.
    EXPECT_EQ(read.value("widths").toObject().value("3").toInt(), 2341);
    // Heights are stored in twentieths of a point: 30 * 20 = 600.
    EXPECT_EQ(read.value("heights").toObject().value("2").toInt(), 600);
    // A web address comes back in the third place and a target inside the workbook in the fourth;
    // the other place is null.
    EXPECT_EQ(JsonText(read.value("links")),
              R"([[[0,0,"https://example.org/a?b=1",null],[1,0,null,"Sheet1!C5"]]])");
    // A link's text becomes the value of a cell without one.
    EXPECT_EQ(read.value("cells").toObject().value("0,0").toArray().at(1).toString(),
              QStringLiteral("https://example.org/a?b=1"));
}

// Besides comparing the two ways out, this needs two saves of one workbook to give identical
// bytes.
TEST_F(XLSWriterTest, StreamAndFileGetTheSameBytes)
{
    TXLSFile file;
    Sheet(file)->Cells()->GetCell(3, 4)->SetValue(QStringLiteral("x"));
    QFile saved(Save(file, QStringLiteral("same.xls")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Bytes already in the stream must stay, so SaveToStream has to write from the current
    // position and not from the start.
    buffer.write("prefix");
    file.SaveToStream(buffer);
    EXPECT_EQ(buffer.data(), QByteArray("prefix") + saved.readAll());
}

TEST_F(XLSWriterTest, SpooledCellsGetTheBytesOfStoredCells)
{
    // The same workbook twice: once every cell stored, once the data cells of sheet "Data"
    // spooled (and the workbook's stream kept in a scratch file). Texts repeat within the
    // spool, repeat a stored caption, and come back on a later sheet; columns carry formats
    // of their own, so the XF numbers and the text numbers must both be put right.
    const QVariant values[] = {
        QStringLiteral("caption"), QStringLiteral("Grüße 日本"), 42, qint64(9007199254740993LL),
        -1.5, std::nan(""), true, QDateTime(QDate(2024, 2, 29), QTime(13, 30), Qt::UTC),
        QVariant(), QStringLiteral("repeated"), QStringLiteral("repeated"), QString(),
    };
    const int columns = 3;
    QTemporaryDir scratch;
    QByteArray bytes[2];
    for (int spooled = 0; spooled < 2; ++spooled) {
        // The workbook lives for one pass of the loop, so it is destroyed, and its scratch files
        // with it, before the folder is looked at after the loop.
        TXLSFile file;
        Sheet(file)->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("first sheet"));
        TSheet *data = file.Workbook()->Sheets()->Add(QStringLiteral("Data"));
        data->Columns()->GetItem(1)->SetBold(true);
        data->Columns()->GetItem(1)->SetNumberFormat(4);
        data->Columns()->GetItem(2)->SetNumberFormat(14);
        for (int c = 0; c < columns; ++c)
            data->Cells()->GetCell(0, c)->SetValue(QStringLiteral("caption"));
        int formats[columns];
        // The formats are made before the two ways part, in the same order in both passes, so both
        // start from the same format numbers.
        for (int c = 0; c < columns; ++c)
            formats[c] = data->Cells()->NewCellFormat(1, c, [c](TCell &cell) {
                cell.SetItalic(c == 0);
                cell.SetHorzAlignment(2);
                // A date on a stored cell of format 0 takes a date format; a spooled cell
                // keeps the format it is given.
                if (c == 0)
                    cell.SetNumberFormat(22);
            });
        if (spooled) {
            file.ScratchFolder = scratch.path();
            TCellSpool *spool = data->StartCellSpool(scratch.path());
            int i = 0;
            // Each value fills one row across the three columns: i = 7 is the third value in
            // column 1 and goes to row 1 + 7 / 3 = 3.
            for (const QVariant &v : values)
                for (int c = 0; c < columns; ++c, ++i)
                    spool->Add(1 + i / columns, c, formats[c], v);
            // A type that cannot be spooled is refused with an error, and the count checked next
            // shows that the refused cell was not taken in.
            EXPECT_THROW(spool->Add(99, 0, formats[0], QByteArray("bytes")), EXLSError);
            EXPECT_EQ(spool->CellCount(), i);
        } else {
            int i = 0;
            for (const QVariant &v : values)
                for (int c = 0; c < columns; ++c, ++i) {
                    TCell *cell = data->Cells()->GetCell(1 + i / columns, c);
                    // The format goes in before the value, because setting a date looks at the
                    // format the cell already has.
                    cell->SetXFIndex(formats[c]);
                    // An empty value still makes a spooled cell, so the stored cell is marked to
                    // be written as a blank one too.
                    if (v.isValid())
                        cell->SetValue(v);
                    else
                        cell->MarkStored();
                }
        }
        // These texts come after the spool: "repeated" must find the number it got there, and
        // "only here" must be numbered after the spool's texts.
        TSheet *last = file.Workbook()->Sheets()->Add(QStringLiteral("Last"));
        last->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("repeated"));
        last->Cells()->GetCell(0, 1)->SetValue(QStringLiteral("only here"));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        file.SaveToStream(out);
        bytes[spooled] = out.data();
    }
    // The size is compared on its own because it gives a readable message; the comparison of the
    // bytes reports only true or false.
    EXPECT_EQ(bytes[1].size(), bytes[0].size());
    EXPECT_TRUE(bytes[1] == bytes[0]);
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());   // the scratch files went with the workbook
}

// Fifty cells must give more than fifty reports, never falling, with exactly 0 first and exactly 1
// last.
TEST_F(XLSWriterTest, ProgressRunsFromZeroToOne)
{
    TXLSFile file;
    for (int i = 0; i < 50; ++i)
        Sheet(file)->Cells()->GetCell(i, 0)->SetValue(i);
    std::vector<double> seen;
    file.OnProgress = [&seen](double p) { seen.push_back(p); };
    Save(file, QStringLiteral("progress.xls"));
    // An assertion and not an expectation, since front and back may not be called on an empty
    // vector.
    ASSERT_GT(seen.size(), 50u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// The path is built here and not by Save, because it is needed after SaveAs has thrown.
TEST_F(XLSWriterTest, WorkbookWithoutSheetsIsRefused)
{
    TXLSFile file;
    file.Workbook()->Sheets()->Delete(0);
    const QString path = m_dir.filePath(QStringLiteral("none.xls"));
    try {
        file.SaveAs(path);
        FAIL() << "no error";
    } catch (const EXLSError &e) {
        EXPECT_EQ(e.Code(), 12);
        EXPECT_EQ(e.Message(), QStringLiteral("There are no sheets in the workbook"));
    }
    // A refused save must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(path));
}
