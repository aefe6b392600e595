// Formats 10 and 11 end to end: the shared writer fixture exported by tarnwick_capp into
// spreadsheets and text documents that odfpy, python-docx and LibreOffice read back value by
// value.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/project/ProjectClasses.h"
#include "core/writers/CoreDataWriter.h"
#include "tests/support/WriterFixture.h"
#include "writers/office/odf/Tabrix4ODT.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;
using testsupport::WriterFixture;

namespace {

// Shares the path from export to check: ExportFixture writes tables into "out", Convert puts
// LibreOffice's rendering into "converted", and Check runs a Python script that compares a file
// with the source database. The files of one test live in its own m_folder.
class OdfExportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { WriterFixture::Get(); }   // outside the tests' TMPDIR

    QString Out(const QString &name) const
    {
        return m_folder.Path(QStringLiteral("out/") + name);
    }
    /// Exports the fixture's "types", "order lines" and "doubles" in \a format into
    /// "<table>.<ext>".
    void ExportFixture(const char *format, const char *ext)
    {
        const auto &fx = WriterFixture::Get();
        auto project = fx.NewProject(QLatin1String(format), m_folder.Path(QStringLiteral("out")));
        // A NULL has to be written as an empty text, because the reader scripts expect an empty
        // cell for it.
        project->ExportOptions()->DataFormats()->NullValue.clear();
        for (const char *table : {"types", "order lines", "doubles"})
            fx.AddTable(project.get(), QLatin1String(table),
                        QStringLiteral("%1.%2").arg(QLatin1String(table), QLatin1String(ext)));
        // The tables are exported in a single run of the program, and its output is shown when the
        // exit code isn't 0.
        const testsupport::ExportRun run = fx.Export(project.get());
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    }
    /// Converts \a files with LibreOffice (one start) into the folder "converted".
    void Convert(const QString &filter, const QStringList &files)
    {
        // The profile folder lies inside the test folder, so the conversion neither reads nor
        // changes the user's own LibreOffice settings and doesn't collide with an instance that is
        // already open.
        QStringList args = {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("-env:UserInstallation=file://")
                                + m_folder.Path(QStringLiteral("lo")),
                            QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                            m_folder.Path(QStringLiteral("converted"))};
        const testsupport::ProcessResult lo =
            testsupport::Run(QStringLiteral("soffice"), args + files);
        ASSERT_EQ(lo.ExitCode, 0) << lo.Err.toStdString();
    }
    // Runs a reader script, which reports differences by printing them. A script passes with exit
    // code 0 and nothing printed; an exception in Python gives a nonzero code and its trace in the
    // message. The fixture puts the database's path in front of the given arguments, so the
    // scripts find it in sys.argv[1] and the first of args in sys.argv[2].
    void Check(const char *script, const QStringList &args)
    {
        const testsupport::ProcessResult r =
            WriterFixture::Get().Python(QString::fromLatin1(script), args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), QString()) << args.join(' ').toStdString();
    }

    TTestFolder m_folder;
};

/// What every reader script shares: the source rows and the texts the writers show for them.
const char *const Common = R"(
import sys, decimal, datetime
import writerfixture as wf
def forbidden(c):
    o = ord(c)
    return (o < 32 and c not in "\t\n\r") or o in (0xFFFE, 0xFFFF) or 0xD800 <= o <= 0xDFFF
def shown(v, kind):
    """The text of a cell: integers grouped by thousands, line breaks as line feeds, the
    characters XML cannot carry left out; a NULL is empty."""
    if v is None:
        return ""
    if kind == "int":
        return "{:,}".format(v)
    t = wf.default_text(v, kind)
    if isinstance(t, bytes):   # bytes are written in hexadecimal digits
        t = t.hex()
    t = t.replace("\r\n", "\n").replace("\r", "\n")
    return "".join(c for c in t if not forbidden(c))
)";

