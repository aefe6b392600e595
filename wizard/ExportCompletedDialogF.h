#pragma once

// The report at the end of an export, with the offer to open the results.

#include "core/ui/BaseDialogF.h"

class QCheckBox;
class QLabel;

class TfmExportCompletedDialog : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmExportCompletedDialog(QWidget *parent = nullptr);

    QLabel *laExportStatus = nullptr;
    QCheckBox *cbOpenFolder = nullptr;
    QCheckBox *cbOpenFiles = nullptr;
};

/// Shows \a text with both choices; on OK the out values are set. True on OK.
bool ShowExportCompleted(const QString &text, bool &openFiles, bool &openFolder);
/// Shows \a text with the folder choice only; on OK \a openFolder is set. True on OK.
bool ShowExportCompletedNoFiles(const QString &text, bool &openFolder);
