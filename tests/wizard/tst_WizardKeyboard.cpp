#include "core/ui/AboutF.h"
#include "core/ui/cxDvsEdit.h"
#include "wizard/SaveProjectDialogF.h"
#include "core/engine/ExportClasses.h"
#include "core/project/QueryParams.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ExportProgressFm.h"
#include "wizard/GotoWizardPageF.h"
#include "wizard/InputParamsF.h"
#include "wizard/InputParamsFm.h"
#include "wizard/SelectProjectF.h"
#include "wizard/model/ExportClassFactory.h"
#include "wizard/model/ExportProgressModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QMap>
#include <QMenuBar>
#include <QTabBar>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using namespace testsupport;

namespace {

// Steps that run one after the other from a timer, each once its condition holds: the way
// to type into dialogs that run their own event loops.
class TKeyScript
{
public:
    using TCondition = std::function<bool()>;
    using TStep = std::function<void()>;

    TKeyScript()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    TKeyScript &When(TCondition condition, TStep step, const char *label)
    {
        m_steps.push_back({std::move(condition), std::move(step), label});
        return *this;
    }
    bool Done() const { return m_steps.empty(); }
    QString Next() const
    {
        return m_steps.empty() ? QString() : QString::fromLatin1(m_steps.front().Label);
    }

private:
    struct TEntry
    {
        TCondition Condition;
        TStep Step;
        const char *Label;
    };
    void Poll()
    {
        if (m_busy || m_steps.empty() || !m_steps.front().Condition())
            return;
        TEntry entry = std::move(m_steps.front());
        m_steps.pop_front();
        m_busy = true;   // a step may open a dialog: no other step runs inside it
        QTimer::singleShot(0, [this, entry] {
            entry.Step();
            m_busy = false;
        });
    }
    std::deque<TEntry> m_steps;
    QTimer m_timer;
    bool m_busy = false;
};

// The main window: the offscreen platform gives it back the activation only when asked
// (a window manager does so when a dialog closes).
QPointer<QWidget> g_main;

QWidget *Target()
{
    if (!QApplication::activeModalWidget() && g_main && !g_main->isActiveWindow()) {
        g_main->activateWindow();
        (void)QTest::qWaitForWindowActive(g_main);
    }
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = Target();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

void Type(const QString &text)
{
    QWidget *target = Target();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
}

bool ModalNamed(const char *name)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->objectName() == QLatin1String(name);
}

bool MessageShown()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->inherits("TMessageDlgForm");
}

// The widgets Tab visits on \a page, from its first control, in order.
QList<QWidget *> TabWalk(TfmBaseWizard &wizard, QWidget *page)
{
    QList<QWidget *> walk;
    Target();   // the wizard active again
    wizard.ActivatePage(page);
    QWidget *first = QApplication::focusWidget();
    if (!first || !page->isAncestorOf(first))
        return walk;
    walk << first;
    for (int i = 0; i < 60; ++i) {
        Key(Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        if (!w || !page->isAncestorOf(w) || walk.contains(w))
            break;
        walk << w;
    }
    return walk;
}

// Reading order: down the page, and left to right along a row.
QString OutOfOrder(const QList<QWidget *> &walk, QWidget *page)
{
    for (int i = 1; i < walk.size(); ++i) {
        const QRect a(walk[i - 1]->mapTo(page, QPoint(0, 0)), walk[i - 1]->size());
        const QRect b(walk[i]->mapTo(page, QPoint(0, 0)), walk[i]->size());
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (sameRow ? b.left() < a.left() : b.top() < a.top())
            return walk[i - 1]->objectName() + QStringLiteral(" -> ") + walk[i]->objectName();
    }
    return QString();
}

} // namespace

