// The agent's window, its start modes and the launcher's hand-off, on a private session bus
// with a real NvService, offscreen.

#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/AgentProgram.h"
#include "scheduler/agent/DateTextEdit.h"
#include "scheduler/agent/NewTaskEngine.h"
#include "scheduler/agent/OptionsF.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/SchedulerMainF.h"
#include "scheduler/agent/TaskEditF.h"
#include "scheduler/agent/TimeTextEdit.h"
#include "scheduler/common/TaskDisplayNames.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/client/AgentEngine.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/SchedulerBusNames.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/TestSupport.h"
#include "tests/support/scheduler/ServiceFixture.h"
#include "tests/support/scheduler/SystemdManagerPeer.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDialog>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTimeEdit>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

using namespace Sched;
using namespace servicetest;
using namespace testsupport;

namespace {

constexpr int RoleStateImage = Qt::UserRole + 1;

QTreeWidgetItem *Row(QTreeWidget *tree, const QString &name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

int Image(QTreeWidget *tree, const QString &name)
{
    QTreeWidgetItem *row = Row(tree, name);
    return row ? row->data(0, RoleStateImage).toInt() : -1;
}

/// A responder action that closes its dialog when the action fails half-way (an unanswered
/// modal dialog would hold the test forever).
TModalResponder::TAction Closing(std::function<void(QWidget *)> action)
{
    return [action](QWidget *dialog) {
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        QApplication::processEvents();
        action(dialog);
        auto *box = qobject_cast<QDialog *>(dialog);
        if (box && box->isVisible()) {
            ADD_FAILURE() << "the dialog " << box->windowTitle().toStdString() << " stayed open";
            box->reject();
        }
    };
}

/// Presses Tab until \a target has the focus (at most 40 times).
bool TabTo(QWidget *dialog, QWidget *target)
{
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                        Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

void Activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

/// Ctrl+\a key on the (active) window.
void Shortcut(QWidget *window, Qt::Key key)
{
    Activate(window);
    QTest::keyClick(window, key, Qt::ControlModifier);
}

/// A copy of the demo folder (database, data source, project) at \a dir.
void CopyDemo(const TServiceFixture &fx, const QString &dir)
{
    QDir().mkpath(dir);
    for (const char *name : {"demo.db", "demo.dsn", "demo-project.xml"})
        ASSERT_TRUE(QFile::copy(fx.DemoDir() + QLatin1Char('/') + QLatin1String(name),
                                dir + QLatin1Char('/') + QLatin1String(name)));
}

QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(AgentWindow, AddRunEditStopDeleteByKeys)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TAgentEngine engine(bus);
    engine.ServiceMode = true;
    engine.Connect();
    QList<QUrl> opened;
    TfmSchedulerMain::OpenUrl = [&](const QUrl &url, const std::function<void()> &) {
        opened << url;
        return true;
    };
    QStringList logFiles;
    const QString project = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    {
        TfmSchedulerMain window;
        window.SetEngine(&engine);
        Activate(&window);
        EXPECT_EQ(window.windowTitle(),
                  QStringLiteral("Norvalis Task Scheduler Agent (service mode)"));
        EXPECT_FALSE(window.paServiceUnavailable->isVisible());

        // Ctrl+Insert: the editor, filled by typing and Tab; the task runs once 4 s ahead.
        TModalResponder responder;
        QString runAt;
        responder.Then(Closing([&](QWidget *dialog) {
            auto *editor = qobject_cast<TfmEditTask *>(dialog);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->teTaskName->text(), QStringLiteral("New task"));
            EXPECT_EQ(QApplication::focusWidget(), editor->teTaskName);
            QTest::keyClicks(editor->teTaskName, QStringLiteral("Demo export"));
            ASSERT_TRUE(TabTo(editor, editor->feProjectFile->Edit()));
            QTest::keyClicks(editor->feProjectFile->Edit(), project);
            ASSERT_TRUE(TabTo(editor, editor->rbRecurringExecution));
            QTest::keyClick(editor->rbRecurringExecution, Qt::Key_Down);
            EXPECT_TRUE(editor->rbStartOnce->isChecked());
            ASSERT_TRUE(TabTo(editor, editor->edRunOnceStartTime));
            const QTime at = QTime::currentTime().addSecs(4);
            runAt = at.toString(editor->edRunOnceStartTime->displayFormat());
            editor->edRunOnceStartTime->selectAll();
            QTest::keyClicks(editor->edRunOnceStartTime, runAt);
            SaveScreenshot(editor, QStringLiteral("agent-window-new-task"));
            QApplication::processEvents();   // the idle update of OK after the typing
            QTest::keyClick(editor, Qt::Key_Return);
        }));
        Shortcut(&window, Qt::Key_Insert);
        EXPECT_EQ(responder.Pending(), 0);
        ASSERT_NE(Row(window.tlTasks, QStringLiteral("Demo export")), nullptr)
            << runAt.toStdString();
        EXPECT_EQ(window.tlTasks->currentItem()->text(1), QStringLiteral("demo-project.xml"));

        // The service's signals turn the row running and back.
        bool sawRunning = false;
        ASSERT_TRUE(WaitFor([&] {
            sawRunning = sawRunning || Image(window.tlTasks, QStringLiteral("Demo export")) == 1;
            return sawRunning
                && Row(window.tlTasks, QStringLiteral("Demo export"))->text(4)
                       == QStringLiteral("Success");
        }, 120000)) << Row(window.tlTasks, QStringLiteral("Demo export"))->text(4).toStdString();
        // A run-once task whose moment has passed counts as expired.
        EXPECT_EQ(Image(window.tlTasks, QStringLiteral("Demo export")), tsiExpired);
        EXPECT_TRUE(window.reDetails->toPlainText().contains(QStringLiteral("Start date: N\\A")))
            << window.reDetails->toPlainText().toStdString();
        SaveScreenshot(&window, QStringLiteral("agent-window-details"));

        // Task Activity: Today holds the run; its log opens from a private file.
        window.pcTaskDetails->setCurrentWidget(window.tsActivity);
        ASSERT_EQ(window.tlActivity->topLevelItemCount(), 1);
        QTreeWidgetItem *today = window.tlActivity->topLevelItem(0);
        EXPECT_EQ(today->text(0), QStringLiteral("Today"));
        ASSERT_EQ(today->childCount(), 1);
        EXPECT_EQ(today->child(0)->text(3), QStringLiteral("Success"));
        window.tlActivity->setCurrentItem(today->child(0));
        window.UpdateActions();
        SaveScreenshot(&window, QStringLiteral("agent-window-activity"));
        ASSERT_TRUE(window.aViewActivityLog->isEnabled());
        window.aViewActivityLog->trigger();
        ASSERT_EQ(opened.size(), 1);
        logFiles = window.ActivityLogFiles();
        ASSERT_EQ(logFiles.size(), 1);
        EXPECT_EQ(opened[0].toLocalFile(), logFiles[0]);
        EXPECT_EQ(QFile::permissions(logFiles[0]),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_TRUE(testsupport::FileContents(logFiles[0]).contains("Export started"));
        // Without a program for text files the window says where the log is.
        TfmSchedulerMain::OpenUrl = [](const QUrl &, const std::function<void()> &) { return false; };
        responder.Then([](QWidget *box) {
            SaveScreenshot(box, QStringLiteral("agent-activity-log-no-viewer"));
            ClickDialogButton(box, mrOk);
        });
        window.aViewActivityLog->trigger();
        ASSERT_EQ(window.ActivityLogFiles().size(), 2);
        EXPECT_TRUE(responder.Seen().last().contains(window.ActivityLogFiles()[1]))
            << responder.Seen().last().toStdString();
        TfmSchedulerMain::OpenUrl = [&](const QUrl &url, const std::function<void()> &) {
            opened << url;
            return true;
        };

        // The files equal the console program's of the same project.
        const QString copy = fx.Root() + QStringLiteral("/capp");
        CopyDemo(fx, copy);
        QProcess capp;
        capp.setWorkingDirectory(copy);
        capp.start(QStringLiteral(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"),
                   {copy + QStringLiteral("/demo-project.xml")});
        ASSERT_TRUE(capp.waitForFinished(120000));
        const QStringList files = Files(fx.DemoDir() + QStringLiteral("/out"));
        EXPECT_FALSE(files.isEmpty());
        EXPECT_EQ(Files(copy + QStringLiteral("/out")), files);
        for (const QString &f : files)
            EXPECT_EQ(testsupport::FileContents(fx.DemoDir() + QStringLiteral("/out/") + f),
                      testsupport::FileContents(copy + QStringLiteral("/out/") + f))
                << f.toStdString();

        // Scheduler Log: the service's messages arrived, the newest on top.
        window.pcTaskDetails->setCurrentWidget(window.tsSchedulerLog);
        EXPECT_GT(window.tlSchedulerLog->topLevelItemCount(), 0);
        SaveScreenshot(&window, QStringLiteral("agent-window-scheduler-log"));

        // Ctrl+E edits a long task; run it, stop it: Aborted.
        window.pcTaskDetails->setCurrentWidget(window.tsDetails);
        TInterprocTask slow;
        InterprocTextToObject(TaskXml(QStringLiteral("Slow"), SlowProject(fx.DemoDir(), 20000000)),
                              slow);
        engine.AddTask(slow);
        window.RefreshTasks();
        window.tlTasks->setCurrentItem(Row(window.tlTasks, QStringLiteral("Slow")));
        responder.Then(Closing([&](QWidget *dialog) {
            auto *editor = qobject_cast<TfmEditTask *>(dialog);
            ASSERT_NE(editor, nullptr);
            EXPECT_FALSE(editor->teTaskName->isEnabled());
            EXPECT_EQ(QApplication::focusWidget(), editor->cbApplication);
            ASSERT_TRUE(TabTo(editor, editor->feLogFile->Edit()));
            QTest::keyClicks(editor->feLogFile->Edit(), fx.Root() + QStringLiteral("/slow.log"));
            QApplication::processEvents();   // the idle update of OK after the typing
            QTest::keyClick(editor, Qt::Key_Return);
        }));
        Shortcut(&window, Qt::Key_E);
        EXPECT_TRUE(window.reDetails->toPlainText().contains(
            QStringLiteral("Log file: ") + fx.Root() + QStringLiteral("/slow.log")));
        window.UpdateActions();
        ASSERT_TRUE(window.aRunTask->isEnabled());
        window.aRunTask->trigger();
        ASSERT_TRUE(WaitFor([&] { return Image(window.tlTasks, QStringLiteral("Slow")) == 1; },
                            60000));
        window.UpdateActions();
        EXPECT_FALSE(window.aEditTask->isEnabled());
        EXPECT_FALSE(window.aDeleteTask->isEnabled());
        ASSERT_TRUE(window.aAbortTask->isEnabled());
        SaveScreenshot(&window, QStringLiteral("agent-window-running"));
        window.aAbortTask->trigger();
        ASSERT_TRUE(WaitFor([&] {
            return Row(window.tlTasks, QStringLiteral("Slow"))->text(4)
                == QStringLiteral("Aborted");
        }, 60000));

        // Ctrl+Delete asks first: No keeps the task, Yes deletes it.
        responder.Click(mrNo);
        Shortcut(&window, Qt::Key_Delete);
        EXPECT_NE(Row(window.tlTasks, QStringLiteral("Slow")), nullptr);
        responder.Click(mrYes);
        Shortcut(&window, Qt::Key_Delete);
        EXPECT_EQ(Row(window.tlTasks, QStringLiteral("Slow")), nullptr);
        EXPECT_TRUE(responder.Seen().last().contains(QStringLiteral("Delete task 'Slow'?")))
            << responder.Seen().last().toStdString();
        // The first row takes the focus when the focused one is gone.
        EXPECT_EQ(window.tlTasks->currentItem()->text(0), QStringLiteral("Demo export"));

        // The scheduler log keeps the newest MaxLogItems lines; 0 keeps all.
        struct Cap { int max; int lines; int kept; };
        for (Cap c : {Cap{3, 5, 3}, Cap{0, 5, 5}}) {
            window.tlSchedulerLog->clear();
            engine.Options().MaxLogItems = c.max;
            for (int i = 0; i < c.lines; ++i)
                window.AddLogLine(QStringLiteral("line %1").arg(i), i % 4, 0);
            EXPECT_EQ(window.tlSchedulerLog->topLevelItemCount(), c.kept) << c.max;
            EXPECT_EQ(window.tlSchedulerLog->topLevelItem(0)->text(2),
                      QStringLiteral("line %1").arg(c.lines - 1));
        }
        const QStringList types = {QStringLiteral("Information"), QStringLiteral("Warning"),
                                   QStringLiteral("Error"), QString()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(window.tlSchedulerLog->topLevelItem(4 - i)->text(0), types[i]);

        // The service dies: the unavailable panel by itself; a failed connect says so; a
        // restarted service is taken again without a click.
        ::kill(pid_t(service->processId()), SIGKILL);
        service->waitForFinished(10000);
        ASSERT_TRUE(WaitFor([&] { return window.paServiceUnavailable->isVisible(); }, 2000));
        EXPECT_TRUE(window.aConnectToService->isVisible());
        EXPECT_FALSE(window.aAddTask->isEnabled());
        EXPECT_EQ(window.tlTasks->topLevelItemCount(), 0);
        SaveScreenshot(&window, QStringLiteral("agent-window-unavailable"));
        responder.Click(mrOk);
        window.aConnectToService->trigger();
        EXPECT_TRUE(responder.Seen().last().contains(
            QStringLiteral("Norvalis Zodedovur Service is unavailable.")));
        EXPECT_TRUE(window.paServiceUnavailable->isVisible());
        EXPECT_EQ(responder.Pending(), 0);
        service = fx.StartService({QStringLiteral("-c")});
        ASSERT_TRUE(fx.WaitForName());
        ASSERT_TRUE(WaitFor([&] { return !window.paServiceUnavailable->isVisible(); }, 2000));
        EXPECT_FALSE(window.aConnectToService->isVisible());
        EXPECT_NE(Row(window.tlTasks, QStringLiteral("Demo export")), nullptr);
        EXPECT_TRUE(QFile::exists(logFiles[0]));
    }
    EXPECT_FALSE(QFile::exists(logFiles[0])) << "the activity log goes with the window";
    TfmSchedulerMain::OpenUrl = [](const QUrl &, const std::function<void()> &) { return false; };
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

namespace {

/// A console service on a private bus, and an engine connected to it in service mode.
struct TConnectedAgent
{
    TServiceFixture Fx;
    std::unique_ptr<QProcess> Service;
    QDBusConnection Bus;
    TAgentEngine Engine;

    TConnectedAgent()
        : Service(Start(Fx)), Bus(Fx.Connect(QStringLiteral("agent"))), Engine(Bus)
    {
        Engine.ServiceMode = true;
        if (Fx.WaitForName())
            Engine.Connect();
    }
    static std::unique_ptr<QProcess> Start(TServiceFixture &fx)
    {
        RegisterAgentProducts();
        fx.UseConfigFolderInThisProcess();
        return fx.StartService({QStringLiteral("-c")});
    }
};

/// Records and closes every modal box that comes up while it lives (none is expected).
class TBoxWatch
{
public:
    TBoxWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            Boxes << modal->windowTitle() + QStringLiteral(": ") + DialogMessage(modal);
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        m_timer.start(20);
    }
    QStringList Boxes;

private:
    QTimer m_timer;
};

struct TTrellicRun
{
    int ExitCode = -1;
    QString Err;
};

/// Trellic for the demo project of product \a product; the event loop runs meanwhile (the
/// window answers it).
TTrellicRun RunTrellicOn(const TServiceFixture &fx, const QString &product = QStringLiteral("4"))
{
    QProcess trellic;
    trellic.setProcessEnvironment(fx.Environment());
    trellic.setWorkingDirectory(fx.DemoDir());
    trellic.start(QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/launcher/Trellic"),
                  {product, QStringLiteral("demo-project.xml")});
    if (!trellic.waitForStarted(10000)
        || !WaitFor([&] { return trellic.state() == QProcess::NotRunning; }, 60000))
        return {};
    return {trellic.exitCode(), QString::fromUtf8(trellic.readAllStandardError())};
}

} // namespace

TEST(AgentWindow, FollowsTheServiceAcrossItsEndAndRestart)
{
    TConnectedAgent agent;
    ASSERT_TRUE(agent.Engine.Connected());
    TServiceFixture &fx = agent.Fx;
    std::unique_ptr<QProcess> &service = agent.Service;
    QDBusConnection &bus = agent.Bus;
    TAgentEngine &engine = agent.Engine;
    TInterprocTask slow;
    InterprocTextToObject(TaskXml(QStringLiteral("Slow"), SlowProject(fx.DemoDir(), 20000000)),
                          slow);
    engine.AddTask(slow);
    const QString unable = QStringLiteral("Unable to run Task Scheduler application!\nError: ");
    {
        TfmSchedulerMain window;
        TAgentBusObject object(&window, bus);
        object.Register();
        window.SetEngine(&engine);
        Activate(&window);

        // The service ends while the agent shows a running task, by SIGKILL and by SIGTERM:
        // the panel within 2 s and no box; started again, the list is back within 2 s.
        struct Case
        {
            const char *what;
            int signal;
            const char *lastResult;   ///< of the run the end cut short
            QString message;
        };
        const Case cases[] = {
            {"KILL", SIGKILL, "Interrupted", InterruptedRunMessage()},
            {"TERM", SIGTERM, "Aborted", ServiceStopRunMessage()},
        };
        // The log tab's lines with a text.
        const auto logLines = [&](const QString &text) {
            int count = 0;
            for (int i = 0; i < window.tlSchedulerLog->topLevelItemCount(); ++i)
                count += window.tlSchedulerLog->topLevelItem(i)->text(2) == text;
            return count;
        };
        for (const Case &c : cases) {
            TBoxWatch boxes;
            window.tlTasks->setCurrentItem(Row(window.tlTasks, QStringLiteral("Slow")));
            window.aRunTask->trigger();
            ASSERT_TRUE(WaitFor([&] { return Image(window.tlTasks, QStringLiteral("Slow")) == 1; },
                                30000)) << c.what;
            QElapsedTimer clock;
            clock.start();
            ::kill(pid_t(service->processId()), c.signal);
            ASSERT_TRUE(WaitFor([&] { return window.paServiceUnavailable->isVisible(); }, 2000))
                << c.what;
            EXPECT_LT(clock.elapsed(), 2000) << c.what;
            EXPECT_EQ(window.tlTasks->topLevelItemCount(), 0) << c.what;
            EXPECT_FALSE(window.aAbortTask->isEnabled()) << c.what;
            EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("(Stopped)"))) << c.what;
            SaveScreenshot(&window, QStringLiteral("agent-window-service-gone-%1")
                                        .arg(QString::fromLatin1(c.what).toLower()));
            ASSERT_TRUE(WaitFor([&] { return service->state() == QProcess::NotRunning; },
                                30000)) << c.what;

            // Trellic meanwhile: the agent's plain answer.
            const TTrellicRun gone = RunTrellicOn(fx);
            EXPECT_EQ(gone.ExitCode, 2) << c.what;
            EXPECT_EQ(gone.Err, unable + QStringLiteral("Norvalis Zodedovur Service is "
                                                         "unavailable.\n"))
                << c.what;

            window.tlSchedulerLog->clear();   // what follows is the new service's
            service = fx.StartService({QStringLiteral("-c")});
            ASSERT_TRUE(fx.WaitForName()) << c.what;
            clock.restart();
            ASSERT_TRUE(WaitFor([&] { return !window.paServiceUnavailable->isVisible(); }, 2000))
                << c.what;
            EXPECT_LT(clock.elapsed(), 2000) << c.what;
            EXPECT_TRUE(engine.Connected()) << c.what;
            EXPECT_EQ(window.windowTitle(),
                      QStringLiteral("Norvalis Task Scheduler Agent (service mode)"))
                << c.what;
            ASSERT_NE(Row(window.tlTasks, QStringLiteral("Slow")), nullptr) << c.what;
            EXPECT_NE(Image(window.tlTasks, QStringLiteral("Slow")), 1) << c.what;
            EXPECT_EQ(boxes.Boxes, QStringList()) << c.what;
            // The cut run is on record as such, and the new service's start is in the log tab.
            QTreeWidgetItem *slowRow = Row(window.tlTasks, QStringLiteral("Slow"));
            EXPECT_EQ(slowRow->text(4), QLatin1String(c.lastResult)) << c.what;
            EXPECT_EQ(slowRow->toolTip(4), c.message) << c.what;
            QStringList shown;
            for (int i = 0; i < window.tlSchedulerLog->topLevelItemCount(); ++i)
                shown << window.tlSchedulerLog->topLevelItem(i)->text(2);
            EXPECT_EQ(logLines(QStringLiteral("Scheduler: starting as console...")), 1)
                << c.what << "\n" << shown.join(QLatin1Char('\n')).toStdString();
            // Its last start line comes just after its name is on the bus.
            EXPECT_TRUE(WaitFor([&] {
                return logLines(QStringLiteral("Scheduler: registering on the session bus...OK"))
                       == 1;
            }, 10000)) << c.what << "\n" << shown.join(QLatin1Char('\n')).toStdString();
        }
        SaveScreenshot(&window, QStringLiteral("agent-window-service-back"));

        // Trellic against the connected agent: its editor, accepted; exit 0.
        TModalResponder responder;
        responder.Then([](QWidget *dialog) {
            auto *editor = qobject_cast<TfmEditTask *>(dialog);
            ASSERT_NE(editor, nullptr);
            QApplication::processEvents();
            QTest::keyClick(editor, Qt::Key_Return);
        });
        const TTrellicRun connected = RunTrellicOn(fx);
        EXPECT_EQ(connected.ExitCode, 0) << connected.Err.toStdString();
        EXPECT_EQ(connected.Err, QString());
        ASSERT_NE(Row(window.tlTasks, QStringLiteral("New task")), nullptr);
        // The new task is the one selected (and in view), not the one before.
        ASSERT_NE(window.tlTasks->currentItem(), nullptr);
        EXPECT_EQ(window.tlTasks->currentItem()->text(0), QStringLiteral("New task"));
        EXPECT_EQ(responder.Pending(), 0);
    }
    // No agent on the bus (and none to start): the plain text.
    const TTrellicRun none = RunTrellicOn(fx);
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_EQ(none.Err, unable + QStringLiteral("The Task Scheduler agent could not be "
                                                 "reached.\n"));
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

// The window shows what the service says now: on a paused scheduler a run-once start that
// passes leaves Next Run by itself; Edit -> OK keeps a task's last run; a service started
// again (paused, as it was) has its whole start in the log tab; a question answered after the
// service went says so in the words of the "unavailable" panel.
TEST(AgentWindow, ShowsWhatTheServiceSaysNowAfterAPauseAndARestart)
{
    TConnectedAgent agent;
    ASSERT_TRUE(agent.Engine.Connected());
    std::unique_ptr<QProcess> &service = agent.Service;
    TAgentEngine &engine = agent.Engine;
    engine.SetPaused(true);
    const QString demo = agent.Fx.DemoDir() + QStringLiteral("/demo-project.xml");
    TInterprocTask ran;
    InterprocTextToObject(TaskXml(QStringLiteral("Ran"), demo), ran);
    engine.AddTask(ran);
    engine.RunTask(QStringLiteral("Ran"));   // by hand: a pause stops no run
    const double onceAt = IncMilliseconds(NowDateTime(), 3000);
    TInterprocTask once;
    InterprocTextToObject(TaskXml(QStringLiteral("Once"), demo, 4, onceAt), once);
    engine.AddTask(once);
    const auto logLines = [](TfmSchedulerMain &window, const QString &text) {
        int count = 0;
        for (int i = 0; i < window.tlSchedulerLog->topLevelItemCount(); ++i)
            count += window.tlSchedulerLog->topLevelItem(i)->text(2) == text;
        return count;
    };
    {
        TfmSchedulerMain window;
        window.SetEngine(&engine);
        Activate(&window);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvalis Task Scheduler Agent (paused)"));
        ASSERT_NE(Row(window.tlTasks, QStringLiteral("Once")), nullptr);
        EXPECT_EQ(Row(window.tlTasks, QStringLiteral("Once"))->text(2), AgentDateTimeText(onceAt));
        // Its moment passes while paused: it will never run, and the row says so by itself.
        EXPECT_TRUE(WaitFor([&] {
            return Row(window.tlTasks, QStringLiteral("Once"))->text(2) == QStringLiteral("N\\A");
        }, 15000)) << Row(window.tlTasks, QStringLiteral("Once"))->text(2).toStdString();
        EXPECT_EQ(Image(window.tlTasks, QStringLiteral("Once")), tsiExpired);

        // Edit -> OK on a task that has run: its last run stays on show.
        ASSERT_TRUE(WaitFor([&] {
            return Row(window.tlTasks, QStringLiteral("Ran"))->text(4) == QStringLiteral("Success");
        }, 120000));
        const QString lastRun = Row(window.tlTasks, QStringLiteral("Ran"))->text(3);
        EXPECT_NE(lastRun, QStringLiteral("N\\A"));
        window.tlTasks->setCurrentItem(Row(window.tlTasks, QStringLiteral("Ran")));
        TModalResponder responder;
        responder.Then(Closing([](QWidget *dialog) {
            ASSERT_NE(qobject_cast<TfmEditTask *>(dialog), nullptr);
            QApplication::processEvents();
            QTest::keyClick(dialog, Qt::Key_Return);
        }));
        Shortcut(&window, Qt::Key_E);
        EXPECT_EQ(responder.Pending(), 0);
        EXPECT_EQ(Row(window.tlTasks, QStringLiteral("Ran"))->text(3), lastRun);
        EXPECT_EQ(Row(window.tlTasks, QStringLiteral("Ran"))->text(4), QStringLiteral("Success"));
        SaveScreenshot(&window, QStringLiteral("agent-window-paused-passed-start"));

        // The service ends and starts again, paused as it was: the log tab holds its whole
        // start, each line once.
        window.tlSchedulerLog->clear();
        ::kill(pid_t(service->processId()), SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return service->state() == QProcess::NotRunning; }, 30000));
        ASSERT_TRUE(WaitFor([&] { return window.paServiceUnavailable->isVisible(); }, 5000));
        service = agent.Fx.StartService({QStringLiteral("-c")});
        ASSERT_TRUE(agent.Fx.WaitForName());
        ASSERT_TRUE(WaitFor([&] { return !window.paServiceUnavailable->isVisible(); }, 5000));
        QStringList shown;
        for (int i = 0; i < window.tlSchedulerLog->topLevelItemCount(); ++i)
            shown << window.tlSchedulerLog->topLevelItem(i)->text(2);
        for (const char *line : {"Scheduler: starting as console...",
                                 "Scheduler: registering on the session bus...OK",
                                 "Scheduler engine: Storage is opened.",
                                 "Scheduler engine: paused, as it was when it last ran.",
                                 "Scheduler engine: Opened.", "COM Server: Started.",
                                 "Scheduler: starting as console...OK"})
            EXPECT_EQ(logLines(window, QLatin1String(line)), 1)
                << line << "\n" << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvalis Task Scheduler Agent (paused)"));
        window.pcTaskDetails->setCurrentWidget(window.tsSchedulerLog);
        SaveScreenshot(&window, QStringLiteral("agent-window-log-after-restart"));
        window.pcTaskDetails->setCurrentWidget(window.tsDetails);

        // Ctrl+Delete, and the service goes while the question is open: Yes then tells of the
        // lost service, not of a nil scheduler.
        window.tlTasks->setCurrentItem(Row(window.tlTasks, QStringLiteral("Ran")));
        responder
            .Then([&](QWidget *box) {
                ::kill(pid_t(service->processId()), SIGKILL);
                EXPECT_TRUE(WaitFor([&] { return window.paServiceUnavailable->isVisible(); },
                                    5000));
                ClickDialogButton(box, mrYes);
            })
            .Then([](QWidget *box) {
                SaveScreenshot(box, QStringLiteral("agent-delete-after-service-gone"));
                ClickDialogButton(box, mrOk);
            });
        Shortcut(&window, Qt::Key_Delete);
        EXPECT_EQ(responder.Pending(), 0);
        ASSERT_GE(responder.Seen().size(), 3);
        EXPECT_TRUE(responder.Seen()[1].contains(QStringLiteral("Delete task 'Ran'?")));
        EXPECT_TRUE(responder.Seen()[2].endsWith(
            QStringLiteral("Norvalis Zodedovur Service is unavailable.")))
            << responder.Seen()[2].toStdString();
        EXPECT_TRUE(window.paServiceUnavailable->isVisible());
    }
    engine.Disconnect();
}

namespace {

/// The service's lines since its last start as its log file has them ("Information: text"),
/// oldest first.
QStringList ServiceFileLines(const QString &file)
{
    static const QRegularExpression pattern(
        QStringLiteral("^.*?    (Info|Warning|Error):\\s+(.*)$"));
    QStringList lines;
    for (const QString &line :
         QString::fromUtf8(testsupport::FileContents(file)).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("-----"))) {
            lines.clear();   // a start's separator
            continue;
        }
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            lines << (m.captured(1) == QLatin1String("Info") ? QStringLiteral("Information")
                                                            : m.captured(1))
                         + QStringLiteral(": ") + m.captured(2);
    }
    return lines;
}

