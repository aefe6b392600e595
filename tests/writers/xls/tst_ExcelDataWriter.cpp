// The data writer of format 3 over in-memory data sets: values of every kind under "General"
// and under number formats, captions, fonts, widths, sheet names, the sheet's row and column
// limits, split files and existing targets. Files are read back by xlrd.

#include "tests/support/MemoryDataSet.h"
#include "tests/support/RecordingWriter.h"
#include "tests/support/TestSupport.h"
#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/ExcelDataWriter.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSFormats.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace xlstest;

namespace {

// [type, value] of a cell as JSON, the value a date tuple for dates.
std::string TypeAndValue(const QJsonArray &cell)
{
    // The cell array begins with xlrd's type and value. Type 3 is a date, whose plain value would
    // be a serial number, so the date tuple at index 9 is taken instead: 29 February 2024 gives
    // "[3,[2024,2,29,0,0,0]]".
    const QJsonValue value = cell.at(0).toInt() == 3 ? cell.at(9) : cell.at(1);
    const std::string s = JsonText(QJsonArray{cell.at(0), value});
    // JsonText puts its argument into one more pair of brackets, so the number 42 arrives here as
    // "[[2,42]]". Cutting the first and the last character leaves "[2,42]", the form used in the
    // tables of expected values.
    return s.substr(1, s.size() - 2);
}

// A file that cannot be opened gives an empty array, which differs from the 32 bytes of a SHA-256
// digest. A workbook that vanished after its first hash was taken therefore fails the comparison.
QByteArray Sha(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// GoogleTest builds a new fixture object for each test, so the directory and the writer start
// fresh and property changes made by one test cannot reach the next. Within one test the same
// writer serves repeated calls of Write.
class ExcelDataWriterTest : public ::testing::Test
{
protected:
    // With captions on, row 0 of the sheet holds the captions and the first record is row 1. The
    // cell coordinates in the tests below count on this unless they switch captions off.
    void SetUp() override
    {
        m_writer.GetExcelProperties()->SheetName = QStringLiteral("Data");
        m_writer.GetExcelProperties()->CaptionProp()->SetWriteCaptions(true);
        File()->SetFileName(Path(QStringLiteral("out.xls")));
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    IFileWritable *File() { return Supports<IFileWritable>(m_writer.Properties()); }
    TExcelDataFormats *Formats() { return m_writer.GetExcelProperties()->ExcelFormats(); }
    /// Writes \a ds; answers the error text, empty when none.
    QString Write(TDataSet &ds)
    {
        // A data set that is already open is taken as it is. That lets a test open it first,
        // change labels or display widths on its fields, and then have exactly those fields
        // written.
        if (!ds.Active())
            ds.Open();
        // Returning the message instead of letting the exception pass lets a test compare it with
        // an empty QString, so an unexpected failure prints its own text. Exceptions of other
        // types still escape and fail the test.
        try {
            DriveWriter(m_writer, ds);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }

    // Members are destroyed in reverse order, so the writer goes before the directory that holds
    // its files is removed. Keep this declaration above the writer.
    QTemporaryDir m_dir;
    TExcelDataWriter m_writer;
};

// One row of every kind of value and one of NULLs.
TMemoryDataSet AllKinds()
{
    // The text is longer than 65,535 characters, which puts it over the limit for a text cell and
    // makes the writer store "ERROR" in its place.
    const QString longText(70000, QLatin1Char('L'));
    // The 19 columns, the values of the first record and the 19 invalid variants of the second
    // must stay equal in number and order, because the tests address them by column index.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, while -9007199254740992 is -2^53
    // and fits exactly.
    return TMemoryDataSet(
        {{"int", ftInteger}, {"big", ftLargeint}, {"exact", ftLargeint}, {"money", ftBCD},
         {"wide", ftFMTBcd}, {"short", ftFMTBcd}, {"float", ftFloat}, {"nan", ftFloat},
         {"cur", ftCurrency}, {"day", ftDate}, {"old", ftDate}, {"at", ftTime},
         {"stamp", ftDateTime}, {"midnight", ftDateTime}, {"flag", ftBoolean},
         {"bytes", ftBlob}, {"long", ftMemo}, {"text", ftWideString}, {"memo", ftWideMemo}},
        {{42, qint64(9007199254740993LL), qint64(-9007199254740992LL),
          QStringLiteral("1234.5600"), QStringLiteral("-12345678901234567890.1234567891"),
          QStringLiteral("0.000000000001"), 0.1, std::nan(""), 12.34, QDate(2024, 2, 29),
          QDate(1899, 12, 31), QTime(13, 45, 10),
          QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10), Qt::UTC),
          QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC), true, QByteArray("\x00\x01", 2),
          longText, QStringLiteral("A & B < \"C\" 'D' \x01 Grüße 😀"), QStringLiteral("m")},
         std::vector<QVariant>(19)});
}

} // namespace

