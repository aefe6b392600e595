// The export engine over SQLite through ODBC: workers, progress order, per-file locks, abort,
// start errors and the count statement.

#include "tests/support/ExportProjects.h"

#include "connections/ODBCDatabase.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/writers/WriterRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace exporttest;

namespace {

// A copy of one progress event, kept because Qt deletes a posted event once it is delivered. The
// meaning of Value depends on the state: for the 50-row items table it is 50 at epsRowCount and
// again at epsCompleted, and it is -1 at epsRowCount when the count itself failed. Text holds the
// reason at epsFailed.
struct TEventRecord
{
    int Index;
    int State;
    qint64 Value;
    QString Text;
};

// Collects the engine's events on the test thread. They wait in Qt's posted-event queue until Pump
// delivers them, and event() appends them to Events inside that call, so the vector needs no lock
// and keeps the order of arrival. A test that does not pump sees nothing new, even after the run
// has ended.
class TEventLog : public QObject
{
public:
    std::vector<TEventRecord> Events;
    bool event(QEvent *e) override
    {
        // QObject still needs its own events, so other types are passed on; returning true for a
        // progress event marks it as handled.
        if (e->type() != TExportProgressEvent::EventType())
            return QObject::event(e);
        const auto *p = static_cast<TExportProgressEvent *>(e);
        Events.push_back({p->ObjectIndex(), p->State(), p->Value, p->Text});
        return true;
    }
    // These tests run no event loop, so delivery has to be forced. The call hands over what is
    // already queued for this object and type, then returns without waiting for more. It must be
    // made on the thread the log lives in.
    void Pump() { QCoreApplication::sendPostedEvents(this, TExportProgressEvent::EventType()); }
    /// States of one object, in arrival order (progress states left out).
    std::vector<int> States(int index) const
    {
        std::vector<int> states;
        for (const auto &e : Events)
            if (e.Index == index && e.State != epsProgress)
                states.push_back(e.State);
        return states;
    }
    /// Position of the first event of \a index in \a state, -1 when none.
    int Find(int index, int state) const
    {
        for (size_t i = 0; i < Events.size(); ++i)
            if (Events[i].Index == index && Events[i].State == state)
                return int(i);
        return -1;
    }
};

// The tests lean on these sizes. Table items has 50 rows, the last being 50, 'item 50', 150;
// empty_t has none; big has 300000 rows, so that its export is still going when a test aborts it
// or lets its time run out.
const char *const Script =
    "create table items(id integer primary key, name text, qty integer);"
    "with recursive n(i) as (select 1 union all select i+1 from n where i<50)"
    " insert into items select i, 'item ' || i, i*3 from n;"
    "create table empty_t(id integer);"
    "create table big(id integer primary key, payload text);"
    "with recursive n(i) as (select 1 union all select i+1 from n where i<300000)"
    " insert into big select i, 'some text for row ' || i from n;";

class ExportEngineTest : public ::testing::Test
{
protected:
    // The source database is built once and shared by the tests of this fixture, which just read
    // it. The name given here is the one SetUp connects to and the projects carry. The folder is a
    // raw pointer because it has to last until TearDownTestSuite, where deleting it removes the
    // database file too.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_db = s_dir->filePath(QStringLiteral("engine.db"));
        MakeSqliteSource(QStringLiteral("tw_engine"), s_db, QString::fromLatin1(Script));
    }
    static void TearDownTestSuite() { delete s_dir; }

    // Each test gets its own output folder, project and connection, so files from one test cannot
    // satisfy the checks of another. A failed connection ends SetUp before the engine is given the
    // database, and the test body is then skipped.
    void SetUp() override
    {
        m_out = std::make_unique<QTemporaryDir>();
        m_project = NewCsvProject(QStringLiteral("tw_engine"), m_out->path());
        m_database = std::make_unique<TODBCDatabase>();
        m_database->SetName(QStringLiteral("tw_engine"));
        ASSERT_TRUE(m_database->Connect());
        m_engine.Database = m_database.get();
        m_engine.SetProgressReceiver(&m_log);
    }
    // A test may leave early through a failed ASSERT with workers still running. Aborting and then
    // waiting makes sure that no worker still uses the project, the database or the log when the
    // members are destroyed.
    void TearDown() override
    {
        m_engine.Abort();
        m_engine.WaitFor();
        m_engine.SetProgressReceiver(nullptr);
    }

