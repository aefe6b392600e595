// A saved project as its programs meet it: its relative paths count from its own folder in
// the wizard, the console program and the automation library, whatever folder they run in;
// the wizard asks a run's query parameters once and saves their values; a load and save keeps
// every value the user did not change.

#include "core/project/ProjectClasses.h"
#include "core/system/Collections.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ExportFileOptionsFm.h"
#include "wizard/ExportWizardF.h"
#include "wizard/GotoWizardPageF.h"
#include "wizard/QueryParametersDialogF.h"

#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace testsupport;

namespace {

// Records the files and folders the desktop is asked to open: a stand-in opener first on the
// PATH writes each path it gets to a list, and ends with \a exitCode (xdg-open exits 3 when no
// program takes the type).
class TOpenedUrls
{
public:
    explicit TOpenedUrls(int exitCode = 0) : m_path(qgetenv("PATH"))
    {
        QFile opener(m_bin.path() + QStringLiteral("/xdg-open"));
        opener.open(QIODevice::WriteOnly);
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                         .arg(List(), QString::number(exitCode))
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
    }
    ~TOpenedUrls() { qputenv("PATH", m_path); }
    TOpenedUrls(const TOpenedUrls &) = delete;
    TOpenedUrls &operator=(const TOpenedUrls &) = delete;

    /// What was opened so far, as file URLs, once every opener has ended.
    QStringList Opened(int expected) const
    {
        QStringList urls;
        WaitFor([&] {
            urls.clear();
            for (const QByteArray &line : FileContents(List()).split('\n'))
                if (!line.isEmpty())
                    urls << QUrl::fromLocalFile(QString::fromUtf8(line)).toString();
            return urls.size() >= expected;
        }, 10000);
        urls.sort();
        return urls;
    }

private:
    QString List() const { return m_bin.path() + QStringLiteral("/opened.txt"); }

    QTemporaryDir m_bin;
    QByteArray m_path;
};

const QStringList DemoFiles = {"customers.csv", "order_lines.csv", "order_totals.csv",
                               "orders_since.csv", "products.csv"};

QStringList EntriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

/// Answers every dialog of a wizard run: the go-to box chooses to start at once, the parameter
/// box gets \a since (and is counted), any other box is confirmed (Yes: make the folder).
TModalResponder::TAction AnswerRun(const QString &since, int &parameterBoxes)
{
    return [since, &parameterBoxes](QWidget *dialog) {
        if (qobject_cast<TfmQueryParametersDialog *>(dialog)) {
            ++parameterBoxes;
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edParam0"));
            ASSERT_NE(edit, nullptr);
            // The first value has the focus, all of it selected: typing replaces it.
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), edit->text());
            QTest::keyClicks(edit, since);
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto *goTo = qobject_cast<TfmGotoWizardPage *>(dialog)) {
            // The first choice is chosen to begin with; the last one starts the run.
            EXPECT_TRUE(goTo->Buttons.value(0) && goTo->Buttons.value(0)->isChecked());
            goTo->Buttons.last()->click();
            ClickDialogButton(dialog, mrOk);
        } else if (!ClickDialogButton(dialog, mrYes)) {
            ClickDialogButton(dialog, mrOk);
        }
    };
}

/// Answers every modal dialog that comes up while it lives with \a answer (so that a dialog
/// that comes once more than it should is counted, not left waiting).
class TAnswerEveryDialog
{
public:
    explicit TAnswerEveryDialog(TModalResponder::TAction answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last.data() || !modal->isVisible()
                || modal->inherits("TfmWaitThread"))
                return;
            m_last = modal;
            Seen << QString::fromLatin1(modal->metaObject()->className());
            QTimer::singleShot(0, modal, [this, modal] { m_answer(modal); });
        });
        m_timer.start();
    }
    QStringList Seen;

private:
    TModalResponder::TAction m_answer;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

/// Runs the wizard on \a project as a user who opens it and starts it at once.
void RunInWizard(const QString &project, int &parameterBoxes)
{
    auto wizard = std::make_unique<TfmZavErozerWizard>();
    wizard->Options()->ConfirmExit = false;
    wizard->Options()->AskSaveProject = false;
    wizard->Options()->LoadProjectMessage = true;
    wizard->show();
    TAnswerEveryDialog answers(AnswerRun(QStringLiteral("2024-06-01"), parameterBoxes));
    wizard->LoadProject(project);
    ASSERT_TRUE(WaitFor([&] { return !wizard->Engine(); }, 120000));
    EXPECT_EQ(answers.Seen, (QStringList{"TfmGotoWizardPage", "TMessageDlgForm",
                                         "TfmQueryParametersDialog", "TfmExportCompletedDialog"}));
}

} // namespace