// No format is set here, so the writer's defaults apply. Numbers stay numbers where a double can
// carry them, and dates and times turn into texts because "General" would show them as bare serial
// numbers.
TEST_F(ExcelDataWriterTest, ValuesUnderGeneralFormats)
{
    TMemoryDataSet ds = AllKinds();
    ASSERT_EQ(Write(ds), QString());
    const QJsonObject book = ReadWithXlrd(File()->GetFileName());
    ASSERT_EQ(book.value("sheets").toArray().at(0).toObject().value("name").toString(),
              QStringLiteral("Data"));
    // One entry per column of AllKinds, in the same order. The leading number is xlrd's cell type:
    // 1 is text, 2 a number and 4 a boolean.
    const char *const expected[] = {
        "[2,42]",
        R"([1,"9007199254740993"])",             // beyond 2^53: its exact digits
        "[2,-9007199254740992]",
        "[2,1234.56]",
        R"([1,"-12345678901234567890.1234567891"])",   // 30 digits: text
        "[2,1e-12]",
        "[2,0.1]",
        R"([1,"NAN"])",
        "[2,12.34]",
        R"([1,"2024-02-29"])",                    // dates under "General" are texts
        R"([1,"1899-12-31"])",
        R"([1,"13:45:10"])",
        R"([1,"2024-02-29 13:45:10"])",
        R"([1,"2024-03-01"])",                    // the time left out at midnight
        "[4,1]",
        R"([1,"ERROR"])",                         // binary values...
        R"([1,"ERROR"])",                         // ...and texts over 65,535 characters
        R"([1,"A & B < \"C\" 'D' \u0001 Grüße 😀"])",
        R"([1,"m"])",
    };
    for (int c = 0; c < 19; ++c) {
        // No display label was set on these fields, so the caption falls back to the field name.
        EXPECT_EQ(XlrdCell(book, 0, 0, c).at(1).toString(), ds.Field(c)->FieldName) << c;
        const QJsonArray cell = XlrdCell(book, 0, 1, c);
        EXPECT_EQ(TypeAndValue(cell), expected[c]) << ds.Field(c)->FieldName.toStdString();
        EXPECT_EQ(cell.at(2).toString(), QStringLiteral("General")) << c;
        // Type 6 is xlrd's blank cell, a cell without a value that still has a format. Reading its
        // font proves that the writer stored a formatted cell for NULL and did not leave the
        // position out.
        const QJsonArray null = XlrdCell(book, 0, 2, c);
        EXPECT_EQ(null.at(0).toInt(), 6) << "a formatted blank for NULL in column " << c;
        EXPECT_EQ(null.at(3).toString(), QStringLiteral("MS Sans Serif")) << c;
    }
}

