// End to end: "mysqldump Backup" projects on the MariaDB server of the test run, run by
// tarnwick_capp with the real dump utility (through a recording wrapper where the test must
// see what the utility was given), the dump imported into a fresh database by the server's own
// client. Also a wrong password, a missing utility and a run through an SSH tunnel.

#include "connections/SourceDatabaseRegistry.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/ZavErozerAppConsts.h"
#include "runners/ExportConsoleProgram.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestSsh.h"
#include "writers/BaseExportEngine.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace testsupport;

namespace {

/// The program options and the SSH known hosts of the console runs live in a folder of this
/// test program (the runs inherit XDG_CONFIG_HOME).
const QString &ConfigHome()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        RegisterZavErozerAppConsts();
        return true;
    }();
    (void)set;
    static const QString path = dir.path();
    return path;
}

/// Names \a program as the MySQL dump utility in the program options of the console runs.
void SetDumpProgram(const QString &program)
{
    ConfigHome();
    TExportOptions options;
    options.SetProgramFolder(ConfigHome() + QStringLiteral("/no-program-folder"));
    options.PathToMySQLDump = program;
    options.Save();
}

QString RealDumpProgram()
{
    for (const char *name : {"mysqldump", "mariadb-dump"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

/// A wrapper that records its command line and the option file's name and mode beside
/// itself, then becomes the real utility (same process, same arguments).
QString RecordingWrapper(const QString &folder)
{
    const QString path = folder + QStringLiteral("/dump-wrapper");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "#!/bin/sh\n"
                "here=$(dirname \"$0\")\n"
                "tr '\\0' '\\n' < /proc/$$/cmdline > \"$here/cmdline\"\n"
                "for a in \"$@\"; do case \"$a\" in --defaults-extra-file=*)\n"
                "  f=${a#--defaults-extra-file=}; printf '%s' \"$f\" > \"$here/optpath\"\n"
                "  stat -L -c %a \"$f\" > \"$here/optmode\";; esac; done\n"
                "exec '%1' \"$@\"\n")
                .arg(RealDumpProgram())
                .toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

/// Runs the server's client with the test login; its standard output.
QString Client(const QStringList &args, const QByteArray &input = QByteArray())
{
    const TestServer &s = MariaDbServer();
    QTemporaryDir dir;
    const QString options = dir.filePath(QStringLiteral("client.cnf"));
    QFile f(options);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[client]\nuser=%1\npassword=\"%2\"\n")
                .arg(s.User, s.Password)
                .toUtf8());
    f.close();
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    const ProcessResult r = Run(client,
                                QStringList{QStringLiteral("--defaults-extra-file=") + options,
                                            QStringLiteral("--host=127.0.0.1"),
                                            QStringLiteral("--port=%1").arg(s.Port),
                                            QStringLiteral("--batch"),
                                            QStringLiteral("--skip-column-names")}
                                    + args,
                                300000, input);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QString::fromUtf8(r.Out).trimmed();
}

/// Tables of the dump: a leading dash and a blank in one name, texts with quotes and
/// 4-byte characters, binaries, NULL, and enough rows to count.
void CreateDumpFixture()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ExecMariaDb(QStringLiteral(
        "DROP TABLE IF EXISTS dump_a; DROP TABLE IF EXISTS `-odd name`;"
        "CREATE TABLE dump_a (id int PRIMARY KEY, txt varchar(50), b varbinary(8),"
        " d decimal(20,4))"
        " CHARACTER SET utf8mb4;"
        "INSERT INTO dump_a VALUES (1, 'it''s \"quoted\" 😀', x'00ff', 12345678.1234),"
        " (2, NULL, NULL, NULL), (3, 'back\\\\slash', x'', -1);"
        "CREATE TABLE `-odd name` (n int);"
        "INSERT INTO `-odd name` SELECT i FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL"
        " SELECT i + 1 FROM c WHERE i < 1000) SELECT i FROM c) numbers"));
}

std::unique_ptr<TProjectInfo> DumpProject(const QString &dir, const QStringList &tables)
{
    auto project = NewMySqlCsvProject(dir);
    project->ExportType = QStringLiteral("mysqldump Backup");
    project->RecreateExportOptions();
    project->ExportFile = dir + QStringLiteral("/out/backup.sql");
    for (const QString &name : tables) {
        TExportedObjectInfo *o = project->ExportTables()->Add();
        o->ObjType = eotTable;
        o->TableName = name;
    }
    return project;
}

