// Every format, every way an export can end early: an older file of the target's name is
// byte for byte the same afterwards and nothing partial or temporary is left beside it (after
// SIGKILL: once the next run on the target is over); a run that goes through leaves a whole
// new file. The runs are tarnwick_capp processes (signals, a size limit) and, for the abort,
// the console program in this process.

#include "core/project/ProjectClasses.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/writers/BlobTarnwick.h"
#include "core/writers/WorkingFolder.h"
#include "runners/ExportConsoleProgram.h"
#include "tests/integration/LineKeepingProgram.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

/// Rows n(i) from 1 to \a count.
QString Numbers(int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < %1) ")
        .arg(count);
}

/// Many seconds of rows (each costs a random blob made and measured), fewer than a sheet of
/// the oldest workbook format holds.
const QString SlowRows = Numbers(60000)
                         + QStringLiteral("SELECT i AS id, 'row ' || i AS label, "
                                          "length(hex(randomblob(30000))) AS pad FROM n");
/// Fails at its row 3000, when abs() overflows; the rows before it reach the writer.
const QString FailingRows =
    Numbers(10000) + QStringLiteral("SELECT i AS id, 'row ' || i AS label, abs(CASE WHEN i = "
                                    "3000 THEN -9223372036854775807 - 1 ELSE i END) AS a FROM n");
/// Quick rows that make every format's file larger than the size limit of the full disk.
const QString ManyRows =
    Numbers(20000) + QStringLiteral("SELECT i AS id, 'row number ' || i AS label FROM n");
/// The same with values that compress badly: larger than the small disk in every format.
const QString RandomRows = Numbers(20000)
                           + QStringLiteral("SELECT i AS id, hex(randomblob(40)) AS label FROM n");
const QString FewRows = Numbers(10) + QStringLiteral("SELECT i AS id, 'row ' || i AS label FROM n");

const QByteArray OldBytes = "OLD\n";

struct TFormat
{
    const char *Type;
    const char *File;
    QByteArray Head;            ///< how a whole new file starts
    const char *Companion = nullptr;   ///< a file a whole export writes beside it
};

const TFormat Formats[] = {
    {"CSV", "t.csv", "\"1\",\"row 1\""},
    {"Text", "t.txt", "1"},
    {"XML", "t.xml", "<?xml"},
    {"HTML", "t.html", "<"},
    {"Rich Text Format (RTF)", "t.rtf", "{\\rtf"},
    {"MS Word", "t.doc", "{\\rtf"},
    {"MS Access", "t.mdb", QByteArray("\x00\x01\x00\x00Standard Jet DB", 19)},
    {"DBF", "t.dbf", "", "t.dbt"},   // the memo file of the text column
    {"MS Excel", "t.xls", "\xD0\xCF\x11\xE0"},
    {"MS Excel 2007", "t.xlsx", "PK"},
    {"OpenDocument Spreadsheet", "t.ods", "PK"},
    {"OpenDocument Text", "t.odt", "PK"},
    {"MS Word 2007", "t.docx", "PK"},
};

