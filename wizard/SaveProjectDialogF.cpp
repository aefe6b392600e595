/*
 * Asks for a project file and does the saving while the dialog is still open, so that a failure
 * leaves the user in front of it with the entries intact. ShowSaveProjectDialog hands the form its
 * options, save callback and own file and runs it; accepting leads to done, which first settles
 * whether an existing file may be replaced and then runs the save steps. The base class gets to
 * close the dialog once these have passed. The desktop shortcut and the scheduled task both refer
 * to the project file, so they come after the save.
 */
#include "wizard/SaveProjectDialogF.h"

#include "core/storage/BaseOptions.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/AboutF.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/cxDvsEdit.h"
#include "wizard/ConsoleOptionsFm.h"
#include "wizard/CreateShortcutOnDesktopF.h"
#include "wizard/model/WizardPrograms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TfmSaveProjectDialog::TfmSaveProjectDialog(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmSaveProjectDialog"));
    setWindowTitle(GetNamedText(QStringLiteral("sSaveProjectCaption"),
                                QStringLiteral("Save Current Project")));
    SetHelpContext(this, 110);
    // Without application constants the name is empty, and the scheduling caption below is
    // formatted with an empty string.
    const QString fullName = GetAppConsts() ? GetAppConsts()->GetFullName() : QString();
    laSaveHint = new QLabel(GetNamedText(QStringLiteral("laSaveHint"),
                                         QStringLiteral("You can save the current session to "
                                                        "the project file for future using with "
                                                        "Wizard, Task Scheduler or Console "
                                                        "Application.")),
                            paDialog());
    laSaveHint->setObjectName(QStringLiteral("laSaveHint"));
    laSaveHint->setWordWrap(true);
    edProjectFile = new TcxFilenameEdit(paDialog());
    edProjectFile->setObjectName(QStringLiteral("edProjectFile"));
    SetupProjectFileEdit(edProjectFile, true);
    auto *laProjectFile = NewBuddyLabel(paDialog(), QStringLiteral("laProjectFile"),
                                        QStringLiteral("&Project file"), edProjectFile);
    auto *imShortcut = new QLabel(paDialog());
    imShortcut->setPixmap(GetProgramIcon().pixmap(32, 32));
    cbCreateShortcut = new QCheckBox(
        GetNamedText(QStringLiteral("cbCreateShortcut"),
                     QStringLiteral("Create a shortcut on the &Desktop to start this project "
                                    "using the Console Application")),
        paDialog());
    cbCreateShortcut->setObjectName(QStringLiteral("cbCreateShortcut"));
    auto *imScheduler = new QLabel(paDialog());
    imScheduler->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));
    cbScheduleTask = new QCheckBox(FormatNamedText(QStringLiteral("sScheduleTaskFmt"),
                                                   QStringLiteral("Schedule a &task for %s to "
                                                                  "perform this project"),
                                                   {fullName}),
                                   paDialog());
    cbScheduleTask->setObjectName(QStringLiteral("cbScheduleTask"));
    cbDontShowAgain = new QCheckBox(GetNamedText(QStringLiteral("sDoNotShowDialogAgain"),
                                                 QStringLiteral("Do not show this dialog "
                                                                "a&gain")),
                                    paDialog());
    cbDontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    // Column 0 holds the two icons, column 1 their check boxes and the spare width. The empty row
    // 6 takes the spare height, so the rows above it stay together at the top.
    auto *layout = new QGridLayout(paDialog());
    layout->setContentsMargins(12, 10, 12, 4);
    layout->setVerticalSpacing(8);
    layout->addWidget(laSaveHint, 0, 0, 1, 2);
    layout->addWidget(laProjectFile, 1, 0, 1, 2);
    layout->addWidget(edProjectFile, 2, 0, 1, 2);
    layout->addWidget(imShortcut, 3, 0);
    layout->addWidget(cbCreateShortcut, 3, 1);
    layout->addWidget(imScheduler, 4, 0);
    layout->addWidget(cbScheduleTask, 4, 1);
    layout->addWidget(cbDontShowAgain, 5, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(6, 1);
    aOK()->setText(GetNamedText(QStringLiteral("sSaveButton"), QStringLiteral("&Save")));
    bOk()->setText(aOK()->text());
    // A help button beside Save and Cancel runs the form's help.
    auto *bHelp = new QPushButton(GetNamedText(QStringLiteral("sHelpAction"),
                                               QStringLiteral("&Help")), paButtons());
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bHelp->setFixedSize(75, 25);
    paButtons()->layout()->addWidget(bHelp);
    connect(bHelp, &QPushButton::clicked, aShowHelp(), &QAction::trigger);
    resize(500, 300);
    // The dialog opens on the file name: typing replaces the proposed path, Return saves.
    edProjectFile->Edit()->setFocus(Qt::OtherFocusReason);
}

