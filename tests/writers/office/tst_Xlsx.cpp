// The XLSX component and its package, read back by Python's zipfile and openpyxl: cell types
// and values, the rows of header, captions, data and footer, sheet names, shared strings,
// styles, the text-length limit, measured column widths, and that a failed export leaves no
// file and no temporary folder behind.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/ooxml/Tabrix4Xlsx.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"
#include "writers/office/ooxml/XlsxStyles.h"
#include "writers/office/ooxml/XlsxWorksheet.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

// Each case builds a small data set in memory, sets a few options on a TTabrix4Xlsx, runs it into
// a folder that belongs to the test and inspects the result. Two views of the result are used:
// Rows and CellStyles show what openpyxl makes of the workbook, while ReadPackage gives the raw
// XML, where shared indexes, escaping and the order of elements can be seen. Cases that loop over
// one file name remove the old file first, so that a refused export cannot be mistaken for a
// written one. The XlsxNames tests call the naming functions directly and need no file. A few
// cases change the current directory or PATH of the whole process and put the old value back.
QString Json(const QJsonValue &v)
{
    // QJsonDocument takes only an array or an object as its root, so the value is wrapped in an
    // array. A plain 7 therefore prints as [7] in the failure messages.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// googletest builds a new fixture for each test, so no test sees the files of another. Within one
// test the folder is shared, and loops over cases must clear what an earlier case wrote.
class XlsxTest : public ::testing::Test
{
protected:
    /// Runs \a x over \a ds into "out.xlsx" of the test folder and returns the file.
    QString Export(TTabrix4Xlsx &x, TDataSet *ds, const QString &name = QStringLiteral("out.xlsx"))
    {
        // The component gets the bare pointer, so the data set must stay alive until Execute
        // returns. Tests with a custom source pass nullptr here.
        x.DataSet = ds;
        x.FileName = m_folder.Path(name);
        x.Execute();
        return x.FileName;
    }
    // Reads the sheet back as one array of cells per row. The check is an EXPECT because ASSERT
    // needs a function returning void. After an error the caller gets an empty array if there are
    // no rows, and its own size or index check then fails as well.
    QJsonArray Rows(const QString &file)
    {
        const QJsonObject wb = ReadWorkbook(file);
        EXPECT_FALSE(wb.contains(QStringLiteral("error")))
            << wb.value(QStringLiteral("error")).toString().toStdString();
        return wb.value(QStringLiteral("rows")).toArray();
    }

    TTestFolder m_folder;
};

// Compares one zero-based sheet row, with captions and header lines counted as rows. An ASSERT in
// here leaves only this helper, so the calling test goes on to its next row.
void ExpectRow(const QJsonArray &rows, int index, const QJsonArray &expected)
{
    ASSERT_LT(index, rows.size());
    const QJsonArray row = rows.at(index).toArray();
    ASSERT_EQ(row.size(), expected.size()) << Json(row).toStdString();
    // Whole cell objects are compared, not only their values, so a number written as text fails
    // even if both would print alike.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(row.at(i), expected.at(i)) << "row " << index << " column " << i << ": "
                                             << Json(row.at(i)).toStdString() << " expected "
                                             << Json(expected.at(i)).toStdString();
}

// The order of these columns fixes the order of the values in every row built on them and of the
// expected cells. A new type must be added in all those places; NullRow and the null text test
// adjust by themselves through size().
const std::vector<TMemoryDataSet::Column> AllTypes = {
    {"id", ftInteger}, {"big", ftLargeint}, {"name", ftString}, {"f", ftFloat},
    {"cur", ftCurrency}, {"dec", ftFMTBcd}, {"d", ftDate}, {"t", ftTime}, {"dt", ftDateTime},
    {"b", ftBoolean}};

// A default-constructed QVariant is invalid and stands for a null field, so this is a record with
// null in every column.
std::vector<QVariant> NullRow() { return std::vector<QVariant>(AllTypes.size()); }

} // namespace

