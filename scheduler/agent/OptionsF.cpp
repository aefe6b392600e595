/*
 * Builds the preferences dialog in code and moves values between its widgets and an options object
 * that the caller owns. ShowPreferences runs the whole cycle: the constructor makes the two tabs,
 * LoadOptions fills them, and only an accepted dialog reaches SaveOptions. The option values go no
 * further than that object, while the logon entry is a file of its own, read and written through
 * RunAtLogon. The state of that entry found on loading is kept to detect a change, so LoadOptions
 * has to run before SaveOptions.
 */
#include "scheduler/agent/OptionsF.h"

#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/RunAtLogon.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerOptions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Sched {

// True only when the entry filed under the scheduler's title starts this very executable; an entry
// left by a copy at another path reads as off.
bool IsAgentRunAtLogon()
{
    return IsRunAtLogon(TSchedulerAppConsts::Instance().GetTitle(),
                        QCoreApplication::applicationFilePath());
}

// Title and path must be the same pair that IsAgentRunAtLogon passes: the title selects the file
// and the path is compared with its Exec, so a difference would make the box read as off after it
// was switched on.
void SetAgentRunAtLogon(bool on)
{
    SetRunAtLogon(TSchedulerAppConsts::Instance().GetTitle(),
                  QCoreApplication::applicationFilePath(), on);
}

// Widgets get a parent here or through their layout, so Qt deletes them with the dialog and the
// member pointers are never deleted by hand.
TfmOptions::TfmOptions(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(8, 8, 8, 4);
    pcOptions = new QTabWidget(paDialog());
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    layout->addWidget(pcOptions);

    auto *agent = new QWidget(pcOptions);
    agent->setObjectName(QStringLiteral("tsAgent"));
    auto *agentLayout = new QVBoxLayout(agent);
    // Adds each box to the tab's layout as it is made, so the order of the calls is the order on
    // screen.
    auto check = [agent, agentLayout](const char *name, const char *text) {
        auto *box = new QCheckBox(QLatin1String(text), agent);
        box->setObjectName(QLatin1String(name));
        agentLayout->addWidget(box);
        return box;
    };
    cbConfirmExit = check("cbConfirmExit", "Confirm exit from the application");
    cbRunOnStartup = check("cbRunOnStartup", "Run Task Scheduler when user logon");
    cbMinimizeToTray = check("cbMinimizeToTray", "Minimize the application to tray on startup");
    auto *limits = new QFormLayout;
    seMaxTaskActivityItems = new QSpinBox(agent);
    seMaxTaskActivityItems->setObjectName(QStringLiteral("seMaxTaskActivityItems"));
    // The spin box forces values into its range: a stored 0 is shown as 1, and OK then writes 1
    // back. The log limit below likewise turns 5000 into 1000.
    seMaxTaskActivityItems->setRange(1, 100);
    seMaxLinesInLog = new QSpinBox(agent);
    seMaxLinesInLog->setObjectName(QStringLiteral("seMaxLinesInLog"));
    seMaxLinesInLog->setRange(10, 1000);
    limits->addRow(QStringLiteral("Maximum number of items in Task Activity"),
                   seMaxTaskActivityItems);
    limits->addRow(QStringLiteral("Maximum lines count in Scheduler Log"), seMaxLinesInLog);
    agentLayout->addSpacing(6);
    agentLayout->addLayout(limits);
    agentLayout->addStretch(1);
    pcOptions->addTab(agent, QStringLiteral("Agent"));

    auto *scheduler = new QWidget(pcOptions);
    scheduler->setObjectName(QStringLiteral("tsScheduler"));
    auto *schedulerLayout = new QVBoxLayout(scheduler);
    auto *dataDirLabel = new QLabel(QStringLiteral("Data directory"), scheduler);
    dataDirLabel->setObjectName(QStringLiteral("laDataDir"));
    deDataDir = new TcxDirectoryEdit(scheduler);
    deDataDir->setObjectName(QStringLiteral("deDataDir"));
    deDataDir->ViewFlags = 0;
    deDataDir->PathInStatus = false;
    deDataDir->RootFolder = bfControlPanel;
    deDataDir->Title = QStringLiteral("Browse");
    // Shown, not edited here: the service owns its data folder.
    deDataDir->setEnabled(false);
    schedulerLayout->addWidget(dataDirLabel);
    schedulerLayout->addWidget(deDataDir);
    schedulerLayout->addStretch(1);
    pcOptions->addTab(scheduler, QStringLiteral("Task Scheduler"));
    pcOptions->setCurrentIndex(0);
    resize(420, 260);
}

TfmOptions::~TfmOptions() = default;

void TfmOptions::LoadOptions(const TSchedulerXmlOptions &options)
{
    cbConfirmExit->setChecked(options.ConfirmExit);
    cbMinimizeToTray->setChecked(options.MinimizeToTrayOnStartup);
    seMaxTaskActivityItems->setValue(options.MaxActivityItems);
    seMaxLinesInLog->setValue(options.MaxLogItems);
    deDataDir->SetDirectory(options.DataDir);
    // A long folder is shown whole: the dialog widens (up to a limit), the tip holds it all.
    deDataDir->setToolTip(options.DataDir);
    deDataDir->Edit()->setToolTip(options.DataDir);
    // Setting a text leaves the cursor at its end, which would scroll a long path to its tail;
    // position 0 shows its start.
    deDataDir->Edit()->setCursorPosition(0);
    const int wanted = deDataDir->Edit()->fontMetrics().horizontalAdvance(options.DataDir) + 110;
    // The present width is the lower bound, so the dialog only grows, and std::clamp needs it to
    // be no more than 760. From a width of 420, a path 300 pixels wide wants 410 and leaves 420,
    // one of 500 gives 610, and one of 700 wants 810 and stops at 760.
    resize(std::clamp(wanted, width(), 760), height());
    m_runAtLogon = IsAgentRunAtLogon();
    cbRunOnStartup->setChecked(m_runAtLogon);
}

void TfmOptions::SaveOptions(TSchedulerXmlOptions &options)
{
    options.ConfirmExit = cbConfirmExit->isChecked();
    options.MinimizeToTrayOnStartup = cbMinimizeToTray->isChecked();
    // Compared before the next line overwrites the old folder; afterwards the two would always be
    // equal.
    const bool dataDirChanged = options.DataDir != deDataDir->Directory();
    options.DataDir = deDataDir->Directory();
    // Touches the autostart file only when the box differs from the state loaded, so OK on an
    // unchanged box neither rewrites nor removes an entry. A failure is raised to the caller.
    if (cbRunOnStartup->isChecked() != m_runAtLogon)
        SetAgentRunAtLogon(cbRunOnStartup->isChecked());
    options.MaxActivityItems = seMaxTaskActivityItems->value();
    options.MaxLogItems = seMaxLinesInLog->value();
    if (dataDirChanged)
        ShowInfo(FormatNamedText(
            QStringLiteral("sDataDirChanged"),
            QStringLiteral("Data Directory has been changed. Changes will take effect after the "
                           "application is restarted.\r\n\r\nNote: To save your tasks you need "
                           "to copy the '%s' file from old to new Data Directory."),
            {QStringLiteral("SchedulerDB.sqlite")}));
}

// On cancel the options stay as they were, since the dialog works on its widgets until
// SaveOptions.
bool ShowPreferences(TSchedulerXmlOptions &options, QWidget *parent)
{
    TfmOptions dialog(parent);
    dialog.LoadOptions(options);
    if (dialog.exec() != 1)
        return false;
    dialog.SaveOptions(options);
    return true;
}

} // namespace Sched