// Through every page to a finished run with the keyboard alone, and a picture of each page
// and dialog on the way.
TEST_F(WizardTest, KeyboardAloneRunsTheDemoProject)
{
    const QString run = Home("keys");
    Demo().CopyTo(run, true);
    CurrentDir here(run);
    auto wizard = NewWizard({QStringLiteral("demo-project.xml")});
    TfmZavErozerWizard &w = *wizard;
    auto onPage = [&w](QWidget *page) {
        return [&w, page] { return w.ActivePage() == page && !QApplication::activeModalWidget(); };
    };
    auto picture = [&w](const char *name) {
        SaveScreenshot(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                         : static_cast<QWidget *>(&w),
                       QString::fromLatin1(name));
    };
    TKeyScript script;
    script
        .When([] { return ModalNamed("fmGotoWizardPage"); },
              [&] {
                  picture("wizard_goto_page");
                  // Tab reaches the first choice; Space takes it; Return is OK.
                  while (!qobject_cast<QRadioButton *>(QApplication::focusWidget()))
                      Key(Qt::Key_Tab);
                  Key(Qt::Key_Space);
                  Key(Qt::Key_Return);
              }, "go-to")
        .When(onPage(w.tsSourceDatabaseConnection),
              [&] {
                  picture("wizard_page_source_database");
                  Key(Qt::Key_N, Qt::AltModifier);
              }, "source database")
        .When(onPage(w.tsExportType), [&] { Key(Qt::Key_N, Qt::AltModifier); }, "export type")
        .When(MessageShown, [&] {
                  picture("wizard_create_folder_question");
                  Key(Qt::Key_Return);   // Yes: make the folder "out"
              }, "folder question")
        .When(onPage(w.tsSourceTables),
              [&] {
                  picture("wizard_page_objects");
                  Key(Qt::Key_N, Qt::AltModifier);
              }, "objects")
        .When(onPage(w.tsExportedFields),
              [&] {
                  picture("wizard_page_fields");
                  Key(Qt::Key_B, Qt::AltModifier);   // back once, and on again
              }, "fields")
        .When(onPage(w.tsSourceTables), [&] { Key(Qt::Key_N, Qt::AltModifier); }, "objects 2")
        .When(onPage(w.tsExportedFields), [&] { Key(Qt::Key_N, Qt::AltModifier); }, "fields 2")
        .When(onPage(w.tsOptions),
              [&] {
                  picture("wizard_page_options_format");
                  w.pcExportOptions->setCurrentWidget(w.tsPerformanceOptions);
                  picture("wizard_page_options_performance");
                  w.pcExportOptions->setCurrentIndex(0);
                  Key(Qt::Key_N, Qt::AltModifier);
              }, "options")
        .When(onPage(w.tsSummary),
              [&] {
                  picture("wizard_page_summary");
                  Key(Qt::Key_S, Qt::AltModifier);   // &Start Export
              }, "summary")
        .When([] { return ModalNamed("fmQueryParametersDialog"); },
              [&] {
                  // Asked once, for the run: the value has the focus, typing replaces it.
                  EXPECT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
                  Type(QStringLiteral("2024-06-01"));
                  picture("wizard_query_parameters");
                  Key(Qt::Key_Return);
              }, "parameters for the run")
        .When([] { return ModalNamed("fmExportCompletedDialog"); },
              [&] {
                  picture("wizard_export_completed_report");
                  // Under the report the run is over: no Stop behind it.
                  EXPECT_EQ(w.bNext->text(), "&Start Export");
                  Key(Qt::Key_Return);
              }, "report")
        .When([] { return ModalNamed("fmSaveProjectDialog"); },
              [&] { Key(Qt::Key_Escape); }, "save proposal");
    g_main = &w;
    w.show();   // the go-to dialog comes up at once and takes the keyboard
    ASSERT_TRUE(WaitFor([&] { return script.Done() && !w.Engine(); }, 120000))
        << "stuck before: " << script.Next().toStdString();
    SaveScreenshot(&w, QStringLiteral("wizard_page_progress"));
    const TExportProgressModel &model = *w.ExportProgressFrame->Model;
    ASSERT_EQ(model.rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(model.StatusCode(row), epsCompleted) << row;
    EXPECT_TRUE(QFile::exists(run + QStringLiteral("/out/orders_since.csv")));
    // Back from the progress page goes to the summary.
    // (A mnemonic clicks its button a moment later, as a click it shows.)
    Key(Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return w.ActivePage() == w.tsSummary; }, 5000));
}

