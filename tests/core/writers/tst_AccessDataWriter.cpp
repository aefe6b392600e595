// Exports into Access (.mdb) files through the console program, read back by mdbtools.

#include "core/project/ProjectClasses.h"
#include "core/writers/AccessDataWriter.h"
#include "tests/support/MdbTools.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

using testsupport::FileSha256;
using testsupport::MdbOutput;
using testsupport::MdbExportRows;
using testsupport::WriterFixture;

namespace {

QStringList Tables(const QString &file)
{
    return MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/// Compares mdb-export's rows of \a table with the rows \a sql gives in the fixture database;
/// \a kinds names how each column reads back. mdbtools shows an empty text as NULL and a
/// character above U+FFFF as "??" (it decodes UCS-2); dates before 1899-12-30 it cannot show.
QString CompareWithSource(const WriterFixture &fx, const QString &mdb, const QString &table,
                          const QString &sql, const QString &kinds)
{
    const auto check = fx.Python(QStringLiteral(R"(
import csv, io, re, sqlite3, subprocess, sys
db, mdb, table, sql, kinds = sys.argv[1:6]
kinds = kinds.split(',')
src = sqlite3.connect(db)
want = src.execute(sql).fetchall()
out = subprocess.run(['mdb-export', '-b', 'hex', '-D', '%Y-%m-%d %H:%M:%S', '-T',
                      '%Y-%m-%d %H:%M:%S', '-0', '<NULL>', mdb, table], capture_output=True)
problems = ['stderr: %r' % out.stderr] if out.stderr else []
csv.field_size_limit(sys.maxsize)
rows = list(csv.reader(io.StringIO(out.stdout.decode('utf-8'), newline='')))[1:]
def expect(v, kind):
    if kind == 'bool':
        return '1' if v else '0'
    if v is None:
        return '<NULL>'
    if kind == 'int':
        return str(v)
    if kind == 'date':
        return v + ' 00:00:00'
    if kind == 'time':
        return '1899-12-30 ' + v
    if kind == 'blob':
        return v.hex().upper()
    if kind == 'guid':
        return '{' + v + '}'
    if kind == 'text':
        return re.sub('[\U00010000-\U0010FFFF]', '??', v) if v != '' else '<NULL>'
    return v
if len(rows) != len(want):
    problems.append('%d rows, want %d' % (len(rows), len(want)))
for n, (got, w) in enumerate(zip(rows, want)):
    for c, (g, v, k) in enumerate(zip(got, w, kinds)):
        if k == 'float':
            ok = (g == '<NULL>') if v is None else float(g) == float(v)
        elif k == 'double16':   # mdb-export shows 16 significant digits
            ok = (g == '<NULL>') if v is None else float(g) == float('%.16g' % v)
        else:
            ok = g == expect(v, k)
        if not ok:
            problems.append('row %d col %d: %r want %r' % (n + 1, c, g[:80], expect(v, k)[:80]
                            if k not in ('float', 'double16') else v))
print('\n'.join(problems[:20]))
)"),
                                {mdb, table, sql, kinds});
    if (check.ExitCode != 0)
        return QString::fromUtf8(check.Err);
    return QString::fromUtf8(check.Out).trimmed();
}

class AccessExport : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<TProjectInfo> NewProject(const QString &file)
    {
        auto project = WriterFixture::Get().NewProject(QStringLiteral("MS Access"), m_dir.path());
        project->ExportFile = file;
        project->DeleteExistingExportFiles = false;
        project->PerformanceOptions()->UseMultipleThreads = true;
        project->PerformanceOptions()->ThreadCount = 2;
        return project;
    }
    TExportedObjectInfo *AddQuery(TProjectInfo *project, const QString &table, const QString &sql)
    {
        TExportedObjectInfo *o = WriterFixture::Get().AddQuery(project, table, QString(), sql);
        o->DestTableName = table;
        return o;
    }

    /// One export run into the same file and what it must leave.
    struct TRunStep
    {
        const char *Name;
        std::vector<std::pair<const char *, QString>> Objects;   ///< table, query
        bool DropTable;
        bool DeleteFile;
        const char *Error;    ///< empty when the run succeeds
        const char *Tables;   ///< the file's tables afterwards
    };
    /// Runs the steps one after the other; a failed run must leave the file as it was.
    /// \a afterEach checks more after every step.
    void RunSteps(const QString &file, const std::vector<TRunStep> &steps,
                  const std::function<void()> &afterEach = {})
    {
        const WriterFixture &fx = WriterFixture::Get();
        for (const TRunStep &step : steps) {
            SCOPED_TRACE(step.Name);
            const QString before = FileSha256(file);
            auto project = NewProject(file);
            project->DeleteExistingExportFiles = step.DeleteFile;
            for (const auto &[table, sql] : step.Objects)
                AddQuery(project.get(), QString::fromLatin1(table), sql)->DropExistingDestTable =
                    step.DropTable;
            const testsupport::ExportRun run = fx.Export(project.get());
            if (*step.Error) {
                EXPECT_NE(run.ExitCode, 0);
                EXPECT_TRUE((run.Output + run.Log).contains(QString::fromLatin1(step.Error)))
                    << run.Output.toStdString() << run.Log.toStdString();
                EXPECT_EQ(FileSha256(file), before);
            } else {
                EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << run.Log.toStdString();
            }
            EXPECT_EQ(Tables(file).join(QLatin1Char(' ')), QString::fromLatin1(step.Tables));
            if (afterEach)
                afterEach();
        }
    }

    QTemporaryDir m_dir;
};

const char *kValuesSql =
    "select id, i32, i16, f, b, d, t, ts, s, memo, bin from types order by id";

TEST_F(AccessExport, FixtureObjectsReadBackEqualThroughMdbtools)
{
    const WriterFixture &fx = WriterFixture::Get();
    const QString file = m_dir.filePath(QStringLiteral("out.mdb"));
    auto project = NewProject(file);
    AddQuery(project.get(), QStringLiteral("values"), QString::fromLatin1(kValuesSql));
    TExportedObjectInfo *lines = fx.AddTable(project.get(), QStringLiteral("order lines"), {});
    lines->DestTableName = QStringLiteral("order lines");
    AddQuery(project.get(), QStringLiteral("big"),
             QStringLiteral("select id, label, created, flag from big union all "
                            "select id + 100000, label, created, flag from big"));
    AddQuery(project.get(), QStringLiteral("doubles"),
             QStringLiteral("select id, v from doubles order by id"));
    const testsupport::ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << run.Log.toStdString();

    EXPECT_EQ(MdbOutput(QStringLiteral("ver"), {file}).trimmed(), QStringLiteral("JET4"));
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("values"), QStringLiteral("order lines"),
                                         QStringLiteral("big"), QStringLiteral("doubles")}));
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("big")}).trimmed(),
              QStringLiteral("200000"));
    EXPECT_EQ(CompareWithSource(fx, file, QStringLiteral("values"),
                                QString::fromLatin1(kValuesSql),
                                QStringLiteral("int,int,int,float,bool,date,time,text,text,"
                                               "text,blob")),
              QString());
    EXPECT_EQ(CompareWithSource(fx, file, QStringLiteral("big"),
                                QStringLiteral("select id, label, created, flag from big union "
                                               "all select id + 100000, label, created, flag "
                                               "from big"),
                                QStringLiteral("int,text,text,bool")),
              QString());
    EXPECT_EQ(CompareWithSource(fx, file, QStringLiteral("doubles"),
                                QStringLiteral("select id, v from doubles order by id"),
                                QStringLiteral("int,double16"))
                  .toStdString(),
              "");

    // The column type per source type, as mdb-schema shows it.
    const QString schema = MdbOutput(QStringLiteral("schema"), {file});
    const struct
    {
        const char *Column;
        const char *Type;
    } types[] = {
        {"[id]", "Long Integer"},         {"[i32]", "Long Integer"},
        {"[i16]", "Integer"},             {"[f]", "Double"},
        {"[b]", "Boolean NOT NULL"},      {"[d]", "DateTime"},
        {"[t]", "DateTime"},              {"[ts]", "DateTime"},
        {"[s]", "Text (200)"},            {"[memo]", "Memo/Hyperlink (255)"},
        {"[bin]", "OLE (255)"},           {"[item]", "Text (40)"},
        {"[price]", "Double"},            {"[flag]", "Boolean NOT NULL"},
    };
    for (const auto &t : types) {
        const QRegularExpression line(QRegularExpression::escape(QString::fromLatin1(t.Column))
                                      + QStringLiteral("\\s+")
                                      + QRegularExpression::escape(QString::fromLatin1(t.Type))
                                      + QStringLiteral(",?\\s*$"),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(schema).hasMatch()) << t.Column << " " << t.Type << "\n"
                                                   << schema.toStdString();
    }
}

