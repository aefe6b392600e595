// Format 12 end to end: the shared writer fixture exported by tarnwick_capp into workbooks that
// openpyxl, Python's XML reader and LibreOffice read back value by value; a text too long for a
// cell and a full disk fail the object and leave no file.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/project/ProjectClasses.h"
#include "core/writers/CoreDataWriter.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace officetest;
using testsupport::WriterFixture;

namespace {

// Row 6 holds the text that is too long for a cell, and exporting it would fail the whole object.
// The checks pair exported and source rows by position, so the order must be fixed, and their own
// filters must drop the same row.
const char *const AllButTheLongText = "select * from types where id <> 6 order by id";

// googletest builds a new object for each test, so m_folder and the files exported into it are
// never shared between tests, while the WriterFixture behind them is.
class XlsxExportTest : public ::testing::Test
{
protected:
    // Runs once before the first test object is built, so the first Get() comes before any
    // m_folder exists.
    static void SetUpTestSuite() { WriterFixture::Get(); }   // outside the tests' TMPDIR

    // The project writes into "out" below the test's own folder, the same place Out() looks in;
    // the two literals must stay equal.
    std::unique_ptr<TProjectInfo> NewProject(bool nullsEmpty = true)
    {
        auto project = WriterFixture::Get().NewProject(QStringLiteral("MS Excel 2007"),
                                                       m_folder.Path(QStringLiteral("out")));
        // With no text standing in for NULL, such a cell reads back as None in openpyxl and as an
        // empty field in the CSV, which is what both comparison scripts expect.
        if (nullsEmpty)
            project->ExportOptions()->DataFormats()->NullValue.clear();
        return project;
    }
    QString Out(const QString &name) const
    {
        return m_folder.Path(QStringLiteral("out/") + name);
    }

    TTestFolder m_folder;
};

/// Reader script: every cell of a fixture table exported to a workbook, compared with what
/// the database holds. openpyxl 3.0.9 leaves the "_xHHHH_" escapes of shared strings as they
/// are (only "_x005F_" is undone), so its texts are compared with the source in that form; the
/// workbook's own XML, decoded by the format's rule, must give the source texts exactly.
const char *const CheckScript = R"(
import datetime, decimal, re, sys, zipfile
import xml.etree.ElementTree as ET
import openpyxl
import writerfixture as wf

db, book, table, where = sys.argv[1:5]
columns, rows = wf.source(db, table)
rows = [r for r in rows if eval(where, {"row": dict(zip([c for c, _ in columns], r))})]

def forbidden(c):
    o = ord(c)
    return (o < 32 and c not in "\t\n\r") or o in (0xFFFE, 0xFFFF) or 0xD800 <= o <= 0xDFFF

def escaped(text):   # what openpyxl 3.0.9 gives for a text we wrote
    return "".join("_x%04X_" % ord(c) if forbidden(c) else c for c in text)

def as_text(v, kind):
    return bytes(v).hex() if kind == "blob" else v   # bytes as hexadecimal digits

def expected(v, kind):
    if v is None or (kind in ("text", "memo", "blob") and len(v) == 0):
        return None
    if kind == "int":
        return v if abs(v) <= 2**53 else str(v)
    if kind == "float":
        return float(v)
    if kind == "decimal":
        text = str(v) if not isinstance(v, float) else repr(v)
        digits = "".join(ch for ch in text if ch.isdigit()).lstrip("0")
        if "." in text:
            digits = digits.rstrip("0")
        d = decimal.Decimal(text)
        return float(d) if len(digits) <= 15 else d
    if kind == "bool":
        return "true" if v else "false"
    if kind == "date":
        return datetime.datetime.fromisoformat(v)
    if kind == "time":
        return datetime.time.fromisoformat(v)
    if kind == "datetime":
        return datetime.datetime.fromisoformat(v.replace("T", " "))
    return escaped(as_text(v, kind))

ws = openpyxl.load_workbook(book).worksheets[0]
got = [list(r) for r in ws.iter_rows(values_only=True)]
problems = []
if got[0] != [wf.reported_name(c) for c, _ in columns]:
    problems.append("captions: %r" % (got[0],))
if len(got) - 1 != len(rows):
    problems.append("rows: got %d, want %d" % (len(got) - 1, len(rows)))
for r, (g, s) in enumerate(zip(got[1:], rows)):
    for c, (gv, sv, (name, kind)) in enumerate(zip(g, s, columns)):
        want = expected(sv, kind)
        if isinstance(want, decimal.Decimal):
            ok = isinstance(gv, str) and decimal.Decimal(gv) == want
        elif isinstance(want, float):
            ok = isinstance(gv, float) and gv == want or isinstance(gv, int) and gv == want
        else:
            ok = gv == want and type(gv) == type(want)
        if not ok:
            problems.append("row %d %s: got %r, want %r" % (r + 1, name, gv, want))

# The package's own XML, with the escapes of the format undone.
z = zipfile.ZipFile(book)
if z.testzip() is not None:
    problems.append("zip entry damaged: %s" % z.testzip())
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
def unescape(t):
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), t)
strings = [unescape("".join(si.itertext()))
           for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns)]
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
for row in sheet.find("m:sheetData", ns).findall("m:row", ns)[1:]:
    r = int(row.get("r")) - 2
    for cell in row.findall("m:c", ns):
        col = ord(cell.get("r")[0]) - ord("A")
        name, kind = columns[col]
        if kind not in ("text", "memo", "blob") or cell.get("t") != "s":
            continue
        text = strings[int(cell.find("m:v", ns).text)]
        if text != as_text(rows[r][col], kind):
            problems.append("xml row %d %s: %r" % (r + 1, name, text[:80]))
