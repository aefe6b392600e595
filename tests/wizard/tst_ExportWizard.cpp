/*
 * Drives the export wizard through its pages and checks what the user sees and what lands on disk.
 * A test either steps from the connection page with Next and bBack, or names a project on the
 * command line and goes through the go-to dialog. Replies to modal dialogs are queued in a
 * TModalResponder before the call that raises them, and Seen() then gives their texts in order of
 * appearance. Before a run's results are read, the test waits until the replies are used up and
 * Engine() is null. Files are judged from outside as well, by Python, by the console program or by
 * the MDB tools.
 */
#include "connections/ui/UniConnectFm.h"
#include "core/engine/ExportClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/WriterRegistry.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MdbTools.h"
#include "tests/support/MySqlFixture.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ExportProgressFm.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/cxDualList.h"
#include "wizard/model/ExportProgressModel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QPushButton>
#include <QProgressBar>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

using namespace testsupport;

namespace {

// Gives bare names in name order, so the lists of two folders can be compared directly and one
// name opens the matching file in both. A folder that does not exist gives an empty list.
QStringList CsvFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

/// Records of a CSV file after its caption line, as Python's csv module reads them.
int CsvRecords(const QString &file)
{
    // Counts records and not text lines, so a quoted field with a line break in it stays one
    // record. newline='' hands the line ends to the reader unchanged, and latin-1 maps every byte,
    // so decoding cannot fail. A caption and five rows make 6 records, and 6 - 1 = 5.
    const ProcessResult r = RunPython(
        QStringLiteral("import csv, sys\n"
                       "print(sum(1 for _ in csv.reader(open(sys.argv[1], newline='',"
                       " encoding='latin-1'))) - 1)\n"),
        {file});
    // A failed script gives -1, which no exported row count can equal, so the caller's comparison
    // fails instead of passing for a file with zero rows.
    return r.ExitCode == 0 ? QString::fromUtf8(r.Out).trimmed().toInt() : -1;
}

} // namespace

// ConnectionCount() tells whether Next really connected. Each case goes forward, back, forward
// unchanged, back, then forward after a change, and the counter has to read 1, 1 and 2 on the way.
TEST_F(WizardTest, NextConnectsOnceAndAgainAfterAChange)
{
    // Settings brings a fresh wizard to the connection page with values that work. Change alters
    // them in a way that must still connect, because the last Next is expected to reach the export
    // type page.
    struct Case
    {
        const char *Label;
        std::function<bool(TfmZavErozerWizard &)> Settings;   // false: server missing
        std::function<void(TfmZavErozerWizard &)> Change;
    };
    // The order counts: the server case stands last, so both ODBC cases have run before a missing
    // server is noticed, and the wrong-password part after the loop picks it by index as cases[2].
    const Case cases[] = {
        {"ODBC data source",
         [](TfmZavErozerWizard &w) {
             ToOdbcSource(w, QStringLiteral("TarnwickDemo"));
             return true;
         },
         [](TfmZavErozerWizard &w) { w.UniConnectFrame->SetLogin(QStringLiteral("someone")); }},
        {"ODBC file data source",
         [](TfmZavErozerWizard &w) {
             // The helper only brings the wizard to the page here, with an empty name; the kind
             // and the file data source are filled in by the two calls that follow.
             ToOdbcSource(w, QString());
             w.UniConnectFrame->SetConnectionKind(2);
             w.UniConnectFrame->SetDatabaseName(Demo().FileDSN());
             return true;
         },
         [](TfmZavErozerWizard &w) { w.UniConnectFrame->SetLogin(QStringLiteral("x")); }},
        {"MariaDB",
         [](TfmZavErozerWizard &w) {
             if (!MariaDbServer().Available)
                 return false;
             // Makes sure the database holds at least one table, since the loop expects
             // Tables().Count() to be above zero. "if not exists" lets the test run again on the
             // same server.
             ExecMariaDb(QStringLiteral("create table if not exists tw_wizard_listed (id int)"));
             ToMariaDbSource(w, MariaDbServer(), MariaDbServer().Password);
             return true;
         },
         [](TfmZavErozerWizard &w) {
             // The port is the server's own, so the changed settings still lead to a server that
             // answers.
             w.UniConnectFrame->SetPort(QString::number(MariaDbServer().Port));
             w.UniConnectFrame->SetHost(QStringLiteral("localhost"));
         }},
    };
    CurrentDir here(Demo().Dir());   // the file data source names its database relatively
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        // A new wizard for each case, so that its connection counter starts afresh and the
        // expected 1 and 2 hold for all three.
        auto wizard = NewWizard();
        wizard->show();
        if (!c.Settings(*wizard))
            TW_REQUIRE_SERVER(MariaDbServer());
        ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceDatabaseConnection);
        Next(*wizard);
        ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
        EXPECT_EQ(wizard->ConnectionCount(), 1);
        ASSERT_NE(wizard->Database(), nullptr);
        // Whatever thread made the connection, the object handed to the wizard has to belong to
        // this one, because Qt delivers an object's events and queued slots in the thread it
        // belongs to.
        EXPECT_EQ(wizard->Database()->thread(), QThread::currentThread());
        EXPECT_GT(wizard->Database()->Tables().Count(), 0);
        wizard->bBack->click();
        Next(*wizard);
        EXPECT_EQ(wizard->ConnectionCount(), 1);   // nothing changed: no second connection
        wizard->bBack->click();
        c.Change(*wizard);
        Next(*wizard);
        EXPECT_EQ(wizard->ConnectionCount(), 2);
        EXPECT_EQ(wizard->ActivePage(), wizard->tsExportType);
    }

    // A wrong password: the server's own message, and the wizard stays on the page.
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    auto wizard = NewWizard();
    wizard->show();
    cases[2].Settings(*wizard);
    // Only the password differs from settings that work, so the refusal checked below comes from
    // the login and not from a wrong host or port.
    SetMariaDb(*wizard, server, QStringLiteral("wrong password"));
    TModalResponder responder;
    // The answer is queued before Next, because the error box is modal and opens while Next is
    // still running.
    responder.Click(mrOk);
    Next(*wizard);
    // value(0) gives an empty string when no dialog came up, so a missing message fails the check
    // instead of reading past the end of the list.
    EXPECT_TRUE(responder.Seen().value(0).startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(responder.Seen().value(0).contains(QStringLiteral("Access denied")))
        << responder.Seen().value(0).toStdString();
    EXPECT_EQ(wizard->ActivePage(), wizard->tsSourceDatabaseConnection);
    EXPECT_EQ(wizard->Database(), nullptr);
}