// The demo in a folder of its own, run by each program from another folder: the file data
// source, the database it names and out/ are found and written beside the project, nothing
// lands in the current folder; a run that fails to connect leaves no folder behind.
TEST_F(WizardTest, RelativePathsCountFromTheProjectFolderInEveryProgram)
{
    struct Program
    {
        const char *Name;
        std::function<void(const QString &project)> Run;
    };
    const Program programs[] = {
        {"tarnwick",
         [](const QString &project) {
             int boxes = 0;
             RunInWizard(project, boxes);
             EXPECT_EQ(boxes, 1);
         }},
        {"tarnwick_capp",
         [](const QString &project) {
             const ProcessResult r = testsupport::Run(
                 QStringLiteral(TARNWICK_CAPP), {project, QStringLiteral("-since=2024-06-01")});
             EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
         }},
        {"libtarnwick_com",
         [](const QString &project) {
             const UninstrumentedHostEnvironment host;
             const ProcessResult r = RunPython(
                 QStringLiteral("import ctypes, sys\n"
                                "lib = ctypes.CDLL(sys.argv[1])\n"
                                "lib.CreateNorvalisTarnwick.restype = ctypes.c_void_p\n"
                                "tw = ctypes.c_void_p(lib.CreateNorvalisTarnwick())\n"
                                "lib.NorvalisTarnwick_StartExport(tw, sys.argv[2].encode(),\n"
                                "    b'', b'-since=2024-06-01')\n"
                                "code = ctypes.c_int32()\n"
                                "lib.NorvalisTarnwick_GetResultCode(tw, ctypes.byref(code))\n"
                                "print(code.value)\n"),
                 {QStringLiteral(TARNWICK_COM_LIBRARY), project});
             EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), "0") << r.Err.toStdString();
         }},
    };
    QByteArray reference;
    for (const Program &p : programs) {
        SCOPED_TRACE(p.Name);
        const QString folder = Home(QStringLiteral("%1/project").arg(p.Name));
        const QString elsewhere = Home(QStringLiteral("%1/elsewhere").arg(p.Name));
        Demo().CopyTo(folder, true);
        QDir().mkpath(elsewhere);
        {
            CurrentDir here(elsewhere);
            p.Run(QStringLiteral("../project/demo-project.xml"));
        }
        EXPECT_EQ(EntriesOf(folder + QStringLiteral("/out")), DemoFiles);
        EXPECT_EQ(EntriesOf(elsewhere), QStringList());
        // Every program wrote the same files.
        QByteArray all;
        for (const QString &file : DemoFiles)
            all += FileContents(folder + QStringLiteral("/out/") + file);
        if (reference.isEmpty())
            reference = all;
        EXPECT_EQ(all, reference);
    }

    // A run that cannot connect makes no folder, here or there.
    const QString folder = Home(QStringLiteral("failing/project"));
    const QString elsewhere = Home(QStringLiteral("failing/elsewhere"));
    Demo().CopyTo(folder, true);
    QFile::remove(folder + QStringLiteral("/demo.dsn"));
    QDir().mkpath(elsewhere);
    CurrentDir here(elsewhere);
    const ProcessResult r = testsupport::Run(QStringLiteral(TARNWICK_CAPP),
                                             {QStringLiteral("../project/demo-project.xml")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.contains("demo.dsn' does not exist")) << r.Out.toStdString();
    EXPECT_EQ(EntriesOf(folder), (QStringList{"demo-project.xml", "demo.db"}));
    EXPECT_EQ(EntriesOf(elsewhere), QStringList());
}