/// Imports \a dumpFile into a new database \a name; the row counts of \a tables there.
QStringList ImportAndCount(const QString &dumpFile, const QString &name, const QStringList &tables)
{
    Client({QStringLiteral("-e"),
            QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1").arg(name)});
    Client({name}, FileContents(dumpFile));
    QStringList counts;
    for (const QString &table : tables)
        counts << Client({name, QStringLiteral("-e"),
                          QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)});
    return counts;
}

#define TW_REQUIRE_DUMP_PROGRAM()                                                         \
    do {                                                                                  \
        if (RealDumpProgram().isEmpty()) {                                                \
            if (::testsupport::UnderCI())                      \
                FAIL() << "mysqldump missing under CI (package mariadb-client)";          \
            GTEST_SKIP() << "mysqldump is not installed";                                 \
        }                                                                                 \
    } while (false)

} // namespace

TEST(MySqlDump, ADumpImportsWithTheSameTablesAndRowsAndItsPasswordStaysHidden)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    TW_REQUIRE_DUMP_PROGRAM();
    CreateDumpFixture();
    QTemporaryDir dir;
    SetDumpProgram(RecordingWrapper(dir.path()));
    const QStringList tables{QStringLiteral("dump_a"), QStringLiteral("-odd name")};
    auto project = DumpProject(dir.path(), tables);

    const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    const QString dump = project->ExportFile;
    EXPECT_EQ(ImportAndCount(dump, QStringLiteral("tw_restored"), tables),
              (QStringList{QStringLiteral("3"), QStringLiteral("1000")}));
    // Values come back as they were.
    EXPECT_EQ(Client({QStringLiteral("tw_restored"), QStringLiteral("-e"),
                      QStringLiteral("SELECT HEX(txt), HEX(b), d FROM dump_a ORDER BY id")}),
              Client({MariaDbServer().Database, QStringLiteral("-e"),
                      QStringLiteral("SELECT HEX(txt), HEX(b), d FROM dump_a ORDER BY id")}));

    // The utility's start and finish lines are in the log, then the summary.
    EXPECT_TRUE(run.Output.contains(QStringLiteral(": Export finished")))
        << run.Output.toStdString();
    EXPECT_TRUE(
        run.Output.contains(QStringLiteral("Data export process completed successfully!")));

    // The password was on no command line, nowhere in the log, and its file is gone.
    const QString password = MariaDbServer().Password;
    const QString cmdline =
        QString::fromUtf8(FileContents(dir.filePath(QStringLiteral("cmdline"))));
    EXPECT_TRUE(cmdline.contains(QStringLiteral("--user=") + MariaDbServer().User))
        << cmdline.toStdString();
    EXPECT_FALSE(cmdline.contains(password)) << cmdline.toStdString();
    EXPECT_FALSE(run.Output.contains(password));
    EXPECT_EQ(QString::fromUtf8(FileContents(dir.filePath(QStringLiteral("optmode")))).trimmed(),
              QStringLiteral("600"));
    const QString optionFile =
        QString::fromUtf8(FileContents(dir.filePath(QStringLiteral("optpath"))));
    // An in-memory file the utility alone inherited: never a file on a disk.
    EXPECT_TRUE(optionFile.startsWith(QStringLiteral("/dev/fd/"))) << optionFile.toStdString();
    EXPECT_FALSE(QFileInfo::exists(optionFile)) << optionFile.toStdString();
}

TEST(MySqlDump, FailuresEndWithTheirSummaryAndResultCode)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    TW_REQUIRE_DUMP_PROGRAM();
    CreateDumpFixture();
    struct Case
    {
        const char *Label;
        QString Program;
        QString Table;
        bool WrongPassword;
        QStringList Expected;   ///< texts of the output
    };
    QTemporaryDir dir;
    const Case cases[] = {
        {"missing utility", dir.filePath(QStringLiteral("no-such-dump")), QStringLiteral("dump_a"),
         false,
         {QStringLiteral("Data export process completed with error(s)!"),
          QStringLiteral("no-such-dump")}},
        // The utility's own error output is in the log, its exit code in the summary.
        {"missing table", QString(), QStringLiteral("no_such_table"), false,
         {QStringLiteral("Couldn't find table: \"no_such_table\""),
          QStringLiteral("Export finished with errors or warnings."),
          QStringLiteral("Exit code: ")}},
        // The program's own connection fails first, with the server's reason.
        {"wrong password", QString(), QStringLiteral("dump_a"), true,
         {QStringLiteral("Access denied")}},
    };
    for (const Case &c : cases) {
        SetDumpProgram(c.Program);
        auto project = DumpProject(dir.path(), {c.Table});
        if (c.WrongPassword)
            project->DatabaseConnection()->SetPlainPassword(QStringLiteral("wrong"));
        const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
        EXPECT_EQ(run.ExitCode, 1) << c.Label << "\n" << run.Output.toStdString();
        for (const QString &text : c.Expected)
            EXPECT_TRUE(run.Output.contains(text))
                << c.Label << ": " << text.toStdString() << "\n" << run.Output.toStdString();
        EXPECT_FALSE(run.Output.contains(MariaDbServer().Password)) << c.Label;
    }
}

