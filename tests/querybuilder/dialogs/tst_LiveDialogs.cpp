// What the dialect dialogs write, run on the tests' servers: every option the server must take
// and the rows it must return (MariaDB: the options, FOUND_ROWS, WITH ROLLUP, both LIMIT forms,
// the locks, OUTFILE read back by python's csv module, DUMPFILE; PostgreSQL: the modes,
// LIMIT/OFFSET shared by the members of a union, INTO [TEMPORARY] TABLE read back, DB2's
// FETCH FIRST and modes; embedded Firebird: the InterBase and Firebird FIRST/SKIP and modes).

#include "DialogDriver.h"

#include "tests/connections/MetaFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qb/QbQtSqlDataSet.h"

#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"

#include "core/system/CoreExceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

/// One dialog run on the live server: the SQL the dialog writes and the rows it returns
/// (sorted first where the statement fixes no order; with Count >= 0 only how many).
struct TLiveRow
{
    // Printed with a failed check so that the row can be told apart. RunLive doesn't use it for
    // anything else.
    const char *Name;
    const char *Sql;
    // Control settings joined by "|": a name with + or - ticks or unticks it, and name=text fills
    // an edit. An empty text runs the dialog with what it loaded.
    QString Steps;
    // Index of the union member the dialog is opened on. It is 0 for a plain select and 1 for the
    // second member.
    int Member;
    // The exact SQL the dialog must leave behind. It is compared before anything is sent to the
    // server, and the row holds just a pointer, so the text must outlive the run.
    const char *Expected;
    QStringList Rows;
    // Set it where the SQL has no ORDER BY. The sort is by text, not by number, so Rows must be
    // listed in text order.
    bool Sorted = false;
    // From 0 up it replaces the comparison of Rows, and Rows and Sorted are then ignored. The
    // default of -1 compares the rows themselves.
    int Count = -1;
};

std::unique_ptr<TODBCDatabase> Connected(TBackend kind)
{
    // Takes the first usable backend of the kind asked for. With none the result is null, which
    // callers must test before use; they skip the test then.
    const std::vector<const MetaBackend *> backends = UsableMetaBackends({kind});
    if (backends.empty())
        return nullptr;
    std::unique_ptr<TODBCDatabase> db = backends.front()->NewDatabase();
    db->Connect();
    return db;
}

/// Runs each row's dialog and its SQL through \a query.
void RunLive(qbtest::QbBuilder &qb, const std::function<QStringList(const QString &)> &query,
             const std::vector<TLiveRow> &rows)
{
    // The first SQL mismatch leaves this function, because ASSERT_EQ returns from it, so the rows
    // after it are not run. The calling test still goes on with its next statement.
    for (const TLiveRow &r : rows) {
        // Each row loads its own SQL first, so no row depends on what the dialog wrote for the row
        // before.
        qb.Load(QString::fromUtf8(r.Sql));
        const dialogtest::TRun run = RunProperties(qb, QString(), r.Steps, true, QString(),
                                                   false, r.Member);
        ASSERT_EQ(run.Sql, QString::fromUtf8(r.Expected)) << r.Name;
        QStringList got;
        // A statement the server refuses fails its own row with the server's message and the SQL,
        // and the loop goes on with the next row.
        try {
            got = query(run.Sql);
        } catch (const Exception &e) {
            ADD_FAILURE() << r.Name << ": " << e.what() << "\n" << run.Sql.toStdString();
            continue;
        }
        // Used where the rows can't be foretold, such as a LIMIT without an order: the number is
        // certain, the values are not.
        if (r.Count >= 0) {
            EXPECT_EQ(got.size(), r.Count) << r.Name;
            continue;
        }
        // A text sort would put "10" before "2". The sorted rows in these tables hold single
        // digits and "<null>", and "<" comes after the digits, so the total row of a rollup ends
        // up last.
        if (r.Sorted)
            got.sort();
        EXPECT_EQ(got, r.Rows) << r.Name << "\n" << run.Sql.toStdString();
    }
}

