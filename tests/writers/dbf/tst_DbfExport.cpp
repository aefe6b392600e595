// DBF exports end to end: tarnwick_capp over an SQLite source in each table version, the
// tables read back by dbfread, by LibreOffice and by the engine's own DBF data set, plus the
// writer's edges (empty results, existing targets, two workers, a full disk).

#include "core/engine/CoreTarnwick.h"
#include "core/project/ProjectClasses.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/WriterFixture.h"
#include "writers/dbf/DBFDataWriter.h"
#include "writers/dbf/Halcn6db.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace exporttest;
using namespace testsupport;

namespace {

// Source tables for the tests. In "kinds", row 1 holds ordinary values, row 2 nothing but its id,
// and row 3 extremes: the lowest 32-bit integer, multi-byte text and a 299-character string for
// "wide" that takes 449 bytes in UTF-8. The "eot" blob has the byte 0x1A in its middle. Columns
// declared "decimal text" get SQLite's TEXT affinity, so their digits stay as typed and never pass
// through a double; "dec" has numeric affinity instead. Each column in "misfits" fits in row 1 and
// overflows its DBF field in row 2.
const char *const Script = R"sql(
create table kinds (id integer primary key, i32 integer, i64 bigint, i16 smallint,
    dec decimal(12,6), f double, d date, t time, ts timestamp, b boolean, s varchar(20),
    wide varchar(300), memo text, bin blob, "Order Date" varchar(8));
insert into kinds values (1, 42, 9007199254740993, -7, '0.000012', 12.5, '2024-01-31',
    '07:05:09', '2024-01-31 07:05:09', 1, 'Plain', 'abc', 'A memo', X'0001FF', 'x');
insert into kinds (id) values (2);
insert into kinds values (3, -2147483648, -9223372036854775807, 32767, '-123456.654321',
    -0.25, '1999-12-31', '23:59:59', '1999-12-31 23:59:59', 0,
    'ÄÖÜ😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀',
    'é' || substr(replace(hex(zeroblob(150)), '00', 'xé'), 1, 298), 'Ελληνικά 中文 🎉',
    X'00FF7F80', '');
create table eot (id integer primary key, bin blob);
insert into eot values (1, X'611A62');
create table emptied (id integer primary key, note text);
create table numbers (id integer primary key, d206 decimal text(20,6),
    d3010 decimal text(30,10), d380 decimal text(38,0), f double);
insert into numbers values (1, '0.000012', '0.0000000001', '12345678901234567890', 3.14159),
    (2, '-1.5', '-123.4567890123', '-1234567890123456789', 5e-324), (3, null, null, null, 12.5);
create table misfits (id integer primary key, d380 decimal text(38,0),
    d4020 decimal text(40,20), d206 decimal text(20,6), f double, g double);
insert into misfits values (1, '1', '0.5', '1', 1.5, 2.5),
    (2, '123456789012345678901', '0.00000000000000000001', '-12345678901234.123456', 1e300,
     1.7976931348623157e308);
)sql";

/// The table "numbers" as written: every field's text (dbfread, raw), its layout and the
/// values python3-dbf reads; prints what differs.
const char *const NumbersCheck = R"py(
import dbf, dbfread, decimal, sys
path = sys.argv[1]
want = [['1', '0.000012', '0.0000000001', '12345678901234567890', '3.1416'],
        ['2', '-1.500000', '-123.4567890123', '-1234567890123456789', '0.0000'],
        ['3', '', '', '', '12.5000']]
t = dbfread.DBF(path, raw=True)
layout = [(f.name, f.type, f.length, f.decimal_count) for f in t.fields]
if layout[1:] != [('D206', 'N', 20, 6), ('D3010', 'N', 20, 10), ('D380', 'N', 20, 0),
                  ('F', 'N', 20, 4)]:
    print('layout', layout)
got = [[v.decode('ascii').strip() for v in r.values()] for r in t]
if got != want:
    print('dbfread', got)
table = dbf.Table(path)
table.open()
for record, w in zip(table, want):
    for value, text in zip(record, w):
        if (value is None) != (text == '') or (value is not None and
                                               decimal.Decimal(str(value)) != decimal.Decimal(text)):
            print('dbf', repr(value), text)
table.close()
)py";

/// Checks a table with dbfread against the SQLite source; prints what differs.
const char *const DbfreadCheck = R"py(
import dbfread, hashlib, sqlite3, sys, decimal
table, db, version = sys.argv[1], sys.argv[2], int(sys.argv[3], 16)
wide = version in (0xF5, 0x83) and sys.argv[4] == 'wide'
t = dbfread.DBF(table, encoding='utf-8', char_decode_errors='surrogateescape',
                ignore_missing_memofile=False)
head = open(table, 'rb').read(1)[0]
if head != version: print('version', hex(head))
fields = [(f.name, f.type, f.length, f.decimal_count) for f in t.fields]
want_fields = [('ID', 'N', 11, 0), ('I32', 'N', 11, 0), ('I64', 'N', 21, 0),
    ('I16', 'N', 6, 0), ('DEC', 'N', 14, 6), ('F', 'N', 20, 4), ('D', 'D', 8, 0),
    ('T', 'C', 8, 0), ('TS', 'C', 19, 0), ('B', 'L', 1, 0), ('S', 'C', 80, 0),
    ('WIDE', 'C', 1200, 0) if wide else ('WIDE', 'M', 10, 0), ('MEMO', 'M', 10, 0),
    ('BIN', 'M', 10, 0), ('ORDERDATE', 'C', 32, 0)]
