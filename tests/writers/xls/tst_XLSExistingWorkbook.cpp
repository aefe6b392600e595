// Exports into existing workbooks through the console program: fixtures made by LibreOffice
// from flat-ODS texts (through the program's one LibreOffice session) gain sheets and keep
// everything else, as xlrd shows and as LibreOffice recalculates; sheets are replaced on
// request; workbooks the export cannot write back, or cannot read, are refused and left
// byte for byte as they were, also when the save hits a file-size limit.

#include "core/project/ProjectClasses.h"
#include "tests/support/OfficeSession.h"
#include "tests/support/WriterFixture.h"
#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/ExcelDataWriter.h"
#include "writers/xls/cfb/CFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using testsupport::OfficeSession;
using testsupport::WriterFixture;
using namespace xlstest;

namespace {

// This opens the root element and leaves it open; Fixture appends the closing tag. Each prefix
// used in the parts below must be declared here, among them "of" for formulas, "draw" and "svg"
// for the picture, and "dc" for the comment's creator.
const char *const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
)";

// The second sheet's first row frozen.
const char *const kSettings = R"(<office:settings><config:config-item-set config:name="ooo:view-settings">
<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>
<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
<config:config-item-map-named config:name="Tables">
<config:config-item-map-entry config:name="Q1-2024">
<config:config-item config:name="HorizontalSplitMode" config:type="short">0</config:config-item>
<config:config-item config:name="VerticalSplitMode" config:type="short">2</config:config-item>
<config:config-item config:name="HorizontalSplitPosition" config:type="int">0</config:config-item>
<config:config-item config:name="VerticalSplitPosition" config:type="int">1</config:config-item>
<config:config-item config:name="ActiveSplitRange" config:type="short">2</config:config-item>
<config:config-item config:name="PositionLeft" config:type="int">0</config:config-item>
<config:config-item config:name="PositionRight" config:type="int">0</config:config-item>
<config:config-item config:name="PositionTop" config:type="int">0</config:config-item>
<config:config-item config:name="PositionBottom" config:type="int">1</config:config-item>
</config:config-item-map-entry></config:config-item-map-named>
<config:config-item config:name="ActiveTable" config:type="string">Data</config:config-item>
</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set></office:settings>
)";

// Cell style ce1 shows a date as year-month-day, and ce2 is bold with three decimals and digit
// grouping. The table styles differ only in the display flag: ta1 is a visible sheet, ta2 a hidden
// one.
const char *const kStyles = R"(<office:automatic-styles>
<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>
<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>
</number:date-style>
<number:number-style style:name="N2"><number:number number:decimal-places="3"
 number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2">
<style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="ta1" style:family="table"><style:table-properties table:display="true"/></style:style>
<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style>
</office:automatic-styles>
)";

// The number is passed as text and goes into the document digit for digit, without a conversion
// from double. The style attribute brings its own leading space, so a cell without a style gets
// nothing in its place.
QString FodsNumber(const char *value, const char *style = nullptr)
{
    return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"%2/>")
        .arg(QLatin1String(value),
             style ? QStringLiteral(" table:style-name=\"%1\"").arg(QLatin1String(style))
                   : QString());
}

// Escaping keeps characters such as & and < from breaking the XML of the fixture.
QString FodsText(const QString &text)
{
    return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                          "</table:table-cell>")
        .arg(text.toHtmlEscaped());
}

// Formulas use the OpenFormula notation, with references like [.A1] and semicolons between
// arguments. Escaping turns the quotation marks of string constants into entities, since the
// formula stands inside a quoted attribute. The cell carries no result, so LibreOffice has to
// calculate it.
QString FodsFormula(const QString &formula)
{
    return QStringLiteral("<table:table-cell table:formula=\"of:=%1\"/>")
        .arg(formula.toHtmlEscaped());
}