// Derives for each source value the type, value and text its cell must have, then compares. NULLs
// and empty texts give untyped cells. Integers up to 2**53 in size are numbers, larger ones text.
// Decimals are numbers up to 15 significant digits: 123.4500 becomes 1234500 without its point,
// then 12345 without outer zeros, so 5 digits. For decimal numbers the shown text isn't compared.
// Date-times are cut after the seconds, and 13:45:10 is expected as PT13H45M10S. At most 20
// differences are printed.
const char *const OdsCheck = R"(
from odf.opendocument import load
from odf import table, text, teletype
db, path, name = sys.argv[1:4]
columns, rows = wf.source(db, name)
def attr(node, key):
    for (ns, local), value in node.attributes.items():
        if local == key:
            return value
def cells(r):
    out = []
    for c in r.getElementsByType(table.TableCell):
        kind = attr(c, "value-type")
        value = attr(c, "value") or attr(c, "date-value") or attr(c, "time-value")
        texts = "\n".join(teletype.extractText(p) for p in c.getElementsByType(text.P))
        out.append((kind, value, texts))
    return out
doc = load(path)
got = [cells(r) for r in doc.spreadsheet.getElementsByType(table.TableRow)]
bad = []
if [t for _, _, t in got[0]] != [wf.reported_name(c) for c, _ in columns]:
    bad.append("captions %r" % (got[0],))
if len(got) - 1 != len(rows):
    bad.append("rows %d vs %d" % (len(got) - 1, len(rows)))
def want(v, k):
    t = shown(v, k)
    if v is None or (k in ("text", "memo", "blob") and len(v) == 0):
        return (None, None, "")
    if k == "int" and abs(v) <= 2**53:
        return ("float", str(v), t)
    if k == "float":
        return ("float", float(v), t)
    if k == "decimal":
        d = decimal.Decimal(str(v) if not isinstance(v, float) else repr(v))
        digits = wf.decimal_text(v).replace("-", "").replace(".", "").strip("0")
        return ("float", d, None) if len(digits) <= 15 else ("string", None, t)
    if k == "date":
        return ("date", v, t)
    if k == "datetime":
        return ("date", v.replace(" ", "T")[:19], t)
    if k == "time":
        h, m, s = v.split(":")
        return ("time", "PT%sH%sM%sS" % (h, m, s), t)
    return ("string", None, t)
for r, (g, s) in enumerate(zip(got[1:], rows)):
    for c, (cell, v, (name, k)) in enumerate(zip(g, s, columns)):
        kind, value, t = want(v, k)
        ok = cell[0] == kind
        if ok and isinstance(value, float):
            ok = float(cell[1]) == value
        elif ok and isinstance(value, decimal.Decimal):
            ok = decimal.Decimal(cell[1]) == value
        elif ok:
            ok = cell[1] == value
        if ok and t is not None:
            ok = cell[2] == t
        if not ok:
            bad.append("row %d %s: %r, want %r" % (r + 1, name, cell, (kind, value, t)))
print("\n".join(bad[:20]))
)";

// Checks what LibreOffice understood of the spreadsheet, after skipping the caption line. Numbers
// are compared by value, since LibreOffice may spell them differently, but integers beyond 2**53
// must match their grouped text because the file holds them as text. Dates are tried against
// several patterns until one parses; for date-times the day is compared and not the time. Blobs
// are expected as hexadecimal digits. The file is opened with newline="" so that line breaks
// inside quoted fields survive.
const char *const OdsCsvCheck = R"(
import csv
db, path = sys.argv[1:3]
columns, rows = wf.source(db, "types")
with open(path, newline="", encoding="utf-8") as f:
    got = list(csv.reader(f))[1:]
