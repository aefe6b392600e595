// XLS exports through the console program: the writer fixture's types and a table of decimals
// and old dates under "General" and under number formats, read back by xlrd and, in one
// LibreOffice start, converted to CSV; the bundled demo; the sheet's row and column limits,
// split files, sheet names and a save that hits a file-size limit.

#include "core/project/ProjectClasses.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/WriterFixture.h"
#include "writers/xls/ExcelDataWriter.h"
#include "writers/xls/XLSFormats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using testsupport::ExportRun;
using testsupport::WriterFixture;

namespace {

// Decimals of 18 and 30 digits (stored as text, so every digit is kept), dates before 1900, a
// date-time at midnight; and tables of 65,536, 65,537 and 70,000 rows.
const char *const kExtraScript = R"(
CREATE TABLE extra (id integer PRIMARY KEY, d18 decimal text(18,4), d30 decimal text(30,10),
                    day date, stamp timestamp);
INSERT INTO extra VALUES (1, '12345678901234.5678', '12345678901234567890.1234567891',
                          '1899-12-31', '1850-06-01 10:00:00');
INSERT INTO extra VALUES (2, '-0.0001', '0.5', '1900-03-01', '2024-05-06 00:00:00');
INSERT INTO extra VALUES (3, '1234.5', '-99.25', '2100-12-31', '1900-03-01 23:59:59');
INSERT INTO extra (id) VALUES (4);
CREATE TABLE old (id integer PRIMARY KEY, stamp timestamp);
INSERT INTO old VALUES (1, '1600-03-01 06:07:08.009'), (2, '1899-12-31 23:59:59.5'),
                       (3, '1600-03-01 00:00:00');
CREATE TABLE n65536 (n integer);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 65536)
INSERT INTO n65536 SELECT i FROM r;
CREATE TABLE n65537 (n integer);
INSERT INTO n65537 SELECT n FROM n65536;
INSERT INTO n65537 VALUES (65537);
CREATE TABLE n70000 (n integer);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 70000)
INSERT INTO n70000 SELECT i FROM r;
)";

// Compares a workbook (read by xlrd) or LibreOffice's CSV of it with the source table, value
// by value. argv: database, table, file, "xls" or "csv", "general" or "formats".
const char *const kCompare = R"(
import csv, datetime, decimal, sys, xlrd, writerfixture as wf
db, table, path, reader, mode = sys.argv[2:7]   # argv[1]: the fixture's database
columns, rows = wf.source(db, table)
formats = mode == 'formats'
def significant(t):
    digits = t.lstrip('-').replace('.', '').strip('0')
    return len(digits)
def want(v, kind):
    """(type, value): the cell the writer should make of a stored value."""
    if v is None:
        return ('blank', '')
    if kind == 'int':
        return ('number', v) if abs(v) <= 2 ** 53 else ('text', str(v))
    if kind == 'decimal':
        t = wf.decimal_text(v)
        return ('number', float(t)) if significant(t) <= 15 else ('text', t)
    if kind == 'float':
        return ('number', v)
    if kind == 'bool':
        return ('bool', bool(v))
    if kind in ('blob',):
        return ('text', 'ERROR')
    if kind in ('date', 'time', 'datetime'):
        when = datetime.datetime.fromisoformat(('1899-12-30 ' if kind == 'time' else '') + v)
        old = kind != 'time' and when.year < 1900
        if formats and not old:
            return ('date', when)
        text = v[:10] if kind == 'date' else v
        if kind == 'datetime' and v.endswith('00:00:00'):
            text = v[:10]
        return ('text', text)
    if len(v) > 65535:
        return ('text', 'ERROR')
    return ('text', v)