    /// Runs the project to its end, handling events as they come.
    void Run()
    {
        m_engine.Start(m_project.get());
        while (m_engine.IsRunning()) {
            m_log.Pump();
            QThread::msleep(10);
        }
        // IsRunning has already turned false here; the wait completes the end of the run before
        // the counts are read.
        m_engine.WaitFor();
        // Events posted between the last Pump in the loop and the end of the workers are still
        // queued, and the final states are among them.
        m_log.Pump();
    }
    QString Out(const QString &name) const { return m_out->filePath(name); }

    static QTemporaryDir *s_dir;
    static QString s_db;
    // Members are destroyed in reverse order of declaration: the engine goes first, then the log,
    // the database and the project it points to, and the output folder last. Keep the engine at
    // the end.
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<TProjectInfo> m_project;
    std::unique_ptr<TODBCDatabase> m_database;
    TEventLog m_log;
    TExportEngine m_engine;
};

/// A single-file CSV writer whose shared file fails to begin or to end, registered as a
/// format of its own for the test.
class TSharedFileWriter : public TCSVDataWriter, public ISingleFileWriter
{
    Q_OBJECT
public:
    // The format names its writer by meta-object, and Qt can construct an object that way just
    // through a constructor marked Q_INVOKABLE.
    Q_INVOKABLE explicit TSharedFileWriter(QObject *parent = nullptr) : TCSVDataWriter(parent) {}
    // Static because the engine creates the writer and the test has no instance to set it on. It
    // picks which end fails: true makes BeginSingleFile throw and EndSingleFile pass, false the
    // other way round.
    static inline bool FailBegin = false;
    // The cast to ISingleFileWriter has to come before the pointer becomes void*. With two base
    // classes the interface part lies at its own address inside the object, so returning plain
    // this would give the caller a wrong pointer. The const_cast is needed because the method is
    // const while the caller gets a pointer it may change. Other ids are left to the CSV writer.
    void *QueryInterface(TInterfaceId iid) const override
    {
        if (std::strcmp(iid, ISingleFileWriter::IID) == 0)
            return static_cast<ISingleFileWriter *>(const_cast<TSharedFileWriter *>(this));
        return TCSVDataWriter::QueryInterface(iid);
    }
    void BeginSingleFile() override
    {
        if (FailBegin)
            throw EDataWriterError(QStringLiteral("The shared file cannot begin."));
    }
    void EndSingleFile(bool) override
    {
        if (!FailBegin)
            throw EDataWriterError(QStringLiteral("The shared file cannot end."));
    }
};

QTemporaryDir *ExportEngineTest::s_dir = nullptr;
QString ExportEngineTest::s_db;

} // namespace