TEST_F(XlsxTest, EveryValueReadsBackWithItsCellType)
{
    // 9007199254740992 is 2^53, up to which a double holds every whole number exactly. The first
    // row expects it back as a number, the second expects the next integer, 9007199254740993, as
    // text.
    auto ds = OpenDataSet(
        AllTypes,
        {{1, qint64(9007199254740992LL), "a&b <x> \"q\"", 0.1, 12.5, "123.4500",
          QDate(2024, 1, 31), QTime(10, 30, 15),
          QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC), true},
         // Beyond 32 bits; beyond 2^53 (a text, never rounded); a double that needs 17
         // digits; a decimal of 21 digits (a text); the first day after the spreadsheet's
         // phantom 29 February 1900.
         {qint64(-2147483649LL), qint64(9007199254740993LL), "  lead and trail  ",
          0.30000000000000004, -0.0001, "12345678901234567890.5", QDate(1900, 3, 1),
          QTime(23, 59, 59), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC), false},
         NullRow()});
    TTabrix4Xlsx x;
    // With an empty null text the null fields come back as empty cells. The next test sets a
    // visible text and gets text cells instead.
    x.Formats()->SetNULLString(QString());
    const QJsonArray rows = Rows(Export(x, ds.get()));
    // One caption row and three records.
    ASSERT_EQ(rows.size(), 4);
    ExpectRow(rows, 0, {Str("id"), Str("big"), Str("name"), Str("f"), Str("cur"), Str("dec"),
                        Str("d"), Str("t"), Str("dt"), Str("b")});
    // A cell has no type for a date alone, so the date reads back as midnight of its day, while a
    // time without a day stays a time. The decimal "123.4500" becomes the number 123.45 and loses
    // its closing zeros. Booleans are written as text.
    ExpectRow(rows, 1, {Int(1), Int(9007199254740992LL), Str("a&b <x> \"q\""), Float(0.1),
                        Float(12.5), Float(123.45), DateTime("2024-01-31T00:00:00"),
                        Time("10:30:15"), DateTime("1999-12-31T23:59:58"), Str("true")});
    // The decimal has 20 digits before the point and one after it, more than a double can keep, so
    // its text must come back unchanged. The blanks around the string value must survive too.
    ExpectRow(rows, 2, {Int(-2147483649LL), Str("9007199254740993"), Str("  lead and trail  "),
                        Float(0.30000000000000004), Float(-0.0001),
                        Str("12345678901234567890.5"), DateTime("1900-03-01T00:00:00"),
                        Time("23:59:59"), DateTime("2038-01-19T03:14:08"), Str("false")});
    ExpectRow(rows, 3, QJsonArray{Empty(), Empty(), Empty(), Empty(), Empty(), Empty(),
                                  Empty(), Empty(), Empty(), Empty()});
}

TEST_F(XlsxTest, NullStringIsATextCellWhateverTheColumnType)
{
    auto ds = OpenDataSet(AllTypes, {NullRow()});
    TTabrix4Xlsx x;
    // The blanks around the null text are there on purpose: the cells are expected to hold "null"
    // without them, unlike the blanks of a data value, which are kept.
    x.Formats()->SetNULLString(QStringLiteral("  null "));
    // Without captions the only record is sheet row 0.
    x.AllowCaptions = false;
    const QJsonArray rows = Rows(Export(x, ds.get()));
    QJsonArray expected;
    for (size_t i = 0; i < AllTypes.size(); ++i)
        expected.append(Str("null"));
    ExpectRow(rows, 0, expected);
    // Never a number cell holding text.
    const TPackage p = ReadPackage(x.FileName);
    // The raw XML is searched because a text cell holds an index into the shared strings in its v
    // element. The word itself in that place would mean a cell written as a number.
    EXPECT_FALSE(p.Part("xl/worksheets/sheet1.xml").contains(QLatin1String("<v>null")));
}

TEST_F(XlsxTest, CustomSourceTextThatIsNoNumberStaysText)
{
    // Declared before the component, the source is destroyed after it, so the pointer handed over
    // below stays valid for the component's whole life.
    TtbCustomSource4 source;
    for (TTabrixColType type : {ectInteger, ectFloat, ectDate}) {
        TtbCustomColumn *c = source.Columns()->Add();
        c->ColumnType = type;
    }
    // Two records are expected, one for each row of the texts table below. Raise this limit only
    // together with the table, since recNo - 1 is used as its index without a check.
    source.OnGetNextRecord = [](TtbCustomSource4 *, int recNo, bool &eof) { eof = recNo >= 2; };
    source.OnGetColumnValue = [](TtbCustomSource4 *, int recNo, TtbCustomColumn *column,
                                 QVariant &value) {
        // The values arrive as strings in both records, so only the column type can turn them into
        // something else. The first record holds nothing that fits its type and stays text; in the
        // second, "42" becomes an integer, "2.5" a float and "2024-02-29" a date.
        static const char *const texts[2][3] = {{"abc", "n/a", "someday"},
                                                {"42", "2.5", "2024-02-29"}};
        value = QString::fromLatin1(texts[recNo - 1][column->Index()]);
    };
    TTabrix4Xlsx x;
    x.ExportSource = esCustom;
    x.SetCustomSource(&source);
    x.AllowCaptions = false;
    const QJsonArray rows = Rows(Export(x, nullptr));
    ExpectRow(rows, 0, {Str("abc"), Str("n/a"), Str("someday")});
    ExpectRow(rows, 1, {Int(42), Float(2.5), DateTime("2024-02-29T00:00:00")});
}