out = []
if reader == 'xls':
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    if sheet.nrows != len(rows) + 1:
        out.append('rows: %d' % sheet.nrows)
    names = [wf.reported_name(n) for n, _ in columns]
    if [sheet.cell_value(0, c) for c in range(len(columns))] != names:
        out.append('captions %r' % sheet.row_values(0))
    types = {xlrd.XL_CELL_TEXT: 'text', xlrd.XL_CELL_NUMBER: 'number', xlrd.XL_CELL_DATE: 'date',
             xlrd.XL_CELL_BOOLEAN: 'bool', xlrd.XL_CELL_BLANK: 'blank'}
    for r, row in enumerate(rows):
        for c, (v, (name, kind)) in enumerate(zip(row, columns)):
            cell = sheet.cell(r + 1, c)
            got_type = types.get(cell.ctype, cell.ctype)
            got = cell.value
            if got_type == 'date':
                t = xlrd.xldate_as_tuple(got, book.datemode)
                # A time of day alone reads as year 0: its day is 30 December 1899.
                got = datetime.datetime(*((1899, 12, 30) + t[3:] if t[0] == 0 else t))
            elif got_type == 'bool':
                got = bool(got)
            wt, wv = want(v, kind)
            if (got_type, got) != (wt, wv):
                out.append('%s row %d %s: got %s %r, want %s %r' % (
                    table, r + 1, name, got_type, str(got)[:60], wt, str(wv)[:60]))
else:
    with open(path, encoding='utf-8', newline='') as f:
        lines = list(csv.reader(f))
    for r, row in enumerate(rows):
        for c, (v, (name, kind)) in enumerate(zip(row, columns)):
            got = lines[r + 1][c] if c < len(lines[r + 1]) else ''
            wt, wv = want(v, kind)
            if wt == 'number' and formats and kind == 'float':
                # Shown in the format "0.00".
                ok = '.' in got and len(got.split('.')[1]) == 2 and \
                    abs(float(got) - wv) <= max(0.005, 1e-9 * abs(wv))
            elif wt == 'number':
                ok = abs(float(got) - float(wv)) <= 1e-9 * max(1.0, abs(float(wv)))
            elif wt == 'bool':
                ok = got == ('1' if wv else '0')   # LibreOffice writes booleans as 1 and 0
            elif wt == 'date':
                ok = got == (str(wv.time()) if kind == 'time' else
                             str(wv.date()) if kind == 'date' else str(wv))
            else:
                # A spreadsheet cell shows line breaks as LF.
                ok = got == wv.replace('\r\n', '\n')
            if not ok:
                out.append('%s row %d %s: got %r, want %s %r' % (table, r + 1, name, got[:60],
                                                                 wt, str(wv)[:60]))
print('\n'.join(out[:20]))
)";

// Two lifetimes meet here: the extra database is built once for the whole suite and only read
// afterwards, while every test gets an output directory of its own. A test usually takes a project
// from Project(), gives it objects with Add(), runs the console program through the fixture's
// Export() and then examines the files under Out().
class XlsExportTest : public ::testing::Test
{
protected:
    // Python's sqlite3 module builds the extra database from kExtraScript, and the file is then
    // registered as an ODBC data source. The name tw_xls_extra must stay the one that
    // Project(true) puts into DBName, as nothing else links the two.
    static void SetUpTestSuite()
    {
        const WriterFixture &fx = WriterFixture::Get();
        s_dir = new QTemporaryDir;
        s_extra = s_dir->filePath(QStringLiteral("extra.db"));
        // The fixture's own database takes argv[1], as kCompare notes too, so the path and the
        // script passed here arrive as argv[2] and argv[3].
        const auto r = fx.Python(QStringLiteral("import sqlite3,sys\n"
                                                "c=sqlite3.connect(sys.argv[2]);"
                                                " c.executescript(sys.argv[3]); c.commit()\n"),
                                 {s_extra, QString::fromLatin1(kExtraScript)});
        // A failed assertion returns from this function at once, so the data source is not
        // registered for a database that was not built.
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        testsupport::AddOdbcDataSource(QStringLiteral("tw_xls_extra"), QStringLiteral("SQLite3"),
                                       {QStringLiteral("Database=") + s_extra});
    }
    // Deleting a QTemporaryDir removes its directory too, so extra.db goes only after the last
    // test has run.
    static void TearDownTestSuite() { delete s_dir; }

    // A new directory for each test keeps the checks that a file does not exist from seeing
    // workbooks of another test.
    void SetUp() override { m_out = std::make_unique<QTemporaryDir>(); }