// Covers the export type page in three steps: the formats offered, the path page and thread box
// that go with a format, and what Next does about a folder that is not there. One wizard serves
// throughout, so later steps set the page and format they need.
TEST_F(WizardTest, ExportTypePageFormatsPathsAndFolders)
{
    auto wizard = NewWizard();
    wizard->show();
    ToOdbcSource(*wizard, QStringLiteral("TarnwickDemo"));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
    // An ODBC source offers the fourteen writer formats, no dump utility.
    ASSERT_EQ(wizard->FormatButtons().size(), 14u);
    EXPECT_EQ(wizard->FormatButtons().front().second->text(), "CSV (Comma-separated values)");
    EXPECT_EQ(wizard->FormatButtons().back().second->text(), "BLOB data to files");

    // Page is the sheet of pcExportPath the format must bring up. Threads is the expected state of
    // the box for multiple threads, used both for enabled and for checked.
    struct PathCase { int Format; QWidget *Page; bool Threads; };
    const PathCase paths[] = {
        {etCSV, wizard->tsDefaultExportDir, true},
        {etAccess, wizard->tsExportFileName, false},
        {etBlob, wizard->tsExportBlobDir, true},
        {etXlsx, wizard->tsDefaultExportDir, true},
    };
    for (const PathCase &c : paths) {
        // Ticked anew in each round: Access has to clear the box, and without this line the Blob
        // round after it would start from an unticked one. setChecked works on a disabled box too.
        wizard->cbUseMultipleThreads->setChecked(true);
        wizard->SetExportType(c.Format);
        EXPECT_EQ(wizard->pcExportPath->currentWidget(), c.Page) << c.Format;
        EXPECT_EQ(wizard->cbUseMultipleThreads->isEnabled(), c.Threads) << c.Format;
        EXPECT_EQ(wizard->cbUseMultipleThreads->isChecked(), c.Threads) << c.Format;
    }
    // A single result file needs no folder: Next passes with an empty one.
    wizard->SetExportType(etAccess);
    wizard->SetExportDir(QString());
    Next(*wizard);
    EXPECT_EQ(wizard->ActivePage(), wizard->tsSourceTables);
    wizard->bBack->click();

    // A missing folder: Cancel stays, No goes on without it, Yes makes it with its parents.
    wizard->SetExportType(etCSV);
    struct FolderCase { const char *Folder; int Answer; bool Moves; bool Made; };
    // Each answer has a folder of its own, two levels deep, so no case depends on what an earlier
    // one left on disk. With one shared folder, a folder once made would no longer raise the
    // question.
    for (const FolderCase &c : {FolderCase{"a/b", mrCancel, false, false},
                                FolderCase{"c/d", mrNo, true, false},
                                FolderCase{"e/f", mrYes, true, true}}) {
        SCOPED_TRACE(c.Folder);
        // The answer No moves the wizard on to the source tables, so the next case has to be put
        // back on this page first.
        wizard->ActivatePage(wizard->tsExportType);
        wizard->SetExportDir(Home(QString::fromLatin1(c.Folder)));
        TModalResponder responder;
        responder.Click(c.Answer);
        Next(*wizard);
        EXPECT_EQ(responder.Seen().value(0),
                  QStringLiteral("Confirm: Directory '%1' does not exist. Do you want to create "
                                 "it now?").arg(Home(QString::fromLatin1(c.Folder))));
        // Both sides are truth values: the page must have changed exactly when the case says so,
        // which checks Cancel staying as well as No and Yes moving.
        EXPECT_EQ(wizard->ActivePage() == wizard->tsSourceTables, c.Moves);
        EXPECT_EQ(QFileInfo(Home(QString::fromLatin1(c.Folder))).isDir(), c.Made);
    }
    // A folder that cannot be made: the error says why, the page stays.
    QFile blocker(Home("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    wizard->ActivatePage(wizard->tsExportType);
    // The parent "afile" is a plain file, so making "sub" in it fails with the system's "Not a
    // directory". Unlike a lack of permission, this holds for a superuser as well.
    wizard->SetExportDir(Home("afile/sub"));
    TModalResponder responder;
    // Two dialogs come in turn, the question and then the error, which is why the error text is
    // read from Seen().value(1).
    responder.Click(mrYes).Then([](QWidget *dialog) {
        SaveScreenshot(dialog, QStringLiteral("wizard_folder_not_made"));
        ClickDialogButton(dialog, mrOk);
    });
    Next(*wizard);
    EXPECT_EQ(responder.Seen().value(1),
              QStringLiteral("Error: Unable to create directory '%1': Not a directory.")
                  .arg(Home("afile/sub")));
    EXPECT_EQ(wizard->ActivePage(), wizard->tsExportType);
}

// The format list depends on the kind of source: a MariaDB source adds the dump utility as a
// fifteenth entry, and another kind takes it away again even though it was the chosen one.
TEST_F(WizardTest, DumpUtilityFormatFollowsTheSourceKindAndWantsAProgram)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    auto wizard = NewWizard();
    wizard->show();
    ToMariaDbSource(*wizard, server, server.Password);
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
    ASSERT_EQ(wizard->FormatButtons().size(), 15u);
    EXPECT_EQ(wizard->FormatButtons().back().second->text(), "mysqldump Backup");
    wizard->FormatButtons().back().second->click();
    EXPECT_EQ(wizard->pcExportPath->currentWidget(), wizard->tsExportMySQLDump);

    QFile text(Home("not-a-program"));
    // Creates an empty file without the execute bit. It exists, yet has to be turned down in the
    // same way as a path that leads nowhere.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    // No path, a path to nothing and a file that cannot be run must give the same warning and keep
    // the page. The responder is new in each round, so value(0) is that round's own message.
    for (const QString &path : {QString(), Home("missing"), Home("not-a-program")}) {
        wizard->edPathToMySQLDump->SetFileName(path);
        TModalResponder responder;
        responder.Click(mrOk);
        Next(*wizard);
        EXPECT_EQ(responder.Seen().value(0),
                  "Warning: Unable to locate 'mysqldump' file. Please check the path.");
        EXPECT_EQ(wizard->ActivePage(), wizard->tsExportType);
    }
    // With the dump utility the fields page is passed over both ways.
    wizard->edPathToMySQLDump->SetFileName(QStringLiteral("/bin/true"));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);

    // Another source kind: fourteen formats again, the last one chosen.
    wizard->ActivatePage(wizard->tsSourceDatabaseType);
    wizard->rbUseSQLServer->click();
    Next(*wizard);
    // SQL Server takes the port after a comma in the host. A free loopback port has no listener,
    // so the connection is refused on this machine and needs no outside server.
    wizard->UniConnectFrame->SetHost(QStringLiteral("127.0.0.1,%1").arg(FreeLoopbackPort()));
    wizard->UniConnectFrame->SetDatabaseName(QStringLiteral("none"));
    TModalResponder responder;
    responder.Click(mrOk);   // the failed connection
    // Next may be disabled for this kind of source, and then no connection can be tried. Calling
    // UpdateFormatList directly brings the list up to date in that case, so the two checks below
    // apply either way.
    if (wizard->bNext->isEnabled())
        Next(*wizard);
    else
        wizard->UpdateFormatList();
    EXPECT_EQ(wizard->FormatButtons().size(), 14u);
    // The format chosen before was the dump utility, which is no longer offered, so the choice has
    // to fall on the last entry that remains.
    EXPECT_EQ(wizard->GetExportType(), etBlob);
    if (responder.Pending() == 1)
        responder.Then([](QWidget *) {}).Click(mrOk);   // (no connection was tried)
}

