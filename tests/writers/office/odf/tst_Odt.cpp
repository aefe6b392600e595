// The ODT component and its data writer, read back by odfpy and Python's XML reader: the
// edge styles of the grid (which row and column draws which border), stripes, header and
// footer paragraphs around the table, texts with blanks, tabs and line breaks, and that every
// style a cell names is defined.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/engine/CoreTarnwick.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterFixture.h"
#include "writers/office/odf/OdtExport.h"
#include "writers/office/odf/Tabrix4ODT.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

/// Per table row the cell style names, then the paragraph style names of the first cell and
/// the automatic cell styles defined (sorted), as lines; and whether every named style exists.
const char *const StyleScript = R"(
import sys, zipfile
import xml.etree.ElementTree as ET
T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
S = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
X = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
O = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
z = zipfile.ZipFile(sys.argv[1])
content = ET.fromstring(z.read("content.xml"))
styles = ET.fromstring(z.read("styles.xml"))
auto = content.find(O + "automatic-styles")
cells = sorted(s.get(S + "name") for s in auto if s.get(S + "family") == "table-cell")
common = sorted(s.get(S + "name") for s in styles.find(O + "styles")
                if s.get(S + "family") == "table-cell")
defined = {s.get(S + "name") for s in auto}
for row in content.iter(T + "table-row"):
    names = [c.get(T + "style-name") for c in row.iter(T + "table-cell")]
    paras = [p.get(X + "style-name") for p in row.iter(X + "p")]
    print(" ".join(names), "|", " ".join(paras))
    missing = [n for n in names + paras if n not in defined]
    if missing:
        print("undefined:", missing)
print("cell styles:", " ".join(cells))
print("same in styles.xml:", cells == common)
)";

// Runs the component or its writer into a folder of the test's own, then lets Python read the file
// back. Export writes the file and returns its path; StyleLines turns that path into the lines of
// StyleScript, which the tests compare as one string.
class OdtTest : public ::testing::Test
{
protected:
    // googletest calls this once, before the first test object and its m_folder exist. The result
    // is dropped because the call is made only to have the fixture ready by then.
    static void SetUpTestSuite() { testsupport::WriterFixture::Get(); }   // outside TMPDIR

    // The data set is only lent to the component. An exception from Execute passes through to the
    // caller, which the tests of refused and failed exports rely on. Two exports under the default
    // name within one test go to the same path.
    QString Export(TTabrix4ODT &odt, TDataSet *ds, const QString &name = QStringLiteral("out.odt"))
    {
        odt.DataSet = ds;
        odt.FileName = m_folder.Path(name);
        odt.Execute();
        return odt.FileName;
    }
    // Uses EXPECT, since an ASSERT cannot be used in a function that returns a value. After a
    // failed script the output so far is still returned, so the caller's comparison normally fails
    // as well and both messages show.
    QString StyleLines(const QString &file)
    {
        const testsupport::ProcessResult r =
            testsupport::RunPython(QString::fromLatin1(StyleScript), {file});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return QString::fromUtf8(r.Out);
    }

    // googletest builds a new fixture object for each test, so files left by one test cannot be
    // seen by the next.
    TTestFolder m_folder;
};