    QString Out(const QString &name) const { return m_out->filePath(name); }

    /// A project over the fixture (or, with \a extra, over the extra tables).
    std::unique_ptr<TProjectInfo> Project(bool extra = false) const
    {
        // The output directory passed here is the one Out() builds its paths from, so an object's
        // bare file name can be looked up with Out() after the export.
        auto project = WriterFixture::Get().NewProject(QStringLiteral("MS Excel"), m_out->path());
        // Only the data source name changes; the rest of the connection stays as NewProject set
        // it.
        if (extra)
            project->DatabaseConnection()->DBName = QStringLiteral("tw_xls_extra");
        // Captions are on by default here because kCompare expects one row more than the table has
        // and reads the column names from row 0. Tests that count bare records switch them off
        // afterwards.
        Options(project.get())->CaptionProp()->SetWriteCaptions(true);
        return project;
    }
    static TExcelWriterProperties *Options(TProjectInfo *project)
    {
        // The cast is unchecked, so it holds only for a project whose export type is "MS Excel"
        // and whose options were created for that type.
        return static_cast<TExcelWriterProperties *>(project->ExportOptions());
    }
    // The file name is relative to the project's export directory, and the sheet name travels in
    // DestTableName. The object is returned so that a test can set more on it, as the split test
    // does with RecordsPerFile.
    static TExportedObjectInfo *Add(TProjectInfo *project, const QString &table,
                                    const QString &file, const QString &sheet)
    {
        TExportedObjectInfo *object = WriterFixture::Get().AddTable(project, table, file);
        object->DestTableName = sheet;
        return object;
    }
    /// Rows of the first sheet of \a file, and its first column as integers.
    static QList<int> FirstColumn(const QString &file)
    {
        // xlrd returns numeric cells as floats, so everything else prints as T and becomes -1
        // below. A caption followed by the records 1 and 2 gives "T 1 2" and then {-1, 1, 2}. The
        // marker cannot be mistaken for a record in the tables read this way, whose first columns
        // count up from 1.
        const auto r = testsupport::RunPython(QStringLiteral(
            "import sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
            "print(' '.join(str(int(v)) if isinstance(v, float) else 'T'\n"
            "               for v in s.col_values(0)))\n"),
                                              {file});
        // The function returns a value, and GoogleTest's ASSERT macros work only in void
        // functions, so a failure is recorded here and the run goes on.
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        QList<int> values;
        for (const QByteArray &v : r.Out.trimmed().split(' '))
            values << (v == "T" ? -1 : v.toInt());
        return values;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a test object; the suite
    // owns the directory through this plain pointer.
    static QTemporaryDir *s_dir;
    static QString s_extra;
    std::unique_ptr<QTemporaryDir> m_out;
};

QTemporaryDir *XlsExportTest::s_dir = nullptr;
QString XlsExportTest::s_extra;

} // namespace