TEST(ExportEngineHelpers, QueryCountStatementKeepsTheQueryWhole)
{
    // Trailing semicolons and line comments are cut, while text inside the query stays. In the
    // last case the quoted ';' survives and the two at the end go. An ORDER BY and a subselect are
    // left as they are, since the query is wrapped and not rewritten.
    const struct
    {
        const char *sql;
        const char *inner;
    } cases[] = {
        {"select a from t order by a", "select a from t order by a"},
        {"select a from t;", "select a from t"},
        {"select a from t; -- the end", "select a from t"},
        {"select (select 1 from x) from t -- note", "select (select 1 from x) from t"},
        {"select ';' from t ;;", "select ';' from t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildQueryCountSQL(QString::fromLatin1(c.sql), 0),
                  QStringLiteral("select count(*) from (\n%1\n) q").arg(QLatin1String(c.inner)))
            << c.sql;
}

// Checks how a template is filled in for 31 December 2009, 13:05. Here mm is the month: it gives
// 12, where minutes would give 05. The folder comes along with {file_name}, so the last template,
// which lacks that placeholder, yields plain report2009.csv. Quoted text is taken literally,
// placeholders ignore case, and a file without an extension keeps the template's dot.
TEST(ExportEngineHelpers, DatedFileNames)
{
    const QDateTime day(QDate(2009, 12, 31), QTime(13, 5, 0));
    const struct
    {
        const char *tmpl, *file, *expected;
    } cases[] = {
        {"{file_name}yyyymmdd.{file_ext}", "/out/employee.txt", "/out/employee20091231.txt"},
        {"{FILE_NAME}_yyyy-mm-dd.{File_Ext}", "orders.csv", "orders_2009-12-31.csv"},
        {"{file_name}_yyyy.{file_ext}", "noext", "noext_2009."},
        {"'report'yyyy.{file_ext}", "/out/a.csv", "report2009.csv"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDatedFileName(QString::fromLatin1(c.tmpl), QString::fromLatin1(c.file),
                                      day),
                  QString::fromLatin1(c.expected))
            << c.tmpl;
}

TEST(ExportEngineHelpers, ProgressParametersPackIndexAndState)
{
    // The object index sits in the upper 16 bits. 513 does not fit in one byte, so an index cut to
    // 8 bits would come back as 1 and fail here.
    const quint32 p = MakeProgressParam(513, epsNewFile);
    EXPECT_EQ(p >> 16, 513u);
    EXPECT_EQ(GetProgressObjectIndex(p), 513);
    EXPECT_EQ(GetProgressState(p), epsNewFile);
}

TEST(ExportEngineHelpers, TheLockPlaceIsTheSameInEveryEnvironmentOfTheUser)
{
    const QString target = QStringLiteral("/data/out/orders.csv");
    // The environment belongs to the whole process, so the four values are saved first and put
    // back before the checks, which keeps a failure here from changing later tests.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    const QByteArray home = qgetenv("HOME");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    // First name: the session variables point into the temporary folder. For the second name below
    // they are unset, and TMPDIR and HOME point there instead. Equal names mean that none of the
    // four decides where the lock lies; otherwise two runs of one user could lock different files
    // for the same target.
    const QString desktop = TExportFileLock::LockFileName(target);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("HOME", QFile::encodeName(dir.path()));
    const QString cron = TExportFileLock::LockFileName(target);
    // A variable that was not set is removed again instead of being left behind as an empty one.
    runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
    state.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", state);
    tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
    home.isNull() ? qunsetenv("HOME") : qputenv("HOME", home);
    EXPECT_EQ(desktop, cron);
    // Under the account's home folder: no other user can make the folder first.
    const QString folder = QFileInfo(desktop).path();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/.local/state/Orrivane/tarnwick-locks")))
        << desktop.toStdString();
    // Had the place followed either of the two XDG variables, the folder would lie in the
    // temporary folder.
    EXPECT_FALSE(folder.startsWith(dir.path()));
    EXPECT_EQ(QFileInfo(folder).ownerId(), ::getuid());
    // Qt keeps the group's permission bits in the second hex digit and those of others in the
    // lowest, so the mask 0x0077 covers both. The result must be empty: nobody but the owner may
    // read, write or enter the folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());
    EXPECT_NE(TExportFileLock::LockFileName(QStringLiteral("/data/out/other.csv")), desktop);
}

TEST(ExportEngineHelpers, EverySpellingOfOneFileHasOneLock)
{
    // out/db.mdb reached through a linked folder, "..", a link to the file, and a folder of
    // the link not made yet: each run on one file must wait for the other.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(out, dir.filePath(QStringLiteral("outlink"))));
    // The file has to exist, as the link made next is to lead to a real file. The temporary QFile
    // closes it at the end of the statement.
    QFile(out + QStringLiteral("/db.mdb")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/db.mdb"), dir.filePath(QStringLiteral("db-link.mdb"))));
    // The first three spellings lead to a file that exists. For new.xls just the folder exists,
    // and for later/deeper/new.xls not even that, so the part that exists has to be resolved
    // through the link and the rest appended.
    const struct
    {
        const char *Spelling;
        const char *Same;   ///< the spelling through the real folder
    } cases[] = {
        {"outlink/db.mdb", "out/db.mdb"},
        {"out/sub/../db.mdb", "out/db.mdb"},
        {"db-link.mdb", "out/db.mdb"},
        {"outlink/new.xls", "out/new.xls"},
        {"outlink/later/deeper/new.xls", "out/later/deeper/new.xls"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Spelling);
        const QString spelled = dir.filePath(QString::fromLatin1(c.Spelling));
        const QString real = dir.filePath(QString::fromLatin1(c.Same));
        EXPECT_EQ(TExportFileLock::RealTargetPath(spelled), TExportFileLock::RealTargetPath(real));
        EXPECT_EQ(TExportFileLock::LockFileName(spelled), TExportFileLock::LockFileName(real));
        TExportFileLock held;
        // The callback says whether to go on waiting. Returning false means a single try: a free
        // lock is still taken, a held one gives false at once.
        ASSERT_TRUE(held.Acquire(real, [] { return false; }));
        TExportFileLock other;
        // Both locks belong to this one process and must exclude each other all the same, because
        // workers of one engine rely on that. Both are let go at the end of the pass, so the next
        // case can lock out/db.mdb again.
        EXPECT_FALSE(other.Acquire(spelled, [] { return false; }));
    }
    // Two files in one folder must keep separate locks; without this check, a name resolved to its
    // folder alone would pass the cases above.
    EXPECT_NE(TExportFileLock::LockFileName(dir.filePath(QStringLiteral("out/a.xls"))),
              TExportFileLock::LockFileName(dir.filePath(QStringLiteral("out/b.xls"))));
}

TEST(ExportEngineHelpers, AnEmptyTargetHasNoLockInsteadOfAWalkWithoutEnd)
{
    // The walk up from an empty name never reached "/" before: a run on it never ended.
    EXPECT_EQ(testsupport::MessageOf<EExportEngineError>(
                  [] { (void)TExportFileLock::RealTargetPath(QString()); }),
              QStringLiteral("No output file is named."));
    TExportFileLock lock;
    // The callback would wait for as long as it is asked, so the empty name has to be refused
    // before any waiting starts.
    EXPECT_THROW((void)lock.Acquire(QString(), [] { return true; }), EExportEngineError);
    // Names whose folders are missing down from the root still come to themselves.
    EXPECT_EQ(TExportFileLock::RealTargetPath(QStringLiteral("/no-such-folder/a/b/../c.mdb")),
              QStringLiteral("/no-such-folder/a/c.mdb"));
}

TEST(ExportEngineHelpers, LockFilesGoWithTheirHolderAndAWaiterStillExcludesOthers)
{
    // Lock files are shared by all processes of the user. The process id in the name keeps two
    // test runs at the same time from meeting on one lock.
    const QString target = QStringLiteral("/data/out/lock-pile-%1.csv").arg(::getpid());
    const QString file = TExportFileLock::LockFileName(target);
    {
        TExportFileLock first;
        ASSERT_TRUE(first.Acquire(target, [] { return false; }));
        EXPECT_TRUE(QFile::exists(file));
        // A second holder waits while the first holds the lock.
        TExportFileLock second;
        EXPECT_FALSE(second.Acquire(target, [] { return false; }));
        // Written by the waiter thread and read by this one while it runs, hence atomic.
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            TExportFileLock lock;
            // Returning true keeps the thread waiting until the lock is free, which happens at
            // first.Release() below.
            got = lock.Acquire(target, [] { return true; });
            // Held on the file that stands under the name: a third one cannot have it.
            TExportFileLock third;
            EXPECT_FALSE(third.Acquire(target, [] { return false; }));
            EXPECT_TRUE(QFile::exists(file));
        });
        // Gives the thread time to reach its wait; got must still be false, as first holds the
        // lock.
        QThread::msleep(300);
        EXPECT_FALSE(got);
        // Releasing also takes the lock file away. A waiter that had opened the old file could end
        // up holding a lock on a file without a name, while a third holder locks a new one. The
        // checks inside the thread rule that out.
        first.Release();
        waiter.join();
        EXPECT_TRUE(got);
    }
    // All holders have left their scope by now, so the last one must have removed the file.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ExportEngineTest, WorkerCountFollowsThePerformanceOptions)
{
    // The worker count is the smaller of the thread and object counts, and at least one: 8 threads
    // for 5 objects give 5, 2 threads for 4 objects give 2, and 0 threads give 1. With
    // multithreading off it is 1 whatever the thread count says.
    const struct
    {
        bool multi;
        int threads;
        int objects;
        int workers;
    } cases[] = {{true, 8, 5, 5}, {false, 8, 5, 1}, {true, 0, 3, 1}, {true, 2, 4, 2}};
    for (const auto &c : cases) {
        m_project->ExportTables()->Clear();
        // The cases share one output folder and reuse the names items0.csv and up, so each object
        // has to replace the file of the case before.
        for (int i = 0; i < c.objects; ++i)
            AddObject(m_project.get(), eotTable, QStringLiteral("items"),
                      QStringLiteral("items%1.csv").arg(i))->DropExistingFile = true;
        m_project->PerformanceOptions()->UseMultipleThreads = c.multi;
        m_project->PerformanceOptions()->ThreadCount = c.threads;
        Run();
        EXPECT_EQ(m_engine.WorkerCount(), c.workers) << c.threads;
        EXPECT_EQ(m_engine.ObjectsCompleted(), c.objects);
        // The comparison returns an empty text when the file matches the query and a description
        // of the difference otherwise, so a failure shows what differs.
        for (int i = 0; i < c.objects; ++i)
            EXPECT_EQ(CompareCsvWithSqlite(Out(QStringLiteral("items%1.csv").arg(i)), s_db,
                                           QStringLiteral("select * from items")),
                      QString());
    }
}

TEST_F(ExportEngineTest, StatesPerObjectArriveInOrder)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("items"), QStringLiteral("items.csv"));
    AddObject(m_project.get(), eotTable, QStringLiteral("empty_t"), QStringLiteral("empty.csv"));
    AddObject(m_project.get(), eotQuery, QStringLiteral("broken"), QStringLiteral("broken.csv"),
              QStringLiteral("select nope from items"));
    AddObject(m_project.get(), eotTable, QStringLiteral("missing"), QStringLiteral("m.csv"));
    auto *none = AddObject(m_project.get(), eotTable, QStringLiteral("items"),
                           QStringLiteral("none.csv"));
    none->Fields()->Add()->FieldName = QStringLiteral("id");   // not exported
    Run();

    using V = std::vector<int>;
    // The numbers are the raw state values. A table that counts zero rows goes from the count
    // straight to completion and creates no file. The three failing objects still pass through the
    // count, and their error is reported in the phase after it.
    EXPECT_EQ(m_log.States(0), (V{1, 2, 3, 4, 12, 7}));
    EXPECT_EQ(m_log.States(1), (V{1, 2, 7}));
    EXPECT_EQ(m_log.States(2), (V{1, 2, 3, 6}));
    EXPECT_EQ(m_log.States(3), (V{1, 2, 3, 6}));
    EXPECT_EQ(m_log.States(4), (V{1, 2, 3, 6}));
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(0, epsRowCount))].Value, 50);
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(0, epsCompleted))].Value, 50);
    // A count that fails is reported as -1 and does not fail the object. The run goes on to open
    // the query, and that error, which names the bad column, is the one the user gets.
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(2, epsRowCount))].Value, -1);
    EXPECT_TRUE(m_log.Events[size_t(m_log.Find(2, epsFailed))].Text.contains("nope"));
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(3, epsFailed))].Text,
              "Can't find table or view 'missing' in the database.");
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(4, epsFailed))].Text,
              "There are no selected fields for export in the object.");
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("empty.csv"))));
    // All five objects were taken up, so one failure does not stop the rest. The two completed
    // ones are items and the empty table.
    EXPECT_EQ(m_engine.ObjectsStarted(), 5);
    EXPECT_EQ(m_engine.ObjectsCompleted(), 2);
}

