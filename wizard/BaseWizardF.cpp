/*
 * Runs the main window of a wizard: it builds the frame, menus and the Welcome, Summary and Finish
 * pages, takes in further pages, and loads and saves project files. Page order is held in m_stack,
 * pcWizard and m_captions, which must change together. Moving to a page goes through ActivatePage
 * and PageChanged, which set the header, the Next button and the enabled actions. FormCreate must
 * run after construction and before start-up, since it creates the options and the class factory.
 * Project values go into the pages through LoadProjectFrom and come back through SaveProjectTo.
 */
#include "wizard/BaseWizardF.h"

#include "core/engine/RunAppClasses.h"
#include "core/project/BaseProject.h"
#include "core/storage/BaseOptions.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/system/Collections.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/AboutF.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/UrlLinkLabel.h"
#include "core/ui/WizardInfoPanel.h"
#include "wizard/GotoWizardPageF.h"
#include "wizard/SaveProjectDialogF.h"
#include "wizard/SelectProjectF.h"
#include "wizard/model/BaseAppClassFactory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <new>

namespace {

// The owner deletes the action, so no caller has to. The object name lets the action be found with
// findChild.
QAction *NewAction(QObject *owner, const char *name, const QString &caption)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The logo panel: a soft gradient over its whole height with the product mark and title.
class TWizardLogo : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws the panel afresh from the program's icon and title, so no image has to be kept or
    // scaled when the height changes.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x68));
        gradient.setColorAt(1, QColor(0x6A, 0x9A, 0xD4));
        p.fillRect(rect(), gradient);
        // The pixmap may come out smaller than the 96 asked for, so the centring below uses its
        // real width.
        const QPixmap mark = GetProgramIcon().pixmap(96, 96);
        p.drawPixmap((width() - mark.width()) / 2, 40, mark);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        p.setFont(font);
        // Without application constants the panel is drawn with no title.
        const TAppConstsClass app = GetAppConsts();
        p.drawText(QRect(8, 150, width() - 16, 80), Qt::AlignHCenter | Qt::TextWordWrap,
                   app ? app->GetTitle() : QString());
    }
};

} // namespace

// The name is the key of the text and the second argument the English wording handed along with
// it, so the wording stays next to the place that uses it.
QString WizardText(const char *name, const char *text)
{
    return GetNamedText(QString::fromLatin1(name), QString::fromLatin1(text));
}

// ---- Construction ----