if fields != want_fields: print('fields', fields)
con = sqlite3.connect(db)
con.text_factory = bytes
src = con.execute('select * from kinds order by id').fetchall()
rows = list(t)
if len(rows) != len(src): print('rows', len(rows), len(src))
def text(v): return v.decode('utf-8') if isinstance(v, bytes) else v
for r, s in zip(rows, src):
    vals = list(r.values())
    for name, got, want in zip([f[0] for f in fields], vals, s):
        if want is None:
            ok = got is None or got == '' or got == b''
        elif name in ('ID', 'I32', 'I64', 'I16'):
            ok = got == int(want)
        elif name == 'DEC':
            ok = decimal.Decimal(str(got)) == decimal.Decimal(str(text(want)))
        elif name == 'F':
            ok = abs(got - float(want)) < 1e-9
        elif name == 'D':
            ok = got.isoformat() == text(want)
        elif name == 'B':
            ok = got == bool(int(want))
        elif name == 'BIN':
            raw = got.encode('utf-8', 'surrogateescape') if isinstance(got, str) else got
            if version == 0x8B: raw = raw[:len(want)]   # dbfread reads 8 bytes too many
            ok = hashlib.sha256(raw).digest() == hashlib.sha256(want).digest()
        else:
            g = got if isinstance(got, str) else str(got)
            w = text(want)
            if version == 0x8B and name in ('MEMO', 'WIDE') and not wide: g = g[:len(w)]
            ok = g == w
        if not ok: print('value', name, repr(got), repr(want))
)py";

/// Compares LibreOffice's CSV of the table "kinds" with the SQLite source; prints what
/// differs. Calc holds numbers as doubles: the 64-bit values compare as doubles. Columns are
/// matched by name: a table may leave some out.
const char *const OfficeCsvCheck = R"py(
import csv, datetime, decimal, sqlite3, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
names = [h.split(',')[0] for h in rows[0]]
con = sqlite3.connect(sys.argv[2])
cur = con.execute('select * from kinds order by id')
columns = [d[0].upper().replace(' ', '') for d in cur.description]
src = cur.fetchall()
if len(rows) - 1 != len(src): print('rows', len(rows) - 1, len(src))
for got_row, want_all in zip(rows[1:], src):
    want_row = [want_all[columns.index(n)] for n in names]
    for name, got, want in zip(names, got_row, want_row):
        if name == 'BIN': continue   # bytes have no CSV form
        if want is None or want == '':
            ok = got == ''
        elif name in ('ID', 'I32', 'I64', 'I16', 'F'):
            ok = abs(float(got) - float(want)) <= abs(float(want)) * 1e-14
        elif name == 'DEC':
            ok = decimal.Decimal(got) == decimal.Decimal(str(want))
        elif name == 'D':
            ok = datetime.datetime.strptime(got, '%m/%d/%Y').date().isoformat() == want
        elif name == 'B':
            ok = got.upper() == ('TRUE' if want else 'FALSE')
        else:
            ok = got == str(want)
        if not ok: print('value', name, repr(got), repr(want))
)py";

/// Converts \a tables to CSV files in \a outDir with one LibreOffice run (dBase filter,
/// UTF-8 both ways; values unformatted, text quoted).
ProcessResult ConvertWithLibreOffice(const QStringList &tables, const QString &outDir)
{
    // A throwaway user profile keeps the run apart from the settings, and from any running
    // instance, of the user's own LibreOffice. It is declared before the process, so it is
    // destroyed after it.
    QTemporaryDir profile;
    QProcess office;
    // In the CSV filter options 44 and 34 are the character codes of the comma and the double
    // quote. The checking scripts rely on this layout, because they read the files with Python's
    // default csv dialect.
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--infilter=dBase:76"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,"
                                    "false"),
                     QStringLiteral("--outdir"), outDir};
    office.start(QStringLiteral("soffice"), args + tables);
    ProcessResult r;
    // After five minutes without an end the process is killed and then waited for, so that no
    // running child is left when the QProcess goes out of scope.
    if (!office.waitForFinished(300000)) {
        office.kill();
        office.waitForFinished();
    }
    // A run that was killed or crashed gives -1 instead of an exit code. The caller below does not
    // test this value: it looks for the CSV files and prints Out and Err when one is missing.
    r.ExitCode = office.exitStatus() == QProcess::NormalExit ? office.exitCode() : -1;
    r.Out = office.readAllStandardOutput();
    r.Err = office.readAllStandardError();
    return r;
}