TEST_F(XlsxTest, HeaderCaptionDataAndFooterRows)
{
    struct Case
    {
        bool captions;
        QStringList header, footer;
        // The expected sheet from top to bottom. Header and footer lines fill the first column
        // only, and the rest of their row reads back as empty cells up to the width of the data.
        QList<QJsonArray> rows;
    };
    const Case cases[] = {
        {true, {"First", "Second"}, {"End"},
         {{Str("First"), Empty()}, {Str("Second"), Empty()}, {Str("Number"), Str("text")},
          {Int(7), Str("x")}, {Str("End"), Empty()}}},
        {false, {}, {}, {{Int(7), Str("x")}}},
    };
    for (const Case &c : cases) {
        auto ds = OpenDataSet({{"n", ftInteger}, {"text", ftString}}, {{7, "x"}});
        TTabrix4Xlsx x;
        x.AllowCaptions = c.captions;
        x.Header = c.header;
        x.Footer = c.footer;
        // The entry names the field in upper case while the column is "n", so the match must
        // ignore case. The column "text" has no entry and shows its field name. Without captions
        // the entry has no effect.
        x.Captions = QStringList{QStringLiteral("N=Number")};
        const QJsonArray rows = Rows(Export(x, ds.get()));
        // The count is compared first because the loop below visits only the expected rows and
        // would not notice an extra one at the end.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (int i = 0; i < c.rows.size(); ++i)
            ExpectRow(rows, i, c.rows[i]);
    }
}