/// The log tab's rows as "Type: text", oldest first.
QStringList LogTab(const TfmSchedulerMain &window)
{
    QStringList rows;
    for (int i = window.tlSchedulerLog->topLevelItemCount() - 1; i >= 0; --i) {
        const QTreeWidgetItem *row = window.tlSchedulerLog->topLevelItem(i);
        rows << row->text(0) + QStringLiteral(": ") + row->text(2);
    }
    return rows;
}

std::string Lines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

void SetPausedFrom(const QDBusConnection &client, int value)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(BusNames::SchedulerService), QString::fromLatin1(BusNames::SchedulerPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QString::fromLatin1(BusNames::SchedulerInterface) << QStringLiteral("Paused")
         << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = client.call(call);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

} // namespace

// The log tab holds every line the service logged since it started, each once: with the agent
// there before the service (Connect has the bus start it), with an agent that connects to it
// later, and when the service ends (its last lines come after it has left its bus name). The
// caption and the Pause check follow a pause that another client sets or lifts.
TEST(AgentWindow, TheLogTabHoldsEveryLineOfTheServiceAndTheCaptionFollowsItsPause)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    QDBusConnection other = fx.Connect(QStringLiteral("other"));
    TAgentEngine engine(bus);   // not in service mode: Connect has the bus start the service
    const QString title = QStringLiteral("Norvalis Task Scheduler Agent");
    {
        TfmSchedulerMain window;
        window.SetEngine(&engine);
        Activate(&window);
        EXPECT_TRUE(window.paServiceUnavailable->isVisible());
        window.aConnectToService->trigger();
        ASSERT_TRUE(engine.Connected());
        EXPECT_FALSE(window.paServiceUnavailable->isVisible());
        EXPECT_TRUE(WaitFor([&] { return LogTab(window) == ServiceFileLines(fx.LogFile()); },
                            10000))
            << Lines(LogTab(window)) << "\n---\n" << Lines(ServiceFileLines(fx.LogFile()));
        ASSERT_FALSE(LogTab(window).isEmpty());
        EXPECT_EQ(LogTab(window).first(),
                  QStringLiteral("Information: Scheduler: starting as automation..."));
        EXPECT_EQ(LogTab(window).count(QStringLiteral("Information: COM Server: Started.")), 1);

        // Another client pauses and resumes the scheduler.
        EXPECT_EQ(window.windowTitle(), title);
        SetPausedFrom(other, 1);
        EXPECT_TRUE(WaitFor([&] { return window.windowTitle() == title + QStringLiteral(" (paused)"); },
                            5000))
            << window.windowTitle().toStdString();
        EXPECT_TRUE(window.aPause->isChecked());
        {
            // The File menu as it opens (the caption is the window manager's to draw).
            QMenu *file = window.mmMain->actions().first()->menu();
            ASSERT_NE(file, nullptr);
            file->popup(window.mapToGlobal(QPoint(0, 20)));
            QApplication::processEvents();
            EXPECT_TRUE(window.aPause->isChecked());
            SaveScreenshot(file, QStringLiteral("agent-file-menu-paused-by-another-client"));
            file->hide();
        }
        SetPausedFrom(other, 0);
        EXPECT_TRUE(WaitFor([&] { return window.windowTitle() == title; }, 5000))
            << window.windowTitle().toStdString();
        EXPECT_FALSE(window.aPause->isChecked());

        // An agent that connects later has the same lines.
        {
            QDBusConnection lateBus = fx.Connect(QStringLiteral("late"));
            TAgentEngine late(lateBus);
            late.Connect();
            TfmSchedulerMain lateWindow;
            lateWindow.SetEngine(&late);
            EXPECT_TRUE(WaitFor([&] {
                return LogTab(lateWindow) == ServiceFileLines(fx.LogFile())
                    && LogTab(window) == LogTab(lateWindow);
            }, 10000)) << Lines(LogTab(lateWindow)) << "\n---\n" << Lines(LogTab(window));
            late.Disconnect();
        }

        // The service ends: its last lines arrive after it has left the name.
        const QDBusReply<uint> pid =
            other.interface()->servicePid(QString::fromLatin1(BusNames::SchedulerService));
        ASSERT_TRUE(pid.isValid());
        ::kill(pid_t(pid.value()), SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return window.paServiceUnavailable->isVisible(); }, 5000));
        EXPECT_TRUE(WaitFor([&] {
            return !LogTab(window).isEmpty()
                && LogTab(window).last() == QStringLiteral("Information: COM Server: Destroyed.")
                && LogTab(window) == ServiceFileLines(fx.LogFile());
        }, 10000)) << Lines(LogTab(window)) << "\n---\n" << Lines(ServiceFileLines(fx.LogFile()));
        EXPECT_EQ(LogTab(window).count(QStringLiteral("Information: Scheduler: stopped.")), 1);
        window.pcTaskDetails->setCurrentWidget(window.tsSchedulerLog);
        SaveScreenshot(&window, QStringLiteral("agent-window-log-of-a-stopped-service"));
    }
    engine.Disconnect();
}