// Fixture whose tests share one temporary directory and one SQLite source. Nothing is reset
// between tests, so each one exports into a subdirectory of its own name and leaves the source
// tables unchanged.
class DbfExportTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The name "tw_dbf" given to the source here
    // has to match the DBName that NewProject sets, otherwise the projects would not find these
    // tables.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_db = s_dir->filePath(QStringLiteral("dbf.db"));
        MakeSqliteSource(QStringLiteral("tw_dbf"), s_db, QString::fromUtf8(Script));
    }
    // Deleting the QTemporaryDir also removes the directory with the database and all exported
    // tables, so nothing of a failed run remains to look at afterwards.
    static void TearDownTestSuite() { delete s_dir; }

    // Gives the caller a project of its own that writes DBF tables of the given version into dir
    // and reads from the shared source. It has no objects yet; the tests add them with AddTable or
    // AddQuery. The cast holds because the project is created for the "DBF" writer, whose options
    // are TDBFWriterProperties.
    std::unique_ptr<TProjectInfo> NewProject(TDBFFileVersion version, const QString &dir)
    {
        auto project = WriterFixture::Get().NewProject(QStringLiteral("DBF"), dir);
        project->DatabaseConnection()->DBName = QStringLiteral("tw_dbf");
        static_cast<TDBFWriterProperties *>(project->ExportOptions())->DBFVersion = version;
        return project;
    }
    // Returns the path of a subdirectory of the shared directory and creates it if needed. An
    // existing one is returned with its files, so two tests using the same name would see each
    // other's output.
    static QString Dir(const QString &name)
    {
        const QString dir = s_dir->filePath(name);
        QDir().mkpath(dir);
        return dir;
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite. It is a
    // pointer because the directory must not come into being before the suite starts.
    static QTemporaryDir *s_dir;
    // Path of the SQLite file, which the Python checks open directly to get the expected values
    // without going through the exporter.
    static QString s_db;
};

QTemporaryDir *DbfExportTest::s_dir = nullptr;
QString DbfExportTest::s_db;