TEST_F(ExportEngineTest, TwoObjectsOnOneFileNeverWriteAtOnce)
{
    // Both objects replace the same file; the second may only start counting after the
    // first has completed.
    for (int i = 0; i < 2; ++i)
        AddObject(m_project.get(), eotTable, QStringLiteral("big"), QStringLiteral("same.csv"))
            ->DropExistingFile = true;
    m_project->PerformanceOptions()->UseMultipleThreads = true;
    m_project->PerformanceOptions()->ThreadCount = 2;
    Run();
    // With a single worker the objects would follow each other anyway and the order check below
    // would prove nothing.
    ASSERT_EQ(m_engine.WorkerCount(), 2);
    ASSERT_EQ(m_engine.ObjectsCompleted(), 2);
    // Either object may get the file first. The earlier completion and the later count therefore
    // belong to different objects if the lock works, whichever of them won.
    const int firstDone = std::min(m_log.Find(0, epsCompleted), m_log.Find(1, epsCompleted));
    const int secondCount = std::max(m_log.Find(0, epsRowCount), m_log.Find(1, epsRowCount));
    EXPECT_LT(firstDone, secondCount);
    // The second object replaced the first one's file, so it holds the 300000 rows once, not twice
    // or mixed.
    EXPECT_EQ(CompareCsvWithSqlite(Out(QStringLiteral("same.csv")), s_db,
                                   QStringLiteral("select * from big")),
              QString());
}