print("\n".join(problems[:20]))
)";

} // namespace

// Three objects go through one export run. CheckScript then compares each workbook with its source
// table, and LibreOffice gives a second opinion on "types", the table with the mixed column kinds.
TEST_F(XlsxExportTest, FixtureReadsBackCellByCell)
{
    auto project = NewProject();
    const auto &fx = WriterFixture::Get();
    // "types" has to be a query so that its long row can be left out; the other two objects export
    // whole tables.
    fx.AddQuery(project.get(), QStringLiteral("types"), QStringLiteral("types.xlsx"),
                QString::fromLatin1(AllButTheLongText));
    fx.AddTable(project.get(), QStringLiteral("order lines"), QStringLiteral("order lines.xlsx"));
    fx.AddTable(project.get(), QStringLiteral("doubles"), QStringLiteral("doubles.xlsx"));
    const testsupport::ExportRun run = fx.Export(project.get());
    // Fatal, because the checks below would only report missing files if the export had failed.
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

    // The last field is a Python expression that CheckScript evaluates for each source row, with
    // the columns in a dict named row. For "types" it must select the same rows as
    // AllButTheLongText; "True" keeps every row.
    const struct
    {
        const char *file, *table, *where;
    } checks[] = {{"types.xlsx", "types", "row['id'] != 6"},
                  {"order lines.xlsx", "order lines", "True"},
                  {"doubles.xlsx", "doubles", "True"}};
    for (const auto &c : checks) {
        // CheckScript unpacks four arguments and three are given here, as Python() puts the
        // database first. The script expects a number only where a double is exact enough: the
        // integer 9007199254740992 (2**53) must be numeric and 9007199254740993 must be text. For
        // decimals the border is 15 significant digits, so 1500.00 counts as two digits and is a
        // number, while 0.1234567890123456 counts as 16 and is text.
        const testsupport::ProcessResult r = fx.Python(
            QString::fromLatin1(CheckScript),
            {Out(QLatin1String(c.file)), QLatin1String(c.table), QLatin1String(c.where)});
        // Differences are printed and leave the exit code at 0, so this line catches a script that
        // broke off and the next one a wrong value. Both are needed.
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // print() ends even an empty list of problems with a newline, hence trimmed().
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), QString()) << c.file;
    }
    EXPECT_EQ(m_folder.TempEntries(), QStringList());

    // LibreOffice converts the workbook with the same values (cell content, not as shown).
    const QString csvDir = m_folder.Path(QStringLiteral("csv"));
    // The profile folder inside the test's own folder keeps LibreOffice apart from the user's
    // settings and from an instance already running. The compare script opens the result as UTF-8
    // and splits it at commas, so the filter options have to keep producing that form.
    const testsupport::ProcessResult lo = testsupport::Run(
        QStringLiteral("soffice"),
        {QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("-env:UserInstallation=file://") + m_folder.Path(QStringLiteral("lo")),
         QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false"),
         QStringLiteral("--outdir"), csvDir, Out(QStringLiteral("types.xlsx"))});
    ASSERT_EQ(lo.ExitCode, 0) << lo.Err.toStdString();
    // Works on the CSV text, so each kind needs its own reading. A time arrives on the 12-hour
    // clock, so "01:05:09 PM" must equal 13:05:09. A decimal passes when it is equal exactly or as
    // a double, because short decimals are stored as doubles. A blob is compared as hexadecimal
    // digits, bytes 01 AB as "01ab".
    static const char *const compare = R"(
import csv, datetime, decimal, sys
import writerfixture as wf
db, path = sys.argv[1:3]
columns, rows = wf.source(db, "types")
rows = [r for r in rows if r[0] != 6]
with open(path, newline="", encoding="utf-8") as f:
    got = list(csv.reader(f))[1:]