// Reads a table with the engine's data set and returns one string per record: the raw bytes of
// each field in hex, joined by '|'. Neither the separator nor "<null>" can be mistaken for hex
// digits, so a caller can split a row by column position and tell a null from an empty value. For
// example, a record with id 1 and the blob a, 0x1A, b gives "31|611a62".
QStringList ReadBackHex(const QString &file)
{
    Dbf::THalcyonDataSet ds;
    ds.SetTableName(file);
    // With the translation off the comparison sees the bytes as stored; the callers decode them as
    // UTF-8 themselves.
    ds.TranslateASCII = false;
    ds.LargeIntegerAs = Dbf::THalcyonDataSet::asLargeInt;
    ds.Open();
    QStringList rows;
    for (; !ds.Eof(); ds.Next()) {
        QStringList values;
        for (int i = 0; i < ds.FieldCount(); ++i)
            values << (ds.Field(i)->IsNull() ? QStringLiteral("<null>")
                                             : QString::fromUtf8(ds.Field(i)->AsBytes().toHex()));
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// Exports the same objects in each table version and checks them with dbfread, python3-dbf and the
// engine's data set inside the first loop. That loop also gathers copies in the "office"
// directory, which a single LibreOffice run converts afterwards; the last loop then checks the CSV
// files. The copies therefore have to be complete before the conversion starts.
TEST_F(DbfExportTest, EveryVersionReadsBackWhole)
{
    // What is expected of one table version. The name serves as output directory, as trace label
    // and as base name of the copies for LibreOffice, so it must be unique among the cases.
    struct Case
    {
        TDBFFileVersion version;
        const char *name;
        // First byte of the table file, in hex. dBase III and Clipper share 83, so this byte alone
        // does not tell which layout to expect.
        const char *versionByte;
        const char *memoExt;
        // True where the memo format cannot hold the byte 0x1A, so that exporting "eot" has to
        // fail.
        bool eotFails;
        bool wide;   ///< character fields over 254 bytes
    };
    const Case cases[] = {
        {TDBFWriterProperties::fvxBase3, "base3", "83", ".dbt", true, false},
        {TDBFWriterProperties::fvxBase4, "base4", "8b", ".dbt", false, false},
        {TDBFWriterProperties::fvxFoxPro, "foxpro", "f5", ".fpt", false, true},
        {TDBFWriterProperties::fvxClipper, "clipper", "83", ".dbt", true, true},
    };
    // Collects the tables under their version's name. As they are all called kinds.dbf or
    // narrow.dbf in their own directories, their copies and CSV files would otherwise overwrite
    // one another.
    const QString office = Dir(QStringLiteral("office"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = Dir(QString::fromLatin1(c.name));
        auto project = NewProject(c.version, dir);
        const auto &fx = WriterFixture::Get();
        // "kinds" is exported twice, the second time as Upper.DBF, to compare the two results and
        // to see which case the memo file's extension gets.
        fx.AddTable(project.get(), QStringLiteral("kinds"), QStringLiteral("kinds.dbf"));
        fx.AddTable(project.get(), QStringLiteral("eot"), QStringLiteral("eot.dbf"));
        fx.AddTable(project.get(), QStringLiteral("kinds"), QStringLiteral("Upper.DBF"));
        fx.AddTable(project.get(), QStringLiteral("numbers"), QStringLiteral("numbers.dbf"));
        // LibreOffice takes a character field's length from its low byte only: it gets the
        // columns but the 300-character one where the table has wide fields.
        if (c.wide)
            fx.AddQuery(project.get(), QStringLiteral("narrow"), QStringLiteral("narrow.dbf"),
                        QStringLiteral("select id, i32, i64, i16, dec, f, d, t, ts, b, s, memo, "
                                       "bin, \"Order Date\" from kinds order by id"));
        const ExportRun run = fx.Export(project.get());
        // Exit code 2 reports a failed object, but the other objects are still exported. That is
        // why "kinds" and "numbers" can be checked below even in the versions where "eot" fails.
        EXPECT_EQ(run.ExitCode, c.eotFails ? 2 : 0) << run.Output.toStdString();
        // The output has to name fvxBase4 exactly in those versions where the memo cannot take the
        // 0x1A, and must not mention it where the export succeeds.
        EXPECT_EQ(run.Output.contains(QLatin1String("fvxBase4")), c.eotFails)
            << run.Output.toStdString();
        // Decimals keep their scale; the doubles the float layout rounds are counted.
        EXPECT_TRUE(run.Log.contains(
            QLatin1String("numbers: Warning: 2 values of field 'f' rounded to 4 decimals")))
            << run.Log.toStdString();
        // The two rounded values are 3.14159, stored as 3.1416, and 5e-324, stored as 0.0000; 12.5
        // needs no rounding and is not counted. The script expects these same texts in the file.
        const ProcessResult numbers = RunPython(QString::fromLatin1(NumbersCheck),
                                                {dir + QStringLiteral("/numbers.dbf")});
        // The Python checks print each difference and do not turn it into an exit code. Success
        // therefore takes both conditions: exit code 0, meaning the script ran without an
        // exception, and empty output, meaning it found nothing.
        EXPECT_EQ(numbers.ExitCode, 0) << numbers.Err.toStdString();
        EXPECT_EQ(numbers.Out.trimmed().toStdString(), "");
        // One copy of "numbers" is enough for LibreOffice, since the check above has already held
        // each version to the same field layout and the same texts.
        if (&c == &cases[0]) {
            ASSERT_TRUE(QFile::copy(dir + QStringLiteral("/numbers.dbf"),
                                    office + QStringLiteral("/numbers.dbf")));
        }

        const QString table = dir + QStringLiteral("/kinds.dbf");
        // The memo file takes the case of the table's extension.
        const QString memoExt = QLatin1String(c.memoExt);
        // The directory listing is searched, and not just the file's existence tested, because it
        // gives the names with their stored case: ".dbt" and ".DBT" must not count as the same.
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).contains(QStringLiteral("kinds") + memoExt));
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).contains(QStringLiteral("Upper")
                                                              + memoExt.toUpper()));
        EXPECT_EQ(ReadBackHex(dir + QStringLiteral("/Upper.DBF")), ReadBackHex(table));
        // One LibreOffice run converts the tables of every version (below).
        const QString officeTable = dir + (c.wide ? QStringLiteral("/narrow")
                                                  : QStringLiteral("/kinds"));
        // The memo file goes along with its table and gets the same new base name, because a
        // reader looks for it beside the table under that name.
        for (const QString &ext : {QStringLiteral(".dbf"), memoExt})
            ASSERT_TRUE(QFile::copy(officeTable + ext,
                                    office + QLatin1Char('/') + QLatin1String(c.name) + ext));
        // The last argument settles what the version byte leaves open: with "wide" the
        // 300-character column must be a C field of 1200 bytes, four per character, and otherwise
        // a memo. In the same way the varchar(20) column becomes C(80).
        const ProcessResult check = RunPython(QString::fromLatin1(DbfreadCheck),
                                              {table, s_db, QString::fromLatin1(c.versionByte),
                                               c.wide ? QStringLiteral("wide") : QString()});
        EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "");

        // The engine's own data set reads every value back.
        const QStringList rows = ReadBackHex(table);
        // An assertion that stops the test, because the lines below index rows 0 to 2 without a
        // further check.
        ASSERT_EQ(rows.size(), 3);
        const QStringList first = rows[0].split(QLatin1Char('|'));
        // The value is 2^53 + 1, the first whole number a double cannot hold. Had it passed
        // through a double anywhere on the way, it would come back as 9007199254740992.
        EXPECT_EQ(QByteArray::fromHex(first[2].toLatin1()), QByteArray("9007199254740993"));
        // The length is given explicitly because the blob begins with a zero byte, at which a
        // plain C string would already end.
        EXPECT_EQ(QByteArray::fromHex(first[13].toLatin1()), QByteArray("\x00\x01\xFF", 3));
        // Row 2 was inserted with its id alone, so 14 of the 15 fields must read as null, not as
        // zero or empty text.
        EXPECT_EQ(rows[1].count(QLatin1String("<null>")), 14) << rows[1].toStdString();
        const QStringList third = rows[2].split(QLatin1Char('|'));
        // Index 12 is the "memo" column, whose Greek, Chinese and emoji text takes two, three and
        // four bytes per character in UTF-8.
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(third[12].toLatin1())),
                  QStringLiteral("Ελληνικά 中文 🎉"));
        if (!c.eotFails) {
            // The literal is split after \x1A because a hex escape takes in all hex digits that
            // follow, and the letter b is one. Since value(0) returns an empty string for a
            // missing row, an empty table fails the comparison here instead of stopping the
            // program.
            EXPECT_EQ(ReadBackHex(dir + QStringLiteral("/eot.dbf")).value(0),
                      QStringLiteral("%1|%2").arg(QByteArray("1").toHex(),
                                                  QByteArray("a\x1A" "b").toHex()));
        }
    }

    // LibreOffice opens each table (dBase filter, UTF-8) and gives the source's values.
    QStringList tables;
    for (const Case &c : cases)
        tables << office + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".dbf");
    tables << office + QStringLiteral("/numbers.dbf");
    const QString csvDir = Dir(QStringLiteral("office-csv"));
    const ProcessResult lo = ConvertWithLibreOffice(tables, csvDir);
    // Compares with a relative tolerance of 1e-14, which absorbs the cut to 15 digits:
    // 12345678901234567890 may come back as 12345678901234600000. Where 0 is expected the
    // tolerance is 0 too, so the rounded 5e-324 has to be exactly zero. Empty cells must match
    // empty cells.
    const ProcessResult numbers = RunPython(QStringLiteral(R"py(
import csv, decimal, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))[1:]
want = [['1', '0.000012', '0.0000000001', '12345678901234567890', '3.1416'],
        ['2', '-1.5', '-123.4567890123', '-1234567890123456789', '0'],
        ['3', '', '', '', '12.5']]