// An object without rows still gets its table, with every column.
TEST_F(AccessExport, AnObjectWithoutRowsCreatesItsTable)
{
    const QString file = m_dir.filePath(QStringLiteral("empty.mdb"));
    auto project = NewProject(file);
    AddQuery(project.get(), QStringLiteral("nothing"),
             QStringLiteral("select id, label, created, flag from big where id < 0"));
    const testsupport::ExportRun run = WriterFixture::Get().Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << run.Log.toStdString();
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("nothing")}));
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("nothing")}).trimmed(),
              QStringLiteral("0"));
    const QString schema = MdbOutput(QStringLiteral("schema"), {file});
    const QRegularExpression table(QStringLiteral(
        "CREATE TABLE \\[nothing\\]\\s*\\(\\s*\\[id\\]\\s+Long Integer,\\s*\\[label\\]\\s+"
        "Text \\(40\\),\\s*\\[created\\]\\s+DateTime,\\s*\\[flag\\]\\s+Boolean NOT NULL"));
    EXPECT_TRUE(table.match(schema).hasMatch()) << schema.toStdString();
}

TEST_F(AccessExport, RunsAddReplaceOrRefuseTablesAndFailuresKeepTheFile)
{
    const QString file = m_dir.filePath(QStringLiteral("runs.mdb"));
    const QString lines = QStringLiteral("select id, item from \"order lines\"");
    RunSteps(file, {
        {"new file", {{"first", lines}}, false, false, "", "first"},
        {"second table", {{"second", QStringLiteral("select 1 as x")}}, false, false, "",
         "first second"},
        {"same name, other case, no drop", {{"FIRST", lines}}, false, false,
         "Unable to create the access table 'FIRST'.", "first second"},
        {"integer past 32 bits",
         {{"third", QStringLiteral("select id, i64 from types where id = 1")}},
         false, false, "the value 9007199254740993 is outside the range", "first second"},
        {"drop and write again", {{"first", QStringLiteral("select 1 as a union select 2")}},
         true, false, "", "second first"},
        {"file replaced once", {{"x", lines}, {"y", lines}}, false, true, "", "x y"},
    });
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("x")}).trimmed(),
              QStringLiteral("3"));
}

