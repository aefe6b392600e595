/*
 * Checks TTaskStorage, which keeps scheduler tasks, their run history and the pause flag in an
 * SQLite file, against real files in temporary folders. Several tests write through one storage
 * object, let it go out of scope and read the folder back through a second one, so the values
 * asserted come from disk and not from memory. Layouts and locks that the class would not produce
 * itself are set up with the sqlite3 command-line tool, which the tests therefore need to find.
 * Where an open has to be refused, the file's hash or its link is compared afterwards to show that
 * it was left alone.
 */
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/TaskClasses.h"
#include "scheduler/service/TaskStorage.h"
#include "tests/support/BadInputFiles.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/TestSupport.h"
#include "tests/support/scheduler/ServiceFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Sched;
using servicetest::Sha256;
using servicetest::Sql;


namespace {

// Builds a weekly task whose values are easy to lose in storage: a leap day, a time with 125
// milliseconds, two combined week-day flags and minute 59. The caller owns the result. Passing
// NewTask(...).get() straight into a storage call works because the temporary lives until the end
// of that full expression.
std::unique_ptr<TTask> NewTask(const QString &name, int toolId = 4)
{
    auto task = std::make_unique<TTask>();
    task->Schedule()->Name = name;
    task->Schedule()->RepeatPeriod = rpWeek;
    task->Schedule()->WeekDays = wdMonday | wdFriday;
    task->Schedule()->StartDate = EncodeDateTime(2024, 2, 29);
    task->Schedule()->ExecuteTime = EncodeDateTime(2000, 1, 1, 10, 30, 0, 125);
    task->Schedule()->StartAtMinute = 59;
    task->Action()->ToolID = toolId;
    task->Action()->ProjectFile = QStringLiteral("/p/") + name + QStringLiteral(".xml");
    return task;
}

} // namespace

