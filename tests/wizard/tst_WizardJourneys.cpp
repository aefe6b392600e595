// Journeys over the wizard's pages as a user makes them: what was chosen or made on a page is
// there again after Back and Next, and only a source database that lacks an object (or a
// format that cannot take it) drops it, after a question; a project saved into another folder
// runs there and finds the same files; a session starts from what the last one stored.

#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/UniConnectFm.h"
#include "core/meta/ConnectionKinds.h"
#include "core/engine/ExportClasses.h"
#include "core/project/ProjectClasses.h"
#include "writers/BaseExportEngine.h"
#include "core/writers/WriterRegistry.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/RegistryFunx.h"
#include "core/ui/MRUEdit.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/CreateShortcutOnDesktopF.h"
#include "wizard/QueryParametersDialogF.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/cxDualList.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QApplication>
#include <QFileInfo>
#include <QTreeWidget>

#include <functional>

using namespace testsupport;

namespace {

QStringList Names(QTreeWidget *list)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        if ((*it)->childCount() == 0)
            names << (*it)->text(0);
    }
    return names;
}

QStringList ObjectFiles(const TExportObjectList *objects)
{
    QStringList files;
    for (int i = 0; i < objects->Count(); ++i)
        files << objects->GetItem(i)->FileName;
    return files;
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

/// A SQLite database with the demo's customers table only, reached by a file data source
/// beside it.
QString SmallDatabase(const QString &folder)
{
    QDir().mkpath(folder);
    const ProcessResult made = Run(QStringLiteral("sqlite3"), {folder + QStringLiteral("/small.db")},
                                   60000,
                                   "CREATE TABLE customers (customer_id INTEGER, name TEXT);\n"
                                   "INSERT INTO customers VALUES (1, 'Ada');\n");
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    QFile dsn(folder + QStringLiteral("/small.dsn"));
    EXPECT_TRUE(dsn.open(QIODevice::WriteOnly));
    dsn.write("[ODBC]\nDRIVER=SQLite3\nDatabase=small.db\n");
    return dsn.fileName();
}

} // namespace

