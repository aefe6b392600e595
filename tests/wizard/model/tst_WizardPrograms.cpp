/*
 * Checks how the wizard hands work to other programs: desktop entries that start the console
 * program, and the search for and start of sibling programs. The entry test writes a project into
 * folders with awkward names, creates the entry, lets GLib read and launch it, and compares the
 * exported file with that of a direct run. The sibling test puts a shell script in the place of
 * Trellic and reads back the arguments it was given. Both need outside tools, among them sqlite3,
 * Python with GLib, desktop-file-validate and a shell.
 */
#include "core/system/ZavErozerAppConsts.h"
#include "wizard/model/DesktopFunx.h"
#include "wizard/model/WizardPrograms.h"

#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A fresh home folder (desktop, settings) for the length of a test.
class HomeFolder
{
public:
    HomeFolder()
    {
        // The old values are saved before anything is changed, for the destructor to put back.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", m_dir.path().toUtf8());
        // Without these two variables the configuration and data folders are looked up below HOME,
        // so they land in the temporary folder as well.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    ~HomeFolder()
    {
        for (const auto &[name, value] : m_saved) {
            // A null value means that the variable did not exist, so it is removed again; setting
            // it to an empty text would not be the same state.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

// Reads the desktop entry with GLib (the desktop's own reader): Exec unescaped as a string
// value, split as the desktop launches it, field codes expanded; prints one argument per
// line, then runs them in the entry's Path.
const char *const LaunchEntry = R"(
import subprocess, sys
from gi.repository import GLib
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
ok, argv = GLib.shell_parse_argv(kf.get_string('Desktop Entry', 'Exec'))
argv = [a.replace('%%', '%') for a in argv]
print('\n'.join(argv))
sys.stdout.flush()
sys.exit(subprocess.run(argv, cwd=kf.get_string('Desktop Entry', 'Path'),
                        stdout=subprocess.DEVNULL).returncode)
)";

/// Element text of the project files: only &, < and > are markup there.
QByteArray XmlText(const QString &text)
{
    QString out = text;
    // The ampersand goes first: replaced last, it would turn a finished &lt; into &amp;lt;.
    out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return out.toUtf8();
}

QString WriteFile(const QString &path, const QByteArray &text)
{
    // The file is closed when the function returns, so its text is on disk before a program is
    // started on it.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
    return path;
}

} // namespace

// Slashes and control characters are dropped, blanks at both ends are cut, and the extension is
// always added, also after a name with a dot. Quotes, dollar and percent signs stay, since they
// matter in the Exec line and not in a file name.
TEST(DesktopEntries, NamesOfShortcutFiles)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Sales (Norvalis Tarnwick)", "Sales (Norvalis Tarnwick).desktop"},
        {"My.Export", "My.Export.desktop"},
        {"a/b/../c", "ab..c.desktop"},
        {"tab\there\nnewline", "tabherenewline.desktop"},
        {"  padded  ", "padded.desktop"},
        {"$HOME `x` \"q\" 100%", "$HOME `x` \"q\" 100%.desktop"},
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(DesktopEntryFileName(QString::fromUtf8(name)), QString::fromUtf8(file)) << name;
    // These names come to nothing, "." or ".." after that cleaning; " / " for example leaves only
    // blanks.
    for (const char *bad : {"", ".", "..", "/", " / ", "\t"})
        EXPECT_THROW(DesktopEntryFileName(QString::fromUtf8(bad)), EDesktopLinkError) << bad;
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("/p/plain.xml")), "/p/plain.xml");
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("a b")), "\"a b\"");
    // A percent sign starts a field code in Exec and is doubled, which alone needs no quotes.
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("50%")), "50%%");
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("$x`y\"z\\")), "\"\\$x\\`y\\\"z\\\\\"");
    // An empty argument needs its quotes, or it would vanish from the command line.
    EXPECT_EQ(QuoteExecArgument(QString()), "\"\"");
}