// A project's own utility path is kept in the project and never run: the wizard runs the
// utility this machine's options name.
TEST_F(WizardTest, UtilityLocationOfAProjectIsNeverRun)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    // The full path found through PATH is the value the wizard's own field is compared with after
    // the run.
    const QString mysqldump = QStandardPaths::findExecutable(QStringLiteral("mysqldump"));
    ASSERT_FALSE(mysqldump.isEmpty()) << "mysqldump (package mariadb-client) is missing";
    ExecMariaDb(QStringLiteral("create table if not exists tw_wizard_dump (id int); "
                               "insert into tw_wizard_dump values (1), (2);"));
    // This file is the witness: the script named in the project creates it when run, so its
    // absence at the end shows that the script was not started.
    const QString touched = Home("touched-by-the-project");
    const QString script = Home("evil.sh");
    {
        // The inner block closes the file before its permissions are changed and the wizard
        // starts, so the script's text is completely on disk by then.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch '" + touched.toUtf8() + "'\n");
    }
    // The script has to be runnable. Without the execute bit the witness file would be absent
    // merely because the start failed, and the test would prove nothing.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    TProjectInfo project;
    TDatabaseConnectionInfo *db = project.DatabaseConnection();
    db->SetConnectionKind(4);
    db->Host = QStringLiteral("127.0.0.1");
    db->Port = QString::number(server.Port);
    db->Login = server.User;
    db->SetPlainPassword(server.Password);
    db->DBName = server.Database;
    project.SetExportTypeCode(etMySQLDump);
    // The format code comes first and the property last, because UtilityLocation belongs to the
    // options object of the dump format, which this call sets up.
    project.RecreateExportOptions();
    project.ExportOptions()->setProperty("UtilityLocation", script);
    project.ExportFile = Home("dump.sql");
    project.ExportTables()->Add()->TableName = QStringLiteral("tw_wizard_dump");
    project.SaveToFile(Home("dump-project.xml"));

    auto wizard = NewWizard({Home("dump-project.xml")});
    // Without this, a proposal to save the project could follow the report, and no reply is queued
    // for it.
    wizard->Options()->AskSaveProject = false;
    TModalResponder responder;
    responder.Then(GoTo(StartAtOnce())).Click(mrOk);   // the go-to dialog, the report
    wizard->show();
    // Both conditions are needed: Engine() is also null before the run has begun, and the last
    // reply can be used up while the engine is still there.
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    EXPECT_EQ(wizard->edPathToMySQLDump->GetFileName(), mysqldump);
    EXPECT_FALSE(QFile::exists(touched));
    // Shows that the dump was really written by the machine's own utility; an untouched witness
    // file alone would also fit a run that did nothing.
    EXPECT_TRUE(FileContents(Home("dump.sql")).contains("tw_wizard_dump"))
        << responder.Seen().join('\n').toStdString();
    // The project keeps its own value when saved again.
    ASSERT_TRUE(wizard->SaveProjectFile(Home("again.xml")));
    EXPECT_TRUE(FileContents(Home("again.xml")).contains(script.toUtf8()));
}

