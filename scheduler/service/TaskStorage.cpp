/*
 * Keeps the tasks, the history of their runs and the paused flag in one SQLite file, reached
 * through the single connection m_db. Open creates the file if there is none, checks its layout
 * and adds newer columns; until it succeeds, the methods that read or write tables throw. Each
 * change to the data runs in a TTransaction, so an exception before the commit undoes it whole. A
 * run is recorded in one call by SaveRunResult, or in two by StartRun and FinishRun, joined by the
 * row id. A task_log row without a finishdate means a run still going, or one cut short that
 * MarkInterruptedRuns closes at a later start.
 */
#include "scheduler/service/TaskStorage.h"

#include "scheduler/common/EventLog.h"
#include "scheduler/common/SchedulerDates.h"
#include "core/system/SystemFunx.h"
#include "scheduler/common/TaskClasses.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <unistd.h>

namespace Sched {

namespace {

// A new file gets the full layout at once, so UpgradeSchema finds nothing to do in it. A column
// added here must also be added there for older files, and in TaskColumns, BindTaskFields and
// LoadTasks if it is part of the task's settings.
const char *const CreateTaskTable =
    "create table task ("
    "  name varchar(255) not null constraint pk_name primary key,"
    "  app_code integer not null,"
    "  app_project varchar(255),"
    "  app_params varchar(255),"
    "  app_log varchar(255),"
    "  task_disabled integer not null,"
    "  task_repeatinterval integer not null,"
    "  task_startdate real,"
    "  task_finishdate real,"
    "  task_executetime real,"
    "  task_finishbydate integer,"
    "  task_repeatperiod integer not null,"
    "  task_lastrun real,"
    "  task_lastresult integer,"
    "  task_type integer,"
    "  task_runoncedate real,"
    "  week_days integer,"
    "  hour_on_minute integer,"
    "  minute_on_second integer,"
    "  task_laststart real)";

// With autoincrement an id is not given out again after its row is deleted, so a larger id is a
// later row. LoadTasks, LoadHistory and MarkInterruptedRuns rely on this to find the latest run
// instead of comparing dates. The foreign key makes a deleted task take its history along.
const char *const CreateTaskLogTable =
    "create table task_log ("
    "  id integer primary key autoincrement,"
    "  task_name varchar(255) not null,"
    "  startdate real,"
    "  finishdate real,"
    "  resultcode integer,"
    "  resultmsg varchar(255),"
    "  log text,"
    "  foreign key(task_name) references task(name) on delete cascade on update cascade)";

// The scheduler's own state beside its tasks (one row): a paused scheduler stays paused when
// the service starts again.
const char *const CreateStateTable =
    "create table if not exists scheduler_state ("
    "  id integer primary key check (id = 1),"
    "  paused integer not null)";

// The task's columns in the order of the statements below (all but task_lastrun and
// task_lastresult, which only a finished run writes, and task_laststart, which only a start of
// the loop writes).
const char *const TaskColumns =
    "app_code, app_project, app_params, app_log, task_disabled, task_repeatinterval, "
    "task_startdate, task_finishdate, task_executetime, task_finishbydate, task_repeatperiod, "
    "task_type, task_runoncedate, week_days, hour_on_minute, minute_on_second";

// SQLite keeps the message of the latest call on the connection, so this must be called right
// after the failure. A null handle means sqlite3_open_v2 could not even allocate the connection,
// hence the fixed text.
QString SqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

/// One prepared statement, finalized on every path.
class TStatement
{
public:
    // If the constructor throws, the destructor does not run, but nothing leaks: a failed prepare
    // leaves m_stmt null.
    TStatement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw ETaskStorageError(SqliteMessage(db));
    }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    // The Bind overloads fill the placeholders from left to right, one for each call, and return
    // the statement so that calls can be chained. The order of the calls must therefore match the
    // order of the question marks in the SQL.
    TStatement &Bind(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text now; utf8 is gone when Bind returns, well
        // before Step reads the value. An empty string is stored as empty text, not as NULL.
        Check(sqlite3_bind_text(m_stmt, ++m_index, utf8.constData(), int(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    TStatement &Bind(int value)
    {
        Check(sqlite3_bind_int(m_stmt, ++m_index, value));
        return *this;
    }
    TStatement &Bind(double value)
    {
        Check(sqlite3_bind_double(m_stmt, ++m_index, value));
        return *this;
    }
    /// True while there is a row.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        // An insert, update or delete has no rows and ends here with SQLITE_DONE on its first
        // step, so false is the normal result for a write. A broken constraint or a lock held too
        // long throws.
        if (rc != SQLITE_DONE)
            throw ETaskStorageError(SqliteMessage(m_db));
        return false;
    }
    // Counts the rows of the connection's latest finished write, not of this statement in
    // particular, so read it straight after Step. Rows that match but keep their old values count
    // too, and rows removed by a cascade do not; 0 therefore means that the where clause found
    // nothing.
    int Changes() const { return sqlite3_changes(m_db); }
    QString Text(int column) const
    {
        // The text must be fetched before its byte count, because sqlite3_column_text may convert
        // the value and so change its length. A NULL column gives a null QString.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    // For a NULL column Int gives 0 and Real gives 0.0. Where NULL has a meaning of its own,
    // callers must ask IsNull first.
    int Int(int column) const { return sqlite3_column_int(m_stmt, column); }
    double Real(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            throw ETaskStorageError(SqliteMessage(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    // The number of the last bound placeholder. SQLite counts placeholders from 1, so it is raised
    // before use; result columns count from 0.
    int m_index = 0;
};

/// A write transaction, rolled back unless committed.
class TTransaction
{
public:
    // "immediate" takes the write lock at the start, so a wait for another process happens here,
    // before anything is read or changed. SQLite does not nest transactions: a method that holds a
    // TTransaction must not call another one that begins its own. If the begin fails, the
    // destructor does not run and there is nothing to roll back.
    explicit TTransaction(sqlite3 *db) : m_db(db) { Run("begin immediate"); }
    ~TTransaction()
    {
        // The result is ignored since a destructor must not throw, and SQLite may already have
        // rolled back by itself after some errors, in which case this statement merely fails.
        if (!m_done)
            sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Run("commit");
        // Set only after a successful commit; if the commit throws, the destructor still rolls
        // back.
        m_done = true;
    }

private:
    void Run(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw ETaskStorageError(SqliteMessage(m_db));
    }
    sqlite3 *m_db;
    bool m_done = false;
};

// Binds 16 values in exactly the order of TaskColumns. AddTask binds the name before them as the
// first placeholder, UpdateTask after them as the 17th. Two columns have names unlike their
// fields: hour_on_minute takes StartAtMinute and minute_on_second takes StartAtSecond.
void BindTaskFields(TStatement &st, const TTask *task)
{
    const TTaskAction *a = task->Action();
    const TSchedulerTask *s = task->Schedule();
    st.Bind(a->ToolID).Bind(a->ProjectFile).Bind(a->AppParams).Bind(a->LogFile)
        .Bind(int(s->Disabled)).Bind(s->RepeatInterval).Bind(s->StartDate).Bind(s->FinishDate)
        .Bind(s->ExecuteTime).Bind(int(s->FinishByDate))
        .Bind(RepeatPeriodToCode(s->RepeatPeriod)).Bind(TaskTypeToCode(s->TaskType))
        .Bind(s->RunOnceDate).Bind(WeekDaysToCode(s->WeekDays)).Bind(s->StartAtMinute)
        .Bind(s->StartAtSecond);
}

} // namespace

TTaskStorage::TTaskStorage() = default;

TTaskStorage::~TTaskStorage()
{
    Close();
}

QString TTaskStorage::DatabaseFileName(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("SchedulerDB.sqlite"));
}

// Called first in each method that works on the tables, so that a null m_db never reaches SQLite.
void TTaskStorage::CheckOpen() const
{
    if (!m_db)
        throw ETaskStorageError(QStringLiteral("Storage is closed!"));
}

void TTaskStorage::Exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        // SQLite allocated the text, so it is freed here, after the copy into message and before
        // the throw. Freeing a null pointer does nothing.
        sqlite3_free(error);
        throw ETaskStorageError(message);
    }
}

// --- open and close --------------------------------------------------------------------------

void TTaskStorage::Open(const QString &folder)
{
    // Opening again drops the former connection first. CreateDatabase needs this too, since it
    // borrows m_db for the temporary file.
    Close();
    const QString file = DatabaseFileName(folder);
    // exists() follows links and is false for a link whose target is gone. Such a link is not
    // taken for a missing database: nothing is created, and the checks below deal with it.
    // CreateDatabase stands outside the try because its exception already names the file and the
    // reason.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        CreateDatabase(file);
    try {
        // A device, a pipe or a folder in the database's place is never opened (it could
        // block or never end).
        try {
            CheckReadableFile(file, MaxDatabaseSize);
        } catch (const EOSError &e) {
            throw ETaskStorageError(e.Message());
        }
        OpenFile(file, false);
        // Runs only after OpenFile has accepted the file, so a foreign database is refused before
        // its tables are altered.
        UpgradeSchema();
    } catch (const Exception &e) {
        // Closes a connection that was opened but then refused, so the object is plainly closed
        // after a failure and CheckOpen reports it.
        Close();
        throw ETaskStorageError(
            QStringLiteral("Unable to open the scheduler database '%1'.\r\n%2")
                .arg(file, e.Message()));
    }
    m_fileName = file;
}

// May be called at any time and more than once, as the handle is null afterwards. The destructor,
// Open and both error paths rely on that.
void TTaskStorage::Close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Opens m_db and, for an existing file, checks it before use. With create set, the checks are
// skipped because the tables are yet to be made. On failure m_db may still hold a handle: SQLite
// hands one out even when the open fails, so the caller must call Close, as Open and
// CreateDatabase do.
void TTaskStorage::OpenFile(const QString &fileName, bool create)
{
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)
        | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db, flags,
                                   nullptr);
    if (rc != SQLITE_OK)
        throw ETaskStorageError(SqliteMessage(m_db));
    // A lock held by another process is waited for up to this long before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    Exec("pragma foreign_keys=on");
    if (create)
        return;
    // Read the whole file once: a damaged or foreign file fails here, before any write.
    TStatement check(m_db, "pragma quick_check");
    if (check.Step() && check.Text(0) != QLatin1String("ok"))
        throw ETaskStorageError(QStringLiteral("database disk image is malformed (%1)")
                                    .arg(check.Text(0)));
    TStatement tables(m_db, "select count(*) from sqlite_master where type='table' and "
                            "name in ('task', 'task_log')");
    if (!tables.Step() || tables.Int(0) != 2)
        throw ETaskStorageError(QStringLiteral("the file holds no scheduler tables"));
    CheckSchema();
}

// Compares the names of the columns, their place in the primary key and the link between the two
// tables. Column types are not compared, and extra columns are accepted.
void TTaskStorage::CheckSchema()
{
    // Tables of the right names but another layout (a foreign tool, a bad repair) would take
    // new tasks and then fail on every run's history: such a file is treated as foreign.
    auto foreign = [](const QString &what) {
        // Always throws, so the code after a call of foreign runs only if the check passed; the
        // use of *it below depends on that.
        throw ETaskStorageError(
            QStringLiteral("the scheduler tables do not have the expected layout (%1); the file "
                           "was left unchanged").arg(what));
    };
    struct TColumn { const char *Name; int PrimaryKey; };
    const auto checkTable = [&](const char *table, std::initializer_list<TColumn> expected) {
        QHash<QString, int> columns;   // name -> position in the primary key (0: none)
        TStatement info(m_db, QStringLiteral("pragma table_info(%1)").arg(QLatin1String(table))
                                  .toUtf8().constData());
        // In the rows of table_info, column 1 is the name and column 5 the place in the primary
        // key, counted from 1. With a key over (name, app_code), name gives 1 and passes, but
        // app_code gives 2 where 0 is expected, and the file is refused with "task.app_code is
        // part of the primary key".
        while (info.Step())
            columns.insert(info.Text(1).toLower(), info.Int(5));
        for (const TColumn &column : expected) {
            const auto it = columns.constFind(QLatin1String(column.Name));
            if (it == columns.constEnd())
                foreign(QStringLiteral("%1.%2 is missing").arg(QLatin1String(table),
                                                               QLatin1String(column.Name)));
            if (*it != column.PrimaryKey)
                foreign(QString::fromLatin1(column.PrimaryKey
                                                ? "%1.%2 is not the primary key"
                                                : "%1.%2 is part of the primary key")
                            .arg(QLatin1String(table), QLatin1String(column.Name)));
        }
    };
    // The columns later versions add are added by UpgradeSchema and not asked for here.
    checkTable("task", {{"name", 1}, {"app_code", 0}, {"app_project", 0}, {"app_params", 0},
                        {"app_log", 0}, {"task_disabled", 0}, {"task_repeatinterval", 0},
                        {"task_startdate", 0}, {"task_finishdate", 0}, {"task_executetime", 0},
                        {"task_finishbydate", 0}, {"task_repeatperiod", 0}, {"task_lastrun", 0},
                        {"task_lastresult", 0}});
    checkTable("task_log", {{"id", 1}, {"task_name", 0}, {"startdate", 0}, {"finishdate", 0},
                            {"resultcode", 0}, {"resultmsg", 0}, {"log", 0}});
    bool linked = false;
    TStatement keys(m_db, "pragma foreign_key_list(task_log)");
    while (keys.Step()) {
        // In foreign_key_list, column 2 is the table referred to, 3 the column here and 4 the
        // column there. One matching key is enough, whatever others exist. A key that does not
        // name its target column gives NULL in column 4 and does not count.
        linked |= keys.Text(2).compare(QLatin1String("task"), Qt::CaseInsensitive) == 0
            && keys.Text(3).compare(QLatin1String("task_name"), Qt::CaseInsensitive) == 0
            && keys.Text(4).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0;
    }
    if (!linked)
        foreign(QStringLiteral("task_log.task_name does not refer to task.name"));
}

// Expects the storage to be closed, and leaves it closed whether it succeeds or throws; Open then
// opens the finished file like any other.
void TTaskStorage::CreateDatabase(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir().mkpath(folder);
    // Built complete under a temporary name, then linked into place: no half-made file is
    // ever taken for a database, and an existing file (a second process) is never replaced.
    QTemporaryFile temp(folder + QStringLiteral("/SchedulerDB-XXXXXX.new"));
    QString message;
    if (!temp.open()) {
        message = temp.errorString();
    } else {
        // Only the name is needed: the empty file stays on disk and SQLite opens it as an empty
        // database. QTemporaryFile removes the temporary name when it goes out of scope.
        temp.close();
        try {
            OpenFile(temp.fileName(), true);
            TTransaction transaction(m_db);
            Exec(CreateTaskTable);
            Exec(CreateTaskLogTable);
            Exec(CreateStateTable);
            transaction.Commit();
            // Closed before the link, so the file is complete when its final name appears. The
            // transaction object outlives the connection here, which works only because the commit
            // has been made and its destructor no longer touches the handle.
            Close();
            // Adds a second name for the same file, so removing the temporary one later leaves the
            // database in place. EEXIST is no error: another process was first, and Open goes on
            // with that file.
            if (::link(QFile::encodeName(temp.fileName()).constData(),
                       QFile::encodeName(fileName).constData()) != 0 && errno != EEXIST)
                message = QString::fromLocal8Bit(strerror(errno));
        } catch (const Exception &e) {
            Close();
            message = e.Message();
        }
    }
    if (!message.isEmpty())
        throw ETaskStorageError(
            QStringLiteral("Unable to create the scheduler database '%1'.\r\n%2")
                .arg(fileName, message));
}

// Adds what an older file lacks, all in one transaction, so a failure half way leaves the old
// layout for the next try. A single column stands for each group added together: task_type also
// for task_runoncedate, hour_on_minute also for minute_on_second.
void TTaskStorage::UpgradeSchema()
{
    bool hasType = false, hasWeekDays = false, hasHourOnMinute = false, hasLastStart = false;
    {
        // The inner block finalizes this statement before the table it reads about is altered.
        TStatement columns(m_db, "pragma table_info(task)");
        while (columns.Step()) {
            const QString name = columns.Text(1);
            hasType |= name == QLatin1String("task_type");
            hasWeekDays |= name == QLatin1String("week_days");
            hasHourOnMinute |= name == QLatin1String("hour_on_minute");
            hasLastStart |= name == QLatin1String("task_laststart");
        }
    }
    bool hasState = false;
    {
        TStatement state(m_db, "select count(*) from sqlite_master where type='table' and "
                               "name = 'scheduler_state'");
        hasState = state.Step() && state.Int(0) == 1;
    }
    // A file that is up to date is left without taking the write lock.
    if (hasType && hasWeekDays && hasHourOnMinute && hasLastStart && hasState)
        return;
    TTransaction transaction(m_db);
    if (!hasState)
        Exec(CreateStateTable);
    // A column added by alter table is NULL in the rows already there, so each group is filled
    // with starting values straight away.
    if (!hasType) {
        Exec("alter table task add column task_type integer");
        Exec("alter table task add column task_runoncedate real");
        Exec("update task set task_type = 0");
        TStatement now(m_db, "update task set task_runoncedate = ?");
        now.Bind(NowDateTime()).Step();
    }
    if (!hasWeekDays) {
        Exec("alter table task add column week_days integer");
        Exec("update task set week_days = 4096");
    }
    if (!hasHourOnMinute) {
        Exec("alter table task add column hour_on_minute integer");
        Exec("update task set hour_on_minute = 0");
        Exec("alter table task add column minute_on_second integer");
        Exec("update task set minute_on_second = 0");
    }
    // The start each task's last scheduled run was made for; unknown for the runs before.
    if (!hasLastStart)
        Exec("alter table task add column task_laststart real");
    transaction.Commit();
}

// --- tasks -----------------------------------------------------------------------------------

std::vector<std::unique_ptr<TTask>> TTaskStorage::LoadTasks()
{
    CheckOpen();
    std::vector<std::unique_ptr<TTask>> tasks;
    // Result column 0 is the name, 1 to 16 are TaskColumns in their order, 17 and 18 the last run
    // and its result, 19 the message and 20 the last start. A new entry in TaskColumns shifts
    // everything after it. The message comes from the newest run that has a result, so a run still
    // going is passed over. Ordering by rowid returns the tasks as they were added.
    TStatement st(m_db, QStringLiteral("select name, %1, task_lastrun, task_lastresult, (select "
                                       "resultmsg from task_log where task_name = task.name and "
                                       "resultcode is not null order by id desc limit 1), "
                                       "task_laststart from task order by rowid")
                            .arg(QLatin1String(TaskColumns)).toUtf8().constData());
    while (st.Step()) {
        auto task = std::make_unique<TTask>();
        TTaskAction *a = task->Action();
        TSchedulerTask *s = task->Schedule();
        s->Name = st.Text(0);
        a->ToolID = st.Int(1);
        a->ProjectFile = st.Text(2);
        a->AppParams = st.Text(3);
        a->LogFile = st.Text(4);
        s->Disabled = st.Int(5) != 0;
        s->RepeatInterval = st.Int(6);
        s->StartDate = st.Real(7);
        s->FinishDate = st.Real(8);
        s->ExecuteTime = st.Real(9);
        s->FinishByDate = st.Int(10) != 0;
        s->RepeatPeriod = CodeToRepeatPeriod(st.Int(11));
        s->TaskType = CodeToTaskType(st.Int(12));
        s->RunOnceDate = st.Real(13);
        s->WeekDays = CodeToWeekDays(st.Int(14));
        s->StartAtMinute = st.Int(15);
        s->StartAtSecond = st.Int(16);
        // The last finished run, as the list showed it before the service ended.
        TTaskActivity *activity = task->Activity();
        if (!st.IsNull(17))
            activity->LastRun = st.Real(17);
        if (!st.IsNull(18))
            activity->LastRunResult = CodeToTaskResult(st.Int(18));
        if (activity->LastRunResult != trNone)
            activity->LastRunMsg = st.Text(19);
        // NULL means that no scheduled start is on record, as for a new task or one from an older
        // file; NoteStart is then not called, rather than called with 0.
        if (!st.IsNull(20))
            s->NoteStart(st.Real(20));
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// A name already in use breaks the primary key: Step throws and nothing is stored. The last run,
// its result and the last start stay NULL until a run writes them.
void TTaskStorage::AddTask(const TTask *task)
{
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement st(m_db, QStringLiteral("insert into task (name, %1) values "
                                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QLatin1String(TaskColumns)).toUtf8().constData());
    st.Bind(task->Name());
    BindTaskFields(st, task);
    st.Step();
    transaction.Commit();
}

void TTaskStorage::UpdateTask(const TTask *task)
{
    CheckOpen();
    QString assignments = QString::fromLatin1(TaskColumns);
    // Turns the column list into assignments: "app_code, app_project" becomes "app_code = ?,
    // app_project". The last column has no comma after it, so its " = ?" is appended separately.
    assignments.replace(QLatin1String(","), QLatin1String(" = ?,"));
    assignments += QLatin1String(" = ?");
    TTransaction transaction(m_db);
    TStatement st(m_db, QStringLiteral("update task set %1 where name = ?")
                            .arg(assignments).toUtf8().constData());
    BindTaskFields(st, task);
    st.Bind(task->Name());
    st.Step();
    // The row is looked up by the name the task has now, so this cannot rename a task: a changed
    // name finds no row and throws.
    if (st.Changes() == 0)
        throw ETaskStorageError(QStringLiteral("Unable to find task '%1'!").arg(task->Name()));
    transaction.Commit();
}

// The foreign key deletes the task's history as well, including the row of a run in progress; a
// FinishRun for that run will then throw.
void TTaskStorage::DeleteTask(const TTask *task)
{
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement st(m_db, "delete from task where name = ?");
    st.Bind(task->Name()).Step();
    if (st.Changes() == 0)
        throw ETaskStorageError(QStringLiteral("Unable to find task '%1'!").arg(task->Name()));
    transaction.Commit();
}

// Writes the one column that UpdateTask leaves alone, so saving a task's settings does not lose
// its last start. LoadTasks hands the value back through NoteStart.
void TTaskStorage::SaveLastStart(const QString &name, double start)
{
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement st(m_db, "update task set task_laststart = ? where name = ?");
    st.Bind(start).Bind(name).Step();
    if (st.Changes() == 0)
        throw ETaskStorageError(QStringLiteral("Unable to find task '%1'!").arg(name));
    transaction.Commit();
}

// --- history ---------------------------------------------------------------------------------

void TTaskStorage::SaveRunResult(const QString &name, TTaskResult result, const QString &log,
                                 const QString &message, double finishTime, double startTime)
{
    // The finish time comes before the start time in the parameters, but the columns are bound
    // start first; both are doubles, so a mix-up would compile. For an unknown task the insert
    // already fails on the foreign key, so the update below needs no check of its own.
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement insert(m_db, "insert into task_log (task_name, startdate, finishdate, "
                            "resultcode, resultmsg, log) values (?, ?, ?, ?, ?, ?)");
    insert.Bind(name).Bind(startTime).Bind(finishTime).Bind(TaskResultToCode(result))
        .Bind(message).Bind(log).Step();
    TStatement update(m_db, "update task set task_lastrun = ?, task_lastresult = ? "
                            "where name = ?");
    update.Bind(startTime).Bind(TaskResultToCode(result)).Bind(name).Step();
    transaction.Commit();
}

// Records only the task and its start; the missing finishdate marks the run as going. The returned
// id must be kept for FinishRun. The task's last run and result stay those of the run before until
// then.
int TTaskStorage::StartRun(const QString &name, double startTime)
{
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement insert(m_db, "insert into task_log (task_name, startdate) values (?, ?)");
    insert.Bind(name).Bind(startTime).Step();
    // Read before any other insert on this connection, which would replace the value.
    const int id = int(sqlite3_last_insert_rowid(m_db));
    transaction.Commit();
    return id;
}

void TTaskStorage::FinishRun(int id, TTaskResult result, const QString &log,
                             const QString &message, double finishTime)
{
    CheckOpen();
    TTransaction transaction(m_db);
    TStatement finish(m_db, "update task_log set finishdate = ?, resultcode = ?, resultmsg = ?, "
                            "log = ? where id = ?");
    finish.Bind(finishTime).Bind(TaskResultToCode(result)).Bind(message).Bind(log).Bind(id)
        .Step();
    if (finish.Changes() == 0)
        throw ETaskStorageError(QStringLiteral("Unable to find the run %1 in the history.")
                                    .arg(id));
    // ?1 is the run's id, used twice but bound once, and ?2 is the result. The task and the start
    // time are taken from the history row, so the caller needs nothing but the id.
    TStatement update(m_db, "update task set task_lastrun = (select startdate from task_log "
                            "where id = ?1), task_lastresult = ?2 where name = (select task_name "
                            "from task_log where id = ?1)");
    update.Bind(id).Bind(TaskResultToCode(result)).Step();
    transaction.Commit();
}

// Takes every row without a finishdate for interrupted, so it must run before the first StartRun
// of this process, or a live run would be marked as aborted. Returns the names of the tasks
// concerned, each once.
QStringList TTaskStorage::MarkInterruptedRuns(const QString &message)
{
    CheckOpen();
    QStringList names;
    TTransaction transaction(m_db);
    {
        TStatement open(m_db, "select distinct task_name from task_log where finishdate is null "
                              "order by task_name");
        while (open.Step())
            names << open.Text(0);
    }
    // Leaving here rolls back a transaction that has changed nothing.
    if (names.isEmpty())
        return names;
    // The task's last run is the interrupted one only when no later run finished after it.
    TStatement last(m_db, "update task set task_lastresult = ?, task_lastrun = (select "
                          "startdate from task_log where id = (select max(id) from task_log "
                          "where task_name = task.name)) where name in (select task_name from "
                          "task_log t where finishdate is null and id = (select max(id) from "
                          "task_log where task_name = t.task_name))");
    last.Bind(TaskResultToCode(trAbort)).Step();
    // The time of the end is nowhere on record: the finish reads as no date, and the row is no
    // longer taken for a run without an end.
    TStatement mark(m_db, "update task_log set resultcode = ?, resultmsg = ?, finishdate = ? "
                          "where finishdate is null");
    mark.Bind(TaskResultToCode(trAbort)).Bind(message).Bind(MinDateTime).Step();
    transaction.Commit();
    return names;
}

// Fills the list with the newest run first. The log text is not read here, as it can be long;
// LoadRunLog fetches it for one run.
void TTaskStorage::LoadHistory(const QString &name, int maxCount, TTaskHistoryCollection &list)
{
    CheckOpen();
    TStatement st(m_db, "select id, startdate, finishdate, resultcode, resultmsg from task_log "
                        "where task_name = ? order by id desc limit ?");
    // SQLite takes a negative limit as no limit, so a maxCount of 0 or less loads the whole
    // history, while 20 loads the latest 20 runs.
    st.Bind(name).Bind(maxCount > 0 ? maxCount : -1);
    list.Clear();
    while (st.Step()) {
        auto row = std::make_unique<TTaskHistory>();
        row->ID = st.Int(0);
        row->StartTime = st.Real(1);
        // A run still going has no finish yet; an interrupted one never got one.
        row->FinishTime = st.IsNull(2) ? MinDateTime : st.Real(2);
        row->ExecResult = st.IsNull(3) ? trNone : CodeToTaskResult(st.Int(3));
        row->ResultMsg = st.Text(4);
        list.Add(std::move(row));
    }
}

// The task's own last run and result stay as they are, but LoadTasks finds no message for them
// afterwards. An unknown name deletes nothing and is not an error.
void TTaskStorage::ClearHistory(const QString &name)
{
    CheckOpen();
    TTransaction transaction(m_db);
    // A run in progress keeps its row: its finish completes it, and the task's last result
    // comes from it.
    TStatement st(m_db, "delete from task_log where task_name = ? and finishdate is not null");
    st.Bind(name).Step();
    transaction.Commit();
}

bool TTaskStorage::HasRun(int id)
{
    CheckOpen();
    TStatement st(m_db, "select 1 from task_log where id = ?");
    st.Bind(id);
    return st.Step();
}

// An unknown id and a run whose log is not yet written both give an empty string; HasRun tells
// them apart.
QString TTaskStorage::LoadRunLog(int id)
{
    CheckOpen();
    TStatement st(m_db, "select log from task_log where id = ?");
    st.Bind(id);
    return st.Step() ? st.Text(0) : QString();
}

// --- the scheduler's state ------------------------------------------------------------------

bool TTaskStorage::LoadPaused()
{
    CheckOpen();
    TStatement st(m_db, "select paused from scheduler_state where id = 1");
    // The row exists only after the first SavePaused; without it the scheduler counts as not
    // paused.
    return st.Step() && st.Int(0) != 0;
}

void TTaskStorage::SavePaused(bool paused)
{
    CheckOpen();
    TTransaction transaction(m_db);
    // Inserts the row the first time and overwrites it later. The fixed id 1, which the table's
    // check also demands, keeps it the only row.
    TStatement st(m_db, "insert into scheduler_state (id, paused) values (1, ?) "
                        "on conflict(id) do update set paused = excluded.paused");
    st.Bind(int(paused)).Step();
    transaction.Commit();
}

} // namespace Sched
