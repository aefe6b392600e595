/*
 * Drives the wizard base class through a small three-page subclass and checks paging, project
 * loading, the go-to walk and start-up. The subclass does no export work: its overrides note which
 * pages were validated, which database names reached the pages and how often the run was started,
 * and the tests compare those notes with the buttons, captions and options. Dialogs met on the way
 * are modal, so a responder is armed with its answer before the call that opens them. Projects are
 * small XML files written into the test's home folder, some of them spoilt on purpose.
 */
#include "core/project/ProjectClasses.h"
#include "core/ui/WizardInfoPanel.h"
#include "tests/support/BadInputFiles.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/BaseWizardF.h"
#include "wizard/model/ExportClassFactory.h"

#include <QFile>
#include <QStackedWidget>
#include <QTimer>

using namespace testsupport;

namespace {

// A wizard of three pages; page B can refuse Next, page B can be hidden.
class TTestWizard : public TfmBaseWizard
{
public:
    TTestWizard()
    {
        // The names carry a two-letter prefix, and name + 2 skips it: "tsA" gives the caption "A"
        // and the comment "Comment of A", while the edit on that page becomes "edtsA".
        for (const char *name : {"tsA", "tsB", "tsC"}) {
            auto *page = new QWidget(pcWizard);
            page->setObjectName(QString::fromLatin1(name));
            auto *edit = new QLineEdit(page);
            edit->setObjectName(QStringLiteral("ed") + QString::fromLatin1(name));
            InsertPage(page, QString::fromLatin1(name + 2), 100,
                       QStringLiteral("Comment of ") + QString::fromLatin1(name + 2));
            m_pages << page;
        }
        // Called from this constructor's body, where virtual calls already reach the overrides
        // below; from the base constructor they would not. Options() is first touched after it.
        FormCreate();
        Options()->ConfirmExit = false;
        Arguments.clear();   // not the test program's own
    }
    // The three accessors index m_pages in the order the constructor filled it, so the name list
    // there must keep A, B, C.
    QWidget *A() const { return m_pages[0]; }
    QWidget *B() const { return m_pages[1]; }
    QWidget *C() const { return m_pages[2]; }

    bool RefuseB = false;
    int Executed = 0;
    QStringList Loaded;
    QStringList Validated;
    using TfmBaseWizard::PageChanged;

protected:
    bool ValidateActivePage() override
    {
        // Noted before the verdict, so a page that refuses is listed as well. Only B can refuse,
        // and only while RefuseB is set.
        Validated << ActivePage()->objectName();
        return !(RefuseB && ActivePage() == B());
    }
    std::unique_ptr<TBaseOptions> CreateOptions() override
    {
        return std::make_unique<TBaseOptions>();
    }
    std::unique_ptr<TBaseAppClassFactory> CreateClassFactory() override
    {
        return std::make_unique<TExportClassFactory>();
    }
    void Execute() override { ++Executed; }
    bool IsBusy() const override { return false; }
    void ShowPreferences() override {}
    bool SaveProjectTo(TBaseProject *project) override
    {
        // The cast is unchecked: it relies on the project being a TProjectInfo, as does the one in
        // LoadProjectFrom.
        static_cast<TProjectInfo *>(project)->DatabaseConnection()->DBName = QStringLiteral("db");
        return true;
    }
    void LoadProjectFrom(TBaseProject *project) override
    {
        // One entry is added per call, so the size of Loaded tells how many projects got as far as
        // the pages.
        Loaded << static_cast<TProjectInfo *>(project)->DatabaseConnection()->DBName;
    }
    void GetPageList(QStringList &captions, QList<QWidget *> &pages) override
    {
        // The two lists run in parallel, one caption for each page. Hidden pages are not filtered
        // out here.
        for (QWidget *page : m_pages + QList<QWidget *>{tsSummary}) {
            captions << PageCaption(page);
            pages << page;
        }
        captions << QStringLiteral("Start");
        // "Start" stands for the run and has no page of its own; the null keeps both lists the
        // same length.
        pages << nullptr;
    }

private:
    QList<QWidget *> m_pages;
};

// Puts dbName into the XML as it is, without escaping. That lets a caller spoil the file: an empty
// name leaves DBName empty, and "<unclosed>" opens a tag that is never closed.
QString WriteProject(const QString &path, const QByteArray &dbName)
{
    QFile f(path);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot stand
    // in a function returning QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<Root><DatabaseConnection><ConnectionType>ODBCFileDSN"
            "</ConnectionType><DBName>" + dbName
            + "</DBName></DatabaseConnection><ExportType>CSV</ExportType></Root>\n");
    // The QFile closes as it goes out of scope, so the text is on disk before the caller loads the
    // path.
    return path;
}

} // namespace