QString TfmSaveProjectDialog::ProjectFile() const
{
    // The check for an empty name, the overwrite question, the save and the caller's result all
    // read the file through this method, so they agree on the same trimmed text.
    return edProjectFile->GetFileName().trimmed();
}

void TfmSaveProjectDialog::SetProjectFile(const QString &file)
{
    edProjectFile->SetFileName(file);
    edProjectFile->Edit()->selectAll();
}

// The boxes are read live. SaveSteps asks for the first two while the dialog is open;
// ShowSaveProjectDialog asks for the third after exec, which works because the form still exists
// then.
bool TfmSaveProjectDialog::CreateShortcut() const { return cbCreateShortcut->isChecked(); }
bool TfmSaveProjectDialog::ScheduleTask() const { return cbScheduleTask->isChecked(); }
bool TfmSaveProjectDialog::DontShowAgain() const { return cbDontShowAgain->isChecked(); }

// A name made of blanks counts as empty here, since ProjectFile trims it, and keeps Save disabled.
void TfmSaveProjectDialog::alDialogUpdate() { aOK()->setEnabled(!ProjectFile().isEmpty()); }

bool TfmSaveProjectDialog::MayWriteProjectFile() const
{
    const QFileInfo file(ProjectFile());
    if (!file.exists() || file.isDir())
        return true;   // nothing to replace (a folder fails when it is written)
    // Canonical paths resolve links and "..", so the held project is recognised under another
    // spelling of its path. A missing file has an empty canonical path; both files are known to
    // exist at this point, so two empty paths cannot pass as equal.
    if (!OwnFile.isEmpty() && QFileInfo::exists(OwnFile)
        && file.canonicalFilePath() == QFileInfo(OwnFile).canonicalFilePath())
        return true;
    // The words of the file dialogs' own question.
    return ConfirmWarningDefaultNo(FormatNamedText(QStringLiteral("sReplaceExistingFile"),
                                                   QStringLiteral("%s already exists.\nDo you "
                                                                  "want to replace it?"),
                                                   {file.fileName()}));
}

void TfmSaveProjectDialog::SaveSteps()
{
    // Nothing is caught in here: when the save raises, the shortcut and the scheduling are
    // skipped, and done shows the message.
    const QString file = ProjectFile();
    if (OnSave)
        OnSave(file);
    if (CreateShortcut()) {
        // Without options the log folder is empty and the log file name is built from that.
        const QString logFolder = Options ? Options->LogDirectory : QString();
        ShowCreateDesktopShortcut(QString(), file,
                                  MakeFileName(logFolder, QStringLiteral("log"),
                                               QStringLiteral(".txt")));
    }
    // The callback captures nothing and qApp is passed instead of the dialog, because the dialog
    // is a local of ShowSaveProjectDialog and may be gone by the time the callback runs.
    if (ScheduleTask()) {
        // Trellic runs on its own; the wizard stays usable, and a failure shows up when it
        // ends.
        StartTaskScheduling(GetAppConsts()->GetProductId(), file, qApp,
                            [](const QString &error) { ShowError(error); });
    }
}

void TfmSaveProjectDialog::done(int result)
{
    // 1 is the accepted result. Cancelling brings another value and goes straight to the base
    // class, without a question or a save.
    if (result == 1) {
        if (!MayWriteProjectFile()) {
            // The file stays as it was; the name is there to be changed.
            edProjectFile->Edit()->setFocus(Qt::OtherFocusReason);
            edProjectFile->Edit()->selectAll();
            return;
        }
        // Returning without the call to the base class is what keeps the dialog open after a
        // failure.
        try {
            SaveSteps();
        } catch (const Exception &e) {
            ShowError(e.Message());
            return;   // what was done stays done; the dialog stays open
        } catch (const std::exception &e) {
            // The text of a standard exception is plain bytes, taken here as being in the local
            // 8-bit encoding.
            ShowError(QString::fromLocal8Bit(e.what()));
            return;
        }
    }
    TfmBaseDialog::done(result);
}

bool ShowSaveProjectDialog(QString &fileName, TBaseOptions *options,
                           const TSaveProjectEvent &onSave, const QString &ownFile)
{
    TfmSaveProjectDialog form;
    // These members have to be set before exec, because done reads them while exec is still
    // running.
    form.Options = options;
    form.OnSave = onSave;
    form.OwnFile = ownFile;
    form.SetProjectFile(fileName);
    // On cancel neither the caller's file name nor AskSaveProject is touched, so a ticked
    // don't-show-again box has no effect then.
    if (form.exec() != 1)
        return false;
    fileName = form.ProjectFile();
    if (options)
        options->AskSaveProject = !form.DontShowAgain();
    return true;
}
