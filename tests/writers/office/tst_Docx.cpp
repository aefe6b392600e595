// The DOCX component, its package and its data writer, read back by python-docx and Python's
// zipfile: cell texts with their blanks, tabs and line breaks, header and footer lines,
// stripes, borders and shading, the page orientation, the package's parts, and that a failed
// export leaves no file and no temporary folder behind.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/engine/CoreTarnwick.h"
#include "core/project/ProjectClasses.h"
#include "core/writers/WriterFont.h"
#include "tests/support/WriterFixture.h"
#include "writers/office/ooxml/DocxExport.h"
#include "writers/office/ooxml/DocxFileMaker.h"
#include "writers/office/ooxml/Tabrix4Docx.h"
#include "writers/office/ooxml/Tabrix4DocxOptions.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

// Builds the nested array that the reader delivers: one array per table row, one string per cell.
// Tests that compare a single row pass one row and take at(0).
QJsonArray DocTexts(std::initializer_list<std::initializer_list<const char *>> rows)
{
    QJsonArray out;
    for (const auto &row : rows) {
        QJsonArray r;
        for (const char *cell : row)
            r.append(QString::fromUtf8(cell));
        out.append(r);
    }
    return out;
}

// Shows a value in a failure message. A JSON document takes an array or an object at its top, so
// the value is wrapped: the string x prints as ["x"].
std::string DocJson(const QJsonValue &v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// Exports into a folder of the test's own and reads the file back as JSON. Most tests go through
// Export and then Read; those that need the raw XML open the package as well.
class DocxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::WriterFixture::Get(); }   // outside TMPDIR

    // The data set is only lent for the export. Exceptions from Execute are not caught here, so a
    // test can expect them around this call.
    QString Export(TTabrix4Docx &docx, TDataSet *ds,
                   const QString &name = QStringLiteral("out.docx"))
    {
        docx.DataSet = ds;
        docx.FileName = m_folder.Path(name);
        docx.Execute();
        return docx.FileName;
    }
    // A reading error is recorded as a failure but does not stop the test. The object is returned
    // all the same, and missing entries then read as empty arrays or zero.
    QJsonObject Read(const QString &file)
    {
        const QJsonObject doc = ReadDocument(file);
        EXPECT_FALSE(doc.contains(QStringLiteral("error")))
            << doc.value(QStringLiteral("error")).toString().toStdString();
        return doc;
    }

    TTestFolder m_folder;
};

} // namespace

TEST_F(DocxTest, CellsKeepBlanksTabsAndLineBreaksBetweenHeaderAndFooterLines)
{
    // Each record tests one matter: outer blanks, escaping, a tab, the three kinds of line break,
    // characters XML forbids, text outside ASCII including a surrogate pair, and an empty text.
    // The number in the second column tells the records apart.
    auto ds = OpenDataSet({{"text", ftString}, {"n", ftInteger}},
                          {{"  padded  ", 1},
                           {"A & B < C > \"D\" 'E'", 2},
                           {"tab\there", 3},
                           {"line1\r\nline2\nline3\rline4", 4},
                           {QString::fromUtf8("ctl\x01x\xef\xbf\xbe"), 5},
                           {QString::fromUtf8("Grüße 日本 😀"), 6},
                           {"", 7}});
    TTabrix4Docx docx;
    docx.Header = QStringList{QStringLiteral("Report"), QStringLiteral("a = b")};
    docx.Footer = QStringList{QStringLiteral(" end ")};
    const QString file = Export(docx, ds.get());

    const QJsonObject doc = Read(file);
    const QJsonArray tables = doc.value("tables").toArray();
    // Must hold before at(0) is used below, so it ends the test if it fails.
    ASSERT_EQ(tables.size(), 1) << DocJson(doc);
    // A header or footer line is one cell spanning the table (python-docx repeats it).
    const QJsonArray expected = DocTexts({{"Report", "Report"},
                                       {"a = b", "a = b"},
                                       {"text", "n"},
                                       {"  padded  ", "1"},
                                       {"A & B < C > \"D\" 'E'", "2"},
                                       {"tab\there", "3"},
                                       {"line1\nline2\nline3\nline4", "4"},
                                       {"ctlx", "5"},
                                       {"Grüße 日本 😀", "6"},
                                       {"", "7"},
                                       {" end ", " end "}});
    EXPECT_EQ(tables.at(0).toArray(), expected) << DocJson(tables.at(0));
    EXPECT_EQ(DocxTest::m_folder.TempEntries(), QStringList());

    const TPackage package = ReadPackage(file);
    ASSERT_EQ(package.Error, QString());
    EXPECT_EQ(package.TestZip, QString());
    // The list is compared in order, so both a missing part and a changed sequence fail.
    EXPECT_EQ(package.Names,
              QStringList({"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                           "docProps/app.xml", "docProps/core.xml",
                           "word/_rels/document.xml.rels", "word/fontTable.xml",
                           "word/settings.xml", "word/webSettings.xml"}));
    const QString body = package.Part(QStringLiteral("word/document.xml"));
    // Without xml:space="preserve" a reader may strip the blanks at both ends of the text.
    EXPECT_TRUE(body.contains(QLatin1String("<w:t xml:space=\"preserve\">  padded  </w:t>")));
    // Double quotes are escaped and apostrophes are not. This text has no outer blanks, so its
    // element carries no xml:space attribute.
    EXPECT_TRUE(body.contains(
        QLatin1String("<w:t>A &amp; B &lt; C &gt; &quot;D&quot; 'E'</w:t>")));
    // A tab is an element of its own, so it splits the text into two w:t elements.
    EXPECT_TRUE(body.contains(QLatin1String("<w:t>tab</w:t><w:tab/><w:t>here</w:t>")));
    // The span equals the number of columns, here two, so that a header or footer line fills the
    // whole width.
    EXPECT_TRUE(body.contains(QLatin1String("<w:gridSpan w:val=\"2\"/>")));
    EXPECT_FALSE(
        package.Part(QStringLiteral("docProps/app.xml")).contains(QLatin1String("Office")));
}