// Walks through the whole life of a database: created in a folder that does not exist yet, filled,
// reopened, read, cleared and reduced by a deletion. Later steps depend on the rows left by
// earlier ones, so their order matters.
TEST(TaskStorage, CreatesAndKeepsTasksAndHistory)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/data"));
    // Double quotes, an apostrophe and a non-ASCII letter in the names would show a statement that
    // pastes names in unescaped or a text conversion that loses characters.
    const QStringList names = {QStringLiteral("Täglich \"A\""), QStringLiteral("it's"),
                               QStringLiteral("plain")};
    {
        TTaskStorage storage;
        storage.Open(folder);
        for (const QString &name : names)
            storage.AddTask(NewTask(name).get());
        // This is a new object sharing nothing with the stored task but its name, so the update
        // has to find the row by name. Tool 1 replaces the default 4, which the reload below can
        // tell apart.
        auto changed = NewTask(names[1], 1);
        changed->Schedule()->Disabled = true;
        storage.UpdateTask(changed.get());
        // The last two arguments are the finish and then the start. The final pass, i = 4,
        // therefore stores a successful run from 6.0 to 6.5, and those are the values expected as
        // the task's last run.
        for (int i = 0; i < 5; ++i)
            storage.SaveRunResult(names[0], i % 2 ? trErrors : trSuccess,
                                  QStringLiteral("log %1\r\nline").arg(i),
                                  QStringLiteral("message %1").arg(i), 2.5 + i, 2.0 + i);
        storage.SaveRunResult(names[1], trAbort, QString(), QString(), 1, 1);
    }
    TTaskStorage storage;
    // The folder now holds a database, so this open has to accept the existing tables and keep
    // their rows instead of creating them anew.
    storage.Open(folder);   // the second open reads the same file
    const auto tasks = storage.LoadTasks();
    ASSERT_EQ(tasks.size(), 3u);
    for (size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(tasks[i]->Name(), names[int(i)]);
    const TSchedulerTask *s = tasks[0]->Schedule();
    EXPECT_EQ(s->WeekDays, wdMonday | wdFriday);
    EXPECT_EQ(s->RepeatPeriod, rpWeek);
    EXPECT_EQ(s->StartAtMinute, 59);
    // Compared for exact equality: the time is a double counted in days, and a detour through text
    // or whole seconds would drop the 125 milliseconds.
    EXPECT_EQ(s->ExecuteTime, EncodeDateTime(2000, 1, 1, 10, 30, 0, 125));   // REAL: exact
    EXPECT_TRUE(tasks[1]->Schedule()->Disabled);
    EXPECT_EQ(tasks[1]->Action()->ToolID, 1);
    EXPECT_FALSE(tasks[0]->Activity()->Started);
    // Each task's last finished run is read back; a task never run has none.
    struct LastRun { int task; double start; TTaskResult result; };
    // Task 0 ran five times and shows the start of the last one, 2.0 + 4 = 6.0. Task 2 never ran,
    // which reads as MinDateTime with trNone and not as a zero date or a success.
    for (LastRun c : {LastRun{0, 6.0, trSuccess}, LastRun{1, 1.0, trAbort},
                      LastRun{2, MinDateTime, trNone}}) {
        EXPECT_EQ(tasks[c.task]->Activity()->LastRun, c.start) << c.task;
        EXPECT_EQ(tasks[c.task]->Activity()->LastRunResult, c.result) << c.task;
    }
    // The pause: none stored reads as running; each change is kept for the next open.
    EXPECT_FALSE(storage.LoadPaused());
    // The second storage opens the file while the first is still open, so SavePaused must have
    // committed by the time it returns. Going true, false, true covers both directions as well as
    // overwriting a stored value.
    for (bool paused : {true, false, true}) {
        storage.SavePaused(paused);
        TTaskStorage other;
        other.Open(folder);
        EXPECT_EQ(other.LoadPaused(), paused);
    }

    TTaskHistoryCollection history;
    // History comes newest first and 3 limits the rows, leaving i = 4, 3 and 2. Item 0 is thus
    // "message 4", and item 1 is the odd i = 3, saved with trErrors.
    storage.LoadHistory(names[0], 3, history);
    ASSERT_EQ(history.Count(), 3);
    EXPECT_EQ(history.Items(0)->ResultMsg, QStringLiteral("message 4"));
    EXPECT_EQ(history.Items(1)->ExecResult, trErrors);
    EXPECT_EQ(storage.LoadRunLog(history.Items(0)->ID), QStringLiteral("log 4\r\nline"));
    // An unknown run ID gives an empty log and no exception, unlike FinishRun, which throws for an
    // ID it cannot find.
    EXPECT_EQ(storage.LoadRunLog(99999), QString());
    // A limit of 0 means no limit. The collection is reused, and a count of 5 instead of 3 + 5 = 8
    // shows that loading replaces its earlier contents.
    storage.LoadHistory(names[0], 0, history);
    EXPECT_EQ(history.Count(), 5);
    storage.ClearHistory(names[0]);
    storage.LoadHistory(names[0], 0, history);
    EXPECT_EQ(history.Count(), 0);
    // The last run is written beside the task; deleting the task takes its history along.
    const QString db = TTaskStorage::DatabaseFileName(folder);
    // The doubled apostrophe is SQL's way of writing it's. The value 4 is how trAbort, this task's
    // last result, is stored in the file.
    EXPECT_EQ(Sql(db, QStringLiteral("select task_lastresult from task where name = 'it''s'")),
              QStringLiteral("4"));
    // The first task's history was cleared above, so the aborted run of this task is the one row
    // left in task_log. A count of 0 over the whole table proves that it went with its task.
    storage.DeleteTask(tasks[1].get());
    EXPECT_EQ(Sql(db, QStringLiteral("select count(*) from task_log")), QStringLiteral("0"));
    EXPECT_EQ(storage.LoadTasks().size(), 2u);
}

