/*
 * Checks the wizard's models apart from its windows: page order and redo marks, export progress
 * rows, the logs saved from them, and the summary of a project. The progress tests take a model
 * through Prepare and then ApplyProgress, with times and ticks passed in by the test, and read the
 * cells back as text. The summary test fills one project per case and has the descriptor write it
 * to a recorder, whose lines are compared as a whole list, so an extra, missing or moved line
 * fails.
 */
#include "core/engine/ExportClasses.h"
#include "core/project/ProjectClasses.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/model/ExportProgressModel.h"
#include "wizard/model/ExportProjectDescriptor.h"
#include "wizard/model/TreeListExportFunx.h"
#include "wizard/model/WizardPageStack.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace {

// Records a summary as lines: headers in brackets, lines as given.
class TSummaryRecorder : public IProjectSummaryWriter
{
public:
    void AddHeader(const QString &text) override { Lines << QLatin1Char('[') + text + ']'; }
    void AddLine(const QString &text) override { Lines << text; }
    QStringList Lines;
};

// Adds an object and fills it through the pointer that Add returns; the project keeps the object,
// so callers must not delete it.
TExportedObjectInfo *AddObject(TProjectInfo &project, const QString &name, const QString &file,
                               const QString &table = QString(),
                               const QString &dir = QString())
{
    TExportedObjectInfo *o = project.ExportTables()->Add();
    o->TableName = name;
    o->FileName = file;
    o->DestTableName = table;
    o->ExportDir = dir;
    return o;
}

} // namespace

TEST(WizardPageStack, HiddenPagesAreSkippedBothWaysAndStepsRedoTheirWork)
{
    TWizardPageStack stack;
    for (const char *name : {"welcome", "type", "source", "format", "fields", "summary"})
        stack.InsertPage(-1, QString::fromLatin1(name));
    // Position -1 appends, while 1 moves the later pages up: welcome 0, inserted 1, type 2, source
    // 3, format 4, fields 5, summary 6.
    stack.InsertPage(1, QStringLiteral("inserted"));
    EXPECT_EQ(stack.IndexOf(QStringLiteral("type")), 2);
    stack.SetPageVisible(stack.IndexOf(QStringLiteral("fields")), false);
    stack.SetPageVisible(stack.IndexOf(QStringLiteral("inserted")), false);
    const int format = stack.IndexOf(QStringLiteral("format"));
    const int summary = stack.IndexOf(QStringLiteral("summary"));
    // Hiding a page does not renumber the others. With 1 and 5 hidden, the step from 4 leads to 6
    // and the step from 0 to 2, and the same way back.
    EXPECT_EQ(stack.NextVisible(format), summary);
    EXPECT_EQ(stack.PreviousVisible(summary), format);
    EXPECT_EQ(stack.NextVisible(0), 2);
    EXPECT_EQ(stack.PreviousVisible(2), 0);
    // -1 says that no visible page is left in that direction.
    EXPECT_EQ(stack.NextVisible(summary), -1);
    EXPECT_EQ(stack.PreviousVisible(0), -1);

    // Every page works on its first Next; a page that did its work is not redone; an edit
    // on an earlier page makes it and every later page work again.
    struct Step { int Active; const char *Action; bool Changed; };
    // Pages 2, 3 and 4 start as changed and are marked done in turn. Going back to 2 alone leaves
    // it done; marking it as changed then turns 3 and 4 back to changed as well, without a call
    // for either of them.
    const Step steps[] = {
        {2, "", true}, {2, "done", false}, {3, "", true}, {3, "done", false},
        {4, "", true}, {4, "done", false}, {2, "", false}, {2, "changed", true},
        {3, "", true}, {4, "", true},
    };
    for (const Step &s : steps) {
        stack.SetActiveIndex(s.Active);
        if (QByteArray(s.Action) == "done")
            stack.MarkStepDone();
        else if (QByteArray(s.Action) == "changed")
            stack.MarkStepChanged();
        EXPECT_EQ(stack.IsStepChanged(), s.Changed) << s.Active << " " << s.Action;
    }
    // Page 4 is active and still changed here; -1 takes the mark away.
    stack.SetChangedStep(-1);
    EXPECT_FALSE(stack.IsStepChanged());
}

