/*
 * Shows a modal box of four check boxes and copies them from and to the program options.
 * ShowOptionsDialog fills the boxes before the form runs and writes them back only after OK, so a
 * cancelled box leaves the options object untouched. The form lives on the stack for one call, and
 * the boxes are freed with it through their Qt parents.
 */
#include "wizard/OptionsF.h"

#include "core/storage/BaseOptions.h"
#include "core/system/NamedTexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

TfmOptions::TfmOptions(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(GetNamedText(QStringLiteral("sOptionsCaption"), QStringLiteral("Options")));
    // The doubled ampersand shows as a single one; a lone ampersand would mark a shortcut letter.
    auto *group = new QGroupBox(GetNamedText(QStringLiteral("sConfirmationsGroup"),
                                             QStringLiteral(" Confirmations && Messages  ")),
                                paDialog());
    group->setObjectName(QStringLiteral("gbConfirmations"));
    // One string serves as the key of the translated caption and as the object name, so renaming a
    // box also changes which text it looks up.
    auto box = [group](const char *name, const char *caption) {
        auto *b = new QCheckBox(GetNamedText(QString::fromLatin1(name),
                                             QString::fromLatin1(caption)), group);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cbConfirmExit = box("cbConfirmExit", "Confirm exit from the application");
    cbShowProjectLoadedMsg =
        box("cbShowProjectLoadedMsg", "Show message when project is loaded successfully");
    cbAskSaveProject = box("cbAskSaveProject",
                           "Propose to save the current project when export process is "
                           "completed");
    cbAskLoadProject = box("cbAskLoadProject",
                           "Propose to load an existing project when application is started");
    auto *inner = new QVBoxLayout(group);
    for (QCheckBox *b : {cbConfirmExit, cbShowProjectLoadedMsg, cbAskSaveProject,
                         cbAskLoadProject})
        inner->addWidget(b);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(10, 10, 10, 6);
    layout->addWidget(group);
    layout->addStretch(1);
    // The height comes from the finished layout, so this has to follow the last added widget.
    resize(460, sizeHint().height());
}

bool ShowOptionsDialog(TBaseOptions *options)
{
    TfmOptions form;
    form.cbConfirmExit->setChecked(options->ConfirmExit);
    form.cbShowProjectLoadedMsg->setChecked(options->LoadProjectMessage);
    form.cbAskSaveProject->setChecked(options->AskSaveProject);
    form.cbAskLoadProject->setChecked(options->AskLoadProject);
    // 1 is QDialog::Accepted; any other result returns before the first option is written.
    if (form.exec() != 1)
        return false;
    options->ConfirmExit = form.cbConfirmExit->isChecked();
    options->LoadProjectMessage = form.cbShowProjectLoadedMsg->isChecked();
    options->AskSaveProject = form.cbAskSaveProject->isChecked();
    options->AskLoadProject = form.cbAskLoadProject->isChecked();
    return true;
}