TEST(MySqlDump, TheUtilitysOwnLoginAndAnAbortAreReportedByTheEngine)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    TW_REQUIRE_DUMP_PROGRAM();
    CreateDumpFixture();
    QTemporaryDir dir;
    auto project = DumpProject(dir.path(), {QStringLiteral("dump_a")});
    QDir().mkpath(QFileInfo(project->ExportFile).path());
    std::unique_ptr<TCoreDatabase> database =
        CreateSourceDatabase(*project->DatabaseConnection());
    ASSERT_TRUE(database->Connect());
    TExportEngine engine;
    engine.Database = database.get();
    engine.SetToolProgram(QStringLiteral("mysqldump"), RealDumpProgram());
    TExportProgressQueue queue;
    engine.SetProgressQueue(&queue);
    QString errors;
    auto take = [&] {
        for (const auto &e : queue.TakeAll())
            if (e->State() == epsToolError)
                errors += e->Text;
    };
    auto run = [&](const std::function<void()> &during) {
        errors.clear();
        engine.Start(project.get());
        bool called = false;
        while (engine.IsRunning()) {
            take();
            if (!called && during) {
                called = true;
                during();
            }
            QThread::msleep(20);
        }
        engine.WaitFor();
        take();
        return GetExportSummaryText(engine.RunCounts(), false, 0);
    };

    // The source connected, then the utility's own login fails: its exit code decides.
    project->DatabaseConnection()->SetPlainPassword(QStringLiteral("wrong"));
    const QString refused = run({});
    EXPECT_TRUE(refused.startsWith(
        QStringLiteral("Export finished with errors or warnings.\r\nExit code: 2")))
        << refused.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Access denied"))) << errors.toStdString();

    // A password of every character the option file must escape (";" is in the test login's
    // own) reaches the server whole: the login is accepted, and only the missing right on
    // the database (1044, not 1045) stops the utility. The test login cannot grant rights.
    ExecMariaDb(QStringLiteral("CREATE OR REPLACE USER 'tw_dumper'@'%' IDENTIFIED BY "
                               "'q\"u\\\\o #t''e x'"));
    project->DatabaseConnection()->Login = QStringLiteral("tw_dumper");
    project->DatabaseConnection()->SetPlainPassword(QStringLiteral("q\"u\\o #t'e x"));
    run({});
    EXPECT_TRUE(errors.contains(QStringLiteral("1044"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("'tw_dumper'"))) << errors.toStdString();
    project->DatabaseConnection()->Login = MariaDbServer().User;

    // A dump stopped at once: killed, exit code 200, reported as interrupted.
    project->DatabaseConnection()->SetPlainPassword(MariaDbServer().Password);
    const QString stopped = run([&] { engine.Abort(); });
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("Interrupted by user!")))
        << stopped.toStdString();
    EXPECT_EQ(engine.ExitCode(), 200);
    engine.SetProgressQueue(nullptr);
    database->Disconnect();
}

TEST(MySqlDump, ADumpRunsThroughTheConnectionsSshTunnel)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    TW_REQUIRE_SERVER(TestSshServer());
    TW_REQUIRE_DUMP_PROGRAM();
    CreateDumpFixture();
    const SshServer &ssh = TestSshServer();
    QTemporaryDir dir;
    SetDumpProgram(RecordingWrapper(dir.path()));
    auto project = DumpProject(dir.path(), {QStringLiteral("-odd name")});
    TDatabaseConnectionInfo *c = project->DatabaseConnection();
    c->Host = QStringLiteral("127.0.0.1");   // as the SSH server sees the database server
    c->SSHEnable = true;
    c->SSHHost = QStringLiteral("127.0.0.1");
    c->SSHPort = QString::number(ssh.Port);
    c->SSHLogin = ssh.User;
    c->SSHKeyAuth = true;
    c->SSHPrivateKey = ssh.KeyFile;
    c->ConnectTimeout = 10;
    const int loginsBefore = ssh.AcceptedLogins();
    const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // The program's connection and the utility share one tunnel: one SSH login, and the
    // utility went to the tunnel's port, not to the server's.
    EXPECT_EQ(ssh.AcceptedLogins() - loginsBefore, 1);
    const QString cmdline =
        QString::fromUtf8(FileContents(dir.filePath(QStringLiteral("cmdline"))));
    EXPECT_TRUE(cmdline.contains(QStringLiteral("--host=127.0.0.1\n"))) << cmdline.toStdString();
    EXPECT_FALSE(cmdline.contains(QStringLiteral("--port=%1\n").arg(MariaDbServer().Port)))
        << cmdline.toStdString();
    EXPECT_EQ(ImportAndCount(project->ExportFile, QStringLiteral("tw_restored_ssh"),
                             {QStringLiteral("-odd name")}),
              QStringList{QStringLiteral("1000")});
}