def same(g, v, kind):
    if v is None:
        return g == ""
    if kind == "int" and abs(v) > 2**53:
        return g == shown(v, kind)
    if kind in ("int", "float"):
        try:
            return float(g) == float(v)
        except ValueError:
            return False
    if kind == "decimal":
        try:
            return decimal.Decimal(g) == decimal.Decimal(str(v)) or float(g) == float(v)
        except decimal.InvalidOperation:
            return g == shown(v, kind)
    if kind in ("date", "datetime", "time"):
        for pattern in ("%m/%d/%y", "%m/%d/%Y", "%m/%d/%y %I:%M %p", "%m/%d/%Y %H:%M:%S",
                        "%m/%d/%y %H:%M", "%I:%M:%S %p", "%H:%M:%S"):
            try:
                shown_value = datetime.datetime.strptime(g, pattern)
            except ValueError:
                continue
            source = datetime.datetime.fromisoformat(v if kind != "time" else "1900-01-01 " + v)
            if kind == "date":
                return shown_value.date() == source.date()
            if kind == "time":
                return shown_value.time() == source.time()
            return shown_value.date() == source.date()
        return False
    if kind not in ("text", "memo", "blob"):
        return g == shown(v, kind)
    # The cell's string value keeps tabs and line breaks as they are.
    t = bytes(v).hex() if kind == "blob" else v
    return g == "".join(c for c in t if not forbidden(c))
bad = []
for r, (g, s) in enumerate(zip(got, rows)):
    for c, (gv, sv, (name, kind)) in enumerate(zip(g, s, columns)):
        if not same(gv, sv, kind):
            bad.append("row %d %s: %r vs %r" % (r + 1, name, gv[:60],
                       sv[:60] if isinstance(sv, (str, bytes)) else sv))
if len(got) != len(rows):
    bad.append("rows %d vs %d" % (len(got), len(rows)))
print("\n".join(bad[:20]))
)";

} // namespace

// Reads the exported spreadsheets twice: odfpy checks types, values and texts of the stored cells,
// then LibreOffice converts one of them to CSV to show that another program takes the same content
// from it.
TEST_F(OdfExportTest, SpreadsheetsReadBackCellByCell)
{
    ExportFixture("OpenDocument Spreadsheet", "ods");
    // Common comes first in the joined script because it holds the imports and the shown function
    // that OdsCheck uses. The joined string is a temporary that lives until Check returns, so
    // passing its c_str is valid.
    for (const char *table : {"types", "order lines", "doubles"})
        Check((std::string(Common) + OdsCheck).c_str(),
              {Out(QStringLiteral("%1.ods").arg(QLatin1String(table))), QLatin1String(table)});
    // The export has ended, so no working folder may be left among the temporary entries. This is
    // checked ahead of the LibreOffice run, which works with files of its own.
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    // LibreOffice reads numbers as numbers and dates as dates (content, not as shown).
    Convert(QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,"
                           "false"),
            {Out(QStringLiteral("types.ods"))});
    // LibreOffice names its result after the input, so types.ods is found as types.csv. The script
    // needs no table name as it reads "types" from the source itself.
    Check((std::string(Common) + OdsCsvCheck).c_str(),
          {m_folder.Path(QStringLiteral("converted/types.csv"))});
}

namespace {

// Compares a text document's table as plain texts, as its cells carry no typed values to check.
// The first paragraph of a cell is read, so a value with line breaks must sit in one paragraph
// with break elements; spread over several paragraphs it would be reported as different.
const char *const OdtCheck = R"(
from odf.opendocument import load
from odf import table, text, teletype
db, path, name = sys.argv[1:4]
columns, rows = wf.source(db, name)
doc = load(path)
got = [[teletype.extractText(c.getElementsByType(text.P)[0]) if c.getElementsByType(text.P)
        else "" for c in r.getElementsByType(table.TableCell)]
       for r in doc.text.getElementsByType(table.TableRow)]
want = [[wf.reported_name(c) for c, _ in columns]]
want += [[shown(v, k) if v is not None else "" for v, (_, k) in zip(r, columns)] for r in rows]
print("\n".join(wf.differences(got, want)))
)";

/// Every expected text in order in LibreOffice's text rendering of a document.
/// Every expected text in order in LibreOffice's text rendering of a document: the texts
/// given, or with "--table" the captions and values of a fixture table.
const char *const TextCheck = R"(
path, expected = sys.argv[2], sys.argv[3:]
if expected[0] == "--table":
    columns, rows = wf.source(sys.argv[1], expected[1])
    expected = [wf.reported_name(c) for c, _ in columns]
    expected += [shown(v, k) for r in rows for v, (_, k) in zip(r, columns) if v is not None]