TfmBaseWizard::TfmBaseWizard(QWidget *parent) : TfmBase(parent)
{
    setObjectName(QStringLiteral("fmBaseWizard"));
    setWindowFlags(Qt::Window);
    // The program's own path is dropped, so Arguments.first() is the first real argument, which
    // showEvent may take for a project file.
    Arguments = QCoreApplication::arguments().mid(1);

    aHelp = NewAction(this, "aHelp", WizardText("aHelp", "&Help"));
    aNext = NewAction(this, "aNext", WizardText("aNext", "&Next >"));
    aBack = NewAction(this, "aBack", WizardText("aBack", "< &Back"));
    aExit = NewAction(this, "aExit", WizardText("aExit", "E&xit"));
    aFinish = NewAction(this, "aFinish", WizardText("aFinish", "&Finish"));
    aLoadProject = NewAction(this, "aLoadProject", WizardText("aLoadProject",
                                                         "Load Tarnwick Project..."));
    aSaveProject = NewAction(this, "aSaveProject", WizardText("aSaveProject", "Save Project..."));
    aHomePage = NewAction(this, "aHomePage", WizardText("aHomePage", "Tarnwick Home Page"));
    aAbout = NewAction(this, "aAbout", WizardText("aAbout", "About..."));
    aSendBugs = NewAction(this, "aSendBugs",
                          WizardText("aSendBugs", "Send Bugs or Suggestions..."));
    aPreferences = NewAction(this, "aPreferences", WizardText("aPreferences", "Preferences"));
    aLoadProject->setShortcut(QKeySequence::Open);
    aSaveProject->setShortcut(QKeySequence::Save);
    // A shortcut works only for an action that belongs to a widget of the window. Added to the
    // form itself, these two do not depend on the menu bar, which SetMainMenuVisible can hide.
    for (QAction *a : {aLoadProject, aSaveProject})
        addAction(a);

    connect(aHelp, &QAction::triggered, this, [this] { ShowContextHelp(); });
    // Commands that can fail run inside Guarded, because an exception must not pass out of a slot
    // into Qt's event loop.
    connect(aNext, &QAction::triggered, this, [this] { Guarded([this] { GoNext(); }); });
    connect(aBack, &QAction::triggered, this, [this] { Guarded([this] { GoBack(); }); });
    connect(aExit, &QAction::triggered, this, [this] { close(); });
    // The Finish page is shown first and the run starts on it. ActivatePage does no checking of
    // its own; the action is enabled only where CanFinish allows it.
    connect(aFinish, &QAction::triggered, this, [this] {
        Guarded([this] {
            ActivatePage(tsFinish);
            Execute();
        });
    });
    connect(aLoadProject, &QAction::triggered, this,
            [this] { Guarded([this] { OpenProject(); }); });
    connect(aSaveProject, &QAction::triggered, this,
            [this] { Guarded([this] { SaveProjectAction(); }); });
    connect(aHomePage, &QAction::triggered, this, [] {
        if (GetAppConsts())
            QDesktopServices::openUrl(QUrl(GetAppConsts()->GetHomePage()));
    });
    connect(aAbout, &QAction::triggered, this, [this] { ShowAboutBox(this); });
    connect(aSendBugs, &QAction::triggered, this, [] {
        if (GetAppConsts())
            QDesktopServices::openUrl(QUrl(GetAppConsts()->GetSupportPage()));
    });
    connect(aPreferences, &QAction::triggered, this,
            [this] { Guarded([this] { ShowPreferences(); }); });

    // Left: the logo and the Options button.
    paLogo = new TWizardLogo(this);
    paLogo->setObjectName(QStringLiteral("paLogo"));
    paLogo->setFixedWidth(164);
    paOptions = new QWidget(paLogo);
    paOptions->setObjectName(QStringLiteral("paOptions"));
    bOptions = new QPushButton(WizardText("bOptions", "&Options"), paOptions);
    bOptions->setObjectName(QStringLiteral("bOptions"));
    auto *optionsLayout = new QHBoxLayout(paOptions);
    optionsLayout->setContentsMargins(8, 4, 8, 8);
    optionsLayout->addWidget(bOptions);
    auto *logoLayout = new QVBoxLayout(paLogo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->addStretch(1);
    logoLayout->addWidget(paOptions);

    // Right: header, pages (with the "please wait" panel behind them), buttons.
    wipHeader = new TWizardInfoPanel(this);
    wipHeader->setObjectName(QStringLiteral("wipHeader"));
    wipHeader->setFixedHeight(62);
    paPages = new QWidget(this);
    paPages->setObjectName(QStringLiteral("paPages"));
    pcWizard = new QStackedWidget(paPages);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));
    auto *pagesLayout = new QVBoxLayout(paPages);
    pagesLayout->setContentsMargins(12, 10, 12, 6);
    pagesLayout->addWidget(pcWizard);
    // This label shares its place in the layout with the pages. LoadProject shows one and hides
    // the other while it walks through the steps.
    paWizardBack = new QLabel(WizardText("sPleaseWait", "Please Wait..."), this);
    paWizardBack->setObjectName(QStringLiteral("paWizardBack"));
    paWizardBack->setAlignment(Qt::AlignCenter);
    QFont big = paWizardBack->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2.2);
    paWizardBack->setFont(big);
    paWizardBack->hide();

    paButtons = new QWidget(this);
    paButtons->setObjectName(QStringLiteral("paButtons"));
    auto button = [this](const char *name) {
        auto *b = new QPushButton(paButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(88);
        return b;
    };
    bHelp = button("bHelp");
    bBack = button("bBack");
    bNext = button("bNext");
    bCancel = button("bCancel");
    bHelp->setVisible(false);
    bNext->setDefault(true);
    // Ties a button to an action: a click triggers it, and the button follows its enabled state.
    // The caption is copied once, so a later change of the action's text does not reach the
    // button.
    auto bind = [](QPushButton *b, QAction *a) {
        b->setText(a->text());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
    };
    bind(bHelp, aHelp);
    bind(bBack, aBack);
    bind(bCancel, aExit);
    // The Next button is not bound to one action, because it stands for aNext on most steps and
    // for aFinish at the end. The action is looked up at the moment of the click.
    connect(bNext, &QPushButton::clicked, this, [this] {
        if (m_nextAction && m_nextAction->isEnabled())
            m_nextAction->trigger();
    });
    auto *buttons = new QHBoxLayout(paButtons);
    buttons->setContentsMargins(12, 8, 12, 10);
    buttons->addWidget(bHelp);
    buttons->addStretch(1);
    buttons->addWidget(bBack);
    buttons->addWidget(bNext);
    buttons->addSpacing(12);
    buttons->addWidget(bCancel);
    // Lets eventFilter see double-clicks on the free area of the button row.
    paButtons->installEventFilter(this);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(wipHeader);
    right->addWidget(paPages, 1);
    right->addWidget(paWizardBack, 1);
    right->addWidget(line);
    right->addWidget(paButtons);

    // Must come after the actions and bOptions exist, since it uses them, and before setMenuBar,
    // which needs mbMain.
    BuildMenus();
    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(paLogo);
    main->addLayout(right, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(mbMain);
    outer->addLayout(main, 1);

    // Welcome goes in at the front, Summary and then Finish at the end, which gives the indexes 0,
    // 1 and 2 before other pages are added.
    BuildWelcomePage();
    BuildSummaryPage();
    tsFinish = new QWidget(pcWizard);
    tsFinish->setObjectName(QStringLiteral("tsFinish"));
    // The position -1 appends. The index that m_stack returns is used for the other two lists as
    // well, which keeps all three in step.
    const int finish = m_stack.InsertPage(-1, tsFinish->objectName());
    pcWizard->insertWidget(finish, tsFinish);
    m_captions.insert(m_captions.begin() + finish, WizardText("tsFinish", "Finish"));
    resize(880, 580);
}

TfmBaseWizard::~TfmBaseWizard() = default;

// Builds the same project, help and preference commands twice: as a menu bar, and as a pop-up for
// the Options button when the bar is hidden.
void TfmBaseWizard::BuildMenus()
{
    mbMain = new QMenuBar(this);
    mbMain->setObjectName(QStringLiteral("mbMain"));
    QMenu *file = mbMain->addMenu(WizardText("sFileMenu", "&File"));
    file->addAction(aExit);
    QMenu *projects = mbMain->addMenu(WizardText("sProjectsMenu", "&Projects"));
    projects->addAction(aLoadProject);
    projects->addAction(aSaveProject);
    // One submenu serves both menus. It is filled when it is about to open, so it shows the list
    // as it stands then.
    bsiRecentProjects = new QMenu(WizardText("bsiRecentProjects", "&Recent Projects"), this);
    bsiRecentProjects->setObjectName(QStringLiteral("bsiRecentProjects"));
    connect(bsiRecentProjects, &QMenu::aboutToShow, this, [this] { UpdateRecentProjectsMenu(); });
    projects->addMenu(bsiRecentProjects);
    mbMain->addMenu(WizardText("sOptionsMenu", "&Options"))->addAction(aPreferences);
    QMenu *help = mbMain->addMenu(WizardText("sHelpMenu", "&Help"));
    help->addAction(aSendBugs);
    help->addAction(aAbout);

    pmMainMenu = new QMenu(this);
    pmMainMenu->setObjectName(QStringLiteral("pmMainMenu"));
    pmMainMenu->addAction(aLoadProject);
    pmMainMenu->addAction(aSaveProject);
    pmMainMenu->addMenu(bsiRecentProjects);
    pmMainMenu->addSeparator();
    pmMainMenu->addAction(aSendBugs);
    pmMainMenu->addAction(aAbout);
    pmMainMenu->addSeparator();
    pmMainMenu->addAction(aPreferences);
    // The menu opens above the button, right edges together where that fits.
    connect(bOptions, &QPushButton::clicked, this, [this] {
        // The menu has not been laid out yet, so its size hint stands in for its real size.
        const QSize size = pmMainMenu->sizeHint();
        QPoint at = bOptions->mapToGlobal(QPoint(bOptions->width() - size.width(),
                                                 -size.height()));
        // With a button 148 wide and a menu of 200, the menu starts 52 to the left of the button.
        // If that falls left of coordinate 0, the left edges are lined up instead.
        if (at.x() < 0)
            at.setX(bOptions->mapToGlobal(QPoint(0, 0)).x());
        pmMainMenu->popup(at);
    });
}

// Lays the page out with empty labels; SetupWelcomePage fills them in later, from FormCreate.
void TfmBaseWizard::BuildWelcomePage()
{
    tsWelcome = new QWidget(pcWizard);
    tsWelcome->setObjectName(QStringLiteral("tsWelcome"));
    laWelcome = new QLabel(tsWelcome);
    laWelcome->setObjectName(QStringLiteral("laWelcome"));
    QFont title = laWelcome->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.6);
    laWelcome->setFont(title);
    laWelcomeHint = new QLabel(tsWelcome);
    laWelcomeHint->setObjectName(QStringLiteral("laWelcomeHint"));
    laWelcomeHint->setWordWrap(true);
    laVersion = new QLabel(tsWelcome);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    // The key of the tooltip is the label's name with Hint added, for example laSupportCenterHint.
    auto link = [this](const char *name, const char *hint) {
        auto *l = new TUrlLinkLabel(tsWelcome);
        l->setObjectName(QString::fromLatin1(name));
        l->setToolTip(WizardText((QByteArray(name) + "Hint").constData(), hint));
        return l;
    };
    laCompanyHomePage = link("laCompanyHomePage",
                             "Click here if you want to know more about our products");
    laProductHomePage = link("laProductHomePage",
                             "Click here if you want to download latest version");
    laSupportCenter = link("laSupportCenter",
                           "Click here if you want to send bug report or suggestion");
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    const std::pair<const char *, const char *> captions[] = {
        {"laVersionHint", "Product Version:"},
        {"laCompanyHomePageCaption", "Company Web Site:"},
        {"laProductHomePageCaption", "Product Home Page:"},
        {"laSupportCenterCaption", "Support Center:"},
    };
    // Runs parallel to captions: entry i of both makes row i of the grid. A further row needs an
    // entry in each and a higher bound in the loop.
    QWidget *values[] = {laVersion, laCompanyHomePage, laProductHomePage, laSupportCenter};
    for (int i = 0; i < 4; ++i) {
        auto *caption = new QLabel(WizardText(captions[i].first, captions[i].second), tsWelcome);
        caption->setObjectName(QString::fromLatin1(captions[i].first));
        grid->addWidget(caption, i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(tsWelcome);
    layout->setContentsMargins(8, 16, 8, 8);
    layout->setSpacing(16);
    layout->addWidget(laWelcome);
    layout->addWidget(laWelcomeHint);
    layout->addStretch(1);
    layout->addLayout(grid);
    const int index = m_stack.InsertPage(0, tsWelcome->objectName());
    pcWizard->insertWidget(index, tsWelcome);
    m_captions.insert(m_captions.begin() + index, WizardText("tsWelcome", "Welcome"));
}

// The text itself is written later by RefreshSummary; here only the empty, read-only view and the
// save button are set up.
void TfmBaseWizard::BuildSummaryPage()
{
    tsSummary = new QWidget(pcWizard);
    tsSummary->setObjectName(QStringLiteral("tsSummary"));
    reSummary = new QTextEdit(tsSummary);
    reSummary->setObjectName(QStringLiteral("reSummary"));
    reSummary->setReadOnly(true);
    reSummary->setLineWrapMode(QTextEdit::NoWrap);
    auto *laSummaryHint = new QLabel(WizardText("laSummaryHint", "Summary:"), tsSummary);
    laSummaryHint->setObjectName(QStringLiteral("laSummaryHint"));
    laSummaryHint->setBuddy(reSummary);
    bSaveProject = new QPushButton(aSaveProject->text(), tsSummary);
    bSaveProject->setObjectName(QStringLiteral("bSaveProject"));
    connect(bSaveProject, &QPushButton::clicked, aSaveProject, &QAction::trigger);
    // The button was given the action's text once and follows its enabled state from here on.
    connect(aSaveProject, &QAction::changed, bSaveProject,
            [this] { bSaveProject->setEnabled(aSaveProject->isEnabled()); });
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(bSaveProject);
    auto *layout = new QVBoxLayout(tsSummary);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(laSummaryHint);
    layout->addWidget(reSummary, 1);
    layout->addLayout(row);
    const int index = m_stack.InsertPage(-1, tsSummary->objectName());
    pcWizard->insertWidget(index, tsSummary);
    m_captions.insert(m_captions.begin() + index, WizardText("tsSummary", "Summary"));
}

// The second half of the set-up, kept out of the constructor because a derived class's overrides
// are not reached while the base constructor runs. A second call does nothing.
void TfmBaseWizard::FormCreate()
{
    if (m_created)
        return;
    m_created = true;
    // The options and the factory come first, since the settings, the project functions and the
    // dialogs below work through them.
    m_options = CreateOptions();
    m_classFactory = CreateClassFactory();
    InitPages();
    // Settings that cannot be read are reported and the wizard goes on with the options as they
    // are. Only Exception is held here; other errors pass to the caller.
    try {
        LoadSettings();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    SetupWelcomePage();
    SetupProjectDialogs();
    LoadLogo();
}

// ---- Pages ----

int TfmBaseWizard::InsertPage(QWidget *page, const QString &caption, int helpContext,
                              const QString &comment, QWidget *before)
{
    // Without a page to go before, the new one goes ahead of the Summary. With Welcome 0, Summary
    // 1 and Finish 2, the first page inserted gets index 1 and the Summary moves to 2. A page that
    // is not in the wizard gives -1, which appends.
    const int at = PageIndex(before ? before : tsSummary);
    const int index = m_stack.InsertPage(at, page->objectName());
    pcWizard->insertWidget(index, page);
    m_captions.insert(m_captions.begin() + index, caption);
    SetHelpContext(page, helpContext);
    // The comment can be set only once the page is in pcWizard, because the header's list is
    // rebuilt from the order of the widgets there.
    SetPageComment(page, comment);
    return index;
}

// Stores the comment by page and then hands the header a complete new list, since inserting a page
// shifts the ones behind it.
void TfmBaseWizard::SetPageComment(QWidget *page, const QString &comment)
{
    m_pageComments[page] = comment;
    // The header shows comment line (page index - 1).
    QStringList comments;
    for (int i = 1; i < pcWizard->count(); ++i)
        comments << m_pageComments[pcWizard->widget(i)];
    wipHeader->SetComments(comments);
}

// The new caption appears in the header at the next PageChanged. A page that is not in the wizard
// is ignored.
void TfmBaseWizard::SetPageCaption(QWidget *page, const QString &caption)
{
    const int index = PageIndex(page);
    if (index >= 0)
        m_captions[size_t(index)] = caption;
}

// Gives -1 for a null pointer as well as for a page that is not in the wizard, which callers use
// as their test. The cast is there because indexOf takes a pointer to non-const and does not
// change the page.
int TfmBaseWizard::PageIndex(const QWidget *page) const
{
    return page ? pcWizard->indexOf(const_cast<QWidget *>(page)) : -1;
}

QWidget *TfmBaseWizard::Page(int index) const { return pcWizard->widget(index); }

// The active page is the one m_stack names, not the one pcWizard happens to show; ActivatePage
// keeps the two equal.
QWidget *TfmBaseWizard::ActivePage() const { return Page(m_stack.ActiveIndex()); }

QString TfmBaseWizard::PageCaption(const QWidget *page) const
{
    const int index = PageIndex(page);
    return index >= 0 ? m_captions[size_t(index)] : QString();
}

// Goes straight to a page without validating the one being left and without asking whether the
// target is visible; GoNext and GoBack take care of that. An unknown page changes nothing.
void TfmBaseWizard::ActivatePage(QWidget *page)
{
    const int index = PageIndex(page);
    if (index < 0)
        return;
    // m_stack must have the new index before PageChanged runs, which reads the active page from
    // there.
    m_stack.SetActiveIndex(index);
    pcWizard->setCurrentIndex(index);
    PageChanged();
}

// Hiding a page takes it out of the walk by Next and Back but leaves it in the lists, so the
// indexes of the other pages stay the same.
void TfmBaseWizard::SetPageVisible(QWidget *page, bool visible)
{
    m_stack.SetPageVisible(PageIndex(page), visible);
}

bool TfmBaseWizard::PageVisible(const QWidget *page) const
{
    return m_stack.PageVisible(PageIndex(page));
}

// Brings everything around the pages into line with the active one. The page with index 3 and the
// caption Summary gets the heading "Step 3. Summary".
void TfmBaseWizard::PageChanged()
{
    const int index = m_stack.ActiveIndex();
    wipHeader->setVisible(index != 0);
    if (index > 0)
        wipHeader->SetPageIndex(index - 1);
    wipHeader->SetCaption(FormatNamedText(QStringLiteral("sWizardStep"),
                                          QStringLiteral("Step %d. %s"),
                                          {GetStepNumber(), PageCaption(ActivePage())}));
    // From the Summary on, the Next button carries Finish. This comes before alMainUpdate, so the
    // button already listens to the right action when the enabled states change.
    SetNextAction(ActivePage() == tsSummary || ActivePage() == tsFinish ? aFinish : aNext);
    alMainUpdate();
    FocusFirstControl();
}

void TfmBaseWizard::FocusFirstControl()
{
    // The page's first control in Tab order takes the focus, so the keyboard starts there.
    QWidget *page = ActivePage();
    // A window that is not shown yet cannot take the focus in a useful way, so nothing is done
    // then.
    if (!page || !isVisible())
        return;
    // The focus chain is a ring through the whole window, so the search ends when it comes back to
    // the form. If no control on the page fits, the focus stays where it was.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
            || !w->isVisibleTo(page))
            continue;
        if (auto *radio = qobject_cast<QRadioButton *>(w); radio && !radio->isChecked()) {
            // A group of choices is entered at its chosen one.
            for (QRadioButton *other : w->parentWidget()->findChildren<QRadioButton *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                // w may be changed inside this loop because the list of siblings was taken from
                // its parent beforehand.
                if (other->isChecked() && other->isVisibleTo(page) && other->isEnabled())
                    w = other;
            }
        }
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

// Hands the Next button to another action. The old connection is cut first, or a change of the
// former action would still alter the button.
void TfmBaseWizard::SetNextAction(QAction *action)
{
    if (m_nextAction)
        disconnect(m_nextAction, &QAction::changed, bNext, nullptr);
    m_nextAction = action;
    bNext->setText(action->text());
    bNext->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, bNext, [this, action] {
        if (m_nextAction == action) {
            bNext->setText(action->text());
            bNext->setEnabled(action->isEnabled());
        }
    });
}

// For edits made on a page: notes that the step has changed and works out the enabled actions
// again.
void TfmBaseWizard::StepChanged()
{
    MarkStepChanged();
    alMainUpdate();   // an edit may make Next possible (or not)
}

void TfmBaseWizard::MarkStepChanged() { m_stack.MarkStepChanged(); }

void TfmBaseWizard::MarkStepDone() { m_stack.MarkStepDone(); }

bool TfmBaseWizard::IsStepChanged() const { return m_stack.IsStepChanged(); }

// Returns false only when the page refuses its values. On the last visible page it returns true
// without moving, so a loop over GoNext needs an end condition of its own.
bool TfmBaseWizard::GoNext()
{
    if (!ValidateActivePage())
        return false;
    const int next = m_stack.NextVisible(m_stack.ActiveIndex());
    if (next >= 0)
        ActivatePage(Page(next));
    return true;
}

// Going back does not validate. KeepActivePage is called in its place, so a half-filled step does
// not hold the user there.
void TfmBaseWizard::GoBack()
{
    KeepActivePage();
    const int previous = m_stack.PreviousVisible(m_stack.ActiveIndex());
    if (previous >= 0)
        ActivatePage(Page(previous));
}

// The number is the page's index, so Welcome is 0 and hidden pages are counted too.
int TfmBaseWizard::GetStepNumber() const { return m_stack.ActiveIndex(); }

// Finish is open on the Summary page only. On the Finish page the button still carries the action
// but is disabled.
bool TfmBaseWizard::CanFinish() const { return ActivePage() == tsSummary && !IsBusy(); }

// The one place where the enabled states are worked out. It has to be called after a change of the
// page, of m_navigating, or of what CanGoNext and IsBusy go by. aExit is not touched, so its
// button stays usable.
void TfmBaseWizard::alMainUpdate()
{
    const bool busy = IsBusy();
    aBack->setEnabled(m_stack.ActiveIndex() > 0 && !busy && !m_navigating);
    aFinish->setEnabled(CanFinish() && !m_navigating);
    aNext->setEnabled(CanGoNext() && !m_navigating);
    const bool free = !busy && !m_navigating;
    for (QAction *menu : mbMain->actions())
        menu->setEnabled(free);
    bOptions->setEnabled(free);
}

// ---- Set-up ----

void TfmBaseWizard::InitPages()
{
    ActivatePage(tsWelcome);
}

void TfmBaseWizard::SetupWelcomePage()
{
    const TAppConstsClass app = GetAppConsts();
    if (!app)
        return;
    laWelcome->setText(app->GetTitle());
    laCompanyHomePage->setText(app->GetCompany().GetHomePage());
    laProductHomePage->setText(app->GetHomePage());
    laSupportCenter->setText(app->GetCompany().GetSupportPage());
    // The labels show the address itself, so the link is taken from the text that has just been
    // set.
    for (TUrlLinkLabel *l : {laCompanyHomePage, laProductHomePage, laSupportCenter})
        l->SetURL(l->text());
    laVersion->setText(GetAppVersionText());
}

void TfmBaseWizard::SetupProjectDialogs()
{
    setWindowTitle(GetAppTitle(GetAppConsts()));
}

void TfmBaseWizard::LoadLogo()
{
    paLogo->update();   // the logo is drawn by its panel
}

// Needs the options that FormCreate makes.
void TfmBaseWizard::LoadSettings() { m_options->Load(); }

void TfmBaseWizard::SaveSettings() { m_options->Save(); }

// The menu bar and the Options button stand in for each other: one is shown when the other is
// hidden, so the commands stay within reach.
void TfmBaseWizard::SetMainMenuVisible(bool visible)
{
    mbMain->setVisible(visible);
    paOptions->setVisible(!visible);
}

// ---- Start-up and closing ----

void TfmBaseWizard::showEvent(QShowEvent *event)
{
    TfmBase::showEvent(event);
    // The event comes again each time the window is hidden and shown; the start-up must run once.
    if (m_shown)
        return;
    m_shown = true;
    m_commandLineProject.clear();
    // The first argument is taken for a project file unless it is empty or begins with a hyphen,
    // which marks an option: orders.xml is loaded, -x is not.
    if (!Arguments.isEmpty() && !Arguments.first().isEmpty()
        && !Arguments.first().startsWith(QLatin1Char('-')))
        m_commandLineProject = Arguments.first();
    // After the form has appeared.
    QTimer::singleShot(0, this, [this] { Guarded([this] { StartupAction(); }); });
}

// A project named on the command line comes first. Otherwise the selection is offered only if the
// option asks for it, there are recent projects, and none has been loaded meanwhile.
void TfmBaseWizard::StartupAction()
{
    if (!m_commandLineProject.isEmpty())
        LoadProject(m_commandLineProject);
    else if (m_options->AskLoadProject && !m_options->GetRecentProjects().isEmpty()
             && !m_project)   // not when a project is being loaded already
        OpenProject();
}

bool TfmBaseWizard::CanClose() { return true; }

void TfmBaseWizard::closeEvent(QCloseEvent *event)
{
    // Starts as false, so that if CanClose throws, the error is shown and the window stays open.
    bool close = false;
    Guarded([&] { close = CanClose(); });
    if (!close) {
        event->ignore();
        return;
    }
    // Settings that cannot be saved are reported, but the window closes all the same.
    Guarded([this] { SaveSettings(); });
    event->accept();
}

// A second signal during the shutdown is ignored. The exit code follows the shell's convention of
// 128 plus the signal number, so SIGTERM, 15, gives 143.
void TfmBaseWizard::EndBySignal(int signalNumber)
{
    if (m_ending)
        return;
    m_ending = true;
    StopForExit();
    // Every event loop ends, a run's and a dialog's included; the run waits for its workers
    // to end (and so remove their working files) before it returns.
    QCoreApplication::exit(128 + signalNumber);
}

void TfmBaseWizard::reject()
{
    // Escape does not leave the wizard; Exit does.
}

bool TfmBaseWizard::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click counts as handled and goes no further; other events take the normal way.
    if (watched == paButtons && event->type() == QEvent::MouseButtonDblClick) {
        // Lets a user see how a failure is reported.
        Guarded([] { throw Exception(QStringLiteral("Exception for error report testing!")); });
        return true;
    }
    return TfmBase::eventFilter(watched, event);
}

// The barrier between the wizard's code and Qt's event loop. EAbort ends the action without a
// message. bad_alloc is caught ahead of std::exception because it derives from it and would
// otherwise lose its own wording.
void TfmBaseWizard::Guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowError(e.Message());
    } catch (const std::bad_alloc &e) {
        ShowError(QStringLiteral("Not enough memory to go on (%1).").arg(QLatin1String(e.what())));
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

// A context of 0 means that the page has none, and the wizard's own is used.
int TfmBaseWizard::GetHelpContext() const
{
    const int context = HelpContextOf(ActivePage());
    return context ? context : HelpContextOf(this);
}

// ---- Project files ----

std::unique_ptr<TBaseProject> TfmBaseWizard::CreateProjectObject() const
{
    return m_classFactory->CreateProject();
}

QString TfmBaseWizard::GetDefaultProjectFileName() const
{
    QString folder = m_options->ProjectDirectory;
    // The remembered folder may have been removed or may lie on a drive that is not there, so it
    // is used only while it exists.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = GetPersonalFolder();
    // With a counter of 3 the proposed name is Project3.xml. The counter moves on in
    // ProposeSaveProject, after a successful save.
    return MakeFileName(folder, QStringLiteral("Project%1").arg(m_options->ProjectCounter),
                        QStringLiteral(".xml"));
}

void TfmBaseWizard::PutRecentProject(const QString &fileName)
{
    // Kept with its whole path: the list is read from anywhere (the automation library).
    const QString file = QFileInfo(fileName).absoluteFilePath();
    m_options->ProjectDirectory = QFileInfo(file).absolutePath();
    // Moves the file to the front without leaving a second entry: a, b, c becomes b, a, c when b
    // is used.
    QStringList recent = m_options->GetRecentProjects();
    // Paths compare exactly: two files that differ only in case are two files here.
    recent.removeAll(file);
    recent.prepend(file);
    m_options->SetRecentProjects(recent);
}

// The folder that a project's relative paths count from. Until a project has been loaded or saved,
// that is the current directory.
QString TfmBaseWizard::ProjectFolder() const
{
    return m_projectFileName.isEmpty() ? QDir::currentPath()
                                       : QFileInfo(m_projectFileName).absolutePath();
}

// Fills a project from the pages and returns false if they refuse. KeepUnchangedValues then
// compares it with what the pages gave right after loading and with what the file held. Both kept
// projects are null until a file has been loaded.
bool TfmBaseWizard::MakeProject(TBaseProject *project)
{
    if (!SaveProjectTo(project))
        return false;
    KeepUnchangedValues(project, m_shownProject.get(), m_project.get());
    return true;
}

void TfmBaseWizard::LoadProject(const QString &fileName)
{
    // The former project is given up before the new file is read, and the snapshot of the pages
    // with it, so that values of two different files are not compared with each other.
    m_project = CreateProjectObject();
    m_shownProject.reset();
    // The file name is set before the file is read, because ProjectFolder and ProjectFolderChanged
    // go by it.
    m_projectFileName = QFileInfo(fileName).absoluteFilePath();
    ProjectFolderChanged();
    QString readerError;
    try {
        m_project->LoadFromFile(fileName);
        // What a run would refuse is refused here too, never replaced by a default; only
        // what the pages set (a single-file format's file) may be missing.
        const QString problem = m_project->EditingProblemText();
        // A problem found in the values takes the same way as a file that cannot be read: the
        // pages stay as they are and the warning at the end shows the text.
        if (!problem.isEmpty())
            readerError = problem + QStringLiteral("\n\n");
    } catch (const EXMLReaderException &e) {
        readerError = e.Message() + QStringLiteral("\n\n");
    }
    // The file is the latest project from now on; one saved during the walk below comes
    // after it and so goes before it in the list.
    PutRecentProject(fileName);
    if (readerError.isEmpty() && m_project->IsValidForEditing()) {
        LoadProjectFrom(m_project.get());
        // Reads the pages back at once, as a snapshot of how they present this file before the
        // user has edited anything; MakeProject relies on it. If the pages refuse, there is no
        // snapshot.
        m_shownProject = CreateProjectObject();
        if (!SaveProjectTo(m_shownProject.get()))
            m_shownProject.reset();
        // The question of where to go is also put for a project from the command line, even when
        // the option is switched off.
        if (m_options->LoadProjectMessage || !m_commandLineProject.isEmpty()) {
            QStringList captions;
            QList<QWidget *> pages;
            GetPageList(captions, pages);
            int chosen = -1;
            bool dontShow = false;
            if (ShowGotoWizardPage(QFileInfo(fileName).fileName(), captions, chosen, dontShow)
                && chosen >= 0) {
                // A choice outside the list, or an entry without a page, means the Finish page.
                QWidget *target = pages.value(chosen, tsFinish);
                if (!target)
                    target = tsFinish;
                bool failed = false;
                paPages->hide();
                paWizardBack->show();
                // The walk lets events through, so the user could click in the middle of it. With
                // m_navigating set, alMainUpdate switches off the navigation, the menus and the
                // Options button.
                m_navigating = true;
                m_walkingToRun = target == tsFinish;
                alMainUpdate();
                try {
                    // The walk goes forward page by page, so each step is validated as if the user
                    // had pressed Next. It ends at the target, at the Summary, or where no next
                    // step is possible. For a run it therefore stops at the Summary, and the
                    // Finish action does the rest.
                    while (ActivePage() != target && ActivePage() != tsSummary && CanGoNext()) {
                        QCoreApplication::processEvents();
                        if (!GoNext()) {
                            // The walk stops on the page that refused its values, where the user
                            // can put them right.
                            failed = true;
                            break;
                        }
                        QCoreApplication::processEvents();
                    }
                } catch (...) {
                    // Puts the window back as after a normal walk before the error goes on to
                    // Guarded; otherwise the navigation would stay switched off and the pages
                    // hidden.
                    m_navigating = false;
                    m_walkingToRun = false;
                    paWizardBack->hide();
                    paPages->show();
                    alMainUpdate();
                    throw;
                }
                m_navigating = false;
                m_walkingToRun = false;
                paWizardBack->hide();
                paPages->show();
                alMainUpdate();
                // The pages were hidden during the walk, so the page reached could not take
                // the keyboard; it does now (left alone, it lands on the first button, Help).
                FocusFirstControl();
                // trigger does nothing on a disabled action, so m_navigating must be cleared and
                // alMainUpdate called before this.
                if (!failed && target == tsFinish && CanFinish())
                    aFinish->trigger();
            }
            // The tick box is kept even if the dialog was cancelled.
            m_options->LoadProjectMessage = !dontShow;
        }
    } else {
        const TAppConstsClass app = GetAppConsts();
        ShowWarning(readerError
                    + FormatNamedText(QStringLiteral("sBrokenProject"),
                                      QStringLiteral("Can't load the \"%s\" file.\nIt's broken "
                                                     "or isn't a correct %s Project File."),
                                      {QFileInfo(fileName).fileName(),
                                       app ? app->GetFullName() : QString()}));
    }
}

// Saves the pages as a project file and makes it the current project. Returns false, with nothing
// written, if the preparation or the pages refuse.
bool TfmBaseWizard::SaveProjectFile(const QString &fileName)
{
    const std::unique_ptr<TBaseProject> project = CreateProjectObject();
    if (!PrepareProjectSave() || !MakeProject(project.get()))
        return false;
    // Relative paths count from the project's folder: saved elsewhere, they are rewritten to
    // name the same files from there.
    const QString saved = QFileInfo(fileName).absoluteFilePath();
    const QString from = ProjectFolder();
    const QString to = QFileInfo(saved).absolutePath();
    // The folders are compared in cleaned form, so that /work/a and /work/./a do not count as a
    // move.
    const bool moved = QDir::cleanPath(from) != QDir::cleanPath(to);
    if (moved)
        MoveProjectPaths(project.get(), from, to);
    // The file is written before the pages and the kept projects are touched. If writing throws,
    // the wizard still describes the former project.
    project->SaveToFile(fileName);
    PutRecentProject(fileName);
    if (moved) {
        // The pages now describe the saved file; moving their paths is no edit of theirs.
        const int changed = m_stack.ChangedStep();
        MovePagePaths(from, to);
        m_stack.SetChangedStep(changed);
        // The two kept projects move as well, since the next MakeProject compares them with pages
        // whose paths have already been rewritten.
        for (TBaseProject *kept : {m_project.get(), m_shownProject.get()}) {
            if (kept)
                MoveProjectPaths(kept, from, to);
        }
    }
    if (saved != m_projectFileName) {
        m_projectFileName = saved;
        if (moved)
            ProjectFolderChanged();
    }
    return true;
}

void TfmBaseWizard::OpenProject()
{
    // With no recent projects there is nothing to select from, so the file dialog comes at once.
    bool browse = m_options->GetRecentProjects().isEmpty();
    bool dontShow = false;
    QString file;
    if (!browse) {
        if (!ShowSelectProject(*m_classFactory, m_options->GetRecentProjects(), file, browse,
                               dontShow)) {
            m_options->AskLoadProject = !dontShow;
            return;
        }
    }
    // Reached with an empty recent list, or when the user chose to browse in the selection dialog,
    // which sets the flag.
    if (browse) {
        const QString fullName = GetAppConsts() ? GetAppConsts()->GetFullName() : QString();
        QFileDialog dialog(this, FormatNamedText(QStringLiteral("sOpenProjectFileTitle"),
                                                 QStringLiteral("Open %s Project File"),
                                                 {fullName}),
                           QFileInfo(GetDefaultProjectFileName()).absolutePath());
        dialog.setObjectName(QStringLiteral("odLoadProject"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({FormatNamedText(QStringLiteral("sProjectFileNameFilter"),
                                               QStringLiteral("%s Project Files (*.xml)"),
                                               {fullName}),
                               GetNamedText(QStringLiteral("sAllFilesFilter"),
                                            QStringLiteral("All Files (*)"))});
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        file = dialog.selectedFiles().constFirst();
    }
    LoadProject(file);
    // Set after the load, so an error thrown by LoadProject leaves the option as it was.
    m_options->AskLoadProject = !dontShow;
}

void TfmBaseWizard::SaveProjectAction()
{
    const QString fullName = GetAppConsts() ? GetAppConsts()->GetFullName() : QString();
    // Proposes the current project's own file, or a numbered name in the default folder if there
    // is none yet.
    const QString proposed =
        !m_projectFileName.isEmpty() ? m_projectFileName : GetDefaultProjectFileName();
    QFileDialog dialog(this, FormatNamedText(QStringLiteral("sSaveProjectFileTitle"),
                                             QStringLiteral("Save %s Project File"), {fullName}),
                       QFileInfo(proposed).absolutePath());
    dialog.setObjectName(QStringLiteral("odSaveProject"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({FormatNamedText(QStringLiteral("sProjectFileNameFilter"),
                                           QStringLiteral("%s Project Files (*.xml)"),
                                           {fullName}),
                           GetNamedText(QStringLiteral("sAllFilesFilter"),
                                        QStringLiteral("All Files (*)"))});
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(QFileInfo(proposed).fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SaveProjectFile(dialog.selectedFiles().constFirst());
}

// Offers to save through the wizard's own dialog, which does the saving by calling back. The
// counter goes up only when the dialog reports success, so a cancelled proposal gives the same
// number again.
void TfmBaseWizard::ProposeSaveProject()
{
    QString file = !m_projectFileName.isEmpty() ? m_projectFileName : GetDefaultProjectFileName();
    if (ShowSaveProjectDialog(
            file, m_options.get(),
            [this](const QString &name) {
                // The callback has no result, so a refused save is passed on as EAbort, which
                // Guarded takes as an end without a message.
                if (!SaveProjectFile(name))
                    throw EAbort();
            },
            m_projectFileName))
        ++m_options->ProjectCounter;
}

void TfmBaseWizard::UpdateRecentProjectsMenu()
{
    bsiRecentProjects->clear();
    // The menu shows the first twenty entries, the latest in front; the stored list is not
    // shortened.
    const QStringList recent = m_options->GetRecentProjects().mid(0, 20);
    for (int i = 0; i < recent.size(); ++i) {
        const QString file = recent[i];
        QAction *item = bsiRecentProjects->addAction(
            QStringLiteral("&%1 %2").arg(i < 9 ? QString::number(i + 1) : QString(), file));
        // The path is captured by value, because the loop's variable is gone when the entry is
        // chosen.
        connect(item, &QAction::triggered, this,
                [this, file] { Guarded([this, file] { LoadProject(file); }); });
    }
    bsiRecentProjects->setEnabled(!recent.isEmpty());
}

// ---- Summary ----

void TfmBaseWizard::RefreshSummary()
{
    // Painting is held back while the text grows line by line. It must be switched on again on
    // every way out, hence the catch that rethrows.
    reSummary->setUpdatesEnabled(false);
    reSummary->clear();
    try {
        DescribeProject();
    } catch (...) {
        reSummary->setUpdatesEnabled(true);
        throw;
    }
    reSummary->setUpdatesEnabled(true);
    // Appending has moved the view to the end, so it is brought back to the first line.
    reSummary->moveCursor(QTextCursor::Start);
}

// Makes a temporary project from the pages as they stand, so the summary shows current values and
// not those of the loaded file. The wizard passes itself as the target; AddHeader and AddLine put
// the text into reSummary.
void TfmBaseWizard::DescribeProject()
{
    const std::unique_ptr<TBaseProject> project = CreateProjectObject();
    MakeProject(project.get());
    m_classFactory->CreateProjectDescriptor()->Describe(project.get(), *this);
}

void TfmBaseWizard::AddHeader(const QString &text)
{
    // An empty line separates a section from the one before; the first has none.
    if (!reSummary->document()->isEmpty())
        reSummary->append(QString());
    // The colour in use is kept and set again at the end, so that the heading does not change what
    // follows.
    const QColor color = reSummary->textColor();
    reSummary->setTextColor(palette().color(QPalette::WindowText));
    reSummary->setFontWeight(QFont::Bold);
    reSummary->append(text);
    reSummary->setFontWeight(QFont::Normal);
    reSummary->setTextColor(color);
}

// Sets colour and weight itself, so a line looks the same whatever was written before it. The four
// spaces indent it under its heading.
void TfmBaseWizard::AddLine(const QString &text)
{
    reSummary->setTextColor(palette().color(QPalette::WindowText));
    reSummary->setFontWeight(QFont::Normal);
    reSummary->append(QStringLiteral("    ") + text);
}