# Calc holds numbers as doubles, and writes the largest with 15 digits.
for got, w in zip(rows, want):
    for g, v in zip(got, w):
        if (g == '') != (v == '') or (v and abs(float(g) - float(v)) > abs(float(v)) * 1e-14):
            print('value', repr(g), v)
if len(rows) != len(want): print('rows', rows)
)py"),
                                            {csvDir + QStringLiteral("/numbers.csv")});
    EXPECT_EQ(numbers.ExitCode, 0) << numbers.Err.toStdString();
    EXPECT_EQ(numbers.Out.trimmed().toStdString(), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // LibreOffice names each CSV file after its input, so the version name given to the copy
        // leads back to its case here.
        const QString csv = csvDir + QLatin1Char('/') + QLatin1String(c.name) + ".csv";
        // A missing CSV is where a failed conversion shows up, so the messages of the LibreOffice
        // run are printed with it.
        ASSERT_TRUE(QFileInfo::exists(csv)) << lo.Out.toStdString() << lo.Err.toStdString();
        // The script matches columns by the CSV header, so the same check serves the full "kinds"
        // tables and the "narrow" ones that lack the wide column.
        const ProcessResult check = RunPython(QString::fromLatin1(OfficeCsvCheck), {csv, s_db});
        EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "");
    }
}

/// Compares a table with dbfread against the rows of an SQLite query, by the values'
/// kinds; prints what differs.
const char *const DbfreadCompare = R"py(
import dbfread, decimal, sqlite3, sys
table, db, sql = sys.argv[1:4]
t = dbfread.DBF(table, encoding='utf-8', char_decode_errors='surrogateescape',
                ignore_missing_memofile=False)
base4 = open(table, 'rb').read(1)[0] == 0x8B
memos = [f.name for f in t.fields if f.type == 'M']
con = sqlite3.connect(db)
con.text_factory = bytes
src = con.execute(sql).fetchall()
rows = [list(r.items()) for r in t]
if len(rows) != len(src): print('rows', len(rows), len(src))
for r, s in zip(rows, src):
    for (name, got), want in zip(r, s):
        if base4 and name in memos and got:
            got = got[:-8]   # dbfread reads dBase IV memos 8 bytes too long
        if isinstance(want, bytes) and not isinstance(got, bytes):
            try: want = want.decode('utf-8')
            except UnicodeDecodeError: pass
        if isinstance(got, str) and isinstance(want, bytes):
            got = got.encode('utf-8', 'surrogateescape')
        if isinstance(got, str) and isinstance(want, float):
            got = float(got)   # an expression's column the driver declares as text
        if want is None:
            ok = got in (None, '', b'')
        elif isinstance(got, bool):
            ok = got == bool(want)
        elif isinstance(got, int) and isinstance(want, int):
            ok = got == want
        elif isinstance(got, (int, float)):
            ok = abs(decimal.Decimal(str(got)) - decimal.Decimal(str(want))) <= \
                 decimal.Decimal('0.00005')
        elif hasattr(got, 'isoformat'):
            ok = got.isoformat() == want
        else:
            ok = got == want
        if not ok: print('value', name, repr(got), repr(want))
)py";

// A number that does not fit its field is never rounded or cut: its object fails, naming the
// field, the row and the value as the source gave it.
TEST_F(DbfExportTest, NumbersThatDoNotFitFailTheirObjectWithTheSourceValue)
{
    // One case per column of "misfits", with Column used as field, object and file name alike. The
    // N(20,0) value has 21 digits; -12345678901234.123456 needs 22 places with its sign and point;
    // 0.00000000000000000001 needs 20 decimals where the field has 18; and 1e+300 has 301 digits
    // before the point.
    const struct
    {
        const char *Column;
        const char *Message;
    } cases[] = {
        {"d380", "Field 'd380' in row 2: the value 123456789012345678901 does not fit its DBF "
                 "field N(20,0)"},
        {"d4020", "Field 'd4020' in row 2: the value 0.00000000000000000001 does not fit its "
                  "DBF field N(20,18)"},
        {"d206", "Field 'd206' in row 2: the value -12345678901234.123456 does not fit its DBF "
                 "field N(20,6)"},
        {"f", "Field 'f' in row 2: the value 1e+300 does not fit its DBF field N(20,4)"},
        // The largest double as the source holds it, not the 309 digits of its field text.
        {"g", "Field 'g' in row 2: the value 1.7976931348623157e+308 does not fit its DBF "
              "field N(20,4)"},
    };
    const QString dir = Dir(QStringLiteral("misfits"));
    auto project = NewProject(TDBFWriterProperties::fvxBase3, dir);
    const auto &fx = WriterFixture::Get();
    // Each column gets a query and a table of its own, so that one failing object cannot hide the
    // message of another. Row 1 fits in all of them, which is why the messages must name row 2.
    for (const auto &c : cases)
        fx.AddQuery(project.get(), QLatin1String(c.Column),
                    QLatin1String(c.Column) + QStringLiteral(".dbf"),
                    QStringLiteral("select id, %1 from misfits order by id")
                        .arg(QLatin1String(c.Column)));
    const ExportRun run = fx.Export(project.get());
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_TRUE(run.Log.contains(QStringLiteral("%1: Failed. %2")
                                         .arg(QLatin1String(c.Column), QLatin1String(c.Message))))
            << run.Log.toStdString();
    }
}