/// Runs each row's dialog and its SQL on \a db.
void RunLive(qbtest::QbBuilder &qb, TODBCDatabase &db, const std::vector<TLiveRow> &rows)
{
    // Adapts the ODBC connection to the general form above. The lambda keeps a reference to db,
    // which is enough because it is used just for the length of this call.
    RunLive(qb, [&db](const QString &sql) { return QueryRows(db, sql); }, rows);
}

/// The rows python's csv module reads from \a file with \a delimiter and \a quote, each
/// joined by "|"; \a prefix is cut from the start of each line first.
QStringList CsvRows(const QString &file, const QString &delimiter, const QString &quote,
                    const QString &prefix)
{
    // With -c, sys.argv[0] is "-c" itself, so the file is argv[1], the delimiter argv[2], the
    // prefix argv[3] and the quote argv[4]. newline='' leaves line ends such as \r\n to the csv
    // module. An empty prefix matches every line and cuts nothing.
    const QString script = QStringLiteral(
        "import csv, sys\n"
        "with open(sys.argv[1], newline='') as f:\n"
        "    lines = [l[len(sys.argv[3]):] if l.startswith(sys.argv[3]) else l for l in f]\n"
        "for row in csv.reader(lines, delimiter=sys.argv[2], quotechar=sys.argv[4]):\n"
        "    print('|'.join(row))\n");
    QProcess python;
    // The order of this list must match the argv numbers in the script: the prefix comes before
    // the quote, unlike in this function's own parameters. No shell is involved, so a tab or a
    // quote character arrives as it is.
    python.start(QStringLiteral("python3"), {"-c", script, file, delimiter, prefix, quote});
    // A python3 that doesn't start, one that runs over 30 seconds and a script that ends with an
    // error all come here. The empty list then fails the caller's comparison as well.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 csv: " << python.readAllStandardError().toStdString();
        return {};
    }
    // print ends each row with a newline, so the split would leave an empty last piece; skipping
    // empty parts drops it.
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(LiveDialogs, PostgreSQLRunsWhatTheDialogWrites)
{
    std::unique_ptr<TODBCDatabase> db = Connected(TBackend::PostgreSQL);
    if (!db)
        TW_SKIP_MISSING("no PostgreSQL here");
    RegisterDialectDialogs();
    // Declared before the builder, so it is destroyed after it. The builder holds a pointer to the
    // provider, and this order keeps that pointer good even when an ASSERT leaves the test early.
    TztPGSQLSyntaxProvider provider;
    qbtest::QbBuilder qb;
    qb->SetSyntaxProvider(&provider);
    // The titles in order are one, three, two, so Limit 2 Offset 1 gives three and two. In the
    // union Offset 4 leaves one of five values, although the limit is 2. The union has no order,
    // so those rows check a count.
    const std::vector<TLiveRow> rows = {
        {"DISTINCT", "select parent.a from parent", "rbDistinct+", 0,
         "Select Distinct parent.a From parent", {"1", "2"}, true},
        {"ALL", "select distinct parent.a from parent", "rbAll+", 0,
         "Select All parent.a From parent", {"1", "1", "2"}, true},
        {"Default", "select distinct parent.a from parent", "rbNone+", 0,
         "Select parent.a From parent", {"1", "1", "2"}, true},
        {"LIMIT and OFFSET", "select parent.title from parent order by parent.title",
         "cbLimit+|eLimit=2|cbOffset+|eOffset=1", 0,
         "Select parent.title From parent Order By parent.title Limit 2 Offset 1",
         {"three", "two"}},
        {"LIMIT 0", "select parent.title from parent", "cbLimit+|eLimit=0", 0,
         "Select parent.title From parent Limit 0", {}},
        // The union has five distinct values; the LIMIT set through either member cuts them.
        {"LIMIT/OFFSET through the second member",
         "select parent.a from parent union select child.score from child",
         "cbLimit+|eLimit=2|cbOffset+|eOffset=4", 1,
         "Select parent.a From parent union Select child.score From child Limit 2 Offset 4",
         {}, false, 1},
        {"LIMIT through the first member",
         "select parent.a from parent union select child.score from child limit 1",
         "eLimit=4", 0,
         "Select parent.a From parent union Select child.score From child Limit 4", {}, false,
         4},
    };
    RunLive(qb, *db, rows);

    // INTO TABLE creates the table the rows go to: read back in the same session. The
    // connection reads rows through a cursor by default, and a cursor cannot hold SELECT INTO:
    // this one reads them plainly.
    const testsupport::TestServer &server = testsupport::PostgresServer();
    // Holds the DSN file for the rest of the test and removes it at the end, so nothing is left on
    // disk.
    QTemporaryDir dsnDir;
    const QString dsn = dsnDir.filePath("plain.dsn");
    QFile dsnFile(dsn);
    ASSERT_TRUE(dsnFile.open(QIODevice::WriteOnly));
    dsnFile.write(QStringLiteral("[ODBC]\nDRIVER=%1\nServername=127.0.0.1\nPort=%2\n"
                                 "Database=%3\nUseDeclareFetch=0\n")
                      .arg(server.DriverName)
                      .arg(server.Port)
                      .arg(server.Database)
                      .toUtf8());
    // Closed before connecting, so that the whole text is on disk when the ODBC driver manager
    // reads it.
    dsnFile.close();
    // Replaces the first connection, which is destroyed here. The second one makes the tables,
    // reads them and drops them, because a temporary table can be seen just in the session that
    // created it.
    db = std::make_unique<TODBCDatabase>();
    // The name set next is then the path of the DSN file. The login and password are given apart
    // from the file, which doesn't hold them.
    db->FileDSN = true;
    db->SetName(dsn);
    db->Login = server.User;
    db->Password = server.Password;
    db->Connect();
    const struct
    {
        // Table is the name as SQL must spell it. The dialog is given Dialog Tab without quotes
        // and must add them itself because of the blank and the capitals, while tw_dialog_tmp
        // stays bare.
        const char *Steps, *Expected, *Table;
    } into[] = {
        {"checkIntoClause+|checkTemporary+|editTableName=tw_dialog_tmp",
         "Select parent.a, parent.title Into Temporary Table tw_dialog_tmp From parent",
         "tw_dialog_tmp"},
        {"checkIntoClause+|editTableName=Dialog Tab",
         "Select parent.a, parent.title Into Table \"Dialog Tab\" From parent",
         "\"Dialog Tab\""},
    };
    for (const auto &c : into) {
        qb.Load("select parent.a, parent.title from parent");
        const dialogtest::TRun run = RunProperties(qb, QString(), c.Steps, true);
        ASSERT_EQ(run.Sql, c.Expected);
        const QString table = QString::fromUtf8(c.Table);
        // A run that broke off may have left the ordinary table in the database, and SELECT INTO
        // fails when its table exists. IF EXISTS lets this pass when there is none.
        db->ExecuteQuery("DROP TABLE IF EXISTS " + table, qfNoResultSet);
        db->ExecuteQuery(run.Sql, qfNoResultSet);
        // The query orders by both columns, so the two rows with a = 1 come back in a known order:
        // one before two.
        EXPECT_EQ(QueryRows(*db, "SELECT a, title FROM " + table + " ORDER BY a, title"),
                  QStringList({"1|one", "1|two", "2|three"}))
            << c.Expected;
        db->ExecuteQuery("DROP TABLE " + table, qfNoResultSet);
    }
    // Puts the builder's own provider back before the local one goes out of scope.
    qb->SetSyntaxProvider(&qb.Provider);
}