// Step 4 holds two tables and a query; the user goes back, changes something and comes again.
// Every journey ends on Step 4 (or where it stops) with the objects listed.
TEST_F(WizardTest, WhatStep4HoldsSurvivesBackAndAnEarlierChange)
{
    const QString small = SmallDatabase(Home(QStringLiteral("small")));
    using TChange = std::function<void(TfmZavErozerWizard &)>;
    struct Journey
    {
        const char *Name;
        int Backs;        ///< Back presses from Step 4
        TChange Change;   ///< on the page Back reached
        int Answer;       ///< to the question about dropped objects; 0: none may come
        const char *StopsOn;
        QStringList Tables;
        QStringList Queries;
        QStringList Files;   ///< the objects' files once Step 4 is left with Next
    };
    const QString otherFolder = Home(QStringLiteral("other"));
    QDir().mkpath(otherFolder);
    const Journey journeys[] = {
        {"another format", 1, [](TfmZavErozerWizard &w) { w.SetExportType(etHTML); }, 0,
         "tsSourceTables", {"customers", "products"}, {"Query 1"},
         {"customers.html", "products.html", "Query 1.html"}},
        {"another folder", 1,
         [otherFolder](TfmZavErozerWizard &w) { w.SetExportDir(otherFolder); }, 0,
         "tsSourceTables", {"customers", "products"}, {"Query 1"},
         {"customers.csv", "products.csv", "Query 1.csv"}},
        {"the same database again", 2,
         [](TfmZavErozerWizard &w) { w.UniConnectFrame->SetConnectionTimeout(20); }, 0,
         "tsSourceTables", {"customers", "products"}, {"Query 1"},
         {"customers.csv", "products.csv", "Query 1.csv"}},
        {"another database, No", 2,
         [small](TfmZavErozerWizard &w) {
             w.UniConnectFrame->SetConnectionKind(ckODBCFileDSN);
             w.UniConnectFrame->SetDatabaseName(small);
         },
         mrNo, "tsExportType", {}, {}, {"customers.csv", "products.csv", "Query 1.csv"}},
        {"another database, Yes", 2,
         [small](TfmZavErozerWizard &w) {
             w.UniConnectFrame->SetConnectionKind(ckODBCFileDSN);
             w.UniConnectFrame->SetDatabaseName(small);
         },
         mrYes, "tsSourceTables", {"customers"}, {"Query 1"}, {"customers.csv", "Query 1.csv"}},
    };
    for (const Journey &j : journeys) {
        SCOPED_TRACE(j.Name);
        CurrentDir here(Home());
        auto wizard = NewWizard();
        wizard->show();
        ToOdbcSource(*wizard, QStringLiteral("TarnwickDemo"));
        Next(*wizard);
        wizard->SetExportType(etCSV);
        QDir().mkpath(Home(QStringLiteral("out")));
        wizard->SetExportDir(Home(QStringLiteral("out")));
        Next(*wizard);
        ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);
        TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
        QTreeWidget *left = page->dlExportedTables->LeftList();
        for (const char *table : {"customers", "products"}) {
            left->setCurrentItem(left->findItems(QLatin1String(table), Qt::MatchExactly).value(0));
            page->dlExportedTables->Button(1)->click();
        }
        page->AddQueryNode(page->NextQueryName(), nullptr,
                           {QStringLiteral("SELECT name FROM customers")});
        page->UpdateCaptions();

        for (int i = 0; i < j.Backs; ++i)
            wizard->bBack->click();
        j.Change(*wizard);
        TModalResponder responder;
        if (j.Answer != 0) {
            responder.Then([&j](QWidget *dialog) {
                SaveScreenshot(dialog, QStringLiteral("wizard_drop_objects_question"));
                // Answered by keys: the focus starts on Yes, Tab takes it to No, and Return
                // presses the button that has it.
                if (j.Answer == mrNo)
                    TypeKeys(dialog, {Qt::Key_Tab});
                TypeKeys(dialog, {Qt::Key_Return});
            });
        }
        while (wizard->ActivePage() != wizard->tsSourceTables) {
            QWidget *before = wizard->ActivePage();
            Next(*wizard);
            if (wizard->ActivePage() == before)
                break;   // refused
        }
        EXPECT_EQ(responder.Pending(), 0);
        if (j.Answer != 0) {
            ASSERT_EQ(responder.Seen().size(), 1);
            EXPECT_EQ(responder.Seen().value(0),
                      "Warning: The source database has no table or view named products.\n\n"
                      "Drop them from the objects to export? No keeps them and stays on this "
                      "page.");
        } else {
            EXPECT_EQ(responder.Seen(), QStringList());
        }
        EXPECT_EQ(wizard->ActivePage()->objectName(), j.StopsOn);
        if (wizard->ActivePage() == wizard->tsSourceTables) {
            EXPECT_EQ(Names(page->dlExportedTables->RightList()), j.Tables);
            EXPECT_EQ(Names(page->tlExportedQueries), j.Queries);
            EXPECT_FALSE(Names(left).contains(QStringLiteral("customers")));
            if (QString::fromLatin1(j.Name) == QLatin1String("another format"))
                SaveScreenshot(wizard.get(), QStringLiteral("wizard_journey_back_format"));
            Next(*wizard);
        }
        EXPECT_EQ(ObjectFiles(wizard->ExportObjects()), j.Files);
        if (wizard->ActivePage() != wizard->tsSourceTables && j.Queries.isEmpty()) {
            // Refused: the stored choice is whole, and the user can go back and choose again.
            ASSERT_EQ(wizard->ExportObjects()->Count(), 3);
            EXPECT_EQ(wizard->ExportObjects()->GetItem(2)->QuerySQL,
                      QStringList{QStringLiteral("SELECT name FROM customers")});
        }
    }
}

