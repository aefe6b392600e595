#pragma once

// The frame of every wizard of the program: pages shown one at a time under a header, the
// buttons Help, Back, Next (which becomes the descendant's finish action on the last pages,
// and Stop while the job runs) and Exit, the command menu of the Options button, the project
// files (open, recent projects, save), the program options and the About box.
//
// Pages are our own stack: a descendant inserts its pages between Welcome and Summary; a page
// may be hidden, and then Next and Back pass over it. Next asks the descendant to check and
// process the active page (ValidateActivePage); the changed step (WizardPageStack) tells a
// page whether its work must be done again.
//
// Creation: the constructors build the controls; the most derived class calls FormCreate at
// the end of its constructor, which runs the virtual set-up (options, factory, pages,
// settings, welcome page, project dialogs) once the whole object exists.
//
// Failures never leave an event handler: every command shows its error with ShowError.
// Threads: the GUI thread only.

#include "core/ui/BaseF.h"
#include "wizard/model/BaseProjectDescriptor.h"
#include "wizard/model/WizardPageStack.h"

#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class TBaseAppClassFactory;
class TBaseOptions;
class TBaseProject;
class TUrlLinkLabel;
class TWizardInfoPanel;

/// The named text \a name with its English default \a text (the wizard's forms' captions).
QString WizardText(const char *name, const char *text);