TEST(LiveDialogs, MariaDBRunsWhatTheDialogWrites)
{
    std::unique_ptr<TODBCDatabase> db = Connected(TBackend::MariaDB);
    if (!db)
        TW_SKIP_MISSING("no MariaDB here");
    RegisterDialectDialogs();
    TztMYSQLSyntaxProvider provider;
    provider.SetServerVersionNumber(50100);
    qbtest::QbBuilder qb;
    qb->SetSyntaxProvider(&provider);
    // The options are tried on a grouped query because the small and big result hints concern
    // grouping or DISTINCT. The values 1, 1, 2 group to the rows 1 and 2.
    const char *grouped = "select parent.a from parent group by parent.a";
    std::vector<TLiveRow> rows;
    const struct
    {
        // Steps serves as the row's name too. Written is the keyword expected between Select and
        // the column.
        const char *Steps, *Written;
    } options[] = {
        {"cbHighPriority+", "High_Priority"},     {"cbStraightJoin+", "Straight_Join"},
        {"cbSmallResult+", "SQL_Small_Result"},   {"cbBigResult+", "SQL_Big_Result"},
        {"cbBufferResult+", "SQL_Buffer_Result"}, {"cbCacheOp+|rbCache+", "SQL_Cache"},
        {"cbCacheOp+|rbNoCache+", "SQL_No_Cache"},
    };
    // Owns the texts that the rows' Expected pointers refer to. It is filled before the first
    // pointer is taken and must stay unchanged until RunLive has finished; a temporary string in
    // push_back would leave the pointer dangling.
    std::vector<QByteArray> expected;
    for (const auto &o : options)
        expected.push_back("Select " + QByteArray(o.Written) + " parent.a From parent Group By "
                           "parent.a");
    for (size_t i = 0; i < std::size(options); ++i)
        rows.push_back({options[i].Steps, grouped, options[i].Steps, 0, expected[i].constData(),
                        {"1", "2"}, true});
    // The rollup adds one row whose a is NULL, which is read back as "<null>" and sorts after 1
    // and 2.
    rows.push_back({"WITH ROLLUP adds the total row", grouped, "cbGroupByWithRollup+", 0,
                    "Select parent.a From parent Group By parent.a With Rollup",
                    {"1", "2", "<null>"}, true});
    // In the comma form the offset comes first: Limit 1, 2 skips one row and takes two, so one,
    // three, two gives three and two. The steps are empty, which checks that OK keeps this form
    // and doesn't turn it into LIMIT with OFFSET.
    rows.push_back({"LIMIT comma form", "select parent.title from parent order by parent.title "
                                        "limit 1, 2",
                    "", 0, "Select parent.title From parent Order By parent.title Limit 1, 2",
                    {"three", "two"}});
    rows.push_back({"LIMIT with OFFSET", "select parent.title from parent order by parent.title",
                    "cbLimit+|eLimit=2|cbOffset+|eOffset=1", 0,
                    "Select parent.title From parent Order By parent.title Limit 2 Offset 1",
                    {"three", "two"}});
    rows.push_back({"FOR UPDATE", "select parent.a from parent", "cbLock+|rbLockForUpdate+", 0,
                    "Select parent.a From parent For Update", {"1", "1", "2"}, true});
    rows.push_back({"LOCK IN SHARE MODE", "select parent.a from parent",
                    "cbLock+|rbLockInShareMode+", 0,
                    "Select parent.a From parent Lock In Share Mode", {"1", "1", "2"}, true});
    RunLive(qb, *db, rows);

    // SQL_CALC_FOUND_ROWS: FOUND_ROWS() then counts the rows without the LIMIT.
    qb.Load("select parent.a from parent limit 1");
    dialogtest::TRun run = RunProperties(qb, QString(), "cbCalcFoundRows+", true);
    ASSERT_EQ(run.Sql, "Select SQL_Calc_Found_Rows parent.a From parent Limit 1");
    // The limited query returns one row, but parent has three without the LIMIT. FOUND_ROWS()
    // reports on the statement before it on the same connection, so no other query may come
    // between these two lines.
    EXPECT_EQ(QueryRows(*db, run.Sql).size(), 1);
    EXPECT_EQ(QueryRows(*db, "SELECT FOUND_ROWS()"), QStringList{"3"});

    // OUTFILE into the one folder the server may write, read back by python's csv module.
    const QString folder = testsupport::MariaDbServer().FileFolder;
    ASSERT_FALSE(folder.isEmpty());
    const struct
    {
        // Steps is what the dialog is told to write; Delimiter, Quote and Prefix are what the csv
        // reader is told to expect. The two sides must agree. The second case sets no field
        // terminator, so the reader gets MariaDB's default, a tab. The backslashes are doubled for
        // C++, so the dialog gets \r\n as four typed characters. The apostrophe in the first file
        // name makes the dialog escape it inside the SQL string.
        const char *File, *Steps, *Delimiter, *Quote, *Prefix;
    } outfiles[] = {
        {"it's.csv",
         "cbFTerminated+|eFTerm=,|cbFEnclosed+|eFEnc=\"|cbFEnclosedOpt+|cbRTerminated+|"
         "eRTerm=\\r\\n",
         ",", "\"", ""},
        {"plain.txt", "cbFEnclosed+|eFEnc=\\'|cbFEscaped+|eFEsc=\\\\|cbRStarting+|eRStart=>",
         "\t", "'", ">"},
    };
    for (const auto &o : outfiles) {
        const QString file = QDir(folder).filePath(QString::fromUtf8(o.File));
        // MariaDB refuses to write an OUTFILE that exists, so a file left by an earlier run has to
        // go first.
        QFile::remove(file);
        qb.Load("select parent.a, parent.title from parent order by parent.a, parent.title");
        run = RunProperties(qb, QString(),
                            "#1|cbInto+|rbOutFile+|eFileName=" + file + "|" + o.Steps, true);
        // The whole text isn't compared because it holds the server's folder. Reading the file
        // back tests the rest of the clause.
        ASSERT_TRUE(run.Sql.contains("Into Outfile '")) << run.Sql.toStdString();
        db->ExecuteQuery(run.Sql, qfNoResultSet);
        EXPECT_EQ(CsvRows(file, o.Delimiter, o.Quote, o.Prefix),
                  QStringList({"1|one", "1|two", "2|three"}))
            << run.Sql.toStdString();
        QFile::remove(file);
    }
    // DUMPFILE: the one value, bytes as they are.
    const QString dump = QDir(folder).filePath("dump.bin");
    // DUMPFILE refuses an existing file too.
    QFile::remove(dump);
    // DUMPFILE takes a single row, hence the limit 1. By title the first one is "one".
    qb.Load("select parent.title from parent order by parent.title limit 1");
    run = RunProperties(qb, QString(), "#1|cbInto+|rbDumpFile+|eFileName=" + dump, true);
    db->ExecuteQuery(run.Sql, qfNoResultSet);
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << run.Sql.toStdString();
    // Exactly three bytes: unlike OUTFILE, DUMPFILE adds no terminators and no escapes.
    EXPECT_EQ(f.readAll(), "one");
    f.close();
    QFile::remove(dump);
    qb->SetSyntaxProvider(&qb.Provider);
}