// The demo in folder "a", saved by the wizard elsewhere: the copy runs with the console program
// from an unrelated folder and writes the same files into a/out as the original does.
TEST_F(WizardTest, AProjectSavedIntoAnotherFolderRunsThereWithTheSameFiles)
{
    struct Save
    {
        const char *Name;
        const char *File;      ///< under the home folder
        const char *DBName;    ///< as the saved file has it
        const char *ExportDir;
    };
    const Save saves[] = {
        {"sibling folder", "b/demo-copy.xml", "../a/demo.dsn", "../a/out"},
        {"child folder", "a/sub/demo-copy.xml", "../demo.dsn", "../out"},
        {"parent folder", "demo-copy.xml", "a/demo.dsn", "a/out"},
        {"same folder", "a/demo-copy.xml", "demo.dsn", "out"},
    };
    const QString a = Home(QStringLiteral("a"));
    Demo().CopyTo(a, true);
    const QString since = QStringLiteral("-since=2024-06-01");
    const QString elsewhere = Home(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    CurrentDir here(elsewhere);
    const ProcessResult original =
        testsupport::Run(QStringLiteral(TARNWICK_CAPP),
                         {a + QStringLiteral("/demo-project.xml"), since});
    ASSERT_EQ(original.ExitCode, 0) << original.Out.toStdString();
    const QStringList files = Entries(a + QStringLiteral("/out"));
    ASSERT_EQ(files.size(), 5);
    QByteArray reference;
    for (const QString &file : files)
        reference += FileContents(a + QStringLiteral("/out/") + file);

    for (const Save &s : saves) {
        SCOPED_TRACE(s.Name);
        QDir(a + QStringLiteral("/out")).removeRecursively();
        const QString copy = Home(QString::fromLatin1(s.File));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        auto wizard = NewWizard();
        wizard->Options()->LoadProjectMessage = false;
        wizard->LoadProject(a + QStringLiteral("/demo-project.xml"));
        ASSERT_TRUE(wizard->SaveProjectFile(copy));
        TProjectInfo saved;
        saved.LoadFromFile(copy);
        EXPECT_EQ(saved.DatabaseConnection()->DBName, s.DBName);
        EXPECT_EQ(saved.ExportDir, s.ExportDir);
        // The pages now describe the copy: saving it again changes nothing.
        EXPECT_EQ(wizard->UniConnectFrame->GetDatabaseName(), s.DBName);
        const QByteArray text = FileContents(copy);
        ASSERT_TRUE(wizard->SaveProjectFile(copy));
        EXPECT_EQ(FileContents(copy), text);

        const ProcessResult r = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {copy, since});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        ASSERT_EQ(Entries(a + QStringLiteral("/out")), files);
        QByteArray all;
        for (const QString &file : files)
            all += FileContents(a + QStringLiteral("/out/") + file);
        EXPECT_EQ(all, reference);
        EXPECT_EQ(Entries(elsewhere), QStringList());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath() + QStringLiteral("/out"))
                     && QFileInfo(copy).absolutePath() != a);
    }
}

