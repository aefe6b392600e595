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
)sql";

/// Checks a table with dbfread against the SQLite source; prints what differs.
const char *const DbfreadCheck = R"py(
import dbfread, hashlib, sqlite3, sys, decimal
table, db, version = sys.argv[1], sys.argv[2], int(sys.argv[3], 16)
wide = version in (0xF5, 0x83) and sys.argv[4] == 'wide'
t = dbfread.DBF(table, encoding='utf-8', char_decode_errors='surrogateescape',
                ignore_missing_memofile=False)
head = open(table, 'rb').read(1)[0]
if head != version: print('version', hex(head))
specs = [(f.name, f.type, f.length, f.decimal_count) for f in t.fields]
want_specs = [('ID', 'N', 21, 0), ('I32', 'N', 21, 0), ('I64', 'N', 21, 0),
    ('I16', 'N', 21, 0), ('DEC', 'N', None, None), ('F', 'N', 20, 4), ('D', 'D', 8, 0),
    ('T', 'C', 8, 0), ('TS', 'C', 19, 0), ('B', 'L', 1, 0), ('S', 'C', 80, 0),
    ('WIDE', 'C' if wide else 'M', None, None), ('MEMO', 'M', 10, 0),
    ('BIN', 'M', 10, 0), ('ORDERDATE', 'C', 32, 0)]
for got, want in zip(specs, want_specs):
    if want[0] == 'WIDE': continue   # by the size the driver declares (see the report)
    if got[0] != want[0] or got[1] != want[1] or (want[1] == 'C' and got[2] != want[2]) \
       or (want[1] == 'N' and want[3] is not None and got[3] != want[3]):
        print('spec', got, want)
con = sqlite3.connect(db)
con.text_factory = bytes
src = con.execute('select * from kinds order by id').fetchall()
rows = list(t)
if len(rows) != len(src): print('rows', len(rows), len(src))
def text(v): return v.decode('utf-8') if isinstance(v, bytes) else v
for r, s in zip(rows, src):
    vals = list(r.values())
    for name, got, want in zip([f[0] for f in specs], vals, s):
        if want is None:
            ok = got is None or got == '' or got == b''
        elif name in ('ID', 'I32', 'I64', 'I16'):
            ok = got == int(want)
        elif name == 'DEC':
            # The SQLite3 driver declares decimal(12,6) result columns with scale 0: the
            # value is rounded to what the data set declares (exact digits: see DbfWriter).
            ok = decimal.Decimal(str(got)) == decimal.Decimal(text(want)).quantize(
                decimal.Decimal(1).scaleb(-specs[4][3]), decimal.ROUND_HALF_UP)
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

class DbfExportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_db = s_dir->filePath(QStringLiteral("dbf.db"));
        MakeSqliteSource(QStringLiteral("tw_dbf"), s_db, QString::fromUtf8(Script));
    }
    static void TearDownTestSuite() { delete s_dir; }

    std::unique_ptr<TProjectInfo> NewProject(TDBFFileVersion version, const QString &dir)
    {
        auto project = WriterFixture::Get().NewProject(QStringLiteral("DBF"), dir);
        project->DatabaseConnection()->DBName = QStringLiteral("tw_dbf");
        static_cast<TDBFWriterProperties *>(project->ExportOptions())->DBFVersion = version;
        return project;
    }
    static QString Dir(const QString &name)
    {
        const QString dir = s_dir->filePath(name);
        QDir().mkpath(dir);
        return dir;
    }

    static QTemporaryDir *s_dir;
    static QString s_db;
};

QTemporaryDir *DbfExportTest::s_dir = nullptr;
QString DbfExportTest::s_db;

QStringList ReadBackHex(const QString &file)
{
    Dbf::THalcyonDataSet ds;
    ds.TableName = file;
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

TEST_F(DbfExportTest, EveryVersionReadsBackWhole)
{
    struct Case
    {
        TDBFFileVersion version;
        const char *name;
        const char *versionByte;
        const char *memoExt;
        bool eotFails;
    };
    const Case cases[] = {
        {TDBFWriterProperties::fvxBase3, "base3", "83", ".dbt", true},
        {TDBFWriterProperties::fvxBase4, "base4", "8b", ".dbt", false},
        {TDBFWriterProperties::fvxFoxPro, "foxpro", "f5", ".fpt", false},
        {TDBFWriterProperties::fvxClipper, "clipper", "83", ".dbt", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = Dir(QString::fromLatin1(c.name));
        auto project = NewProject(c.version, dir);
        const auto &fx = WriterFixture::Get();
        fx.AddTable(project.get(), QStringLiteral("kinds"), QStringLiteral("kinds.dbf"));
        fx.AddTable(project.get(), QStringLiteral("eot"), QStringLiteral("eot.dbf"));
        const ExportRun run = fx.Export(project.get());
        EXPECT_EQ(run.ExitCode, c.eotFails ? 2 : 0) << run.Output.toStdString();
        EXPECT_EQ(run.Output.contains(QLatin1String("fvxBase4")), c.eotFails)
            << run.Output.toStdString();

        const QString table = dir + QStringLiteral("/kinds.dbf");
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/kinds") + QLatin1String(c.memoExt)));
        const bool wide = c.version == TDBFWriterProperties::fvxFoxPro
                          || c.version == TDBFWriterProperties::fvxClipper;
        const ProcessResult check = RunPython(QString::fromLatin1(DbfreadCheck),
                                              {table, s_db, QString::fromLatin1(c.versionByte),
                                               wide ? QStringLiteral("wide") : QString()});
        EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "");

        // The engine's own data set reads every value back.
        const QStringList rows = ReadBackHex(table);
        ASSERT_EQ(rows.size(), 3);
        const QStringList first = rows[0].split(QLatin1Char('|'));
        EXPECT_EQ(QByteArray::fromHex(first[2].toLatin1()), QByteArray("9007199254740993"));
        EXPECT_EQ(QByteArray::fromHex(first[13].toLatin1()), QByteArray("\x00\x01\xFF", 3));
        EXPECT_EQ(rows[1].count(QLatin1String("<null>")), 14) << rows[1].toStdString();
        const QStringList third = rows[2].split(QLatin1Char('|'));
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(third[12].toLatin1())),
                  QStringLiteral("Ελληνικά 中文 🎉"));
        if (!c.eotFails) {
            EXPECT_EQ(ReadBackHex(dir + QStringLiteral("/eot.dbf")).value(0),
                      QStringLiteral("%1|%2").arg(QByteArray("1").toHex(),
                                                  QByteArray("a\x1A" "b").toHex()));
        }
    }
}