// Exports the tables of the demo database in all four versions and compares them with dbfread
// against the very SQL that was exported, then counts the records with the engine's data set.
TEST_F(DbfExportTest, DemoTablesInEveryVersion)
{
    QFile sql(SourceDir() + QStringLiteral("/demo/demo.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    const QString db = s_dir->filePath(QStringLiteral("demo.db"));
    // A second source with its own name and file, next to the suite's. NewProject always sets
    // "tw_dbf", so each project below has to be switched over to this one.
    MakeSqliteSource(QStringLiteral("tw_dbf_demo"), db, QString::fromUtf8(sql.readAll()));
    // The same statement is exported and later run by the checking script. The script pairs
    // records by position, so each statement needs an ORDER BY that fixes the sequence of its
    // rows.
    const struct { const char *name, *sql; } objects[] = {
        {"customers", "select * from customers order by customer_id"},
        {"products", "select * from products order by product_id"},
        {"orders", "select * from orders order by order_id"},
        {"order_lines", "select * from order_lines order by order_id, line_no"},
        {"order_totals", "select * from order_totals order by order_id"},
    };
    for (const TDBFFileVersion version :
         {TDBFWriterProperties::fvxBase3, TDBFWriterProperties::fvxBase4,
          TDBFWriterProperties::fvxFoxPro, TDBFWriterProperties::fvxClipper}) {
        SCOPED_TRACE(int(version));
        const QString dir = Dir(QStringLiteral("demo%1").arg(int(version)));
        auto project = NewProject(version, dir);
        project->DatabaseConnection()->DBName = QStringLiteral("tw_dbf_demo");
        for (const auto &o : objects)
            WriterFixture::Get().AddQuery(project.get(), QLatin1String(o.name),
                                          QLatin1String(o.name) + QStringLiteral(".dbf"),
                                          QLatin1String(o.sql));
        const ExportRun run = WriterFixture::Get().Export(project.get());
        // A picture holds 0x1A, which dBase III and Clipper memos cannot keep.
        const bool eotFails = version == TDBFWriterProperties::fvxBase3
                              || version == TDBFWriterProperties::fvxClipper;
        EXPECT_EQ(run.ExitCode, eotFails ? 2 : 0) << run.Output.toStdString();
        for (const auto &o : objects) {
            SCOPED_TRACE(o.name);
            // In these two versions "products" must be reported as failed, and its table is not
            // compared. The other objects of the same run are still checked in full.
            if (eotFails && qstrcmp(o.name, "products") == 0) {
                EXPECT_TRUE(run.Output.contains(QLatin1String("products: Failed.")));
                continue;
            }
            const QString table = dir + QLatin1Char('/') + QLatin1String(o.name) + ".dbf";
            const ProcessResult check = RunPython(QString::fromLatin1(DbfreadCompare),
                                                  {table, db, QLatin1String(o.sql)});
            EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
            EXPECT_EQ(check.Out.trimmed().toStdString(), "");
            // Fixed record counts, because the comparison with SQLite would also pass if the
            // source and the table were both empty: 5 customers, 6 order lines and 4 records in
            // each of the others.
            EXPECT_EQ(ReadBackHex(table).size(),
                      qstrcmp(o.name, "customers") == 0 ? 5
                      : qstrcmp(o.name, "order_lines") == 0 ? 6 : 4);
        }
    }
}

// Three separate edges: a query without rows, target files that already exist, and the character
// set option. The first two share one project, so the "none" object stays in it and is exported
// again, still without rows, in the runs that follow.
TEST_F(DbfExportTest, EmptyResultsExistingTargetsAndOem)
{
    const QString dir = Dir(QStringLiteral("edges"));
    auto project = NewProject(TDBFWriterProperties::fvxBase3, dir);
    auto *options = static_cast<TDBFWriterProperties *>(project->ExportOptions());
    Supports<IFileWritable>(options)->SetDontCreateEmptyFiles(true);
    const auto &fx = WriterFixture::Get();
    // The "note" text column matters here: its table would have a memo file as well, and the empty
    // directory below shows that neither of the two is left behind.
    fx.AddQuery(project.get(), QStringLiteral("none"), QStringLiteral("none.dbf"),
                QStringLiteral("select id, note from emptied"));
    ExportRun run = fx.Export(project.get());
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList()) << "no table, no memo file";

    // An existing table or memo file is kept whole and the object fails naming it, unless
    // the project replaces existing files.
    fx.AddTable(project.get(), QStringLiteral("kinds"), QStringLiteral("kinds.dbf"));
    // Marker content that no export would write, so comparing a whole file with it tells whether
    // the file was kept or replaced.
    const QByteArray users("the user's file");
    // The export has to notice the table alone, the memo file alone and both together. A leftover
    // kinds.dbt without its table counts as an existing target too.
    for (const char *existing : {"kinds.dbf", "kinds.dbt", "both"}) {
        SCOPED_TRACE(existing);
        QStringList names{dir + QStringLiteral("/kinds.dbf"), dir + QStringLiteral("/kinds.dbt")};
        if (qstrcmp(existing, "both") != 0)
            names = QStringList{dir + QLatin1Char('/') + QLatin1String(existing)};
        for (const QString &name : names) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(users);
        }
        // The order matters: the run without replacing must leave the files as they were, and so
        // sets the stage for the run that replaces them. The other way round the marker content
        // would already be gone.
        for (const bool replace : {false, true}) {
            project->DeleteExistingExportFiles = replace;
            run = fx.Export(project.get());
            EXPECT_EQ(run.ExitCode, replace ? 0 : 2) << run.Output.toStdString();
            // With both files present the message is expected to name the table, the first entry
            // of names; with one file present it names that one.
            EXPECT_EQ(run.Output.contains(
                          QStringLiteral("File '%1' already exists!").arg(names[0])),
                      !replace)
                << run.Output.toStdString();
            for (const QString &name : names) {
                QFile f(name);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll() == users, !replace) << name.toStdString();
            }
        }
        EXPECT_EQ(ReadBackHex(dir + QStringLiteral("/kinds.dbf")).size(), 3);
        // The replacing run has written both files, whichever existed before. Both are removed so
        // that the next round starts with just the files it creates itself.
        QFile::remove(dir + QStringLiteral("/kinds.dbf"));
        QFile::remove(dir + QStringLiteral("/kinds.dbt"));
    }

    // OEM gives the same bytes as ANSI.
    QByteArray tables[2];
    // Exports "kinds" twice as FoxPro tables, first as ANSI and then as OEM, into separate
    // directories, and keeps the bytes of both tables for the comparison.
    for (int i = 0; i < 2; ++i) {
        const QString sub = Dir(QStringLiteral("charset%1").arg(i));
        auto p = NewProject(TDBFWriterProperties::fvxFoxPro, sub);
        static_cast<TDBFWriterProperties *>(p->ExportOptions())->DBFCharset =
            i ? TDBFWriterProperties::fccOem : TDBFWriterProperties::fccAnsi;
        fx.AddTable(p.get(), QStringLiteral("kinds"), QStringLiteral("kinds.dbf"));
        ASSERT_EQ(fx.Export(p.get()).ExitCode, 0);
        QFile t(sub + QStringLiteral("/kinds.dbf"));
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        tables[i] = t.readAll();
        // Header bytes 1 to 3 hold the date of the last update, which differs if midnight falls
        // between the two exports. Bytes 16 to 19 are left out of the comparison as well; all
        // other bytes of the table must be equal.
        for (int k : {1, 2, 3, 16, 17, 18, 19})
            tables[i][k] = 0;
    }
    EXPECT_EQ(tables[0], tables[1]);
}

