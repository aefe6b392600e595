// The export folder taken away while a run writes into it: every format's run fails its
// object and names the file, instead of ending "Completed" with no file; an older file that is
// still there is byte for byte the same. The source is a PostgreSQL query that waits, at a row
// past its first fetch, for an advisory lock the test holds: the folder is changed while the
// writer has its file open, and the run goes on only when the test lets it.

#include "connections/ODBCDatabase.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "core/system/ZavErozerAppConsts.h"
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
    int projects = 0;
    auto entries = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    };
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
            const QStringList working = entries(out).filter(QStringLiteral(".tarnwick-"));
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
            // (The package writers make a folder that went away again for the package they
            // zip at the end; what they leave there is whole but never put in place.)
            const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
            switch (change.Change) {
            case WorkingFolderRemoved:
            case WorkingFolderMadeAgain:
                EXPECT_EQ(FileContents(target), OldFileBytes);
                EXPECT_EQ(files, QStringList({QLatin1String(format.File)}));
                break;
            case TargetFolderMadeAgain:
                EXPECT_EQ(files, QStringList());
                break;
            case TargetFolderMovedAway:
                EXPECT_EQ(FileContents(moved + u'/' + QLatin1String(format.File)), OldFileBytes);
                EXPECT_EQ(files, QStringList());
                break;
            }
        }
    }
}