// A recurring task whose end date comes before its next start shows no next run (N\A) beside
// its expired image, also when the list is read again; one whose next start comes first shows
// that start.
TEST(AgentWindow, ATaskPastItsEndDateShowsNoNextRun)
{
    TConnectedAgent agent;
    ASSERT_TRUE(agent.Engine.Connected());
    const QString demo = agent.Fx.DemoDir() + QStringLiteral("/demo-project.xml");
    const double today = DateOf(NowDateTime());
    const QString ended = QStringLiteral("Until today"), running = QStringLiteral("Until later");
    for (const auto &[name, until] :
         {std::pair{ended, today}, std::pair{running, IncMilliseconds(today, 3 * MsPerDay)}}) {
        TInterprocTask task;
        InterprocTextToObject(TaskXml(name, demo), task);
        task.Schedule()->FinishByDate = true;
        task.Schedule()->FinishDate = until;
        agent.Engine.AddTask(task);
    }
    {
        TfmSchedulerMain window;
        window.SetEngine(&agent.Engine);
        Activate(&window);
        for (const char *when : {"shown", "read again"}) {
            ASSERT_NE(Row(window.tlTasks, ended), nullptr) << when;
            EXPECT_EQ(Row(window.tlTasks, ended)->text(2), QStringLiteral("N\\A")) << when;
            EXPECT_EQ(Image(window.tlTasks, ended), tsiExpired) << when;
            ASSERT_NE(Row(window.tlTasks, running), nullptr) << when;
            EXPECT_NE(Row(window.tlTasks, running)->text(2), QStringLiteral("N\\A")) << when;
            EXPECT_EQ(Image(window.tlTasks, running), tsiIdle) << when;
            window.RefreshTasks();
        }
        window.tlTasks->setCurrentItem(Row(window.tlTasks, ended));
        SaveScreenshot(&window, QStringLiteral("agent-window-past-end-date"));
    }
    agent.Engine.Disconnect();
}

