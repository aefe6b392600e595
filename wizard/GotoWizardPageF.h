#pragma once

// After a project was loaded: the box that offers a jump to any wizard page (or the start of
// the export at once).

#include "core/ui/BaseDialogF.h"

class QCheckBox;
class QLabel;
class QRadioButton;

class TfmGotoWizardPage : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmGotoWizardPage(QWidget *parent = nullptr);

    /// One radio button per caption; the box's height follows their number.
    void SetPages(const QString &projectName, const QStringList &pages);
    int SelectedPage = -1;

    QLabel *laProjectLoaded = nullptr;
    QWidget *paPages = nullptr;
    QCheckBox *cbDontShowAgain = nullptr;
    QList<QRadioButton *> Buttons;

protected:
    void alDialogUpdate() override;
};

/// True with the chosen index on OK; false with -1 on Cancel. \a dontShowAgain is always
/// false (its box is hidden).
bool ShowGotoWizardPage(const QString &projectName, const QStringList &pages, int &pageIndex,
                        bool &dontShowAgain);