// The one LibreOffice start of this program converts every workbook of this test to CSV.
TEST_F(XlsExportTest, EveryValueReadsBackUnderGeneralAndNumberFormats)
{
    const WriterFixture &fx = WriterFixture::Get();
    struct Run
    {
        const char *mode;
        bool extra;
        const char *table;
    };
    // Both loops walk this list, and table and mode together form the file name, such as
    // types-general.xls. A pair that appeared twice would overwrite its own workbook.
    const Run runs[] = {{"general", false, "types"}, {"formats", false, "types"},
                        {"general", true, "extra"}, {"formats", true, "extra"},
                        {"general", false, "doubles"}};
    QStringList files;
    for (const Run &run : runs) {
        // Each run starts from a new project, so the formats set for one run cannot carry over to
        // a "general" run.
        auto project = Project(run.extra);
        if (QLatin1String(run.mode) == QLatin1String("formats")) {
            TExcelDataFormats *formats = Options(project.get())->ExcelFormats();
            // These formats are tied to kCompare. ISO dates and times match what Python's str()
            // gives for the expected values in the CSV, and "0.00" is why the script demands
            // exactly two decimals for floats in "formats" mode. Changing one side needs the other
            // changed as well.
            formats->DateFormat = QStringLiteral("yyyy-mm-dd");
            formats->TimeFormat = QStringLiteral("hh:mm:ss");
            formats->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
            formats->IntegerFormat = QStringLiteral("0");
            formats->FloatFormat = QStringLiteral("0.00");
        }
        // Bold is set so that the layout check further down has something to find: it expects
        // weight 700 in the font of the first caption cell.
        Options(project.get())->CaptionFont()->FontStyle = TFont::fsBold;
        const QString file = QStringLiteral("%1-%2.xls").arg(run.table, run.mode);
        Add(project.get(), QString::fromLatin1(run.table), file, QStringLiteral("Values"));
        const ExportRun result = fx.Export(project.get());
        ASSERT_EQ(result.ExitCode, 0) << result.Output.toStdString();
        files << Out(file);
        // The arguments follow the order kCompare unpacks: database, table, file, reader, mode.
        // With "xls" the script checks the type and value of each stored cell, which the later CSV
        // pass cannot tell apart, as it sees only text.
        const auto check = fx.Python(QString::fromLatin1(kCompare),
                                     {run.extra ? s_extra : fx.DatabaseFile(),
                                      QString::fromLatin1(run.table), Out(file), "xls",
                                      QString::fromLatin1(run.mode)});
        // Differences do not change the script's exit code; it prints up to 20 of them. A nonzero
        // code therefore means that the script itself broke, and empty output means that every
        // value matched.
        ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "") << file.toStdString();
    }

    // Captions in the caption font, custom formats from 164, widths from the display sizes.
    const auto layout = fx.Python(QStringLiteral(R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[2], formatting_info=True)
sheet = book.sheet_by_index(0)
caption = book.font_list[book.xf_list[sheet.cell_xf_index(0, 0)].font_index]
custom = sorted(k for k in book.format_map if k >= 164)
print(caption.name, caption.weight, [book.format_map[k].format_str for k in custom],
      [sheet.colinfo_map[c].width for c in range(16)])
)"), {Out(QStringLiteral("types-formats.xls"))});
    ASSERT_EQ(layout.ExitCode, 0) << layout.Err.toStdString();
    // Widths are the columns' display sizes in characters, at most 255.
    QStringList widths;
    // One size for each of the 16 columns the script prints, in column order. The expected widths
    // go through the writer's own ColumnWidthToBiff, so this checks which size each column
    // received, not the conversion formula.
    for (int size : {10, 10, 20, 6, 38, 10, 54, 10, 8, 32, 1, 200, 255, 255, 40, 255})
        widths << QString::number(Xls::ColumnWidthToBiff(size));
    // The expected string copies Python's print: name, weight, then two lists with ", " between
    // items. The custom formats are sorted by their number, so the order date, time, date-time
    // also pins the order in which the writer numbers them.
    EXPECT_EQ(layout.Out.trimmed(),
              QStringLiteral("MS Sans Serif 700 ['yyyy-mm-dd', 'hh:mm:ss', "
                             "'yyyy-mm-dd hh:mm:ss'] [")
                  + widths.join(QStringLiteral(", ")) + QLatin1Char(']'))
        << "\"0\" and \"0.00\" are built-in formats";

    const QString csv = Out(QStringLiteral("csv"));
    // All workbooks go into one call, as each LibreOffice start is slow. The script reads the
    // result as UTF-8 with the csv module's default comma and double quote, so the filter options
    // have to keep producing that.
    const testsupport::ProcessResult conversion = testsupport::ConvertWithLibreOffice(
        files, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), csv);
    ASSERT_EQ(conversion.ExitCode, 0) << conversion.Err.toStdString();
    // The second pass compares what a spreadsheet program shows. A converted file keeps the base
    // name of its workbook, so types-formats.xls is looked up as types-formats.csv.
    for (const Run &run : runs) {
        const QString name = QStringLiteral("%1-%2.csv").arg(run.table, run.mode);
        const auto check = fx.Python(QString::fromLatin1(kCompare),
                                     {run.extra ? s_extra : fx.DatabaseFile(),
                                      QString::fromLatin1(run.table), csv + '/' + name, "csv",
                                      QString::fromLatin1(run.mode)});
        ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "") << name.toStdString();
    }
}