/// The fixture workbook's text; \a extra goes into the first sheet's last row.
QString Fixture(const QString &extra = QString(), const QString &secondSheetStyle = "ta1")
{
    QString doc = QString::fromLatin1(kHead) + QString::fromLatin1(kSettings)
                  + QString::fromLatin1(kStyles);
    doc += QStringLiteral("<office:body><office:spreadsheet>");
    doc += QStringLiteral("<table:table table:name=\"Data\" table:style-name=\"ta1\">");
    // D1 is 3.14159 - 2 + 10 = 11.14159, a chain of plus and minus whose result depends on the
    // order of the operations.
    doc += QStringLiteral("<table:table-row>") + FodsNumber("3.14159") + FodsNumber("2") + FodsNumber("10")
           + FodsFormula(QStringLiteral("[.A1]-[.B1]+[.C1]")) + QStringLiteral("</table:table-row>");
    // C2 rounds 3.14159 to 3.14. The sum in D2 runs over A1:B3, where the text in A2 adds nothing
    // and the date in A3 counts as its serial 45351, which gives 45365.14159.
    doc += QStringLiteral("<table:table-row>") + FodsText(QStringLiteral("Grüße"))
           + FodsNumber("4") + FodsFormula(QStringLiteral("ROUND([.A1];2)"))
           + FodsFormula(QStringLiteral("SUM([.A1:.B3])")) + QStringLiteral("</table:table-row>");
    // A1 is greater than 1, so C3 gives the text a "b", with the doubled quotation marks of the
    // formula reduced to single ones. D3 refers to the other sheet, whose B2 is 20, and gives 40.
    doc += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"date\" "
                          "office:date-value=\"2024-02-29\" table:style-name=\"ce1\"/>")
           + FodsNumber("5") + FodsFormula(QStringLiteral("IF([.A1]>1;\"a \"\"b\"\"\";\"c\")"))
           + FodsFormula(QStringLiteral("['Q1-2024'.B2]*2")) + QStringLiteral("</table:table-row>");
    // C4 is 0.00001 * 100000 = 1. The extra cell comes after it, so it lands in D4 and no formula
    // of the fixture refers to it.
    doc += QStringLiteral("<table:table-row>") + FodsNumber("0.00001")
           + FodsNumber("1234.5678", "ce2") + FodsFormula(QStringLiteral("[.A4]*100000")) + extra
           + QStringLiteral("</table:table-row>");
    doc += QStringLiteral("</table:table>");
    // The print range covers A1:C5 of this sheet. In a BIFF workbook such a range is kept as a
    // built-in name that refers to the sheet, so it has to survive together with the named range
    // below.
    doc += QStringLiteral("<table:table table:name=\"Q1-2024\" table:style-name=\"%1\" "
                          "table:print-ranges=\"$'Q1-2024'.$A$1:.$C$5\">")
               .arg(secondSheetStyle);
    // The title spans A1 and B1. The covered cell has to be written out so that the row keeps the
    // right number of columns.
    doc += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"string\" "
                          "table:number-columns-spanned=\"2\" table:number-rows-spanned=\"1\">"
                          "<text:p>Quarter</text:p></table:table-cell>"
                          "<table:covered-table-cell/></table:table-row>");
    // Row r holds the text "Row r", r * 10 and r * 0.5, so row 2 has 20 and 1. The temporary byte
    // arrays live until the end of the whole statement, which is long enough for FodsNumber to
    // copy their characters.
    for (int r = 2; r <= 5; ++r)
        doc += QStringLiteral("<table:table-row>") + FodsText(QStringLiteral("Row %1").arg(r))
               + FodsNumber(QByteArray::number(r * 10).constData())
               + FodsNumber(QByteArray::number(r * 0.5).constData()) + QStringLiteral("</table:table-row>");
    doc += QStringLiteral("</table:table>");
    // "Totals" names B2:C5, the block of numbers in the rows just written. A change to the number
    // of rows has to be repeated here and in the print range.
    doc += QStringLiteral("<table:named-expressions><table:named-range table:name=\"Totals\" "
                          "table:base-cell-address=\"$'Q1-2024'.$A$1\" "
                          "table:cell-range-address=\"$'Q1-2024'.$B$2:.$C$5\"/>"
                          "</table:named-expressions>");
    doc += QStringLiteral("</office:spreadsheet></office:body></office:document>\n");
    return doc;
}