TEST_F(WizardTest, PagesButtonsAndStepsOfTheShell)
{
    TTestWizard wizard;
    wizard.show();
    EXPECT_EQ(wizard.ActivePage(), wizard.tsWelcome);
    EXPECT_FALSE(wizard.wipHeader->isVisible());
    EXPECT_FALSE(wizard.bBack->isEnabled());
    EXPECT_EQ(wizard.bNext->text(), "&Next >");

    wizard.SetPageVisible(wizard.B(), false);
    WizardTest::Next(wizard);
    EXPECT_EQ(wizard.ActivePage(), wizard.A());
    EXPECT_TRUE(wizard.wipHeader->isVisible());
    EXPECT_EQ(wizard.wipHeader->Caption(), "Step 1. A");
    EXPECT_EQ(wizard.wipHeader->CommentText(), "Comment of A");
    EXPECT_TRUE(wizard.bBack->isEnabled());
    WizardTest::Next(wizard);
    EXPECT_EQ(wizard.ActivePage(), wizard.C());   // B is hidden: passed over
    // Step numbers count hidden pages too: with B hidden, C is still step 3.
    EXPECT_EQ(wizard.wipHeader->Caption(), "Step 3. C");
    wizard.bBack->click();
    EXPECT_EQ(wizard.ActivePage(), wizard.A());   // and passed over going back
    wizard.SetPageVisible(wizard.B(), true);
    WizardTest::Next(wizard);
    EXPECT_EQ(wizard.ActivePage(), wizard.B());
    WizardTest::Next(wizard);
    WizardTest::Next(wizard);
    EXPECT_EQ(wizard.ActivePage(), wizard.tsSummary);
    EXPECT_EQ(wizard.bNext->text(), "&Finish");
    wizard.bNext->click();
    EXPECT_EQ(wizard.ActivePage(), wizard.tsFinish);
    EXPECT_EQ(wizard.Executed, 1);
    // Only going forward validates. A is listed twice because it was left by Next twice, first to
    // C and then to B; Back from C adds nothing, and neither does Finish on the summary.
    EXPECT_EQ(wizard.Validated, QStringList({"tsWelcome", "tsA", "tsA", "tsB", "tsC"}));

    // A page works on its first Next, not after; an edit there makes it work again.
    wizard.ActivatePage(wizard.B());
    wizard.Stack().SetChangedStep(wizard.PageIndex(wizard.B()));
    EXPECT_TRUE(wizard.IsStepChanged());
    wizard.MarkStepDone();
    EXPECT_FALSE(wizard.IsStepChanged());
    wizard.ActivatePage(wizard.A());
    wizard.StepChanged();
    wizard.ActivatePage(wizard.C());
    // The edit was reported on A, yet C counts as changed: a change on one page reaches the later
    // ones.
    EXPECT_TRUE(wizard.IsStepChanged());
}

