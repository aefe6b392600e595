#pragma once

// The page of the Oracle export utility: the dump file, a log file, the objects it exports
// (grants, constraints, indexes, triggers, rows) and the feedback interval. The file-size
// options are not shown but loaded and saved, so a project keeps them.

#include "wizard/ExportOptionsPages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TcxFilenameEdit;

class TOraExportOptionsFrame : public TExportOptionsPage
{
    Q_OBJECT
public:
    TOraExportOptionsFrame(int format, QWidget *parent);

    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    bool ValidateOptions() override;
    void SetDefaultFileName(const QString &fileName) override;

    QLabel *laFile = nullptr;
    TcxFilenameEdit *edFile = nullptr;
    QCheckBox *cbEnableLogFile = nullptr;
    QLabel *laLogFile = nullptr;
    TcxFilenameEdit *edLogFile = nullptr;
    QCheckBox *cbMultipleExportFiles = nullptr;
    QLabel *laFileSize = nullptr;
    QSpinBox *edFileSize = nullptr;
    QComboBox *cbFileSizeDim = nullptr;
    QCheckBox *cbExportGrants = nullptr;
    QCheckBox *cbExportConstraints = nullptr;
    QCheckBox *cbExportIndexes = nullptr;
    QCheckBox *cbExportTriggers = nullptr;
    QCheckBox *cbExportRows = nullptr;
    QCheckBox *cbEnableFeedback = nullptr;
    QLabel *laFeedback = nullptr;
    QSpinBox *edFeedback = nullptr;

private:
    void UpdateControls();
};

/// Registers the page.
void RegisterOraExportOptionsPage();