def same(g, v, kind):
    if v is None or (kind in ("text", "memo", "blob") and len(v) == 0):
        return g == ""
    if kind in ("int", "float"):
        try:
            return float(g) == float(v) or (abs(int(v)) > 2**53 and g == str(v))
        except ValueError:
            return False
    if kind == "decimal":
        return decimal.Decimal(g) == decimal.Decimal(str(v)) or float(g) == float(v)
    if kind == "bool":
        return g == ("true" if v else "false")
    if kind == "date":
        return g == v
    if kind == "time":
        shown = datetime.datetime.strptime(g, "%I:%M:%S %p").time()
        return shown == datetime.time.fromisoformat(v)
    if kind == "datetime":
        return g == v
    text = bytes(v).hex() if kind == "blob" else v
    # A spreadsheet cell keeps a line break as a line feed.
    return g == text.replace("\r\n", "\n").replace("\r", "\n")
bad = []
for r, (g, s) in enumerate(zip(got, rows)):
    for c, (gv, sv, (name, kind)) in enumerate(zip(g, s, columns)):
        if not same(gv, sv, kind):
            short = sv[:60] if isinstance(sv, (str, bytes)) else sv
            bad.append("row %d %s: %r vs %r" % (r + 1, name, gv[:60], short))
if len(got) != len(rows):
    bad.append("rows %d vs %d" % (len(got), len(rows)))
print("\n".join(bad[:20]))
)";
    // LibreOffice names its output after the workbook, so types.xlsx becomes types.csv. The
    // database argument is again added by Python().
    const testsupport::ProcessResult cmp = fx.Python(
        QString::fromLatin1(compare), {csvDir + QStringLiteral("/types.csv")});
    EXPECT_EQ(cmp.ExitCode, 0) << cmp.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(cmp.Out).trimmed(), QString());
}

// PostgreSQL hands a negative zero over as one (SQLite keeps none in a table): the cell keeps
// its sign in the shortest exact text, as the text and XML formats write it.
TEST_F(XlsxExportTest, ANegativeZeroFromPostgreSQLKeepsItsSign)
{
    const testsupport::TestServer &server = testsupport::PostgresServer();
    TW_REQUIRE_SERVER(server);
    // The data source name registered here must be the one given to DBName below, as that is how
    // the project reaches the server.
    testsupport::AddOdbcDataSource(
        QStringLiteral("tw_xlsx_pg"), server.DriverName,
        {QStringLiteral("Servername=127.0.0.1"), QStringLiteral("Port=") + QString::number(server.Port),
         QStringLiteral("Database=") + server.Database});
    auto project = NewProject();
    project->DatabaseConnection()->DBName = QStringLiteral("tw_xlsx_pg");
    project->DatabaseConnection()->Login = server.User;
    project->DatabaseConnection()->Password = server.Password;
    const auto &fx = WriterFixture::Get();
    // The zero is cast from the text '-0', because an integer -0 is plain 0 and would have lost
    // the sign before the cast. The plain zero and -2.5 show that the sign appears only where it
    // belongs.
    fx.AddQuery(project.get(), QStringLiteral("zeros"), QStringLiteral("zeros.xlsx"),
                QStringLiteral("select '-0'::float8 as n, '0'::float8 as p, '-2.5'::float8 as f"));
    const testsupport::ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

    // No source table is compared, so this is the plain RunPython and argv[1] is the workbook.
    // Index 1 is the data row, after the captions.
    const testsupport::ProcessResult r = testsupport::RunPython(QStringLiteral(R"(
import sys, zipfile
import xml.etree.ElementTree as ET
import openpyxl
book = sys.argv[1]
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
sheet = ET.fromstring(zipfile.ZipFile(book).read("xl/worksheets/sheet1.xml"))
row = sheet.find("m:sheetData", ns).findall("m:row", ns)[1]
print(" ".join(c.find("m:v", ns).text for c in row.findall("m:c", ns)))
print(list(openpyxl.load_workbook(book).worksheets[0].iter_rows(values_only=True))[1])
)"),
                                                                 {Out(QStringLiteral("zeros.xlsx"))});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The sign can only be checked in the raw value text: openpyxl turns "-0" into the integer 0,
    // as the second line shows, so a test through openpyxl alone would pass with the sign lost.
    EXPECT_EQ(QString::fromUtf8(r.Out), QStringLiteral("-0 0 -2.5\n(0, 0, -2.5)\n"));
}

// Two objects in one run: the failed one must leave nothing behind, and the other must still get
// its file.
TEST_F(XlsxExportTest, TextTooLongForACellFailsTheObjectOnly)
{
    auto project = NewProject();
    const auto &fx = WriterFixture::Get();
    // The whole table, including the row that AllButTheLongText leaves out.
    fx.AddTable(project.get(), QStringLiteral("types"), QStringLiteral("all types.xlsx"));
    fx.AddTable(project.get(), QStringLiteral("order lines"), QStringLiteral("lines.xlsx"));
    const testsupport::ExportRun run = fx.Export(project.get());
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();   // some objects failed
    EXPECT_TRUE(run.Log.contains(QLatin1String("String too large!"))) << run.Log.toStdString();
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("all types.xlsx"))));
    EXPECT_TRUE(QFile::exists(Out(QStringLiteral("lines.xlsx"))));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