TEST_F(XlsxTest, SheetNamesAreEscapedOrRefusedBeforeAnyFile)
{
    struct Case
    {
        QString name;
        QString error;     // empty: accepted
        QString written;   // the name in the workbook part
    };
    // 31 characters is the longest sheet name a workbook may have, so one name sits exactly on the
    // limit and another goes beyond it. The error texts are fragments, which leaves the rest of
    // the message free to change.
    const Case cases[] = {
        {"Data", "", "Data"},
        {"a&b", "", "a&amp;b"},
        {"", "", "sheet1"},   // an empty name keeps the default
        {QString(31, u'x'), "", QString(31, u'x')},
        {QString(40, u'x'), "longer than 31 characters", ""},
        {"a/b", "which a sheet name cannot hold", ""},
        {"[x]", "which a sheet name cannot hold", ""},
        {"tab\there", "control character", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto ds = OpenDataSet({{"n", ftInteger}}, {{1}});
        TTabrix4Xlsx x;
        x.SetSheetName(c.name);
        const QString file = m_folder.Path(QStringLiteral("sheet.xlsx"));
        // All cases write to the same name. Without this, a refused name would still find the file
        // of the accepted case before it, and the check that no file exists would fail.
        QFile::remove(file);
        if (!c.error.isEmpty()) {
            try {
                Export(x, ds.get(), QStringLiteral("sheet.xlsx"));
                // Reached only when the export did not throw. It records the failure without
                // leaving the loop, so the remaining names are still tried.
                ADD_FAILURE() << "no error";
            } catch (const ETabrixError &e) {
                EXPECT_TRUE(e.Message().contains(c.error)) << e.Message().toStdString();
            }
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(m_folder.TempEntries(), QStringList());
            continue;
        }
        Export(x, ds.get(), QStringLiteral("sheet.xlsx"));
        const TPackage p = ReadPackage(file);
        ASSERT_EQ(p.Error, QString());
        // The part is always sheet1.xml; the name is only a (escaped) value.
        EXPECT_TRUE(p.Names.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
        // The search stops after the name attribute, so the attributes that follow it are not tied
        // to a form here.
        EXPECT_TRUE(p.Part("xl/workbook.xml")
                        .contains(QStringLiteral("<sheet name=\"%1\"").arg(c.written)));
        EXPECT_TRUE(p.Part("docProps/app.xml")
                        .contains(QStringLiteral("<vt:lpstr>%1</vt:lpstr>").arg(c.written)));
        // A parser undoes the escaping, so the title is compared with the name as it was set:
        // "a&b" is stored as "a&amp;b" and read back as "a&b".
        EXPECT_EQ(ReadWorkbook(file).value(QStringLiteral("title")).toString(),
                  c.name.isEmpty() ? QStringLiteral("sheet1") : c.name);
    }
}

TEST_F(XlsxTest, PackageHoldsItsPartsOnceWithTheTimeOfTheExport)
{
    auto ds = OpenDataSet({{"n", ftInteger}}, {{1}});
    TTabrix4Xlsx x;
    const TPackage p = ReadPackage(Export(x, ds.get()));
    ASSERT_EQ(p.Error, QString());
    EXPECT_EQ(p.TestZip, QString());
    // Comparing whole lists checks three things at once: no part is absent, none is stored twice,
    // and the order is the one given here.
    EXPECT_EQ(p.Names,
              QStringList({"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                           "docProps/app.xml", "docProps/core.xml", "xl/_rels/workbook.xml.rels",
                           "xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
    const QString core = p.Part("docProps/core.xml");
    const QRegularExpression created(
        QStringLiteral("<dcterms:created xsi:type=\"dcterms:W3CDTF\">(\\S+)</dcterms:created>"));
    const QRegularExpressionMatch m = created.match(core);
    ASSERT_TRUE(m.hasMatch()) << core.toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODate);
    // The stamp is compared in UTC with five minutes of tolerance either way. A local time
    // labelled as UTC would be off by the zone's offset and fail wherever that is more than 300
    // seconds.
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTimeUtc())), 300);
    // The application named in the properties is this program.
    const QRegularExpression app(QStringLiteral("<Application>([^<]*)</Application>"));
    // If the element is absent, captured(1) is empty and the check fails, so the match needs no
    // test of its own.
    EXPECT_TRUE(app.match(p.Part("docProps/app.xml")).captured(1).contains(u"Tarnwick"))
        << p.Part("docProps/app.xml").toStdString();
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(XlsxTest, SharedStringsOneItemPerStringCell)
{
    // Six string fields, four of them with text: "a&b" three times and "x" once. Equal texts are
    // not merged, so the table holds four items.
    auto ds = OpenDataSet({{"a", ftString}, {"b", ftString}, {"c", ftString}},
                          {{"a&b", "a&b", "a&b"}, {"", "", "x"}});
    TTabrix4Xlsx x;
    x.AllowCaptions = false;
    const TPackage p = ReadPackage(Export(x, ds.get()));
    const QString sst = p.Part("xl/sharedStrings.xml");
    // Both counters are 4 because each cell with text has its own item, even when the text
    // repeats.
    EXPECT_TRUE(sst.contains(QLatin1String("count=\"4\" uniqueCount=\"4\""))) << sst.toStdString();
    EXPECT_EQ(sst.count(QLatin1String("<t xml:space=\"preserve\">a&amp;b</t>")), 3);
    const QString sheet = p.Part("xl/worksheets/sheet1.xml");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sheet.contains(QStringLiteral("t=\"s\"><v>%1</v>").arg(i)));
    // An empty text is a cell without value and without a string item.
    EXPECT_TRUE(sheet.contains(QLatin1String("<c r=\"A2\" s=\"4\"/>"))) << sheet.toStdString();
    // The items are numbered from 0 in the order of the cells. The three "a&b" take 0 to 2 and the
    // two empty texts take no number, so "x" gets 3.
    EXPECT_TRUE(sheet.contains(QLatin1String("<c r=\"C2\" s=\"4\" t=\"s\"><v>3</v></c>")));
}

TEST_F(XlsxTest, TextsBeyondTheCellLimitFailOrAreCut)
{
    struct Case
    {
        int length;
        bool truncate;
        int written;   // -1: the export fails
    };
    // 32767 characters is the most a spreadsheet cell can hold. The cases take that length, then
    // one more with cutting switched off, then the same with it on, where one character is
    // dropped.
    const Case cases[] = {{32767, false, 32767}, {32768, false, -1}, {32768, true, 32767}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        auto ds = OpenDataSet({{"s", ftMemo}}, {{QString(c.length, u'y')}});
        TTabrix4Xlsx x;
        x.AutoTruncateValue = c.truncate;
        x.AllowCaptions = false;
        const QString file = m_folder.Path(QStringLiteral("long.xlsx"));
        // The first case leaves a file under this name, which the failing case after it must not
        // find.
        QFile::remove(file);
        if (c.written < 0) {
            try {
                Export(x, ds.get(), QStringLiteral("long.xlsx"));
                ADD_FAILURE() << "no error";
            } catch (const ETabrixError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("String too large!"));
            }
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(m_folder.TempEntries(), QStringList());
            continue;
        }
        Export(x, ds.get(), QStringLiteral("long.xlsx"));
        const QJsonArray rows = Rows(file);
        // The length is taken after reading back, so a cut that happened only on paper or a loss
        // in the package would both show.
        EXPECT_EQ(rows.at(0).toArray().at(0).toObject().value("v").toString().size(),
                  c.written);
    }
}