TEST_F(WizardTest, LoadingValidBrokenAndMissingProjects)
{
    TTestWizard wizard;
    wizard.show();
    const QString valid = WriteProject(Home("valid.xml"), "demo.dsn");
    const QString broken = WriteProject(Home("broken.xml"), "");
    {
        TModalResponder responder;
        responder.Click(mrCancel);   // the go-to dialog
        wizard.LoadProject(valid);
        // value(0) gives an empty string when no dialog came up, so the comparison fails instead
        // of reading past the list. The section call keeps the text before the first colon.
        EXPECT_EQ(responder.Seen().value(0).section(':', 0, 0), "Go to Wizard Page");
    }
    EXPECT_EQ(wizard.Loaded, QStringList({"demo.dsn"}));
    EXPECT_EQ(wizard.Options()->GetRecentProjects(), QStringList({valid}));
    EXPECT_EQ(wizard.Options()->ProjectDirectory, Home());
    {
        TModalResponder responder;
        responder.Click(mrOk);
        wizard.LoadProject(broken);
        EXPECT_EQ(responder.Seen().value(0),
                  "Warning: The project's DatabaseConnection names no database (its DBName is "
                  "empty).\n\nCan't load the \"broken.xml\" file.\nIt's broken or isn't a "
                  "correct Norvalis Tarnwick Project File.");
    }
    EXPECT_EQ(wizard.Loaded.size(), 1);   // the pages keep what they had
    // A broken file still becomes the first recent project; a second load keeps one entry.
    EXPECT_EQ(wizard.Options()->GetRecentProjects(), QStringList({broken, valid}));
    wizard.Options()->LoadProjectMessage = false;
    // No responder is armed, because with LoadProjectMessage off a valid project loads without the
    // go-to dialog. This is the second entry in Loaded, which the count after the refused files
    // relies on.
    wizard.LoadProject(valid);
    EXPECT_EQ(wizard.Options()->GetRecentProjects(), QStringList({valid, broken}));
    {
        TModalResponder responder;
        responder.Click(mrOk);
        WriteProject(Home("bad.xml"), "<unclosed>");
        wizard.LoadProject(Home("bad.xml"));
        EXPECT_TRUE(responder.Seen().value(0).contains(QStringLiteral("bad.xml")))
            << responder.Seen().value(0).toStdString();
    }
    // What a run refuses is refused here with the run's words, never replaced by a default.
    const struct
    {
        const char *File;
        // The element to put in place of the valid file's own; a bare "<DatabaseConnection>" is a
        // marker to take that element out instead.
        QByteArray Text;
        QString Problem;
    } refused[] = {
        {"type99.xml", "<ExportType>99</ExportType>",
         QStringLiteral("Unknown export type '99' in the project.")},
        {"bogus.xml", "<ConnectionType>Bogus</ConnectionType>",
         QStringLiteral("Unknown connection type 'Bogus' in the project.")},
        {"noconnection.xml", "<DatabaseConnection>",
         QStringLiteral("The project has no DatabaseConnection element.")},
    };
    for (const auto &c : refused) {
        QByteArray text = testsupport::FileContents(valid);
        if (c.Text == "<DatabaseConnection>") {
            // Cuts from the start of DatabaseConnection up to ExportType, the element that follows
            // it in WriteProject's text, so the closing tag goes too.
            text.remove(text.indexOf("<DatabaseConnection>"),
                        text.indexOf("<ExportType>") - text.indexOf("<DatabaseConnection>"));
        } else {
            // The tag name between the first angle brackets: in "<ExportType>99</ExportType>" the
            // first '>' is at 11, so 10 characters from position 1 give "ExportType".
            const QByteArray element = c.Text.mid(1, c.Text.indexOf('>') - 1);
            const qsizetype from = text.indexOf("<" + element + ">");
            // The 3 covers "</" and ">", so the end lies just past the closing tag: 10 + 3 = 13
            // characters for "</ExportType>".
            const qsizetype to = text.indexOf("</" + element + ">") + element.size() + 3;
            text.replace(from, to - from, c.Text);
        }
        QFile f(Home(c.File));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The file object is still in scope during the load, so it is closed here to get its
        // buffered text written first.
        f.close();
        TModalResponder responder;
        responder.Then([&c](QWidget *dialog) {
            SaveScreenshot(dialog, QStringLiteral("wizard_refused_project_")
                                       + QString::fromLatin1(c.File).section(u'.', 0, 0));
            ClickDialogButton(dialog, mrOk);
        });
        wizard.LoadProject(Home(c.File));
        EXPECT_EQ(responder.Seen().value(0),
                  QStringLiteral("Warning: %1\n\nCan't load the \"%2\" file.\nIt's broken or "
                                 "isn't a correct Norvalis Tarnwick Project File.")
                      .arg(c.Problem, QLatin1String(c.File)));
    }
    // Still the two loads of valid.xml: none of the refused files reached the pages.
    EXPECT_EQ(wizard.Loaded.size(), 2);
    // A file that cannot be opened, or is no file to read, raises naming it; the recent list
    // and the folder stay.
    const QStringList before = wizard.Options()->GetRecentProjects();
    for (const testsupport::TBadInput &input : testsupport::MakeBadInputs(Home())) {
        try {
            wizard.LoadProject(input.Path);
            // Reached only when LoadProject did not throw. The failure is not fatal, so the
            // remaining inputs are still tried.
            ADD_FAILURE() << "loaded " << input.Label.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The file '%1' is not read: %2.")
                                       .arg(input.Path, input.Reason));
        }
    }
    EXPECT_EQ(wizard.Options()->GetRecentProjects(), before);
    EXPECT_THROW(wizard.LoadProject(Home("missing/none.xml")), Exception);
    EXPECT_EQ(wizard.Options()->GetRecentProjects(), before);
    EXPECT_EQ(wizard.Options()->ProjectDirectory, Home());

    wizard.Options()->ProjectCounter = 3;
    EXPECT_EQ(wizard.GetDefaultProjectFileName(), Home("Project3.xml"));
}