TEST_F(ExportEngineTest, LockHeldByAnotherProcessIsWaitedForAndAbortOrTimeOutEndsTheWait)
{
    const QString target = Out(QStringLiteral("locked.csv"));
    enum TEnd { Release, Abort, TimeOut };
    for (TEnd end : {Release, Abort, TimeOut}) {
        // An abort and a time-out are expected to end alike: state epsAborted and no output file.
        const bool abort = end != Release;
        m_project->PerformanceOptions()->UseExportTimeout = false;
        // The Release pass leaves a finished file, which would spoil the later checks that a
        // waiting worker creates none.
        QFile::remove(target);
        QProcess holder;
        // A separate process holds the lock file until its input is closed, so the wait is tested
        // across processes and not just between threads.
        ASSERT_TRUE(StartLockHolder(holder, TExportFileLock::LockFileName(target)));
        m_project->ExportTables()->Clear();
        AddObject(m_project.get(), eotTable, QStringLiteral("items"), "locked.csv");
        m_log.Events.clear();
        m_engine.Start(m_project.get());
        // Twenty rounds of 50 ms watch the worker for about a second. It must still be in its
        // first state: the lock is waited for before the rows are counted and before the file is
        // created.
        for (int i = 0; i < 20; ++i) {
            m_log.Pump();
            QThread::msleep(50);
        }
        EXPECT_TRUE(m_engine.IsRunning());
        EXPECT_EQ(m_log.States(0), (std::vector<int>{1}));
        EXPECT_FALSE(QFile::exists(target));
        if (end == Abort) {
            m_engine.Abort();
        } else if (end == TimeOut) {
            // The project's time-out strikes while the worker waits (already passed now).
            m_project->PerformanceOptions()->ExportTimeout = -1;
            m_project->PerformanceOptions()->UseExportTimeout = true;
        } else {
            holder.closeWriteChannel();
        }
        // While it waits, the worker has to notice the freed lock, the abort or the time-out by
        // itself; five seconds is the limit for all three.
        ASSERT_TRUE(m_engine.WaitFor(5000)) << end;
        m_log.Pump();
        EXPECT_EQ(m_log.States(0).back(), abort ? epsAborted : epsCompleted);
        EXPECT_EQ(QFile::exists(target), !abort);
        // After an abort or a time-out the holder still has its lock. Closing its input ends it
        // before the next pass starts another one on the same file.
        holder.closeWriteChannel();
        holder.waitForFinished();
    }
}