TEST_F(AccessExport, FilesNotOfThisLayoutAreRefusedUntouched)
{
    const WriterFixture &fx = WriterFixture::Get();
    const QString file = m_dir.filePath(QStringLiteral("other.mdb"));
    QByteArray jet3(8192, '\0');
    std::memcpy(jet3.data() + 4, "Standard Jet DB", 15);
    QByteArray random(20000, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 11);
    for (const QByteArray &bytes : {jet3, random}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const QString before = FileSha256(file);
        auto project = NewProject(file);
        AddQuery(project.get(), QStringLiteral("t"), QStringLiteral("select 1 as a"));
        const testsupport::ExportRun run = fx.Export(project.get());
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE((run.Output + run.Log)
                        .contains(QStringLiteral("Unable to open the access database '%1'.")
                                      .arg(file)))
            << run.Output.toStdString() << run.Log.toStdString();
        EXPECT_EQ(FileSha256(file), before);
    }
}

TEST_F(AccessExport, AnAccessMadeFileTakesTablesWholeOrNotAtAll)
{
    // An Access 2000 database that the package mrtg-contrib installs.
    const QString sample =
        QStringLiteral("/usr/share/doc/mrtg-contrib/examples/contrib/monitor/Monitor.mdb");
    if (!QFileInfo::exists(sample))
        TW_SKIP_MISSING("the Access-made sample " << sample.toStdString()
                                                  << " (package mrtg-contrib)");
    const QString file = m_dir.filePath(QStringLiteral("monitor.mdb"));
    ASSERT_TRUE(QFile::copy(sample, file));
    QString error;
    const QList<QStringList> own = MdbExportRows(file, QStringLiteral("Monitor_Authenticate"),
                                                 &error);
    ASSERT_EQ(own.size(), 2) << error.toStdString();
    const QString lines = QStringLiteral("select id, item from \"order lines\"");
    RunSteps(file, {
        {"two tables", {{"orders", lines}, {"lines", QStringLiteral("select 1 as x")}}, false,
         false, "", "Monitor_Authenticate orders lines"},
        {"a name whose key is not known", {{"table_1", lines}}, false, false,
         "the character '_'", "Monitor_Authenticate orders lines"},
        {"drop and write again", {{"Orders", QStringLiteral("select 1 as a union select 2")}},
         true, false, "", "Monitor_Authenticate lines Orders"},
    }, [&] {
        EXPECT_EQ(MdbExportRows(file, QStringLiteral("Monitor_Authenticate"), &error), own);
    });
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("Orders")}).trimmed(),
              QStringLiteral("2"));

    // Damaged copies: refused naming the file, left as they were. A data page of
    // Monitor_Authenticate that names another owner; the catalog's count of variable columns
    // and the row count of a page of MSysACEs at 65535, which once had rows written and read
    // past the page.
    const QByteArray good = testsupport::FileContents(file);
    const std::string refused =
        QStringLiteral("Unable to open the access database '%1'.").arg(file).toStdString();
    for (const auto &[name, at, value, error] :
         std::vector<std::tuple<const char *, int, int, const char *>>{
             {"another owner", 17 * 4096 + 4, 0x12, "holds something else"},
             {"variable columns", 2 * 4096 + 43, 0xFFFF, "The catalog of the database is damaged"},
             {"row count", 24 * 4096 + 12, 0xFFFF, "row offsets do not fit the page"}}) {
        QByteArray bytes = good;
        bytes[at] = char(value & 0xFF);
        if (value > 0xFF)
            bytes[at + 1] = char(value >> 8);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        for (const char *text : {refused.c_str(), error})
            RunSteps(file, {{name, {{"more", lines}}, false, false, text,
                             "Monitor_Authenticate lines Orders"}});
    }
}