TEST(ExportProgress, StatesFillTheRowsAsTheEngineReports)
{
    TExportProgressModel model;
    // Object names and planned files, one entry of each per row. A planned name does not count as
    // a result: row 3 has gone.csv here and an empty file cell below, as only epsNewFile fills
    // that cell.
    model.Prepare({"customers", "orders", "lines", "gone"},
                  {"customers.csv", "orders.csv", "", "gone.csv"});
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 0));
    auto at = [&](int seconds) { return start.addSecs(seconds); };

    // Value depends on State: the total for epsRowCount, the rows so far for epsProgress, the
    // final count for epsCompleted. Tick is in milliseconds and feeds the speed, Secs feeds the
    // time column. Ended is the expected return value, true for epsCompleted and epsFailed.
    struct Event { int Row; int State; qint64 Value; const char *Text; qint64 Tick; int Secs;
                   bool Ended; };
    // The speed is measured from the last sample that counted. That is 500 rows at tick 600: the
    // next two events bring no new rows or no time and do not replace it. So 800 rows at tick 1100
    // make 300 rows in 500 ms, 600 per second; measured from the 600 rows it would be 400.
    const Event events[] = {
        {0, epsPreparing, 0, "", 0, 0, false},
        {0, epsRowCount, 1000, "", 0, 0, false},
        {0, epsOpening, 0, "", 0, 1, false},
        {0, epsExporting, 0, "", 100, 1, false},
        {0, epsProgress, 500, "", 600, 2, false},     // 500 rows in 500 ms: 1000/s
        {0, epsProgress, 500, "", 900, 2, false},     // same count: the speed stays
        {0, epsProgress, 600, "", 600, 2, false},     // same tick: the speed stays
        {0, epsProgress, 800, "", 1100, 3, false},    // 300 rows in 500 ms: 600/s
        {0, epsNewFile, 0, "/out/customers.csv", 0, 3, false},
        {0, epsNewFile, 0, "/out/customers.csv", 0, 3, false},
        {0, epsNewFile, 0, "/out/Customers.csv", 0, 3, false},
        {0, epsCompleted, 1000, "", 0, 4, true},
        {1, epsPreparing, 0, "", 0, 4, false},
        {1, epsRowCount, -1, "", 0, 4, false},
        {1, epsFailed, 0, "no such table", 0, 5, true},
        {2, epsPreparing, 0, "", 0, 5, false},
        {2, epsRowCount, 0, "", 0, 5, false},
        {2, epsCompleted, 0, "", 0, 5, true},
        // An empty result over an earlier run's file: the row says what became of it.
        {3, epsPreparing, 0, "", 0, 5, false},
        {3, epsRowCount, 0, "", 0, 5, false},
        {3, epsCompleted, 0, "The result is empty: the earlier file '/out/gone.csv' was deleted.",
         0, 5, true},
    };
    for (const Event &e : events)
        EXPECT_EQ(model.ApplyProgress(e.Row, e.State, e.Value, QString::fromUtf8(e.Text), e.Tick,
                                      at(e.Secs)),
                  e.Ended);
    using M = TExportProgressModel;
    struct Row { int Index; const char *Status; const char *Total; const char *Exported;
                 const char *Speed; const char *Message; const char *Time; const char *Files; };
    // Row 0 runs from second 0 to 4, row 1 from 4 to 5. An unknown total (-1) shows as "n\a " with
    // a backslash and a trailing blank, a missing speed as "n/a"; both are compared exactly. A row
    // completed with 0 records gets a standard message unless the event brings its own, as in row
    // 3.
    const Row rows[] = {
        {0, "Completed", "1000", "1000", "600", "", "00:00:04",
         "/out/customers.csv\n/out/customers.csv\n/out/Customers.csv"},
        {1, "Failed", "n\\a ", "0", "n/a", "Error: no such table", "00:00:01", ""},
        {2, "Completed", "0", "0", "n/a", "Recordset is empty", "00:00:00", ""},
        {3, "Completed", "0", "0", "n/a",
         "The result is empty: the earlier file '/out/gone.csv' was deleted.", "00:00:00", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Index);
        EXPECT_EQ(model.Text(r.Index, M::colNumber), QString::number(r.Index + 1));
        EXPECT_EQ(model.Text(r.Index, M::colStatus), r.Status);
        EXPECT_EQ(model.Text(r.Index, M::colTotalRecs), r.Total);
        EXPECT_EQ(model.Text(r.Index, M::colExportedRecs), r.Exported);
        EXPECT_EQ(model.Text(r.Index, M::colSpeed), r.Speed);
        EXPECT_EQ(model.Text(r.Index, M::colMessage), r.Message);
        EXPECT_EQ(model.Text(r.Index, M::colTime), r.Time);
        EXPECT_EQ(model.Text(r.Index, M::colFileName), r.Files);
    }
    // Each result file once, in order; a name that differs in case is another file.
    EXPECT_EQ(model.ResultFiles(), QStringList({"/out/customers.csv", "/out/Customers.csv"}));
    EXPECT_EQ(model.StatusCode(1), epsFailed);

    // A speed that computes to 0 shows n/a; the timer moves only running rows on.
    model.Prepare({"slow", "done"}, {});
    model.ApplyProgress(0, epsPreparing, 0, {}, 0, at(0));
    model.ApplyProgress(0, epsExporting, 0, {}, 0, at(0));
    // 1 row in 5000 ms is 0.2 per second, 0 as a whole number.
    model.ApplyProgress(0, epsProgress, 1, {}, 5000, at(0));
    EXPECT_EQ(model.Text(0, M::colSpeed), "n/a");
    model.ApplyProgress(1, epsPreparing, 0, {}, 0, at(0));
    model.ApplyProgress(1, epsCompleted, 5, {}, 0, at(2));
    // 90061 seconds are 25 hours, 1 minute and 1 second: the hours run on past 24. Row 1 ended at
    // second 2 and keeps that time.
    model.UpdateTimes(at(90061));
    EXPECT_EQ(model.Text(0, M::colTime), "25:01:01");
    EXPECT_EQ(model.Text(1, M::colTime), "00:00:02");
    // The second Prepare dropped the result files of the run before.
    EXPECT_TRUE(model.ResultFiles().isEmpty());
    EXPECT_EQ(model.Text(1, M::colStatus), "Completed");
    EXPECT_EQ(TExportProgressModel::StatusText(0), "Not run");
}

