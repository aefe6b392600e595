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

    /// The information icon, or the warning icon for a run that ended with errors.
    void SetWithErrors(bool withErrors);

    QLabel *imStatus = nullptr;
    QLabel *laExportStatus = nullptr;
    QCheckBox *cbOpenFolder = nullptr;
    QCheckBox *cbOpenFiles = nullptr;
};

/// Shows \a text with both choices; on OK the out values are set. True on OK. \a withErrors:
/// the run ended with errors, and the box warns (its title and icon).
bool ShowExportCompleted(const QString &text, bool &openFiles, bool &openFolder,
                         bool withErrors = false);
/// Shows \a text with the folder choice only; on OK \a openFolder is set. True on OK.
bool ShowExportCompletedNoFiles(const QString &text, bool &openFolder, bool withErrors = false);
