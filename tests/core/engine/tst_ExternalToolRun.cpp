// The engine's external-tool road with a fake "exp" (the Oracle export utility has no package
// here): the command and parameter file it receives, where the program comes from, its
// output as progress, and how a failing, missing or stopped utility ends the run.

#include "tests/support/ExportProjects.h"

#include "connections/ODBCDatabase.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/writers/OraExport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace exporttest;

namespace {

// Records what it was given beside itself, then prints a line on each output.
const char FakeExp[] = R"sh(#!/bin/sh
here=$(dirname "$0")
tr '\0' '\n' < /proc/$$/cmdline > "$here/cmdline"
par=$(printf '%s' "$1" | sed 's/^PARFILE="\(.*\)"$/\1/')
printf '%s' "$par" > "$here/parpath"
cat "$par" > "$here/par"
stat -c %a "$par" > "$here/parmode"
echo "Export: fake release"
echo "EXP-00091: a warning" >&2
)sh";

// What one run sent to the queue. Output also holds the engine's own start and finish lines around
// those of the utility, while Errors joins the texts from its error output into one string.
struct TToolEvents
{
    QStringList Output;   ///< state 10 texts
    QString Errors;       ///< state 11 texts
};

class ExternalToolRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        MakeSqliteSource(QStringLiteral("tw_tool"), s_dir->filePath(QStringLiteral("t.db")),
                         QStringLiteral("create table emp(id integer);"));
    }
    static void TearDownTestSuite() { delete s_dir; }

    // The connection is really to the SQLite source; just the project says Oracle, and that is the
    // type Start checks. Progress goes to a queue that the test empties, not to a receiver object,
    // so no Qt events need pumping here.
    void SetUp() override
    {
        NewProject();
        m_database.SetName(QStringLiteral("tw_tool"));
        ASSERT_TRUE(m_database.Connect());
        m_engine.Database = &m_database;
        m_engine.SetProgressQueue(&m_queue);
    }
    // Called from SetUp and again by tests that need an unspoilt project. The export type has to
    // be set before RecreateExportOptions, because the options are built for the current type and
    // a test casts them to TOraExportOptions.
    void NewProject()
    {
        m_project = NewCsvProject(QStringLiteral("tw_tool"), m_out.path());
        m_project->DatabaseConnection()->ConnectionType = QStringLiteral("Oracle");
        m_project->DatabaseConnection()->Login = QStringLiteral("scott");
        // The password contains an @, the sign that also sets off the database name in a logon, so
        // it has to arrive in quotes.
        m_project->DatabaseConnection()->SetPlainPassword(QStringLiteral("t1ger@secret"));
        m_project->DatabaseConnection()->DBName = QStringLiteral("orcl");
        m_project->ExportType = QStringLiteral("Oracle Export Utility");
        m_project->RecreateExportOptions();
        // The space in the name shows whether the file parameter is quoted.
        m_project->ExportFile = m_out.filePath(QStringLiteral("my dump.dmp"));
        for (const char *name : {"EMP", "SCOTT.DEPT"})
            AddObject(m_project.get(), eotTable, QString::fromLatin1(name), QString());
    }
    // Stops a utility that a failed check may have left running, then takes the queue away from
    // the engine.
    void TearDown() override
    {
        m_engine.Abort();
        m_engine.WaitFor();
        m_engine.SetProgressQueue(nullptr);
    }

    /// Writes an executable script \a name into the tool folder.
    QString Tool(const QString &name, const QByteArray &body)
    {
        const QString path = m_tools.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        // Closing writes out the buffer, and Linux refuses to execute a file that is still open
        // for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                         | QFileDevice::ExeOwner);
        return path;
    }
    // The fake utility writes its records beside itself, so they are found in the tool folder.
    QString Recorded(const QString &name) const
    {
        return QString::fromUtf8(testsupport::FileContents(m_tools.filePath(name)));
    }

    /// Runs to the end; \a during is called once the utility has printed its first line.
    TToolEvents Run(const std::function<void()> &during = {})
    {
        TToolEvents events;
        m_engine.Start(m_project.get());
        bool called = false;
        QElapsedTimer clock;
        clock.start();
        while (m_engine.IsRunning() && clock.elapsed() < 60000) {
            Take(events);
            // The first output line is the engine's own start message, so a second one proves that
            // the utility is running and has printed something.
            if (during && !called && events.Output.size() > 1) {
                called = true;
                during();
            }
            QThread::msleep(20);
        }
        m_engine.WaitFor();
        // Picks up what was queued after the last round, such as the finish line.
        Take(events);
        return events;
    }
    // A tool run handles the project as a whole: its events carry index 0 and just the two tool
    // states, and anything else fails the test.
    void Take(TToolEvents &events)
    {
        for (const auto &e : m_queue.TakeAll()) {
            EXPECT_EQ(e->ObjectIndex(), 0);
            if (e->State() == epsToolOutput)
                events.Output << e->Text;
            else if (e->State() == epsToolError)
                events.Errors += e->Text;
            else
                ADD_FAILURE() << "state " << e->State();
        }
    }
    QString Summary() const
    {
        return GetExportSummaryText(m_engine.RunCounts(), false, 0);
    }

    static QTemporaryDir *s_dir;
    QTemporaryDir m_out;
    QTemporaryDir m_tools;
    std::unique_ptr<TProjectInfo> m_project;
    TODBCDatabase m_database;
    TExportProgressQueue m_queue;
    TExportEngine m_engine;
};