namespace {

/// The cells of \a row whose text the column cuts and no tooltip shows whole.
QStringList CutCells(QTreeWidget *tree, QTreeWidgetItem *row)
{
    QStringList cut;
    for (int column = 0; column < tree->columnCount(); ++column) {
        if (tree->isColumnHidden(column) || row->text(column).isEmpty())
            continue;
        int needed = 0;
        for (const QString &line : row->text(column).split(QLatin1Char('\n')))
            needed = std::max(needed, tree->fontMetrics().horizontalAdvance(line));
        if (!row->icon(column).isNull())
            needed += tree->iconSize().isValid() ? tree->iconSize().width() : 16;
        if (column == 0 && row->parent())
            needed += tree->indentation();
        const int room = tree->columnWidth(column) - 12;
        if (needed > room && row->toolTip(column) != row->text(column)
            && !row->toolTip(column).startsWith(row->text(column)))
            cut << QStringLiteral("%1 (%2 > %3)").arg(row->text(column)).arg(needed).arg(room);
    }
    return cut;
}

} // namespace

TEST(AgentWindow, TextsFitUnderAnAmPmLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TConnectedAgent agent;
    ASSERT_TRUE(agent.Engine.Connected());
    TServiceFixture &fx = agent.Fx;
    std::unique_ptr<QProcess> &service = agent.Service;
    TAgentEngine &engine = agent.Engine;
    const QString demo = fx.DemoDir() + QStringLiteral("/demo-project.xml");
    TInterprocTask task;
    InterprocTextToObject(TaskXml(QStringLiteral("Quarterly report for the board"), demo), task);
    engine.AddTask(task);
    engine.RunTask(QStringLiteral("Quarterly report for the board"));
    {
        TfmSchedulerMain window;
        window.SetEngine(&engine);
        Activate(&window);
        ASSERT_TRUE(WaitFor([&] {
            QTreeWidgetItem *row = window.tlTasks->topLevelItem(0);
            return row && row->text(4) == QStringLiteral("Success");
        }, 60000));
        EXPECT_EQ(
            CutCells(window.tlTasks, window.tlTasks->topLevelItem(0)).join(u'|').toStdString(),
            "");
        window.pcTaskDetails->setCurrentWidget(window.tsActivity);
        ASSERT_EQ(window.tlActivity->topLevelItemCount(), 1);
        QTreeWidgetItem *run = window.tlActivity->topLevelItem(0)->child(0);
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->text(1).endsWith(QStringLiteral("M"))) << run->text(1).toStdString();
        EXPECT_EQ(CutCells(window.tlActivity, run).join(u'|').toStdString(), "");
        SaveScreenshot(&window, QStringLiteral("agent-window-activity-us"));
        window.pcTaskDetails->setCurrentWidget(window.tsSchedulerLog);
        ASSERT_GT(window.tlSchedulerLog->topLevelItemCount(), 0);
        EXPECT_EQ(CutCells(window.tlSchedulerLog, window.tlSchedulerLog->topLevelItem(0))
                      .join(u'|')
                      .toStdString(),
                  "");
    }
    {
        // Every date and time box of the editor shows its whole text.
        TfmEditTask editor;
        editor.Prepare(task, false);
        editor.rbStartOnce->setChecked(true);
        editor.edRunOnceStartTime->setTime(QTime(11, 24, 0));
        editor.show();
        QApplication::processEvents();
        QList<QLineEdit *> boxes;
        for (TDateTextEdit *edit : editor.findChildren<TDateTextEdit *>())
            boxes << edit;
        for (TTimeTextEdit *edit : editor.findChildren<TTimeTextEdit *>())
            boxes << edit;
        EXPECT_EQ(boxes.size(), 5);
        for (QLineEdit *edit : boxes) {
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
            // (The calendar button takes its part of a date box.)
            const int room = edit->width() - (qobject_cast<TDateTextEdit *>(edit) ? 24 : 0) - 8;
            EXPECT_LE(needed, room)
                << edit->objectName().toStdString() << ' ' << edit->text().toStdString();
        }
        SaveScreenshot(&editor, QStringLiteral("agent-editor-us"));
    }
    {
        // A long data folder: the preferences widen, and the tip holds it whole.
        TSchedulerXmlOptions options;
        options.DataDir = QStringLiteral("/home/someone-with-a-long-name/.local/share/"
                                         "Norvalis/Norvalis Task Scheduler/data");
        TfmOptions dialog;
        dialog.LoadOptions(options);
        dialog.pcOptions->setCurrentIndex(1);
        dialog.show();
        QApplication::processEvents();
        QLineEdit *edit = dialog.deDataDir->Edit();
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(options.DataDir), edit->width());
        EXPECT_EQ(edit->toolTip(), options.DataDir);
        SaveScreenshot(&dialog, QStringLiteral("agent-preferences-long-folder"));
    }
    QLocale::setDefault(before);
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

