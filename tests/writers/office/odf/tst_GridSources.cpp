// The list, data-aware grid and string grid sources written by the XLSX and the ODS
// components and read back by openpyxl and odfpy: each cell equals the source's text, and a
// grid over a data set keeps its fields' value types.

#include "tests/writers/office/OfficeTestSupport.h"

#include "tests/support/WriterFixture.h"
#include "writers/office/Tabrix4GridSources.h"
#include "writers/office/odf/Tabrix4ODS.h"
#include "writers/office/ooxml/Tabrix4Xlsx.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Office;
using namespace officetest;

namespace {

/// An expected cell: its kind ('s' text, 'i' integer, 'f' float, 'd' date) and its text.
struct TCell
{
    char Kind;
    QString Text;
};
using TRows = QList<QList<TCell>>;

// Marks the given texts with kind 's', so a case built with it expects text cells even where a
// text looks like a number, such as "007" or "1e3".
TRows Texts(const QList<QStringList> &rows)
{
    TRows out;
    for (const QStringList &row : rows) {
        QList<TCell> cells;
        for (const QString &text : row)
            cells.append({'s', text});
        out.append(cells);
    }
    return out;
}

// Turns an expected row into the JSON that ReadWorkbook is compared with. Integers and floats stay
// apart here, unlike in OdsRow, and their texts are parsed, so a number is compared by value and
// not by how it is shown.
QJsonArray XlsxRow(const QList<TCell> &row)
{
    QJsonArray out;
    for (const TCell &c : row) {
        switch (c.Kind) {
        case 'i': out.append(Int(c.Text.toLongLong())); break;
        case 'f': out.append(Float(c.Text.toDouble())); break;
        // The workbook's dates are compared as date and time, so "2024-02-29" has to become
        // "2024-02-29T00:00:00" before the comparison.
        case 'd': out.append(DateTime(c.Text + QStringLiteral("T00:00:00"))); break;
        default: out.append(Str(c.Text)); break;
        }
    }
    return out;
}

// Turns an expected row into cells of type, value and shown text. Kinds 'i' and 'f' both become
// "float", the one type ODF has for plain numbers; the shown text must equal the expected text
// too, which is why PlainFormats has to run before the export.
QJsonArray OdsRow(const QList<TCell> &row)
{
    QJsonArray out;
    for (const TCell &c : row) {
        QJsonObject o;
        o.insert("t", c.Kind == 's' ? "string" : c.Kind == 'd' ? "date" : "float");
        // A text cell has a null value because its content is found in "text"; for numbers and
        // dates the same string is expected as the value and as the shown text.
        o.insert("v", c.Kind == 's' ? QJsonValue() : QJsonValue(c.Text));
        o.insert("text", c.Text);
        out.append(o);
    }
    return out;
}

// Drops the style name "s" from the cells, so the comparison with OdsRow covers type, value and
// text and doesn't depend on styling.
QJsonArray OdsUnstyled(const QJsonArray &row)
{
    QJsonArray out;
    for (const QJsonValue &cell : row) {
        QJsonObject o = cell.toObject();
        o.remove("s");
        out.append(o);
    }
    return out;
}

// A QJsonDocument holds an array or an object but no bare value, so the value is wrapped in an
// array; a row therefore prints with two pairs of brackets.
std::string Show(const QJsonValue &v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

/// The sources of one case; they outlive both runs.
struct TSources
{
    // Declared first and so destroyed last: DBGrid keeps a raw pointer to this data set and must
    // go before it.
    std::unique_ptr<TMemoryDataSet> DataSet;
    std::unique_ptr<TTabrixListView> ListView;
    std::unique_ptr<TTabrixDBGrid> DBGrid;
    std::unique_ptr<TTabrixStringGrid> StringGrid;
};

// Three items whose sub-items fill the columns after the caption. "007", "12.50" and "-3" would
// lose their form if they were read as numbers, and the last item brings an accent, quotes and
// characters that XML must escape.
std::unique_ptr<TTabrixListView> People()
{
    auto list = std::make_unique<TTabrixListView>();
    for (const char *caption : {"Name", "City", "Code"})
        list->AddColumn(QLatin1String(caption));
    list->AddItem(QStringLiteral("Ann"), {QStringLiteral("Oslo"), QStringLiteral("007")});
    list->AddItem(QStringLiteral("Bob"), {QStringLiteral("Rome"), QStringLiteral("12.50")});
    list->AddItem(QStringLiteral("Cé & <x>"), {QStringLiteral("\"Zürich\""),
                                               QStringLiteral("-3")});
    return list;
}

// Builds a string grid of three columns and five rows whose texts include numbers in several
// spellings; "1e3" would come back as 1000 if a writer converted it.
std::unique_ptr<TTabrixStringGrid> Grid()
{
    // One fixed caption row above four rows of texts.
    auto grid = std::make_unique<TTabrixStringGrid>(3, 5, 1);
    // Indexed by row and then column, while SetCell takes the column first, hence the swapped
    // indexes in the loop below.
    const char *const cells[5][3] = {{"Part", "Qty", "Note"},
                                     {"bolt", "42", "zinc"},
                                     {"nut", "7", "a&b"},
                                     {"washer", "0.5", "<thin>"},
                                     {"pin", "1e3", "last"}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            grid->SetCell(c, r, QString::fromUtf8(cells[r][c]));
    return grid;
}

// Two records that cover integer, text, float and date fields. 2.5 and -0.125 are exact in binary,
// so they can be compared for equality after a round trip through a file.
std::unique_ptr<TMemoryDataSet> Orders()
{
    return OpenDataSet({{"id", ftInteger}, {"name", ftString}, {"price", ftFloat},
                        {"day", ftDate}, {"note", ftString}},
                       {{1, "Ann", 2.5, QDate(2024, 2, 29), "first"},
                        {2, "Bob & Co", -0.125, QDate(1999, 12, 31), "second"}});
}

/// A grid over Orders with one column per "field" or "field=title" line.
void OrdersGrid(TSources &s, TTabrix4 &x, const QStringList &columns)
{
    s.DataSet = Orders();
    s.DBGrid = std::make_unique<TTabrixDBGrid>();
    s.DBGrid->DataSet = s.DataSet.get();
    // Splits at the equals sign: "name=Customer" gives the field "name" and the title "Customer",
    // while "price" gives an empty title, for which the cases expect the field's name as caption.
    for (const QString &column : columns)
        s.DBGrid->AddColumn(column.section(QLatin1Char('='), 0, 0),
                            column.section(QLatin1Char('='), 1));
    x.ExportSource = esDBGrid;
    x.DBGrid = s.DBGrid.get();
}

// One export setup with the rows expected from it. setUp stores the sources it creates in TSources
// and hands the exporter raw pointers to them, so the TSources object must live until Execute has
// returned.
struct TCase
{
    const char *what;
    std::function<void(TSources &, TTabrix4 &)> setUp;
    TRows rows;   ///< caption row first
};

// The table is built on the first call and shared by both tests. That is harmless because each
// setUp creates new sources and its lambda captures nothing.
const QList<TCase> &Cases()
{
    static const QList<TCase> cases = {
        {"list view: every item, caption for column 0, sub-items after it",
         [](TSources &s, TTabrix4 &x) {
             s.ListView = People();
             x.ExportSource = esListView;
             x.ListView = s.ListView.get();
         },
         Texts({{"Name", "City", "Code"},
                {"Ann", "Oslo", "007"},
                {"Bob", "Rome", "12.50"},
                {"Cé & <x>", "\"Zürich\"", "-3"}})},
        {"list view: skip one, export one, columns chosen by caption",
         [](TSources &s, TTabrix4 &x) {
             s.ListView = People();
             x.ExportSource = esListView;
             x.ListView = s.ListView.get();
             // Skipping one item passes over Ann, and the limit of one then leaves Bob alone. The
             // chosen "code" finds the column "Code" in spite of its case, and the caption keeps
             // the column's own spelling.
             x.SkipRecCount = 1;
             x.ExportRecCount = 1;
             x.SetExportedFields({QStringLiteral("code"), QStringLiteral("Name")});
         },
         Texts({{"Code", "Name"}, {"12.50", "Bob"}})},
        {"data-aware grid: the grid's columns and titles, the fields' types",
         [](TSources &s, TTabrix4 &x) {
             OrdersGrid(s, x, {"name=Customer", "price", "day", "id"});
         },
         {{{'s', "Customer"}, {'s', "price"}, {'s', "day"}, {'s', "id"}},
          {{'s', "Ann"}, {'f', "2.5"}, {'d', "2024-02-29"}, {'i', "1"}},
          {{'s', "Bob & Co"}, {'f', "-0.125"}, {'d', "1999-12-31"}, {'i', "2"}}}},
        {"data-aware grid: a column without its field is left out, the chosen ones in order",
         [](TSources &s, TTabrix4 &x) {
             OrdersGrid(s, x, {"gone", "note", "id"});
             // The choice sets the order, id before note, although the grid has note first. "ID"
             // finds the field "id", whose caption stays "id", and "gone" has no field in the data
             // set, so no column is expected for it.
             x.SetExportedFields({QStringLiteral("gone"), QStringLiteral("ID=Number"),
                                  QStringLiteral("note")});
         },
         {{{'s', "id"}, {'s', "note"}},
          {{'i', "1"}, {'s', "first"}},
          {{'i', "2"}, {'s', "second"}}}},
        {"string grid: the rows below the fixed row, texts stay texts",
         [](TSources &s, TTabrix4 &x) {
             s.StringGrid = Grid();
             x.ExportSource = esStringGrid;
             x.StringGrid = s.StringGrid.get();
         },
         Texts({{"Part", "Qty", "Note"},
                {"bolt", "42", "zinc"},
                {"nut", "7", "a&b"},
                {"washer", "0.5", "<thin>"},
                {"pin", "1e3", "last"}})},
        {"string grid: skip one, export two",
         [](TSources &s, TTabrix4 &x) {
             s.StringGrid = Grid();
             // Makes row 3, "washer", the current row. Skipping still counts from the first row
             // below the fixed one: "bolt" is passed over, then "nut" and "washer" are exported.
             s.StringGrid->SetRow(3);
             x.ExportSource = esStringGrid;
             x.StringGrid = s.StringGrid.get();
             x.SkipRecCount = 1;
             x.ExportRecCount = 2;
         },
         Texts({{"Part", "Qty", "Note"}, {"nut", "7", "a&b"}, {"washer", "0.5", "<thin>"}})},
    };
    return cases;
}

class GridSourcesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::WriterFixture::Get(); }   // outside TMPDIR
    TTestFolder m_folder;
};

// Makes shown texts predictable: without a float format 2.5 reads "2.5", and dates read like their
// ISO value. OdsRow relies on both, so this is called ahead of Execute.
void PlainFormats(TTabrix4 &x)
{
    x.Formats()->SetFloatFormat(QString());
    x.Formats()->SetDateFormat(QStringLiteral("yyyy-mm-dd"));
}

} // namespace