TEST_F(AccessExport, APipeUnderTheTargetNameFailsTheRunAtOnce)
{
    // Opened, the pipe would block the run until something writes to it.
    const QString file = m_dir.filePath(QStringLiteral("pipe.mdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    for (bool deleteFile : {false, true}) {
        SCOPED_TRACE(deleteFile ? "file replaced" : "table added");
        auto project = NewProject(file);
        project->DeleteExistingExportFiles = deleteFile;
        AddQuery(project.get(), QStringLiteral("t"), QStringLiteral("select 1 as a"));
        const testsupport::ExportRun run = WriterFixture::Get().Export(project.get());
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE(
            (run.Output + run.Log).contains(QStringLiteral("is not a regular file (a pipe)")))
            << run.Output.toStdString() << run.Log.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

TEST_F(AccessExport, KilledExportLeavesThePreviousFile)
{
    const WriterFixture &fx = WriterFixture::Get();
    const QString file = m_dir.filePath(QStringLiteral("killed.mdb"));
    {
        auto project = NewProject(file);
        AddQuery(project.get(), QStringLiteral("small"), QStringLiteral("select 1 as a"));
        ASSERT_EQ(fx.Export(project.get()).ExitCode, 0);
    }
    const QString before = FileSha256(file);
    auto project = NewProject(file);
    QString sql = QStringLiteral("select id, label from big");
    for (int i = 0; i < 19; ++i)
        sql += QStringLiteral(" union all select id, label from big");
    AddQuery(project.get(), QStringLiteral("large"), sql);
    const QString projectFile = m_dir.filePath(QStringLiteral("killed.xml"));
    project->SaveToFile(projectFile);
    QProcess capp;
    capp.start(WriterFixture::ConsoleProgram(), {projectFile});
    ASSERT_TRUE(capp.waitForStarted());
    QThread::msleep(1500);
    ASSERT_EQ(capp.state(), QProcess::Running) << "the export ended before it could be killed";
    ::kill(pid_t(capp.processId()), SIGKILL);
    capp.waitForFinished();
    EXPECT_EQ(FileSha256(file), before);
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("small")}));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("killed.mdb*")}, QDir::Files),
              QStringList({QStringLiteral("killed.mdb")}));
}