TEST_F(XlsxTest, FailedExportKeepsTheFormerFileAndLeavesNoTemporaryFolder)
{
    // The inner block below closes the file before the export starts, so its content is on disk by
    // then.
    const QString file = m_folder.Path(QStringLiteral("keep.xlsx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("former content");
    }
    // The first record is valid and only the second, with 40000 characters, breaks the limit. The
    // export thus fails after it has already accepted data, which is the case where leftovers
    // could remain.
    auto ds = OpenDataSet({{"s", ftMemo}}, {{"fine"}, {QString(40000, u'z')}});
    TTabrix4Xlsx x;
    EXPECT_THROW(Export(x, ds.get(), QStringLiteral("keep.xlsx")), ETabrixError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("former content"));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
    // The wildcard also finds files whose names merely begin with the target's, such as a partly
    // written copy beside it.
    EXPECT_EQ(QDir(m_folder.Path(QString())).entryList({"keep.xlsx*"}, QDir::Files),
              QStringList{"keep.xlsx"});

    // A folder that cannot be made (a file stands where it should be): a clear error first.
    QFile blocker(m_folder.Path(QStringLiteral("blocked")));
    // Once "blocked" exists as a plain file, no folder "blocked/sub" can be made under that name,
    // whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto ds2 = OpenDataSet({{"n", ftInteger}}, {{1}});
    TTabrix4Xlsx y;
    try {
        Export(y, ds2.get(), QStringLiteral("blocked/sub/out.xlsx"));
        ADD_FAILURE() << "no error";
    } catch (const ETabrixError &e) {
        // Only the two ends of the message are compared, since the path between them depends on
        // the test folder.
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Directory \"")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QLatin1String("\" not found and cannot be created")));
    }
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(XlsxTest, FileNameWithoutFolderIsWrittenToTheCurrentDirectory)
{
    const QString old = QDir::currentPath();
    // The current directory belongs to the whole process, so it is saved above and set back right
    // after the export, before the result is checked by its full path.
    ASSERT_TRUE(QDir::setCurrent(m_folder.Path(QString())));
    auto ds = OpenDataSet({{"n", ftInteger}}, {{1}});
    TTabrix4Xlsx x;
    x.DataSet = ds.get();
    // Set by hand rather than through Export, which would put the folder in front of the name and
    // so miss the case.
    x.FileName = QStringLiteral("plain.xlsx");
    x.Execute();
    QDir::setCurrent(old);
    EXPECT_TRUE(QFile::exists(m_folder.Path(QStringLiteral("plain.xlsx"))));
}

// ---- Styles ----

namespace {

/// Style of every cell as openpyxl resolves it through the cell formats.
QJsonArray CellStyles(const QString &file)
{
    // Anything but a solid fill is reported as None, as are an absent border and an unset
    // alignment. None becomes a JSON null, which toString() turns into an empty string in the
    // tests. The workbook is opened anew for each call.
    static const char *const script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = []
for r in ws.iter_rows():
    rows.append([{"b": bool(c.font.b), "font": c.font.name, "size": c.font.sz,
                  "fill": c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None,
                  "fmt": c.number_format, "h": c.alignment.horizontal,
                  "border": c.border.left.style} for c in r])
print(json.dumps({"rows": rows}))
)";
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(script), {file});
    // If the script fails, its output holds no JSON object and the tests receive an empty array.
    // The error text printed here then tells the real cause.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object().value(QStringLiteral("rows")).toArray();
}

// Row and column count from 0, while cell names in the XML count from 1: A2 is row 1, column 0.
QJsonObject StyleAt(const QJsonArray &rows, int row, int col)
{
    return rows.at(row).toArray().at(col).toObject();
}

} // namespace

TEST_F(XlsxTest, ColumnFormatsShareOneNumberFormatAndOneCellFormat)
{
    auto ds = OpenDataSet({{"a", ftInteger}, {"b", ftSmallint}, {"s", ftString}, {"d", ftDate}},
                          {{1, 2, "x", QDate(2024, 5, 6)}});
    TTabrix4Xlsx x;
    const QString file = Export(x, ds.get());
    const TPackage p = ReadPackage(file);
    const QString styles = p.Part("xl/styles.xml");
    // Two integer columns use the same format code, which must be stored once only. Its id is 164
    // because the lower ids are reserved for built-in formats.
    EXPECT_EQ(styles.count(QLatin1String("formatCode=\"#,###,##0\"")), 1);
    EXPECT_TRUE(styles.contains(
        QLatin1String("<numFmt numFmtId=\"164\" formatCode=\"#,###,##0\"/>")));
    const QString sheet = p.Part("xl/worksheets/sheet1.xml");
    // A2 and B2 carry the same index s="5", which shows that the cell format is shared as well,
    // not only the number format inside it.
    EXPECT_TRUE(sheet.contains(QLatin1String("<c r=\"A2\" s=\"5\"><v>1</v></c>")));
    EXPECT_TRUE(sheet.contains(QLatin1String("<c r=\"B2\" s=\"5\"><v>2</v></c>")));
    const QJsonArray cells = CellStyles(file);
    EXPECT_EQ(StyleAt(cells, 1, 0).value("fmt").toString(), QStringLiteral("#,###,##0"));
    EXPECT_EQ(StyleAt(cells, 1, 2).value("fmt").toString(), QStringLiteral("General"));
    EXPECT_EQ(StyleAt(cells, 1, 3).value("fmt").toString(), QStringLiteral("yyyy-mm-dd"));
}