// Base64 text that goes unchanged into an office:binary-data element, so the picture needs no file
// beside the document.
const char *const kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAA"
    "AABJRU5ErkJggg==";

QByteArray FileSha(const QString &file)
{
    QFile f(file);
    // The placeholder cannot equal a digest of 64 hex digits, so an export that removes the
    // workbook fails the comparison with the digest taken before.
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

/// What xlrd shows of a workbook, per sheet: name, cells (type, value, format), merged areas,
/// frozen panes; and the names with their areas.
QJsonObject XlrdShown(const QString &file)
{
    const QJsonObject book = ReadWithXlrd(file);
    QJsonArray sheets;
    for (const QJsonValue &v : book.value(QLatin1String("sheets")).toArray()) {
        const QJsonObject s = v.toObject();
        QJsonObject cells;
        const QJsonObject all = s.value(QLatin1String("cells")).toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonArray c = it.value().toArray();
            // Index 5 is the font weight, kept so that the bold cell B4 must stay bold. Font name,
            // size and alignment are left out and therefore not compared. The keys of a
            // QJsonObject are sorted, so equal contents give equal JSON texts.
            cells.insert(it.key(), QJsonArray{c.at(0), c.at(1), c.at(2), c.at(5)});
        }
        sheets.append(QJsonObject{{QStringLiteral("name"), s.value(QLatin1String("name"))},
                                  {QStringLiteral("cells"), cells},
                                  {QStringLiteral("merged"), s.value(QLatin1String("merged"))},
                                  {QStringLiteral("frozen"), s.value(QLatin1String("frozen"))},
                                  {QStringLiteral("hsplit"), s.value(QLatin1String("hsplit"))},
                                  {QStringLiteral("vsplit"), s.value(QLatin1String("vsplit"))}});
    }
    // The names belong to the workbook and not to a sheet, so they stand beside the list of sheets
    // and are compared on their own.
    return QJsonObject{{QStringLiteral("sheets"), sheets},
                       {QStringLiteral("names"), book.value(QLatin1String("names"))}};
}