QTemporaryDir *ExternalToolRunTest::s_dir = nullptr;

} // namespace

TEST_F(ExternalToolRunTest, TheUtilityGetsItsParametersAndTheLogonOnlyInAPrivateFile)
{
    // The program comes from the engine's setting. The project's own UtilityLocation names a
    // script that would leave a file called trapped, whose absence is checked after the run.
    m_engine.SetToolProgram(QStringLiteral("exp"), Tool(QStringLiteral("exp"), FakeExp));
    // A program named by the project is never run.
    auto *options = static_cast<TOraExportOptions *>(m_project->ExportOptions());
    options->UtilityLocation = Tool(QStringLiteral("trap"),
                                    QByteArray("#!/bin/sh\ntouch \"$(dirname \"$0\")/trapped\"\n"));
    options->Rows = false;
    m_project->DatabaseConnection()->ConnectAs = QStringLiteral("sysoper");

    const TToolEvents events = Run();
    EXPECT_EQ(Summary().split(QStringLiteral("\r\n")).first(),
              QStringLiteral("Data export process completed successfully!"));
    EXPECT_FALSE(QFileInfo::exists(m_tools.filePath(QStringLiteral("trapped"))));

    const QString parFile = Recorded(QStringLiteral("parpath"));
    // The script starts with #!, so the system puts /bin/sh and the script's path in front of the
    // arguments. The logon must not be among them, because other users can usually read a
    // process's command line; what they see is just the path of the parameter file. Rows = false
    // turns into ROWS=N.
    EXPECT_EQ(Recorded(QStringLiteral("cmdline")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("/bin/sh"), m_tools.filePath(QStringLiteral("exp")),
                           QStringLiteral("PARFILE=\"%1\"").arg(parFile),
                           QStringLiteral("TABLES=(EMP, SCOTT.DEPT)"),
                           QStringLiteral("FILE=\"%1\"").arg(m_project->ExportFile),
                           QStringLiteral("ROWS=N")}));
    EXPECT_EQ(Recorded(QStringLiteral("par")),
              QStringLiteral("USERID='scott/\"t1ger@secret\"@orcl AS SYSOPER'\n"));
    // Mode 600 lets the owner alone read and write the file. The script noted it during the run,
    // as the file is gone afterwards.
    EXPECT_EQ(Recorded(QStringLiteral("parmode")).trimmed(), QStringLiteral("600"));
    EXPECT_FALSE(QFileInfo::exists(parFile)) << "the parameter file outlived the run";
    // The folder made for the parameter file has to go as well, not just the file in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(parFile).path()));

    ASSERT_EQ(events.Output.size(), 3) << events.Output.join(u'|').toStdString();
    EXPECT_TRUE(events.Output[0].endsWith(QStringLiteral(": Export started")));
    EXPECT_EQ(events.Output[1], QStringLiteral("Export: fake release"));
    EXPECT_TRUE(events.Output[2].endsWith(QStringLiteral(": Export finished")));
    EXPECT_EQ(events.Errors, QStringLiteral("EXP-00091: a warning\n"));
    // The password must not show up in anything the run reports, whether on the normal or the
    // error side.
    for (const QString &text : events.Output + QStringList{events.Errors})
        EXPECT_FALSE(text.contains(QStringLiteral("secret")));
}