TEST(LiveDialogs, PostgreSQLRunsWhatTheDb2DialogWrites)
{
    std::unique_ptr<TODBCDatabase> db = Connected(TBackend::PostgreSQL);
    if (!db)
        TW_SKIP_MISSING("no PostgreSQL here");
    RegisterDialectDialogs();
    // The dialog writes DB2's syntax, but the statements go to PostgreSQL, which takes the
    // standard FETCH FIRST form as well.
    TztDB2SyntaxProvider provider;
    qbtest::QbBuilder qb;
    qb->SetSyntaxProvider(&provider);
    // The count is written as a plain number and decides the noun: +1 becomes 1 Row, while 2 and 0
    // take Rows. With cbFirst ticked and no number typed, the 0 already in the edit is used.
    const std::vector<TLiveRow> rows = {
        {"DISTINCT", "select parent.a from parent", "rbDistinct+", 0,
         "Select Distinct parent.a From parent", {"1", "2"}, true},
        {"ALL", "select distinct parent.a from parent", "rbAll+", 0,
         "Select All parent.a From parent", {"1", "1", "2"}, true},
        {"FETCH FIRST", "select parent.title from parent order by parent.title",
         "cbFirst+|eFirst=2", 0,
         "Select parent.title From parent Order By parent.title Fetch First 2 Rows Only",
         {"one", "three"}},
        {"FETCH FIRST with DISTINCT", "select parent.a from parent order by parent.a",
         "rbDistinct+|cbFirst+|eFirst=+1", 0,
         "Select Distinct parent.a From parent Order By parent.a Fetch First 1 Row Only",
         {"1"}},
        {"FETCH FIRST 0", "select parent.title from parent", "cbFirst+", 0,
         "Select parent.title From parent Fetch First 0 Rows Only", {}},
    };
    RunLive(qb, *db, rows);
    qb->SetSyntaxProvider(&qb.Provider);
}