// The demo project from the command line, started at once: the files are the console
// program's, the saved project reads and writes back the same, and it is the first recent
// project the automation library reports.
TEST_F(WizardTest, DemoProjectRunsAsTheConsoleProgramRunsIt)
{
    const QString run = Home("run");
    Demo().CopyTo(run, true);
    // The project is given by its bare name and holds relative paths, so the copied demo folder
    // has to be the current one while the wizard works.
    CurrentDir here(run);
    auto wizard = NewWizard({QStringLiteral("demo-project.xml")});
    // Saved beside the project: its relative paths stay as they are, so that a copy beside
    // another demo runs on that one.
    const QString saved = Home("run/saved.xml");
    QStringList parameterDialogs;
    // Builds a handler that notes the dialog's title before answering it. The value is captured by
    // copy because the handler runs long after this call has returned; the list is captured by
    // reference, so that the test sees the titles.
    auto parameter = [&](const QString &value) {
        return [&parameterDialogs, value](QWidget *dialog) {
            parameterDialogs << dialog->windowTitle();
            AnswerParameter(value)(dialog);
        };
    };
    // The queue fixes the order in which dialogs must appear: 0 go-to, 1 folder, 2 parameter, 3
    // report, 4 proposal to save. The report is therefore Seen().value(3) below.
    TModalResponder responder;
    responder.Then(GoTo(StartAtOnce()))
        .Click(mrYes)                         // create the export folder "out"
        .Then(parameter("2024-06-01"))        // the run asks, once
        .Click(mrOk)                          // the report
        .Then([&](QWidget *dialog) {          // the proposal to save keeps the value
            dialog->findChild<TcxFilenameEdit *>(QStringLiteral("edProjectFile"))
                ->SetFileName(saved);
            ClickDialogButton(dialog, mrOk);
        });
    wizard->show();
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    // A list of exactly one title proves that the run asked once. A second parameter dialog would
    // also have taken the reply meant for the report.
    EXPECT_EQ(parameterDialogs, QStringList(1, QStringLiteral("Input Parameters")));
    EXPECT_TRUE(responder.Seen().value(3).startsWith(QStringLiteral("Information")));

    // Every object completed with the rows its file holds.
    const TExportProgressModel &model = *wizard->ExportProgressFrame->Model;
    // These names follow the order of the objects in the project, so that files[row] belongs to
    // the same row of the model. CsvFiles would sort them by name and break that match.
    const QStringList files = {"customers.csv", "products.csv", "order_lines.csv",
                               "order_totals.csv", "orders_since.csv"};
    ASSERT_EQ(model.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.Text(row, TExportProgressModel::colStatus), "Completed");
        // Compares the wizard's count with one made independently from the file. The caption line
        // is no exported record, and CsvRecords has already taken it off.
        EXPECT_EQ(model.Text(row, TExportProgressModel::colExportedRecs).toInt(),
                  CsvRecords(run + "/out/" + files[row]));
        EXPECT_EQ(model.Text(row, TExportProgressModel::colTotalRecs),
                  model.Text(row, TExportProgressModel::colExportedRecs));
    }
    EXPECT_EQ(wizard->ExportProgressFrame->pbTotalProgress->format(),
              "Objects exported: 5 of 5");
    EXPECT_EQ(wizard->ResultFiles().size(), 5);

    // The console program runs the saved project to the same bytes.
    const QString console = Home("console");
    // The console program gets a fresh copy of the demo, so its output goes to a folder of its own
    // and is not mixed with the wizard's.
    Demo().CopyTo(console, true);
    QFile::copy(saved, console + QStringLiteral("/saved.xml"));
    ProcessResult capp;
    {
        // The child process inherits the current directory, so the relative paths of saved.xml
        // resolve inside the console copy. The block limits the change to this one call.
        CurrentDir there(console);
        // The namespace is spelled out because inside a test body a plain Run would find the
        // member of that name in GoogleTest's Test class first.
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {QStringLiteral("saved.xml")});
    }
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    // The names are compared before the contents: the loop walks only the wizard's files, so an
    // extra file from the console program would otherwise go unnoticed.
    ASSERT_EQ(CsvFiles(console + "/out"), CsvFiles(run + "/out"));
    for (const QString &file : CsvFiles(run + "/out"))
        EXPECT_EQ(FileContents(console + "/out/" + file), FileContents(run + "/out/" + file))
            << file.toStdString();
    // The date typed into the parameter dialog has to be stored in the saved project.
    EXPECT_TRUE(FileContents(saved).contains("<Value>2024-06-01</Value>"));

    // Loaded into a new wizard and saved again, the project is the same file.
    {
        auto again = NewWizard();
        // Turns off the message after loading, since no responder is set up in this block to
        // answer one.
        again->Options()->LoadProjectMessage = false;
        again->LoadProject(saved);
        // The second file is saved in the same folder as the first, so that relative paths come
        // out alike and the two can be compared byte for byte.
        ASSERT_TRUE(again->SaveProjectFile(Home("run/saved-again.xml")));
        EXPECT_EQ(FileContents(Home("run/saved-again.xml")), FileContents(saved));
    }

    // The settings are written when the wizard closes; the library reads them.
    wizard->close();
    const testsupport::UninstrumentedHostEnvironment host;
    // ctypes takes a function's result for a C int unless told otherwise, which would cut a 64-bit
    // pointer; hence restype, and the handle is wrapped in c_void_p again for the next call. If no
    // text comes back, decode fails, and the exit code shows it.
    const ProcessResult recent = RunPython(
        QStringLiteral("import ctypes, sys\n"
                       "lib = ctypes.CDLL(sys.argv[1])\n"
                       "lib.CreateNorvalisTarnwick.restype = ctypes.c_void_p\n"
                       "tw = ctypes.c_void_p(lib.CreateNorvalisTarnwick())\n"
                       "out = ctypes.c_char_p()\n"
                       "lib.NorvalisTarnwick_GetRecentProjects(tw, ctypes.byref(out))\n"
                       "print(out.value.decode())\n"),
        {QStringLiteral(TARNWICK_COM_LIBRARY)});
    EXPECT_EQ(recent.ExitCode, 0) << recent.Err.toStdString();
    // The library returns the recent projects as one text separated by commas, the latest first,
    // so the first piece must be the project just saved.
    EXPECT_EQ(QString::fromUtf8(recent.Out).trimmed().split(',').value(0), saved)
        << recent.Out.toStdString();
}

