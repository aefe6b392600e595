// A format of the test's own with an external-tool face, registered beside the system's
// formats: the engine and the console program run its utility with nothing else changed, the
// program from the path setting the face names (or the PATH), the command the face builds
// from the options, connection, objects and target, the secret as an in-memory /dev/fd/N.

#include "tests/support/ExportProjects.h"

#include "connections/ODBCDatabase.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/writers/ExternalToolFace.h"
#include "core/writers/WriterRegistry.h"
#include "runners/ExportConsoleProgram.h"
#include "writers/BaseExportEngine.h"
#include "writers/ExportFormats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace exporttest;

namespace {

// A shell script stands in for the external utility: it writes down its arguments and the secret
// it was given, then a one-line dump. The fixture builds a fresh project and script for each test,
// and both tests share one SQLite source made at suite start. One test starts the engine directly,
// the other goes through a saved project file and the console program. Both then compare the
// script's recordings with what the face's Build function should have produced from the project.
const char FakeFormatName[] = "Fake Dump Tool";

// Records its command line and the secret it reads beside itself, then writes the dump.
const char FakeTool[] = R"sh(#!/bin/sh
here=$(dirname "$0")
tr '\0' '\n' < /proc/$$/cmdline > "$here/cmdline"
for a in "$@"; do case "$a" in
  --logon=*) f=${a#--logon=}; printf '%s' "$f" > "$here/secretpath"
             cat "$f" > "$here/secret"; cat "$f" >> "$here/secret";;
  --out=*) out=${a#--out=};;
esac; done
echo "fake dump running"
printf 'dumped\n' > "$out"
)sh";

/// Registers the fake format once, after the system's own.
void RegisterFakeToolFormat()
{
    // A function-local static is initialised on the first call only, so SetUp can call this before
    // each test without registering the format twice.
    static const bool registered = [] {
        RegisterZavErozerAppConsts();   // the product whose program options are read
        RegisterAllExportFormats();
        auto face = std::make_shared<TExternalToolFace>();
        // The same name is the key given to SetToolProgram and the file name of the link put on
        // the PATH; change all three together.
        face->ProgramName = QStringLiteral("tw-fake-dump");
        // A setting the program options have; a format of its own would add its own.
        face->PathSetting = "PathToOraExport";
        face->SecretPassing = TToolSecretPassing::Descriptor;
        face->Build = [](const TExternalToolRun &run) {
            const QString separator = run.Options->property("ColumnDelimiter").toString();
            // The program comes first, as the command line's own first entry. The closing "--"
            // separates options from object names, so a table called "-odd name" isn't taken for
            // an option.
            QStringList args{run.Program, QStringLiteral("--logon=") + run.SecretFile,
                             QStringLiteral("--out=") + run.Target,
                             QStringLiteral("--sep=") + separator,
                             QStringLiteral("--user=") + run.User, QStringLiteral("--")};
            return TExternalToolCommand{
                args + run.Tables,
                QStringLiteral("password=%1\n").arg(run.Password).toUtf8()};
        };
        TExportFormatInfo format;
        format.Code = 990;
        format.Name = QString::fromLatin1(FakeFormatName);
        format.Ext = QStringLiteral(".fake");
        format.Flags = effSingleFile | effExternalTool;
        // The CSV properties supply the ColumnDelimiter that Build reads by name: the fixture's
        // ";" becomes "--sep=;".
        format.OptionsClass = &TCSVWriterProperties::staticMetaObject;
        format.Tool = face;
        RegisterExportFormat(format);
        return true;
    }();
    (void)registered;
}

class ExternalToolFormatTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        MakeSqliteSource(QStringLiteral("tw_fake_tool"),
                         s_dir->filePath(QStringLiteral("t.db")),
                         QStringLiteral("create table emp(id integer);"));
    }
    static void TearDownTestSuite() { delete s_dir; }

    void SetUp() override
    {
        // The format has to be registered before the project names it in ExportType below.
        RegisterFakeToolFormat();
        m_project = NewCsvProject(QStringLiteral("tw_fake_tool"), m_out.path());
        m_project->DatabaseConnection()->Login = QStringLiteral("scott");
        m_project->DatabaseConnection()->SetPlainPassword(QStringLiteral("t1ger@secret"));
        m_project->ExportType = QString::fromLatin1(FakeFormatName);
        // The options are recreated after the type is chosen, and the delimiter is set after that,
        // so it lands on the object the export will use.
        m_project->RecreateExportOptions();
        m_project->ExportOptions()->setProperty("ColumnDelimiter", QStringLiteral(";"));
        m_project->ExportFile = m_out.filePath(QStringLiteral("all.fake"));
        // The second name has a leading dash and a space, to show that it reaches the tool whole,
        // as one argument.
        for (const char *name : {"emp", "-odd name"})
            AddObject(m_project.get(), eotTable, QString::fromLatin1(name), QString());
        // The space in the file name checks that the program path isn't split either.
        m_tool = m_tools.filePath(QStringLiteral("fake dump"));
        QFile f(m_tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FakeTool);
        // Closing flushes the script to disk before anything runs it; the owner's execute bit set
        // next lets it be started.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                         | QFileDevice::ExeOwner);
    }

    // Reads one of the files the script leaves in its own folder, which is m_tools.
    QString Recorded(const char *name) const
    {
        return QString::fromUtf8(
            testsupport::FileContents(m_tools.filePath(QString::fromLatin1(name))));
    }
    /// What every run of the fake must have received.
    void ExpectTheFaceRan()
    {
        EXPECT_EQ(testsupport::FileContents(m_project->ExportFile), QByteArray("dumped\n"));
        // The descriptor number isn't known beforehand, so the expected --logon argument is built
        // from the path the script recorded.
        const QString secretFile = Recorded("secretpath");
        // The script turned the NUL after each argument into a newline, so one line is one
        // argument. "/bin/sh" leads because the system starts a "#!" script through its
        // interpreter, with the script's path next.
        EXPECT_EQ(Recorded("cmdline").split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("/bin/sh"), m_tool,
                               QStringLiteral("--logon=") + secretFile,
                               QStringLiteral("--out=") + m_project->ExportFile,
                               QStringLiteral("--sep=;"), QStringLiteral("--user=scott"),
                               QStringLiteral("--"), QStringLiteral("emp"),
                               QStringLiteral("-odd name")}));
        // Read twice from its start: an in-memory file, not a pipe, and never on a disk.
        EXPECT_TRUE(secretFile.startsWith(QStringLiteral("/dev/fd/"))) << secretFile.toStdString();
        // The script runs cat on the path twice, so the whole secret line must appear two times; a
        // drained pipe would give it once.
        EXPECT_EQ(Recorded("secret"), QStringLiteral("password=t1ger@secret\n").repeated(2));
    }

    static QTemporaryDir *s_dir;
    QTemporaryDir m_out;
    QTemporaryDir m_tools;
    QString m_tool;
    std::unique_ptr<TProjectInfo> m_project;
};

QTemporaryDir *ExternalToolFormatTest::s_dir = nullptr;

} // namespace