TEST_F(XlsxTest, FillsBordersAndAlignmentAreWrittenAsStyled)
{
    struct Case
    {
        const char *what;
        std::function<void(TXlsxCellStyle *)> style;
        const char *fill;        // expected ARGB of a solid fill, nullptr for none
        const char *border;      // expected left border style, nullptr for none
        const char *horizontal;
    };
    // Colours are given with red in the lowest byte, so 0x0000FF is red and reads back as
    // FFFF0000: opaque alpha, then red, green and blue. A white background expects no fill at all,
    // and a colour has no effect until UseBackground is set.
    const Case cases[] = {
        {"white background", [](TXlsxCellStyle *s) { s->UseBackground = true; }, nullptr,
         nullptr, nullptr},
        {"red background",
         [](TXlsxCellStyle *s) {
             s->UseBackground = true;
             s->BackgroundColor = 0x0000FF;
         },
         "FFFF0000", nullptr, nullptr},
        {"colour without its switch", [](TXlsxCellStyle *s) { s->BackgroundColor = 0x0000FF; },
         nullptr, nullptr, nullptr},
        {"thin border", [](TXlsxCellStyle *s) { s->UseBorder = true; }, nullptr, "thin", nullptr},
        {"centred", [](TXlsxCellStyle *s) { s->Alignment = caCenter; }, nullptr, nullptr,
         "center"},
        {"justified", [](TXlsxCellStyle *s) { s->Alignment = caJustify; }, nullptr, nullptr,
         "justify"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = OpenDataSet({{"s", ftString}}, {{"x"}});
        TTabrix4Xlsx x;
        x.AllowCaptions = false;
        // The change is made to the data style. With captions off, cell (0, 0) is the data cell
        // that uses it.
        c.style(x.XlsxOptions()->DataStyle());
        const QJsonObject cell = StyleAt(CellStyles(Export(x, ds.get())), 0, 0);
        // fromLatin1(nullptr) gives a null string, which equals the empty string read from a JSON
        // null. So nullptr in the table matches a cell without that property.
        EXPECT_EQ(cell.value("fill").toString(), QString::fromLatin1(c.fill));
        EXPECT_EQ(cell.value("border").toString(), QString::fromLatin1(c.border));
        EXPECT_EQ(cell.value("h").toString(), QString::fromLatin1(c.horizontal));
    }
}

TEST_F(XlsxTest, StripesAlternateByRowOrColumn)
{
    for (TMSStripStyleType type : {ssRow, ssColumn}) {
        SCOPED_TRACE(int(type));
        auto ds = OpenDataSet({{"a", ftString}, {"b", ftInteger}},
                              {{"1", 1}, {"2", 2}, {"3", 3}});
        TTabrix4Xlsx x;
        x.Header = QStringList{QStringLiteral("header line")};   // stripes count data rows only
        TTabrix4XlsxOptions *o = x.XlsxOptions();
        o->StripStyleType = type;
        // The order of adding decides the order of the stripes: red first, then green.
        for (int color : {0x0000FF, 0x00FF00}) {
            TXlsxCellStyle *s = o->StripStylesList()->Add()->Options();
            s->UseBackground = true;
            s->BackgroundColor = color;
        }
        const QJsonArray cells = CellStyles(Export(x, ds.get()));
        const QString red = QStringLiteral("FFFF0000"), green = QStringLiteral("FF00FF00");
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 2; ++col) {
                // The header line and the captions take sheet rows 0 and 1, so record r is at row
                // 2 + r. With row stripes the three records are red, green and red; with column
                // stripes the first column is red and the second green in each record.
                const QString expected = type == ssRow ? (r % 2 == 0 ? red : green)
                                                       : (col == 0 ? red : green);
                EXPECT_EQ(StyleAt(cells, 2 + r, col).value("fill").toString(), expected)
                    << "row " << r << " column " << col;
            }
        }
        // The number column keeps its number format in both stripes.
        EXPECT_EQ(StyleAt(cells, 3, 1).value("fmt").toString(), QStringLiteral("#,###,##0"));
    }
}