TEST(AgentWindow, PausedSchedulerAndTheLaunchersHandOff)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection userBus = fx.Connect(QStringLiteral("user"));
    auto user = fx.Proxy(userBus);
    user->setPaused(1);

    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TAgentProgram program(bus);   // no user manager on this bus: no service installed
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(program.Engine()->ServiceMode);
    {
        TfmSchedulerMain window;
        TAgentBusObject object(&window, bus);
        object.Register();
        window.SetEngine(program.Engine());
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvalis Task Scheduler Agent (paused)"));
        EXPECT_TRUE(window.aPause->isChecked());
        EXPECT_EQ(user->paused(), 1);

        // Trellic hands a project over: the window's editor, accepted; Trellic ends with 0.
        TModalResponder responder;
        responder.Then(Closing([&](QWidget *dialog) {
            auto *editor = qobject_cast<TfmEditTask *>(dialog);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->teTaskName->text(), QStringLiteral("New task"));
            EXPECT_EQ(editor->cbApplication->currentData().toInt(), 4);
            QApplication::processEvents();   // the idle update of OK after the typing
            QTest::keyClick(editor, Qt::Key_Return);
        }));
        QProcess trellic;
        trellic.setProcessEnvironment(fx.Environment());
        trellic.setWorkingDirectory(fx.DemoDir());
        trellic.start(QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/launcher/Trellic"),
                      {QStringLiteral("4"), QStringLiteral("demo-project.xml")});
        ASSERT_TRUE(WaitFor([&] { return trellic.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(trellic.exitCode(), 0) << trellic.readAllStandardError().constData();
        EXPECT_EQ(responder.Pending(), 0);
        QTreeWidgetItem *row = Row(window.tlTasks, QStringLiteral("New task"));
        ASSERT_NE(row, nullptr);
        const TInterprocTask *task =
            program.Engine()->Tasks().FindByName(QStringLiteral("New task"));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->Action()->ProjectFile, fx.DemoDir() + QStringLiteral("/demo-project.xml"));
        EXPECT_EQ(user->paused(), 1) << "the hand-off leaves the pause as it was";
        SaveScreenshot(&window, QStringLiteral("agent-window-paused"));

        // The user cancels the editor: Trellic ends with 0 and says nothing; no task added.
        const int tasks = window.tlTasks->topLevelItemCount();
        responder.Then([](QWidget *dialog) {
            ASSERT_NE(qobject_cast<TfmEditTask *>(dialog), nullptr);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        TTrellicRun cancelled = RunTrellicOn(fx);
        EXPECT_EQ(cancelled.ExitCode, 0);
        EXPECT_EQ(cancelled.Err, QString());
        EXPECT_EQ(responder.Pending(), 0);
        EXPECT_EQ(window.tlTasks->topLevelItemCount(), tasks);

        // A product that is not installed, answered Yes, refused by the service: the refusal
        // is shown and the editor opens again with what was entered; Escape then cancels.
        QString refusal;
        responder
            .Then(Closing([](QWidget *dialog) {
                auto *editor = qobject_cast<TfmEditTask *>(dialog);
                ASSERT_NE(editor, nullptr);
                EXPECT_TRUE(editor->cbApplication->currentText().endsWith(
                    QStringLiteral(" (Not installed)")));
                editor->teTaskName->setText(QStringLiteral("Migration"));
                QApplication::processEvents();
                QTest::keyClick(editor, Qt::Key_Return);
            }))
            .Click(mrYes)   // "... is not installed ... continue anyway?"
            .Then([&](QWidget *box) {
                refusal = DialogMessage(box);
                SaveScreenshot(box, QStringLiteral("agent-trellic-refused"));
                ClickDialogButton(box, mrOk);
            })
            .Then([](QWidget *dialog) {
                auto *editor = qobject_cast<TfmEditTask *>(dialog);
                ASSERT_NE(editor, nullptr);
                EXPECT_EQ(editor->teTaskName->text(), QStringLiteral("Migration"));
                EXPECT_TRUE(editor->cbApplication->currentText().startsWith(
                    QStringLiteral("Norvalis Halvard")));
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        TTrellicRun refused = RunTrellicOn(fx, QStringLiteral("1"));
        EXPECT_EQ(responder.Pending(), 0);
        EXPECT_EQ(refusal, QStringLiteral("Unable to add task: task 'Migration' cannot run here: "
                                          "Norvalis Halvard is not available on this system."));
        EXPECT_EQ(refused.ExitCode, 0);
        EXPECT_EQ(refused.Err, QString());
        EXPECT_EQ(Row(window.tlTasks, QStringLiteral("Migration")), nullptr);
    }
    program.Finish();
    EXPECT_EQ(user->paused(), 1);
    EXPECT_EQ(user->started(), 1);
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

TEST(StartModes, ServiceStatesAndTheStartQuestion)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    const QString config = TSchedulerXmlOptions::OptionsFileName();
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
    auto nameOnBus = [&] {
        return probe.interface()
            ->isServiceRegistered(QStringLiteral("org.orrivane.NorvalisScheduler"))
            .value();
    };
    TSystemdManagerPeer peer(fx.BusAddress(), QStringLiteral("NorvalisScheduler.service"));
    TModalResponder responder;

    // Installed, stopped, "Close": no window, no options written, nothing started.
    peer.SetActiveStates({QStringLiteral("inactive")});
    responder.Then([](QWidget *box) {
        SaveScreenshot(box, QStringLiteral("agent-start-question"));
        ClickDialogButton(box, ssaClose);
    });
    {
        TAgentProgram program(bus);
        EXPECT_FALSE(program.Start());
        EXPECT_EQ(program.Engine(), nullptr);
    }
    EXPECT_TRUE(responder.Seen().last().contains(QStringLiteral(
        "Norvalis Task Scheduler isn't started.\r\nDo you wish to start the service or run "
        "scheduler as application?")) || responder.Seen().last().contains(QStringLiteral(
        "Norvalis Task Scheduler isn't started.")))
        << responder.Seen().last().toStdString();
    EXPECT_FALSE(QFile::exists(config));
    EXPECT_FALSE(nameOnBus());
    EXPECT_EQ(peer.StartCount(), 0);

    // "Run as application": the bus starts the scheduler for the agent; no service mode.
    responder.Then([](QWidget *box) { ClickDialogButton(box, ssaRunAsApplication); });
    {
        TAgentProgram program(bus);
        ASSERT_TRUE(program.Start());
        EXPECT_FALSE(program.Engine()->ServiceMode);
        EXPECT_TRUE(program.Engine()->Connected());
        EXPECT_TRUE(nameOnBus());
        EXPECT_EQ(peer.StartCount(), 0);
        program.Finish();
    }
    EXPECT_TRUE(QFile::exists(config));
    ASSERT_TRUE(WaitFor([&] { return !nameOnBus(); }, 30000)) << "the activated one ends";

    // "Start service": the manager starts the unit (NvService in service mode), pending, then
    // running; the agent connects in service mode.
    peer.SetStartScript({QStringLiteral("activating"), QStringLiteral("activating"),
                         QStringLiteral("active")},
                        0, QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/service/NvService"), {},
                        fx.Environment());
    peer.SetBusName(QStringLiteral("org.orrivane.NorvalisScheduler"));
    responder.Then([](QWidget *box) { ClickDialogButton(box, ssaStartService); });
    {
        TAgentProgram program(bus);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(peer.StartCount(), 1);
        EXPECT_TRUE(program.Engine()->ServiceMode);
        {
            // The window goes before the engine it was given, as in the agent program.
            TfmSchedulerMain window;
            window.SetEngine(program.Engine());
            EXPECT_EQ(window.windowTitle(),
                      QStringLiteral("Norvalis Task Scheduler Agent (service mode)"));
        }
        program.Finish();
    }

    // Installed and running: service mode without a question.
    peer.SetActiveStates({QStringLiteral("active")});
    {
        TAgentProgram program(bus);
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(program.Engine()->ServiceMode);
        program.Finish();
    }
    EXPECT_EQ(responder.Pending(), 0);
}

// Without the activation file (and without the unit) nothing can start the scheduler: the
// agent still opens, with the "unavailable" panel saying what to install, and no error box
// with the bus's raw text.
TEST(StartModes, NoActivationFileOpensTheWindowWithWhatToInstall)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    ASSERT_TRUE(QFile::remove(fx.Root()
                              + QStringLiteral("/services/org.orrivane.NorvalisScheduler.service")));
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    TBoxWatch boxes;
    TAgentProgram program(bus);
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.Engine(), nullptr);
    EXPECT_FALSE(program.Engine()->Connected());
    EXPECT_FALSE(program.ConnectFailure().isEmpty());
    {
        TfmSchedulerMain window;
        window.SetEngine(program.Engine());
        window.ShowUnavailableHint(SchedulerInstallHint());
        Activate(&window);
        EXPECT_TRUE(window.paServiceUnavailable->isVisible());
        EXPECT_TRUE(window.laUnavailableHint->isVisible());
        const QString hint = window.laUnavailableHint->text();
        EXPECT_TRUE(hint.contains(QStringLiteral("~/.local/share/dbus-1/services/")))
            << hint.toStdString();
        EXPECT_TRUE(hint.contains(SchedulerActivationFile())) << hint.toStdString();
        EXPECT_TRUE(QFile::exists(SchedulerActivationFile())) << "this build's activation file";
        EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("(Stopped)")));
        SaveScreenshot(&window, QStringLiteral("agent-window-nothing-installed"));
    }
    EXPECT_EQ(boxes.Boxes, QStringList());
    program.Finish();
}