TEST(MySqlDump, AbortingTheRunKillsTheUtilityWithResultThree)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    QTemporaryDir dir;
    // A utility that would take long: it records its process id and waits.
    const QString program = dir.filePath(QStringLiteral("slow-dump"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                         | QFileDevice::ExeOwner);
    }
    SetDumpProgram(program);
    auto project = DumpProject(dir.path(), {QStringLiteral("dump_a")});
    const QString projectFile = dir.filePath(QStringLiteral("slow.xml"));
    project->SaveToFile(projectFile);

    TExportConsoleProgram run({projectFile});
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    std::thread aborter([&] {
        for (int i = 0; i < 300 && !QFileInfo::exists(pidFile); ++i)
            QThread::msleep(50);
        run.AbortExport();
    });
    QElapsedTimer clock;
    clock.start();
    const int result = run.Run();
    aborter.join();
    EXPECT_EQ(result, crcInterrupted) << run.ResultMessage().toStdString();
    EXPECT_TRUE(run.ResultMessage().startsWith(QStringLiteral("Interrupted by user!")))
        << run.ResultMessage().toStdString();
    EXPECT_LT(clock.elapsed(), 30000);
    const pid_t pid = FileContents(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "the utility still runs";
}

/// The files under \a root whose text holds \a secret.
QStringList FilesHolding(const QString &root, const QByteArray &secret)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (FileContents(file).contains(secret))
            found << file;
    }
    return found;
}

TEST(MySqlDump, ASigtermDuringTheDumpLeavesThePasswordInNoFileAndOnNoCommandLine)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    QTemporaryDir dir;
    // The utility checks that it got the password, then waits to be stopped.
    const QString program = dir.filePath(QStringLiteral("waiting-dump"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nhere=$(dirname \"$0\")\n"
                "tr '\\0' '\\n' < /proc/$$/cmdline > \"$here/cmdline\"\n"
                "for a; do case \"$a\" in --defaults-extra-file=*)\n"
                "  grep -c '^password=' \"${a#--defaults-extra-file=}\" > \"$here/seen\";;"
                " esac; done\n"
                "echo $$ > \"$here/pid\"\nexec sleep 60\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                         | QFileDevice::ExeOwner);
    }
    SetDumpProgram(program);
    auto project = DumpProject(dir.path(), {QStringLiteral("dump_a")});
    const QString projectFile = dir.filePath(QStringLiteral("waiting.xml"));
    project->SaveToFile(projectFile);

    // The program's own temporary and runtime folders, searched for the password.
    QTemporaryDir scratch;
    const QString tmp = scratch.filePath(QStringLiteral("tmp"));
    const QString runtime = scratch.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner);
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/runners/tarnwick_capp"),
                  {projectFile});
    ASSERT_TRUE(console.waitForStarted());
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    for (int i = 0; i < 600 && !QFileInfo::exists(pidFile); ++i)
        console.waitForFinished(50);
    ASSERT_TRUE(QFileInfo::exists(pidFile)) << console.readAll().toStdString();
    QThread::msleep(100);   // the pid line is complete

    const QByteArray password = MariaDbServer().Password.toUtf8();
    EXPECT_EQ(FilesHolding(scratch.path(), password), QStringList()) << "while it runs";
    ::kill(pid_t(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(30000));
    const QString output = QString::fromUtf8(console.readAll());
    EXPECT_EQ(console.exitCode(), crcInterrupted) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The run was stopped by the signal SIGTERM.")))
        << output.toStdString();
    EXPECT_EQ(FileContents(dir.filePath(QStringLiteral("seen"))).trimmed(), QByteArray("1"));
    EXPECT_FALSE(FileContents(dir.filePath(QStringLiteral("cmdline"))).contains(password));
    EXPECT_EQ(FilesHolding(scratch.path(), password), QStringList()) << "after the signal";
    const pid_t pid = FileContents(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "the utility still runs";
}