// Starts the console program itself and not through fx.Export, because the file size limit that
// imitates a full disk has to be set in the child process alone.
TEST_F(XlsxExportTest, FullDiskFailsTheObjectAndLeavesNoFile)
{
    auto project = NewProject();
    const auto &fx = WriterFixture::Get();
    fx.AddQuery(project.get(), QStringLiteral("many"), QStringLiteral("many.xlsx"),
                QStringLiteral("select * from big where id <= 20000"));
    // The project and the log lie beside "out" and not in it, so that folder can be required to be
    // empty at the end.
    const QString file = m_folder.Path(QStringLiteral("full.xml"));
    project->SaveToFile(file);
    const QString log = m_folder.Path(QStringLiteral("full.log"));
    // Files may not grow beyond 256 KiB: the sheet of 20,000 rows cannot be written.
    QProcess capp;
    // Runs in the child between fork and exec, and both settings survive the exec. The default
    // action of SIGXFSZ would kill the process at the limit; with the signal ignored, the write
    // fails with EFBIG and the program can report it.
    capp.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 262,144 bytes. The limit holds for each file separately,
        // not for their sum.
        const rlimit limit{rlim_t(256 * 1024), rlim_t(256 * 1024)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.setProcessChannelMode(QProcess::MergedChannels);
    capp.start(WriterFixture::ConsoleProgram(), {file, QStringLiteral("-log=") + log});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString out = QString::fromUtf8(capp.readAll());
    // A process ended by a signal has no meaningful exit code, so a normal exit is checked first.
    EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(capp.exitCode(), 2) << out.toStdString();
    // The system's text for EFBIG, which shows that the run failed at the limit and not for
    // another reason.
    EXPECT_TRUE(out.contains(QLatin1String("File too large"))) << out.toStdString();
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("many.xlsx"))));
    // Listing the folder also finds a partial file left under another name.
    EXPECT_EQ(QDir(m_folder.Path(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

// A sheet holds 1,048,576 rows, its caption included: an object that needs more fails naming
// the limit and the settings that split it, and leaves no file. Split into files of 1,000,000
// records, every row is in one part exactly once, and each sheet's dimension is its range.
TEST_F(XlsxExportTest, ASheetHoldsAtMostItsRowsAndSplitFilesHoldEveryRowOnce)
{
    const auto &fx = WriterFixture::Get();
    auto project = NewProject();
    AddSheetLimitObjects(project.get(), QStringLiteral("xlsx"));
    const testsupport::ExportRun run = fx.Export(project.get());
    // The code is 2 although the split object succeeds, since one failed object is enough.
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Log.contains(SheetLimitFailure(Out(QStringLiteral("over.xlsx")))))
        << run.Log.toStdString();
    // QDir sorts by name, so the order is fixed, and the exact list also proves that over.xlsx is
    // absent.
    EXPECT_EQ(QDir(m_folder.Path(QStringLiteral("out"))).entryList(QDir::Files),
              QStringList({QStringLiteral("split0.xlsx"), QStringLiteral("split1.xlsx")}));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
    // The raw string needs the py delimiter because the dimension pattern contains a parenthesis
    // followed by a quote, which would end a plain one. The paths must be passed in part order, as
    // the values are joined and compared with 1 to 1,048,577. With 1,000,000 records in the first
    // part, its dimension is A1:A1000001, and the remaining 48,577 give A1:A48578.
    const testsupport::ProcessResult check = fx.Python(QStringLiteral(R"py(
import sys, zipfile, re, openpyxl
seen, out = [], []
for path in sys.argv[2:]:
    ws = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    values = [r[0] for r in ws.iter_rows(values_only=True)]
    if values[0] != "i":
        out.append("%s: caption %r" % (path, values[0]))
    seen += [int(v) for v in values[1:]]   # the query's column comes as text
    sheet = zipfile.ZipFile(path).open("xl/worksheets/sheet1.xml").read(400).decode()
    ref = re.search(r'<dimension ref="([^"]*)"', sheet).group(1)
    if ref != "A1:A%d" % len(values):
        out.append("%s: dimension %s for %d rows" % (path, ref, len(values)))
if seen != list(range(1, 1048578)):
    out.append("rows: %d, first %r, last %r" % (len(seen), seen[:2], seen[-2:]))
print("\n".join(out))
)py"),
                                                       {Out(QStringLiteral("split0.xlsx")),
                                                        Out(QStringLiteral("split1.xlsx"))});
    EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
    EXPECT_EQ(check.Out.trimmed().toStdString(), "");
}