// The entry runs the console program on the project, with the log, whatever the folder's
// name holds, and writes the same files as the console program run directly.
TEST(DesktopEntries, EntryPassesTheValidatorAndRunsTheConsoleProgram)
{
    // Needed before GetAppConsts is used to build the arguments below.
    RegisterZavErozerAppConsts();
    SetUpOdbcIni();
    HomeFolder home;
    QTemporaryDir data;
    ASSERT_EQ(testsupport::Run(QStringLiteral("sqlite3"), {data.filePath("demo.db")}, 60000,
                  FileContents(SourceDir() + "/demo/demo.sql")).ExitCode, 0);
    AddOdbcDataSource(QStringLiteral("TwEntryDemo"), QStringLiteral("SQLite3"),
                      {QStringLiteral("Database=") + data.filePath("demo.db")});
    const QString capp = QStringLiteral(TARNWICK_CAPP);

    // A folder that does not exist: the entry cannot be written, and says so.
    QString link = QStringLiteral("unchanged");
    EXPECT_THROW(CreateShellLink(capp, QStringLiteral("x"), slfDesktop, QStringLiteral("none"),
                                 QString(), {}, QString(), link), EDesktopLinkError);
    // The output parameter keeps its old value when the call fails.
    EXPECT_EQ(link, "unchanged");
    // An unknown folder code gives false, not an exception.
    EXPECT_FALSE(CreateShellLink(capp, QStringLiteral("x"), 7, QString(), QString(), {},
                                 QString(), link));

    // Each name holds characters that mean something to the Exec line, the shell, the key file or
    // the project's XML.
    const char *const folders[] = {"with blank", "quote\"d", "$HOME", "tick`s`",
                                   "back\\slash", "100% sure", "semi;colon & amp"};
    for (const char *folder : folders) {
        SCOPED_TRACE(folder);
        const QString dir = data.filePath(QString::fromUtf8(folder));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString project = WriteFile(
            dir + QStringLiteral("/the project.xml"),
            "<?xml version=\"1.0\"?>\n<Root><DatabaseConnection><ConnectionType>ODBC"
            "</ConnectionType><DBName>TwEntryDemo</DBName></DatabaseConnection><ExportTables>"
            "<item0><ObjType>eotTable</ObjType><TableName>customers</TableName><FileName>"
            "customers.csv</FileName><DropExistingFile>True</DropExistingFile></item0>"
            "</ExportTables><ExportType>CSV</ExportType><ExportDir>"
            + XmlText(dir + QStringLiteral("/entry"))
            + "</ExportDir></Root>\n");
        // "%d" looks like a field code. It must be written as "%%d" in the entry and reach the
        // program as "%d", which the existence of the log under this very name confirms.
        const QString log = dir + QStringLiteral("/run %d.log");
        const QStringList args =
            GetAppConsts()->BuildConsoleArguments(project, true, false, log);
        ASSERT_TRUE(CreateShellLink(capp, QStringLiteral("Run ") + QString::fromUtf8(folder),
                                    slfDesktop, QString(), QString(), args, QString(), link));
        EXPECT_EQ(QFileInfo(link).absolutePath(), home.Path(QStringLiteral("Desktop")));
        EXPECT_TRUE(QFileInfo(link).isExecutable());
        const ProcessResult valid =
            testsupport::Run(QStringLiteral("desktop-file-validate"), {link});
        EXPECT_EQ(valid.ExitCode, 0) << valid.Out.toStdString() << valid.Err.toStdString();
        EXPECT_TRUE(valid.Out.isEmpty()) << valid.Out.toStdString();

        const ProcessResult launched = RunPython(QString::fromUtf8(LaunchEntry), {link});
        EXPECT_EQ(launched.ExitCode, 0) << launched.Err.toStdString();
        // LaunchEntry prints the arguments one per line and discards the program's own output, so
        // the lines are exactly the program and its arguments.
        EXPECT_EQ(QString::fromUtf8(launched.Out).split('\n', Qt::SkipEmptyParts),
                  QStringList({capp}) + args);
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/run %d.log")));

        // The console program run directly writes the same file.
        const QString direct = dir + QStringLiteral("/direct");
        QFile::copy(project, dir + QStringLiteral("/direct.xml"));
        QByteArray text = FileContents(dir + QStringLiteral("/direct.xml"));
        // Only the end of the path is replaced, so the match does not depend on how the folder
        // name was escaped in the XML.
        text.replace("/entry</ExportDir>", "/direct</ExportDir>");
        WriteFile(dir + QStringLiteral("/direct.xml"), text);
        EXPECT_EQ(testsupport::Run(capp, {dir + QStringLiteral("/direct.xml")}).ExitCode, 0);
        EXPECT_EQ(FileContents(dir + QStringLiteral("/entry/customers.csv")),
                  FileContents(direct + QStringLiteral("/customers.csv")));
        // Two empty results would be equal too, so the size is checked as well.
        EXPECT_GT(FileContents(direct + QStringLiteral("/customers.csv")).size(), 20);
    }
}