// A date-time before 1900 has no day number: its text is the one its number format shows,
// with the fraction of a second the format asks for; under "General" the short date and the
// long time (the time left out at midnight).
TEST_F(XlsExportTest, DateTimesBefore1900ShowTheirFormatsFraction)
{
    // The rows show that a fraction is cut or padded to the places asked for: .009 becomes .0 with
    // one place, and .5 becomes .500 with three. With no places, 23:59:59.5 stays 23:59:59 and
    // does not round up into 1900.
    const struct
    {
        const char *Format;
        const char *Texts;   ///< xlrd's values of the three rows
    } cases[] = {
        {"yyyy-mm-dd hh:mm:ss.000",
         "'1600-03-01 06:07:08.009'|'1899-12-31 23:59:59.500'|'1600-03-01 00:00:00.000'"},
        {"d mmm yyyy h:mm:ss.0 AM/PM",
         "'1 Mar 1600 6:07:08.0 AM'|'31 Dec 1899 11:59:59.5 PM'|'1 Mar 1600 12:00:00.0 AM'"},
        {"", "'1600-03-01 06:07:08'|'1899-12-31 23:59:59'|'1600-03-01'"},
    };
    // The loop variable must stay a reference: the file name below uses its distance from the
    // start of the array, which a copy would not have.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format);
        auto project = Project(true);
        Options(project.get())->ExcelFormats()->DateTimeFormat = QLatin1String(c.Format);
        // The files are numbered 0 to 2 because a format cannot serve as a name; "AM/PM" alone
        // contains a path separator.
        const QString file = QStringLiteral("old-%1.xls").arg(&c - cases);
        Add(project.get(), QStringLiteral("old"), file, QStringLiteral("Old"));
        const ExportRun run = WriterFixture::Get().Export(project.get());
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        // The slice drops the caption, and repr adds the quotes seen in the expected texts, so a
        // cell that came back as a number would print without them and fail.
        const auto r = testsupport::RunPython(QStringLiteral(
            "import sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
            "print('|'.join(repr(v) for v in s.col_values(1)[1:]))\n"),
                                              {Out(file)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(r.Out.trimmed().toStdString(), c.Texts);
    }
}

TEST_F(XlsExportTest, TheBundledDemoExports)
{
    const QString demo = testsupport::SourceDir() + QStringLiteral("/demo/");
    QFile sql(demo + QStringLiteral("demo.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    const QString db = Out(QStringLiteral("demo.db"));
    // The database path lies in this test's new directory, so the demo's SQL always fills an empty
    // database.
    const auto made = testsupport::Run(QStringLiteral("sqlite3"), {db}, 60000, sql.readAll());
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    testsupport::AddOdbcDataSource(QStringLiteral("tw_xls_demo"), QStringLiteral("SQLite3"),
                                   {QStringLiteral("Database=") + db});

    TProjectInfo project;
    project.LoadFromFile(demo + QStringLiteral("demo-project.xml"));
    // The demo project brings its own connection and export format; both are replaced here so that
    // it reads the database just built and writes workbooks.
    project.DatabaseConnection()->ConnectionType = QStringLiteral("ODBC");
    project.DatabaseConnection()->DBName = QStringLiteral("tw_xls_demo");
    project.ExportType = QStringLiteral("MS Excel");
    // This has to come after ExportType is set and before Options() is called, because the cast
    // there relies on options made for the Excel format.
    project.RecreateExportOptions();
    Options(&project)->CaptionProp()->SetWriteCaptions(true);
    project.ExportDir = m_out->path();
    QStringList tables;
    // File and sheet are both named after the object, which lets the script find and check each
    // workbook from the name alone.
    for (int i = 0; i < project.ExportTables()->Count(); ++i) {
        TExportedObjectInfo *object = project.ExportTables()->GetItem(i);
        object->FileName = object->TableName + QStringLiteral(".xls");
        object->DestTableName = object->TableName;
        tables << object->TableName;
    }
    // The date given for "since" must equal the one in the script's count for orders_since, or the
    // two row counts would differ.
    const ExportRun run =
        WriterFixture::Get().Export(&project, {QStringLiteral("-since=2024-01-01")});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // Each workbook holds its object's rows in a sheet of the object's name.
    const auto check = testsupport::RunPython(QStringLiteral(R"(
import sqlite3, sys, xlrd
db, folder = sys.argv[1], sys.argv[2]
con = sqlite3.connect(db)
for name in sys.argv[3:]:
    sheet = xlrd.open_workbook('%s/%s.xls' % (folder, name)).sheet_by_index(0)
    if name == 'orders_since':
        rows = con.execute("select count(*) from orders"
                           " where ordered_at >= '2024-01-01'").fetchone()[0]
    else:
        rows = con.execute('select count(*) from "%s"' % name).fetchone()[0]
    if sheet.name != name or sheet.nrows != rows + 1:
        print(name, sheet.name, sheet.nrows, rows + 1)
)"), QStringList{db, m_out->path()} + tables);
    // The script prints a line only for a workbook with a wrong sheet name or row count; the one
    // row added to the count is the caption.
    ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
    EXPECT_EQ(check.Out.trimmed().toStdString(), "");
}

TEST_F(XlsExportTest, ASheetHoldsAtMost65536Rows)
{
    struct Case
    {
        const char *table;
        bool captions;
        // Exit code expected from the console program.
        int result;
        QList<int> firstAndLast;   // of the first column; -1 for the caption
    };
    // The caption counts towards the limit. 65,536 records fit exactly without one; with a caption
    // the last record would land on row 65,537, the same row that the extra record of n65537
    // needs. That is why both failing cases expect the same message.
    const Case cases[] = {
        {"n65536", false, 0, {1, 65536}},
        {"n65537", false, 2, {}},    // fails: no workbook is left
        {"n65536", true, 2, {}},
    };
    for (const Case &c : cases) {
        auto project = Project(true);
        Options(project.get())->CaptionProp()->SetWriteCaptions(c.captions);
        // The captions flag is part of the name because n65536 runs twice: the workbook of the
        // successful run would otherwise still be there when the failing run checks that none
        // exists.
        const QString file = QStringLiteral("%1-%2.xls").arg(c.table).arg(c.captions);
        Add(project.get(), QString::fromLatin1(c.table), file, QStringLiteral("Rows"));
        const ExportRun run = WriterFixture::Get().Export(project.get());
        EXPECT_EQ(run.ExitCode, c.result) << run.Output.toStdString();
        if (c.result != 0) {
            // The limit and the settings that split an object are named.
            EXPECT_TRUE(run.Output.contains(QStringLiteral("Invalid row or column number")))
                << run.Output.toStdString();
            EXPECT_TRUE(run.Output.contains(QStringLiteral(
                "row 65537 of sheet 'Rows': a sheet holds at most 65,536 rows; split the object "
                "into files (UseMultipleFiles, RecordsPerFile)")))
                << run.Output.toStdString();
        }
        if (c.firstAndLast.isEmpty()) {
            EXPECT_FALSE(QFile::exists(Out(file))) << file.toStdString();
            continue;
        }
        const QList<int> values = FirstColumn(Out(file));
        // The size is asserted before first() and last() are called, since neither may be used on
        // an empty list.
        ASSERT_EQ(values.size(), 65536) << file.toStdString();
        EXPECT_EQ(QList<int>({values.first(), values.last()}), c.firstAndLast);
    }
}

TEST_F(XlsExportTest, SplitFilesHoldEveryRowOnce)
{
    auto project = Project(true);
    TExportedObjectInfo *object =
        Add(project.get(), QStringLiteral("n70000"), QStringLiteral("split.xls"),
            QStringLiteral("Part"));
    object->UseMultipleFiles = true;
    // 65,000 leaves room for the caption row under the sheet's limit. The 70,000 records then
    // split into 65,000 in split0.xls and 5,000 in split1.xls.
    object->RecordsPerFile = 65000;
    const ExportRun run = WriterFixture::Get().Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    QList<int> all;
    for (const char *name : {"split0.xls", "split1.xls"}) {
        QList<int> values = FirstColumn(Out(QString::fromLatin1(name)));
        ASSERT_FALSE(values.isEmpty()) << name;
        // Taking the caption off leaves only records, so the two lists join into one run from 1 to
        // 70,000.
        EXPECT_EQ(values.takeFirst(), -1) << "each workbook has its caption row";
        all += values;
    }
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("split2.xls"))));
    ASSERT_EQ(all.size(), 70000);
    // Comparing each position with its number catches lost, repeated and reordered records alike.
    // ASSERT stops at the first mismatch, as one lost record would shift all those after it.
    for (int i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], i + 1);
}