class TfmBaseWizard : public TfmBase,
                      public IProjectSummaryWriter,
                      public IHelpContextProvider,
                      public TActionUpdateTarget
{
    Q_OBJECT
public:
    explicit TfmBaseWizard(QWidget *parent = nullptr);
    ~TfmBaseWizard() override;

    /// The creation sequence; the most derived class calls it once, last in its constructor.
    void FormCreate();

    // --- Pages
    /// Adds \a page before the page \a before (null: before Summary) with a caption, a help
    /// context and the header's comment line; returns its index.
    int InsertPage(QWidget *page, const QString &caption, int helpContext,
                   const QString &comment, QWidget *before = nullptr);
    int PageIndex(const QWidget *page) const;
    QWidget *Page(int index) const;
    QWidget *ActivePage() const;
    void ActivatePage(QWidget *page);
    /// Shows or hides a page's "tab": hidden pages are skipped by Next and Back.
    void SetPageVisible(QWidget *page, bool visible);
    bool PageVisible(const QWidget *page) const;
    QString PageCaption(const QWidget *page) const;
    void SetPageCaption(QWidget *page, const QString &caption);
    /// The header's comment line of a page.
    void SetPageComment(QWidget *page, const QString &comment);
    TWizardPageStack &Stack() { return m_stack; }

    /// The shared change handler of the pages' editors: the active page changed.
    void StepChanged();
    void MarkStepChanged();
    void MarkStepDone();
    bool IsStepChanged() const;

    /// Validates the active page and moves to the next shown page; answers the validation.
    bool GoNext();
    void GoBack();

    // --- Project files
    void LoadProject(const QString &fileName);
    bool SaveProjectFile(const QString &fileName);
    void OpenProject();
    void ProposeSaveProject();
    /// The file the save dialogs propose for a project never saved: "Project<n>.xml" in the
    /// options' ProjectDirectory (the folder of the last project loaded or saved) when it
    /// exists, else in the documents folder.
    QString GetDefaultProjectFileName() const;
    void RefreshSummary();
    std::unique_ptr<TBaseProject> CreateProjectObject() const;
    TBaseProject *LoadedProject() const { return m_project.get(); }
    QString ProjectFileName() const { return m_projectFileName; }
    /// The folder a project's relative paths count from: that of the project file last loaded
    /// or saved, else the process's current folder.
    QString ProjectFolder() const;
    /// The project the pages describe (SaveProjectTo), with every value the user did not
    /// change since the project was loaded kept as the file had it (KeepUnchangedValues);
    /// false when the descendant refused.
    bool MakeProject(TBaseProject *project);
    TBaseOptions *Options() const { return m_options.get(); }
    const TBaseAppClassFactory &ClassFactory() const { return *m_classFactory; }
    bool Navigating() const { return m_navigating; }
    /// True while the go-to walk runs towards an immediate run ("Start export process
    /// immediately"): the pages pass by unseen.
    bool WalkingToRun() const { return m_walkingToRun; }

    /// The program's arguments (without the program); the first one not starting with "-"
    /// is a project loaded after the form appears. Defaults to the application's.
    QStringList Arguments;

    void SetMainMenuVisible(bool visible);

    /// A signal asked the program to end (a logout, a supervisor, Ctrl+C): a run is stopped as
    /// Stop stops it (its working files go, older files stay), no question is asked, and the
    /// application's event loops end with 128 + \a signalNumber.
    void EndBySignal(int signalNumber);
    /// True once EndBySignal was called: nothing more is shown.
    bool Ending() const { return m_ending; }

    // --- IProjectSummaryWriter, IHelpContextProvider
    void AddHeader(const QString &text) override;
    void AddLine(const QString &text) override;
    int GetHelpContext() const override;
    void UpdateActions() override { alMainUpdate(); }

    /// Runs \a action; an exception it raises is shown with ShowError (the boundary of every
    /// command: nothing crosses the event loop).
    static void Guarded(const std::function<void()> &action);

    // --- Controls
    QWidget *paLogo = nullptr;
    QWidget *paOptions = nullptr;
    QPushButton *bOptions = nullptr;
    TWizardInfoPanel *wipHeader = nullptr;
    QStackedWidget *pcWizard = nullptr;
    QWidget *paPages = nullptr;
    QLabel *paWizardBack = nullptr;
    QWidget *paButtons = nullptr;
    QPushButton *bHelp = nullptr;
    QPushButton *bBack = nullptr;
    QPushButton *bNext = nullptr;
    QPushButton *bCancel = nullptr;
    QMenuBar *mbMain = nullptr;
    QMenu *pmMainMenu = nullptr;
    QMenu *bsiRecentProjects = nullptr;
    QWidget *tsWelcome = nullptr;
    QWidget *tsSummary = nullptr;
    QWidget *tsFinish = nullptr;
    QLabel *laWelcome = nullptr;
    QLabel *laWelcomeHint = nullptr;
    QLabel *laVersion = nullptr;
    TUrlLinkLabel *laCompanyHomePage = nullptr;
    TUrlLinkLabel *laProductHomePage = nullptr;
    TUrlLinkLabel *laSupportCenter = nullptr;
    QTextEdit *reSummary = nullptr;
    QPushButton *bSaveProject = nullptr;

    QAction *aHelp = nullptr;
    QAction *aNext = nullptr;
    QAction *aBack = nullptr;
    QAction *aExit = nullptr;
    QAction *aFinish = nullptr;
    QAction *aLoadProject = nullptr;
    QAction *aSaveProject = nullptr;
    QAction *aHomePage = nullptr;
    QAction *aAbout = nullptr;
    QAction *aSendBugs = nullptr;
    QAction *aPreferences = nullptr;

protected:
    // --- The descendant's part
    virtual bool ValidateActivePage() { return true; }
    virtual void SetupWelcomePage();
    virtual void SetupProjectDialogs();
    virtual void InitPages();
    virtual void LoadLogo();
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual int GetStepNumber() const;
    virtual bool CanFinish() const;
    virtual bool CanGoNext() const { return true; }
    virtual std::unique_ptr<TBaseOptions> CreateOptions() = 0;
    virtual std::unique_ptr<TBaseAppClassFactory> CreateClassFactory() = 0;
    virtual void Execute() = 0;
    virtual bool IsBusy() const = 0;
    virtual void ShowPreferences() = 0;
    virtual bool SaveProjectTo(TBaseProject *project) = 0;
    virtual void LoadProjectFrom(TBaseProject *project) = 0;
    /// One caption per page the go-to box offers, each with its page (null: start at once).
    virtual void GetPageList(QStringList &captions, QList<QWidget *> &pages) = 0;
    /// Whether the form may close now (asked before the settings are saved).
    virtual bool CanClose();
    /// Asks a running job to stop, without waiting and without a question.
    virtual void StopForExit() {}
    /// ProjectFolder changed (a project was loaded or saved elsewhere).
    virtual void ProjectFolderChanged() {}
    /// Before a project file is saved: a question the save needs; false cancels the save.
    virtual bool PrepareProjectSave() { return true; }
    /// The project is saved in \a to instead of \a from: \a project's relative paths are
    /// rewritten so that they name the same files from there.
    virtual void MoveProjectPaths(TBaseProject *project, const QString &from, const QString &to)
    {
        Q_UNUSED(project) Q_UNUSED(from) Q_UNUSED(to)
    }
    /// The same for the relative paths the pages show, once the project lies in \a to.
    virtual void MovePagePaths(const QString &from, const QString &to)
    {
        Q_UNUSED(from) Q_UNUSED(to)
    }
    /// Back leaves the active page: what the user made there is kept, as Next keeps it.
    virtual void KeepActivePage() {}

    /// The action list's update: enabled states of the navigation and the menus.
    virtual void alMainUpdate();
    /// A page became active: header, Next's action.
    virtual void PageChanged();
    /// Puts \a action behind the Next button (its caption, state and click).
    void SetNextAction(QAction *action);
    /// Gives the focus to the first control of the active page (the checked one of a group
    /// of radio buttons).
    void FocusFirstControl();
    QAction *NextAction() const { return m_nextAction; }

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWelcomePage();
    void BuildSummaryPage();
    void BuildMenus();
    void StartupAction();
    void UpdateRecentProjectsMenu();
    void PutRecentProject(const QString &fileName);
    void DescribeProject();
    void SaveProjectAction();

    TWizardPageStack m_stack;
    std::vector<QString> m_captions;
    std::unique_ptr<TBaseOptions> m_options;
    std::unique_ptr<TBaseAppClassFactory> m_classFactory;
    std::unique_ptr<TBaseProject> m_project;
    /// What the pages gave back just after m_project was loaded into them.
    std::unique_ptr<TBaseProject> m_shownProject;
    QString m_projectFileName;
    QString m_commandLineProject;
    QAction *m_nextAction = nullptr;
    std::map<const QWidget *, QString> m_pageComments;
    bool m_navigating = false;
    bool m_walkingToRun = false;
    bool m_ending = false;
    bool m_shown = false;
    bool m_created = false;
};