TEST_F(ExportEngineTest, AbortEndsEveryWorker)
{
    for (int i = 0; i < 4; ++i)
        AddObject(m_project.get(), eotTable, QStringLiteral("big"),
                  QStringLiteral("big%1.csv").arg(i));
    m_project->PerformanceOptions()->UseMultipleThreads = true;
    m_project->PerformanceOptions()->ThreadCount = 3;
    m_engine.Start(m_project.get());
    // The abort should strike while rows are being written. The loop also ends if the engine
    // stops, so an early failure cannot hang the test.
    while (m_log.Find(0, epsExporting) < 0 && m_engine.IsRunning()) {
        m_log.Pump();
        QThread::msleep(1);
    }
    m_engine.Abort();
    ASSERT_TRUE(m_engine.WaitFor(60000));
    m_log.Pump();
    EXPECT_FALSE(m_engine.IsRunning());
    EXPECT_TRUE(m_engine.Interrupted());
    EXPECT_EQ(m_log.States(0).back(), epsAborted);
    // Three workers share four objects, so when the abort comes during object 0 at least that one
    // remains unfinished.
    EXPECT_LT(m_engine.ObjectsCompleted(), 4);
    EXPECT_LE(m_engine.ObjectsStarted(), 3);   // no worker takes an object after the abort
}

// This differs from a table, where a count of zero ends the object at once: here epsOpening still
// comes between the count and the completion.
TEST_F(ExportEngineTest, AQueryCountingNoRowsIsStillRun)
{
    // A query's count may be wrong (it is the query's own text wrapped): the query runs.
    AddObject(m_project.get(), eotQuery, QStringLiteral("none"), QStringLiteral("none.csv"),
              QStringLiteral("select id, name from items where id < 0"));
    Run();
    EXPECT_EQ(m_log.States(0), (std::vector<int>{epsPreparing, epsRowCount, epsOpening,
                                                 epsCompleted}));
    EXPECT_EQ(m_log.Events[size_t(m_log.Find(0, epsRowCount))].Value, 0);
    EXPECT_EQ(m_engine.ObjectsCompleted(), 1);
}