TEST_F(XlsxTest, StylesOfTheCellHookAgreeWithTheWrittenCellFormats)
{
    auto ds = OpenDataSet({{"a", ftString}, {"b", ftInteger}},
                          {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}});
    TTabrix4Xlsx x;
    std::vector<std::tuple<int, int>> calls;
    // The hook receives column and row counted from 1, as the sheet shows them. It may change the
    // style it is given and sets useStyle to have it applied.
    x.OnGetDataParams = [&calls](TTabrix4Xlsx *, int col, int row, TXlsxCellStyle *style,
                                 bool &useStyle) {
        calls.emplace_back(col, row);
        if (row % 2 == 0) {   // sheet rows 2 and 4: bold, the number column red as well
            style->Font()->Style |= TFont::fsBold;
            if (col == 2) {
                style->UseBackground = true;
                style->BackgroundColor = 0x0000FF;
            }
            useStyle = true;
        } else if (col == 1) {
            // A row after a bold one asks for its style unchanged and must come out plain, so
            // changes made for one cell must not carry over to later ones.
            useStyle = true;   // the unchanged style: shares its cell format
        }
    };
    const QString file = Export(x, ds.get());
    // Four records with two columns each. The caption row does not reach the hook, which is why
    // the first call is for column 1, row 2.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls.front(), std::make_tuple(1, 2));
    const QJsonArray cells = CellStyles(file);
    for (int r = 1; r <= 4; ++r) {
        // Index r is sheet row r + 1, the number the hook saw: r = 1 is row 2 and bold, r = 2 is
        // row 3 and plain.
        const bool bold = (r + 1) % 2 == 0;
        EXPECT_EQ(StyleAt(cells, r, 0).value("b").toBool(), bold) << r;
        EXPECT_EQ(StyleAt(cells, r, 1).value("b").toBool(), bold) << r;
        EXPECT_EQ(StyleAt(cells, r, 1).value("fill").toString(),
                  bold ? QStringLiteral("FFFF0000") : QString()) << r;
        EXPECT_EQ(StyleAt(cells, r, 1).value("fmt").toString(), QStringLiteral("#,###,##0"));
    }
    // Two new cell formats only, however many cells asked for them.
    const QString styles = ReadPackage(file).Part("xl/styles.xml");
    // The four bold cells need two formats, bold text and bold red number, each used in rows 2 and
    // 4. The other six of the eight exist without the hook.
    EXPECT_TRUE(styles.contains(QLatin1String("<cellXfs count=\"8\">"))) << styles.toStdString();
}

TEST_F(XlsxTest, MeasuredWidthsGoBeforeTheSheetData)
{
    struct Case
    {
        bool rows;
        QRegularExpression sheet;
    };
    // A worksheet must list its cols element ahead of sheetData, although a measured width depends
    // on the rows. The patterns tie both together, also for a sheet without any row, where
    // sheetData is a closed empty element.
    const Case cases[] = {
        {true, QRegularExpression(QStringLiteral(
                   "<cols><col min=\"1\" max=\"1\" width=\"(\\d+)\" customWidth=\"1\"/>"
                   "<col min=\"2\" max=\"2\" width=\"3\" customWidth=\"1\"/></cols><sheetData>"))},
        {false, QRegularExpression(QStringLiteral("</cols><sheetData/>"))},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<QVariant>> rows;
        if (c.rows)
            rows.push_back({QString(30, u'w'), "long text"});
        auto ds = OpenDataSet({{"a", ftString}, {"b", ftString}}, rows);
        TTabrix4Xlsx x;
        x.AutoCalcColWidth = true;
        x.AllowCaptions = c.rows;
        // Column b holds "long text", nine characters, yet must keep the width 3 from this list.
        // That tells a listed width from a measured one.
        x.ColumnsWidth = QStringList{QStringLiteral("b=3")};   // listed: never measured
        const QString sheet = ReadPackage(Export(x, ds.get())).Part("xl/worksheets/sheet1.xml");
        const QRegularExpressionMatch m = c.sheet.match(sheet);
        ASSERT_TRUE(m.hasMatch()) << sheet.toStdString();
        if (c.rows) {
            // Column a holds 30 letters, so its width must be at least 30. The exact figure is
            // left open.
            EXPECT_GE(m.captured(1).toInt(), 30);
        }
    }
}

// ---- Names and codes ----