namespace {

/// Gives every published value of \a object (owned objects and items included) a value other
/// than its own, except the keys in \a kept.
void ChangeEveryValue(QObject *object, const QStringList &kept)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (kept.contains(name) || !property.isStored())
            continue;
        const QVariant value = property.read(object);
        if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            if (QObject *child = value.value<QObject *>())
                ChangeEveryValue(child, kept);
            continue;
        }
        if (!property.isWritable())
            continue;
        QVariant changed;
        if (property.isEnumType()) {
            const QMetaEnum e = property.enumerator();
            for (int k = 0; k < e.keyCount() && !changed.isValid(); ++k)
                if (e.value(k) != value.toInt() && e.value(k) != 0)
                    changed = e.value(k);
        } else {
            switch (property.metaType().id()) {
            case QMetaType::Bool: changed = !value.toBool(); break;
            case QMetaType::Int: changed = value.toInt() + 3; break;
            case QMetaType::LongLong: changed = value.toLongLong() + 3; break;
            case QMetaType::Double: changed = value.toDouble() + 1.5; break;
            case QMetaType::QChar: changed = QVariant::fromValue(QChar(u'|')); break;
            case QMetaType::QString:
                changed = value.toString().isEmpty() ? QStringLiteral("k") + name
                                                     : value.toString() + QStringLiteral("2");
                break;
            case QMetaType::QStringList:
                changed = value.toStringList() << QStringLiteral("-- ") + name;
                break;
            default: break;
            }
        }
        if (changed.isValid())
            property.write(object, changed);
    }
    if (auto *items = qobject_cast<TCollection *>(object))
        for (int i = 0; i < items->Count(); ++i)
            ChangeEveryValue(items->Items(i), kept);
}

} // namespace

// The demo with every value changed, loaded into the wizard and saved: the same file, whatever
// the pages show of it (the connection page shows no command time-out for a file data source).
TEST_F(WizardTest, LoadAndSaveKeepsEveryValueOfTheProject)
{
    const QString folder = Home(QStringLiteral("every"));
    Demo().CopyTo(folder, true);
    TProjectInfo project;
    project.LoadFromFile(folder + QStringLiteral("/demo-project.xml"));
    ASSERT_TRUE(project.IsValid());
    // What chooses the road through the pages stays.
    ChangeEveryValue(&project, {"ConnectionType", "ExportType", "ObjType", "ApplicationInfo"});
    const QString every = folder + QStringLiteral("/every.xml");
    project.SaveToFile(every);
    const QByteArray text = FileContents(every);
    for (const char *kept : {"<CommandTimeout>33</CommandTimeout>",
                             "<ConnectTimeout>18</ConnectTimeout>",
                             "<ThreadCount>5</ThreadCount>", "<SSHPrivateKey>kSSHPrivateKey"})
        EXPECT_TRUE(text.contains(kept)) << kept;

    auto wizard = NewWizard();
    wizard->Options()->LoadProjectMessage = false;
    wizard->LoadProject(every);
    const QString again = folder + QStringLiteral("/again.xml");
    ASSERT_TRUE(wizard->SaveProjectFile(again));
    EXPECT_EQ(QString::fromUtf8(FileContents(again)), QString::fromUtf8(text));

    // A value the user changes is the one saved; the others stay.
    wizard->ExportFileOptionsFrame->SetAddExportDate(
        !wizard->ExportFileOptionsFrame->GetAddExportDate());
    ASSERT_TRUE(wizard->SaveProjectFile(again));
    TProjectInfo saved;
    saved.LoadFromFile(again);
    EXPECT_EQ(saved.AddDateToFilenames, !project.AddDateToFilenames);
    EXPECT_EQ(saved.DatabaseConnection()->CommandTimeout, 33);
    EXPECT_EQ(saved.PerformanceOptions()->ThreadCount, 5);
}

// Start at once, then save: the parameter is asked once, and its value is the one saved. The
// report's "open the folder" and "open the files" reach the desktop as whole paths.
TEST_F(WizardTest, QueryParametersAreAskedOncePerRunAndKeptForTheSave)
{
    const QString folder = Home(QStringLiteral("once"));
    Demo().CopyTo(folder, true);
    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    int boxes = 0;
    const TModalResponder::TAction answer = AnswerRun(QStringLiteral("2024-11-30"), boxes);
    TAnswerEveryDialog answers([&answer](QWidget *dialog) {
        if (dialog->objectName() == "fmExportCompletedDialog")
            for (const char *box : {"cbOpenFolder", "cbOpenFiles"})
                dialog->findChild<QCheckBox *>(QLatin1String(box))->setChecked(true);
        answer(dialog);
    });
    TOpenedUrls opened;
    const QDir elsewhere(Home());
    CurrentDir here(elsewhere.path());
    wizard->LoadProject(QStringLiteral("once/demo-project.xml"));
    ASSERT_TRUE(WaitFor([&] { return !wizard->Engine(); }, 120000));
    EXPECT_EQ(boxes, 1);
    const QString saved = folder + QStringLiteral("/saved.xml");
    ASSERT_TRUE(wizard->SaveProjectFile(saved));
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(FileContents(saved).contains("<Value>2024-11-30</Value>"));
    QStringList expected{QUrl::fromLocalFile(folder + QStringLiteral("/out")).toString()};
    for (const QString &file : DemoFiles)
        expected << QUrl::fromLocalFile(folder + QStringLiteral("/out/") + file).toString();
    expected.sort();
    EXPECT_EQ(opened.Opened(int(expected.size())), expected);
}

