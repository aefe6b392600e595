#pragma once

// The program options box ("Preferences"): confirmations and messages.

#include "core/ui/BaseDialogF.h"

class QCheckBox;
class TBaseOptions;

class TfmOptions : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmOptions(QWidget *parent = nullptr);

    QCheckBox *cbConfirmExit = nullptr;
    QCheckBox *cbShowProjectLoadedMsg = nullptr;
    QCheckBox *cbAskSaveProject = nullptr;
    QCheckBox *cbAskLoadProject = nullptr;
};

/// Shows the options of \a options; on OK they take the boxes' states. True on OK.
bool ShowOptionsDialog(TBaseOptions *options);