TEST_F(ExportEngineTest, ATimeOutDuringAnObjectStopsItsRows)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("big"), QStringLiteral("big.csv"));
    m_engine.Start(m_project.get());
    while (m_log.Find(0, epsExporting) < 0 && m_engine.IsRunning()) {
        m_log.Pump();
        QThread::msleep(1);
    }
    // Nobody calls Abort: the worker itself sees the time-out between its records.
    m_project->PerformanceOptions()->ExportTimeout = -1;
    m_project->PerformanceOptions()->UseExportTimeout = true;
    // The limits are read while the run is going on, so a change made after Start takes effect.
    // Five seconds is the most the worker may take to notice it.
    ASSERT_TRUE(m_engine.WaitFor(5000));
    m_log.Pump();
    EXPECT_EQ(m_log.States(0).back(), epsAborted);
    EXPECT_EQ(m_engine.ObjectsCompleted(), 0);
}

TEST_F(ExportEngineTest, AbortCancelsALongCountOrALongOpenAtOnce)
{
    // Statements that would run for hours: the abort must cancel them, not wait for them.
    const QString endless = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<4000000000)"
        " select i from n");
    // WaitFor is the phase the test must see before it aborts: epsPreparing is followed by the
    // count, epsOpening by the opening of the rows.
    struct Case { const char *Name; int WaitFor; };
    const Case cases[] = {{"count", epsPreparing}, {"open", epsOpening}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        m_project->ExportTables()->Clear();
        m_log.Events.clear();
        if (c.WaitFor == epsPreparing) {
            AddObject(m_project.get(), eotQuery, QStringLiteral("endless"),
                      QStringLiteral("endless.csv"), endless);
        } else {
            // Counting the table is quick; sorting it by a correlated count is not.
            AddObject(m_project.get(), eotTable, QStringLiteral("big"),
                      QStringLiteral("big.csv"))
                ->OrderSql = QStringLiteral("(select count(*) from big b2 where b2.id < big.id)");
        }
        m_engine.Start(m_project.get());
        while (m_log.Find(0, c.WaitFor) < 0 && m_engine.IsRunning()) {
            m_log.Pump();
            QThread::msleep(1);
        }
        QThread::msleep(500);   // inside the statement by now
        // If the statement had already ended there would be nothing left to cancel, and the timing
        // below would mean nothing.
        ASSERT_TRUE(m_engine.IsRunning());
        QElapsedTimer clock;
        clock.start();
        m_engine.Abort();
        // The wait allows 30 seconds but the check below asks for less than 5, so a slow cancel is
        // reported with its time instead of as a plain failed wait.
        ASSERT_TRUE(m_engine.WaitFor(30000));
        EXPECT_LT(clock.elapsed(), 5000);
        m_log.Pump();
        EXPECT_EQ(m_log.States(0).back(), epsAborted);
        // The object never reached the next phase.
        EXPECT_LT(m_log.Find(0, c.WaitFor == epsPreparing ? epsOpening : epsExporting), 0);
    }
}

TEST_F(ExportEngineTest, StartRefusesWhatItCannotRun)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("items"), QStringLiteral("x.csv"));
    // A format whose writer is not built: its projects load, its runs are refused.
    TExportFormatInfo unbuilt;
    // No WriterClass is set, which is what makes the format known but not runnable.
    unbuilt.Code = 901;
    unbuilt.Name = QStringLiteral("Unbuilt");
    unbuilt.Ext = QStringLiteral(".x");
    unbuilt.Flags = effFilePerObject;
    unbuilt.OptionsClass = &TCSVWriterProperties::staticMetaObject;
    RegisterExportFormat(unbuilt);
    const struct
    {
        const char *type;
        bool options;
        bool database;
        const char *message;
        const char *exportFile = "";
    } cases[] = {
        {"CSV", true, false, "Database is not specified!."},
        {"Unbuilt", true, true, "export format 'Unbuilt' is not available yet"},
        {"mysqldump Backup", true, true,
         "The export type 'mysqldump Backup' needs a connection of the type 'MySQL'."},
        {"Bogus", true, true, "Unknown export type 'Bogus' in the project."},
        {"CSV", false, true, "The project has no export options for the export type 'CSV'."},
        // A project built in the program itself meets the words of a loaded one.
        {"MS Access", true, true, "The file name 'out/a?b.mdb' holds a control character "
                                  "(code 10).", "out/a\nb.mdb"},
    };
    for (const auto &c : cases) {
        // RecreateExportOptions builds the options for the type set at that moment. For the case
        // without options the type is first "-", which yields none, and the real type is put in
        // afterwards.
        m_project->ExportType = c.options ? QString::fromLatin1(c.type) : QStringLiteral("-");
        m_project->RecreateExportOptions();
        m_project->ExportType = QString::fromLatin1(c.type);
        m_project->ExportFile = QString::fromLatin1(c.exportFile);
        m_engine.Database = c.database ? m_database.get() : nullptr;
        try {
            m_engine.Start(m_project.get());
            ADD_FAILURE() << c.type << " started";
        } catch (const EExportEngineError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        // A refused start must leave the engine idle, so the next case can call Start on the same
        // engine.
        EXPECT_FALSE(m_engine.IsRunning());
    }
}