// Tab follows each page's layout: down the page, left to right along a row.
TEST_F(WizardTest, TabOrderFollowsEveryPagesLayout)
{
    auto wizard = NewWizard();
    TfmZavErozerWizard &w = *wizard;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    g_main = &w;
    ToOdbcSource(w, QStringLiteral("TarnwickDemo"));
    Next(w);
    ASSERT_EQ(w.ActivePage(), w.tsExportType);
    SaveScreenshot(&w, QStringLiteral("wizard_page_export_type"));
    w.ActivatePage(w.tsWelcome);
    SaveScreenshot(&w, QStringLiteral("wizard_page_welcome"));
    w.ActivatePage(w.tsSourceDatabaseType);
    SaveScreenshot(&w, QStringLiteral("wizard_page_source_type"));
    for (QWidget *page : {w.tsSourceDatabaseType, w.tsSourceDatabaseConnection, w.tsExportType,
                          w.tsOptions}) {
        SCOPED_TRACE(page->objectName().toStdString());
        const QList<QWidget *> walk = TabWalk(w, page);
        EXPECT_GE(walk.size(), 1);
        EXPECT_EQ(OutOfOrder(walk, page), QString());
    }
    // The type page's six choices are one stop, entered at the chosen one; arrows move on.
    w.ActivatePage(w.tsSourceDatabaseType);
    ASSERT_EQ(QApplication::focusWidget(), w.rbUseODBC);
    Key(Qt::Key_Down);
    EXPECT_TRUE(w.rbUseSQLServer->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), w.rbUseSQLServer);
}

TEST_F(WizardTest, PicturesOfTheRemainingDialogs)
{
    TfmAbout about;
    about.show();
    SaveScreenshot(&about, QStringLiteral("wizard_about"));
    TExportClassFactory factory;
    const QString project = Home("p.xml");
    QFile::copy(SourceDir() + QStringLiteral("/demo/demo-project.xml"), project);
    TfmSelectProject select(factory);
    select.SetRecentProjects({project, Home("missing.xml")});
    select.show();
    SaveScreenshot(&select, QStringLiteral("wizard_select_project_more_files"));
    EXPECT_EQ(select.reProjectDescription->toPlainText(), "Browse for existing Project files");
    select.tlRecentProjects->setCurrentItem(select.tlRecentProjects->topLevelItem(1));
    SaveScreenshot(&select, QStringLiteral("wizard_select_project_summary"));
    EXPECT_TRUE(select.reProjectDescription->toPlainText().contains(
        QStringLiteral("    Connection type: ODBC Driver")));
    select.tlRecentProjects->setCurrentItem(select.tlRecentProjects->topLevelItem(2));
    EXPECT_TRUE(select.reProjectDescription->toPlainText().contains(QStringLiteral("missing")));
    SaveScreenshot(&select, QStringLiteral("wizard_select_project_error"));
}

// The save dialog as the keyboard meets it: it opens on the file name with the proposal
// selected, Tab runs from the field through the boxes to the buttons, the label's Alt+P comes
// back to the field, and the path typed there is where the project lands.
TEST_F(WizardTest, SaveDialogStartsOnTheFileNameAndSavesTheTypedPath)
{
    auto wizard = NewWizard();
    QString file = Home("proposed.xml");
    const QString typed = Home("typed by keys/project.xml");
    QStringList walk;
    TKeyScript script;
    script.When([] { return ModalNamed("fmSaveProjectDialog"); },
                [&] {
                    QWidget *dialog = QApplication::activeModalWidget();
                    auto *edit = dialog->findChild<TcxFilenameEdit *>(
                        QStringLiteral("edProjectFile"));
                    ASSERT_NE(edit, nullptr);
                    EXPECT_EQ(QApplication::focusWidget(), edit->Edit());
                    EXPECT_EQ(edit->Edit()->selectedText(), file);
                    for (int i = 0; i < 7; ++i) {
                        Key(Qt::Key_Tab);
                        walk << QApplication::focusWidget()->objectName();
                    }
                    Key(Qt::Key_P, Qt::AltModifier);
                    EXPECT_EQ(QApplication::focusWidget(), edit->Edit());
                    Key(Qt::Key_A, Qt::ControlModifier);
                    Type(typed);
                    SaveScreenshot(dialog, QStringLiteral("wizard_save_project_typed"));
                    Key(Qt::Key_Return);
                }, "save dialog");
    ASSERT_TRUE(ShowSaveProjectDialog(file, wizard->Options(), [&](const QString &name) {
        ASSERT_TRUE(wizard->SaveProjectFile(name));
    }));
    EXPECT_TRUE(script.Done());
    // The field's browse button, the boxes, then the buttons.
    EXPECT_EQ(walk, (QStringList{"Button0", "cbCreateShortcut", "cbScheduleTask",
                                 "cbDontShowAgain", "bOk", "bCancel", "bHelp"}));
    EXPECT_EQ(file, typed);
    EXPECT_TRUE(QFile::exists(typed));
    EXPECT_FALSE(QFile::exists(Home("proposed.xml")));
}