// Simulates a full disk with a file size limit on the console program. The 20000 records carry 17
// characters of text each, at least 340000 bytes in all, so the limit of 200000 is reached while
// records are being written.
TEST_F(DbfExportTest, FileSizeLimitFailsTheObject)
{
    const QString dir = Dir(QStringLiteral("limit"));
    auto project = NewProject(TDBFWriterProperties::fvxFoxPro, dir);
    const auto &fx = WriterFixture::Get();
    fx.AddQuery(project.get(), QStringLiteral("many"), QStringLiteral("many.dbf"),
                QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                               "where i < 20000) select i, 'some text to fill' as s from n"));
    // The project is saved and the program started by hand, not through Export, because the child
    // process needs a modifier of its own.
    const QString file = dir + QStringLiteral("/project.xml");
    project->SaveToFile(file);
    QProcess capp;
    // The modifier runs in the child between fork and exec, so the limit applies to the console
    // program and leaves the test process alone.
    capp.setChildProcessModifier([] {
        // By default SIGXFSZ ends the process that exceeds the limit. Ignoring it, which carries
        // over the exec, makes the write call fail with an error instead, and that is what the
        // program has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.start(WriterFixture::ConsoleProgram(), {file});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString out = QString::fromUtf8(capp.readAllStandardOutput());
    EXPECT_EQ(capp.exitCode(), 2) << out.toStdString();
    // The error number and the block are left open, as they depend on the system and on how the
    // output is split into writes; the operation and the file name are fixed.
    EXPECT_TRUE(out.contains(QRegularExpression(
        QStringLiteral("Error \\d+ in Write of file .*many\\.dbf at block \\d+"))))
        << out.toStdString();
}

TEST_F(DbfExportTest, TwoWorkersWriteAtOnce)
{
    // Two writers on two threads, each with its own tables: the open-file list and the
    // file-open lock are shared (run under ThreadSanitizer too).
    const QString dir = Dir(QStringLiteral("threads"));
    // The body of one worker: five tables of 200 records, with a new data set, writer and driver
    // for each. The lambda captures by reference, but the threads only read dir, so the test
    // itself shares no changing data between them.
    auto work = [&](int id) {
        for (int round = 0; round < 5; ++round) {
            std::vector<std::vector<QVariant>> rows;
            // The 600-byte blob repeats a letter that belongs to the worker, 'a' for 0 and 'b' for
            // 1, so a block that strayed into the other worker's memo file would show up on
            // reading.
            for (int i = 0; i < 200; ++i)
                rows.push_back({i, QStringLiteral("row %1").arg(i), QByteArray(600, char('a' + id))});
            TMemoryDataSet data({{QStringLiteral("id"), ftInteger},
                                 {QStringLiteral("name"), ftString, 0, 0, 20},
                                 {QStringLiteral("blob"), ftBlob}},
                                rows);
            TDBFDataWriter writer;
            auto *props = writer.GetDBFProperties();
            props->DBFVersion = TDBFWriterProperties::fvxBase4;
            // Worker and round both go into the file name, for instance w1-3.dbf, so no two
            // exports share a target.
            Supports<IFileWritable>(props)->SetFileName(
                QStringLiteral("%1/w%2-%3.dbf").arg(dir).arg(id).arg(round));
            TCoreTarnwick driver;
            driver.DataSet = &data;
            driver.DataWriter = &writer;
            // The data set is opened before the driver runs. It is declared before the writer and
            // the driver, so it also outlives both.
            data.Open();
            driver.Execute();
        }
    };
    // Both threads are joined before anything is read back, so the checks see finished files and
    // do not themselves compete for the shared state.
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int id = 0; id < 2; ++id)
        for (int round = 0; round < 5; ++round) {
            const QStringList rows =
                ReadBackHex(QStringLiteral("%1/w%2-%3.dbf").arg(dir).arg(id).arg(round));
            ASSERT_EQ(rows.size(), 200);
            // The blob is the last field, so the row must end in the 1200 hex digits of the
            // worker's letter: "61" 600 times for worker 0. Record 199 is the last one written.
            EXPECT_TRUE(rows[199].endsWith(QByteArray(600, char('a' + id)).toHex()));
        }
}