// Four objects share one export: three that must fail and, last, one that must succeed. The test
// thus also shows that a failed object does not stop those after it, though the exit code is still
// 2.
TEST_F(XlsExportTest, ObjectsTheSheetCannotTakeFailByName)
{
    auto project = Project(true);
    QStringList columns;
    // arg() replaces both markers with the same number, giving "1 as c1" up to "257 as c257". The
    // xls format allows 256 columns, so this is one too many.
    for (int i = 1; i <= 257; ++i)
        columns << QStringLiteral("%1 as c%1").arg(i);
    TExportedObjectInfo *wide = WriterFixture::Get().AddQuery(
        project.get(), QStringLiteral("wide"), QStringLiteral("wide.xls"),
        QStringLiteral("select ") + columns.join(QStringLiteral(", ")));
    wide->DestTableName = QStringLiteral("Wide");
    // A sheet name may have at most 31 characters, so 40 is over the limit; the slash in the next
    // object's name is a character Excel does not allow there.
    const QString longName(40, QLatin1Char('L'));
    Add(project.get(), QStringLiteral("extra"), QStringLiteral("long.xls"), longName);
    Add(project.get(), QStringLiteral("extra"), QStringLiteral("slash.xls"),
        QStringLiteral("a/b"));
    Add(project.get(), QStringLiteral("extra"), QStringLiteral("sheet1.xls"),
        QStringLiteral("Sheet1"));
    const ExportRun run = WriterFixture::Get().Export(project.get());
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("257 fields"))) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("\"%1\"").arg(longName))) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("\"a/b\""))) << run.Log.toStdString();
    for (const char *name : {"wide.xls", "long.xls", "slash.xls"})
        EXPECT_FALSE(QFile::exists(Out(QString::fromLatin1(name)))) << name;
    // The caption and the four rows of the extra table.
    EXPECT_EQ(FirstColumn(Out(QStringLiteral("sheet1.xls"))).size(), 5);
}

