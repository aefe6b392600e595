// The ODS component, its package and its data writer, read back by odfpy and Python's
// zipfile: typed cells with their texts, header and footer cells, stripe and border styles,
// font faces, the package's entries and manifest, and that a failed export leaves no file
// and no temporary folder behind.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/engine/CoreTarnwick.h"
#include "core/writers/WriterFont.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterFixture.h"
#include "writers/office/odf/OdsExport.h"
#include "writers/office/odf/Tabrix4BaseODFClass.h"
#include "writers/office/odf/Tabrix4ODS.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

/// Anything up to the end of the style element it starts in.
#define IN_STYLE "(?:(?!</style:style>)[\\s\\S])*?"

// Wraps the value in an array, because a QJsonDocument can't hold a bare value, and gives compact
// text for the failure messages.
std::string OdsJson(const QJsonValue &v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// Gives each test its own folder and the two steps most of them share: Export runs the component
// into that folder, and Rows reads the first table back as JSON.
class OdsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::WriterFixture::Get(); }   // outside TMPDIR

    // Hands over the data set as a raw pointer and returns the full path written. Exceptions of
    // Execute pass through to the caller, which RefusalsAndFailuresLeaveNoFile depends on.
    QString Export(TTabrix4ODS &ods, TDataSet *ds,
                   const QString &name = QStringLiteral("out.ods"))
    {
        ods.DataSet = ds;
        ods.FileName = m_folder.Path(name);
        ods.Execute();
        return ods.FileName;
    }
    // Returns the rows of the first table, caption, header and footer rows included. ASSERT can't
    // be used in a function that returns a value, so after a read error the result is simply an
    // empty array, and callers check the size before they trust an index.
    QJsonArray Rows(const QString &file, QString *tableName = nullptr)
    {
        const QJsonObject doc = ReadOpenDocument(file);
        EXPECT_FALSE(doc.contains(QStringLiteral("error")))
            << doc.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject table = doc.value("tables").toArray().at(0).toObject();
        if (tableName)
            *tableName = table.value("name").toString();
        return table.value("rows").toArray();
    }

    TTestFolder m_folder;
};

// Builds an expected cell as the reader reports it. A null type stands for a cell without a value
// type, which is how an exported NULL looks.
QJsonObject C(const char *type, const QJsonValue &value, const QString &text)
{
    QJsonObject o;
    o.insert("t", type ? QJsonValue(QLatin1String(type)) : QJsonValue());
    o.insert("v", value);
    o.insert("text", text);
    return o;
}

/// The cells of a row without their style names.
QJsonArray Unstyled(const QJsonValue &row)
{
    QJsonArray out;
    for (const QJsonValue &cell : row.toArray()) {
        QJsonObject o = cell.toObject();
        o.remove("s");
        out.append(o);
    }
    return out;
}

// Lists the style names of a row in cell order; a cell without one gives an empty string, so
// positions still match the columns.
QStringList Styles(const QJsonValue &row)
{
    QStringList out;
    for (const QJsonValue &cell : row.toArray())
        out << cell.toObject().value("s").toString();
    return out;
}

} // namespace