// ---- The writer driven directly, over an in-memory data set ----

/// Runs one object through \a writer the way the record driver does; \a complete false stops
/// after the rows as an abort does (no CompleteWrite).
void WriteObject(TAccessDataWriter &writer, TMemoryDataSet &data, bool complete = true)
{
    data.Open();
    writer.BeginWrite(&data);
    try {
        for (; !data.Eof(); data.Next())
            writer.WriteNextRecord(&data);
        if (complete)
            writer.CompleteWrite();
    } catch (...) {
        writer.EndWrite();
        throw;
    }
    writer.EndWrite();
}

void Target(TAccessDataWriter &writer, const QString &file, const QString &table,
            bool dropTable = false)
{
    auto *fw = Supports<IFileWritable>(writer.Properties());
    fw->SetFileName(file);
    fw->SetDropFileIsExist(false);
    writer.AccessProperties()->SetDestTableName(table);
    writer.AccessProperties()->SetDropExistingDestTable(dropTable);
}

TEST(AccessDataWriter, ValuesOfEveryKindReadBackThroughMdbtools)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v.mdb"));
    TBcd money;
    TMemoryDataSet data(
        {{QStringLiteral("cur"), ftCurrency}, {QStringLiteral("g"), ftGuid},
         {QStringLiteral("flag"), ftBoolean}, {QStringLiteral("dec"), ftFMTBcd, 18, 4},
         {QStringLiteral("t"), ftTime}, {QStringLiteral("d"), ftDate},
         {QStringLiteral("a.b"), ftInteger}, {QStringLiteral("A.B"), ftSmallint}},
        {{QStringLiteral("922337203685477.5807"),
          QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
          QVariant(), QStringLiteral("12345.678901234"), QTime(13, 14, 15), QDate(2024, 2, 29),
          1, 2},
         {QStringLiteral("-0.00005"), QVariant(), true, QStringLiteral("-0.5"), QTime(0, 0),
          QDate(1899, 12, 30), QVariant(), QVariant()},
         {QStringLiteral("1.23456"), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
          false,
          QVariant(), QVariant(), QVariant(), -5, -32768}});
    TAccessDataWriter writer;
    Target(writer, file, QStringLiteral("values"));
    WriteObject(writer, data);

    QString error;
    const QList<QStringList> rows = MdbExportRows(file, QStringLiteral("values"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QList<QStringList> want = {
        {QStringLiteral("cur"), QStringLiteral("g"), QStringLiteral("flag"),
         QStringLiteral("dec"), QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("ab"),
         QStringLiteral("AB_1")},
        {QStringLiteral("922337203685477.5807"),
         QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), QStringLiteral("0"),
         QStringLiteral("12345.678901234"), QStringLiteral("1899-12-30 13:14:15"),
         QStringLiteral("2024-02-29 00:00:00"), QStringLiteral("1"), QStringLiteral("2")},
        // Half a ten-thousandth rounds away from zero; NULL in a boolean column is false.
        {QStringLiteral("-0.0001"), QStringLiteral("<NULL>"), QStringLiteral("1"),
         QStringLiteral("-0.5"), QStringLiteral("1899-12-30 00:00:00"),
         QStringLiteral("1899-12-30 00:00:00"), QStringLiteral("<NULL>"),
         QStringLiteral("<NULL>")},
        {QStringLiteral("1.2346"), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
         QStringLiteral("0"), QStringLiteral("<NULL>"), QStringLiteral("<NULL>"),
         QStringLiteral("<NULL>"), QStringLiteral("-5"), QStringLiteral("-32768")},
    };
    EXPECT_EQ(rows, want);
}