// The agent the bus starts for a launcher, with the user unit installed but stopped, starts
// the unit (never a second scheduler of the bus's, which would keep the unit from its data
// folder), and the task goes to the unit's scheduler.
TEST(StartModes, ALaunchersAgentStartsAnInstalledUnit)
{
    RegisterAgentProducts();
    TServiceFixture fx;
    fx.UseConfigFolderInThisProcess();
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TSystemdManagerPeer peer(fx.BusAddress(), QStringLiteral("NorvalisScheduler.service"));
    peer.SetActiveStates({QStringLiteral("inactive")});
    peer.SetStartScript({QStringLiteral("activating"), QStringLiteral("active")}, 0,
                        QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/service/NvService"), {},
                        fx.Environment());
    peer.SetBusName(QStringLiteral("org.orrivane.NorvalisScheduler"));
    TModalResponder responder;
    responder.Then(Closing([](QWidget *dialog) {
        auto *editor = qobject_cast<TfmEditTask *>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->laSessionNote->isVisibleTo(editor)) << "the unit runs the tasks";
        QApplication::processEvents();
        QTest::keyClick(editor, Qt::Key_Return);
    }));
    TNewTaskEngine engine(bus);
    engine.NewTaskDialog(4, fx.DemoDir() + QStringLiteral("/demo-project.xml"));
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(peer.StartCount(), 1);
    auto proxy = fx.Proxy(bus);
    EXPECT_EQ(proxy->startMode(), QStringLiteral("service"));
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select name from task")),
              QStringLiteral("New task"));
}