// What one session stored, the next session shows, kind by kind: the connection (database,
// host, port, login, time-out, SSH), the export folder and the recent lists. Only a file name
// stored relative (as older versions stored them) is left out: the folder it counted from is
// not known any more. A name the session had relative (the demo project's "demo.dsn") is
// stored whole, against the project's folder. A new project's save dialog proposes the folder
// of the last project.
TEST_F(WizardTest, TheNextSessionShowsWhatTheLastOneStored)
{
    const QString a = Home(QStringLiteral("a"));
    Demo().CopyTo(a, true);
    const QString exports = Home(QStringLiteral("exports"));
    QDir().mkpath(exports);
    const QString cwd = Home(QStringLiteral("cwd"));
    QDir().mkpath(cwd);
    CurrentDir here(cwd);
    // The settings a page shows for a kind, as one text.
    auto shown = [](TfmZavErozerWizard &w, int kind) {
        TUniConnectFrame *f = w.UniConnectFrame;
        f->SetConnectionKind(kind);
        QStringList s{QStringLiteral("db=") + f->GetDatabaseName(),
                      QStringLiteral("login=") + f->GetLogin()};
        if (f->UsesSetting(csHost))
            s << QStringLiteral("host=") + f->GetHost();
        if (f->UsesSetting(csPort))
            s << QStringLiteral("port=") + f->GetPort();
        if (f->UsesSetting(csConnectionTimeout))
            s << QStringLiteral("timeout=%1").arg(f->GetConnectionTimeout());
        if (f->UsesSetting(csSpecAuth))
            s << QStringLiteral("own login=%1").arg(f->GetSpecAuth() ? "yes" : "no");
        if (auto *tunnel = f->QueryFrameInterface<ISSHFrameHost>()) {
            s << QStringLiteral("ssh=%1").arg(tunnel->GetUseSSH() ? "on" : "off");
            auto *ssh = f->QueryFrameInterface<ISSHSettingsFrame>();
            if (tunnel->GetUseSSH())
                s << ssh->GetHost() + QLatin1Char(':') + ssh->GetPort() + QLatin1Char(' ')
                         + ssh->GetLogin();
        }
        return s.join(QStringLiteral("; ")).toStdString();
    };
    const QString odbcKey = GetAppRegistryKey(GetAppConsts()) + QStringLiteral("\\ODBCConnection");
    struct Session
    {
        const char *Label;
        int Kind;
        /// What the session does on the pages before it closes.
        std::function<void(TfmZavErozerWizard &)> Make;
        /// Instead of a session: what an older version wrote into the settings store.
        std::function<void()> Older;
        std::string Next;         ///< what the next session shows for the kind
        QString ExportDir;        ///< and as the export folder
    };
    const Session sessions[] = {
        {"file data source, relative in the project", ckODBCFileDSN,
         [&](TfmZavErozerWizard &w) {
             w.Options()->LoadProjectMessage = false;
             w.LoadProject(a + QStringLiteral("/demo-project.xml"));
             w.UniConnectFrame->SetConnectionTimeout(7);
         },
         {}, "db=" + (a + QStringLiteral("/demo.dsn")).toStdString()
             + "; login=; timeout=7; own login=no",
         a + QStringLiteral("/out")},
        {"file data source, whole", ckODBCFileDSN,
         [&](TfmZavErozerWizard &w) {
             w.UniConnectFrame->SetConnectionKind(ckODBCFileDSN);
             w.UniConnectFrame->SetDatabaseName(Home(QStringLiteral("b/other.dsn")));
             w.UniConnectFrame->SetConnectionTimeout(9);
             w.SetExportDir(exports);
         },
         {}, "db=" + Home(QStringLiteral("b/other.dsn")).toStdString()
             + "; login=; timeout=9; own login=no",
         exports},
        {"file data source, stored relative by an older version", ckODBCFileDSN, {},
         [&] {
             WriteRegString(odbcKey, QStringLiteral("DBName"), QStringLiteral("demo.dsn"));
             WriteRegInteger(odbcKey, QStringLiteral("ConnectionTimeout"), 12);
             QStringList recent{QStringLiteral("demo.dsn")};
             SaveRegStringList(recent, QString(), odbcKey + QStringLiteral("\\FileDSNList"),
                               10);
         },
         "db=; login=; timeout=12; own login=no", exports},
        {"user data source", ckODBC,
         [&](TfmZavErozerWizard &w) {
             w.UniConnectFrame->SetConnectionKind(ckODBC);
             w.UniConnectFrame->SetDatabaseName(QStringLiteral("TarnwickDemo"));
             w.UniConnectFrame->SetLogin(QStringLiteral("reader"));
             w.UniConnectFrame->SetSpecAuth(true);
             w.UniConnectFrame->SetConnectionTimeout(11);
         },
         {}, "db=TarnwickDemo; login=reader; timeout=11; own login=yes", exports},
        {"MySQL through an SSH tunnel", ckMySQL,
         [&](TfmZavErozerWizard &w) {
             TUniConnectFrame *f = w.UniConnectFrame;
             f->SetConnectionKind(ckMySQL);
             f->SetHost(QStringLiteral("db.example.org"));
             f->SetPort(QStringLiteral("3307"));
             f->SetLogin(QStringLiteral("exporter"));
             f->SetDatabaseName(QStringLiteral("sales"));
             f->QueryFrameInterface<ISSHFrameHost>()->SetUseSSH(true);
             auto *ssh = f->QueryFrameInterface<ISSHSettingsFrame>();
             ssh->SetHost(QStringLiteral("gate.example.org"));
             ssh->SetPort(QStringLiteral("2222"));
             ssh->SetLogin(QStringLiteral("tunnel"));
             w.SetExportDir(a + QStringLiteral("/mysql-out"));
         },
         {}, "db=sales; login=exporter; host=db.example.org; port=3307; ssh=on; "
         "gate.example.org:2222 tunnel",
         a + QStringLiteral("/mysql-out")},
    };
    for (const Session &session : sessions) {
        SCOPED_TRACE(session.Label);
        if (session.Older) {
            session.Older();
        } else {
            auto last = NewWizard();
            session.Make(*last);
            last->close();
        }
        auto next = NewWizard();
        EXPECT_EQ(shown(*next, session.Kind), session.Next);
        EXPECT_EQ(next->GetExportDir(), session.ExportDir);
        const auto *options = static_cast<TExportOptions *>(next->Options());
        EXPECT_TRUE(options->GetExportDirMRUList().contains(session.ExportDir))
            << options->GetExportDirMRUList().join(u' ').toStdString();
    }
    // The recent lists keep what they held, the relative entry of the older version too.
    {
        auto next = NewWizard();
        next->UniConnectFrame->SetConnectionKind(ckODBCFileDSN);
        auto *odbc = qobject_cast<TODBCConnectFrame *>(next->UniConnectFrame->GetActiveFrame());
        ASSERT_NE(odbc, nullptr);
        EXPECT_TRUE(odbc->GetFileDSNList()->Items().contains(QStringLiteral("demo.dsn")))
            << odbc->GetFileDSNList()->Items().join(u' ').toStdString();
    }

    // A new project's save dialog proposes the folder of the project loaded last.
    auto next = NewWizard();
    ASSERT_EQ(QDir::cleanPath(next->Options()->ProjectDirectory), a);
    EXPECT_EQ(next->GetDefaultProjectFileName(), a + QStringLiteral("/Project1.xml"));
    next->Options()->AskLoadProject = false;
    next->show();
    next->ActivatePage(next->tsOptions);
    TModalResponder responder;
    QString proposed;
    QString file;
    responder.Then([&](QWidget *dialog) {
        QWidget *window = dialog->window();
        auto *files = qobject_cast<QFileDialog *>(window);
        if (files) {
            proposed = files->directory().absolutePath();
            file = files->selectedFiles().value(0);
            SaveScreenshot(files, QStringLiteral("wizard_new_project_save_dialog"));
            files->reject();
        } else {
            ADD_FAILURE() << window->metaObject()->className();
            window->close();
        }
    });
    next->aSaveProject->trigger();
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(proposed, a);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Project1.xml"));
    EXPECT_EQ(Entries(cwd), QStringList());
}

// The desktop shortcut runs the console program in that program's folder: a project and a log
// named relative to the wizard's folder reach it as whole paths.
TEST_F(WizardTest, AShortcutNamesTheProjectAndTheLogWhole)
{
    QDir().mkpath(Home(QStringLiteral("Desktop")));
    CurrentDir here(Home());
    TModalResponder responder;
    responder.Click(mrOk);
    ASSERT_TRUE(ShowCreateDesktopShortcut(QStringLiteral("Sales"), QStringLiteral("p/Sales.xml"),
                                          QStringLiteral("logs/log.txt")));
    const QString link = QString::fromUtf8(FileContents(Home(QStringLiteral("Desktop/Sales.desktop"))));
    EXPECT_TRUE(link.contains(Home(QStringLiteral("p/Sales.xml")))) << link.toStdString();
    EXPECT_TRUE(link.contains(Home(QStringLiteral("logs/log.txt")))) << link.toStdString();
}