TEST_F(GridSourcesTest, XlsxCellsEqualTheSource)
{
    int n = 0;
    for (const TCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        // Declared before the exporter, so the exporter and its raw pointers are gone before the
        // sources are destroyed.
        TSources sources;
        TTabrix4Xlsx x;
        PlainFormats(x);
        c.setUp(sources, x);
        x.FileName = m_folder.Path(QStringLiteral("case%1.xlsx").arg(++n));
        x.Execute();
        const QJsonObject wb = ReadWorkbook(x.FileName);
        ASSERT_FALSE(wb.contains("error")) << wb.value("error").toString().toStdString();
        const QJsonArray rows = wb.value("rows").toArray();
        // Has to be an ASSERT, since the loop below indexes the expected rows by the position in
        // the file; the caption row counts on both sides.
        ASSERT_EQ(rows.size(), c.rows.size()) << Show(rows);
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows.at(r).toArray(), XlsxRow(c.rows.at(r)))
                << "row " << r << ": " << Show(rows.at(r));
    }
}

TEST_F(GridSourcesTest, OdsCellsEqualTheSource)
{
    int n = 0;
    for (const TCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        TSources sources;
        TTabrix4ODS ods;
        PlainFormats(ods);
        c.setUp(sources, ods);
        ods.FileName = m_folder.Path(QStringLiteral("case%1.ods").arg(++n));
        ods.Execute();
        const QJsonObject doc = ReadOpenDocument(ods.FileName);
        ASSERT_FALSE(doc.contains("error")) << doc.value("error").toString().toStdString();
        const QJsonArray rows =
            doc.value("tables").toArray().at(0).toObject().value("rows").toArray();
        ASSERT_EQ(rows.size(), c.rows.size()) << Show(rows);
        // Rows are checked with EXPECT, so one run reports each differing row of the case together
        // with the cells that were read.
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(OdsUnstyled(rows.at(r).toArray()), OdsRow(c.rows.at(r)))
                << "row " << r << ": " << Show(rows.at(r));
    }
}