with open(path, encoding="utf-8-sig") as f:
    got = f.read().replace("\r\n", "\n")
at, bad = 0, []
for want in (t for t in expected if t):
    i = got.find(want, at)
    if i < 0:
        bad.append("missing after %d: %r" % (at, want[:80]))
    else:
        at = i + len(want)
print("\n".join(bad[:20]))
)";

} // namespace

// Checks text documents in two ways: odfpy compares the cells of the ODT tables, and LibreOffice's
// text rendering shows whether another program finds the expected texts in their order.
TEST_F(OdfExportTest, TextDocumentsReadBackAndConvertToText)
{
    ExportFixture("OpenDocument Text", "odt");
    ExportFixture("MS Word 2007", "docx");
    // The ODT files alone go through OdtCheck, which loads them with odfpy; the Word files can't
    // be read that way.
    for (const char *table : {"types", "order lines", "doubles"})
        Check((std::string(Common) + OdtCheck).c_str(),
              {Out(QStringLiteral("%1.odt").arg(QLatin1String(table))), QLatin1String(table)});
    // Covers both export runs above, the ODT and the Word one, before the component is used
    // directly.
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    // A document with header and footer lines around its table.
    auto ds = OpenDataSet({{"item", ftString}, {"qty", ftInteger}},
                          {{"Bolt", 100}, {"Nut  & washer", 250}});
    // The component is driven directly here instead of through the program, as the header and
    // footer lines are set on it. The data set must outlive Execute, because the component gets a
    // raw pointer.
    TTabrix4ODT odt;
    odt.DataSet = ds.get();
    odt.FileName = Out(QStringLiteral("framed.odt"));
    odt.Header = QStringList{QStringLiteral("Order report"), QStringLiteral("March")};
    odt.Footer = QStringList{QStringLiteral("End of report")};
    odt.Execute();

    // One LibreOffice start converts every text document.
    Convert(QStringLiteral("txt:Text (encoded):UTF8"),
            {Out(QStringLiteral("types.odt")), Out(QStringLiteral("types.docx")),
             Out(QStringLiteral("framed.odt"))});
    for (const char *file : {"types.odt", "types.docx"}) {
        const QString converted = m_folder.Path(QStringLiteral("converted/"))
                                  + QString::fromLatin1(file).replace(
                                      QRegularExpression(QStringLiteral("\\.\\w+$")),
                                      QStringLiteral(".txt"));
        Check((std::string(Common) + TextCheck).c_str(),
              {converted, QStringLiteral("--table"), QStringLiteral("types")});
    }
    // Each search starts behind the previous match, so this list also fixes the order: header
    // lines, captions, records, footer. The two blanks in "Nut  & washer" must survive the
    // conversion; a writer that put them down as plain blanks would lose one, since ODF readers
    // collapse runs of blanks.
    Check((std::string(Common) + TextCheck).c_str(),
          {m_folder.Path(QStringLiteral("converted/framed.txt")), "Order report", "March",
           "item", "qty", "Bolt", "100", "Nut  & washer", "250", "End of report"});
}

// Characters XML cannot carry are left out of every document format, and the run's log says
// so for the object and its field (not only the process's error output, which a scheduled run
// loses).
TEST_F(OdfExportTest, DroppedCharactersAreWarnedInTheRunsLog)
{
    const auto &fx = WriterFixture::Get();
    // The names by which the project knows the formats, with the extension of their files. The
    // extension also keeps the three results apart in the shared folder "warn".
    const struct
    {
        const char *Format, *Ext;
    } formats[] = {{"OpenDocument Spreadsheet", "ods"},
                   {"OpenDocument Text", "odt"},
                   {"MS Word 2007", "docx"}};
    for (const auto &f : formats) {
        auto project =
            fx.NewProject(QLatin1String(f.Format), m_folder.Path(QStringLiteral("warn")));
        // The query yields four characters: a, the control character 7, b and the control
        // character 1. XML 1.0 allows neither of the two, hence the count of 2 in the expected
        // warning.
        fx.AddQuery(project.get(), QStringLiteral("bells"),
                    QStringLiteral("bells.%1").arg(QLatin1String(f.Ext)),
                    QStringLiteral("SELECT 'a' || char(7) || 'b' || char(1) AS t"));
        const testsupport::ExportRun run = fx.Export(project.get());
        // Leaving characters out is a warning and not a failure, so the exit code has to stay 0.
        ASSERT_EQ(run.ExitCode, 0) << f.Format << run.Output.toStdString();
        // The log must name the object, the full path of its file and the field; the path contains
        // the extension, so a message for one format can't satisfy the check of another.
        EXPECT_TRUE(run.Log.contains(QStringLiteral(
            "bells: Warning: %1: field 't': 2 characters that XML cannot carry were left out")
                                         .arg(m_folder.Path(QStringLiteral("warn/bells.%1")
                                                                .arg(QLatin1String(f.Ext))))))
            << f.Format << "\n" << run.Log.toStdString();
    }
}

