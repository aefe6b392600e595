#pragma once

// The base of every window of the main program and of the scheduler agent (TfmBase), the
// context help service, and the idle update of action states that the forms and frames share.
//
// Context help: help context numbers are kept on widgets (SetHelpContext); F1 or the form's
// help action shows the topic of the focused control, of its nearest parent with a context,
// or of the form. Topics are pages of an HTML help folder (<program folder>/help by default),
// "<context>.html" for a context above 0 and "index.html" otherwise, opened with the
// desktop's handler. Without the folder or the page, help does nothing.
//
// Threads: the GUI thread only.

#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class TQFormLocalizer;

/// Answers the help context for a form's current state (the wizard's base form offers it).
class IHelpContextProvider
{
public:
    virtual ~IHelpContextProvider() = default;
    virtual int GetHelpContext() const = 0;
};

/// Sets / reads the help context number of a widget (0: none).
void SetHelpContext(QWidget *widget, int context);
int HelpContextOf(const QWidget *widget);

/// The folder of the HTML help pages; SetHelpFolder changes it (empty: the default).
QString GetHelpFolder();
void SetHelpFolder(const QString &folder);
/// Opens the page of \a context (the default page for 0 or less; the default page too when
/// the topic's is missing). A missing page, or one nothing opens, is said in a message.
void ShowHelpContext(int context);

/// Something whose actions get their enabled states refreshed when the program is idle
/// (after user input), as the forms' and frames' action lists are.
class TActionUpdateTarget
{
public:
    TActionUpdateTarget();
    virtual ~TActionUpdateTarget();
    /// Runs the target's update handler now.
    virtual void UpdateActions() = 0;
    /// Asks for an update of every target once the event loop is idle again.
    static void ScheduleUpdates();
};

/// The base form: the program's font and look, the form localizer, F1 context help.
class TfmBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfmBase(QWidget *parent = nullptr);
    ~TfmBase() override;

    /// The form's localizer (QFormLocal): "Caption" and "Hint", frames included.
    TQFormLocalizer *FormLocalizer() const { return m_formLocalizer; }
    QAction *aShowHelp() const { return m_showHelp; }

    /// The context of IHelpContextProvider when the form offers it, else that of the focused
    /// control or its nearest parent with one, else the form's own; then ShowHelpContext.
    void ShowContextHelp();
    /// The help context ShowContextHelp would show.
    int CurrentHelpContext() const;

protected:
    /// Sets the form up; runs once, before the form is first shown.
    virtual void InitializeForm() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TQFormLocalizer *m_formLocalizer = nullptr;
    QAction *m_showHelp = nullptr;
    bool m_initialized = false;
};