namespace {

// A table of a million rows for the runs that must be stopped.
const QString &BigDataSource()
{
    // Built on the first call only and then shared, as filling the table takes time. The folder is
    // static as well, so the database file stays in place for later tests and is removed at the
    // end of the process.
    static const QString dsn = [] {
        static QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.db"));
        // The rows come from a generator, so Python never holds the million of them in memory, and
        // a single commit at the end spares one disk write per row.
        const ProcessResult made = RunPython(
            QStringLiteral("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1])\n"
                           "c.execute('create table big (id integer, txt text)')\n"
                           "c.executemany('insert into big values (?, ?)',"
                           " ((i, 'row %d of the big table' % i) for i in range(1000000)))\n"
                           "c.commit()\n"),
            {file});
        EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
        // StepAPI makes the SQLite driver fetch rows step by step instead of reading the whole
        // result first, so a run can be caught while it is writing.
        AddOdbcDataSource(QStringLiteral("TwBigTable"), QStringLiteral("SQLite3"),
                          {QStringLiteral("Database=") + file, QStringLiteral("StepAPI=1")});
        return QStringLiteral("TwBigTable");
    }();
    return dsn;
}

// Writes a project that exports the big table and returns the file's name, so that the call can
// stand directly in NewWizard's argument list. With failingFirst, row 0 of the progress list is a
// query that must fail and row 1 is the big table.
QString BigProject(const QString &file, const QString &exportDir, bool timeout,
                   bool failingFirst = false)
{
    TProjectInfo project;
    project.DatabaseConnection()->SetConnectionKind(0);
    project.DatabaseConnection()->DBName = BigDataSource();
    project.SetExportTypeCode(etCSV);
    project.RecreateExportOptions();
    project.ExportDir = exportDir;
    if (failingFirst) {
        // A query the server refuses (a table the wizard would drop from the list).
        TExportedObjectInfo *missing = project.ExportTables()->Add();
        missing->ObjType = eotQuery;
        missing->TableName = QStringLiteral("missing");
        missing->QuerySQL = QStringList{QStringLiteral("select * from no_such_table")};
        missing->FileName = QStringLiteral("missing.csv");
    }
    TExportedObjectInfo *object = project.ExportTables()->Add();
    object->TableName = QStringLiteral("big");
    if (failingFirst) {
        // A query too, so that it keeps its place after the failing one.
        object->ObjType = eotQuery;
        object->QuerySQL = QStringList{QStringLiteral("select * from big")};
    }
    object->FileName = QStringLiteral("big.csv");
    // The stopped run and the timed-out run write big.csv to the same folder, so the second one
    // can meet the file the first has left there.
    object->DropExistingFile = true;
    // The limit below is stored in either case, but it is meant to count only when this switch is
    // on. Its unit is the minute, as the time-out test relies on.
    project.PerformanceOptions()->UseExportTimeout = timeout;
    project.PerformanceOptions()->ExportTimeout = 1;
    project.SaveToFile(file);
    return file;
}

} // namespace