// ODF readers collapse runs of blanks and drop them at the start and end of a paragraph. A single
// blank between two characters may therefore stay, while a run, a leading or trailing blank, or
// one before a tab becomes an element with its count.
TEST(OdfText, EscapingKeepsBlanksTabsAndBreaks)
{
    const struct
    {
        const char *in, *out;
        // How many characters must be left out: "c\x01t\x1f" loses two. U+FFFE is dropped as well,
        // but the character after it, which QString holds as a surrogate pair, must be kept whole.
        int dropped;
    } cases[] = {
        {"a&b <c> \"d\" e", "a&amp;b &lt;c&gt; &quot;d&quot; e", 0},
        {"two  blanks", "two<text:s text:c=\"2\"/>blanks", 0},
        {" lead", "<text:s/>lead", 0},
        {"trail ", "trail<text:s/>", 0},
        {"   ", "<text:s text:c=\"3\"/>", 0},
        {"a\tb", "a<text:tab/>b", 0},
        {"x \ty", "x<text:s/><text:tab/>y", 0},
        {"a\r\nb\nc\rd", "a<text:line-break/>b<text:line-break/>c<text:line-break/>d", 0},
        {"", "", 0},
        {"&amp;", "&amp;amp;", 0},
        {"c\x01t\x1f", "ct", 2},
        {"\xef\xbf\xbe\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 1},
        {"caf\xc3\xa9 \xe2\x82\xac\x7f b", "caf\xc3\xa9 \xe2\x82\xac\x7f b", 0},
        {"a b ", "a b<text:s/>", 0},
    };
    for (const auto &c : cases) {
        // Set back to 0 for each case, so the count compared below belongs to this text alone.
        qint64 dropped = 0;
        EXPECT_EQ(EscapeODFText(QString::fromUtf8(c.in), &dropped), QString::fromUtf8(c.out))
            << c.in;
        EXPECT_EQ(dropped, c.dropped) << c.in;
    }
    // In an attribute, tab and line feed become character references, because an XML parser would
    // turn the bare characters into blanks. The control character 1 is left out here as well.
    EXPECT_EQ(EscapeODFAttribute(QStringLiteral("a&b<\"c\">\t\n\x01")),
              QStringLiteral("a&amp;b&lt;&quot;c&quot;&gt;&#9;&#10;"));
}

// Takes one record of ordinary values, one of extreme values and one of NULLs through the file,
// with the number and date formats set so that the shown texts are known in advance.
TEST_F(OdsTest, CellsKeepTheirTypesAndTexts)
{
    auto ds = OpenDataSet(
        {{"text", ftString}, {"n", ftLargeint}, {"f", ftFloat}, {"dec", ftFMTBcd},
         {"d", ftDate}, {"t", ftTime}, {"dt", ftDateTime}, {"b", ftBoolean}},
        {{"  two  blanks ", qint64(42), 0.1, "123.4500", QDate(2024, 2, 29), QTime(13, 45, 10),
          QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), true},
         {"tab\there\r\nnext", qint64(9007199254740993LL), -1.5e-300,
          "12345678901234567890.123456789012", QDate(1, 1, 1), QTime(0, 0), QDateTime(), false},
         {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
          QVariant()}});
    TTabrix4ODS ods;
    // The three lines end up in one cell of one row, with line breaks between them, and not in
    // three rows.
    ods.Header = QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("3")};
    ods.Footer = QStringList{QStringLiteral("end")};
    // An empty text for NULL makes the cells of the third record empty; another text would appear
    // in them.
    ods.Formats()->SetNULLString(QString());
    ods.Formats()->SetFloatFormat(QString());
    ods.Formats()->SetDateFormat(QStringLiteral("yyyy-mm-dd"));
    ods.Formats()->SetTimeFormat(QStringLiteral("hh:nn:ss"));
    ods.Formats()->SetDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    // Contains the characters that must be escaped in an attribute; the name has to come back
    // unchanged.
    ods.SheetName = QStringLiteral("a&b <\"c\">");
    QString name;
    const QJsonArray rows = Rows(Export(ods, ds.get()), &name);
    EXPECT_EQ(name, QStringLiteral("a&b <\"c\">"));
    // One header row, one caption row, three records and one footer row make six; the indexes
    // below rely on this layout.
    ASSERT_EQ(rows.size(), 6) << OdsJson(rows);
    EXPECT_EQ(Unstyled(rows.at(0)), QJsonArray({C("string", QJsonValue(), "one\ntwo\n3")}));
    EXPECT_EQ(Styles(rows.at(1)).first(), QStringLiteral("CaptionRow"));
    EXPECT_EQ(Unstyled(rows.at(2)),
              QJsonArray({C("string", QJsonValue(), "  two  blanks "),
                          C("float", "42", "42"), C("float", "0.1", "0.1"),
                          C("float", "123.4500", "123.4500"),
                          C("date", "2024-02-29", "2024-02-29"),
                          C("time", "PT13H45M10S", "13:45:10"),
                          C("date", "1999-12-31T23:59:59", "1999-12-31 23:59:59"),
                          C("string", QJsonValue(), "true")}))
        << OdsJson(rows.at(2));
    // What a number cannot hold exactly is text.
    const QJsonArray second = Unstyled(rows.at(3));
    // The carriage return and line feed of the source come back as one line feed, and the tab is
    // kept.
    EXPECT_EQ(second.at(0), C("string", QJsonValue(), "tab\there\nnext"));
    // This is 2 to the power of 53 plus 1, which a double can't hold: stored as a number it would
    // come back as 9007199254740992. So it is written as text, with its thousands grouped.
    EXPECT_EQ(second.at(1), C("string", QJsonValue(), "9,007,199,254,740,993"));
    EXPECT_EQ(second.at(2), C("float", "-1.5E-300", "-1.5E-300"));
    // The value has 32 significant digits, far more than a double keeps, so it stays text with
    // each digit intact.
    EXPECT_EQ(second.at(3), C("string", QJsonValue(), "12345678901234567890.123456789012"));
    // NULLs are empty cells.
    for (const QJsonValue &cell : Unstyled(rows.at(4)))
        EXPECT_EQ(cell, C(nullptr, QJsonValue(), QString())) << OdsJson(cell);
    EXPECT_EQ(Unstyled(rows.at(5)), QJsonArray({C("string", QJsonValue(), "end")}));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(OdsTest, StripeStylesFollowRowsOrColumns)
{
    // The expected style names of three records, as one string per record. Two styles alternate:
    // by columns the third cell is back at StripStyle1, by rows the third record is. With row
    // stripes chosen but no stripe style in the list, the data style is expected.
    const struct
    {
        TODFStripStyleType type;
        int strips;
        const char *rows[3];
    } cases[] = {
        {sstNone, 2, {"DataStyle DataStyle DataStyle", "DataStyle DataStyle DataStyle",
                      "DataStyle DataStyle DataStyle"}},
        {sstRow, 0, {"DataStyle DataStyle DataStyle", "DataStyle DataStyle DataStyle",
                     "DataStyle DataStyle DataStyle"}},
        {sstColumn, 2,
         {"StripStyle1 StripStyle2 StripStyle1", "StripStyle1 StripStyle2 StripStyle1",
          "StripStyle1 StripStyle2 StripStyle1"}},
        {sstRow, 2,
         {"StripStyle1 StripStyle1 StripStyle1", "StripStyle2 StripStyle2 StripStyle2",
          "StripStyle1 StripStyle1 StripStyle1"}},
    };
    for (const auto &c : cases) {
        // Gives a number that tells the cases apart in a failure message, since the two row cases
        // differ in their count of styles.
        SCOPED_TRACE(int(c.type) * 10 + c.strips);
        auto ds = OpenDataSet({{"a", ftInteger}, {"b", ftInteger}, {"c", ftInteger}},
                              {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        TTabrix4ODS ods;
        ods.ODSOptions()->StripStyle = c.type;
        for (int i = 0; i < c.strips; ++i)
            ods.ODSOptions()->StripStylesList()->Add();
        const QJsonArray rows = Rows(Export(ods, ds.get()));
        ASSERT_EQ(rows.size(), 4);
        // Row 0 is the caption row, so record r is found at r + 1.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Styles(rows.at(r + 1)).join(QLatin1Char(' ')), QLatin1String(c.rows[r]));
    }
}

TEST_F(OdsTest, StylesCarryBordersFontsAndColours)
{
    auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
    TTabrix4ODS ods;
    TTabrixODSOptions *o = ods.ODSOptions();
    o->DataStyle()->Border()->BorderStyle = bsODFSolid;
    // Three units of 0.0352 cm are 0.1056 cm, cut to the 0.105cm that the patterns below look for.
    o->DataStyle()->Border()->SetBorderWidth(3);
    o->CaptionRowStyle()->Font()->Style = TFont::fsBold | TFont::fsUnderline;
    o->CaptionRowStyle()->BackgroundColor = int(0x8000000F);   // a system colour
    o->StripStyle = sstRow;
    // Brings a second font into the document next to the default one, which is why two font faces
    // are expected.
    o->StripStylesList()->Add()->Font()->Name = QStringLiteral("Liberation Serif");
    o->StripStylesList()->Add()->UseDataStyleBorder = false;
    const TPackage p = ReadPackage(Export(ods, ds.get()));
    ASSERT_EQ(p.Error, QString());
    const QString styles = p.Part(QStringLiteral("styles.xml"));
    const QString content = p.Part(QStringLiteral("content.xml"));
    // Both parts of the package must carry the same styles and font faces, so they go through the
    // same checks.
    for (const QString &part : {styles, content}) {
        EXPECT_EQ(part.count(QLatin1String("<style:font-face ")), 2) << part.toStdString();
        EXPECT_TRUE(part.contains(QRegularExpression(
            "style:name=\"DataStyle\"[^>]*>.*fo:border=\"0.105cm solid #000000\"")));
        // The first stripe draws the data style's border; the second, its own: none.
        EXPECT_TRUE(part.contains(QRegularExpression(
            "style:name=\"StripStyle1\"[^>]*>" IN_STYLE "fo:border=\"0.105cm solid #000000\"")));
        // IN_STYLE stops at the end of the style element, so the border found has to belong to
        // StripStyle2; a plain wildcard could run on into a later style and match there.
        EXPECT_TRUE(part.contains(QRegularExpression(
            "style:name=\"StripStyle2\"[^>]*>" IN_STYLE "fo:border=\"none\"")));
        EXPECT_TRUE(part.contains(QLatin1String("style:text-underline-width=\"auto\"")));
        EXPECT_TRUE(part.contains(QLatin1String("fo:background-color=\"#F0F0F0\"")));
    }
}

TEST_F(OdsTest, PackageStartsWithItsStoredMediaTypeAndListsWhatItHolds)
{
    auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
    TTabrix4ODS ods;
    const QString file = Export(ods, ds.get());
    // Prints facts about the package instead of judging them. The media type must be the first
    // entry, uncompressed and without extra field, so that its text lies at a fixed place near the
    // start of the file. The manifest must list each held entry and the root "/" once, but not the
    // media type or itself. Parsing the XML parts at the end makes the script fail if one isn't
    // well-formed.
    static const char *const script = R"(
import sys, zipfile, re
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
print(first.filename, first.compress_type, len(first.extra), z.read("mimetype").decode())
ns = "{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}"
listed = [e.get(ns + "full-path") for e in ET.fromstring(z.read("META-INF/manifest.xml"))]
held = [n for n in z.namelist() if n not in ("mimetype", "META-INF/manifest.xml")]
print(sorted(listed) == sorted(held + ["/"]), len(listed) == len(set(listed)))
meta = z.read("meta.xml").decode()
print(bool(re.search(r"<meta:creation-date>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d<", meta)),
      "<dc:language>en-US<" in meta)
for name in z.namelist():
    if name.endswith(".xml"):
        ET.fromstring(z.read(name))
)";
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(script), {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Compression type 0 means stored and the second 0 is the length of the extra field. A changed
    // print in the script needs the same change here, as the whole output is compared.
    EXPECT_EQ(QString::fromUtf8(r.Out),
              QStringLiteral("mimetype 0 0 application/vnd.oasis.opendocument.spreadsheet\n"
                             "True True\nTrue True\n"));
}

TEST_F(OdsTest, RefusalsAndFailuresLeaveNoFile)
{
    auto ds = OpenDataSet({{"a", ftInteger}}, {{1}});
    TTabrix4ODS noSheet;
    noSheet.SheetName.clear();
    try {
        Export(noSheet, ds.get(), QStringLiteral("nosheet.ods"));
        // Reached when Export returns normally, so an accepted empty sheet name fails the test
        // instead of passing unnoticed.
        ADD_FAILURE() << "no sheet name accepted";
    } catch (const ETabrixError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sheet name is not defined"));
    }
    auto failing = OpenDataSet({{"a", ftInteger}}, {{1}, {2}, {3}});
    // The data set fails at its second of three rows, so the export has already begun when the
    // error comes; that is the case in which remains could be left behind.
    failing->FailAtRow = 2;
    TTabrix4ODS ods;
    EXPECT_ANY_THROW(Export(ods, failing.get(), QStringLiteral("failed.ods")));
    EXPECT_FALSE(QFile::exists(m_folder.Path(QStringLiteral("nosheet.ods"))));
    EXPECT_FALSE(QFile::exists(m_folder.Path(QStringLiteral("failed.ods"))));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

// Runs one writer and one driver twice, first stopped and then to the end, so it also shows that a
// stopped run leaves both fit for another.
TEST_F(OdsTest, DataWriterWritesTheProjectStylesAndAStoppedRunLeavesNoFile)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({i});
    TOdsDataWriter writer;
    const QString file = m_folder.Path(QStringLiteral("writer.ods"));
    Supports<IFileWritable>(writer.Properties())->SetFileName(file);
    TCoreTarnwick driver;
    driver.DataWriter = &writer;
    auto stopped = OpenDataSet({{"n", ftInteger}}, rows);
    driver.DataSet = stopped.get();
    // Asks for the stop once three of the ten records are counted. The stop isn't an error:
    // Execute returns without an exception, but no file may exist afterwards.
    driver.OnProgress = [](TCoreTarnwick *, int count, bool &abort) { abort = count >= 3; };
    driver.Execute();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    rows.resize(3);
    auto ds = OpenDataSet({{"n", ftInteger}}, rows);
    driver.DataSet = ds.get();
    // Must be cleared before the second run; with three records left, the old callback would stop
    // that run as well.
    driver.OnProgress = nullptr;
    driver.Execute();
    const QJsonArray got = Rows(file);
    // One caption row and the three records. The last record is therefore at index 3.
    ASSERT_EQ(got.size(), 4) << OdsJson(got);
    EXPECT_EQ(Unstyled(got.at(3)), QJsonArray({C("float", "3", "3")}));
    const QString styles = ReadPackage(file).Part(QStringLiteral("styles.xml"));
    // The pattern expects the bold font before the grey background and stays inside the CaptionRow
    // style.
    EXPECT_TRUE(styles.contains(QRegularExpression(
        "style:name=\"CaptionRow\"[^>]*>" IN_STYLE "fo:font-weight=\"bold\"" IN_STYLE
        "fo:background-color=\"#808080\"")))
        << styles.toStdString();
}

// Compares characters, so spacing and line ends count as well. A filled cell is followed by a line
// end and an empty one is not, and the string value is written for the text with a line break but
// not for the one without. A deliberate change of the markup has to be repeated in both expected
// texts, which differ in their style names alone.
TEST_F(OdsTest, DataRowsKeepTheirExactMarkup)
{
    // The bytes of the rows, not only what a reader makes of them: a typed number and date,
    // a text with a line break (kept in the string value), an escaped text, an empty cell;
    // plain and with column stripes.
    const char *const expected[] = {
        // no stripes
        "<table:table-row table:style-name=\"DefaultRowStyle\" >"
        "<table:table-cell table:style-name=\"DataStyle\" office:value-type=\"float\" "
        "office:value=\"7\" ><text:p>7</text:p></table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"DataStyle\" office:value-type=\"string\" "
        "office:string-value=\"a&#10;b\" ><text:p>a<text:line-break/>b</text:p>"
        "</table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"DataStyle\" office:value-type=\"date\" "
        "office:date-value=\"2024-02-29\" ><text:p>2024-02-29</text:p></table:table-cell>\r\n"
        "</table:table-row>\r\n"
        "<table:table-row table:style-name=\"DefaultRowStyle\" >"
        "<table:table-cell table:style-name=\"DataStyle\" />"
        "<table:table-cell table:style-name=\"DataStyle\" office:value-type=\"string\" >"
        "<text:p>x &lt; &quot;y&quot;</text:p></table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"DataStyle\" />"
        "</table:table-row>\r\n",
        // two column stripes
        "<table:table-row table:style-name=\"DefaultRowStyle\" >"
        "<table:table-cell table:style-name=\"StripStyle1\" office:value-type=\"float\" "
        "office:value=\"7\" ><text:p>7</text:p></table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"StripStyle2\" office:value-type=\"string\" "
        "office:string-value=\"a&#10;b\" ><text:p>a<text:line-break/>b</text:p>"
        "</table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"StripStyle1\" office:value-type=\"date\" "
        "office:date-value=\"2024-02-29\" ><text:p>2024-02-29</text:p></table:table-cell>\r\n"
        "</table:table-row>\r\n"
        "<table:table-row table:style-name=\"DefaultRowStyle\" >"
        "<table:table-cell table:style-name=\"StripStyle1\" />"
        "<table:table-cell table:style-name=\"StripStyle2\" office:value-type=\"string\" >"
        "<text:p>x &lt; &quot;y&quot;</text:p></table:table-cell>\r\n"
        "<table:table-cell table:style-name=\"StripStyle1\" />"
        "</table:table-row>\r\n",
    };
    for (int stripes : {0, 2}) {
        SCOPED_TRACE(stripes);
        auto ds = OpenDataSet({{"n", ftInteger}, {"t", ftString}, {"d", ftDate}},
                              {{7, "a\nb", QDate(2024, 2, 29)},
                               {QVariant(), "x < \"y\"", QVariant()}});
        TTabrix4ODS ods;
        // Without a caption row the first row element in the content is the first record, which
        // the cut below relies on.
        ods.AllowCaptions = false;
        ods.Formats()->SetNULLString(QString());
        ods.Formats()->SetDateFormat(QStringLiteral("yyyy-mm-dd"));
        ods.ODSOptions()->StripStyle = stripes ? sstColumn : sstNone;
        for (int i = 0; i < stripes; ++i)
            ods.ODSOptions()->StripStylesList()->Add();
        const QString content =
            ReadPackage(Export(ods, ds.get())).Part(QStringLiteral("content.xml"));
        // Cuts from the first row element up to the end of the table, so columns and styles
        // written ahead of the rows have no part in the comparison.
        const qsizetype from = content.indexOf(QLatin1String("<table:table-row "));
        const QString rows = content.mid(from, content.indexOf(QLatin1String("</table:table>"))
                                                   - from);
        EXPECT_EQ(rows, QString::fromLatin1(expected[stripes ? 1 : 0]));
    }
}