namespace {

// The name under which Qt keeps the connection. Opening, querying and removing it all go through
// this name, so no handle has to be passed around.
const QString kFirebird = QStringLiteral("qb_dialogs_firebird");

/// parent: twelve rows, a = 1 1 2 2 .. 6 6, b = 1 .. 12; child: three scores.
const char *kFirebirdScript = R"(SET NAMES UTF8;
CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE parent (a INTEGER, b INTEGER, title VARCHAR(20));
CREATE TABLE child (id INTEGER, pa INTEGER, pb INTEGER, score INTEGER, note VARCHAR(20));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
  WHILE (i <= 12) DO BEGIN
    INSERT INTO parent VALUES ((:i + 1) / 2, :i, 'row ' || :i); i = i + 1;
  END
END^
SET TERM ; ^
INSERT INTO child VALUES (1, 1, 1, 30, NULL);
INSERT INTO child VALUES (2, 1, 2, 10, NULL);
INSERT INTO child VALUES (3, 2, 3, 20, NULL);
COMMIT;
)";

/// An embedded Firebird database with the dialog tests' tables, open as kFirebird; "" or
/// what went wrong.
QString OpenEmbeddedFirebird(QTemporaryDir &dir)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // Both parts are needed: isql-fb creates the database from the script, and Qt's driver then
    // reads it.
    if (isql.isEmpty() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        return QStringLiteral("isql-fb or Qt's Firebird driver is not installed");
    // The folder is made before the variable names it. The variable is set before isql-fb starts
    // and before Qt opens the database, so that both work with the same lock folder.
    QDir().mkpath(dir.filePath(QStringLiteral("lock")));
    // Embedded Firebird keeps its lock files here instead of the system's folder.
    qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("dialogs.fdb"));
    const testsupport::ProcessResult made =
        testsupport::Run(isql, {QStringLiteral("-q")}, 60000,
                         QString::fromUtf8(kFirebirdScript).arg(path).toUtf8());
    // Both the exit code and the file are checked, so a run that ends without an error but leaves
    // no database is reported as well.
    if (made.ExitCode != 0 || !QFile::exists(path))
        return QStringLiteral("embedded Firebird cannot create a database: ") + made.Err
               + made.Out;
    // The handle is local, but the connection stays registered under kFirebird after the return,
    // even when open() fails. The caller has to remove it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), kFirebird);
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    if (!db.open())
        return QStringLiteral("embedded Firebird cannot open the database: ")
               + db.lastError().text();
    return QString();
}

} // namespace

