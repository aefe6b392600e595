// The launcher as a real process on a private session bus: its argument and exit-code table,
// and a hand-off to an agent object of the test that answers like the agent's editor does.

#include "scheduler/client/AgentEngine.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "tests/support/TestSupport.h"
#include "tests/support/scheduler/ServiceFixture.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace servicetest;
using testsupport::WaitFor;

namespace {

QString TrellicProgram()
{
    return QStringLiteral(TARNWICK_BINARY_DIR "/scheduler/launcher/Trellic");
}

struct TTrellicRun
{
    int ExitCode = -1;
    QString Err;
    qint64 ElapsedMs = 0;
};

/// Runs Trellic in \a workDir and keeps the event loop turning (the test's agent object
/// answers from it).
TTrellicRun RunTrellic(const QProcessEnvironment &env, const QStringList &args,
                       const QString &workDir, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    QElapsedTimer timer;
    timer.start();
    process.start(TrellicProgram(), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    const bool ended = WaitFor([&] { return process.state() == QProcess::NotRunning; },
                                 timeoutMs);
    EXPECT_TRUE(ended) << args.join(QLatin1Char(' ')).toStdString();
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    TTrellicRun run;
    run.ElapsedMs = timer.elapsed();
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/// Stands in for the agent: NewTaskDialog answers after \a Delay ms, with \a Failure as the
/// error when it is set.
class TAgentStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orrivane.INorvalisTaskSchedulerAgent")
public:
    TAgentStandIn(const QDBusConnection &bus) : m_bus(bus) {}

    int Delay = 0;
    QString Failure;
    /// An error name to answer with (the text "closed"); empty: Failure's, or none.
    QString CancelWith;
    QList<QPair<int, QString>> Calls;
    /// What the user's OK in the editor does (adds the task).
    std::function<void(int, const QString &)> OnAccept;

public Q_SLOTS:
    void NewTaskDialog(int ProgramID, const QString &ProjectFile)
    {
        Calls.append({ProgramID, ProjectFile});
        setDelayedReply(true);
        const QDBusMessage call = message();
        QTimer::singleShot(Delay, Qt::PreciseTimer, this, [this, call, ProgramID, ProjectFile] {
            if (!CancelWith.isEmpty()) {
                m_bus.send(call.createErrorReply(CancelWith, QStringLiteral("closed")));
                return;
            }
            if (OnAccept && Failure.isEmpty())
                OnAccept(ProgramID, ProjectFile);
            m_bus.send(Failure.isEmpty()
                           ? call.createReply()
                           : call.createErrorReply(QStringLiteral("org.orrivane.Error"), Failure));
        });
    }

private:
    QDBusConnection m_bus;
};

} // namespace

TEST(Trellic, ArgumentsAndUnreachableAgent)
{
    TServiceFixture fx;
    QProcessEnvironment noBus = fx.Environment();
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=") + fx.Root() + QStringLiteral("/no-bus"));
    const QString usage = QStringLiteral("Usage: Trellic <ProductID>, <Project File>\n");
    const QString unable = QStringLiteral("Unable to run Task Scheduler application!\nError: ");
    struct Case
    {
        QStringList args;
        bool withBus;
        int exitCode;
        QString errStart;
    };
    const Case cases[] = {
        {{}, true, 1, usage},
        {{QStringLiteral("4")}, true, 1, usage},
        {{QStringLiteral("4"), QStringLiteral("a.xml"), QStringLiteral("b.xml")}, true, 1, usage},
        {{QStringLiteral("abc"), QStringLiteral("p.xml")}, true, 1,
         QStringLiteral("Wrong ProguctID parameter 'abc'!\n")},
        {{QStringLiteral("-1"), QStringLiteral("p.xml")}, true, 1,
         QStringLiteral("Wrong ProguctID parameter '-1'!\n")},
        {{QStringLiteral("4x"), QStringLiteral("p.xml")}, true, 1,
         QStringLiteral("Wrong ProguctID parameter '4x'!\n")},
        // No agent owns the name and none can be activated.
        {{QStringLiteral("4"), QStringLiteral("p.xml")}, true, 2,
         unable + QStringLiteral("The Task Scheduler agent could not be reached.\n")},
        // No session bus at all.
        {{QStringLiteral("4"), QStringLiteral("p.xml")}, false, 2, unable},
    };
    for (const Case &c : cases) {
        const TTrellicRun run = RunTrellic(c.withBus ? fx.Environment() : noBus, c.args,
                                           fx.Root());
        const std::string what = c.args.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.ExitCode, c.exitCode) << what;
        EXPECT_TRUE(run.Err.startsWith(c.errStart)) << what << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.endsWith(QLatin1Char('\n'))) << what;
    }
}