// A table of a spreadsheet holds 1,048,576 rows, its caption included: an object that needs
// more fails naming the limit and the settings that split it, and leaves no file. Split into
// files of 1,000,000 records, every row is in one part exactly once (odfpy reads the small
// part; the large one is read by Python's streaming XML parser, as odfpy would need gigabytes
// for a million rows).
TEST_F(OdfExportTest, ASheetHoldsAtMostItsRowsAndSplitFilesHoldEveryRowOnce)
{
    const auto &fx = WriterFixture::Get();
    auto project = fx.NewProject(QStringLiteral("OpenDocument Spreadsheet"),
                                 m_folder.Path(QStringLiteral("big")));
    // Adds the object that exceeds the limit, written to over.ods, and the one split into parts,
    // so a single run shows a failure next to a success.
    AddSheetLimitObjects(project.get(), QStringLiteral("ods"));
    const testsupport::ExportRun run = fx.Export(project.get());
    // The failed object makes the run's exit code 2, yet the run goes on: the two split files are
    // expected below.
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    const QString over = m_folder.Path(QStringLiteral("big/over.ods"));
    EXPECT_TRUE(run.Log.contains(SheetLimitFailure(over))) << run.Log.toStdString();
    // QDir lists files sorted by name, so the order of the two parts is fixed. Comparing the whole
    // list also proves that no over.ods was left behind, not even an incomplete one.
    EXPECT_EQ(QDir(m_folder.Path(QStringLiteral("big"))).entryList(QDir::Files),
              QStringList({QStringLiteral("split0.ods"), QStringLiteral("split1.ods")}));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
    // Reads both parts in turn and joins their numbers, which must be 1 to 1,048,577 in order
    // without gap or repeat. With a caption row that is 1,048,578 rows, two more than one table
    // holds; after 1,000,000 records in the first part, 48,577 remain for the second. The
    // streaming reader gets a row when its end tag is reached and clears it at once, which keeps
    // memory small. Each part must start with the caption "i", which is taken off before the
    // numbers are joined.
    Check(R"py(
import sys, zipfile
import xml.etree.ElementTree as ET
from odf.opendocument import load
from odf import table, teletype, text
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
def streamed(path):
    values = []
    for _, e in ET.iterparse(zipfile.ZipFile(path).open("content.xml")):
        if e.tag == "{%s}table-row" % TABLE:
            values.append("".join(p.text or "" for p in e.iter("{%s}p" % TEXT)))
            e.clear()
    return values
def with_odfpy(path):
    doc = load(path)
    return [teletype.extractText(r.getElementsByType(text.P)[0])
            for r in doc.spreadsheet.getElementsByType(table.TableRow)]
seen, out = [], []
for path, read in ((sys.argv[2], streamed), (sys.argv[3], with_odfpy)):
    values = read(path)
    if values[0] != "i":
        out.append("%s: caption %r" % (path, values[0]))
    seen += [int(v) for v in values[1:]]
if seen != list(range(1, 1048578)):
    out.append("rows: %d, first %r, last %r" % (len(seen), seen[:2], seen[-2:]))
print("\n".join(out))
)py",
          {m_folder.Path(QStringLiteral("big/split0.ods")),
           m_folder.Path(QStringLiteral("big/split1.ods"))});
}
