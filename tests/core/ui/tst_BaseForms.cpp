/*
 * Drives the shared forms, dialogs and small controls with keys, clicks and events, then checks
 * their texts, states, colours and results. Some forms are subclassed here to count calls or to
 * change a hook. URL handlers and the help folder are process-wide, so a test that sets them also
 * clears them before it ends. A modal dialog blocks its caller, so its answer is queued before the
 * call that opens it.
 */
#include "core/system/ZavErozerAppConsts.h"
#include "core/ui/AboutF.h"
#include "core/ui/BarFunx.h"
#include "core/ui/BaseDialogF.h"
#include "core/ui/BaseFm.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/UrlLinkLabel.h"
#include "core/ui/WaitThreadF.h"
#include "core/ui/WizardInfoPanel.h"
#include "core/ui/cxDvsEdit.h"

#include "tests/support/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Records the addresses the desktop is asked to open.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TUrlRecorder(const QStringList &schemes) : m_schemes(schemes)
    {
        // Qt calls the handler by its method name, so the string must match the slot below. While
        // it is registered, addresses of that scheme land here and no browser or viewer starts.
        for (const QString &s : m_schemes)
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    // The registration is global and would outlive this object, so it is withdrawn for the same
    // schemes that the constructor registered.
    ~TUrlRecorder() override
    {
        for (const QString &s : m_schemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    QStringList Opened;

public slots:
    void Open(const QUrl &url) { Opened << url.toString(); }

private:
    QStringList m_schemes;
};

// No context is set on this form, so the 777 it reports can come only from the interface.
class TProviderForm : public TfmBase, public IHelpContextProvider
{
public:
    int GetHelpContext() const override { return 777; }
};

// Points the global help folder at a temporary one for as long as the object lives. Only context
// 120 has a page of its own, so another number has to fall back to index.html.
class THelpFolder
{
public:
    THelpFolder()
    {
        for (const char *page : {"index.html", "120.html"}) {
            // The file is local to the loop body, so it is flushed and closed before the next page
            // is written and before the folder is used.
            QFile f(m_dir.filePath(QString::fromLatin1(page)));
            f.open(QIODevice::WriteOnly);
            f.write("<html></html>");
        }
        SetHelpFolder(m_dir.path());
    }
    // The body runs before m_dir is destroyed, so the setting is cleared while the folder still
    // exists.
    ~THelpFolder() { SetHelpFolder(QString()); }
    QString Page(const QString &name) const
    {
        // Built as a file URL string because the recorder stores url.toString(), which makes the
        // two directly comparable.
        return QUrl::fromLocalFile(m_dir.filePath(name)).toString();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(BaseForms, ContextHelpWalksUpToTheFirstControlWithAContext)
{
    THelpFolder help;
    TUrlRecorder recorder({QStringLiteral("file")});

    TfmBase form;
    auto *panel = new QWidget(&form);
    auto *edit = new QLineEdit(panel);
    // The context sits on the panel and not on the edit, so the lookup has to climb one level from
    // the focused control to find 120.
    SetHelpContext(panel, 120);
    form.show();
    edit->setFocus();
    // The lookup depends on the focused control, so the test goes on only once the form reports
    // the edit as focused.
    ASSERT_TRUE(WaitFor([&] { return form.focusWidget() == edit; }, 2000));
    EXPECT_EQ(form.CurrentHelpContext(), 120);
    QTest::keyClick(edit, Qt::Key_F1);   // F1 in the edit reaches the form
    ASSERT_EQ(recorder.Opened.size(), 1);
    EXPECT_EQ(recorder.Opened.at(0), help.Page(QStringLiteral("120.html")));

    // No context anywhere: the default page; a context without a page: the default page too.
    SetHelpContext(panel, 0);
    form.aShowHelp()->trigger();
    SetHelpContext(&form, 555);
    form.ShowContextHelp();
    // Entry 0 is the page opened by F1 above. The remaining two come from the action with no
    // context and from 555, which has no 555.html.
    EXPECT_EQ(recorder.Opened.mid(1), QStringList({help.Page(QStringLiteral("index.html")),
                                                   help.Page(QStringLiteral("index.html"))}));

    // The form's own provider wins.
    TProviderForm provided;
    EXPECT_EQ(provided.CurrentHelpContext(), 777);
}

// Missing help is said, by F1 as by the help command: a key never does nothing.
TEST(BaseForms, MissingHelpIsSaidWithThePage)
{
    TUrlRecorder recorder({QStringLiteral("file")});
    SetHelpFolder(QStringLiteral("/nonexistent/help-folder"));
    TModalResponder responder;
    // Two answers are queued up front, one for the direct call and one for F1. Each message box
    // would otherwise hold the test.
    responder.Click(mrOk).Click(mrOk);
    ShowHelpContext(120);
    TfmBase form;
    form.show();
    QTest::keyClick(&form, Qt::Key_F1);
    // Cleared before the checks so that later tests do not inherit the folder.
    SetHelpFolder(QString());
    EXPECT_TRUE(recorder.Opened.isEmpty());
    // Both messages name index.html: context 120 finds no page of its own and falls back, and the
    // form has no context at all.
    EXPECT_EQ(responder.Seen(),
              QStringList(2, QStringLiteral("Warning: The help page "
                                            "\"/nonexistent/help-folder/index.html\" is not "
                                            "installed.")));
}

namespace {
class TCountingForm : public TfmBase
{
public:
    int Initialized = 0;

protected:
    void InitializeForm() override { ++Initialized; }
};
} // namespace

TEST(BaseForms, InitializeFormRunsOnceBeforeTheFirstShow)
{
    TCountingForm form;
    // Construction alone must not run the hook, since a virtual call from a base constructor would
    // not reach the override.
    EXPECT_EQ(form.Initialized, 0);
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(form.Initialized, 1);
    EXPECT_EQ(form.size(), QSize(537, 416));
}

TEST(BaseForms, BaseDialogButtonsReturnTheirResults)
{
    for (const auto &[name, result] : {std::pair{"bOk", 1}, std::pair{"bCancel", 2}}) {
        TfmBaseDialog dialog;
        EXPECT_TRUE(dialog.bOk()->isDefault());
        EXPECT_EQ(dialog.bCancel()->text(), "&Cancel");
        EXPECT_EQ(dialog.paButtons()->height(), 46);
        // The zero timer fires only once exec() runs its event loop, so the click arrives while
        // the dialog is modal. The name is copied into a QString of its own because findChild
        // needs one.
        QTimer::singleShot(0, &dialog, [&dialog, name = QString::fromLatin1(name)] {
            dialog.findChild<QPushButton *>(name)->click();
        });
        EXPECT_EQ(dialog.exec(), result);
    }
}

namespace {
class TGuardedDialog : public TfmBaseDialog
{
public:
    bool Allowed = false;

protected:
    void alDialogUpdate() override
    {
        // The base handler runs first so that the state set here is the final one. The OK button
        // follows its action, which is how the test sees the result.
        TfmBaseDialog::alDialogUpdate();
        aOK()->setEnabled(Allowed);
    }
};
} // namespace

TEST(BaseForms, ActionStatesFollowTheUpdateHandlerWhenIdle)
{
    TGuardedDialog dialog;
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.bOk()->isEnabled(); }, 2000));
    dialog.Allowed = true;
    // Changing the plain field signals nothing, so another update pass is requested. It runs when
    // the application is idle, hence the wait.
    TActionUpdateTarget::ScheduleUpdates();
    EXPECT_TRUE(WaitFor([&] { return dialog.bOk()->isEnabled(); }, 2000));
}

TEST(BaseForms, BarHelperCategoriesAndButtons)
{
    TBarManager manager;
    // An unknown name is appended and its new index returned, so an empty manager gives File 0 and
    // Hidden 1.
    EXPECT_EQ(BarHelper::CategoryIndex(&manager, QStringLiteral("File"), true), 0);
    EXPECT_EQ(BarHelper::CategoryIndex(&manager, QStringLiteral("Hidden"), false), 1);
    // An existing category keeps its visibility whatever the flag says.
    EXPECT_EQ(BarHelper::CategoryIndex(&manager, QStringLiteral("Hidden"), true), 1);
    EXPECT_FALSE(manager.Category(1).Visible);
    EXPECT_EQ(manager.CategoryCount(), 2);

    QToolBar bar;
    QAction open(QStringLiteral("Open")), save(QStringLiteral("Save"));
    // The flag asks for a separator before the button. The first button has nothing before it and
    // gets none, so two buttons make three bar entries.
    EXPECT_NE(BarHelper::AddButton(&bar, &open, true, &manager, 0), nullptr);
    EXPECT_NE(BarHelper::AddButton(&bar, &save, true, &manager, 0), nullptr);
    ASSERT_EQ(bar.actions().size(), 3);   // open, separator, save
    EXPECT_TRUE(bar.actions().at(1)->isSeparator());
    // The category lists the two actions in the order they were added, without the separator.
    EXPECT_EQ(manager.Category(0).Actions, (QList<QAction *>{&open, &save}));
}

TEST(BaseForms, SetControlEnabledReachesNestedControls)
{
    QGroupBox group;
    auto *panel = new QWidget(&group);
    auto *edit = new QLineEdit(panel);
    auto *label = new QLabel(&group);
    SetControlEnabled(&group, false);
    for (QWidget *w : {static_cast<QWidget *>(&group), panel, static_cast<QWidget *>(edit),
                       static_cast<QWidget *>(label)})
        EXPECT_FALSE(w->isEnabled());
    // The edit lies two levels below the group, so enabling has to leave the deeper children
    // usable again too.
    SetControlEnabled(&group, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(label->isEnabled());
}

TEST(BaseForms, InfoPanelCommentLineAndGradient)
{
    TWizardInfoPanel panel;
    EXPECT_EQ(panel.size(), QSize(220, 60));
    EXPECT_EQ(panel.CommentText(), "Some comment text");
    panel.SetComments({"first", "second", "third"});
    // An index past the last comment is held at the last one: 5 with three comments gives "third".
    const struct
    {
        int Index;
        QString Text;
    } cases[] = {{0, "first"}, {1, "second"}, {2, "third"}, {5, "third"}};
    for (const auto &c : cases) {
        panel.SetPageIndex(c.Index);
        EXPECT_EQ(panel.CommentText(), c.Text) << c.Index;
    }
    // Navy to white: step 0 is the start, step 254 the end, the middle half way.
    EXPECT_EQ(panel.GradientColor(0), QColor(0, 0, 0x80));
    EXPECT_EQ(panel.GradientColor(254), QColor(255, 255, 255));
    // Step 127 of 254 is exactly half. Red and green go from 0 to 127.5 and blue from 128 to
    // 191.5, and both round up to 128 and 192.
    EXPECT_EQ(panel.GradientColor(127), QColor(128, 128, 192));
    panel.SetColorEnd(QColor(0x80, 0, 0));
    EXPECT_EQ(panel.GradientColor(254), QColor(0x80, 0, 0));

    panel.SetCaption(QStringLiteral("Source Database"));
    panel.resize(500, 60);
    // The dark red end colour from the check above is replaced, because the picture is expected to
    // end in white.
    panel.SetColorEnd(Qt::white);
    const QImage image = SaveScreenshot(&panel, QStringLiteral("wizard-info-panel"));
    EXPECT_EQ(image.size(), QSize(500, 60));
    // The strip runs from navy at the left to white at the right.
    EXPECT_EQ(image.pixelColor(0, 56), QColor(0, 0, 0x80));
    EXPECT_EQ(image.pixelColor(499, 56), QColor(255, 255, 255));
    EXPECT_GT(DistinctColours(image), 20);
}

TEST(BaseForms, LinkLabelColoursAndClicks)
{
    TUrlRecorder recorder({QStringLiteral("https")});
    TUrlLinkLabel label;
    label.setText(QStringLiteral("Home page"));
    label.resize(100, 20);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.TextColor(), QColor(0, 0, 255));

    // Hover is simulated by sending the events straight to the label, so the result does not
    // depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.TextColor(), QColor(255, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.TextColor(), QColor(0, 0, 255));   // not used yet

    // Empty URL: the click only marks the label visited.
    int clicks = 0;
    QObject::connect(&label, &TUrlLinkLabel::clicked, [&] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(label.Visited());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(recorder.Opened.isEmpty());
    // The leave event ends any hover state, so the colour read next is the visited one.
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.TextColor(), QColor(0x80, 0, 0x80));

    label.SetURL(QStringLiteral("https://example.org/support"));
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(recorder.Opened, QStringList({"https://example.org/support"}));
    // A new link colour shows at once, even though the label has already been visited.
    label.SetColorLink(Qt::green);
    EXPECT_EQ(label.TextColor(), QColor(Qt::green));
}

TEST(BaseForms, WaitWindowStopsOnceAndCannotBeClosed)
{
    QThread thread;   // its own event loop: runs until asked to quit
    thread.start();
    TfmWaitThread *form = ShowWaitDialog(&thread, nullptr, QStringLiteral("Connecting..."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->laWait()->text(), "Connecting...");
    form->close();
    EXPECT_TRUE(form->isVisible());
    int stops = 0;
    QObject::connect(form, &TfmWaitThread::stopRequested, [&] { ++stops; });
    form->bStop()->click();
    // The first click disables the button, and Qt ignores click() on a disabled button, so the
    // count stays at 1.
    form->bStop()->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(form->bStop()->text(), "Stopping...");
    EXPECT_FALSE(form->bStop()->isEnabled());
    EXPECT_TRUE(thread.isInterruptionRequested());
    // Takes the pointer by reference and clears it, so the caller keeps no dangling address. The
    // thread is still running at this point.
    FreeWaitDialog(form);
    EXPECT_EQ(form, nullptr);
    // The interruption request only sets a flag that a plain event loop does not look at. The
    // thread has to be told to quit and waited for, because destroying a running QThread aborts
    // the program.
    thread.quit();
    thread.wait();
}

TEST(BaseForms, FileNameEditStartsTheDialogAtTheTextsFolder)
{
    TcxFilenameEdit edit;
    edit.SetFileName(QStringLiteral("/data/exports/result.csv"));
    QString folder, file;
    // Without an initial folder the text is split into folder and name. Once InitialDir is set it
    // takes the folder's place, and the whole text is passed on as the file.
    edit.DialogStart(folder, file);
    EXPECT_EQ(folder, "/data/exports");
    EXPECT_EQ(file, "result.csv");
    edit.InitialDir = QStringLiteral("/srv");
    edit.DialogStart(folder, file);
    EXPECT_EQ(folder, "/srv");
    EXPECT_EQ(file, "/data/exports/result.csv");
    // Captions and masks alternate between the bars. Each mask goes in brackets after its caption
    // with semicolons turned into spaces, so four pieces give two filters.
    EXPECT_EQ(TcxFilenameEdit::NameFilters(
                  QStringLiteral("Access (*.mdb,*.accdb)|*.mdb;*.accdb|All Files (*.*)|*.*")),
              QStringList({"Access (*.mdb,*.accdb) (*.mdb *.accdb)", "All Files (*.*) (*.*)"}));
}


TEST(BaseForms, FileNameEditButtonsRebuildAndClickOrder)
{
    TcxFilenameEdit edit;
    ASSERT_EQ(edit.ButtonCount(), 1);
    EXPECT_EQ(edit.ButtonGlyph(0), int(dkOpen));
    // Watched, not compared by address: the new button may well take the old one's memory.
    QPointer<QToolButton> before = edit.Button();
    edit.SetKind(dkSave);   // the glyph follows the kind at once
    ASSERT_EQ(edit.ButtonCount(), 1);
    EXPECT_EQ(edit.ButtonGlyph(0), int(dkSave));
    // A null pointer here proves that the old button was really deleted and not just hidden or
    // reused.
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(edit.Button(), nullptr);
    EXPECT_EQ(edit.Options, TOpenOptions(ofHideReadOnly) | ofEnableSizing);

    // The click handler runs before the file dialog opens; the dialog gets the options.
    QStringList order;
    edit.Properties().OnButtonClick = [&](TcxCustomFilenameEdit *sender, int index) {
        EXPECT_EQ(sender, &edit);
        order << QStringLiteral("click %1").arg(index);
    };
    edit.Properties().LookupItems = {QStringLiteral("/a.xml")};
    edit.Options |= ofOverwritePrompt;
    edit.Filter = QStringLiteral("Text (*.txt)|*.txt");
    TModalResponder responder;
    // Queued before the click, which does not return until the file dialog closes. Rejecting it at
    // the end lets the test continue.
    responder.Then([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        order << QStringLiteral("dialog");
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        // The overwrite option added above must reach the dialog as its opposite: asking for the
        // prompt leaves DontConfirmOverwrite off.
        EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(files->nameFilters(), QStringList({"Text (*.txt) (*.txt)"}));
        files->reject();
    });
    edit.Button()->click();
    EXPECT_EQ(order, QStringList({"click 0", "dialog"}));

    TcxFilenameEdit copy;
    copy.Assign(edit);
    EXPECT_EQ(copy.Kind(), dkSave);
    EXPECT_EQ(copy.Filter, edit.Filter);
    EXPECT_EQ(copy.Options, edit.Options);
}

namespace {

// An edit with a drop-down of its lookup items before the file button.
class TLookupEdit : public TcxFilenameEdit
{
public:
    // While the base constructor runs, virtual calls do not reach this class, so its extra button
    // could not be made there. Rebuilding here calls the override.
    TLookupEdit() { RebuildButtons(); }
    QStringList Actions;

protected:
    void CreateButtons() override
    {
        // Added first, so the drop-down is index 0 and the file button moves to 1. ButtonAction
        // relies on this order.
        AddButton(-1);
        TcxFilenameEdit::CreateButtons();
    }
    // The base version is not called, so clicking the file button records a word and opens no
    // dialog.
    void ButtonAction(int index) override
    {
        if (index == 0)
            Actions << Properties().LookupItems;
        else
            Actions << QStringLiteral("browse");
    }
};

} // namespace

TEST(BaseForms, FileNameEditSubclassesAddButtons)
{
    TLookupEdit edit;
    ASSERT_EQ(edit.ButtonCount(), 2);
    EXPECT_EQ(edit.ButtonAt(0)->text(), "...");
    EXPECT_EQ(edit.ButtonGlyph(1), int(dkOpen));
    edit.Properties().LookupItems = {QStringLiteral("/p/one.xml"), QStringLiteral("/p/two.xml")};
    edit.ButtonAt(0)->click();
    edit.SetKind(dkSave);   // rebuilding keeps the subclass's buttons
    ASSERT_EQ(edit.ButtonCount(), 2);
    edit.ButtonAt(1)->click();
    // The first click adds both lookup items and the second adds "browse", which shows that the
    // indexes still hold after the rebuild.
    EXPECT_EQ(edit.Actions, QStringList({"/p/one.xml", "/p/two.xml", "browse"}));
}

TEST(BaseForms, AboutBoxShowsTheCurrentProduct)
{
    // Registered before the form is made, because the box is checked against the current product's
    // constants.
    RegisterZavErozerAppConsts();
    TfmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Norvalis Tarnwick");
    EXPECT_EQ(about.laAppName->text(), "Norvalis Tarnwick");
    EXPECT_EQ(about.laVersion->text(), GetAppVersionText());
    EXPECT_EQ(about.laProductHomePage->URL(), GetAppConsts()->GetHomePage());
    EXPECT_EQ(about.laCompanyHomePage->URL(), GetAppConsts()->GetCompany().GetHomePage());
    EXPECT_FALSE(about.imAppIcon->pixmap().isNull());
    about.show();
    const QImage picture = SaveScreenshot(&about, QStringLiteral("core_ui_about"));
    EXPECT_GT(DistinctColours(picture), 8);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        QTest::keyClick(dialog, Qt::Key_Return);   // OK is the default button
    });
    // Opens a box of its own, separate from the one above, and returns once the queued key press
    // has closed it.
    ShowAboutBox();
    EXPECT_EQ(responder.Seen().size(), 1);
}

#include "tst_BaseForms.moc"