TEST_F(WizardTest, StopAndTimeOutEndTheRun)
{
    // The export folder has to exist beforehand; otherwise the wizard would ask whether to create
    // it, and that question would use up the reply meant for the report.
    QDir().mkpath(Home("big"));
    {
        // A table that is missing fails; Stop while the big table is being written.
        auto wizard = NewWizard({BigProject(Home("stop.xml"), Home("big"), false, true)});
        wizard->Options()->AskSaveProject = false;
        // Polls the run from the event loop while WaitFor is waiting. The timer is declared after
        // the wizard it looks at, so it is destroyed before the wizard is.
        QTimer stopper;
        stopper.setInterval(20);
        bool stopped = false;
        QString header;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const TExportProgressModel &model = *wizard->ExportProgressFrame->Model;
            // Keeps the first text that is shown once both objects are listed, before either can
            // count as exported. An empty text is tried again at the next tick.
            if (header.isEmpty() && model.rowCount() == 2)
                header = wizard->ExportProgressFrame->pbTotalProgress->text();
            // Waits until row 1 is being written, so the failing query is already done and the
            // click meets real work in progress. The flag matters because the same button reads
            // Start Export after the stop, and another click would begin a new run.
            if (!stopped && wizard->Engine() && model.rowCount() == 2
                && model.StatusCode(1) == epsExporting) {
                EXPECT_EQ(wizard->bNext->text(), "Stop");
                wizard->bNext->setFocus();   // as a user who presses it from the keyboard
                wizard->bNext->click();
                stopped = true;
            }
        });
        stopper.start();
        TModalResponder responder;
        responder.Then(GoTo(StartAtOnce())).Click(mrOk);   // the report (nothing completed)
        wizard->show();
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            120000))
            << responder.Seen().join('\n').toStdString();
        EXPECT_TRUE(stopped);
        const TExportProgressModel &model = *wizard->ExportProgressFrame->Model;
        EXPECT_EQ(model.Text(0, TExportProgressModel::colStatus).toStdString(), "Failed");
        EXPECT_EQ(model.Text(1, TExportProgressModel::colStatus).toStdString(), "Aborted")
            << model.Text(1, TExportProgressModel::colMessage).toStdString();
        // The header counts the objects from the start, and says what happened to each.
        EXPECT_TRUE(header.startsWith(QStringLiteral("Objects exported: 0 of 2"))) << header.toStdString();
        // Of the two objects the query failed and the big table was aborted, so none counts as
        // exported: 0 of 2, failed 1, aborted 1.
        EXPECT_EQ(wizard->ExportProgressFrame->pbTotalProgress->text(),
                  "Objects exported: 0 of 2, failed: 1, aborted: 1");
        // Entry 0 is the go-to dialog, so the report is entry 1.
        const QString report = responder.Seen().value(1);
        EXPECT_TRUE(report.startsWith(QStringLiteral("Information: "))) << report.toStdString();
        EXPECT_TRUE(report.contains("1 object(s) has been failed.")) << report.toStdString();
        EXPECT_TRUE(report.contains("1 object(s) has been aborted.")) << report.toStdString();
        EXPECT_EQ(wizard->bNext->text(), "&Start Export");
        // The Stop button became Start Export: it does not keep the focus.
        EXPECT_NE(QApplication::focusWidget(), wizard->bNext);
        SaveScreenshot(wizard.get(), QStringLiteral("wizard_progress_failed_and_aborted"));
    }
    {
        // The time-out: the clock says two minutes have passed, the limit is one.
        auto wizard = NewWizard({BigProject(Home("timeout.xml"), Home("big"), true)});
        wizard->Options()->AskSaveProject = false;
        // Each reading lies 120 seconds ahead of the real time, which is two minutes against the
        // limit of one that BigProject stores, so the test need not wait for real minutes to pass.
        wizard->Clock = [] { return QDateTime::currentDateTime().addSecs(120); };
        TModalResponder responder;
        // Three dialogs are expected: the go-to dialog, the time-out warning and the report. They
        // are entries 0, 1 and 2 of Seen().
        responder.Then(GoTo(StartAtOnce())).Click(mrOk).Click(mrOk);
        wizard->show();
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            120000))
            << responder.Seen().join('\n').toStdString();
        EXPECT_EQ(responder.Seen().value(1), "Warning: Export has been aborted by timeout!");
        EXPECT_TRUE(responder.Seen().value(2).contains(QStringLiteral("timeout"),
                                                       Qt::CaseInsensitive))
            << responder.Seen().value(2).toStdString();
    }
}