// The value is row * 10 + column, so row 1, column 2 holds 12. Values stay distinct up to ten
// columns. With no rows the result is empty, which gives a data set without records.
std::vector<std::vector<QVariant>> Numbers(int rows, int columns)
{
    std::vector<std::vector<QVariant>> out;
    for (int r = 0; r < rows; ++r) {
        std::vector<QVariant> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(r * 10 + c);
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST_F(OdtTest, GridEdgesAndStripesNameTheirCellStyles)
{
    struct Case
    {
        const char *name;
        // Without captions the first table row is already a data row.
        bool captions;
        int rows, columns;
        TODFBorderStyle border;
        TODFStripStyleType stripType;
        // The number of strip styles added to the list. Rows or columns take them in turn and
        // start again at the first when the list is used up.
        int strips;
        // The lines StyleScript prints, except for the last one, which is the same in every case
        // and is added at the comparison.
        const char *expected;
    };
    // The last row has the prefix Layer, the last column Ender, and the corner cell both. With no
    // records the caption row is itself the last row and takes Layer. Strip numbers wrap: with
    // five rows and three strips the row at index 4 gets 4 % 3 + 1 = 2, hence
    // LayerStripCellStyle2. The list of defined styles may hold names that no cell uses, such as
    // DataCellStyle in the striped cases, and these belong to the expected text too.
    const Case cases[] = {
        {"captions, no records", true, 0, 2, bsODFSolid, sstNone, 0,
         "LayerCaptionCellRow LayerEnderCaptionCellRow | CaptionRow CaptionRow\n"
         "cell styles: CaptionCellRow DataCellStyle LayerCaptionCellRow "
         "LayerEnderCaptionCellRow\n"},
        {"captions, two records", true, 2, 2, bsODFSolid, sstNone, 0,
         "CaptionCellRow EnderCaptionCellRow | CaptionRow CaptionRow\n"
         "DataCellStyle EnderDataCellStyle | DataStyle DataStyle\n"
         "LayerDataCellStyle LayerEnderDataCellStyle | DataStyle DataStyle\n"
         "cell styles: CaptionCellRow DataCellStyle EnderCaptionCellRow EnderDataCellStyle "
         "LayerDataCellStyle LayerEnderDataCellStyle\n"},
        {"no grid", true, 2, 2, bsODFNone, sstNone, 0,
         "CaptionCellRow CaptionCellRow | CaptionRow CaptionRow\n"
         "DataCellStyle DataCellStyle | DataStyle DataStyle\n"
         "DataCellStyle DataCellStyle | DataStyle DataStyle\n"
         "cell styles: CaptionCellRow DataCellStyle\n"},
        {"row stripes", false, 5, 2, bsODFSolid, sstRow, 3,
         "StripCellStyle1 EnderStripCellStyle1 | StripStyle1 StripStyle1\n"
         "StripCellStyle2 EnderStripCellStyle2 | StripStyle2 StripStyle2\n"
         "StripCellStyle3 EnderStripCellStyle3 | StripStyle3 StripStyle3\n"
         "StripCellStyle1 EnderStripCellStyle1 | StripStyle1 StripStyle1\n"
         "LayerStripCellStyle2 LayerEnderStripCellStyle2 | StripStyle2 StripStyle2\n"
         "cell styles: CaptionCellRow DataCellStyle EnderStripCellStyle1 EnderStripCellStyle2 "
         "EnderStripCellStyle3 LayerEnderStripCellStyle2 LayerStripCellStyle2 StripCellStyle1 "
         "StripCellStyle2 StripCellStyle3\n"},
        {"column stripes", true, 2, 3, bsODFSolid, sstColumn, 2,
         "CaptionCellRow CaptionCellRow EnderCaptionCellRow | CaptionRow CaptionRow CaptionRow\n"
         "StripCellStyle1 StripCellStyle2 EnderStripCellStyle1 | StripStyle1 StripStyle2 "
         "StripStyle1\n"
         "LayerStripCellStyle1 LayerStripCellStyle2 LayerEnderStripCellStyle1 | StripStyle1 "
         "StripStyle2 StripStyle1\n"
         "cell styles: CaptionCellRow DataCellStyle EnderCaptionCellRow EnderStripCellStyle1 "
         "LayerEnderStripCellStyle1 LayerStripCellStyle1 LayerStripCellStyle2 StripCellStyle1 "
         "StripCellStyle2\n"},
        {"one record, no captions", false, 1, 2, bsODFSolid, sstNone, 0,
         "LayerDataCellStyle LayerEnderDataCellStyle | DataStyle DataStyle\n"
         "cell styles: CaptionCellRow DataCellStyle EnderDataCellStyle LayerDataCellStyle "
         "LayerEnderDataCellStyle\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TMemoryDataSet::Column> columns;
        for (int i = 0; i < c.columns; ++i)
            columns.push_back({QStringLiteral("c%1").arg(i), ftInteger});
        // The smart pointer keeps the data set alive for the whole pass of the loop; the component
        // gets the bare pointer. Being declared first, the data set is also destroyed after the
        // component.
        auto ds = OpenDataSet(columns, Numbers(c.rows, c.columns));
        TTabrix4ODT odt;
        odt.AllowCaptions = c.captions;
        odt.ODTOptions()->Border()->BorderStyle = c.border;
        odt.ODTOptions()->StripStyle = c.stripType;
        // The strip styles keep their default look, because only their number affects the style
        // names checked here.
        for (int i = 0; i < c.strips; ++i)
            odt.ODTOptions()->StripStylesList()->Add();
        // One comparison covers everything: an "undefined:" line from the script would also break
        // it, as no expected text contains one.
        EXPECT_EQ(StyleLines(Export(odt, ds.get())),
                  QString::fromLatin1(c.expected) + QStringLiteral("same in styles.xml: True\n"));
    }
}

TEST_F(OdtTest, HeaderAndFooterParagraphsSurroundTheTable)
{
    // The first text has leading, doubled and trailing blanks, which XML readers of this format
    // would otherwise collapse. The second has a tab, a CR LF pair and the character 1, which XML
    // 1.0 does not allow at all.
    auto ds = OpenDataSet({{"text", ftString}, {"n", ftInteger}},
                          {{"  two  blanks ", 1}, {"tab\there\r\nnext\x01", 2}});
    TTabrix4ODT odt;
    // The ampersand here and the angle brackets and quotes in the table name must be escaped in
    // the file and come back unchanged.
    odt.Header = QStringList{QStringLiteral("Title & more"), QStringLiteral(" second ")};
    odt.Footer = QStringList{QStringLiteral("end")};
    odt.TableName = QStringLiteral("T <\"1\">");
    const QJsonObject doc = ReadOpenDocument(Export(odt, ds.get()));
    // Stops here on a reading error, since the checks below would only report missing values.
    ASSERT_FALSE(doc.contains("error")) << doc.value("error").toString().toStdString();
    // Holds only the paragraphs outside the table; the cell texts are checked separately below.
    EXPECT_EQ(doc.value("paragraphs").toArray(),
              QJsonArray({"Title & more", " second ", "end"}));
    const QJsonObject table = doc.value("tables").toArray().at(0).toObject();
    EXPECT_EQ(table.value("name").toString(), QStringLiteral("T <\"1\">"));
    // The cells are flattened row by row, so two captions and two records of two cells give six
    // texts.
    QStringList texts;
    for (const QJsonValue &row : table.value("rows").toArray())
        for (const QJsonValue &cell : row.toArray())
            texts << cell.toObject().value("text").toString();
    // The CR LF pair comes back as a single line break and the character 1 is gone, while the
    // blanks and the tab are kept exactly.
    EXPECT_EQ(texts, QStringList({"text", "n", "  two  blanks ", "1", "tab\there\nnext", "2"}));
    // The paragraphs come in document order: header, table, footer.
    const QString content = ReadPackage(odt.FileName).Part(QStringLiteral("content.xml"));
    // The search runs over the raw XML, so the ampersand has to be looked for in its escaped form.
    const qsizetype title = content.indexOf(QLatin1String("Title &amp; more"));
    const qsizetype tableAt = content.indexOf(QLatin1String("<table:table "));
    // The angle brackets make sure that the whole text of an element is matched, not a part of
    // some tag or attribute.
    const qsizetype end = content.indexOf(QLatin1String(">end<"));
    // indexOf gives -1 for a text that is not found. Testing only the first position against 0 is
    // enough: if either of the others were -1, the chain of comparisons would fail.
    EXPECT_TRUE(title >= 0 && title < tableAt && tableAt < end) << content.toStdString();
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(OdtTest, RefusalsFailuresAndAStoppedRun)
{
    auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
    TTabrix4ODT noTable;
    // The other tests export without setting a table name, so the default is accepted and the name
    // must be cleared to provoke the refusal.
    noTable.TableName.clear();
    try {
        Export(noTable, ds.get(), QStringLiteral("notable.odt"));
        // Reached only if the export did not throw. The try block is used instead of EXPECT_THROW
        // so that the message can be compared as well.
        ADD_FAILURE() << "no table name accepted";
    } catch (const ETabrixError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Table name is not defined"));
    }
    auto failing = OpenDataSet({{"a", ftInteger}}, {{1}, {2}, {3}});
    // The failing row lies within the three records, so the error comes out of the data set during
    // the export and not from a check of the options.
    failing->FailAtRow = 2;
    TTabrix4ODT odt;
    // The type of the exception is left open; what counts is that it reaches the caller and that
    // no file stays behind.
    EXPECT_ANY_THROW(Export(odt, failing.get(), QStringLiteral("failed.odt")));
    EXPECT_FALSE(QFile::exists(m_folder.Path(QStringLiteral("notable.odt"))));
    EXPECT_FALSE(QFile::exists(m_folder.Path(QStringLiteral("failed.odt"))));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    // The engine stops after the third record: no file. Three rows: the last with the bottom
    // edge.
    auto ten = OpenDataSet({{"a", ftInteger}}, Numbers(10, 1));
    TOdtDataWriter writer;
    const QString file = m_folder.Path(QStringLiteral("writer.odt"));
    // Without the component there is no FileName property to set, so the target is given through
    // the interface of the writer's properties.
    Supports<IFileWritable>(writer.Properties())->SetFileName(file);
    TCoreTarnwick driver;
    driver.DataWriter = &writer;
    driver.DataSet = ten.get();
    // Sets abort once three records are counted. The ten records of the data set make sure that
    // the stop comes before the end of the data.
    driver.OnProgress = [](TCoreTarnwick *, int count, bool &abort) { abort = count >= 3; };
    driver.Execute();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
    auto three = OpenDataSet({{"a", ftInteger}}, Numbers(3, 1));
    driver.DataSet = three.get();
    // The callback must go, because its condition count >= 3 would also hold at the last record of
    // this run. The same driver and writer are used again, so the result also depends on the
    // stopped run leaving nothing behind in them.
    driver.OnProgress = nullptr;
    driver.Execute();
    // The single column is also the last one, so each cell is an Ender cell. LayerDataCellStyle is
    // defined although only its Ender form is used.
    EXPECT_EQ(StyleLines(file),
              QStringLiteral("EnderCaptionCellRow | CaptionRow\n"
                             "EnderDataCellStyle | DataStyle\n"
                             "EnderDataCellStyle | DataStyle\n"
                             "LayerEnderDataCellStyle | DataStyle\n"
                             "cell styles: CaptionCellRow DataCellStyle EnderCaptionCellRow "
                             "EnderDataCellStyle LayerDataCellStyle LayerEnderDataCellStyle\n"
                             "same in styles.xml: True\n"));
    const QString content = ReadPackage(file).Part(QStringLiteral("content.xml"));
    // No border or colour was set on the writer, so this line and the next pin down its default
    // look.
    EXPECT_TRUE(content.contains(QLatin1String("fo:border-top=\"0.017cm solid #000000\"")));
    EXPECT_TRUE(content.contains(QLatin1String("fo:background-color=\"#808080\"")));
}

TEST_F(OdtTest, DataRowsKeepTheirExactMarkup)
{
    // Readers take either form of an empty paragraph, but the bytes of the rows are what
    // stored documents and byte comparisons see: they must not drift. Row strips on a solid
    // grid give every edge variant with a strip number; a plain table the unstriped names.
    const char *const texts[] = {">a&lt;b \xC3\xA9</text:p>", ">1</text:p>", "/>",
                                 ">2</text:p>", "><text:s/>x</text:p>", ">3</text:p>"};
    // Both cases share the six texts above; only the style names differ.
    const struct
    {
        bool striped;
        QStringList cellStyles, paragraphStyles;   // per cell, row by row
    } cases[] = {
        {true,
         {"StripCellStyle1", "EnderStripCellStyle1", "StripCellStyle2", "EnderStripCellStyle2",
          "LayerStripCellStyle1", "LayerEnderStripCellStyle1"},
         {"StripStyle1", "StripStyle1", "StripStyle2", "StripStyle2", "StripStyle1",
          "StripStyle1"}},
        {false, QStringList(6, QStringLiteral("DataCellStyle")),
         QStringList(6, QStringLiteral("DataStyle"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.striped);
        // The three values of the text column cover an escaped character with a non-ASCII one, an
        // empty text, and a leading blank, which must be written as a text:s element.
        auto ds = OpenDataSet({{"t", ftString}, {"n", ftInteger}},
                              {{QString::fromUtf8("a<b \xC3\xA9"), 1}, {"", 2}, {" x", 3}});
        TTabrix4ODT odt;
        // With captions off, the first table row in the file is a data row, which the cut below
        // depends on.
        odt.AllowCaptions = false;
        // Two strips for three rows: the third row wraps to strip 1 and, being the last, takes the
        // Layer names.
        if (c.striped) {
            odt.ODTOptions()->StripStyle = sstRow;
            odt.ODTOptions()->StripStylesList()->Add();
            odt.ODTOptions()->StripStylesList()->Add();
        } else {
            odt.ODTOptions()->Border()->BorderStyle = bsODFNone;
        }
        QString expected;
        // Counts cells, not rows: an even number is the text column and opens a row, an odd one is
        // the number column and closes it.
        for (int i = 0; i < 6; ++i) {
            if (i % 2 == 0)
                expected += QLatin1String("<table:table-row>");
            // The paragraph's start tag is left open here and the entry of texts finishes it. For
            // the empty text at index 2 that entry is only "/>", so the paragraph closes itself.
            // The style names are filled in before the text is appended, so the text is not
            // searched for place markers.
            expected += QStringLiteral("<table:table-cell table:style-name=\"%1\" "
                                       "office:value-type=\"string\" ><text:p "
                                       "text:style-name=\"%2\" ")
                            .arg(c.cellStyles[i], c.paragraphStyles[i])
                        + QString::fromUtf8(texts[i]) + QLatin1String("</table:table-cell>\r\n");
            if (i % 2 == 1)
                expected += QLatin1String("</table:table-row>\r\n");
        }
        const QString content =
            ReadPackage(Export(odt, ds.get())).Part(QStringLiteral("content.xml"));
        // Cuts from the first row up to the closing table tag, so that column definitions before
        // the rows do not take part in the byte comparison.
        const qsizetype from = content.indexOf(QLatin1String("<table:table-row>"));
        EXPECT_EQ(content.mid(from, content.indexOf(QLatin1String("</table:table>")) - from),
                  expected);
    }
}