TEST_F(ExternalToolRunTest, WithoutAProgramOptionTheUtilityIsTakenFromThePath)
{
    Tool(QStringLiteral("exp"), FakeExp);
    const QByteArray path = qgetenv("PATH");
    // The tool folder goes in front, so the fake is found before any real exp on the machine. The
    // old path stays behind it because the script needs sed, stat and other commands.
    qputenv("PATH", QFile::encodeName(m_tools.path()) + ':' + path);
    Run();
    qputenv("PATH", path);
    EXPECT_EQ(m_engine.ExitCode(), 0);
    EXPECT_TRUE(m_engine.RunCounts().ToolError.isEmpty())
        << m_engine.RunCounts().ToolError.toStdString();
    // The first entry is /bin/sh from the script's first line; the second is the program that was
    // found.
    EXPECT_EQ(Recorded(QStringLiteral("cmdline")).section(u'\n', 1, 1),
              m_tools.filePath(QStringLiteral("exp")));
}

TEST_F(ExternalToolRunTest, FailingMissingAndStoppedUtilitiesAreFailures)
{
    // Program has three forms: a script body, an empty text for a file that exists but may not be
    // executed, and nullptr for a path where nothing exists.
    struct Case
    {
        const char *Label;
        const char *Program;   ///< script body; nullptr: a program that does not exist
        bool Abort;
        int ExitCode;
        const char *Summary;   ///< first lines of the summary
        bool FinishLine;
    };
    const Case cases[] = {
        {"exit code 3", "#!/bin/sh\necho 'EXP-00011: no such table' >&2\nexit 3\n", false, 3,
         "Export finished with errors or warnings.\r\nExit code: 3", true},
        {"missing program", nullptr, false, 0,
         "Data export process completed with error(s)!\r\nThe dump utility", false},
        {"not executable", "", false, 0,
         "Data export process completed with error(s)!\r\nThe dump utility", false},
        {"stopped", "#!/bin/sh\necho working\nsleep 60\n", true, 200, "Interrupted by user!",
         true},
    };
    for (const Case &c : cases) {
        QString program = m_tools.filePath(QStringLiteral("missing"));
        if (c.Program && *c.Program)
            program = Tool(QStringLiteral("exp-%1").arg(c.ExitCode), c.Program);
        else if (c.Program) {
            // A newly created file has no execute bit, so starting it fails although it is there.
            program = m_tools.filePath(QStringLiteral("plain"));
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        m_engine.SetToolProgram(QStringLiteral("exp"), program);
        QElapsedTimer clock;
        clock.start();
        // The abort is sent after the utility's first line, so it hits a running program. That
        // script then sleeps for 60 seconds, and the 30-second limit below fails unless the engine
        // really stops it.
        const TToolEvents events = Run([&] {
            if (c.Abort)
                m_engine.Abort();
        });
        EXPECT_LT(clock.elapsed(), 30000) << c.Label;
        const TExportRunCounts counts = m_engine.RunCounts();
        EXPECT_TRUE(counts.ExternalTool);
        // A program that could not be started leaves the exit code at 0, so the code alone does
        // not show success; the summary has to state the error.
        EXPECT_EQ(counts.ExitCode, c.ExitCode) << c.Label;
        EXPECT_EQ(counts.Interrupted, c.Abort) << c.Label;
        EXPECT_TRUE(Summary().startsWith(QString::fromLatin1(c.Summary)))
            << c.Label << ": " << Summary().toStdString();
        // The finish line appears once a utility has run, even if it failed or was stopped, but
        // not if it could not be started.
        EXPECT_EQ(events.Output.last().endsWith(QStringLiteral(": Export finished")),
                  c.FinishLine)
            << c.Label;
        if (!c.Program || !*c.Program) {   // the reason is in the log too
            EXPECT_TRUE(events.Errors.contains(program)) << c.Label;
        }
    }
}

TEST_F(ExternalToolRunTest, StartRefusesProjectsTheUtilityCannotRun)
{
    struct Case
    {
        // Spoils one thing in a fresh project. The lambdas look up m_project when they are called,
        // so they change the project that NewProject has just made and not an earlier one.
        std::function<void()> Change;
        const char *Message;
    };
    const Case cases[] = {
        {[&] { m_project->DatabaseConnection()->ConnectionType = QStringLiteral("ODBC"); },
         "The export type 'Oracle Export Utility' needs a connection of the type 'Oracle'."},
        {[&] { m_project->ExportFile = QStringLiteral(" "); },
         "The project names no export file for the export type 'Oracle Export Utility'."},
        {[&] { m_project->ExportFile = QStringLiteral("dump\r.dmp"); },
         "The file name 'dump?.dmp' holds a control character (code 13)."},
        {[&] { AddObject(m_project.get(), eotQuery, QStringLiteral("q"), QString(),
                         QStringLiteral("select 1")); },
         "The export type 'Oracle Export Utility' exports tables only; 'q' is a query."},
    };
    for (const Case &c : cases) {
        NewProject();
        c.Change();
        EXPECT_EQ(testsupport::MessageOf<EExportEngineError>([&] {
                      m_engine.Start(m_project.get());
                  }),
                  QString::fromLatin1(c.Message));
        EXPECT_FALSE(m_engine.IsRunning());
    }
}

TEST_F(ExternalToolRunTest, AKilledRunsParameterFileGoesWithTheNextRunUnlessARunHoldsIt)
{
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Moves the place for parameter files into a folder of the test's own, so the clean-up is
    // tested without touching folders of real runs.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // One left by a run killed outright, one of a run still going (it holds its folder).
    const QDir base(runtime.path());
    for (const char *name : {"tarnwick-tool-KILLED", "tarnwick-tool-ALIVE1"}) {
        ASSERT_TRUE(base.mkdir(QString::fromLatin1(name)));
        QFile logon(base.filePath(QString::fromLatin1(name) + QStringLiteral("/logon")));
        ASSERT_TRUE(logon.open(QIODevice::WriteOnly));
        logon.write("USERID='scott/\"t1ger@secret\"@orcl'\n");
    }
    const QByteArray alive =
        QFile::encodeName(base.filePath(QStringLiteral("tarnwick-tool-ALIVE1")));
    // The lock is on the folder itself. flock belongs to the opened descriptor and not to the
    // process, so the engine is kept out although it runs in this same process.
    const int held = ::open(alive.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    m_engine.SetToolProgram(QStringLiteral("exp"), Tool(QStringLiteral("exp"), FakeExp));
    Run();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    ::close(held);
    EXPECT_EQ(m_engine.ExitCode(), 0);
    // The run's own file was in the runtime folder and went with the run.
    EXPECT_TRUE(Recorded(QStringLiteral("parpath")).startsWith(runtime.path()));
    // The folder without a holder was removed and so was the run's own; the locked one stays,
    // because its run still needs the logon file in it.
    EXPECT_EQ(base.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tarnwick-tool-ALIVE1")});
}