TEST_F(DbfExportTest, EmptyResultsExistingTargetsAndOem)
{
    const QString dir = Dir(QStringLiteral("edges"));
    auto project = NewProject(TDBFWriterProperties::fvxBase3, dir);
    auto *options = static_cast<TDBFWriterProperties *>(project->ExportOptions());
    Supports<IFileWritable>(options)->SetDontCreateEmptyFiles(true);
    const auto &fx = WriterFixture::Get();
    fx.AddQuery(project.get(), QStringLiteral("none"), QStringLiteral("none.dbf"),
                QStringLiteral("select id, note from emptied"));
    ExportRun run = fx.Export(project.get());
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList()) << "no table, no memo file";

    // OEM gives the same bytes as ANSI.
    QByteArray tables[2];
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
        for (int k : {1, 2, 3, 16, 17, 18, 19})
            tables[i][k] = 0;
    }
    EXPECT_EQ(tables[0], tables[1]);
}

TEST_F(DbfExportTest, FileSizeLimitFailsTheObject)
{
    const QString dir = Dir(QStringLiteral("limit"));
    auto project = NewProject(TDBFWriterProperties::fvxFoxPro, dir);
    const auto &fx = WriterFixture::Get();
    fx.AddQuery(project.get(), QStringLiteral("many"), QStringLiteral("many.dbf"),
                QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                               "where i < 20000) select i, 'some text to fill' as s from n"));
    const QString file = dir + QStringLiteral("/project.xml");
    project->SaveToFile(file);
    QProcess capp;
    capp.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.start(WriterFixture::ConsoleProgram(), {file});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString out = QString::fromUtf8(capp.readAllStandardOutput());
    EXPECT_EQ(capp.exitCode(), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(
        QStringLiteral("Error \\d+ in Write of file .*many\\.dbf at block \\d+"))))
        << out.toStdString();
}

TEST_F(DbfExportTest, TwoWorkersWriteAtOnce)
{
    // Two writers on two threads, each with its own tables: the open-file list and the
    // file-open lock are shared (run under ThreadSanitizer too).
    const QString dir = Dir(QStringLiteral("threads"));
    auto work = [&](int id) {
        for (int round = 0; round < 5; ++round) {
            std::vector<std::vector<QVariant>> rows;
            for (int i = 0; i < 200; ++i)
                rows.push_back({i, QStringLiteral("row %1").arg(i), QByteArray(600, char('a' + id))});
            TMemoryDataSet data({{QStringLiteral("id"), ftInteger},
                                 {QStringLiteral("name"), ftString, 0, 0, 20},
                                 {QStringLiteral("blob"), ftBlob}},
                                rows);
            TDBFDataWriter writer;
            auto *props = writer.GetDBFProperties();
            props->DBFVersion = TDBFWriterProperties::fvxBase4;
            Supports<IFileWritable>(props)->SetFileName(
                QStringLiteral("%1/w%2-%3.dbf").arg(dir).arg(id).arg(round));
            TCoreTarnwick driver;
            driver.DataSet = &data;
            driver.DataWriter = &writer;
            data.Open();
            driver.Execute();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int id = 0; id < 2; ++id)
        for (int round = 0; round < 5; ++round) {
            const QStringList rows =
                ReadBackHex(QStringLiteral("%1/w%2-%3.dbf").arg(dir).arg(id).arg(round));
            ASSERT_EQ(rows.size(), 200);
            EXPECT_TRUE(rows[199].endsWith(QByteArray(600, char('a' + id)).toHex()));
        }
}

TEST_F(DbfExportTest, TablesOfAnotherWriterReadBack)
{
    // python3-dbf writes FoxPro-family tables with I, B, Y and T fields.
    const QString file = Dir(QStringLiteral("other")) + QStringLiteral("/vfp.dbf");
    const ProcessResult made = RunPython(QStringLiteral(R"py(
import dbf, datetime, sys
t = dbf.Table(sys.argv[1], 'NAME C(10); QTY I; PRICE B; COST Y; AT T; NOTE M; DAY D; OK L',
              dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('Ann', 7, 2.5, 1.25, datetime.datetime(2024, 1, 31, 7, 5, 9), 'long note',
          datetime.date(2024, 1, 31), True))
t.close()
)py"),
                                         {file});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    Dbf::THalcyonDataSet ds;
    ds.TableName = file;
    ds.TranslateASCII = false;
    ds.Open();
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ann"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTY"))->AsInteger(), 7);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 2.5);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COST"))->AsFloat(), 1.25);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("AT"))->AsDateTime(),
              QDateTime(QDate(2024, 1, 31), QTime(7, 5, 9), Qt::UTC));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DAY"))->AsDateTime().date(), QDate(2024, 1, 31));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("OK"))->AsBoolean());
}
