#pragma once

// The task editor (TfmEditTask): a task's name, the program that runs it, its project and log
// files and its timetable (recurring with a repeat period, or once). It works on a task given
// by the caller and writes into it only when the user confirms with OK. Relative project and
// log paths are stored absolute, against the folder the agent was started in. The product list
// offers every registered product that can be scheduled, except the partner edition: the
// installed ones first, the others marked " (Not installed)".

#include "core/ui/BaseDialogF.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QLineEdit;
class TcxFilenameEdit;

namespace Sched {

class TcxFilenameHCEdit;
class TDateTextEdit;
class TInterprocTask;
class TTimeTextEdit;

class TfmEditTask : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmEditTask(QWidget *parent = nullptr);
    ~TfmEditTask() override;

    /// Caption, name box and values for \a task (new or existing); not shown yet.
    void Prepare(TInterprocTask &task, bool isNew);
    /// The dialog's fields from the task / into it.
    void LoadTask(const TInterprocTask &task);
    void SaveTask(TInterprocTask &task) const;
    /// Pages, enabled states and the execution-time rule after a change.
    void UpdateControls();
    /// The OK rule: a name and a project (not blank), a product, for a weekly timetable at
    /// least one day, and a valid date and time in each date and time box that is in use.
    bool CanAccept() const;
    /// Shows the line that says tasks run only while the user is logged in (the scheduler is
    /// no user service of the session manager here).
    void ShowSessionNote(bool show);

    QLineEdit *teTaskName = nullptr;
    QComboBox *cbApplication = nullptr;
    TcxFilenameHCEdit *feProjectFile = nullptr;
    TcxFilenameEdit *feLogFile = nullptr;
    QRadioButton *rbRecurringExecution = nullptr;
    QWidget *paRecurringExecution = nullptr;
    TDateTextEdit *deStartDate = nullptr;
    QSpinBox *seRepeatEach = nullptr;
    QComboBox *cbRepeatPeriod = nullptr;
    QLabel *laExecutionTime = nullptr;
    TTimeTextEdit *teExecutionTime = nullptr;
    QCheckBox *cbRepeatUntil = nullptr;
    TDateTextEdit *deRepeatUntil = nullptr;
    QStackedWidget *pcRecurringSpec = nullptr;
    QWidget *tsRecWeeks = nullptr;
    QWidget *tsRecHours = nullptr;
    QWidget *tsRecEmpty = nullptr;
    QWidget *tsRecMinutes = nullptr;
    QCheckBox *cbDays[7] = {};   ///< Monday .. Sunday
    QSpinBox *edStartOnMinute = nullptr;
    QSpinBox *edStartOnSecond = nullptr;
    QRadioButton *rbStartOnce = nullptr;
    QWidget *paRunOnce = nullptr;
    TDateTextEdit *edRunOnceStartDate = nullptr;
    TTimeTextEdit *edRunOnceStartTime = nullptr;
    QCheckBox *cbDisabled = nullptr;
    QLabel *laMonthHint = nullptr;     ///< on tsRecEmpty for the month period
    QLabel *laSessionNote = nullptr;
    QPushButton *bHelp = nullptr;

protected:
    void alDialogUpdate() override;
    void showEvent(QShowEvent *event) override;
    /// OK asks first when the product is not installed, then when the project file does not
    /// exist, then when a run-once time has passed already; "No" keeps the dialog open.
    void done(int result) override;

private:
    void FillApplications();
    void LoadRecentProjects();

    TInterprocTask *m_task = nullptr;
    bool m_isNew = true;
};

/// \a path made absolute against the current folder (the folder the user sees), cleaned;
/// empty and absolute paths unchanged.
QString AbsoluteTaskPath(const QString &path);

/// Shows the editor for \a task modally; true when the user confirmed (the task then holds
/// the edited values). \a sessionOnly: the scheduler runs only while the user is logged in
/// (see ShowSessionNote).
bool EditTask(TInterprocTask &task, bool isNew, QWidget *parent = nullptr,
              bool sessionOnly = false);

} // namespace Sched