// Save over another existing project file, by keys: the path typed (or chosen with the browse
// button) and Return ask first, with No as the question's default. No (Return) keeps that file
// byte for byte and the dialog open on the name; Yes (Shift+Tab, Return) replaces it. The
// project's own file, and a new one, are written without a question.
TEST_F(WizardTest, SaveDialogAsksBeforeReplacingAnotherExistingFile)
{
    struct Case
    {
        const char *Label;
        const char *Typed;             // in the home folder; empty: the proposal as it is
        bool Browse;                   // chosen in the browse button's file dialog
        QList<Qt::Key> Answer;         // on the question; empty: no question
        bool Written;
    };
    const QList<Qt::Key> yes{Qt::Key_Backtab, Qt::Key_Return};
    const Case cases[] = {
        {"another project, Return: No keeps it", "other.xml", false, {Qt::Key_Return}, false},
        {"another project, Yes replaces it", "other.xml", false, yes, true},
        {"another project browsed, No keeps it", "other.xml", true, {Qt::Key_Return}, false},
        {"another project browsed, Yes replaces it", "other.xml", true, yes, true},
        {"the project's own file, proposed", "", false, {}, true},
        {"the project's own file, typed", "own.xml", false, {}, true},
        {"a new file", "new.xml", false, {}, true},
    };
    const QString own = Home("own.xml");
    const QString other = Home("other.xml");
    auto wizard = NewWizard();
    ASSERT_TRUE(wizard->SaveProjectFile(own));   // the project the wizard holds
    const QByteArray project = FileContents(own);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        const QString typed = *c.Typed ? Home(QString::fromLatin1(c.Typed)) : own;
        QFile::remove(Home("new.xml"));
        for (const QString &file : {own, other}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("<kept " + file.toUtf8() + "/>");
        }
        const QByteArray before = FileContents(typed);
        const int counter = wizard->Options()->ProjectCounter;
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            ASSERT_EQ(dialog->objectName(), "fmSaveProjectDialog");
            if (c.Browse) {
                TypeKeys(dialog, {Qt::Key_Tab, Qt::Key_Space});   // the field's button
                return;
            }
            if (*c.Typed)
                QTest::keyClicks(FocusIn(dialog), typed);   // over the selected proposal
            TypeKeys(dialog, {Qt::Key_Return});
        });
        if (c.Browse) {
            ChooseInFileDialog(responder, typed);
            responder.Then([&](QWidget *dialog) {
                // Back from the file dialog, which a window manager activates again.
                ASSERT_EQ(dialog->objectName(), "fmSaveProjectDialog");
                dialog->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                auto *edit = dialog->findChild<TcxFilenameEdit *>(QStringLiteral("edProjectFile"));
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->GetFileName(), typed);
                TypeKeys(dialog, {Qt::Key_Return});
            });
        }
        if (!c.Answer.isEmpty()) {
            responder.Then([&](QWidget *question) {
                SaveScreenshot(question, QStringLiteral("wizard_save_project_replace_question"));
                const auto *focus = qobject_cast<QAbstractButton *>(FocusIn(question));
                ASSERT_NE(focus, nullptr);
                EXPECT_EQ(focus->text(), "&No");
                TypeKeys(question, c.Answer);
            });
        }
        if (!c.Written) {
            responder.Then([&](QWidget *dialog) {
                // Still open, on the name, which is typed again or given up with Escape.
                ASSERT_EQ(dialog->objectName(), "fmSaveProjectDialog");
                auto *edit = dialog->findChild<TcxFilenameEdit *>(QStringLiteral("edProjectFile"));
                ASSERT_NE(edit, nullptr);
                // The dialog's own focus: without a window manager nothing activates it
                // again once the question is gone.
                EXPECT_EQ(dialog->focusWidget(), edit->Edit());
                EXPECT_EQ(edit->Edit()->selectedText(), typed);
                TypeKeys(dialog, {Qt::Key_Escape});
            });
        }
        wizard->ProposeSaveProject();
        EXPECT_EQ(responder.Pending(), 0);
        const QStringList questions = responder.Seen().filter(QStringLiteral("exists"));
        if (c.Answer.isEmpty()) {
            EXPECT_EQ(questions, QStringList());
        } else {
            // Asked once: the file dialog itself does not.
            EXPECT_EQ(questions, QStringList{QStringLiteral(
                                     "Warning: other.xml already exists.\nDo you want to "
                                     "replace it?")});
        }
        if (c.Written) {
            EXPECT_EQ(FileContents(typed), project);
            EXPECT_EQ(wizard->Options()->ProjectCounter, counter + 1);
            // The file written is the project's own from now on.
            EXPECT_EQ(wizard->ProjectFileName(), typed);
        } else {
            EXPECT_EQ(FileContents(typed), before);
            EXPECT_EQ(wizard->Options()->ProjectCounter, counter);
        }
        if (typed != own) {
            // Back to own.xml as the project's file for the next case.
            ASSERT_TRUE(wizard->SaveProjectFile(own));
        }
    }
}