TEST(AccessDataWriter, FailuresLeaveThePreviousFileOrNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.mdb"));
    {
        TMemoryDataSet first({{QStringLiteral("a"), ftInteger}}, {{1}, {2}});
        TAccessDataWriter writer;
        Target(writer, file, QStringLiteral("first"));
        WriteObject(writer, first);
    }
    const QString before = FileSha256(file);
    const QString fresh = dir.filePath(QStringLiteral("fresh.mdb"));
    const struct
    {
        const char *Name;
        TFieldType Type;
        QVariant First;      ///< a value that fits, in the first row
        QVariant Value;      ///< the second row's value
        bool Complete;
        const char *Error;   ///< empty for an abort, which raises nothing
    } cases[] = {
        {"variant", ftVariant, 1, 1, true, "Unable to convert the field 'variant' to Access!"},
        {"stamp", ftTimeStamp, 1, 1, true, "Unable to convert the field 'stamp' to Access!"},
        {"big", ftLargeint, 1, qint64(1) << 32, true,
         "Row 2 of the table 'second', column 'big': the value 4294967296 is outside the range"},
        {"money", ftCurrency, QStringLiteral("1"), QStringLiteral("922337203685477.5808"), true,
         "column 'money': the value 922337203685477.5808 is outside the range"},
        // Access dates run from 100-01-01 to 9999-12-31.
        {"early", ftDate, QDate(100, 1, 1), QDate(1, 1, 1), true,
         "Row 2 of the table 'second', column 'early': the value 0001-01-01 is outside the "
         "range of an Access date"},
        {"late", ftDateTime, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
         QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), true,
         "Row 2 of the table 'second', column 'late': the value 10000-01-01 00:00:00 is outside "
         "the range of an Access date"},
        {"aborted", ftInteger, 1, 7, false, ""},
        // A name that would have to be cut (it was cut silently, so two names could meet).
        {"c1234567890123456789012345678901234567890123456789012345678901234", ftInteger, 1, 1,
         true, "The column name 'c12345678901234567890123456789012345678901234567890123456789012"
               "34' is longer than the 64 characters an Access name may have."},
    };
    for (const auto &c : cases) {
        for (const QString &target : {file, fresh}) {
            SCOPED_TRACE(std::string(c.Name) + " " + target.toStdString());
            TMemoryDataSet data({{QString::fromLatin1(c.Name), c.Type}}, {{c.First}, {c.Value}});
            TAccessDataWriter writer;
            Target(writer, target, QStringLiteral("second"));
            try {
                WriteObject(writer, data, c.Complete);
                EXPECT_STREQ(c.Error, "") << "no error";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Error)))
                    << e.Message().toStdString();
                EXPECT_NE(std::string(c.Error), "");
            }
        }
        EXPECT_EQ(FileSha256(file), before);
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("f.mdb")}));
    }
    TMemoryDataSet data({{QStringLiteral("a"), ftInteger}}, {{1}});
    TAccessDataWriter writer;
    Target(writer, file, QString(65, u't'));
    EXPECT_EQ(testsupport::MessageOf([&] { WriteObject(writer, data); }),
              QStringLiteral("The table name '%1' is longer than the 64 characters an Access "
                             "name may have.")
                  .arg(QString(65, u't')));
    EXPECT_EQ(FileSha256(file), before);
}

} // namespace