TEST(LiveDialogs, EmbeddedFirebirdRunsWhatTheFirstSkipDialogsWrite)
{
    // Holds the database and its lock files. The connection is closed at the end of the test,
    // before this folder is deleted.
    QTemporaryDir dir;
    const QString problem = OpenEmbeddedFirebird(dir);
    if (!problem.isEmpty()) {
        // Removes a connection that was added but couldn't be opened. For a name that was not
        // registered, Qt does nothing.
        QSqlDatabase::removeDatabase(kFirebird);
        // Under CI a missing Firebird is a failure, so the test can't drop out there unnoticed;
        // elsewhere it is a skip.
        if (::testsupport::UnderCI())
            FAIL() << problem.toStdString() << " (under CI)";
        GTEST_SKIP() << problem.toStdString();
    }
    RegisterDialectDialogs();
    TztIBSyntaxProvider interbase;
    TztFirebirdSyntaxProvider firebird;
    // b runs from 1 to 12, so Skip (2 * 5) leaves 11 and 12. DISTINCT works before FIRST: First 4
    // Distinct gives 1 to 4, where the first four rows alone would give just 1 and 2. Unticking
    // cbFirst takes SKIP away with it. In the union the scores are read as inserted, 30, 10, 20,
    // so First 1 Skip 1 leaves 10.
    const std::vector<TLiveRow> rows = {
        {"FIRST (5 + 5)", "select parent.b from parent order by parent.b", "cbFirst+|eFirst=5+5",
         0, "Select First (5 + 5) parent.b From parent Order By parent.b",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"FIRST and SKIP", "select parent.b from parent order by parent.b",
         "cbFirst+|eFirst=3|cbSkip+|eSkip=2", 0,
         "Select First 3 Skip 2 parent.b From parent Order By parent.b", {"3", "4", "5"}},
        {"SKIP as an expression", "select parent.b from parent order by parent.b",
         "cbFirst+|eFirst=2|cbSkip+|eSkip=2*5", 0,
         "Select First 2 Skip (2 * 5) parent.b From parent Order By parent.b", {"11", "12"}},
        {"FIRST with DISTINCT", "select parent.a from parent order by parent.a",
         "rbDistinct+|cbFirst+|eFirst=4", 0,
         "Select First 4 Distinct parent.a From parent Order By parent.a",
         {"1", "2", "3", "4"}},
        {"DISTINCT", "select parent.a from parent", "rbDistinct+", 0,
         "Select Distinct parent.a From parent", {}, false, 6},
        {"ALL", "select distinct parent.a from parent", "rbAll+", 0,
         "Select All parent.a From parent", {}, false, 12},
        {"FIRST and SKIP taken off", "select first 1 skip 1 parent.b from parent",
         "cbFirst-", 0, "Select parent.b From parent", {}, false, 12},
        {"FIRST 0", "select parent.b from parent", "cbFirst+", 0,
         "Select First 0 parent.b From parent", {}},
        {"the second member of a union",
         "select parent.b from parent where parent.b < 3 union select child.score from child "
         "order by 1",
         "cbFirst+|eFirst=1|cbSkip+|eSkip=1", 1,
         "Select parent.b From parent Where parent.b < 3 union Select First 1 Skip 1 "
         "child.score From child Order By 1",
         {"1", "2", "10"}},
    };
    // The casts give both entries one type, which the braced list needs. Both dialects must write
    // the same text for every row and get the same result from the one server.
    for (TztBaseSyntaxProvider *provider :
         {static_cast<TztBaseSyntaxProvider *>(&interbase),
          static_cast<TztBaseSyntaxProvider *>(&firebird)}) {
        // Adds the dialect's name to each failure, since the row names are the same in both
        // rounds.
        SCOPED_TRACE(provider->GetDisplayName().toStdString());
        qbtest::QbBuilder qb;
        qb->SetSyntaxProvider(provider);
        // Goes through Qt's driver instead of ODBC and finds the open connection by its name.
        RunLive(qb, [](const QString &sql) { return qbtest::QtSqlRows(kFirebird, sql); }, rows);
        qb->SetSyntaxProvider(&qb.Provider);
    }
    // The handle is a temporary that is gone at the end of this statement. removeDatabase warns
    // when a handle to the connection is still alive, so don't keep one in a variable here.
    QSqlDatabase::database(kFirebird).close();
    QSqlDatabase::removeDatabase(kFirebird);
}