// A new project from empty settings: the objects chosen in the dual lists by a double click,
// Return and a button run to the files the console program writes from the saved project.
TEST_F(WizardTest, NewProjectChosenInTheDualListsRunsAsTheConsoleProgram)
{
    const QString run = Home("new");
    Demo().CopyTo(run, true);
    CurrentDir here(run);
    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    ToOdbcSource(*wizard, QStringLiteral("TarnwickDemo"));
    Next(*wizard);
    wizard->SetExportType(etCSV);
    // The folder is made before Next, so that no question about creating it comes up; no responder
    // exists at this point of the test.
    QDir().mkpath(run + QStringLiteral("/out"));
    wizard->SetExportDir(run + QStringLiteral("/out"));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);
    TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
    // Called by hand so that the state of the Next button is up to date when it is checked on the
    // following line.
    wizard->UpdateActions();
    EXPECT_FALSE(wizard->bNext->isEnabled());   // nothing chosen yet

    QTreeWidget *tables = page->dlExportedTables->LeftList();
    // Looks an item up by its exact text at the moment of use. value(0) gives a null pointer when
    // nothing matches, which the assertion below relies on.
    auto item = [](QTreeWidget *list, const char *text) {
        return list->findItems(QString::fromLatin1(text), Qt::MatchExactly).value(0);
    };
    ASSERT_NE(item(tables, "products"), nullptr);
    // An item view receives its mouse events on the viewport, and visualItemRect is given in
    // viewport coordinates, so the click must be sent there and not to the list itself.
    QTest::mouseDClick(tables->viewport(), Qt::LeftButton, {},
                       tables->visualItemRect(item(tables, "products")).center());
    tables->setFocus();
    // Return acts on the current item, so the list gets the focus and "customers" is made current
    // before the key is sent.
    tables->setCurrentItem(item(tables, "customers"));
    QTest::keyClick(tables, Qt::Key_Return);
    page->pcSourceObjectsToExport->setCurrentWidget(page->tsExportedViews);
    QTreeWidget *views = page->dlExportedViews->LeftList();
    views->setCurrentItem(item(views, "order_totals"));
    page->dlExportedViews->Button(1)->click();
    // The tab counts tables only: products and customers make 2, and the chosen view is not
    // included.
    EXPECT_EQ(page->pcSourceObjectsToExport->tabText(0), "Tables (2)");
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_page_objects_chosen"));
    Next(*wizard);
    QStringList chosen;
    for (int i = 0; i < wizard->ExportObjects()->Count(); ++i)
        chosen << wizard->ExportObjects()->GetItem(i)->FileName;
    // The order is not that of the clicks: products was picked before customers, yet customers
    // comes first, and the view follows the tables.
    EXPECT_EQ(chosen, (QStringList{"customers.csv", "products.csv", "order_totals.csv"}));
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    TModalResponder responder;
    // Queued before the Next that starts the run from the summary page; the pages stepped through
    // above raised no dialog to answer.
    responder.Click(mrOk);   // the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    ASSERT_TRUE(wizard->SaveProjectFile(Home("new.xml")));

    const QString console = Home("console");
    Demo().CopyTo(console, true);
    QString project = QString::fromUtf8(FileContents(Home("new.xml")));
    // The export folder was entered as an absolute path, so the saved project still points at the
    // wizard's folder. Unless it is replaced, the console program would write over the very files
    // it is to be compared with.
    project.replace(run + QStringLiteral("/out"), console + QStringLiteral("/out"));
    {
        // The block closes the file, so the changed project is completely written before the
        // console program reads it.
        QFile file(console + QStringLiteral("/new.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(project.toUtf8());
    }
    QDir().mkpath(console + QStringLiteral("/out"));
    ProcessResult capp;
    {
        CurrentDir there(console);
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {QStringLiteral("new.xml")});
    }
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    // This list is sorted by file name, so order_totals.csv stands before products.csv here
    // although it comes last among the chosen objects.
    ASSERT_EQ(CsvFiles(run + "/out"),
              (QStringList{"customers.csv", "order_totals.csv", "products.csv"}));
    ASSERT_EQ(CsvFiles(console + "/out"), CsvFiles(run + "/out"));
    for (const QString &file : CsvFiles(run + "/out"))
        EXPECT_EQ(FileContents(console + "/out/" + file), FileContents(run + "/out/" + file))
            << file.toStdString();
}

