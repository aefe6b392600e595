#pragma once

// The agent's "Preferences" dialog (TfmOptions): the scheduler options the agent engine holds
// (written to "config.xml" when the engine disconnects) and the agent's run at logon, which
// is written at once on OK when it changed.

#include "core/ui/BaseDialogF.h"

class QCheckBox;
class QSpinBox;
class QTabWidget;

namespace Sched {

class TcxDirectoryEdit;
class TSchedulerXmlOptions;

class TfmOptions : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmOptions(QWidget *parent = nullptr);
    ~TfmOptions() override;

    /// The boxes from \a options and the run-at-logon entry.
    void LoadOptions(const TSchedulerXmlOptions &options);
    /// Writes the boxes into \a options, the run-at-logon entry when it changed, and tells of
    /// a changed data folder.
    void SaveOptions(TSchedulerXmlOptions &options);

    QTabWidget *pcOptions = nullptr;
    QCheckBox *cbConfirmExit = nullptr;
    QCheckBox *cbRunOnStartup = nullptr;
    QCheckBox *cbMinimizeToTray = nullptr;
    QSpinBox *seMaxTaskActivityItems = nullptr;
    QSpinBox *seMaxLinesInLog = nullptr;
    TcxDirectoryEdit *deDataDir = nullptr;

private:
    bool m_runAtLogon = false;
};

/// Shows the dialog on \a options; true for OK.
bool ShowPreferences(TSchedulerXmlOptions &options, QWidget *parent = nullptr);

/// The run-at-logon entry of the agent: the scheduler's title as its name, this program.
bool IsAgentRunAtLogon();
void SetAgentRunAtLogon(bool on);

} // namespace Sched