// Fixtures are converted once and shared by the tests, while the files a test changes lie in a
// directory of its own. A test therefore goes from Make, through Patched where needed, to a Target
// copy, and exports into the copy only.
class XLSExistingWorkbookTest : public ::testing::Test
{
protected:
    /// Makes the fixture \a name.xls from the flat-ODS text \a content (once per program).
    static QString Make(const QString &name, const QString &content)
    {
        // Being static, the directory outlives the single test and is removed when the program
        // ends. The costly conversion then runs once per fixture name.
        static QTemporaryDir fixtures;
        const QString xls = fixtures.filePath(name + QStringLiteral(".xls"));
        // The name alone decides whether a fixture exists; the content of a later call with the
        // same name is not looked at. A different content therefore needs a different name.
        if (QFile::exists(xls))
            return xls;
        const QString fods = fixtures.filePath(name + QStringLiteral(".fods"));
        QFile f(fods);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
        // Closing writes out the buffered text, which has to be on disk before LibreOffice opens
        // the file.
        f.close();
        const QString error = OfficeSession::Get().Convert(fods, xls, QStringLiteral("MS Excel 97"));
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function returning a QString.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return xls;
    }
    /// A copy of \a fixture whose "Workbook" stream went through \a change, the container's
    /// other streams as they were.
    QString Patched(const QString &fixture, const QString &name,
                    const std::function<void(QByteArray &)> &change)
    {
        // The container is rebuilt stream by stream, not edited in place, because a change may
        // alter the length of the stream. The fixture is opened for reading only, so the shared
        // file stays the same for other tests. The copy handles streams directly under the root,
        // so a fixture must not have nested storages.
        const QString path = m_dir.filePath(name);
        Xls::TCFile in(Xls::TCFile::cfmOpenRead, fixture);
        Xls::TCFile out(Xls::TCFile::cfmCreate, path);
        for (int i = 0; i < in.Storage()->Count(); ++i) {
            const auto *s = dynamic_cast<const Xls::TCFileStream *>(in.Storage()->Child(i));
            QByteArray data = s->Data();
            // Only the BIFF8 stream passes through the change. The callback may insert bytes, and
            // the size is read after it has run.
            if (s->Name == QLatin1String("Workbook"))
                change(data);
            out.Storage()->CreateStream(s->Name)->WriteBuffer(data.constData(), data.size());
        }
        // The new container is committed before its path is returned, so the caller finds a
        // complete file.
        out.Storage()->Commit();
        return path;
    }
    /// \a fixture with the first row of its last sheet frozen: LibreOffice keeps no view
    /// settings when it converts without a display, so the frozen pane is patched in.
    QString WithFrozenRow(const QString &fixture, const QString &name)
    {
        return Patched(fixture, name, [](QByteArray &data) {
            qsizetype at = 0, window2 = -1;
            // A BIFF stream is a chain of records, each with a 16-bit id, a 16-bit length and that
            // many bytes of data, so 4 plus the length leads to the next header. The bound makes
            // sure that a whole header can still be read.
            while (at + 4 <= data.size()) {
                // 0x023E is WINDOW2, the view settings of a sheet. Each match overwrites the one
                // before, so the record of the last sheet remains.
                if (Word(data, int(at)) == 0x023E)
                    window2 = at;
                at += 4 + Word(data, int(at + 2));
            }
            ASSERT_GE(window2, 0);
            // The record's data begins with the option flags. 0x0008 marks the panes as frozen and
            // 0x0100 as frozen without an earlier split. They are added with OR, so the other view
            // options stay as LibreOffice wrote them.
            qToLittleEndian<quint16>(Word(data, int(window2 + 4)) | 0x0108,
                                     data.data() + window2 + 4);
            const qsizetype end = window2 + 4 + Word(data, int(window2 + 2));
            // The inserted PANE record belongs directly behind WINDOW2 and sets one frozen row
            // with the lower part starting at row 1. It makes the stream longer, but this is the
            // last sheet, so the start positions of the sheets stored in the globals remain right.
            data.insert(end, QByteArray::fromHex("41000a0000000100010000000200"));
        });
    }
    /// A copy of \a fixture as the export's target \a name.
    QString Target(const QString &fixture, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        // QFile::copy does not overwrite, so a file left under this name has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(fixture, path));
        // The copy takes over the permissions of its source. Owner read and write are set
        // explicitly so that the export is able to change the file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    /// A project writing \a objects (table, sheet) into the workbook \a file, keeping it.
    std::unique_ptr<TProjectInfo> Project(const QString &file,
                                          const std::vector<std::pair<QString, QString>> &objects,
                                          bool overwriteSheet = false)
    {
        const WriterFixture &fx = WriterFixture::Get();
        auto project = fx.NewProject(QStringLiteral("MS Excel"), m_dir.path());
        // This keeps the target when the export starts. With deletion switched on, the new sheets
        // would go into a fresh workbook and nothing of the old one could be compared.
        project->DeleteExistingExportFiles = false;
        // The cast relies on the project having been made for "MS Excel" just above, since only
        // then are its options of this type.
        static_cast<TExcelWriterProperties *>(project->ExportOptions())
            ->CaptionProp()
            ->SetWriteCaptions(true);
        // The objects share one destination file and differ in the sheet, because the destination
        // table name is the name of the sheet.
        for (const auto &[table, sheet] : objects) {
            TExportedObjectInfo *o = fx.AddTable(project.get(), table, file);
            o->DestTableName = sheet;
            // The flag concerns only a sheet of the same name. Left at false, an existing sheet
            // makes the export refuse the object.
            o->DropExistingDestTable = overwriteSheet;
        }
        return project;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(XLSExistingWorkbookTest, AddsSheetsAndKeepsEverythingElse)
{
    // The shared fixture is not touched: the frozen row goes into a copy in this test's own
    // directory.
    const QString fixture =
        WithFrozenRow(Make(QStringLiteral("book"), Fixture()), QStringLiteral("frozen.xls"));
    const QJsonObject before = XlrdShown(fixture);
    // The fixture holds what the test is about.
    const QJsonArray sheets = before.value(QLatin1String("sheets")).toArray();
    // An ASSERT, because the checks that follow read the sheet at index 1.
    ASSERT_EQ(sheets.size(), 2) << JsonText(before);
    // xlrd gives a merged area as first row, end row, first column and end column, with the ends
    // exclusive. [0,1,0,2] is therefore A1:B1, the title cell.
    EXPECT_EQ(JsonText(sheets.at(1).toObject().value(QLatin1String("merged"))), "[[[0,1,0,2]]]");
    EXPECT_TRUE(sheets.at(1).toObject().value(QLatin1String("frozen")).toBool());
    EXPECT_EQ(JsonText(before.value(QLatin1String("names"))).find("Totals") != std::string::npos,
              true)
        << JsonText(before);

    const QString target = Target(fixture, QStringLiteral("book.xls"));
    auto project = Project(target, {{QStringLiteral("order lines"), QStringLiteral("People")},
                                    {QStringLiteral("types"), QStringLiteral("Types")}});
    const testsupport::ExportRun run = WriterFixture::Get().Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    ASSERT_TRUE(run.Output.contains(QStringLiteral("0"))) << run.Output.toStdString();

    // xlrd: the old sheets as they were, the new ones last.
    QJsonObject after = XlrdShown(target);
    QJsonArray afterSheets = after.value(QLatin1String("sheets")).toArray();
    // Two sheets of the fixture and two new ones. The indexes used below depend on this count, and
    // the new sheets are expected in the order of the project's objects.
    ASSERT_EQ(afterSheets.size(), 4) << JsonText(after);
    EXPECT_EQ(afterSheets.at(2).toObject().value(QLatin1String("name")).toString(),
              QStringLiteral("People"));
    EXPECT_EQ(afterSheets.at(3).toObject().value(QLatin1String("name")).toString(),
              QStringLiteral("Types"));
    // Comparing the whole JSON covers values, number formats, font weight, merged areas and panes
    // in one step, so a lost property of an old sheet shows up without a check of its own.
    EXPECT_EQ(JsonText(afterSheets.at(0)), JsonText(sheets.at(0)));
    EXPECT_EQ(JsonText(afterSheets.at(1)), JsonText(sheets.at(1)));
    EXPECT_EQ(JsonText(after.value(QLatin1String("names"))),
              JsonText(before.value(QLatin1String("names"))));
    // A sheet with the right name could still be empty, so this makes sure that cells were
    // written.
    EXPECT_FALSE(afterSheets.at(2).toObject().value(QLatin1String("cells")).toObject().isEmpty());

    // Recalculated, the old formulas give their original results.
    const QJsonObject original = OfficeSession::Get().Recalculate(fixture);
    const QJsonObject again = OfficeSession::Get().Recalculate(target);
    ASSERT_FALSE(again.contains(QLatin1String("error"))) << JsonText(again);
    for (int s = 0; s < 2; ++s) {
        const QJsonObject o = original.value(QLatin1String("sheets")).toArray().at(s).toObject();
        const QJsonObject a = again.value(QLatin1String("sheets")).toArray().at(s).toObject();
        const QJsonObject oc = o.value(QLatin1String("cells")).toObject();
        const QJsonObject ac = a.value(QLatin1String("cells")).toObject();
        // The loop runs over the cells of the original. A cell missing from the target gives an
        // empty array, whose first element does not match the expected type.
        for (auto it = oc.begin(); it != oc.end(); ++it) {
            const QJsonArray want = it.value().toArray(), got = ac.value(it.key()).toArray();
            EXPECT_EQ(JsonText(got.at(0)), JsonText(want.at(0))) << it.key().toStdString();
            // Numbers get a small tolerance for floating-point differences, while other values
            // have to match exactly.
            if (want.at(0).toString() == QLatin1String("n"))
                EXPECT_NEAR(got.at(1).toDouble(), want.at(1).toDouble(), 1e-9)
                    << it.key().toStdString();
            else
                EXPECT_EQ(JsonText(got.at(1)), JsonText(want.at(1))) << it.key().toStdString();
            // Only the presence of the third element is compared, not its text.
            EXPECT_EQ(got.at(2).toString().isEmpty(), want.at(2).toString().isEmpty())
                << it.key().toStdString() << " " << JsonText(got);
        }
    }
}

TEST_F(XLSExistingWorkbookTest, ReplacesASheetOnlyWhenAsked)
{
    const QString fixture = Make(QStringLiteral("book"), Fixture());
    const QString target = Target(fixture, QStringLiteral("replace.xls"));
    const QByteArray sha = FileSha(target);
    // Without the flag: refused, whatever the case of the name, the file untouched.
    auto refused = Project(target, {{QStringLiteral("order lines"), QStringLiteral("q1-2024")}});
    const testsupport::ExportRun first = WriterFixture::Get().Export(refused.get());
    EXPECT_EQ(first.ExitCode, 2) << first.Output.toStdString();
    EXPECT_TRUE(first.Log.contains(QStringLiteral("Sheet 'q1-2024' already exists!")))
        << first.Log.toStdString();
    EXPECT_EQ(FileSha(target), sha);

    // The same target is used again, which works because the refused export left it as it was.
    // This time the flag to replace the sheet is set.
    auto replaced = Project(target, {{QStringLiteral("order lines"), QStringLiteral("Q1-2024")}}, true);
    const testsupport::ExportRun second = WriterFixture::Get().Export(replaced.get());
    ASSERT_TRUE(second.Log.contains(QStringLiteral("Completed"))) << second.Log.toStdString();
    const QJsonArray sheets = XlrdShown(target).value(QLatin1String("sheets")).toArray();
    // Still two sheets: the new one took the place of the old one and was not added beside it.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).toObject().value(QLatin1String("name")).toString(),
              QStringLiteral("Data"));
    EXPECT_EQ(sheets.at(1).toObject().value(QLatin1String("name")).toString(),
              QStringLiteral("Q1-2024"));
    // "Quarter" was the title of the old sheet, so its absence shows that the old cells are gone
    // and were not merely overwritten in part.
    EXPECT_FALSE(JsonText(sheets.at(1)).find("Quarter") != std::string::npos);
    // Data's formula on the replaced sheet now reads the new sheet.
    const QJsonObject recalculated = OfficeSession::Get().Recalculate(target);
    EXPECT_FALSE(recalculated.contains(QLatin1String("error"))) << JsonText(recalculated);
}

TEST_F(XLSExistingWorkbookTest, TwoWorkersAddASheetEach)
{
    const QString fixture = Make(QStringLiteral("book"), Fixture());
    const QString target = Target(fixture, QStringLiteral("workers.xls"));
    auto project = Project(target, {{QStringLiteral("order lines"), QStringLiteral("One")},
                                    {QStringLiteral("types"), QStringLiteral("Two")}});
    // Two threads for two objects let both work on the same workbook at once. If one saved over
    // the result of the other, one of the new sheets would be missing from the list below.
    project->PerformanceOptions()->UseMultipleThreads = true;
    project->PerformanceOptions()->ThreadCount = 2;
    const testsupport::ExportRun run = WriterFixture::Get().Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    QStringList names;
    for (const QJsonValue &s : XlrdShown(target).value(QLatin1String("sheets")).toArray())
        names << s.toObject().value(QLatin1String("name")).toString();
    // Which worker finishes first is not fixed, so the names are sorted before they are compared.
    names.sort();
    EXPECT_EQ(names.join(u','), QStringLiteral("Data,One,Q1-2024,Two"));
}

TEST_F(XLSExistingWorkbookTest, RefusedWorkbooksStayByteForByte)
{
    struct Case
    {
        const char *what;
        QString file;
        QString message;   ///< a part of the logged error
    };
    // The comment sits on a numeric cell in D4. This and the next two fixtures have names of their
    // own, because Make would return the plain workbook for the name "book".
    const QString comment = Make(
        QStringLiteral("comment"),
        Fixture(QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"1\">"
                               "<office:annotation><dc:creator>t</dc:creator><text:p>note</text:p>"
                               "</office:annotation><text:p>1</text:p></table:table-cell>")));
    // No extra cell here; the table style ta2 hides the second sheet, and the refusal is expected
    // to name that sheet.
    const QString hidden = Make(QStringLiteral("hidden"), Fixture(QString(), QStringLiteral("ta2")));
    const QString picture = Make(
        QStringLiteral("picture"),
        Fixture(QStringLiteral("<table:table-cell><draw:frame draw:name=\"p\" svg:width=\"1cm\" "
                               "svg:height=\"1cm\" svg:x=\"0cm\" svg:y=\"0cm\"><draw:image>"
                               "<office:binary-data>%1</office:binary-data></draw:image>"
                               "</draw:frame></table:table-cell>")
                    .arg(QLatin1String(kTinyPng))));
    const QString biff5 = m_dir.filePath(QStringLiteral("biff5.xls"));
    {
        // An Excel 95 workbook (LibreOffice no longer writes them): a "Book" stream of BIFF5
        // records, the globals and one sheet.
        const QByteArray bof = QByteArray::fromHex("09080800000505000000cc07");
        // The two BOF records differ in the type, 0x0005 for the globals and 0x0010 for a
        // worksheet. Both carry version 0x0500, which is BIFF5, where a workbook of Excel 97 has
        // 0x0600.
        const QByteArray sheetBof = QByteArray::fromHex("09080800000510000000cc07");
        const QByteArray eof = QByteArray::fromHex("0a000000");
        const QByteArray stream = bof + QByteArray::fromHex("85000a00000000000000") + "\x02"
                                  + "S1" + eof + sheetBof + eof;
        // The container lives in a block of its own, so it is closed before the file is hashed and
        // exported into.
        Xls::TCFile book(Xls::TCFile::cfmCreate, biff5);
        book.Storage()->CreateStream(QStringLiteral("Book"))
            ->WriteBuffer(stream.constData(), stream.size());
        book.Storage()->Commit();
    }
    // Plain text under an .xls name: the file is no compound document at all, so opening it fails
    // before any record is read.
    const QString csv = m_dir.filePath(QStringLiteral("csv.xls"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("id,name\n1,x\n");
    }
    // PROTECT and FILEPASS patched in after the globals' BOF.
    auto patched = [&](const char *name, const QByteArray &record) {
        // Word(data, 2) is the length of the first record, the BOF of the globals, so 4 plus that
        // length is the first position behind it. With 16 bytes of data the new record goes in at
        // offset 20.
        return Patched(Make(QStringLiteral("book"), Fixture()), QString::fromLatin1(name),
                       [&](QByteArray &data) { data.insert(4 + Word(data, 2), record); });
    };
    // PROTECT has the value 1, which means switched on. Both records are expected to give the same
    // message.
    const QString protect = patched("protect.xls", QByteArray::fromHex("120002000100"));
    // Just the record is added and the stream itself stays unencrypted, so what is tested is that
    // the presence of FILEPASS is enough for a refusal.
    const QString filePass = patched("filepass.xls",
                                     QByteArray::fromHex("2f000600000001000200"));
    // The first three are copies, because their fixtures are shared and an export must not reach
    // them. The other files were made in this test's directory and can be used directly.
    const Case cases[] = {
        {"a comment", Target(comment, QStringLiteral("comment.xls")), QStringLiteral("comments")},
        {"a hidden sheet", Target(hidden, QStringLiteral("hidden.xls")),
         QStringLiteral("the hidden sheet 'Q1-2024'")},
        {"a picture", Target(picture, QStringLiteral("picture.xls")),
         QStringLiteral("drawings or pictures")},
        {"BIFF5", biff5, QStringLiteral("File format is not Excel 97 or higher")},
        {"CSV", csv, QStringLiteral("Can not open a docfile")},
        {"PROTECT", protect, QStringLiteral("password-protected")},
        {"FILEPASS", filePass, QStringLiteral("password-protected")},
    };
    for (const Case &c : cases) {
        // The digest is taken right before the export, after the patches, so it describes the very
        // file that the export is given.
        const QByteArray sha = FileSha(c.file);
        auto project = Project(c.file, {{QStringLiteral("order lines"), QStringLiteral("New")}});
        const testsupport::ExportRun run = WriterFixture::Get().Export(project.get());
        EXPECT_TRUE(run.Log.contains(c.message)) << c.what << ": " << run.Log.toStdString();
        // The log has to name the workbook as well, so that a user with several targets can tell
        // which one was refused.
        EXPECT_TRUE(run.Log.contains(QFileInfo(c.file).fileName())) << c.what;
        EXPECT_EQ(FileSha(c.file), sha) << c.what;
    }

    // A save that hits a file-size limit leaves the workbook as it was.
    const QString limited = Target(Make(QStringLiteral("book"), Fixture()),
                                   QStringLiteral("limited.xls"));
    const QByteArray sha = FileSha(limited);
    // The project starts without objects, because the rows come from a query and not from a table.
    // 30,000 rows make the workbook far larger than the limit set below.
    auto project = Project(limited, {});
    WriterFixture::Get()
        .AddQuery(project.get(), QStringLiteral("rows"), limited,
                  QStringLiteral("SELECT * FROM big LIMIT 30000"))
        ->DestTableName = QStringLiteral("Big");
    const QString projectFile = m_dir.filePath(QStringLiteral("limited.xml"));
    // The console program is started by hand here, since the limit has to be set in the child
    // process. It therefore needs the project as a file.
    project->SaveToFile(projectFile);
    QProcess capp;
    // This runs in the child between fork and exec, so the test program keeps its own limits,
    // while the ignored signal and the limit pass on to the console program. By default SIGXFSZ
    // would end the process; when it is ignored, the write fails with "File too large" and the
    // export can report it.
    capp.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{300000, 300000};   // the workbook with the rows needs megabytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.start(WriterFixture::ConsoleProgram(), {projectFile});
    // This 300000 is a time in milliseconds, five minutes, and has nothing to do with the equal
    // number of bytes in the limit.
    ASSERT_TRUE(capp.waitForFinished(300000));
    const QString output =
        QString::fromUtf8(capp.readAllStandardOutput() + capp.readAllStandardError());
    // Exit code 2 shows that the program ended by itself with a failure reported and was not
    // killed by the signal.
    EXPECT_EQ(capp.exitCode(), 2) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("File too large"))) << output.toStdString();
    // The digest is the same as before the export, so the failed save left neither a shortened nor
    // a partly written workbook under the target's name.
    EXPECT_EQ(FileSha(limited), sha);
}