TEST(ExportProgress, SavedTableFramesEveryColumn)
{
    TExportProgressModel model;
    // Only row 0 gets events, so the status and total of the other two stay blank in the log.
    model.Prepare({"customers", "order_lines", "x"}, {"c.csv", "ol.csv", "x.csv"});
    const QDateTime now = QDateTime::currentDateTime();
    model.ApplyProgress(0, epsPreparing, 0, {}, 0, now);
    model.ApplyProgress(0, epsRowCount, 12, {}, 0, now);
    model.ApplyProgress(0, epsCompleted, 12, {}, 0, now);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.txt"));
    using M = TExportProgressModel;
    SaveTreeListAsText(model, {M::colNumber, M::colObject, M::colStatus, M::colTotalRecs}, file);
    // A column is as wide as its longest text, title included: order_lines makes the object column
    // 11 wide. Names are aligned left and totals right, and lines end in CR LF on this platform
    // too.
    EXPECT_EQ(QString::fromUtf8(FileContents(file)),
              " # | Object      | Status    | Total recs. |\r\n"
              " 1 | customers   | Completed |          12 |\r\n"
              " 2 | order_lines |           |             |\r\n"
              " 3 | x           |           |             |\r\n");
    EXPECT_THROW(SaveTreeListAsText(model, {M::colNumber}, dir.filePath("no/such/dir/log.txt")),
                 Exception);
}