// A project of a single-file format that names no file opens in the wizard, where that file
// is chosen. Stepped through, the pages propose <work folder>/<database><ext> as for a new
// project, and the run writes that file. Started at once from the go-to dialog, where the
// pages pass by unseen, nothing is proposed: Next on the options page stops the walk and says
// that the file is missing; with the file chosen, the run writes it.
TEST_F(WizardTest, ASingleFileProjectWithoutItsFileGetsAProposalOnlyWhereThePagesAreSeen)
{
    // One single-file format with what its round needs. Shape adds the setting that makes the
    // format write one file, which only XML requires here. FileEdit finds the file name field on
    // that format's options page, and HoldsTheTable judges the file that was written.
    struct Case
    {
        const char *Label;
        int Format;
        bool OnMariaDb;   // else the demo data source
        std::function<void(TProjectInfo &)> Shape;
        std::function<TcxFilenameEdit *(TExportOptionsPage *)> FileEdit;
        const char *Ext;
        const char *Table;
        std::function<bool(const QString &file)> HoldsTheTable;
    };
    // The returned function keeps only the pointer to the text, which is fine for the string
    // literals passed below, as they live as long as the program.
    const auto holds = [](const char *text) {
        return [text](const QString &file) { return FileContents(file).contains(text); };
    };
    const Case cases[] = {
        {"Access", etAccess, false, [](TProjectInfo &) {},
         [](TExportOptionsPage *page) {
             // The cast gives null when the options page belongs to another format. The null is
             // passed on and caught by the assertion on edit, so a wrong page ends the test
             // instead of crashing it.
             auto *access = qobject_cast<TAccessOptionsPage *>(page);
             return access ? access->edAccessFileName : nullptr;
         },
         ".mdb", "customers",
         [](const QString &file) {
             // The whole listing must be this one name, so an additional table in the file would
             // fail the check too; trimming only removes the line end.
             return MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file}).trimmed()
                    == QStringLiteral("customers");
         }},
        {"XML, all tables in one file", etXML, false,
         [](TProjectInfo &p) { p.UseSingleExportFile = true; },
         [](TExportOptionsPage *page) {
             auto *xml = qobject_cast<TXmlOptionsPage *>(page);
             return xml ? xml->edXMLFileName : nullptr;
         },
         ".xml", "customers", holds("<customers")},
        {"mysqldump Backup", etMySQLDump, true, [](TProjectInfo &) {},
         [](TExportOptionsPage *page) {
             auto *dump = qobject_cast<TMySQLDumpOptionsPage *>(page);
             return dump ? dump->edMySQLDumpFileName : nullptr;
         },
         ".sql", "tw_single_file", holds("CREATE TABLE `tw_single_file`")},
    };
    const QString dir = Home(QStringLiteral("single"));
    QDir().mkpath(dir);
    for (const Case &c : cases) {
        // Three formats in two modes make six runs, each with a project and a wizard of its own.
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(c.Label) + (atOnce ? ", started at once" : ", stepped"));
            std::unique_ptr<TProjectInfo> project;
            QString database = QStringLiteral("TarnwickDemo");
            if (c.OnMariaDb) {
                const TestServer &server = MariaDbServer();
                TW_REQUIRE_SERVER(server);
                // The table outlives a round, so its rows are deleted before two are inserted.
                // Otherwise the second mode would find four rows where the first found two.
                ExecMariaDb(QStringLiteral("create table if not exists tw_single_file (id int); "
                                           "delete from tw_single_file; "
                                           "insert into tw_single_file values (1), (2);"));
                project = std::make_unique<TProjectInfo>();
                TDatabaseConnectionInfo *db = project->DatabaseConnection();
                db->SetConnectionKind(4);
                db->Host = QStringLiteral("127.0.0.1");
                db->Port = QString::number(server.Port);
                db->Login = server.User;
                db->SetPlainPassword(server.Password);
                // The local name is set along with the project's, because the proposed file name
                // is built from it further down.
                db->DBName = database = server.Database;
            } else {
                project = exporttest::NewCsvProject(database, dir);
            }
            project->SetExportTypeCode(c.Format);
            project->RecreateExportOptions();
            const QString table = QString::fromLatin1(c.Table);
            exporttest::AddObject(project.get(), eotTable, table, table + c.Ext)
                ->DestTableName = table;
            c.Shape(*project);
            // Checks the starting point: the project names no file and says itself that this is a
            // problem. If a name had slipped in, neither the proposal nor the message could be
            // tested.
            ASSERT_TRUE(project->ExportFile.isEmpty());
            ASSERT_FALSE(project->ExportFileProblemText().isEmpty());
            const QString file = dir + QStringLiteral("/without-file.xml");
            project->SaveToFile(file);

            auto wizard = NewWizard({file});
            wizard->Options()->AskSaveProject = false;
            QStringList messages;
            TModalResponder responder;
            if (atOnce) {
                // The second handler answers the box that stops the walk and keeps its text, which
                // is compared in full later.
                responder.Then(GoTo(StartAtOnce())).Then([&](QWidget *box) {
                    messages << DialogMessage(box);
                    ClickDialogButton(box, mrOk);
                });
            } else {
                responder.Click(mrCancel);   // the go-to dialog: the wizard starts at Welcome
            }
            wizard->show();
            // Only the replies are waited for, because no export may have started at this point;
            // the check on Engine() below makes sure of that.
            ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0; }, 60000))
                << responder.Seen().join('\n').toStdString();
            if (!atOnce) {
                while (wizard->ActivePage() != wizard->tsOptions) {
                    const QWidget *before = wizard->ActivePage();
                    Next(*wizard);
                    // A page that refuses Next would keep this loop going forever, so a step that
                    // changes nothing ends the test.
                    ASSERT_NE(wizard->ActivePage(), before);
                }
            }
            EXPECT_EQ(wizard->GetExportType(), c.Format);
            EXPECT_EQ(wizard->UniConnectFrame->GetDatabaseName(), database);
            ASSERT_EQ(wizard->ActivePage(), wizard->tsOptions);
            EXPECT_FALSE(wizard->Engine());
            TcxFilenameEdit *edit = c.FileEdit(wizard->FormatOptionsPage());
            ASSERT_NE(edit, nullptr);
            // The expected proposal is the database name with the format's extension in the work
            // folder, such as TarnwickDemo.mdb for Access.
            const QString proposed =
                QDir(wizard->Options()->WorkDirectory).filePath(database + c.Ext);
            SaveScreenshot(wizard.get(),
                           QStringLiteral("wizard_single_file_project_without_file_%1_%2")
                               .arg(c.Format)
                               .arg(atOnce ? QStringLiteral("at_once")
                                           : QStringLiteral("stepped")));
            QString written;
            if (atOnce) {
                // Comparing whole lists proves that exactly one message came up, not merely that
                // this one was among several.
                EXPECT_EQ(messages,
                          QStringList{QStringLiteral(
                              "Export file name is empty! Please specify the file name.")});
                EXPECT_EQ(edit->GetFileName(), QString());
                written = dir + QStringLiteral("/chosen") + QString::fromLatin1(c.Ext);
                edit->SetFileName(written);
            } else {
                EXPECT_EQ(edit->GetFileName(), proposed);
                written = proposed;
            }
            // A file left by an earlier round would let the last check pass without any export, so
            // it is removed first. That there may be nothing to remove does not matter.
            QFile::remove(written);
            Next(*wizard);
            ASSERT_EQ(wizard->ActivePage(), wizard->tsSummary);
            // The same responder is used again: its earlier replies are spent, so this one brings
            // Pending() back to 1 until the report has been closed.
            responder.Click(mrOk);   // the report
            Next(*wizard);
            ASSERT_TRUE(
                WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 60000))
                << responder.Seen().join('\n').toStdString();
            EXPECT_TRUE(c.HoldsTheTable(written)) << written.toStdString();
        }
    }
}