TEST_F(ExcelDataWriterTest, ValuesUnderNumberFormats)
{
    // These formats are read when the file is written, so they have to be set before Write. The
    // date format serves columns 9 and 10, and the date-time format serves 12 and 13.
    Formats()->DateFormat = QStringLiteral("yyyy-mm-dd");
    Formats()->TimeFormat = QStringLiteral("hh:mm:ss");
    Formats()->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    Formats()->IntegerFormat = QStringLiteral("0");
    Formats()->FloatFormat = QStringLiteral("0.00");
    Formats()->CurrencyFormat = GetDefaultExcelCurrencyFormat();
    TMemoryDataSet ds = AllKinds();
    ASSERT_EQ(Write(ds), QString());
    const QString file = File()->GetFileName();
    const QJsonObject book = ReadWithXlrd(file);
    struct Case
    {
        int column;
        const char *value;
        const char *format;
    };
    // The type of a field chooses its format: the ftBCD column 3 takes the currency format, the
    // ftFloat column 6 takes the float format, and the ftFMTBcd column 5 stays at "General".
    // Columns 1 and 10 show that a value stored as text still carries the number format of its
    // column.
    const Case cases[] = {
        {0, "[2,42]", "0"},
        {1, R"([1,"9007199254740993"])", "0"},
        {3, "[2,1234.56]", "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
        {5, "[2,1e-12]", "General"},
        {6, "[2,0.1]", "0.00"},
        {9, "[3,[2024,2,29,0,0,0]]", "yyyy-mm-dd"},
        {10, R"([1,"1899-12-31"])", "yyyy-mm-dd"},   // before 1900: no serial, a text
        {11, "[3,[0,0,0,13,45,10]]", "hh:mm:ss"},
        {12, "[3,[2024,2,29,13,45,10]]", "yyyy-mm-dd hh:mm:ss"},
        {13, "[3,[2024,3,1,0,0,0]]", "yyyy-mm-dd hh:mm:ss"},
    };
    for (const Case &c : cases) {
        const QJsonArray cell = XlrdCell(book, 0, 1, c.column);
        EXPECT_EQ(TypeAndValue(cell), c.value) << c.column;
        EXPECT_EQ(cell.at(2).toString(), QString::fromUtf8(c.format)) << c.column;
    }
    // Built-in texts ("0", "0.00", the currency format) keep their numbers; the others are
    // custom formats from 164.
    QList<int> numbers;
    // 0x041E is the FORMAT record, which begins with the number of the format. The date, time and
    // date-time texts give three records; a format registered again for each column or cell would
    // add further numbers to the list.
    for (const Record &r : RecordsOf(WorkbookRecords(file), 0x041E))
        numbers << Word(r.Data, 0);
    EXPECT_EQ(numbers, QList<int>({164, 165, 166}));
}

TEST_F(ExcelDataWriterTest, CaptionAndDataFontsAlignmentsAndWidths)
{
    TExcelWriterProperties *props = m_writer.GetExcelProperties();
    props->CaptionFont()->FontName = QStringLiteral("Verdana");
    props->CaptionFont()->FontSize = 12;
    // Each style bit is set so that its effect can be told apart: bold reads back as weight 700,
    // italic and struck out as 1. Underline is the exception, checked at the end of the test.
    props->CaptionFont()->FontStyle = TFont::fsBold | TFont::fsItalic | TFont::fsUnderline
                                      | TFont::fsStrikeOut;
    props->Font()->FontName = QStringLiteral("Courier New");
    props->Font()->FontSize = 9;
    TMemoryDataSet ds({{"n", ftInteger}, {"label", ftString}, {"wide", ftString},
                       {"plain", ftFloat}},
                      {{1, QStringLiteral("x"), QStringLiteral("y"), 2.5}});
    // The fields can be changed only after opening, and Write then skips its own Open because the
    // data set is active.
    ds.Open();
    ds.Field(0)->DisplayLabel = QStringLiteral("Number");
    ds.Field(0)->DisplayWidth = 12;
    ds.Field(1)->DisplayWidth = 8000;   // clamped to 255 characters
    // 255 is the upper limit itself, so this column and the clamped one must end up with the same
    // width.
    ds.Field(2)->DisplayWidth = 255;
    ASSERT_EQ(Write(ds), QString());
    const QJsonObject book = ReadWithXlrd(File()->GetFileName());
    // [type, value, format, font, size, weight, italic, struck out, alignment, date]
    EXPECT_EQ(JsonText(XlrdCell(book, 0, 0, 0)),
              R"([[1,"Number","General","Verdana",12,700,1,1,3,null]])");
    EXPECT_EQ(JsonText(XlrdCell(book, 0, 0, 1)),
              R"([[1,"label","General","Verdana",12,700,1,1,1,null]])");
    EXPECT_EQ(JsonText(XlrdCell(book, 0, 1, 0)),
              R"([[2,1,"General","Courier New",9,400,0,0,3,null]])");
    EXPECT_EQ(JsonText(XlrdCell(book, 0, 1, 1)),
              R"([[1,"x","General","Courier New",9,400,0,0,1,null]])");
    const QJsonObject widths =
        book.value("sheets").toArray().at(0).toObject().value("widths").toObject();
    // The expected widths go through the writer's own conversion, so this checks which character
    // count was used for each column: 12 as given, and 255 for both 8000 and 255.
    EXPECT_EQ(widths.value("0").toInt(), Xls::ColumnWidthToBiff(12));
    EXPECT_EQ(widths.value("1").toInt(), Xls::ColumnWidthToBiff(255));
    EXPECT_EQ(widths.value("2").toInt(), Xls::ColumnWidthToBiff(255));
    EXPECT_EQ(widths.value("3").toInt(), 2341) << "no display width: the default width";
    // The caption font is underlined nowhere.
    for (const Record &r : RecordsOf(WorkbookRecords(File()->GetFileName()), 0x0031))
        EXPECT_EQ(quint8(r.Data[10]), 0) << "underline byte of a FONT record";
}

TEST_F(ExcelDataWriterTest, WithoutCaptionsTheFirstRecordIsRowZero)
{
    m_writer.GetExcelProperties()->CaptionProp()->SetWriteCaptions(false);
    TMemoryDataSet ds({{"n", ftInteger}}, {{7}, {8}});
    ASSERT_EQ(Write(ds), QString());
    const QJsonObject book = ReadWithXlrd(File()->GetFileName());
    // With no caption row the record index is the row index, so the value 7 stands in row 0 and
    // two records give two rows.
    EXPECT_EQ(TypeAndValue(XlrdCell(book, 0, 0, 0)), "[2,7]");
    EXPECT_EQ(book.value("sheets").toArray().at(0).toObject().value("nrows").toInt(), 2);
}

// Code 7 stands for a name that is empty or longer than 31 characters, and code 6 for one with a
// forbidden character or nothing but blanks. The 31-character name sits exactly on the limit and
// is accepted.
TEST_F(ExcelDataWriterTest, SheetNamesFollowTheSpreadsheetRules)
{
    struct Case
    {
        QString name;
        int code;   // 0: written
    };
    const Case cases[] = {
        {QStringLiteral("Sheet1"), 0},   // the new workbook's own first sheet name
        {QString(31, QLatin1Char('n')), 0},
        {QStringLiteral("Données 日本 [1]").remove('[').remove(']'), 0},
        {QString(40, QLatin1Char('n')), 7},
        {QString(), 7},
        {QStringLiteral("a/b"), 6},
        {QStringLiteral("x:y"), 6},
        {QStringLiteral("what?"), 6},
        {QStringLiteral("[x]"), 6},
        {QStringLiteral("   "), 6},
    };
    int i = 0;
    for (const Case &c : cases) {
        // A writer and a file of its own for each name keep one refused name from affecting the
        // next case.
        TExcelDataWriter writer;
        writer.GetExcelProperties()->SheetName = c.name;
        const QString file = Path(QStringLiteral("name%1.xls").arg(i++));
        Supports<IFileWritable>(writer.Properties())->SetFileName(file);
        TMemoryDataSet ds({{"n", ftInteger}}, {{1}});
        ds.Open();
        int code = 0;
        QString message;
        try {
            DriveWriter(writer, ds);
        } catch (const Xls::EXLSError &e) {
            // Only EXLSError carries a code. An exception of another type is not caught here and
            // fails the test.
            code = e.Code();
            message = e.Message();
        }
        EXPECT_EQ(code, c.code) << c.name.toStdString();
        if (code != 0) {
            // The empty name needs a text of its own, because contains() is true for an empty
            // string whatever the message says.
            EXPECT_TRUE(c.name.isEmpty() ? message.contains(QStringLiteral("no destination name"))
                                         : message.contains(c.name))
                << "the error names the sheet: " << message.toStdString();
            EXPECT_FALSE(QFile::exists(file)) << c.name.toStdString();
        } else {
            EXPECT_EQ(ReadWithXlrd(file).value("sheets").toArray().at(0).toObject()
                          .value("name").toString(), c.name);
        }
    }
}

TEST_F(ExcelDataWriterTest, ASheetHoldsAtMost65536RowsAnd256Columns)
{
    // Each record holds its own index, from 0 to n - 1, so the value found in the last row tells
    // which record landed there.
    auto rows = [](int n) {
        std::vector<std::vector<QVariant>> r;
        r.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            r.push_back({i});
        return r;
    };
    struct Case
    {
        bool captions;
        int records;
        int written;   // rows the file holds
        bool fails;
    };
    // The limit counts the caption row too: 65,536 records fill the sheet exactly without
    // captions, but with captions they need 65,537 rows and fail just like 65,537 records without
    // them.
    for (const Case &c : {Case{false, 65536, 65536, false}, Case{false, 65537, 65536, true},
                          Case{true, 65536, 65536, true}}) {
        TExcelDataWriter writer;
        writer.GetExcelProperties()->SheetName = QStringLiteral("Rows");
        writer.GetExcelProperties()->CaptionProp()->SetWriteCaptions(c.captions);
        const QString file = Path(QStringLiteral("rows%1%2.xls").arg(c.captions).arg(c.records));
        Supports<IFileWritable>(writer.Properties())->SetFileName(file);
        TMemoryDataSet ds({{"n", ftInteger}}, rows(c.records));
        ds.Open();
        int code = 0;
        try {
            DriveWriter(writer, ds);
        } catch (const Xls::EXLSError &e) {
            code = e.Code();
        }
        EXPECT_EQ(code, c.fails ? 5 : 0) << c.records;
        // A failed object leaves no workbook; a whole one holds every row.
        if (c.fails) {
            EXPECT_FALSE(QFile::exists(file)) << c.records;
            continue;
        }
        const QJsonObject sheet = ReadWithXlrd(file).value("sheets").toArray().at(0).toObject();
        EXPECT_EQ(sheet.value("nrows").toInt(), c.written) << c.records;
        // Rows count from 0, so 65535 is the last one the format can address. Without captions it
        // must hold the record of the same index.
        EXPECT_EQ(TypeAndValue(XlrdCell(ReadWithXlrd(file), 0, 65535, 0)),
                  c.captions ? "[2,65534]" : "[2,65535]");
    }

    // One column more than the 256 a sheet can hold, each with a distinct name.
    std::vector<TMemoryDataSet::Column> columns;
    for (int i = 0; i < 257; ++i)
        columns.push_back({QStringLiteral("c%1").arg(i), ftInteger});
    TMemoryDataSet wide(columns, {std::vector<QVariant>(257, 1)});
    const QString message = Write(wide);
    // Only the start of the message is compared; whatever follows it is not part of this check.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid row or column number")))
        << message.toStdString();
    EXPECT_FALSE(QFile::exists(File()->GetFileName()));
}

// Five records at two per file give three workbooks, part0.xls to part2.xls, with two, two and one
// records. The file index goes between the base name and the extension.
TEST_F(ExcelDataWriterTest, SplitFilesGetAWorkbookEach)
{
    auto *multi = Supports<IMultipleFileWritable>(m_writer.Properties());
    multi->SetUseMultipleFiles(true);
    multi->SetRecordsPerFile(2);
    File()->SetFileName(Path(QStringLiteral("part.xls")));
    TMemoryDataSet ds({{"n", ftInteger}}, {{1}, {2}, {3}, {4}, {5}});
    ASSERT_EQ(Write(ds), QString());
    QList<int> seen;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject book = ReadWithXlrd(Path(QStringLiteral("part%1.xls").arg(i)));
        const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
        EXPECT_EQ(sheet.value("name").toString(), QStringLiteral("Data"));
        EXPECT_EQ(XlrdCell(book, 0, 0, 0).at(1).toString(), QStringLiteral("n")) << "captions";
        // Row 0 is skipped because each part repeats the captions. The row count is read from the
        // sheet, as the last part is shorter than the others.
        for (int r = 1; r < sheet.value("nrows").toInt(); ++r)
            seen << XlrdCell(book, 0, r, 0).at(1).toInt();
    }
    // Collected over the parts in file order, the values show that no record was lost, repeated or
    // moved at a file boundary.
    EXPECT_EQ(seen, QList<int>({1, 2, 3, 4, 5}));
}