TEST(Trellic, WaitsForTheEditorWithoutTimeOutAndReportsItsFailure)
{
    TServiceFixture fx;
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TAgentStandIn agent(bus);
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/NorvalisTaskSchedulerAgent"), &agent,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.interface()->registerService(
        QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent")).isValid());
    QDir(fx.Root()).mkpath(QStringLiteral("work/projects"));
    const QString work = fx.Root() + QStringLiteral("/work");

    // The agent refuses: its reason reaches stderr, exit 2.
    agent.Failure = QStringLiteral("Norvalis Zodedovur Service is unavailable.");
    TTrellicRun run = RunTrellic(fx.Environment(),
                                 {QStringLiteral("4"), QStringLiteral("/abs/p.xml")}, work);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, QStringLiteral("Unable to run Task Scheduler application!\n"
                                      "Error: Norvalis Zodedovur Service is unavailable.\n"));

    // Any error the agent answers with is a failure (the user's cancel is no error: the
    // agent answers it as it answers an added task, and Trellic ends with 0 and no text).
    agent.Failure.clear();
    agent.CancelWith = QStringLiteral("org.orrivane.NorvalisTaskSchedulerAgent.Error.Cancelled");
    run = RunTrellic(fx.Environment(), {QStringLiteral("4"), QStringLiteral("/abs/p.xml")}, work);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, QStringLiteral("Unable to run Task Scheduler application!\nError: closed\n"));
    agent.CancelWith.clear();
    run = RunTrellic(fx.Environment(), {QStringLiteral("4"), QStringLiteral("/abs/p.xml")}, work);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, QString());

    // A product number the agent does not know goes through unchanged (the agent's editor
    // answers for it), the relative path made absolute.
    run = RunTrellic(fx.Environment(), {QStringLiteral("99"), QStringLiteral("projects/p.xml")},
                     work);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    // The user takes 30 s in the editor (longer than the bus's default time-out) and accepts:
    // the task reaches the service.
    fx.UseConfigFolderInThisProcess();
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    QDBusConnection engineBus = fx.Connect(QStringLiteral("engine"));
    Sched::TAgentEngine engine(engineBus);
    agent.OnAccept = [&](int programId, const QString &projectFile) {
        engine.Connect();
        Sched::TInterprocTask task;
        task.Schedule()->Name = QStringLiteral("New task");
        task.Action()->ToolID = programId;
        task.Action()->ProjectFile = projectFile;
        engine.AddTask(task);
        engine.Disconnect();
    };
    agent.Failure.clear();
    agent.Delay = 30000;
    run = RunTrellic(fx.Environment(), {QStringLiteral("4"), QStringLiteral("projects/p.xml")},
                     work, 90000);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Err, QString());
    EXPECT_GE(run.ElapsedMs, 30000);
    ASSERT_EQ(agent.Calls.size(), 5);
    EXPECT_EQ(agent.Calls[0], qMakePair(4, QStringLiteral("/abs/p.xml")));
    EXPECT_EQ(agent.Calls[3], qMakePair(99, work + QStringLiteral("/projects/p.xml")));
    EXPECT_EQ(agent.Calls[4], qMakePair(4, work + QStringLiteral("/projects/p.xml")));
    engine.Connect();
    Sched::TInterprocTaskList &tasks = engine.GetTasks();
    ASSERT_EQ(tasks.Count(), 1);
    EXPECT_EQ(tasks.Items(0)->Schedule()->Name, QStringLiteral("New task"));
    EXPECT_EQ(tasks.Items(0)->Action()->ToolID, 4);
    EXPECT_EQ(tasks.Items(0)->Action()->ProjectFile, work + QStringLiteral("/projects/p.xml"));
    engine.Disconnect();
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}

#include "tst_Trellic.moc"