TEST(ExportProgress, SavedLogReplacesTheOldFileWhole)
{
    // A second name of the old file keeps the old bytes: the log is written to a new file that
    // is renamed over the target, never into the old one, which a failed write would leave cut.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.txt"));
    const QString second = dir.filePath(QStringLiteral("second-name.txt"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old log\n");
    }
    // A hard link is a second name for the same file, so a write into the old file would show
    // under both names. Links need one file system, hence the common folder.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()),
              0);
    // The text is stored as UTF-8, and its line feed stays as it is, unlike the CR LF of the table
    // above.
    SaveTextWhole(file, QStringLiteral("new log \u00e9\n"));
    EXPECT_EQ(FileContents(file), QByteArray("new log \xc3\xa9\n"));
    EXPECT_EQ(FileContents(second), QByteArray("old log\n"));
    EXPECT_THROW(SaveTextWhole(dir.filePath(QStringLiteral("no/such/dir/log.txt")), {}),
                 Exception);
    // The failed write must not leave newly made folders behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

TEST(ProjectSummary, EachKindAndFormatDescribesItsSourceTargetAndObjects)
{
    struct Case
    {
        const char *Label;
        std::function<void(TProjectInfo &)> Fill;
        QStringList Lines;
    };
    // The connection kind is a code, here 0 for ODBC, 3 for SQL Server, 4 for MySQL and 6 for
    // Oracle, and it decides which connection lines appear: the ODBC case sets a login that is not
    // listed.
    const Case cases[] = {
        {"SQL Server, Windows login",
         [](TProjectInfo &p) {
             p.DatabaseConnection()->SetConnectionKind(3);
             p.DatabaseConnection()->Host = "srv";
             p.DatabaseConnection()->Login = "sa";
             // This flag keeps the login out of the summary although one is set.
             p.DatabaseConnection()->UseSpecAuth = true;
             p.DatabaseConnection()->DBName = "sales";
             p.SetExportTypeCode(etCSV);
             p.ExportDir = "/out";
         },
         {"[Source database]", "Connection type: SQL Server", "Host: srv", "Database: sales",
          "[Export options]", "Data file format: CSV", "Export directory: /out",
          "[Exported objects]"}},
        {"ODBC, CSV with two objects and threads",
         [](TProjectInfo &p) {
             p.DatabaseConnection()->SetConnectionKind(0);
             p.DatabaseConnection()->DBName = "Demo";
             p.DatabaseConnection()->Login = "ignored";
             p.SetExportTypeCode(etCSV);
             p.ExportDir = "/out";
             AddObject(p, "Orders", "orders.csv");
             AddObject(p, "Items", "items.csv");
             // The performance section needs this switch; the cases that leave it alone end with
             // their objects.
             p.PerformanceOptions()->UseMultipleThreads = true;
             p.PerformanceOptions()->ThreadCount = 3;
         },
         {"[Source database]", "Connection type: ODBC Driver", "Database: Demo",
          "[Export options]", "Data file format: CSV", "Export directory: /out",
          "[Exported objects]", "Orders  ->  orders.csv", "Items  ->  items.csv",
          "[Performance options]", "Max thread count: 3"}},
        {"MySQL, Access file",
         [](TProjectInfo &p) {
             p.DatabaseConnection()->SetConnectionKind(4);
             p.DatabaseConnection()->Host = "db";
             p.DatabaseConnection()->Port = "3307";
             p.DatabaseConnection()->Login = "me";
             p.DatabaseConnection()->DBName = "shop";
             p.SetExportTypeCode(etAccess);
             p.ExportFile = "/out/shop.mdb";
             // Objects go to tables of one file here, so the target shown is the table, and the
             // file takes the place of the export directory.
             AddObject(p, "orders", "", "tblOrders");
         },
         {"[Source database]", "Connection type: MySQL", "Host: db", "Port: 3307",
          "Login: me", "Database: shop", "[Export options]", "Data file format: MS Access",
          "MS Access database: /out/shop.mdb", "[Exported objects]",
          "orders  ->  tblOrders"}},
        {"Oracle, BLOB files",
         [](TProjectInfo &p) {
             p.DatabaseConnection()->SetConnectionKind(6);
             p.DatabaseConnection()->Login = "scott";
             p.DatabaseConnection()->DBName = "orcl";
             p.SetExportTypeCode(etBlob);
             // The object's own folder is the target, and no common export directory is listed.
             AddObject(p, "pictures", "", "", "/out/pictures");
         },
         {"[Source database]", "Connection type: Oracle", "Login: scott", "Database: orcl",
          "[Export options]", "Data file format: BLOB data to files", "[Exported objects]",
          "pictures  ->  /out/pictures"}},
        {"MySQL dump: no thread section",
         [](TProjectInfo &p) {
             p.DatabaseConnection()->SetConnectionKind(4);
             p.DatabaseConnection()->DBName = "shop";
             p.SetExportTypeCode(etMySQLDump);
             p.ExportFile = "/out/shop.sql";
             // Threads are on, yet this format gets no performance section. Host, port and login
             // were not set and still get their lines, and an object without a target is listed by
             // name alone.
             p.PerformanceOptions()->UseMultipleThreads = true;
             AddObject(p, "orders", "");
         },
         {"[Source database]", "Connection type: MySQL", "Host: ", "Port: ", "Login: ",
          "Database: shop", "[Export options]", "Data file format: mysqldump Backup",
          "mysqldump Backup database: /out/shop.sql", "[Exported objects]", "orders"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        TProjectInfo project;
        c.Fill(project);
        TSummaryRecorder recorder;
        TExportProjectDescriptor().Describe(&project, recorder);
        EXPECT_EQ(recorder.Lines, c.Lines);
    }
}