// Each page, each of its tabs and each connection kind, with the wizard's own buttons: no two
// captions share an accelerator, so that a letter never only moves the focus.
TEST_F(WizardTest, AcceleratorsAreUniqueOnEveryPage)
{
    auto wizard = NewWizard();
    TfmZavErozerWizard &w = *wizard;
    w.show();
    ToOdbcSource(w, QStringLiteral("TarnwickDemo"));
    Next(w);
    QStringList faults;
    auto check = [&](const QString &where) {
        const QString shared = SharedAccelerators(&w);
        if (!shared.isEmpty())
            faults << where + QStringLiteral(": ") + shared;
    };
    for (int kind = 0; kind < w.UniConnectFrame->PageCount(); ++kind) {
        w.ActivatePage(w.tsSourceDatabaseConnection);
        w.UniConnectFrame->SetConnectionPage(kind);
        check(QStringLiteral("connection page %1").arg(kind));
    }
    for (int i = 0; w.Page(i); ++i) {
        QWidget *page = w.Page(i);
        if (page == w.tsSourceDatabaseConnection)
            continue;
        w.ActivatePage(page);
        const QList<QTabWidget *> tabs = page->findChildren<QTabWidget *>();
        check(page->objectName());
        for (QTabWidget *tab : tabs) {
            if (!tab->isVisibleTo(&w))
                continue;
            for (int t = 0; t < tab->count(); ++t) {
                if (!tab->isTabVisible(t))
                    continue;
                tab->setCurrentIndex(t);
                check(page->objectName() + QStringLiteral(" / ") + tab->tabText(t));
            }
        }
    }
    EXPECT_EQ(faults.join(u'\n'), QString());
}