TEST(SiblingPrograms, MissingProgramIsNamedAndTrellicGetsExactlyTwoArguments)
{
    const QString message = MessageOf<ESiblingProgramError>(
        [] { FindSiblingProgram(QStringLiteral("NoSuchSibling")); });
    EXPECT_TRUE(message.contains(QStringLiteral("\"NoSuchSibling\""))) << message.toStdString();
    // The console program of this build is found where the build put it.
    EXPECT_EQ(QFileInfo(FindSiblingProgram(QStringLiteral("tarnwick_capp"))).canonicalFilePath(),
              QFileInfo(QStringLiteral(TARNWICK_CAPP)).canonicalFilePath());

    QTemporaryDir dir;
    // The script writes the number of its arguments and each of them in brackets to a file beside
    // itself. A file name ending in fail.xml or odd.xml makes it complain on the error stream and
    // end with 2 or 3.
    const QString standIn = WriteFile(
        dir.filePath(QStringLiteral("Trellic")),
        "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.args\"\n"
        "[ \"$2\" != \"${2%fail.xml}\" ] && { echo 'The agent cannot be reached.' >&2; "
        "exit 2; }\n[ \"$2\" != \"${2%odd.xml}\" ] && { echo 'Unknown code.' >&2; exit 3; }\n"
        "exit 0\n");
    QFile::setPermissions(standIn, QFile::permissions(standIn) | QFile::ExeOwner);
    SetSiblingProgramPath(QStringLiteral("Trellic"), standIn);
    struct Case { const char *File; const char *Failure; };
    // Trellic ends with 0 when a task was added or the user cancelled its editor; any other
    // code is a failure, told with what it wrote.
    for (const Case &c : {Case{"/p/my \"project\" $x.xml", ""},
                          Case{"/p/fail.xml", "The agent cannot be reached."},
                          Case{"/p/odd.xml", "Unknown code."}}) {
        QString failure;
        bool ended = false;
        // The arguments are the code 4 and the project file; the callback gets the failure text
        // and stays silent on success.
        QProcess *process = StartTaskScheduling(
            4, QString::fromUtf8(c.File), QCoreApplication::instance(),
            [&](const QString &text) { failure = text; });
        QEventLoop loop;
        // Connected after the start, which works as long as the end of the process is reported by
        // the event loop started below.
        QObject::connect(process, &QProcess::finished, &loop, [&] {
            ended = true;
            loop.quit();
        });
        // After 20 seconds the loop ends anyway; ended then is still false and the test fails
        // instead of hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(ended);
        EXPECT_EQ(failure, c.Failure);
        // Blanks, quotes and the dollar sign in the name arrive as one argument, so no shell has
        // split or expanded it.
        EXPECT_EQ(QString::fromUtf8(FileContents(standIn + QStringLiteral(".args"))),
                  QStringLiteral("2\n[4]\n[%1]\n").arg(QString::fromUtf8(c.File)));
    }
    // A stand-in that cannot start is reported at once.
    SetSiblingProgramPath(QStringLiteral("Trellic"), dir.filePath(QStringLiteral("args.txt")));
    // Written without the right to execute, so starting it fails and the error comes as an
    // exception instead of through the callback.
    WriteFile(dir.filePath(QStringLiteral("args.txt")), "not a program");
    EXPECT_THROW(StartTaskScheduling(4, QStringLiteral("/p/x.xml"), nullptr, {}),
                 ESiblingProgramError);
    SetSiblingProgramPath(QStringLiteral("Trellic"), QString());
}