/// A file system of 256 KB mounted for the test (tmpfs; root only): a disk that is really
/// full. Mounted() is false where mounting is not allowed (the size limit of the run stands
/// for a full disk there).
class TSmallDisk
{
public:
    explicit TSmallDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0)
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                       QStringLiteral("-o"), QStringLiteral("size=256k"),
                                       QStringLiteral("tmpfs"), folder})
                    == 0;
    }
    ~TSmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    bool Mounted() const { return m_mounted; }
    /// Free bytes of the file system.
    qint64 Free() const
    {
        struct statvfs st {};
        return ::statvfs(QFile::encodeName(m_folder).constData(), &st) == 0
                   ? qint64(st.f_bavail) * qint64(st.f_frsize)
                   : -1;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

class WholeOrNothingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterZavErozerAppConsts();   // the console program in this process needs it
        m_out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))));
    }

    /// A project of \a format that exports \a sql into the target, replacing it.
    QString Project(const TFormat &format, const QString &sql)
    {
        const auto &fx = WriterFixture::Get();
        auto project = fx.NewProject(QLatin1String(format.Type), m_out);
        TExportedObjectInfo *object =
            fx.AddQuery(project.get(), QStringLiteral("rows"), QLatin1String(format.File), sql);
        object->DropExistingFile = true;
        object->DestTableName = QStringLiteral("rows");
        project->ExportFile = Target(format);   // the one file of the single-file formats
        const QString file = m_dir.filePath(QStringLiteral("p%1.xml").arg(++m_projects));
        project->SaveToFile(file);
        return file;
    }
    QString Target(const TFormat &format) const
    {
        return m_out + u'/' + QLatin1String(format.File);
    }
    QStringList Entries() const
    {
        return QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
    }
    QStringList TempEntries() const
    {
        return QDir(m_dir.filePath(QStringLiteral("tmp")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    /// Starts tarnwick_capp on \a project; \a fileSizeLimit > 0 limits every file it writes.
    void Start(QProcess &process, const QString &project, rlim_t fileSizeLimit = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (fileSizeLimit > 0)
            process.setChildProcessModifier([fileSizeLimit] {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        process.start(WriterFixture::ConsoleProgram(),
                      {project, QStringLiteral("-log=") + m_dir.filePath(QStringLiteral("r.log"))});
        ASSERT_TRUE(process.waitForStarted());
    }
    /// Reads the output of \a process until it holds \a text; false on its end or time-out.
    static bool WaitFor(QProcess &process, QByteArray &output, const QByteArray &text)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(text) && clock.elapsed() < 60000) {
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return output.contains(text);
    }
    /// Runs tarnwick_capp on \a project and sends it \a signal while it writes its rows;
    /// returns its output once it has ended.
    QByteArray SignalWhileExporting(QProcess &capp, const QString &project, int signal)
    {
        Start(capp, project);
        QByteArray out;
        EXPECT_TRUE(WaitFor(capp, out, "rows: Exporting...")) << out.constData();
        QThread::msleep(300);
        ::kill(pid_t(capp.processId()), signal);
        return Finish(capp, out);
    }
    static QByteArray Finish(QProcess &process, QByteArray output)
    {
        EXPECT_TRUE(process.waitForFinished(120000));
        return output + process.readAll();
    }

    /// Expects the target to hold the old bytes and the folder nothing else.
    void ExpectOldAndNothingElse(const TFormat &format)
    {
        EXPECT_EQ(FileContents(Target(format)), OldBytes);
        EXPECT_EQ(Entries(), QStringList({QLatin1String(format.File)}));
        EXPECT_EQ(TempEntries(), QStringList());
    }

    QTemporaryDir m_dir;
    QString m_out;
    int m_projects = 0;
};

} // namespace

TEST_F(WholeOrNothingTest, EveryFormatKeepsTheOldFileUnlessTheNewOneIsWhole)
{
    const QString small = m_dir.filePath(QStringLiteral("small"));
    const TSmallDisk disk(small);
    for (const TFormat &format : Formats) {
        SCOPED_TRACE(format.Type);
        QFile old(Target(format));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(OldBytes);
        old.close();

        {
            SCOPED_TRACE("the object fails mid-way");
            QProcess capp;
            Start(capp, Project(format, FailingRows));
            const QByteArray out = Finish(capp, QByteArray());
            EXPECT_EQ(capp.exitCode(), 2) << out.constData();
            EXPECT_TRUE(out.contains("rows: Failed. ")) << out.constData();
            ExpectOldAndNothingElse(format);
        }
        {
            SCOPED_TRACE("abort");
            TLineKeepingProgram program({Project(format, SlowRows)});
            ConsoleResultCode code = crcSuccess;
            std::thread run([&] { code = program.Run(); });
            QElapsedTimer clock;
            clock.start();
            while (!program.Lines().contains(QStringLiteral("rows: Exporting..."))
                   && clock.elapsed() < 60000)
                QThread::msleep(20);
            QThread::msleep(300);
            program.AbortExport();
            run.join();
            EXPECT_EQ(code, crcInterrupted) << program.Lines().toStdString();
            EXPECT_TRUE(program.Lines().contains(QStringLiteral("rows: Aborted")));
            ExpectOldAndNothingElse(format);
        }
        {
            SCOPED_TRACE("SIGTERM");
            QProcess capp;
            const QByteArray out = SignalWhileExporting(capp, Project(format, SlowRows), SIGTERM);
            EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(capp.exitCode(), 3) << out.constData();
            EXPECT_TRUE(out.contains("The run was stopped by the signal SIGTERM.")) << out.data();
            ExpectOldAndNothingElse(format);
        }
        {
            SCOPED_TRACE("a full disk (ulimit -f)");
            QProcess capp;
            Start(capp, Project(format, ManyRows), 64 * 1024);
            const QByteArray out = Finish(capp, QByteArray());
            EXPECT_EQ(capp.exitCode(), 2) << out.constData();
            EXPECT_TRUE(out.contains("File too large")) << out.constData();
            ExpectOldAndNothingElse(format);
        }
        if (disk.Mounted()) {
            SCOPED_TRACE("a full disk (a file system of 256 KB)");
            const QString target = small + u'/' + QLatin1String(format.File);
            QFile smallOld(target);
            ASSERT_TRUE(smallOld.open(QIODevice::WriteOnly | QIODevice::Truncate));
            smallOld.write(OldBytes);
            smallOld.close();
            const qint64 free = disk.Free();
            const auto &fx = WriterFixture::Get();
            auto project = fx.NewProject(QLatin1String(format.Type), small);
            TExportedObjectInfo *object = fx.AddQuery(project.get(), QStringLiteral("rows"),
                                                      QLatin1String(format.File), RandomRows);
            object->DropExistingFile = true;
            object->DestTableName = QStringLiteral("rows");
            project->ExportFile = target;
            const QString file = m_dir.filePath(QStringLiteral("s%1.xml").arg(++m_projects));
            project->SaveToFile(file);
            QProcess capp;
            Start(capp, file);
            const QByteArray out = Finish(capp, QByteArray());
            EXPECT_EQ(capp.exitCode(), 2) << out.constData();
            EXPECT_TRUE(out.contains("No space left on device")) << out.constData();
            EXPECT_EQ(FileContents(target), OldBytes);
            // What the failed run wrote is gone: the disk is as free as before.
            EXPECT_EQ(disk.Free(), free);
            EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden
                                            | QDir::NoDotAndDotDot),
                      QStringList({QLatin1String(format.File)}));
            QFile::remove(target);
        }
        {
            SCOPED_TRACE("SIGKILL, then a run that goes through");
            QProcess capp;
            SignalWhileExporting(capp, Project(format, SlowRows), SIGKILL);
            EXPECT_EQ(capp.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(FileContents(Target(format)), OldBytes);

            QProcess next;
            Start(next, Project(format, FewRows));
            const QByteArray nextOut = Finish(next, QByteArray());
            EXPECT_EQ(next.exitCode(), 0) << nextOut.constData();
            const QByteArray made = FileContents(Target(format));
            EXPECT_NE(made, OldBytes);
            EXPECT_TRUE(made.startsWith(format.Head)) << made.left(40).toHex().constData();
            // The killed run's working folder and scratch went with this run.
            QStringList whole{QLatin1String(format.File)};
            if (format.Companion)
                whole << QLatin1String(format.Companion);
            whole.sort();
            EXPECT_EQ(Entries(), whole);
            EXPECT_EQ(TempEntries(), QStringList());
        }
        for (const QString &name : Entries())
            QFile::remove(m_out + u'/' + name);
    }
}

TEST_F(WholeOrNothingTest, BlobFilesAreEachWholeAndAnOldFileStaysUntilItsValueIsWritten)
{
    // Values of declared BLOB columns (the writer takes those): 10,000 of 100 bytes and three
    // larger than the size limit of the full disk.
    const auto &fx = WriterFixture::Get();
    const ProcessResult made = fx.Python(QStringLiteral(R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS tw_blobs (id integer PRIMARY KEY, data blob)")
db.execute("CREATE TABLE IF NOT EXISTS tw_bigblobs (id integer PRIMARY KEY, data blob)")
if db.execute("SELECT count(*) FROM tw_blobs").fetchone()[0] == 0:
    db.executemany("INSERT INTO tw_blobs VALUES (?, ?)",
                   [(i, bytes([i % 256]) * 100) for i in range(1, 10001)])
    db.executemany("INSERT INTO tw_bigblobs VALUES (?, ?)", [(i, b'x' * 100000) for i in (1, 2, 3)])
db.commit()
)py"));
    ASSERT_EQ(made.ExitCode, 0) << made.Err.constData();
    auto project = [&](const QString &sql) {
        auto p = fx.NewProject(QStringLiteral("BLOB data to files"), m_out);
        p->BlobFileTemplate = QStringLiteral("{row_index}.bin");
        fx.AddQuery(p.get(), QStringLiteral("rows"), QString(), sql)->DropExistingFile = true;
        const QString file = m_dir.filePath(QStringLiteral("b%1.xml").arg(++m_projects));
        p->SaveToFile(file);
        return file;
    };
    const QString failing = QStringLiteral(
        "SELECT data, abs(CASE WHEN id = 3000 THEN -9223372036854775807 - 1 ELSE id END) AS a "
        "FROM tw_blobs ORDER BY id");
    const QString slow = QStringLiteral(
        "SELECT data, length(hex(randomblob(30000))) AS pad FROM tw_blobs ORDER BY id");
    const QString late = m_out + QStringLiteral("/7000.bin");   // a row no failing run reaches
    const QString first = m_out + QStringLiteral("/0.bin");
    auto writeOld = [&](const QString &file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(OldBytes);
    };
    auto binFiles = [&] {
        return QDir(m_out).entryList({QStringLiteral("*.bin")}, QDir::Files).size();
    };
    auto noWorkingFolder = [&] { return Entries().filter(QStringLiteral("tarnwick")).isEmpty(); };
    {
        SCOPED_TRACE("the object fails mid-way: the files before are whole");
        writeOld(late);
        QProcess capp;
        Start(capp, project(failing));
        const QByteArray out = Finish(capp, QByteArray());
        EXPECT_EQ(capp.exitCode(), 2) << out.constData();
        EXPECT_EQ(FileContents(late), OldBytes);
        EXPECT_EQ(binFiles(), 3000);   // rows 0..2998 and the old one
        EXPECT_EQ(FileContents(m_out + QStringLiteral("/2998.bin")),
                  QByteArray(100, char(2999 % 256)));
        EXPECT_TRUE(noWorkingFolder());
    }
    {
        SCOPED_TRACE("a full disk (ulimit -f) on the first value");
        writeOld(first);
        QProcess capp;
        Start(capp, project(QStringLiteral("SELECT data FROM tw_bigblobs ORDER BY id")),
              64 * 1024);
        const QByteArray out = Finish(capp, QByteArray());
        EXPECT_EQ(capp.exitCode(), 2) << out.constData();
        EXPECT_TRUE(out.contains("File too large")) << out.constData();
        EXPECT_EQ(FileContents(first), OldBytes);
        EXPECT_TRUE(noWorkingFolder());
    }
    {
        SCOPED_TRACE("SIGTERM, then SIGKILL and a run that goes through");
        for (int signal : {SIGTERM, SIGKILL}) {
            QProcess capp;
            const QByteArray out = SignalWhileExporting(capp, project(slow), signal);
            EXPECT_EQ(FileContents(late), OldBytes);
            if (signal == SIGTERM) {
                EXPECT_EQ(capp.exitCode(), 3) << out.constData();
                EXPECT_TRUE(noWorkingFolder());
            }
        }
        QProcess next;
        Start(next, project(QStringLiteral("SELECT data FROM tw_blobs WHERE id <= 10")));
        const QByteArray out = Finish(next, QByteArray());
        EXPECT_EQ(next.exitCode(), 0) << out.constData();
        EXPECT_EQ(FileContents(first), QByteArray(100, char(1)));
        EXPECT_TRUE(noWorkingFolder());
    }
}

TEST_F(WholeOrNothingTest, AFileThatCannotBeMadeFailsItsObjectWithTheSystemsReason)
{
    // A folder on the way that is a file: every format names the folder and the reason.
    QFile blocker(m_out + QStringLiteral("/afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const TFormat &format : Formats) {
        SCOPED_TRACE(format.Type);
        const auto &fx = WriterFixture::Get();
        auto project = fx.NewProject(QLatin1String(format.Type), m_out);
        const QString name = QStringLiteral("afile/sub/") + QLatin1String(format.File);
        fx.AddQuery(project.get(), QStringLiteral("rows"), name, FewRows);
        project->ExportFile = m_out + u'/' + name;
        const QString file = m_dir.filePath(QStringLiteral("e%1.xml").arg(++m_projects));
        project->SaveToFile(file);
        QProcess capp;
        Start(capp, file);
        const QByteArray out = Finish(capp, QByteArray());
        // The one file of the Access format: its folder is made before the run (result 1).
        const bool single = QLatin1String(format.Type) == QLatin1String("MS Access");
        EXPECT_EQ(capp.exitCode(), single ? 1 : 2) << out.constData();
        EXPECT_TRUE(out.contains("Not a directory")) << out.constData();
        EXPECT_EQ(Entries(), QStringList({QStringLiteral("afile")}));
    }
}

namespace {

/// The run's output folder and how the commit is to fail: after its first move (the
/// companion's), the new target is taken from the working folder.
QString CommitFolder;
QString CommitTarget;
bool CommitTakesTarget = false;
int CommitMoves = 0;

void TakeTargetAfterFirstMove(const QString &)
{
    if (++CommitMoves != 1 || !CommitTakesTarget)
        return;
    const QStringList working =
        QDir(CommitFolder)
            .entryList({u'.' + QFileInfo(CommitTarget).fileName() + QStringLiteral(".tarnwick-*")},
                       QDir::Dirs | QDir::Hidden);
    EXPECT_EQ(working.size(), 1);
    EXPECT_TRUE(QFile::remove(CommitFolder + u'/' + working.value(0) + u'/'
                              + QFileInfo(CommitTarget).fileName()));
}

/// What an outside reader makes of the target and its companion: dbfread's records, or
/// xmllint's verdict on the document (against the schema, when there is one).
QString ReadPair(bool dbf, const QString &target, const QString &companion)
{
    if (dbf) {
        const ProcessResult r = RunPython(
            QStringLiteral("import dbfread, sys\n"
                           "t = dbfread.DBF(sys.argv[1], encoding='utf-8', "
                           "char_decode_errors='surrogateescape')\n"
                           "for r in t:\n"
                           "    print(repr(dict(r)))\n"),
            {target});
        return QString::number(r.ExitCode) + u'\n' + QString::fromUtf8(r.Out + r.Err);
    }
    // A document without its schema is read alone.
    const ProcessResult r = Run(QStringLiteral("xmllint"),
                                QFileInfo::exists(companion)
                                    ? QStringList{QStringLiteral("--noout"),
                                                  QStringLiteral("--schema"), companion, target}
                                    : QStringList{QStringLiteral("--noout"), target});
    return QString::number(r.ExitCode) + u'\n' + QString::fromUtf8(r.Out + r.Err);
}

} // namespace

TEST_F(WholeOrNothingTest, ATargetThatCannotReplaceItsOldFileLeavesTheOldPair)
{
    // The companion (a memo, a schema) is in place and the target's own move fails: the
    // folder holds the earlier table and its memo (document and schema), as the outside
    // readers read them before, or, where there was no earlier companion, the earlier
    // target alone. A run that goes through then puts both new files in place.
    const struct
    {
        const char *Type;
        const char *Option;
        int Value;
        const char *File;
        const char *Companion;
    } formats[] = {
        {"DBF", "DBFVersion", 0, "t.dbf", "t.dbt"},   // dBase III
        {"DBF", "DBFVersion", 2, "t.dbf", "t.dbt"},   // dBase IV
        {"DBF", "DBFVersion", 1, "t.dbf", "t.fpt"},   // FoxPro
        {"XML", "CenerateXsd", 1, "t.xml", "t.xsd"},
    };
    const struct
    {
        const char *Name;
        bool Immutable;   ///< else the new target is taken from the working folder
        const char *Reason;
    } faults[] = {
        {"the new target gone from its working folder", false, "No such file or directory"},
        {"the earlier target immutable", true, "Operation not permitted"},
    };
    const QString newRows =
        QStringLiteral("select id, s, memo from types where id <= 5 order by id desc");
    const auto &fx = WriterFixture::Get();
    auto project = [&](const auto &format, const QString &sql, bool companion) {
        auto p = fx.NewProject(QLatin1String(format.Type), m_out);
        const bool xml = QLatin1String(format.Type) == QLatin1String("XML");
        EXPECT_TRUE(p->ExportOptions()->setProperty(
            format.Option, xml ? QVariant(companion) : QVariant(format.Value)));
        fx.AddQuery(p.get(), QStringLiteral("rows"), QLatin1String(format.File), sql)
            ->DropExistingFile = true;
        const QString file = m_dir.filePath(QStringLiteral("c%1.xml").arg(++m_projects));
        p->SaveToFile(file);
        return file;
    };
    auto run = [](const QString &file) {
        CommitMoves = 0;
        TWorkingFolder::SetMovedHook(TakeTargetAfterFirstMove);
        TLineKeepingProgram program({file});
        const ConsoleResultCode code = program.Run();
        TWorkingFolder::SetMovedHook(nullptr);
        return std::make_pair(code, program.Lines());
    };
    for (const auto &format : formats) {
        const bool dbf = QLatin1String(format.Type) == QLatin1String("DBF");
        const QString target = m_out + u'/' + QLatin1String(format.File);
        const QString companion = m_out + u'/' + QLatin1String(format.Companion);
        CommitFolder = m_out;
        CommitTarget = target;
        for (const auto &fault : faults) {
            if (fault.Immutable && ::geteuid() != 0)
                continue;   // only root may make a file immutable
            for (const bool oldCompanion : {true, false}) {
                SCOPED_TRACE(std::string(format.Type) + " " + format.Companion + ", "
                             + fault.Name
                             + (oldCompanion ? "" : ", no earlier companion"));
                for (const QString &name : Entries())
                    QFile::remove(m_out + u'/' + name);
                // The earlier pair: other fields, other rows in another order; without its
                // companion, a table without memo fields, a document without a schema.
                const QString oldRows =
                    oldCompanion
                        ? QStringLiteral("select id, memo from types where id <= 4 order by id")
                        : QStringLiteral("select id, s from types where id <= 3");
                CommitTakesTarget = false;
                const auto made = run(project(format, oldRows, oldCompanion));
                ASSERT_EQ(made.first, crcSuccess) << made.second.toStdString();
                ASSERT_EQ(QFileInfo::exists(companion), oldCompanion);
                const QStringList oldEntries = Entries();
                const QByteArray oldTarget = FileContents(target);
                const QByteArray oldCompanionBytes = FileContents(companion);
                const QString oldRead = ReadPair(dbf, target, companion);
                ASSERT_TRUE(oldRead.startsWith(QStringLiteral("0\n"))) << oldRead.toStdString();

                CommitTakesTarget = !fault.Immutable;
                ImmutableFlag immutable(fault.Immutable ? target : QString());
                ASSERT_EQ(immutable.Set(), fault.Immutable);
                const auto failed = run(project(format, newRows, true));
                immutable.Clear();
                EXPECT_EQ(CommitMoves, 1);   // the companion moved, then the target failed
                EXPECT_EQ(failed.first, crcSomeFailed) << failed.second.toStdString();
                EXPECT_TRUE(failed.second.contains(
                    QStringLiteral("rows: Failed. Unable to save the file '%1'. %2")
                        .arg(target, QLatin1String(fault.Reason))))
                    << failed.second.toStdString();
                EXPECT_EQ(Entries(), oldEntries);
                EXPECT_EQ(FileContents(target), oldTarget);
                EXPECT_EQ(FileContents(companion), oldCompanionBytes);
                EXPECT_EQ(ReadPair(dbf, target, companion), oldRead);

                CommitTakesTarget = false;
                const auto whole = run(project(format, newRows, true));
                EXPECT_EQ(whole.first, crcSuccess) << whole.second.toStdString();
                QStringList both{QLatin1String(format.File), QLatin1String(format.Companion)};
                both.sort();
                EXPECT_EQ(Entries(), both);
                EXPECT_NE(FileContents(target), oldTarget);
                EXPECT_NE(FileContents(companion), oldCompanionBytes);
                const QString newRead = ReadPair(dbf, target, companion);
                EXPECT_TRUE(newRead.startsWith(QStringLiteral("0\n"))) << newRead.toStdString();
                if (dbf) {
                    EXPECT_EQ(newRead.count(QStringLiteral("'ID': ")), 5)
                        << newRead.toStdString();
                }
            }
        }
    }
}