// After each refused write the storage stays usable, and the counts at the end show that no
// partial row was left behind.
TEST(TaskStorage, FailedWritesChangeNothingAndRaise)
{
    QTemporaryDir dir;
    TTaskStorage storage;
    // Using a storage before Open raises an error instead of returning an empty list, so a caller
    // cannot mistake a closed database for one without tasks.
    EXPECT_EQ(testsupport::MessageOf([&] { storage.LoadTasks(); }),
              QStringLiteral("Storage is closed!"));
    storage.Open(dir.path());
    storage.AddTask(NewTask(QStringLiteral("one")).get());
    // MessageOf yields "<no exception>" when nothing is thrown. Comparing for inequality demands a
    // failure on the duplicate name without fixing the database's own wording.
    EXPECT_NE(testsupport::MessageOf([&] { storage.AddTask(NewTask(QStringLiteral("one")).get()); }),
              QStringLiteral("<no exception>"));
    EXPECT_EQ(testsupport::MessageOf([&] { storage.UpdateTask(NewTask(QStringLiteral("x")).get()); }),
              QStringLiteral("Unable to find task 'x'!"));
    EXPECT_EQ(testsupport::MessageOf([&] { storage.DeleteTask(NewTask(QStringLiteral("x")).get()); }),
              QStringLiteral("Unable to find task 'x'!"));
    // A history row of a task that is gone: nothing is written.
    EXPECT_NE(testsupport::MessageOf([&] {
                  storage.SaveRunResult(QStringLiteral("gone"), trSuccess, {}, {}, 1, 1);
              }),
              QStringLiteral("<no exception>"));
    TTaskHistoryCollection history;
    storage.LoadHistory(QStringLiteral("gone"), 0, history);
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(storage.LoadTasks().size(), 1u);
}

TEST(TaskStorage, ForeignDamagedOrLockedFileIsNeverTouched)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    {
        TTaskStorage storage;
        storage.Open(good);
        for (int i = 0; i < 60; ++i)
            storage.AddTask(NewTask(QStringLiteral("task %1").arg(i)).get());
    }
    // Read after the block has destroyed the storage, so these are the bytes of a closed database.
    // The truncated case below is cut from them.
    const QByteArray goodBytes = testsupport::FileContents(TTaskStorage::DatabaseFileName(good));
    struct Case { const char *what; QByteArray bytes; const char *message; };
    // A formula instead of a random generator gives the same bytes on each run. They begin 13,
    // 151, while an SQLite header begins with the letter S, so the file cannot pass for a
    // database.
    QByteArray random(8192, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // Each case fails at a different stage. Half a database still has its valid header and fails
    // as malformed. SQLite itself accepts a zero-length file as an empty database, so that refusal
    // has to come from the check for the scheduler's tables; creating them is for a file that does
    // not exist.
    const Case cases[] = {
        {"random", random, "file is not a database"},
        {"truncated", goodBytes.left(goodBytes.size() / 2), "malformed"},
        {"empty", QByteArray(), "no scheduler tables"},
    };
    for (const Case &c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.what));
        QDir().mkpath(folder);
        const QString file = TTaskStorage::DatabaseFileName(folder);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QByteArray before = Sha256(file);
        TTaskStorage storage;
        const QString message = testsupport::MessageOf([&] { storage.Open(folder); });
        // The message has two parts: a fixed first line naming the file, then the reason. The
        // reason is searched for as a fragment, as its full text partly comes from SQLite.
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Unable to open the scheduler database '%1'.\r\n").arg(file)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
        EXPECT_FALSE(storage.IsOpen());
        EXPECT_EQ(Sha256(file), before) << c.what;
    }

    // A file another program holds with an exclusive transaction: an error after the time-out,
    // and every task once it is released.
    const QString file = TTaskStorage::DatabaseFileName(good);
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(holder.waitForStarted());
    // The tool runs its input in order, so output from the select means that the begin before it
    // has been executed. Without waiting for it, Open could get in before the lock is taken.
    holder.write("begin exclusive;\nselect 'held';\n");
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const QByteArray before = Sha256(file);
    TTaskStorage storage;
    const QString message = testsupport::MessageOf([&] { storage.Open(good); });
    EXPECT_TRUE(message.contains(QLatin1String("locked"))) << message.toStdString();
    // The rollback ends the exclusive transaction without a change to the file, so the hash taken
    // while it was held must still match. Waiting for the process to end makes sure that the lock
    // is gone before the next open.
    holder.write("rollback;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(Sha256(file), before);
    // The same object is opened again: a failed Open must leave it in a state from which a later
    // one can succeed.
    storage.Open(good);
    EXPECT_EQ(storage.LoadTasks().size(), 60u);
}