TEST_F(XlsExportTest, ASaveThatHitsAFileSizeLimitLeavesNoFile)
{
    auto project = Project(true);
    Options(project.get())->CaptionProp()->SetWriteCaptions(false);
    Add(project.get(), QStringLiteral("n65536"), QStringLiteral("limited.xls"),
        QStringLiteral("Rows"));
    const QString projectFile = Out(QStringLiteral("limited-project.xml"));
    // The console program is started directly here instead of through Export(), because the limit
    // has to be set inside the child process; the project must therefore be saved to a file first.
    project->SaveToFile(projectFile);
    QProcess capp;
    // The modifier runs in the child after the fork and before the program starts, so the limit
    // does not touch the test process. An ignored signal stays ignored across exec. Without that,
    // SIGXFSZ would by default kill the program at the limit; with it, the write fails with an
    // error the program can report.
    capp.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200000, 200000};   // the workbook needs about 1 MB
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.start(WriterFixture::ConsoleProgram(), {projectFile});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString output =
        QString::fromUtf8(capp.readAllStandardOutput() + capp.readAllStandardError());
    // A normal exit shows that the program handled the failed write itself and was not ended by a
    // signal.
    EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(capp.exitCode(), 2) << output.toStdString();
    // The end of the message is the system's own text for the error EFBIG.
    EXPECT_TRUE(output.contains(QStringLiteral("limited.xls': File too large")))
        << output.toStdString();
    // The limit lets the first 200,000 bytes through, so a partly written workbook must not remain
    // under the final name.
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("limited.xls"))));
}