TEST(AgentChain, TrellicStartsTheAgentUnderXvfb)
{
    TServiceFixture fx;
    fx.AddAgentActivation();
    fx.UseConfigFolderInThisProcess();
    {
        // The standalone agent shows its window at start (no tray under Xvfb).
        TSchedulerXmlOptions options;
        options.MinimizeToTrayOnStartup = false;
        options.SaveToFile(TSchedulerXmlOptions::OptionsFileName());
    }
    const QString shots = QStringLiteral(TARNWICK_BINARY_DIR "/tests/screenshots");
    QDir().mkpath(shots);
    QProcessEnvironment env = fx.Environment();
    env.insert(QStringLiteral("WORK"), fx.Root());
    env.insert(QStringLiteral("SHOTS"), shots);
    const QString bin = QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/");
    env.insert(QStringLiteral("NVSERVICE"), bin + QStringLiteral("service/NvService"));
    env.insert(QStringLiteral("TRELLIC"), bin + QStringLiteral("launcher/Trellic"));
    env.insert(QStringLiteral("NVAGENT"), bin + QStringLiteral("agent/NvAgent"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
               QStringLiteral("bash"),
               QStringLiteral(TARNWICK_SOURCE_DIR "/tests/scheduler/agent/xvfb-chain.sh")});
    ASSERT_TRUE(run.waitForStarted(10000)) << "xvfb-run";
    ASSERT_TRUE(run.waitForFinished(300000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    const std::string all = (out + err).toStdString();
    for (const char *line : {"agent=automation", "shot=editor", "trellic=0", "task=added",
                             "agent=ended", "shot=window", "first=minimized", "second=0",
                             "first=shown", "windows=1", "first=active", "shot=raised",
                             "service=0"})
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << all;
    EXPECT_EQ(run.exitCode(), 0) << all;
    for (const char *shot : {"agent-xvfb-editor.png", "agent-xvfb-window.png",
                             "agent-xvfb-raised.png"})
        EXPECT_TRUE(QFile::exists(shots + QLatin1Char('/') + QLatin1String(shot))) << shot;
}

// Driven by keys as a user would: with no scheduler and no agent running, a run-once task
// handed over by Trellic, its time typed whole two minutes ahead and saved with Alt+O, runs at
// its time although agent and launcher have ended.
TEST(AgentChain, ARunOnceTaskTypedByKeysRunsWithNoAgentOpen)
{
    TServiceFixture fx;
    fx.AddAgentActivation();
    fx.UseConfigFolderInThisProcess();
    const QString shots = QStringLiteral(TARNWICK_BINARY_DIR "/tests/screenshots");
    QDir().mkpath(shots);
    QProcessEnvironment env = fx.Environment();
    env.insert(QStringLiteral("WORK"), fx.Root());
    env.insert(QStringLiteral("SHOTS"), shots);
    const QString bin = QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/");
    env.insert(QStringLiteral("TRELLIC"), bin + QStringLiteral("launcher/Trellic"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
               QStringLiteral("bash"),
               QStringLiteral(TARNWICK_SOURCE_DIR "/tests/scheduler/agent/xvfb-run-once.sh")});
    ASSERT_TRUE(run.waitForStarted(10000)) << "xvfb-run";
    ASSERT_TRUE(run.waitForFinished(420000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const std::string all = (out + QString::fromUtf8(run.readAllStandardError())).toStdString();
    for (const char *line : {"shot=typed", "trellic=0", "agent=ended", "service=stays",
                             "mode=automation", "files=written", "files=on-time",
                             "service=ended"})
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << all;
    for (const char *line : {"service=already", "agent=already", "editor=none"})
        EXPECT_FALSE(out.contains(QLatin1String(line))) << line << "\n" << all;
    EXPECT_EQ(Sql(fx.DatabaseFile(), QStringLiteral("select task_name, resultcode from task_log")),
              QStringLiteral("New task|1"))
        << testsupport::FileContents(fx.LogFile()).constData();
}

// The exit question says what becomes of the tasks as the service tells how it was started:
// a console scheduler runs on by itself; one the bus started runs on while a task is ahead,
// only in this session. A run is the scheduler's to finish: stopping it is a choice.
TEST(AgentWindow, CloseHidesAndExitAsks)
{
    RegisterAgentProducts();
    struct Case
    {
        const char *what;
        bool console;        ///< "NvService -c"; else the bus starts it for the agent
        int runningAnswer;   ///< to "N task(s) are executing", after a first Cancel
        QStringList noteParts;
        bool runGoesOn;
    };
    const Case cases[] = {
        {"long-lived", true, rtaQuit,
         {QStringLiteral("The scheduler runs on its own: scheduled tasks go on running after "
                         "the agent quits.")},
         true},
        {"bus-started", false, rtaStopAndQuit,
         {QStringLiteral("The scheduler was started for the agent: it goes on running while a "
                         "task has a start ahead, but only until you log out"),
          QStringLiteral("copy\n    ") + SchedulerUnitFile(),
          QStringLiteral("\ninto ~/.config/systemd/user/, then run"),
          QStringLiteral("systemctl --user enable --now NorvalisScheduler.service")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TServiceFixture fx;
        fx.UseConfigFolderInThisProcess();
        std::unique_ptr<QProcess> service;
        if (c.console) {
            service = fx.StartService({QStringLiteral("-c")});
            ASSERT_TRUE(fx.WaitForName());
        }
        QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
        TAgentEngine engine(bus);   // application mode: the bus starts one when none runs
        engine.Connect();
        TInterprocTask slow;
        InterprocTextToObject(
            TaskXml(QStringLiteral("Slow"), SlowProject(fx.DemoDir(), 20000000)), slow);
        engine.AddTask(slow);
        TfmSchedulerMain window;
        int closed = 0;
        QObject::connect(&window, &TfmSchedulerMain::Closed, [&] { ++closed; });
        window.SetEngine(&engine);
        Activate(&window);

        // The close box only hides (minimises without a tray); nothing is asked.
        TModalResponder responder;
        window.close();
        EXPECT_EQ(closed, 0);
        EXPECT_TRUE(window.isMinimized() || !window.isVisible());
        window.showNormal();

        // Exit with a running task: asked first; Cancel keeps the agent and the run.
        engine.RunTask(QStringLiteral("Slow"));
        ASSERT_TRUE(
            WaitFor([&] { return Image(window.tlTasks, QStringLiteral("Slow")) == 1; }, 60000));
        responder.Then([](QWidget *box) {
            SaveScreenshot(box, QStringLiteral("agent-quit-running-tasks"));
            // The default is the answer that loses nothing: Quit leaves the run to finish.
            EXPECT_EQ(DefaultButtonTexts(box), QStringList{QStringLiteral("Quit")});
            ClickDialogButton(box, rtaCancel);
        });
        window.Exit();
        EXPECT_EQ(closed, 0);
        EXPECT_TRUE(responder.Seen().last().contains(QStringLiteral(
            "1 task(s) are executing this moment.\nThe scheduler finishes them after the agent "
            "quits.")))
            << responder.Seen().last().toStdString();
        EXPECT_EQ(engine.ActiveTaskCount(), 1);

        // Then the answer of the case, and the quit question, whose box (run at logon not
        // registered yet) is the run-at-logon action's caption: checked, the entry is
        // written. With the user's systemd manager on the bus, the note of a bus-started
        // scheduler shows how to run it as a service instead.
        TSystemdManagerPeer manager(fx.BusAddress(), QStringLiteral("NorvalisScheduler.service"));
        ASSERT_TRUE(WaitFor([&] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1"))
                .value();
        }, 10000));
        responder.Click(c.runningAnswer);
        responder.Then([&](QWidget *box) {
            auto *check = box->findChild<QCheckBox *>();
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->text(),
                      QStringLiteral("Run Task Scheduler automatically when user logon"));
            check->setChecked(true);
            SaveScreenshot(box, QStringLiteral("agent-quit-question-%1")
                                    .arg(QLatin1String(c.what)));
            ClickDialogButton(box, mrYes);
        });
        window.Exit();
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(responder.Seen().last().contains(
            QStringLiteral("Are you sure you wish to quit Norvalis Task Scheduler Agent?")));
        for (const QString &part : c.noteParts)
            EXPECT_TRUE(responder.Seen().last().contains(part))
                << part.toStdString() << '\n' << responder.Seen().last().toStdString();
        EXPECT_FALSE(responder.Seen().last().contains(QStringLiteral("will not run")));
        EXPECT_FALSE(SchedulerUnitFile().isEmpty()) << "this build's unit file";
        EXPECT_TRUE(IsAgentRunAtLogon());
        // Quit leaves the run to the scheduler; "Stop and quit" stops it.
        QThread::msleep(500);
        EXPECT_EQ(engine.ActiveTaskCount() == 1, c.runGoesOn);
        if (c.runGoesOn)
            engine.AbortTask(QStringLiteral("Slow"));
        ASSERT_TRUE(WaitFor([&] { return engine.ActiveTaskCount() == 0; }, 60000));
        SetAgentRunAtLogon(false);
        // No task ahead: a scheduler the bus started ends with its last client.
        engine.DeleteTask(QStringLiteral("Slow"));
        engine.Disconnect();
        if (service) {
            EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
        }
    }
}

namespace {

/// Stands in for the window's editor: the first call runs the test's steps while it is open,
/// as a modal editor would keep it; the calls it served are kept.
class THeldAgent : public INorvalisTaskSchedulerAgent
{
public:
    void NewTaskDialog(int, const QString &projectFile) override
    {
        Served << projectFile;
        if (Served.size() == 1 && WhileOpen)
            WhileOpen();
    }
    QStringList Served;
    std::function<void()> WhileOpen;
};

} // namespace

TEST(AgentBus, TheQueueIsBoundedAndCallersThatLeftGetNoEditor)
{
    TServiceFixture fx;
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    THeldAgent agent;
    TAgentBusObject object(&agent, bus);
    object.Register();
    struct TCaller
    {
        QString Connection;
        QDBusPendingCall Call;
    };
    std::vector<TCaller> callers;
    auto call = [&](const QString &name, const QString &project) {
        QDBusConnection c = fx.Connect(name);
        QDBusMessage m = QDBusMessage::createMethodCall(
            QString::fromLatin1(BusNames::AgentService), QString::fromLatin1(BusNames::AgentPath),
            QString::fromLatin1(BusNames::AgentInterface), QStringLiteral("NewTaskDialog"));
        m << 4 << project;
        callers.push_back({c.name(), c.asyncCall(m, 120000)});
    };
    // (The agent answers on this thread: the waits keep its events going.)
    auto errorOf = [](QDBusPendingCall &pending) {
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); }));
        return pending.isError() ? pending.error().message() : QStringLiteral("<no error>");
    };
    // While the first caller's editor is open the next ones wait, up to the bound.
    agent.WhileOpen = [&] {
        for (int i = 1; i < TAgentBusObject::MaxPendingCalls; ++i)
            call(QStringLiteral("c%1").arg(i), QStringLiteral("/p%1.xml").arg(i));
        ASSERT_TRUE(WaitFor(
            [&] { return object.PendingCalls() == TAgentBusObject::MaxPendingCalls; }));
        call(QStringLiteral("over"), QStringLiteral("/over.xml"));
        EXPECT_EQ(errorOf(callers.back().Call),
                  QStringLiteral("8 new-task requests are waiting already; try again when they "
                                 "are answered."));
        call(QStringLiteral("long"), QStringLiteral("/") + QString(40000, u'p'));
        EXPECT_EQ(errorOf(callers.back().Call),
                  QStringLiteral("The project file '/%1...' is longer than 4096 characters.")
                      .arg(QString(39, u'p')));
        // Two callers give up and leave the bus: no editor opens for them.
        for (const std::size_t leaving : {2u, 5u})
            QDBusConnection::disconnectFromBus(callers[leaving].Connection);
        QDBusConnection probe = fx.Connect(QStringLiteral("probe"));
        ASSERT_TRUE(WaitFor([&] {
            return !probe.interface()->isServiceRegistered(callers[5].Connection).value();
        }));
    };
    call(QStringLiteral("c0"), QStringLiteral("/p0.xml"));
    ASSERT_TRUE(WaitFor([&] { return agent.Served.size() >= 6 && object.PendingCalls() == 0; },
                        60000));
    EXPECT_EQ(agent.Served,
              QStringList({"/p0.xml", "/p1.xml", "/p3.xml", "/p4.xml", "/p6.xml", "/p7.xml"}));
    EXPECT_EQ(errorOf(callers[0].Call), QStringLiteral("<no error>"));
    EXPECT_EQ(errorOf(callers[7].Call), QStringLiteral("<no error>"));
}
