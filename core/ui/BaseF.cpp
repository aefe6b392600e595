/*
 * Provides the base window, help pages opened by number, and a shared deferred refresh of action
 * states. User input passes one application-wide filter, which queues a single zero-delay timer;
 * when that fires, the registered targets are updated in order of construction. Targets enter and
 * leave the list in their constructor and destructor. A form runs its one-time setup at first show
 * and turns F1 or its help action into a context number, searched from the focused control
 * outwards.
 */
#include "core/ui/BaseF.h"

#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "core/system/SystemFunx.h"
#include "core/ui/QFormLocal.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

const char HelpContextProperty[] = "HelpContext";

QString &HelpFolderSetting()
{
    static QString folder;
    return folder;
}

// The targets and one application-wide filter that schedules their update after user input.
std::vector<TActionUpdateTarget *> &Targets()
{
    static std::vector<TActionUpdateTarget *> targets;
    return targets;
}

class TIdleUpdateFilter : public QObject
{
public:
    using QObject::QObject;

    // Only observes: the base call returns false, so the event still reaches its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
        case QEvent::Show:
            TActionUpdateTarget::ScheduleUpdates();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

bool g_updatePending = false;

} // namespace

void SetHelpContext(QWidget *widget, int context)
{
    if (widget)
        widget->setProperty(HelpContextProperty, context);
}

int HelpContextOf(const QWidget *widget)
{
    // A widget that never got a number has an invalid property value, which toInt() turns into 0,
    // the same as none.
    return widget ? widget->property(HelpContextProperty).toInt() : 0;
}

QString GetHelpFolder()
{
    return HelpFolderSetting().isEmpty() ? GetProgramFolder() + QStringLiteral("help")
                                         : HelpFolderSetting();
}

void SetHelpFolder(const QString &folder) { HelpFolderSetting() = folder; }

void ShowHelpContext(int context)
{
    const QDir folder(GetHelpFolder());
    QString page = folder.filePath(QStringLiteral("index.html"));
    // Context 120 looks for "120.html" and keeps the index page if that file is absent; 0 or a
    // negative number goes straight to the index.
    if (context > 0) {
        const QString topic = folder.filePath(QStringLiteral("%1.html").arg(context));
        if (QFileInfo::exists(topic))
            page = topic;
    }
    // Help that is not there, or that nothing opens, is said, never a key that does nothing.
    if (!QFileInfo::exists(page)) {
        ShowWarning(FormatNamedText(QStringLiteral("sHelpPageMissing"),
                                    QStringLiteral("The help page \"%s\" is not installed."),
                                    {QDir::cleanPath(page)}));
        return;
    }
    // The path is made absolute because the help folder may have been set as a relative one, which
    // would not give a complete file URL.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath())))
        ShowWarning(FormatNamedText(QStringLiteral("sHelpPageNotOpened"),
                                    QStringLiteral("The help page \"%s\" could not be opened: "
                                                   "no program of the desktop opened it."),
                                    {QDir::cleanPath(page)}));
}

// ---- Idle action updates ----

TActionUpdateTarget::TActionUpdateTarget()
{
    // Owned by the application, so it goes with it, and a later application gets its own.
    static QPointer<QObject> filter;
    // A target built before the application exists is still listed below; the filter is then
    // installed by the first target built afterwards.
    if (!filter && qApp) {
        filter = new TIdleUpdateFilter(qApp);
        qApp->installEventFilter(filter);
    }
    Targets().push_back(this);
    // The derived object is not built yet and UpdateActions is pure virtual here, so the update
    // must be queued and not called directly.
    ScheduleUpdates();
}

TActionUpdateTarget::~TActionUpdateTarget()
{
    auto &targets = Targets();
    targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
}

void TActionUpdateTarget::ScheduleUpdates()
{
    // Requests made while one is waiting are merged: ten key releases before the timer fires cause
    // one pass.
    if (g_updatePending || !qApp)
        return;
    g_updatePending = true;
    QTimer::singleShot(0, qApp, [] {
        // Cleared before the handlers run, so a request made by a handler queues a further pass
        // instead of being lost.
        g_updatePending = false;
        // A copy: an update may create or free targets.
        const std::vector<TActionUpdateTarget *> targets = Targets();
        for (TActionUpdateTarget *target : targets) {
            // The live list is fetched again for each target, since an earlier handler may have
            // changed it. If A, B and C were copied and A's handler deletes B, B is no longer
            // found and is skipped, while C is still updated.
            const auto &now = Targets();
            if (std::find(now.begin(), now.end(), target) != now.end())
                target->UpdateActions();
        }
    });
}

// ---- TfmBase ----

TfmBase::TfmBase(QWidget *parent) : QDialog(parent)
{
    resize(537, 416);
    setLayoutDirection(Qt::LeftToRight);
    m_showHelp = new QAction(GetNamedText(QStringLiteral("sHelpAction"), QStringLiteral("&Help")),
                             this);
    m_showHelp->setObjectName(QStringLiteral("aShowHelp"));
    connect(m_showHelp, &QAction::triggered, this, &TfmBase::ShowContextHelp);
    // Every window carries its localizer; it follows a language once one is selected.
    m_formLocalizer = new TQFormLocalizer(this);
    m_formLocalizer->setObjectName(QStringLiteral("FormLocalizer"));
    m_formLocalizer->SaveOptions = soIncludeFrames;
}

TfmBase::~TfmBase() = default;

int TfmBase::CurrentHelpContext() const
{
    // A form that also implements the provider interface decides alone: its answer is used even
    // when it is 0.
    if (const auto *provider = dynamic_cast<const IHelpContextProvider *>(this))
        return provider->GetHelpContext();
    // The nearest number wins: an edit with none, inside a group with 120 on a form with 100,
    // gives 120. The form itself ends the walk and is asked last.
    for (const QWidget *w = focusWidget(); w && w != this; w = w->parentWidget()) {
        if (const int context = HelpContextOf(w))
            return context;
    }
    return HelpContextOf(this);
}

void TfmBase::ShowContextHelp() { ShowHelpContext(CurrentHelpContext()); }

void TfmBase::showEvent(QShowEvent *event)
{
    if (!m_initialized) {
        // Set before the call, so a show event raised during the setup cannot start it again. The
        // setup runs here because a virtual call from the constructor would not reach the
        // subclass's override.
        m_initialized = true;
        InitializeForm();
    }
    QDialog::showEvent(event);
}

void TfmBase::keyPressEvent(QKeyEvent *event)
{
    // Only plain F1 is taken; F1 with Shift, like other keys, goes on to QDialog, which handles
    // Escape and Enter.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowContextHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
