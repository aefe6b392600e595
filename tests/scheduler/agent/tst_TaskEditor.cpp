// The task editor and the preferences dialog, offscreen.

#include "core/storage/BaseOptions.h"
#include "core/storage/XMLStorage.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/AppComServers.h"
#include "scheduler/agent/OptionsF.h"
#include "scheduler/agent/RunAtLogon.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/TaskEditF.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Sched;
using namespace testsupport;

namespace {

void Fill(TInterprocTask &task, TSchedulerTaskType type, TSchedulerTaskRepeatPeriod period)
{
    TSchedulerTask *s = task.Schedule();
    s->Name = QStringLiteral("  Nightly ✓");
    s->TaskType = type;
    s->StartDate = EncodeDateTime(2024, 2, 29);
    s->RepeatPeriod = period;
    s->RepeatInterval = 7;
    s->ExecuteTime = EncodeDateTime(1899, 12, 30, 22, 15, 30);
    s->FinishByDate = true;
    s->FinishDate = EncodeDateTime(2025, 3, 31);
    s->Disabled = true;
    s->RunOnceDate = EncodeDateTime(2024, 7, 1, 6, 5, 4);
    s->WeekDays = wdTuesday | wdSaturday;
    s->StartAtMinute = 59;
    s->StartAtSecond = 17;
    task.Action()->ToolID = 4;
    task.Action()->ProjectFile = QStringLiteral("/p/Quartal & Jahr.xml");
    task.Action()->LogFile = QStringLiteral("/p/q.log");
}

QList<int> ProductIds(const QComboBox *box)
{
    QList<int> ids;
    for (int i = 0; i < box->count(); ++i)
        ids << box->itemData(i).toInt();
    return ids;
}

} // namespace

TEST(TaskEditor, RoundTripsPerPeriodAndPages)
{
    RegisterAgentProducts();
    struct Case
    {
        const char *what;
        TSchedulerTaskType type;
        TSchedulerTaskRepeatPeriod period;
        const char *page;
        bool executionTime;
    };
    const Case cases[] = {
        {"minute", ttRecurring, rpMinute, "tsRecMinutes", false},
        {"hour", ttRecurring, rpHour, "tsRecHours", false},
        {"day", ttRecurring, rpDay, "tsRecEmpty", true},
        {"week", ttRecurring, rpWeek, "tsRecWeeks", true},
        {"month", ttRecurring, rpMonth, "tsRecEmpty", true},
        {"run-once", ttRunOnce, rpDay, "tsRecEmpty", false},
    };
    for (const Case &c : cases) {
        TInterprocTask task;
        Fill(task, c.type, c.period);
        TfmEditTask dialog;
        dialog.Prepare(task, false);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Scheduled Task"));
        EXPECT_FALSE(dialog.teTaskName->isEnabled()) << "an existing task keeps its name";
        EXPECT_EQ(dialog.pcRecurringSpec->currentWidget()->objectName(),
                  QLatin1String(c.page)) << c.what;
        EXPECT_EQ(dialog.teExecutionTime->isEnabled(), c.executionTime) << c.what;
        EXPECT_EQ(dialog.paRunOnce->isEnabled(), c.type == ttRunOnce) << c.what;
        EXPECT_EQ(dialog.deRepeatUntil->isEnabled(), c.type == ttRecurring) << c.what;
        SaveScreenshot(&dialog, QStringLiteral("agent-editor-%1").arg(QLatin1String(c.what)));

        TInterprocTask back;
        dialog.SaveTask(back);
        const TSchedulerTask &a = *task.Schedule();
        const TSchedulerTask &b = *back.Schedule();
        EXPECT_EQ(b.Name, a.Name) << "kept with its blanks";
        EXPECT_EQ(b.TaskType, a.TaskType) << c.what;
        EXPECT_EQ(b.RepeatPeriod, a.RepeatPeriod) << c.what;
        EXPECT_EQ(b.StartDate, a.StartDate);
        EXPECT_EQ(b.RepeatInterval, 7);
        EXPECT_EQ(b.ExecuteTime, a.ExecuteTime);
        EXPECT_TRUE(b.FinishByDate);
        EXPECT_EQ(b.FinishDate, a.FinishDate);
        EXPECT_TRUE(b.Disabled);
        EXPECT_EQ(b.RunOnceDate, a.RunOnceDate);
        EXPECT_EQ(b.WeekDays, a.WeekDays);
        EXPECT_EQ(b.StartAtMinute, 59);
        EXPECT_EQ(b.StartAtSecond, 17);
        EXPECT_EQ(back.Action()->ToolID, 4);
        EXPECT_EQ(back.Action()->ProjectFile, task.Action()->ProjectFile);
        EXPECT_EQ(back.Action()->LogFile, task.Action()->LogFile);
    }
}