TEST_F(ExcelDataWriterTest, AnExistingWorkbookIsLeftAsItIs)
{
    const QString file = File()->GetFileName();
    TMemoryDataSet first({{"n", ftInteger}}, {{1}});
    ASSERT_EQ(Write(first), QString());
    // The digest is taken between the two writes, so it describes the workbook that the second
    // write must not touch.
    const QByteArray before = Sha(file);
    TMemoryDataSet second({{"n", ftInteger}}, {{2}});
    const QString message = Write(second);
    // The workbook has the sheet already: refused, the file as it was.
    EXPECT_EQ(message, QStringLiteral("Sheet 'Data' already exists!"));
    EXPECT_EQ(Sha(file), before);

    // Replacing it is the way: a new workbook.
    File()->SetDropFileIsExist(true);
    // The same writer is used again after its refused write. Row 1 then holds 3 and not 1, so the
    // old workbook was replaced and not extended.
    TMemoryDataSet third({{"n", ftInteger}}, {{3}});
    ASSERT_EQ(Write(third), QString());
    EXPECT_EQ(TypeAndValue(XlrdCell(ReadWithXlrd(file), 0, 1, 0)), "[2,3]");
}

TEST_F(ExcelDataWriterTest, TheOptionsPageTables)
{
    const QStringList &formats = ExcelBuiltinFormats();
    ASSERT_EQ(formats.size(), 36);
    // These are positions in the list, not the format numbers of the file: "m/d/yy" is number 14
    // in BIFF but stands at 13, and "m/d/yy h:mm" is number 22 but stands at 21.
    EXPECT_EQ(formats.at(13), QStringLiteral("m/d/yy"));
    EXPECT_EQ(formats.at(14), QStringLiteral("d-mmm-yy"));
    EXPECT_EQ(formats.at(21), QStringLiteral("m/d/yy h:mm"));
    EXPECT_EQ(formats.at(22), Xls::BuiltinFormatText(22));
    EXPECT_EQ(GetDefaultExcelIntegerFormat(), QStringLiteral("0"));
    // With "General" as the default, dates are written as texts until a date format is set, which
    // is what the first test of this suite sees.
    EXPECT_EQ(GetDefaultExcelDateFormat(), QStringLiteral("General"));
    EXPECT_EQ(GetDefaultExcelCurrencyFormat(), formats.at(24));
    struct Case
    {
        bool (*test)(int);
        QList<int> positions;
    };
    // The groups may overlap: positions 1 to 3 count as integer and as float formats, and the date
    // and date-time groups are equal. The time and currency groups share no position with the
    // others.
    const Case cases[] = {
        {IsExcelIntegerFormat, {1, 2, 3}},
        {IsExcelFloatFormat, {1, 2, 3, 10, 34}},
        {IsExcelDateFormat, {13, 14, 15, 16, 21}},
        {IsExcelDateTimeFormat, {13, 14, 15, 16, 21}},
        {IsExcelTimeFormat, {17, 18, 19, 20, 31, 32, 33}},
        {IsExcelCurrencyFormat, {4, 5, 6, 7, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
    };
    // Each predicate is asked about the whole table and the accepted positions are collected, so a
    // position wrongly accepted fails the comparison just as a missing one does.
    for (const Case &c : cases) {
        QList<int> positions;
        for (int p = 0; p < 36; ++p)
            if (c.test(p))
                positions << p;
        EXPECT_EQ(positions, c.positions);
    }
}
