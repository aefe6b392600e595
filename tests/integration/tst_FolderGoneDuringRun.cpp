// The export folder taken away while a run writes into it: every format's run fails its
// object and names the file, instead of ending "Completed" with no file; an older file that is
// still there is byte for byte the same, and the failed object leaves nothing of its own in any
// folder. The source is a PostgreSQL query that waits, at a row past its first fetch, for an
// advisory lock the test holds: the folder is changed while the writer has its file open, and
// the run goes on only when the test lets it.
//
// The target's folder swapped for another between two moves of a commit (a table moved, its
// memo not yet): the files all go into the folder that was the target's, never a new memo
// beside the old table.

#include "connections/ODBCDatabase.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/writers/WorkingFolder.h"
#include "runners/ExportConsoleProgram.h"
#include "tests/integration/LineKeepingProgram.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace testsupport;

namespace {

constexpr int GoneHoldKey = 7001;

/// 20,000 rows; row 15,000 (in the second fetch of 10,000) waits for the test's lock.
const QString GoneHeldRows = QStringLiteral(
    "SELECT i AS id, 'row ' || i AS label, CASE WHEN i = 15000 THEN "
    "pg_advisory_lock(%1)::text END AS hold FROM generate_series(1, 20000) AS i")
                             .arg(GoneHoldKey);

const QByteArray OldFileBytes = "OLD\n";

/// A session of the test's own on the server: holds the lock and looks at who waits for it.
class TLockControl
{
public:
    TLockControl(const QString &dsn, const TestServer &server)
    {
        m_db.SetName(dsn);
        m_db.Login = server.User;
        m_db.Password = server.Password;
        EXPECT_TRUE(m_db.Connect());
    }
    qint64 Value(const QString &sql)
    {
        std::unique_ptr<TDataSet> q = m_db.CreateQuery(sql, qfForwardOnly);
        q->Open();
        const qint64 value = q->Eof() || q->Field(0)->IsNull() ? 0 : q->Field(0)->AsLargeInt();
        TCoreDatabase::ReleaseDataSet(q);
        return value;
    }
    void Hold() { Value(QStringLiteral("select 1 from pg_advisory_lock(%1)").arg(GoneHoldKey)); }
    void Release() { Value(QStringLiteral("select pg_advisory_unlock(%1)::int").arg(GoneHoldKey)); }
    /// The server session that waits for the lock; 0 when none does.
    qint64 Waiter()
    {
        return Value(QStringLiteral("select pid from pg_locks where locktype = 'advisory' and "
                                    "objid = %1 and not granted")
                         .arg(GoneHoldKey));
    }
    /// Whether session \a pid runs a row count.
    bool IsCount(qint64 pid)
    {
        return Value(QStringLiteral("select count(*) from pg_stat_activity where pid = %1 and "
                                    "query ilike '%count(*)%'")
                         .arg(pid))
               != 0;
    }
    void Cancel(qint64 pid)
    {
        Value(QStringLiteral("select pg_cancel_backend(%1)::int").arg(pid));
    }

private:
    TODBCDatabase m_db;
};

struct TGoneFormat
{
    const char *Type;
    const char *File;
    bool WorkingFolder;   ///< writes into a working folder beside the target
};

const TGoneFormat GoneFormats[] = {
    {"CSV", "t.csv", true},
    {"XML", "t.xml", true},
    {"MS Excel 2007", "t.xlsx", true},
    {"MS Excel", "t.xls", true},
    {"DBF", "t.dbf", true},
    {"MS Access", "t.mdb", false},   // an unnamed file in the target's folder instead
};

enum TChange { WorkingFolderRemoved, WorkingFolderMadeAgain, TargetFolderMadeAgain,
               TargetFolderMovedAway };

struct TGoneCase
{
    const char *Name;
    TChange Change;
};

const TGoneCase GoneChanges[] = {
    {"the working folder removed", WorkingFolderRemoved},
    {"the working folder removed and made again", WorkingFolderMadeAgain},
    {"the target's folder removed and made again", TargetFolderMadeAgain},
    {"the target's folder moved away", TargetFolderMovedAway},
};

/// What \a folder holds, hidden entries too, by name.
QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(FolderGoneDuringRun, EveryFormatFailsNamingTheFileAndKeepsTheOldOne)
{
    const TestServer &server = PostgresServer();
    TW_REQUIRE_SERVER(server);
    RegisterZavErozerAppConsts();
    const QString dsn = QStringLiteral("tw_gone_pg");
    AddOdbcDataSource(dsn, server.DriverName,
                      {QStringLiteral("Servername=127.0.0.1"),
                       QStringLiteral("Port=") + QString::number(server.Port),
                       QStringLiteral("Database=") + server.Database});
    TLockControl control(dsn, server);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    // The run's temporary folder (the package writers build their parts there).
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    (void)WriterFixture::Get();   // its database lies in the temporary folder of the program
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    int projects = 0;
    for (const TGoneFormat &format : GoneFormats) {
        for (const TGoneCase &change : GoneChanges) {
            if (!format.WorkingFolder
                && (change.Change == WorkingFolderRemoved
                    || change.Change == WorkingFolderMadeAgain))
                continue;
            SCOPED_TRACE(std::string(format.Type) + ", " + change.Name);
            QDir(out).removeRecursively();
            QDir(moved).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            const QString target = out + u'/' + QLatin1String(format.File);
            {
                QFile old(target);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write(OldFileBytes);
            }
            const auto &fx = WriterFixture::Get();
            auto project = fx.NewProject(QLatin1String(format.Type), out);
            project->DatabaseConnection()->ConnectionType = QStringLiteral("ODBC");
            project->DatabaseConnection()->DBName = dsn;
            project->DatabaseConnection()->Login = server.User;
            project->DatabaseConnection()->SetPlainPassword(server.Password);
            TExportedObjectInfo *object = fx.AddQuery(project.get(), QStringLiteral("rows"),
                                                      QLatin1String(format.File), GoneHeldRows);
            object->DropExistingFile = true;
            object->DestTableName = QStringLiteral("rows");
            project->ExportFile = target;
            const QString file = dir.filePath(QStringLiteral("p%1.xml").arg(++projects));
            project->SaveToFile(file);

            control.Hold();
            TLineKeepingProgram program({file});
            ConsoleResultCode code = crcSuccess;
            std::thread run([&] { code = program.Run(); });
            // Should the row count run the query far enough to wait too, that wait is
            // cancelled (the count is only for the progress figures): the wait wanted is the
            // one while the rows are written.
            QElapsedTimer clock;
            clock.start();
            bool writing = false;
            while (!writing && clock.elapsed() < 120000) {
                const qint64 waiter = control.Waiter();
                if (waiter != 0 && control.IsCount(waiter)) {
                    control.Cancel(waiter);
                    // Once: a second cancel could strike the rows' statement after it.
                    while (control.Waiter() != 0 && control.IsCount(waiter)
                           && clock.elapsed() < 120000)
                        QThread::msleep(20);
                } else if (waiter != 0) {
                    writing = true;
                } else {
                    QThread::msleep(20);
                }
            }
            const QStringList working = FolderEntries(out).filter(QStringLiteral(".tarnwick-"));
            if (!writing || working.size() != (format.WorkingFolder ? 1 : 0)) {
                control.Release();
                run.join();
                ADD_FAILURE() << "not writing; " << working.join(u' ').toStdString() << "\n"
                              << program.Lines().toStdString();
                continue;
            }
            const QString workingFolder = out + u'/' + working.value(0);
            switch (change.Change) {
            case WorkingFolderRemoved:
                EXPECT_TRUE(QDir(workingFolder).removeRecursively());
                break;
            case WorkingFolderMadeAgain:
                EXPECT_TRUE(QDir(workingFolder).removeRecursively());
                EXPECT_TRUE(QDir().mkdir(workingFolder));
                break;
            case TargetFolderMadeAgain:
                EXPECT_TRUE(QDir(out).removeRecursively());
                EXPECT_TRUE(QDir().mkdir(out));
                break;
            case TargetFolderMovedAway:
                EXPECT_TRUE(QDir().rename(out, moved));
                break;
            }
            control.Release();
            run.join();

            const QString lines = program.Lines();
            EXPECT_EQ(code, crcSomeFailed) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("rows: Failed. ")))
                << lines.toStdString();
            EXPECT_FALSE(lines.contains(QStringLiteral("rows: Completed")));
            EXPECT_TRUE(lines.contains(target)) << lines.toStdString();
            // Nothing of the failed object is left anywhere: no working folder (wherever the
            // folder went), no package, no scratch.
            const QStringList oldFile{QLatin1String(format.File)};
            switch (change.Change) {
            case WorkingFolderRemoved:
                EXPECT_EQ(FileContents(target), OldFileBytes);
                EXPECT_EQ(FolderEntries(out), oldFile);
                break;
            case WorkingFolderMadeAgain:
                // The folder made again under the working folder's name is the test's own.
                EXPECT_EQ(FileContents(target), OldFileBytes);
                EXPECT_EQ(FolderEntries(out), working + oldFile);
                EXPECT_EQ(FolderEntries(workingFolder), QStringList());
                break;
            case TargetFolderMadeAgain:
                EXPECT_EQ(FolderEntries(out), QStringList());
                break;
            case TargetFolderMovedAway:
                EXPECT_EQ(FileContents(moved + u'/' + QLatin1String(format.File)), OldFileBytes);
                EXPECT_FALSE(QFileInfo::exists(out));
                EXPECT_EQ(FolderEntries(moved), oldFile);
                break;
            }
            EXPECT_EQ(FolderEntries(temp), QStringList());
        }
    }
    qputenv("TMPDIR", oldTemp);
}