// Tests the engine's data set as a reader of tables that its own writer did not produce, so that
// an error made alike in writing and reading cannot go unnoticed.
TEST_F(DbfExportTest, TablesOfAnotherWriterReadBack)
{
    // python3-dbf writes each family; its Visual FoxPro tables add I, B, Y and T fields.
    const QString dir = Dir(QStringLiteral("other"));
    // Each table gets a full record and one with an empty date. The first note is 600 characters
    // long and so goes beyond one 512-byte memo block of dBase III, and it ends in a space that
    // must survive the reading.
    const ProcessResult made = RunPython(QStringLiteral(R"py(
import dbf, datetime, sys
common = 'NAME C(10); NOTE M; DAY D; OK L; QTY N(6,0)'
row = ('Ann', 'long note ' * 60, datetime.date(2024, 1, 31), True, 7)
for kind in ('db3', 'clp', 'fp', 'vfp'):
    extra = '; CNT I; PRICE B; COST Y; AT T' if kind == 'vfp' else ''
    t = dbf.Table(sys.argv[1] + '/' + kind + '.dbf', common + extra, dbf_type=kind)
    t.open(dbf.READ_WRITE)
    t.append(row + ((70000, 2.5, 1.25, datetime.datetime(2024, 1, 31, 7, 5, 9))
                    if kind == 'vfp' else ()))
    t.append(('Bo', 'short', None, False, -3) + ((0, 0.0, 0, None) if kind == 'vfp' else ()))
    t.close()
)py"),
                                         {dir});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    for (const char *kind : {"db3", "clp", "fp", "vfp"}) {
        SCOPED_TRACE(kind);
        Dbf::THalcyonDataSet ds;
        ds.SetTableName(dir + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral(".dbf"));
        ds.TranslateASCII = false;
        ds.Open();
        ASSERT_FALSE(ds.Eof());
        // Looks the field up by name at each call and reads the data set's current record, so the
        // same lambda serves for the second record after Next.
        auto field = [&](const char *name) { return ds.FieldByName(QLatin1String(name)); };
        EXPECT_EQ(field("NAME")->AsString(), QStringLiteral("Ann"));
        EXPECT_EQ(field("NOTE")->AsString(), QStringLiteral("long note ").repeated(60));
        EXPECT_EQ(field("DAY")->AsDateTime().date(), QDate(2024, 1, 31));
        EXPECT_TRUE(field("OK")->AsBoolean());
        EXPECT_EQ(field("QTY")->AsInteger(), 7);
        if (qstrcmp(kind, "vfp") == 0) {
            EXPECT_EQ(field("CNT")->AsInteger(), 70000);
            // 2.5 and 1.25 are exact in binary, which is why these doubles can be compared for
            // equality.
            EXPECT_EQ(field("PRICE")->AsFloat(), 2.5);
            EXPECT_EQ(field("COST")->AsFloat(), 1.25);
            // QDateTime compares points in time, so the expected value is built in UTC; in local
            // time the result would depend on the time zone of the machine.
            EXPECT_EQ(field("AT")->AsDateTime(),
                      QDateTime(QDate(2024, 1, 31), QTime(7, 5, 9), Qt::UTC));
        }
        ds.Next();
        ASSERT_FALSE(ds.Eof());
        EXPECT_EQ(field("NAME")->AsString(), QStringLiteral("Bo"));
        EXPECT_EQ(field("NOTE")->AsString(), QStringLiteral("short"));
        // A date stored as blank has to read as null, while the False beside it is a real value.
        EXPECT_TRUE(field("DAY")->IsNull());
        EXPECT_FALSE(field("OK")->AsBoolean());
        EXPECT_EQ(field("QTY")->AsInteger(), -3);
        ds.Next();
        // The end must come right after the second record; a miscounted header or a trailing byte
        // read as a record would show here.
        EXPECT_TRUE(ds.Eof());
    }
}