// Covers a file whose tables lack columns that the class now uses: opening it has to add them,
// keep the old row and give the new fields usable defaults.
TEST(TaskStorage, UpgradesFilesOfOlderVersions)
{
    QTemporaryDir dir;
    const QString file = TTaskStorage::DatabaseFileName(dir.path());
    // Compared with the full layout in the next test, this task table has no task_type,
    // task_runoncedate, week_days, hour_on_minute or minute_on_second. The single row stores
    // interval 2, which must survive the upgrade unchanged.
    const QString old =
        "create table task (name varchar(255) not null constraint pk_name primary key,"
        " app_code integer not null, app_project varchar(255), app_params varchar(255),"
        " app_log varchar(255), task_disabled integer not null,"
        " task_repeatinterval integer not null, task_startdate real, task_finishdate real,"
        " task_executetime real, task_finishbydate integer, task_repeatperiod integer not null,"
        " task_lastrun real, task_lastresult integer);"
        "create table task_log (id integer primary key autoincrement,"
        " task_name varchar(255) not null, startdate real, finishdate real, resultcode integer,"
        " resultmsg varchar(255), log text, foreign key(task_name) references task(name)"
        " on delete cascade on update cascade);"
        "insert into task values ('old', 4, '/p.xml', '', '', 0, 2, 45000, 45100, 0.5, 0, 4,"
        " null, null);";
    ASSERT_EQ(testsupport::Run(QStringLiteral("sqlite3"), {file, old}).ExitCode, 0);
    // Taken before Open, because the missing run-once date is filled with a current time, which
    // cannot be known exactly beforehand.
    const double before = NowDateTime();
    TTaskStorage storage;
    storage.Open(dir.path());
    const auto tasks = storage.LoadTasks();
    ASSERT_EQ(tasks.size(), 1u);
    const TSchedulerTask *s = tasks[0]->Schedule();
    EXPECT_EQ(s->TaskType, ttRecurring);
    EXPECT_EQ(s->WeekDays, TSchedulerTaskWeekDays(wdMonday));
    EXPECT_EQ(s->StartAtMinute, 0);
    EXPECT_EQ(s->StartAtSecond, 0);
    EXPECT_EQ(s->RepeatInterval, 2);
    // Dates count in days, so 1.0 / 86400 is one second. That much slack allows for a stored time
    // slightly earlier than the clock reading above.
    EXPECT_GE(s->RunOnceDate, before - 1.0 / 86400);
    EXPECT_EQ(tasks[0]->Activity()->LastRunResult, trNone);
    EXPECT_FALSE(storage.LoadPaused());
    storage.SavePaused(true);
    EXPECT_TRUE(storage.LoadPaused());
    // The start of the last scheduled run: unknown for the runs before, kept from then on.
    EXPECT_EQ(s->LastStart(), MinDateTime);
    const double start = EncodeDateTime(2024, 1, 15, 10, 0);
    storage.SaveLastStart(QStringLiteral("old"), start);
    // The write must report a name that matches no row; otherwise the start of a scheduled run
    // would be lost silently.
    EXPECT_EQ(testsupport::MessageOf([&] { storage.SaveLastStart(QStringLiteral("none"), start); }),
              QStringLiteral("Unable to find task 'none'!"));
    // Closing and reopening the same object forces the value to come from the file, and it must
    // equal the saved double exactly.
    storage.Close();
    storage.Open(dir.path());
    EXPECT_EQ(storage.LoadTasks().at(0)->Schedule()->LastStart(), start);
}