// An opener that starts but finds no program: once every opener has ended, one message names
// what it could not open, with the reason. The folder alone; the folder and every file (both
// boxes ticked); more files than a message lists, the rest counted.
TEST_F(WizardTest, AFailingOpenerIsToldInOneMessageWithThePaths)
{
    struct Case
    {
        const char *Label;
        bool Files;       ///< "Open saved file(s)" ticked too
        int MoreObjects;  ///< queries added to the demo's five objects
    };
    const Case cases[] = {
        {"the folder", false, 0},
        {"the folder and the files", true, 0},
        {"the folder and 25 files", true, 20},
    };
    const QString reason =
        QStringLiteral("The desktop's opener (xdg-open) ended with exit code 3.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        const QString folder = Home(QStringLiteral("noopener%1").arg(&c - cases));
        Demo().CopyTo(folder, true);
        const QString projectFile = folder + QStringLiteral("/demo-project.xml");
        QStringList files = DemoFiles;
        if (c.MoreObjects > 0) {
            TProjectInfo project;
            project.LoadFromFile(projectFile);
            for (int i = 0; i < c.MoreObjects; ++i) {
                TExportedObjectInfo *object = project.ExportTables()->Add();
                object->ObjType = eotQuery;
                object->TableName = QStringLiteral("more%1").arg(i, 2, 10, QLatin1Char('0'));
                object->QuerySQL = QStringList{QStringLiteral("select title from products")};
                object->FileName = object->TableName + QStringLiteral(".csv");
                files << object->FileName;
            }
            project.SaveToFile(projectFile);
        }
        const QString out = folder + QStringLiteral("/out");
        QStringList paths{out};
        if (c.Files) {
            for (const QString &file : files)
                paths << out + QLatin1Char('/') + file;
        }
        auto wizard = NewWizard();
        wizard->Options()->AskSaveProject = false;
        wizard->show();
        int boxes = 0;
        const TModalResponder::TAction answer = AnswerRun(QStringLiteral("2024-11-30"), boxes);
        QStringList messages;
        TAnswerEveryDialog answers([&](QWidget *dialog) {
            if (dialog->objectName() == "fmExportCompletedDialog") {
                dialog->findChild<QCheckBox *>(QStringLiteral("cbOpenFolder"))->setChecked(true);
                dialog->findChild<QCheckBox *>(QStringLiteral("cbOpenFiles"))
                    ->setChecked(c.Files);
            } else if (dialog->windowTitle() == QLatin1String("Error")) {
                messages << DialogMessage(dialog);
                if (messages.size() == 1 && c.MoreObjects > 0)
                    SaveScreenshot(dialog, QStringLiteral("wizard_openers_failed"));
            }
            answer(dialog);
        });
        TOpenedUrls opened(3);
        wizard->LoadProject(projectFile);
        ASSERT_TRUE(WaitFor([&] { return !wizard->Engine(); }, 120000));
        EXPECT_EQ(opened.Opened(int(paths.size())).size(), paths.size());
        ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }, 10000));
        const QString &message = messages.first();
        if (paths.size() == 1) {
            EXPECT_EQ(message, QStringLiteral("Cannot open \"%1\": no program of the desktop "
                                              "opened it.\n")
                                       .arg(out)
                                   + reason);
        } else {
            QStringList lines = message.split(QLatin1Char('\n'));
            EXPECT_EQ(lines.takeFirst(),
                      "No program of the desktop opened these files and folders:");
            EXPECT_EQ(lines.takeLast(), reason);
            const int named = int(qMin(paths.size(), qsizetype(20)));
            if (paths.size() > named)
                EXPECT_EQ(lines.takeLast(),
                          QStringLiteral("    and %1 more").arg(paths.size() - named));
            ASSERT_EQ(lines.size(), named);
            EXPECT_EQ(lines.first(), QStringLiteral("    ") + out);   // the folder first
            for (const QString &line : lines)
                EXPECT_TRUE(paths.contains(line.mid(4))) << line.toStdString();
            lines.removeDuplicates();
            EXPECT_EQ(lines.size(), named);
        }
        EXPECT_EQ(messages.size(), 1) << messages.join(QStringLiteral(" | ")).toStdString();
    }
}

#include "tst_ProjectFolder.moc"