TEST_F(ExternalToolFormatTest, TheEngineRunsTheFormatsUtilityThroughItsFace)
{
    TODBCDatabase database;
    database.SetName(QStringLiteral("tw_fake_tool"));
    ASSERT_TRUE(database.Connect());
    TExportEngine engine;
    TExportProgressQueue queue;
    engine.Database = &database;
    engine.SetProgressQueue(&queue);
    // Names the program for this engine directly, so neither a path setting nor the PATH is
    // involved here.
    engine.SetToolProgram(QStringLiteral("tw-fake-dump"), m_tool);
    engine.Start(m_project.get());
    QStringList output;
    QElapsedTimer clock;
    clock.start();
    // Empties the queue into output; called while polling and once more after the end.
    auto take = [&] {
        for (const auto &e : queue.TakeAll())
            output << e->Text;
    };
    while (engine.IsRunning() && clock.elapsed() < 60000) {
        take();
        QThread::msleep(20);
    }
    engine.WaitFor();
    // Picks up lines posted between the last poll and the end of the run.
    take();
    // The queue is declared after the engine and so destroyed first; detaching it keeps the engine
    // from holding a dead pointer.
    engine.SetProgressQueue(nullptr);
    EXPECT_TRUE(engine.RunCounts().ExternalTool);
    EXPECT_EQ(engine.ExitCode(), 0);
    EXPECT_TRUE(engine.RunCounts().ToolError.isEmpty())
        << engine.RunCounts().ToolError.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("fake dump running")))
        << output.join(u'|').toStdString();
    ExpectTheFaceRan();
}

TEST_F(ExternalToolFormatTest, TheConsoleProgramTakesTheUtilityFromThePathSettingOrThePath)
{
    // The program options of this test only.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Restores both variables however the test ends, a failed assertion included. Path is captured
    // when the object is created, before either case changes it.
    struct TRestore
    {
        QByteArray Config;
        QByteArray Path = qgetenv("PATH");
        ~TRestore()
        {
            qputenv("XDG_CONFIG_HOME", Config);
            qputenv("PATH", Path);
        }
    } restore{oldConfig};
    // The stored password's key is the config folder's: stored again under this one.
    m_project->DatabaseConnection()->SetPlainPassword(QStringLiteral("t1ger@secret"));
    const QString projectFile = m_out.filePath(QStringLiteral("fake.xml"));
    m_project->SaveToFile(projectFile);
    const QString log = m_out.filePath(QStringLiteral("run.log"));

    struct Case
    {
        const char *Label;
        bool Setting;   ///< the path setting names the tool; else it is found on the PATH
    };
    for (const Case c : {Case{"path setting", true}, Case{"PATH", false}}) {
        SCOPED_TRACE(c.Label);
        // Without this the second case could pass on the dump left by the first.
        QFile::remove(m_project->ExportFile);
        TExportOptions options;
        options.SetProgramFolder(config.filePath(QStringLiteral("no-program-folder")));
        if (c.Setting) {
            options.PathToOraExport = m_tool;
            qputenv("PATH", restore.Path);
        } else {
            // The link is made only now, so the first case can't have found the tool by name. The
            // old PATH stays behind the tool folder because the script itself needs dirname, tr
            // and cat.
            QFile::link(m_tool, m_tools.filePath(QStringLiteral("tw-fake-dump")));
            qputenv("PATH", QFile::encodeName(m_tools.path()) + ':' + restore.Path);
        }
        // The console program gets just the project file and the log path, so the options must be
        // stored before it runs.
        options.Save();

        TExportConsoleProgram run({projectFile, QStringLiteral("-log=") + log});
        EXPECT_EQ(run.Run(), 0) << run.ResultMessage().toStdString();
        const QString text = QString::fromUtf8(testsupport::FileContents(log));
        EXPECT_TRUE(text.contains(QStringLiteral("fake dump running"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Data export process completed successfully!")))
            << text.toStdString();
        // The tool's output is copied to the log, but the password must not be.
        EXPECT_FALSE(text.contains(QStringLiteral("t1ger@secret")));
        if (c.Setting) {
            ExpectTheFaceRan();
        } else {
            // Field 1 is the second line, the script's path after "/bin/sh". Here it is the link's
            // path, not m_tool, which is why ExpectTheFaceRan doesn't fit this case.
            EXPECT_EQ(Recorded("cmdline").section(u'\n', 1, 1),
                      m_tools.filePath(QStringLiteral("tw-fake-dump")));
            EXPECT_EQ(testsupport::FileContents(m_project->ExportFile), QByteArray("dumped\n"));
        }
    }
}