TEST(TaskStorage, TablesOfAnotherLayoutAndFilesThatAreNoFileAreNeverTouched)
{
    // The schema of this version with one change each, as a foreign tool or a bad repair
    // leaves it; before the check such a file took new tasks and lost every run's history.
    const QString task =
        "create table task (name varchar(255) not null NAMEKEY, app_code integer not null,"
        " APPPROJECT app_params varchar(255), app_log varchar(255),"
        " task_disabled integer not null, task_repeatinterval integer not null,"
        " task_startdate real, task_finishdate real, task_executetime real,"
        " task_finishbydate integer, task_repeatperiod integer not null, task_lastrun real,"
        " task_lastresult integer, task_type integer, task_runoncedate real, week_days integer,"
        " hour_on_minute integer, minute_on_second integer);";
    const QString log =
        "create table task_log (id integer primary key autoincrement,"
        " task_name varchar(255) not null, startdate real, finishdate real, resultcode integer,"
        " resultmsg varchar(255), log text FOREIGNKEY);";
    const QString key = "constraint pk_name primary key";
    const QString project = "app_project varchar(255),";
    const QString foreign =
        ", foreign key(task_name) references task(name) on delete cascade on update cascade";
    // Both templates are copied first, because QString::replace edits in place and the originals
    // are const and reused for each case. An empty argument removes that piece of the layout.
    auto schema = [&](const QString &nameKey, const QString &appProject, const QString &fk) {
        return QString(task).replace("NAMEKEY", nameKey).replace("APPPROJECT", appProject)
               + QString(log).replace("FOREIGNKEY", fk);
    };
    const struct
    {
        const char *What;
        QString Sql;
        QString Message;   ///< empty: opens
    } cases[] = {
        {"as made", schema(key, project, foreign), QString()},
        {"no primary key", schema(QString(), project, foreign),
         "task.name is not the primary key"},
        {"a missing column", schema(key, QString(), foreign), "task.app_project is missing"},
        {"no foreign key", schema(key, project, QString()),
         "task_log.task_name does not refer to task.name"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = dir.filePath(QString::fromLatin1(c.What));
        QDir().mkpath(folder);
        const QString file = TTaskStorage::DatabaseFileName(folder);
        ASSERT_EQ(testsupport::Run(QStringLiteral("sqlite3"), {file, c.Sql}).ExitCode, 0);
        const QByteArray before = Sha256(file);
        TTaskStorage storage;
        const QString message = testsupport::MessageOf([&] { storage.Open(folder); });
        // The unaltered layout is the control case. If it were refused too, the other rows would
        // pass for the wrong reason, such as a slip in the templates.
        if (c.Message.isEmpty()) {
            EXPECT_EQ(message, QStringLiteral("<no exception>"));
            continue;
        }
        // The two-argument arg() fills both markers in one pass, so a percent sign in the path is
        // not taken for a marker.
        EXPECT_EQ(message, QStringLiteral("Unable to open the scheduler database '%1'.\r\nthe "
                                          "scheduler tables do not have the expected layout "
                                          "(%2); the file was left unchanged")
                               .arg(file, c.Message));
        EXPECT_EQ(Sha256(file), before);
    }
    // A device, a pipe or a folder in the database's place: refused at once, never opened.
    for (const testsupport::TBadInput &input : testsupport::MakeBadInputs(dir.path())) {
        if (input.Reason.contains(QLatin1String("larger")))
            continue;   // the database's own bound is higher than a gigabyte
        SCOPED_TRACE(input.Label.toStdString());
        const QString folder = dir.filePath(QStringLiteral("in ") + input.Label);
        QDir().mkpath(folder);
        const QString file = TTaskStorage::DatabaseFileName(folder);
        // A link puts the unsuitable input under the exact name that the storage looks for,
        // without having to create a device there.
        ASSERT_TRUE(QFile::link(input.Path, file));
        TTaskStorage storage;
        EXPECT_EQ(testsupport::MessageOf([&] { storage.Open(folder); }),
                  QStringLiteral("Unable to open the scheduler database '%1'.\r\nThe file '%1' is "
                                 "not read: %2.").arg(file, input.Reason));
        // Still being a link shows that the refused open did not replace it with a new database
        // file.
        EXPECT_TRUE(QFileInfo(file).isSymLink());
    }
}

// A run is on record from its start. Rows without an end at the next open are the runs a
// process never finished: marked aborted with the message, once; each becomes its task's last
// result only when it is the task's newest run.
TEST(TaskStorage, RunsWithoutAnEndAreMarkedInterruptedOnce)
{
    QTemporaryDir dir;
    const QString message = QStringLiteral("interrupted");
    // Declared outside the block so that the row can be looked up by its ID after the storage has
    // been reopened.
    int killed = 0;
    {
        // Leaving this block with two runs started and not finished puts the file in the state
        // that a process ending in mid-run leaves behind.
        TTaskStorage storage;
        storage.Open(dir.path());
        for (const char *name : {"newest cut", "cut, then finished", "finished only"})
            storage.AddTask(NewTask(QLatin1String(name)).get());
        // Cut short as its task's newest run.
        killed = storage.StartRun(QStringLiteral("newest cut"), 10.0);
        // Cut short, and a later run of the same task finished.
        storage.StartRun(QStringLiteral("cut, then finished"), 11.0);
        const int later = storage.StartRun(QStringLiteral("cut, then finished"), 12.0);
        storage.FinishRun(later, trSuccess, QStringLiteral("log"), QStringLiteral("done"), 12.5);
        const int done = storage.StartRun(QStringLiteral("finished only"), 13.0);
        storage.FinishRun(done, trErrors, QString(), QStringLiteral("some"), 13.5);
        EXPECT_THROW(storage.FinishRun(4711, trSuccess, QString(), QString(), 1.0),
                     ETaskStorageError);
        // A run still going reads with no finish and no result.
        TTaskHistoryCollection going;
        storage.LoadHistory(QStringLiteral("newest cut"), 0, going);
        ASSERT_EQ(going.Count(), 1);
        EXPECT_EQ(going.Items(0)->ExecResult, trNone);
        EXPECT_EQ(going.Items(0)->FinishTime, MinDateTime);
    }
    TTaskStorage storage;
    storage.Open(dir.path());
    // Returns the names of the tasks whose runs were marked. The comparison includes the order,
    // which is not the one in which the runs were started.
    EXPECT_EQ(storage.MarkInterruptedRuns(message),
              (QStringList{QStringLiteral("cut, then finished"), QStringLiteral("newest cut")}));
    // The marked rows still have no finish time, as checked below, so a missing finish alone does
    // not make a run count as open. The stored abort result has to be considered as well, or each
    // start would report the same runs again.
    EXPECT_EQ(storage.MarkInterruptedRuns(message), QStringList()) << "marked once";
    struct Expect
    {
        const char *name;
        TTaskResult last;
        double lastRun;
        QString lastMessage;
    };
    // Listed in the order the tasks were added, since the loop below pairs them by index. For the
    // second task the run cut at 11.0 is older than the one finished at 12.0, so its last result
    // stays a success.
    const Expect expected[] = {
        {"newest cut", trAbort, 10.0, message},
        {"cut, then finished", trSuccess, 12.0, QStringLiteral("done")},
        {"finished only", trErrors, 13.0, QStringLiteral("some")},
    };
    const auto tasks = storage.LoadTasks();
    ASSERT_EQ(tasks.size(), 3u);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const Expect &e = expected[i];
        const TTaskActivity *a = tasks[i]->Activity();
        EXPECT_EQ(tasks[i]->Name(), QLatin1String(e.name));
        EXPECT_EQ(a->LastRunResult, e.last) << e.name;
        EXPECT_DOUBLE_EQ(a->LastRun, e.lastRun) << e.name;
        EXPECT_EQ(a->LastRunMsg, e.lastMessage) << e.name;
    }
    TTaskHistoryCollection history;
    storage.LoadHistory(QStringLiteral("cut, then finished"), 0, history);
    ASSERT_EQ(history.Count(), 2);
    // Newest first, item 1 is the run started at 11.0. It is aborted in the history although the
    // task's own last result is untouched, and its unknown end is not replaced by a made-up time.
    EXPECT_EQ(history.Items(1)->ExecResult, trAbort);
    EXPECT_EQ(history.Items(1)->ResultMsg, message);
    EXPECT_EQ(history.Items(1)->FinishTime, MinDateTime);
    EXPECT_TRUE(storage.HasRun(killed));
    EXPECT_FALSE(storage.HasRun(4711));
}