namespace {

QString SwapFolder;
QString SwapAside;
int SwapMoves = 0;

/// After the first file of a commit is in place, the target's folder goes aside and another
/// folder takes its name.
void SwapAfterFirstMove(const QString &)
{
    if (++SwapMoves == 1) {
        EXPECT_TRUE(QDir().rename(SwapFolder, SwapAside));
        EXPECT_TRUE(QDir().mkdir(SwapFolder));
    }
}

} // namespace

TEST(FolderGoneDuringRun, AFolderSwappedBetweenTwoMovesGetsAllTheNewFiles)
{
    RegisterZavErozerAppConsts();
    const struct
    {
        const char *Type;
        const char *Option;   ///< an export option set for the case
        int Value;
        QStringList Files;    ///< the target, then the files that go with it
    } cases[] = {
        {"DBF", nullptr, 0, {"t.dbf", "t.dbt"}},
        {"DBF", "DBFVersion", 1, {"t.dbf", "t.fpt"}},   // FoxPro
        {"XML", "CenerateXsd", 1, {"t.xml", "t.xsd"}},
    };
    QTemporaryDir dir;
    SwapFolder = dir.filePath(QStringLiteral("out"));
    SwapAside = dir.filePath(QStringLiteral("aside"));
    int projects = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Files.join(u' ').toStdString());
        QDir(SwapFolder).removeRecursively();
        QDir(SwapAside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(SwapFolder));
        for (const QString &name : c.Files) {
            QFile old(SwapFolder + u'/' + name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(OldFileBytes);
        }
        const auto &fx = WriterFixture::Get();
        auto project = fx.NewProject(QLatin1String(c.Type), SwapFolder);
        if (c.Option) {
            ASSERT_TRUE(project->ExportOptions()->setProperty(c.Option, c.Value));
        }
        fx.AddQuery(project.get(), QStringLiteral("rows"), c.Files.value(0),
                    QStringLiteral("select id, s, memo from types where id <= 5"))
            ->DropExistingFile = true;
        const QString file = dir.filePath(QStringLiteral("p%1.xml").arg(++projects));
        project->SaveToFile(file);

        SwapMoves = 0;
        TWorkingFolder::SetMovedHook(SwapAfterFirstMove);
        TLineKeepingProgram program({file});
        const ConsoleResultCode code = program.Run();
        TWorkingFolder::SetMovedHook(nullptr);
        const QString lines = program.Lines();
        const QString target = SwapFolder + u'/' + c.Files.value(0);
        EXPECT_EQ(SwapMoves, c.Files.size());
        EXPECT_EQ(code, crcSomeFailed) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("rows: Failed. Unable to save the file '%1'.")
                                       .arg(target)))
            << lines.toStdString();
        // The new table and its new memo (the document and its schema) together, in the
        // folder that was the target's; nothing in the one that took its name.
        QStringList sorted = c.Files;
        sorted.sort();
        EXPECT_EQ(FolderEntries(SwapAside), sorted);
        for (const QString &name : c.Files) {
            const QByteArray bytes = FileContents(SwapAside + u'/' + name);
            EXPECT_NE(bytes, OldFileBytes) << name.toStdString();
            EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        }
        EXPECT_EQ(FolderEntries(SwapFolder), QStringList());
    }
}