// Where the keys go after a dialog: the page the go-to dialog walked to has the keyboard (never
// a button of the wizard's frame, Help among them), so that Return is Next.
TEST_F(WizardTest, ReturnAfterTheGoToDialogIsNext)
{
    struct GoToCase
    {
        int Choice;   ///< in the go-to list: 0 "Step 2. Source Database", 1 "Step 3. ..."
        const char *Page;
    };
    for (const GoToCase &t : {GoToCase{0, "tsSourceDatabaseConnection"},
                              GoToCase{1, "tsExportType"}, GoToCase{2, "tsSourceTables"}}) {
        SCOPED_TRACE(t.Page);
        const QString run = Home(QStringLiteral("goto-keys%1").arg(t.Choice));
        Demo().CopyTo(run, true);
        QDir().mkpath(run + QStringLiteral("/out"));
        CurrentDir here(run);
        auto wizard = NewWizard({QStringLiteral("demo-project.xml")});
        TfmZavErozerWizard &w = *wizard;
        TKeyScript script;
        script.When([] { return ModalNamed("fmGotoWizardPage"); },
                    [&] {
                        auto *goTo =
                            qobject_cast<TfmGotoWizardPage *>(QApplication::activeModalWidget());
                        ASSERT_NE(goTo, nullptr);
                        goTo->Buttons.value(t.Choice)->setFocus();
                        Key(Qt::Key_Space);
                        Key(Qt::Key_Return);
                    }, "go-to");
        g_main = &w;
        w.show();
        ASSERT_TRUE(WaitFor([&] {
            return script.Done() && w.ActivePage()->objectName() == QLatin1String(t.Page)
                   && !QApplication::activeModalWidget();
        }, 20000)) << "stuck before: " << script.Next().toStdString();
        QWidget *page = w.ActivePage();
        // The window's own choice, before anything activates it again.
        QWidget *kept = w.focusWidget();
        EXPECT_TRUE(kept && page->isAncestorOf(kept))
            << (kept ? kept->objectName().toStdString() : std::string("nothing"));
        Target();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(page->isAncestorOf(focused)) << focused->objectName().toStdString();
        if (t.Choice != 0)
            continue;
        SaveScreenshot(&w, QStringLiteral("wizard_after_goto_keyboard"));
        Key(Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return w.ActivePage() == w.tsExportType || MessageShown(); },
                            20000));
        EXPECT_FALSE(MessageShown())
            << DialogMessage(QApplication::activeModalWidget()).toStdString();
        if (MessageShown())
            ClickDialogButton(QApplication::activeModalWidget(), mrOk);
        EXPECT_EQ(w.ActivePage(), w.tsExportType);
    }
}

// The query dialog's "Query Parameters" by keys: the first value has the keyboard, its text
// selected; Null is ticked for a NULL value (a new parameter's), and typing the value unticks
// it; Return is OK, and an empty value with Null unticked is an empty text.
TEST_F(WizardTest, QueryParametersDialogTakesTheValueFromTheKeyboard)
{
    struct Journey
    {
        const char *Label;
        const char *Stored;   ///< "Null" for a new parameter
        bool NullTicked;
        std::function<void()> Keys;
        const char *Result;   ///< the value on OK
    };
    const Journey journeys[] = {
        {"new: typing unticks Null", "Null", true, [] { Type("7"); Key(Qt::Key_Return); }, "7"},
        {"new: Return keeps Null", "Null", true, [] { Key(Qt::Key_Return); }, "Null"},
        {"new: Null unticked, nothing typed: an empty text", "Null", true,
         [] {
             Key(Qt::Key_Backtab);
             Key(Qt::Key_Space);
             Key(Qt::Key_Tab);
             Key(Qt::Key_Return);
         },
         ""},
        {"a known value: typing replaces it", "11", false,
         [] { Type("7"); Key(Qt::Key_Return); }, "7"},
        {"a known value: Return keeps it", "11", false, [] { Key(Qt::Key_Return); }, "11"},
        {"an empty text: Return keeps it", "", false, [] { Key(Qt::Key_Return); }, ""},
    };
    for (const Journey &j : journeys) {
        SCOPED_TRACE(j.Label);
        TQueryParameters params;
        TQueryParameter *p = params.Add();
        p->Name = QStringLiteral("pid");
        p->Value = QString::fromLatin1(j.Stored);
        TfmInputParams dialog;
        bool checked = false;
        TKeyScript script;
        script.When([&] { return QApplication::activeModalWidget() == &dialog; },
                    [&] {
                        checked = true;
                        TInputParamsFrame *frame = dialog.InputParamsFrame;
                        EXPECT_EQ(frame->NullBox(0)->isChecked(), j.NullTicked);
                        EXPECT_EQ(dialog.focusWidget(), frame->Editor(0));
                        EXPECT_EQ(frame->Editor(0)->selectedText(), frame->Editor(0)->text());
                        j.Keys();
                    }, "keys");
        const bool ok = dialog.Execute(&params);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(script.Done()) << script.Next().toStdString();
        EXPECT_TRUE(ok);
        EXPECT_EQ(params.GetItem(0)->Value, QString::fromLatin1(j.Result));
    }
}
