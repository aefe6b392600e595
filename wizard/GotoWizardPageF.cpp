/*
 * Runs a modal dialog with one radio button per wizard page and hands back the index of the chosen
 * one. ShowGotoWizardPage creates the form, lets SetPages fill it, and reads SelectedPage once
 * exec has returned. SelectedPage links the parts: the buttons' toggled handlers write it, and
 * alDialogUpdate enables OK from it.
 */
#include "wizard/GotoWizardPageF.h"

#include "core/system/NamedTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TfmGotoWizardPage::TfmGotoWizardPage(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmGotoWizardPage"));
    setWindowTitle(GetNamedText(QStringLiteral("sGotoWizardPageCaption"),
                                QStringLiteral("Go to Wizard Page")));
    laProjectLoaded = new QLabel(paDialog());
    laProjectLoaded->setObjectName(QStringLiteral("laProjectLoaded"));
    laProjectLoaded->setWordWrap(true);
    auto *laSpecPage = new QLabel(GetNamedText(QStringLiteral("sSpecPage"),
                                               QStringLiteral("Specify Wizard Page you wish "
                                                              "to go to:")), paDialog());
    laSpecPage->setObjectName(QStringLiteral("laSpecPage"));
    QFont bold = laSpecPage->font();
    bold.setBold(true);
    laSpecPage->setFont(bold);
    paPages = new QWidget(paDialog());
    paPages->setObjectName(QStringLiteral("paPages"));
    cbDontShowAgain = new QCheckBox(GetNamedText(QStringLiteral("sDoNotShowDialogAgain"),
                                                 QStringLiteral("Do not show this dialog again")),
                                    paDialog());
    cbDontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    cbDontShowAgain->setVisible(false);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(12, 10, 12, 4);
    layout->addWidget(laProjectLoaded);
    layout->addWidget(laSpecPage);
    layout->addWidget(paPages, 1);
    layout->addWidget(cbDontShowAgain);
    resize(440, 300);
}

void TfmGotoWizardPage::SetPages(const QString &projectName, const QStringList &pages)
{
    laProjectLoaded->setText(FormatNamedText(
        QStringLiteral("sProjectLoadedSuccessfullyGoTo"),
        QStringLiteral("Project file %s has been successfully loaded.\nNow you are able to go "
                       "to any Wizard page to view and modify the Project options and start "
                       "the export process."),
        {projectName}));
    // -1 stands for no choice and keeps OK disabled until a button is switched on.
    SelectedPage = -1;
    // paPages gets its layout here and Buttons is appended to, so the form expects a single
    // SetPages call.
    auto *layout = new QVBoxLayout(paPages);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    int y = 8;
    for (int i = 0; i < pages.size(); ++i) {
        auto *button = new QRadioButton(pages[i], paPages);
        button->setObjectName(QStringLiteral("rbPage%1").arg(i));
        button->setProperty("PageIndex", i);
        layout->addWidget(button);
        // Moving the choice from page 0 to page 2 fires this twice, once with on false and once
        // with on true. Since the off signal does not touch SelectedPage, it ends at 2 in
        // whichever order the two arrive.
        connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                SelectedPage = i;
            alDialogUpdate();
        });
        Buttons << button;
        y += 30;
    }
    layout->addStretch(1);
    // y allows 30 pixels a row: five pages give 8 + 150 = 158, so the dialog becomes 358 high.
    resize(width(), y + 200);
    // The first choice that can be taken is chosen and has the focus: Return goes there, the
    // arrows choose another.
    for (QRadioButton *button : Buttons) {
        if (button->isEnabled()) {
            button->setChecked(true);
            button->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    // With an empty page list no button has toggled, so this call is what disables OK.
    alDialogUpdate();
}

void TfmGotoWizardPage::alDialogUpdate() { aOK()->setEnabled(SelectedPage != -1); }

bool ShowGotoWizardPage(const QString &projectName, const QStringList &pages, int &pageIndex,
                        bool &dontShowAgain)
{
    TfmGotoWizardPage form;
    form.SetPages(projectName, pages);
    const bool ok = form.exec() == 1;
    // SetPages has preselected a page, so SelectedPage can hold an index even after Cancel; the
    // result of exec decides whether it counts.
    pageIndex = ok ? form.SelectedPage : -1;
    dontShowAgain = false;
    return ok;
}