TEST_F(WizardTest, GoToWalkStopsAtAPageThatRefuses)
{
    const QString project = WriteProject(Home("p.xml"), "db");
    // Target is the caption picked in the go-to dialog, Refuse is copied to RefuseB, Stop is the
    // page the walk ends on and Executed the number of runs started. With "Start" and a refusing B
    // the walk halts at tsB and nothing runs; without the refusal it goes through to tsFinish with
    // one run.
    struct Case { const char *Target; bool Refuse; const char *Stop; int Executed; };
    const Case cases[] = {
        {"Start", true, "tsB", 0},
        {"C", false, "tsC", 0},
        {"Start", false, "tsFinish", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Target);
        TTestWizard wizard;
        wizard.RefuseB = c.Refuse;
        wizard.show();
        TModalResponder responder;
        responder.Then(WizardTest::GoTo(QString::fromLatin1(c.Target)));
        wizard.LoadProject(project);
        EXPECT_EQ(wizard.ActivePage()->objectName(), c.Stop);
        EXPECT_EQ(wizard.Executed, c.Executed);
        // Holds for every way the walk can end here: refused midway, stopped at the chosen page,
        // or run to the finish.
        EXPECT_FALSE(wizard.Navigating());
        EXPECT_TRUE(wizard.paPages->isVisible());
    }
}

TEST_F(WizardTest, StartUpLoadsTheCommandLineProjectOrAsksForARecentOne)
{
    const QString project = WriteProject(Home("p.xml"), "db");
    {
        // A project on the command line shows the go-to dialog even when the message is off.
        TTestWizard wizard;
        wizard.Options()->LoadProjectMessage = false;
        wizard.Arguments = {project, QStringLiteral("ignored")};
        TModalResponder responder;
        responder.Click(mrCancel);
        wizard.show();
        // The load may come after show() has returned, so it is waited for. It is asserted because
        // the second block needs this project in the recent list.
        ASSERT_TRUE(WaitFor([&] { return !wizard.Loaded.isEmpty(); }, 10000));
        EXPECT_TRUE(WaitFor([&] { return responder.Pending() == 0; }, 10000));
        // Stores the recent list for the next block, whose new wizard expects to find p.xml in it.
        // The two blocks must stay in this order.
        wizard.Options()->Save();
    }
    {
        // A switch is no project; with a recent list, the recent projects are offered.
        TTestWizard wizard;
        // The switch comes first and a real project second; the empty Loaded at the end shows that
        // the second argument is not taken up either.
        wizard.Arguments = {QStringLiteral("-x"), project};
        ASSERT_EQ(wizard.Options()->GetRecentProjects(), QStringList({project}));
        TModalResponder responder;
        responder.Then([](QWidget *dialog) {
            EXPECT_EQ(dialog->objectName(), "fmSelectProject");
            ClickDialogButton(dialog, mrCancel);
        });
        wizard.show();
        EXPECT_TRUE(WaitFor([&] { return responder.Pending() == 0; }, 10000));
        EXPECT_TRUE(wizard.Loaded.isEmpty());
    }
}