TEST_F(DocxTest, StripesBordersAndShadingPerRowKind)
{
    struct Case
    {
        TMSStripStyleType type;
        int strips;
        // Expected shading by data row and column, as red, green and blue in hexadecimal digits;
        // an empty string means no shading.
        const char *dataFills[3][3];
    };
    // The first case has strips in the list that must be ignored while the type is ssNone. The
    // second asks for row strips with an empty list and must fall back to the plain data style.
    // With two strips, the third row or column starts again at the first colour.
    const Case cases[] = {
        {ssNone, 2, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {ssRow, 0, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {ssRow, 2, {{"FF0000", "FF0000", "FF0000"}, {"00FF00", "00FF00", "00FF00"},
                    {"FF0000", "FF0000", "FF0000"}}},
        {ssColumn, 2, {{"FF0000", "00FF00", "FF0000"}, {"FF0000", "00FF00", "FF0000"},
                       {"FF0000", "00FF00", "FF0000"}}},
    };
    for (const Case &c : cases) {
        // Gives each case its own number in the message; the two ssRow cases differ only in the
        // last digit, 0 or 2.
        SCOPED_TRACE(int(c.type) * 10 + c.strips);
        auto ds = OpenDataSet({{"a", ftInteger}, {"b", ftInteger}, {"c", ftInteger}},
                              {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        TTabrix4Docx docx;
        docx.Header = QStringList{QStringLiteral("head")};
        docx.Footer = QStringList{QStringLiteral("foot")};
        TTabrix4DocxOptions *o = docx.DocxOptions();
        o->UseBorder = true;
        o->Border()->Style = dbsDouble;
        o->CaptionRowStyle()->UseBackground = true;
        o->CaptionRowStyle()->BackgroundColor = 0x808080;
        o->DataStyle()->UseBackground = true;   // white: no shading at all
        o->StripStyleType = c.type;
        // The red value is in the lowest byte, so 0x0000FF is written to the document as FF0000.
        // The caption's 0x808080 reads the same in either order.
        const int colours[] = {0x0000FF, 0x00FF00};
        for (int i = 0; i < c.strips; ++i) {
            TDocxStripStyle *s = o->StripStylesList()->Add();
            s->Options()->UseBackground = true;
            s->Options()->BackgroundColor = colours[i];
        }
        const QJsonObject doc = Read(Export(docx, ds.get()));
        const QJsonArray fills = doc.value("fills").toArray();
        const QJsonArray borders = doc.value("borders").toArray();
        // One header line, one caption row, three data rows and one footer line. The fixed row
        // numbers below rely on this count.
        ASSERT_EQ(fills.size(), 6) << DocJson(doc);
        EXPECT_EQ(fills.at(0).toArray(), DocTexts({{"", "", ""}}).at(0));
        EXPECT_EQ(fills.at(1).toArray(), DocTexts({{"808080", "808080", "808080"}}).at(0));
        // Data rows start at index 2, after the header line and the captions.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(fills.at(2 + r).toArray(),
                      DocTexts({{c.dataFills[r][0], c.dataFills[r][1], c.dataFills[r][2]}}).at(0))
                << "data row " << r;
        // Header and footer lines have no border; captions and data rows the table's.
        EXPECT_EQ(borders.at(0).toArray(), DocTexts({{"", "", ""}}).at(0));
        EXPECT_EQ(borders.at(1).toArray(), DocTexts({{"double", "double", "double"}}).at(0));
        // Index 4 is the last data row and index 5 the footer line, so the two checks meet where
        // the border has to end.
        EXPECT_EQ(borders.at(4).toArray(), DocTexts({{"double", "double", "double"}}).at(0));
        EXPECT_EQ(borders.at(5).toArray(), DocTexts({{"", "", ""}}).at(0));
    }
}

TEST_F(DocxTest, PageOrientationSetsTheSheetSize)
{
    struct Case
    {
        TTabrixPageOrientation orientation;
        int w, h;
        // Checked apart from the size, because swapped sides alone would pass the width and height
        // checks without the page being marked as landscape.
        bool landscape;
    } const cases[] = {{poPortrait, 11906, 16838, false}, {poLandscape, 16838, 11906, true}};
    for (const Case &c : cases) {
        auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
        TTabrix4Docx docx;
        // Landscape only exchanges the two sides: 11906 by 16838 becomes 16838 by 11906.
        docx.DocxOptions()->PageOrientation = c.orientation;
        const QJsonObject page = Read(Export(docx, ds.get())).value("page").toObject();
        EXPECT_EQ(page.value("w").toInt(), c.w);
        EXPECT_EQ(page.value("h").toInt(), c.h);
        EXPECT_EQ(page.value("landscape").toBool(), c.landscape);
    }
}

TEST_F(DocxTest, NothingToWriteGivesADocumentWithoutTable)
{
    auto ds = OpenDataSet({{"a", ftInteger}}, {});
    TTabrix4Docx docx;
    // With captions on, the caption row would still make a table. Only without captions, records,
    // header and footer is there nothing to write, and the result must still be a readable
    // document.
    docx.AllowCaptions = false;
    const QJsonObject doc = Read(Export(docx, ds.get()));
    EXPECT_EQ(doc.value("tables").toArray(), QJsonArray());
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(DocxTest, FailedExportLeavesNoFile)
{
    // The target's folder is a file: the package cannot be written.
    QFile blocker(m_folder.Path(QStringLiteral("blocker")));
    // The test makes sense only if this file exists, since it is what makes the target path below
    // impossible; therefore it ends here if the file cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
    TTabrix4Docx docx;
    // Here the exception type is fixed: the failure to write must arrive as the library's own
    // error. For the failing data set below any exception will do.
    EXPECT_THROW(Export(docx, ds.get(), QStringLiteral("blocker/out.docx")), ETabrixError);
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    // A data set failing midway drops the document.
    auto failing = OpenDataSet({{"a", ftInteger}}, {{1}, {2}, {3}});
    failing->FailAtRow = 2;
    // A new component, so that nothing of the first failure can influence this run.
    TTabrix4Docx second;
    EXPECT_ANY_THROW(Export(second, failing.get(), QStringLiteral("failed.docx")));
    EXPECT_FALSE(QFile::exists(m_folder.Path(QStringLiteral("failed.docx"))));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(DocxTest, DataWriterShadesCaptionsAndDrawsASingleBlackBorder)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back({i, QStringLiteral("row %1").arg(i)});
    auto ds = OpenDataSet({{"n", ftInteger}, {"s", ftString}}, rows);
    TDocxDataWriter writer;
    const QString file = m_folder.Path(QStringLiteral("writer.docx"));
    // The writer is driven directly by the engine, without the component, so its target has to be
    // set through the interface of its properties.
    Supports<IFileWritable>(writer.Properties())->SetFileName(file);
    TCoreTarnwick driver;
    driver.DataWriter = &writer;
    driver.DataSet = ds.get();
    driver.Execute();

    const QJsonObject doc = Read(file);
    EXPECT_EQ(doc.value("tables").toArray().at(0).toArray(),
              DocTexts({{"n", "s"}, {"1", "row 1"}, {"2", "row 2"}, {"3", "row 3"}}));
    // There is no header line in this run, so the captions are row 0 and the first record is row
    // 1. No colours were set, so the grey is the writer's default.
    EXPECT_EQ(doc.value("fills").toArray().at(0).toArray(),
              DocTexts({{"808080", "808080"}}).at(0));
    EXPECT_EQ(doc.value("fills").toArray().at(1).toArray(), DocTexts({{"", ""}}).at(0));
    EXPECT_EQ(doc.value("borders").toArray().at(1).toArray(),
              DocTexts({{"single", "single"}}).at(0));
    const QString body = ReadPackage(file).Part(QStringLiteral("word/document.xml"));
    // The attributes are matched as one string, so their order counts as well as their values.
    EXPECT_TRUE(body.contains(QLatin1String("w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
                                            "w:color=\"000000\"")));
    EXPECT_TRUE(body.contains(QLatin1String("<w:b/>")));   // the caption font is bold
}

TEST_F(DocxTest, FixtureExportedByTheConsoleProgramReadsBackCellByCell)
{
    // Unlike the tests above, the export is run from a project, and the expected cells are
    // computed in Python from the source database, not by code of the writer.
    const auto &fx = testsupport::WriterFixture::Get();
    auto project =
        fx.NewProject(QStringLiteral("MS Word 2007"), m_folder.Path(QStringLiteral("out")));
    fx.AddTable(project.get(), QStringLiteral("types"), QStringLiteral("types.docx"));
    // The blank in the table and file name must survive the project and the command that runs it.
    fx.AddTable(project.get(), QStringLiteral("order lines"), QStringLiteral("order lines.docx"));
    const testsupport::ExportRun run = fx.Export(project.get());
    // Without a successful run there are no documents to compare, so the test ends here and shows
    // the program's output.
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

    // Builds the expected table from the database: the reported column names first, then the rows
    // as text, with line breaks unified to \n and forbidden characters removed. It prints one line
    // per difference from the first table in the document.
    static const char *const check = R"(
import sys, docx
import writerfixture as wf
db, path, table = sys.argv[1:4]
columns, rows = wf.source(db, table)
names = [wf.reported_name(c) for c, _ in columns]
def text(v, kind):   # integers grouped by thousands; a NULL is the NULL text in every column
    if v is None:
        return "null"
    return "{:,}".format(v) if kind == "int" else wf.default_text(v, kind)
rows = [[text(v, k) for v, (_, k) in zip(r, columns)] for r in rows]
def forbidden(c):
    o = ord(c)
    return (o < 32 and c not in "\t\n\r") or o in (0xFFFE, 0xFFFF) or 0xD800 <= o <= 0xDFFF
def shown(v):
    if isinstance(v, bytes):   # bytes are written in hexadecimal digits
        v = v.hex()
    v = v.replace("\r\n", "\n").replace("\r", "\n")
    return "".join(c for c in v if not forbidden(c))
d = docx.Document(path)
got = [[c.text for c in r.cells] for r in d.tables[0].rows]
want = [names] + [[shown(v) for v in r] for r in rows]
print("\n".join(wf.differences(got, want)))
)";
    for (const char *table : {"types", "order lines"}) {
        const testsupport::ProcessResult r = fx.Python(
            QString::fromLatin1(check),
            {m_folder.Path(QStringLiteral("out/%1.docx").arg(QLatin1String(table))),
             QLatin1String(table)});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // Equal tables still print one empty line, so the output is trimmed before it is compared
        // with the empty string.
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), QString()) << table;
    }
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

// Calls the function directly with texts that are hard to send through a whole export. An empty
// text gives an empty w:t element, but a text whose characters are all dropped gives nothing.
TEST(DocxRunText, RunsBreaksEscapesAndDroppedCharacters)
{
    const struct
    {
        const char16_t *in;
        const char *out;
        // Counts characters left out because XML cannot hold them. In the seventh case these are
        // 0x01 and 0xFFFE, hence 2, while the surrogate pair stays as one character. Half a pair
        // alone counts as one.
        int dropped;
    } cases[] = {
        {u"", "<w:t/>", 0},
        {u"plain", "<w:t>plain</w:t>", 0},
        {u"note \"1\", with comma", "<w:t>note &quot;1&quot;, with comma</w:t>", 0},
        {u" a&b ", "<w:t xml:space=\"preserve\"> a&amp;b </w:t>", 0},
        {u"\tx <y>\r\nz \n", "<w:tab/><w:t>x &lt;y&gt;</w:t><w:br/>"
                             "<w:t xml:space=\"preserve\">z </w:t><w:br/>", 0},
        {u"a\r\rb", "<w:t>a</w:t><w:br/><w:br/><w:t>b</w:t>", 0},
        {u"c\x01t\xFFFE\xD83D\xDE00!", "<w:t>ct\xF0\x9F\x98\x80!</w:t>", 2},
        {u"lone\xD800 high", "<w:t>lone high</w:t>", 1},
        {u"\x0B", "", 1},
    };
    for (const auto &c : cases) {
        // Starts with text already in the string, so the comparison also shows that the function
        // appends and does not overwrite.
        QString out = QStringLiteral("<w:r>");
        qint64 dropped = 0;
        AppendDocxRunText(out, QStringView(c.in), dropped);
        // In the fifth case the CR LF pair gives one w:br, the part "z " needs xml:space because
        // of its trailing blank, and the final \n gives another w:br with no empty text after it.
        // Two CR in a row are two breaks.
        EXPECT_EQ(out, QStringLiteral("<w:r>") + QString::fromUtf8(c.out))
            << QString::fromUtf16(c.in).toStdString();
        EXPECT_EQ(dropped, c.dropped) << QString::fromUtf16(c.in).toStdString();
    }
}