TEST(TaskEditor, ProductListAndOkRules)
{
    RegisterAgentProducts();
    TInterprocTask task;
    Fill(task, ttRecurring, rpDay);
    TfmEditTask dialog;
    // Installed first; the scheduler, the agent and the partner edition never.
    const QList<int> offered = ProductIds(dialog.cbApplication);
    EXPECT_EQ(offered, (QList<int>{4, 1, 2, 40, 40, 100}));
    EXPECT_EQ(dialog.cbApplication->itemText(0), QStringLiteral("Norvalis Tarnwick"));
    EXPECT_EQ(dialog.cbApplication->itemText(1),
              QStringLiteral("Norvalis Halvard (Not installed)"));
    EXPECT_EQ(dialog.cbApplication->currentIndex(), 0);

    // An existing task of the partner edition: its title appended and selected; an unknown
    // product: nothing selected.
    task.Action()->ToolID = 1000;
    dialog.Prepare(task, false);
    EXPECT_EQ(dialog.cbApplication->currentText(), QStringLiteral("Vexmoor"));
    task.Action()->ToolID = 99;
    dialog.Prepare(task, true);
    EXPECT_EQ(dialog.cbApplication->currentIndex(), -1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Scheduled Task"));
    EXPECT_TRUE(dialog.teTaskName->isEnabled());

    struct Case { const char *what; std::function<void()> change; bool ok; };
    const Case cases[] = {
        {"all set", [&] { dialog.cbApplication->setCurrentIndex(0); }, true},
        {"name of blanks", [&] { dialog.teTaskName->setText(QStringLiteral("   ")); }, false},
        {"project of blanks",
         [&] { dialog.feProjectFile->SetFileName(QStringLiteral(" ")); }, false},
        {"no product", [&] { dialog.cbApplication->setCurrentIndex(-1); }, false},
    };
    for (const Case &c : cases) {
        dialog.Prepare(task, true);
        dialog.cbApplication->setCurrentIndex(0);
        c.change();
        dialog.UpdateActions();
        EXPECT_EQ(dialog.aOK()->isEnabled(), c.ok) << c.what;
    }
}

TEST(TaskEditor, WeekdaysOnlyJudgeAWeeklyTimetable)
{
    RegisterAgentProducts();
    TInterprocTask task;
    Fill(task, ttRecurring, rpWeek);
    TfmEditTask dialog;
    // The weekday boxes are shown only for a weekly timetable, and only there does an empty
    // set keep OK disabled.
    struct Case { const char *what; bool recurring; const char *period; bool ok; };
    const Case cases[] = {
        {"weekly, no day", true, "Week", false},
        {"switched to daily", true, "Day", true},
        {"switched to monthly", true, "Month", true},
        {"weekly period, run once", false, "Week", true},
        {"back to weekly", true, "Week", false},
    };
    dialog.Prepare(task, true);
    dialog.show();
    for (QCheckBox *day : dialog.cbDays)
        day->setChecked(false);
    for (const Case &c : cases) {
        (c.recurring ? dialog.rbRecurringExecution : dialog.rbStartOnce)->setChecked(true);
        dialog.cbRepeatPeriod->setCurrentText(QLatin1String(c.period));
        dialog.UpdateActions();
        EXPECT_EQ(dialog.aOK()->isEnabled(), c.ok) << c.what;
    }
}

TEST(TaskEditor, ProjectPathMadeAbsoluteAndAMissingFileAsked)
{
    RegisterAgentProducts();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    {
        QFile project(dir.filePath(QStringLiteral("sub/p.xml")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case
    {
        const char *what;
        QString typed;
        QString stored;   // empty: the dialog stays open (No to the question)
        QList<int> answers;
        bool asked;
    };
    const QString abs = dir.filePath(QStringLiteral("sub/p.xml"));
    const Case cases[] = {
        {"relative, exists", QStringLiteral("sub/p.xml"), abs, {}, false},
        {"dotted, exists", QStringLiteral("./sub/../sub/p.xml"), abs, {}, false},
        {"absolute, exists", abs, abs, {}, false},
        {"relative, missing, Yes", QStringLiteral("later.xml"),
         dir.filePath(QStringLiteral("later.xml")), {mrYes}, true},
        {"missing, No then Cancel", QStringLiteral("/nowhere/q.xml"), QString(), {mrNo}, true},
        {"a folder is no project, Yes", QStringLiteral("sub"), dir.filePath(QStringLiteral("sub")),
         {mrYes}, true},
    };
    for (const Case &c : cases) {
        TInterprocTask task;
        Fill(task, ttRecurring, rpDay);
        task.Action()->LogFile = QStringLiteral("logs/run.log");
        TModalResponder responder;
        bool stayedOpen = false;
        responder.Then([&](QWidget *editor) {
            auto *dialog = qobject_cast<TfmEditTask *>(editor);
            ASSERT_NE(dialog, nullptr);
            dialog->feProjectFile->SetFileName(c.typed);
            QTest::keyClick(dialog->bOk(), Qt::Key_Space);
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        for (int answer : c.answers)
            responder.Then([answer](QWidget *box) {
                SaveScreenshot(box, QStringLiteral("agent-editor-missing-project"));
                ClickDialogButton(box, answer);
            });
        const bool accepted = EditTask(task, false);
        EXPECT_EQ(accepted, !c.stored.isEmpty()) << c.what;
        EXPECT_EQ(stayedOpen, c.stored.isEmpty()) << c.what;
        EXPECT_EQ(responder.Seen().size(), 1 + c.answers.size()) << c.what;
        if (c.asked && responder.Seen().size() > 1) {
            EXPECT_TRUE(responder.Seen()[1].contains(QStringLiteral("does not exist")))
                << c.what << responder.Seen()[1].toStdString();
        }
        if (accepted) {
            EXPECT_EQ(task.Action()->ProjectFile, c.stored) << c.what;
            EXPECT_EQ(task.Action()->LogFile, dir.filePath(QStringLiteral("logs/run.log")))
                << c.what;
        }
    }
    QDir::setCurrent(before);
}

TEST(TaskEditor, NotInstalledProductAsksFirst)
{
    RegisterAgentProducts();
    QTemporaryDir dir;
    TInterprocTask task;
    Fill(task, ttRecurring, rpDay);
    {
        // An existing project: only the product is asked about.
        QFile project(dir.filePath(QStringLiteral("q.xml")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        task.Action()->ProjectFile = project.fileName();
    }
    task.Action()->ToolID = 2;   // a migration product: not on this platform
    task.Action()->LogFile.clear();
    TModalResponder responder;
    bool stayedOpen = false;
    responder.Then([&](QWidget *editor) {
        auto *dialog = qobject_cast<TfmEditTask *>(editor);
        ASSERT_NE(dialog, nullptr);
        dialog->feLogFile->SetFileName(QStringLiteral("/p/changed.log"));
        QTest::keyClick(dialog->bOk(), Qt::Key_Space);   // OK: the question, answered No
        stayedOpen = dialog->isVisible();
        QTest::keyClick(dialog->bOk(), Qt::Key_Space);   // OK again, answered Yes
    });
    responder.Click(mrNo);
    responder.Click(mrYes);
    EXPECT_TRUE(EditTask(task, false));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(responder.Seen().size(), 3);
    EXPECT_TRUE(responder.Seen()[1].endsWith(
        QStringLiteral("Norvalis Brennox is not installed on your computer and the task will be "
                       "failed.\r\n\r\nDo you wish to continue anyway?")) ||
                responder.Seen()[1].contains(QStringLiteral("Norvalis Brennox is not installed")))
        << responder.Seen()[1].toStdString();
    EXPECT_EQ(task.Action()->LogFile, QStringLiteral("/p/changed.log"));
    EXPECT_EQ(task.Action()->ToolID, 2);

    // Cancel leaves the task as it was.
    responder.Then([](QWidget *editor) {
        auto *dialog = qobject_cast<TfmEditTask *>(editor);
        dialog->feLogFile->SetFileName(QStringLiteral("/p/other.log"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditTask(task, false));
    EXPECT_EQ(task.Action()->LogFile, QStringLiteral("/p/changed.log"));
}

TEST(TaskEditor, RecentProjectsFromTheLibrarysConfig)
{
    RegisterAgentProducts();
    // A copy of the automation library with its own "config.xml" beside it.
    QTemporaryDir folder;
    const QString library = folder.filePath(QStringLiteral("libtarnwick_com.so"));
    ASSERT_TRUE(QFile::copy(TAppComServers::LibraryFile(4), library));
    TBaseOptions options;
    const QStringList recent = {QStringLiteral("/p/a.xml"), QStringLiteral("/p/with, comma.xml"),
                                QStringLiteral("/p/R&D \"q\".xml")};
    options.SetRecentProjects(recent);
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = &options;
    storage.SaveToFile(folder.filePath(QStringLiteral("config.xml")));
    TAppComServers::SetLibraryFile(library);

    TfmEditTask dialog;
    dialog.show();
    TcxFilenameHCEdit *edit = dialog.feProjectFile;
    ASSERT_EQ(edit->ButtonCount(), 2);
    edit->DoButtonClick(0);
    ASSERT_NE(edit->Menu(), nullptr);
    QStringList shown;
    for (QAction *action : edit->Menu()->actions())
        shown << action->text();
    EXPECT_EQ(edit->Properties().LookupItems, recent);
    EXPECT_EQ(shown.last(), QStringLiteral("/p/R&&D \"q\".xml"));   // no accelerator
    SaveScreenshot(edit->Menu(), QStringLiteral("agent-editor-recent-projects"));
    edit->Menu()->actions().at(2)->trigger();
    EXPECT_EQ(edit->GetFileName(), recent[2]);
    edit->Menu()->close();

    // A product without a library: the list empties and no menu opens.
    dialog.cbApplication->setCurrentIndex(dialog.cbApplication->findData(1));
    edit->DoButtonClick(0);
    EXPECT_TRUE(edit->Properties().LookupItems.isEmpty());
    EXPECT_EQ(edit->Menu(), nullptr);
    TAppComServers::SetLibraryFile(QString());
}

TEST(Preferences, CancelUnchangedOkAndRanges)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = RunAtLogonFile(QStringLiteral("Norvalis Task Scheduler"));
    TSchedulerXmlOptions options;
    options.ConfirmExit = false;
    options.MaxActivityItems = 7;
    options.MaxLogItems = 300;
    options.DataDir = QStringLiteral("/srv/scheduler/");

    TModalResponder responder;
    // Cancel: nothing changes, no entry is written.
    responder.Then([](QWidget *dialog) {
        auto *form = qobject_cast<TfmOptions *>(dialog);
        EXPECT_FALSE(form->deDataDir->isEnabled());
        EXPECT_EQ(form->deDataDir->Directory(), QStringLiteral("/srv/scheduler/"));
        form->cbConfirmExit->setChecked(true);
        form->cbRunOnStartup->setChecked(true);
        form->seMaxLinesInLog->setValue(10);
        SaveScreenshot(dialog, QStringLiteral("agent-preferences-agent"));
        form->pcOptions->setCurrentIndex(1);
        SaveScreenshot(dialog, QStringLiteral("agent-preferences-scheduler"));
        form->bCancel()->click();
    });
    EXPECT_FALSE(ShowPreferences(options));
    EXPECT_FALSE(options.ConfirmExit);
    EXPECT_EQ(options.MaxLogItems, 300);
    EXPECT_FALSE(QFile::exists(entry));

    // OK without changes: no entry, no message.
    responder.Then([](QWidget *dialog) { qobject_cast<TfmOptions *>(dialog)->bOk()->click(); });
    EXPECT_TRUE(ShowPreferences(options));
    EXPECT_EQ(responder.Seen().size(), 2);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(options.MaxActivityItems, 7);

    // The ranges; run at logon switched on and written at OK.
    responder.Then([](QWidget *dialog) {
        auto *form = qobject_cast<TfmOptions *>(dialog);
        struct R { QSpinBox *spin; int set, got; };
        for (R r : {R{form->seMaxTaskActivityItems, 0, 1},
                    R{form->seMaxTaskActivityItems, 101, 100},
                    R{form->seMaxLinesInLog, 9, 10}, R{form->seMaxLinesInLog, 1001, 1000},
                    R{form->seMaxLinesInLog, 250, 250}}) {
            r.spin->setValue(r.set);
            EXPECT_EQ(r.spin->value(), r.got) << r.set;
        }
        form->cbRunOnStartup->setChecked(true);
        form->cbMinimizeToTray->setChecked(false);
        form->bOk()->click();
    });
    EXPECT_TRUE(ShowPreferences(options));
    EXPECT_EQ(options.MaxActivityItems, 100);
    EXPECT_EQ(options.MaxLogItems, 250);
    EXPECT_FALSE(options.MinimizeToTrayOnStartup);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(IsAgentRunAtLogon());
    SetAgentRunAtLogon(false);
    qunsetenv("XDG_CONFIG_HOME");
}