TEST_F(ExportEngineTest, NamesThatNeedQuotingExportWhole)
{
    // In SQL a double quote inside a quoted name is doubled, so the script creates a table named
    // q"t and a column named we"ird. The objects below use the plain names, and the engine has to
    // add the quoting itself.
    const QString db = Out(QStringLiteral("names.db"));
    MakeSqliteSource(QStringLiteral("tw_engine_names"), db,
                     QStringLiteral("create table \"order items\""
                                    "(\"a b\" integer, \"we\"\"ird\" text);"
                                    "insert into \"order items\" values (1,'x'),(2,'y');"
                                    "create table \"q\"\"t\"(id integer);"
                                    "insert into \"q\"\"t\" values (7);"));
    auto database = std::make_unique<TODBCDatabase>();
    database->SetName(QStringLiteral("tw_engine_names"));
    ASSERT_TRUE(database->Connect());
    m_engine.Database = database.get();
    m_project->DatabaseConnection()->DBName = QStringLiteral("tw_engine_names");
    AddObject(m_project.get(), eotTable, QStringLiteral("order items"), QStringLiteral("oi.csv"));
    AddObject(m_project.get(), eotTable, QStringLiteral("q\"t"), QStringLiteral("qt.csv"));
    Run();
    // Failure texts are reported first, since the count of completed objects would not tell why
    // one is missing.
    for (const auto &e : m_log.Events)
        if (e.State == epsFailed)
            ADD_FAILURE() << e.Index << ": " << e.Text.toStdString();
    EXPECT_EQ(m_engine.ObjectsCompleted(), 2);
    EXPECT_EQ(CompareCsvWithSqlite(Out("oi.csv"), db, "select * from \"order items\""), "");
    EXPECT_EQ(CompareCsvWithSqlite(Out("qt.csv"), db, "select * from \"q\"\"t\""), "");
    // The local database is destroyed when this body ends, before TearDown uses the engine, so the
    // pointer goes back to the fixture's own connection.
    m_engine.Database = m_database.get();
}

TEST_F(ExportEngineTest, AWorkerWhoseSharedFileFailsReportsItInsteadOfEndingSilently)
{
    // Starts from a copy of the CSV format so that its options still fit; the name, the
    // single-file flag and the writer class are what make the engine use the writer above.
    TExportFormatInfo format = *FindExportFormat(etCSV);
    format.Code = 901;
    format.Name = QStringLiteral("Shared CSV");
    format.Flags = effSingleFile;
    format.WriterClass = &TSharedFileWriter::staticMetaObject;
    RegisterExportFormat(format);
    m_project->ExportType = format.Name;
    m_project->ExportFile = Out(QStringLiteral("shared.csv"));
    AddObject(m_project.get(), eotTable, QStringLiteral("items"), QString());

    struct Case { bool FailBegin; const char *Text; int FailedIndex; int Completed; };
    const Case cases[] = {
        // Before the first object: the first object fails with the reason.
        {true, "The shared file cannot begin.", 0, 0},
        // After the last one: that object's completion is taken back.
        {false, "The shared file cannot end.", 0, 0},
    };
    for (const Case &c : cases) {
        TSharedFileWriter::FailBegin = c.FailBegin;
        m_log.Events.clear();
        Run();
        const int failed = m_log.Find(c.FailedIndex, epsFailed);
        ASSERT_GE(failed, 0) << c.Text;
        EXPECT_EQ(m_log.Events[size_t(failed)].Text.toStdString(), c.Text);
        EXPECT_EQ(m_engine.ObjectsCompleted(), c.Completed) << c.Text;
        // The object counts as started in both cases, even when the shared file fails before any
        // of its rows are written.
        EXPECT_EQ(m_engine.ObjectsStarted(), 1) << c.Text;
        // The failure has to be the last word on the object, since a listener shows the state that
        // came last.
        EXPECT_EQ(m_log.States(0).back(), epsFailed) << c.Text;
    }
}

#include "tst_ExportEngine.moc"