TEST(XlsxNames, ColumnLetters)
{
    // The values sit at the steps where a letter is added or carried: 26 is Z and 27 is AA, 702
    // (26 + 26 * 26) is ZZ and 703 is AAA. 16384 is the last column a sheet can have.
    const std::pair<int, const char *> cases[] = {{1, "A"},     {26, "Z"},     {27, "AA"},
                                                  {52, "AZ"},   {702, "ZZ"},   {703, "AAA"},
                                                  {16384, "XFD"}};
    for (const auto &[column, letters] : cases)
        EXPECT_EQ(ColumnLetters(column), QByteArray(letters)) << column;
}

TEST(XlsxNames, DatePatternsBecomeNumberFormats)
{
    // Number formats use m for both months and minutes, while the patterns write minutes as n, or
    // as m after an hour. In "dd/mm/yy h:m" the first mm therefore stays the month and the last m
    // is read as minutes. The slash there is replaced by the separator, but the one in am/pm is
    // kept. Quoted text changes to double quotes, and single literals get a backslash.
    const std::pair<const char *, const char *> cases[] = {
        {"yyyy-mm-dd", "yyyy-mm-dd"},
        {"yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:mm:ss"},
        {"dd/mm/yy h:m", "dd.mm.yy h:m"},            // "/" is the date separator "."
        {"hh:mm", "hh:mm"},                          // m after an hour: minutes
        {"h:nn am/pm", "h:mm AM/PM"},
        {"h:nn a/p", "h:mm A/P"},
        {"hh:nn:ss.zzz", "hh:mm:ss.000"},
        {"'Day' d 'of' mmmm", "\"Day\" d \"of\" mmmm"},
        {"yyyy\"W\"", "yyyy\"W\""},
        {"yyyy_E#@", "yyyy\\_\\E\\#\\@"},             // format characters as literals
        {"yyyy-mm-ddThh:nn", "yyyy-mm-dd\\Thh:mm"},
    };
    for (const auto &[pattern, code] : cases)
        EXPECT_EQ(DateTimePatternToNumberFormat(QString::fromLatin1(pattern), QLatin1Char('.'),
                                                QLatin1Char(':')),
                  QString::fromLatin1(code))
            << pattern;
}

// The desktop's opener gets the written file as one argument; no shell ever reads the name.
// The test puts its own "xdg-open" first on PATH (no desktop runs here) that notes what it got.
TEST_F(XlsxTest, ShowFileOpensTheWrittenFileUnlessAborted)
{
    const QString bin = m_folder.Path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString noted = m_folder.Path(QStringLiteral("opened.txt"));
    {
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Only %1 is filled in by arg(); the %s marks stay for the shell's printf. Each start adds
        // one line with the number of arguments and the first of them, and because it appends, a
        // second start would show as a second line.
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n")
                         .arg(noted)
                         .toUtf8());
        opener.setPermissions(opener.permissions() | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The old entries stay behind the new folder, so other programs are still found while the test
    // runs.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    // A blank, a semicolon, a command substitution and quotes in one name. If a shell read it, the
    // name would split into several arguments or create a file "x", and both are checked below.
    const QString name = QStringLiteral("a b;$(touch x) 'q'.xlsx");
    // The aborted run comes first and uses the same name, so a line written for it would stand in
    // the notes beside the one of the complete run.
    for (bool abort : {true, false}) {
        auto ds = OpenDataSet({{"n", ftInteger}}, {{1}, {2}});
        TTabrix4Xlsx x;
        x.ShowFile = true;
        if (abort)
            x.OnExportedRecord = [](TTabrix4 *sender, int) { sender->Abort(); };
        Export(x, ds.get(), name);
    }
    QFile file(noted);
    // The opener is a process of its own and may still be starting when Execute returns, so the
    // file is awaited for up to 100 * 50 ms, five seconds.
    for (int i = 0; i < 100 && !file.exists(); ++i)
        QThread::msleep(50);
    QThread::msleep(200);   // an opener started for the aborted run would have written by now
    // Restored before the next ASSERT, which may leave the test and would otherwise hand the
    // changed PATH to the tests after it.
    qputenv("PATH", oldPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Exactly one line, with one argument equal to the full path: one start for the two runs, and
    // the name passed on whole.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("1|%1\n").arg(m_folder.Path(name)));
    EXPECT_FALSE(QFile::exists(QStringLiteral("x")));

    auto ds = OpenDataSet({{"n", ftInteger}}, {{1}});
    TTabrix4Xlsx printed;
    printed.PrintFile = true;
    try {
        Export(printed, ds.get(), QStringLiteral("printed.xlsx"));
        ADD_FAILURE() << "no error";
    } catch (const ETabrixError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("Printing the exported file is not "
                                                        "available")));
    }
    // The request to print fails only after the workbook has been written, so the file stays in
    // spite of the error.
    EXPECT_TRUE(QFile::exists(m_folder.Path(QStringLiteral("printed.xlsx"))));
}