// Clearing a task's log while it runs takes the finished rows only: the run's own row is
// completed at its finish, and after a reopen it is the task's history and its last result.
TEST(TaskStorage, ClearingTheLogDuringARunKeepsTheRun)
{
    QTemporaryDir dir;
    {
        TTaskStorage storage;
        storage.Open(dir.path());
        storage.AddTask(NewTask(QStringLiteral("busy")).get());
        // A finished run from 1.0 to 1.5, which gives the clear below a row to remove beside the
        // one still running.
        storage.SaveRunResult(QStringLiteral("busy"), trErrors, QStringLiteral("old log"),
                              QStringLiteral("older"), 1.5, 1.0);
        const int running = storage.StartRun(QStringLiteral("busy"), 2.0);
        storage.ClearHistory(QStringLiteral("busy"));
        TTaskHistoryCollection history;
        storage.LoadHistory(QStringLiteral("busy"), 0, history);
        ASSERT_EQ(history.Count(), 1);
        // The surviving row must keep its ID, because the running task still holds that number and
        // passes it to FinishRun. Deleting the row, or writing it anew, would make that call throw
        // and lose the result.
        EXPECT_EQ(history.Items(0)->ID, running);
        EXPECT_NO_THROW(storage.FinishRun(running, trSuccess, QStringLiteral("the log"),
                                          QStringLiteral("done"), 2.5));
    }
    TTaskStorage storage;
    storage.Open(dir.path());
    TTaskHistoryCollection history;
    storage.LoadHistory(QStringLiteral("busy"), 0, history);
    ASSERT_EQ(history.Count(), 1);
    EXPECT_EQ(history.Items(0)->StartTime, 2.0);
    EXPECT_EQ(history.Items(0)->FinishTime, 2.5);
    EXPECT_EQ(history.Items(0)->ExecResult, trSuccess);
    EXPECT_EQ(history.Items(0)->ResultMsg, QStringLiteral("done"));
    EXPECT_EQ(storage.LoadRunLog(history.Items(0)->ID), QStringLiteral("the log"));
    const auto tasks = storage.LoadTasks();
    ASSERT_EQ(tasks.size(), 1u);
    // The last run must be the one started at 2.0 and not the cleared one from 1.0, so finishing a
    // run also updates the values kept with the task.
    EXPECT_EQ(tasks[0]->Activity()->LastRun, 2.0);
    EXPECT_EQ(tasks[0]->Activity()->LastRunResult, trSuccess);
    EXPECT_EQ(tasks[0]->Activity()->LastRunMsg, QStringLiteral("done"));
    // Once finished, the row goes with the next clear.
    storage.ClearHistory(QStringLiteral("busy"));
    storage.LoadHistory(QStringLiteral("busy"), 0, history);
    EXPECT_EQ(history.Count(), 0);
}
