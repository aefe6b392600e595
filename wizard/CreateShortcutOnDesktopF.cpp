/*
 * Asks for a shortcut name and the console run's options, then puts a link to the console program
 * on the desktop. ShowCreateDesktopShortcut fills the form and runs it; alDialogUpdate decides
 * whether OK is available; accepting leads to done, which creates the link before the dialog may
 * close. A failure raised as Exception is shown and the dialog stays open, so a true answer means
 * that CreateShortcut went through.
 */
#include "wizard/CreateShortcutOnDesktopF.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/ConsoleOptionsFm.h"
#include "wizard/model/DesktopFunx.h"
#include "wizard/model/WizardPrograms.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfmCreateDesktopShortcut::TfmCreateDesktopShortcut(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmCreateDesktopShortcut"));
    setWindowTitle(GetNamedText(QStringLiteral("sCreateShortcutCaption"),
                                QStringLiteral("Create Shortcut on the Desktop")));
    edShortcutName = new QLineEdit(paDialog());
    edShortcutName->setObjectName(QStringLiteral("edShortcutName"));
    auto *laName = NewBuddyLabel(paDialog(), QStringLiteral("laShortcutName"),
                                 QStringLiteral("Shortcut &name"), edShortcutName);
    auto *group = new QGroupBox(GetNamedText(QStringLiteral("gbConsoleAppOptions"),
                                             QStringLiteral(" Console Application Options")),
                                paDialog());
    group->setObjectName(QStringLiteral("gbConsoleAppOptions"));
    ConsoleOptionsFrame = new TConsoleOptionsFrame(group);
    auto *inner = new QVBoxLayout(group);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->addWidget(ConsoleOptionsFrame);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addWidget(laName);
    layout->addWidget(edShortcutName);
    layout->addWidget(group, 1);
    resize(460, 280);
}

// Blanks at both ends are dropped, so a name made of blanks counts as empty and keeps OK disabled.
QString TfmCreateDesktopShortcut::ShortcutName() const { return edShortcutName->text().trimmed(); }

void TfmCreateDesktopShortcut::SetShortcutName(const QString &name)
{
    edShortcutName->setText(name);
}

void TfmCreateDesktopShortcut::alDialogUpdate()
{
    const TConsoleOptionsFrame *f = ConsoleOptionsFrame;
    // A missing log file name matters only while the log is on: with the log off, a shortcut name
    // and a project file are enough.
    aOK()->setEnabled(!ShortcutName().isEmpty() && !f->ProjectFile().isEmpty()
                      && (!f->EnableLog() || !f->LogFile().isEmpty()));
}

// Needs the application constants to be set, as they supply both the arguments and the program's
// name. Errors leave as exceptions, which done handles.
void TfmCreateDesktopShortcut::CreateShortcut()
{
    const TConsoleOptionsFrame *f = ConsoleOptionsFrame;
    const TAppConstsClass app = GetAppConsts();
    // The shortcut runs in the console program's folder: names typed relative to this one
    // go there whole.
    auto whole = [](const QString &file) {
        // Relative names are resolved against this process's current folder: in /home/demo,
        // "log.txt" becomes "/home/demo/log.txt". An empty name, possible for the log when it is
        // off, stays empty and does not become a path.
        return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
    };
    const QStringList arguments =
        app->BuildConsoleArguments(whole(f->ProjectFile()), f->EnableLog(), f->OpenLogFile(),
                                   whole(f->LogFile()));
    const QString target = FindSiblingProgram(app->GetConsoleProgramName());
    CreateShellLink(target, ShortcutName(), slfDesktop, QString(),
                    QFileInfo(target).absolutePath(), arguments, QString(), m_linkFile);
}

// QDialog calls this for acceptance with 1 and for rejection with 0, so Cancel goes straight to
// the base. The link is made before the base call, since that call closes the dialog.
void TfmCreateDesktopShortcut::done(int result)
{
    if (result == 1) {
        try {
            CreateShortcut();
        } catch (const Exception &e) {
            ShowError(e.Message());
            return;   // the dialog stays open
        }
    }
    TfmBaseDialog::done(result);
}

bool ShowCreateDesktopShortcut(const QString &shortcutName, const QString &projectFile,
                               const QString &logFile)
{
    TfmCreateDesktopShortcut form;
    QString name = shortcutName;
    // The default text joins the project's name and the program's title: "orders.v2.xml" and
    // "Demo" give "orders.v2 (Demo)", as completeBaseName cuts off only the last extension.
    if (name.isEmpty())
        name = FormatNamedText(QStringLiteral("sShortcutNameFmt"), QStringLiteral("%s (%s)"),
                               {QFileInfo(projectFile).completeBaseName(),
                                GetAppConsts()->GetTitle()});
    form.SetShortcutName(name);
    form.ConsoleOptionsFrame->SetProjectFile(projectFile);
    // This replaces the frame's initial "log.txt" even when logFile is empty; OK then needs a
    // typed name or the log switched off.
    form.ConsoleOptionsFrame->SetLogFile(logFile);
    return form.exec() == 1;
}
