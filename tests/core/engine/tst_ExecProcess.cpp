// Runs of outside programs: line forwarding, error output, exit codes, time-out, termination
// and start failures, with small shell scripts as the programs.

#include "core/engine/RunAppClasses.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Lines gets one entry for each call of the output handler, and an entry can itself contain line
// breaks. Errors is one running text.
struct TRecorded
{
    QStringList Lines;
    QString Errors;
};

/// A process running \a script with /bin/sh, its output recorded.
std::unique_ptr<TExecProcess> ShellProcess(const QString &script, TRecorded &out)
{
    auto p = std::make_unique<TExecProcess>();
    p->CommandLine = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
    p->CaptureOutput = true;
    // Both handlers keep a reference to the record, so it must outlive the process object.
    p->OnOutputLine = [&out](const QString &text) { out.Lines << text; };
    p->OnErrorText = [&out](const QString &text) { out.Errors += text; };
    return p;
}

} // namespace

TEST(ExecProcess, OutputArrivesInLinesAndErrorsUnchanged)
{
    // The pauses in the scripts force separate reads. In the third case the first read gives "x"
    // and holds back "part"; "ial" is joined to it, and "partial" is delivered when the output
    // ends. Text read in one go is passed on in one call, with only its last line feed removed.
    const struct
    {
        const char *Label;
        const char *Script;
        QStringList Lines;
        const char *Errors;
        int ExitCode;
    } cases[] = {
        {"lines read apart", "echo one; sleep 0.5; echo two", {"one", "two"}, "", 0},
        {"lines read together stay one text", "printf 'a\\r\\nb\\n'", {"a\r\nb"}, "", 0},
        {"the last line without a line feed comes at the end",
         "printf 'x\\npart'; sleep 0.5; printf 'ial'", {"x", "partial"}, "", 0},
        {"error output as it came, exit code kept", "echo out; echo 'bad thing' >&2; exit 5",
         {"out"}, "bad thing\n", 5},
        // A character split between two reads is decoded whole.
        {"split UTF-8 character", "printf '\\303'; sleep 0.5; printf '\\251\\n'", {"é"}, "", 0},
        {"nothing printed", "exit 0", {}, "", 0},
    };
    for (const auto &c : cases) {
        TRecorded out;
        auto p = ShellProcess(QString::fromUtf8(c.Script), out);
        // A nonzero exit code is an answer and not an exception: 5 gives false, and the code can
        // be read afterwards.
        EXPECT_EQ(p->Execute(), c.ExitCode == 0) << c.Label;
        EXPECT_EQ(p->ExitCode(), c.ExitCode) << c.Label;
        EXPECT_EQ(out.Lines, c.Lines) << c.Label;
        EXPECT_EQ(out.Errors, QString::fromUtf8(c.Errors)) << c.Label;
    }
}

TEST(ExecProcess, OutputStreamGetsTheBytesAndStandardInputIsEmpty)
{
    TRecorded out;
    // A program that reads its input ends at once: nothing can make it wait for an answer.
    auto p = ShellProcess(QStringLiteral("cat; printf 'raw\\001bytes'"), out);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    p->OutputStream = &buffer;
    EXPECT_TRUE(p->Execute());
    // cat adds nothing from the empty input, so the buffer holds just what printf wrote, control
    // byte included.
    EXPECT_EQ(buffer.data(), QByteArray("raw\001bytes"));
}

TEST(ExecProcess, StartFailuresAndSignalsRaise)
{
    {
        TExecProcess p;
        p.CommandLine = {QStringLiteral("/nonexistent/tool"), QStringLiteral("--x")};
        try {
            p.Execute();
            ADD_FAILURE() << "started";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/tool")))
                << e.Message().toStdString();
        }
    }
    {
        TRecorded out;
        // The shell kills itself. A program ended by a signal has no exit code of its own, so the
        // run raises instead of returning false.
        auto p = ShellProcess(QStringLiteral("kill -9 $$"), out);
        try {
            p->Execute();
            ADD_FAILURE() << "a killed program counted as ended";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("signal")))
                << e.Message().toStdString();
        }
    }
}

TEST(ExecProcess, SilenceLongerThanTheIdleLimitKillsTheProgram)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    TRecorded out;
    auto p = ShellProcess(
        QStringLiteral("echo $$ > '%1'; echo started; sleep 30").arg(pidFile), out);
    // The one line comes at once and then nothing for 30 seconds, so the limit is passed long
    // before the script would end by itself. The 10 second bound below tells the two apart.
    p->IdleTimeoutMs = 600;
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(p->Execute(), ETimeoutError);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(out.Lines, QStringList{QStringLiteral("started")});
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    // A pid of 0 would make the check below ask about the test's own process group, which always
    // exists.
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. A killed child counts as existing until its
    // parent has collected it, so this also checks that the run did so.
    EXPECT_NE(kill(pid, 0), 0) << "the silent program still runs";
}

TEST(ExecProcess, TerminateEndsTheProgramWithTheGivenCode)
{
    TRecorded out;
    auto p = ShellProcess(QStringLiteral("echo working; sleep 30"), out);
    p->IdleTimeoutMs = 0;
    // The answer is false, yet the request is remembered: the next Execute ends with code 7 and no
    // output. That run uses it up, and the one after it starts normally.
    EXPECT_FALSE(p->Terminate(7)) << "nothing runs yet";
    // A request before the run keeps the program from starting at all.
    EXPECT_FALSE(p->Execute());
    EXPECT_EQ(p->ExitCode(), 7);
    EXPECT_TRUE(out.Lines.isEmpty());

    std::atomic<bool> working{false};
    p->OnOutputLine = [&](const QString &) { working = true; };
    // Execute blocks this thread until the program ends, so the request has to come from another
    // one. It waits for the first output, because before that there might be no program running to
    // end.
    std::thread stopper([&] {
        while (!working)
            QThread::msleep(20);
        EXPECT_TRUE(p->Terminate(200));
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(p->Execute());
    // Needed before the flag and the process go out of scope; destroying a thread that was not
    // joined would also end the whole test program.
    stopper.join();
    EXPECT_EQ(p->ExitCode(), 200);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(ExecProcess, OnlyTheNamedDescriptorReachesTheProgram)
{
    // A secret in memory, close-on-exec: the program reads it through /dev/fd only when the
    // descriptor is named for it.
    const int fd = ::memfd_create("secret", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    // No seek back is needed after writing: on Linux, opening the /dev/fd path of such a file
    // starts reading at its beginning.
    ASSERT_EQ(::write(fd, "password=x\n", 11), 11);
    // The named round comes first, so the second also shows that naming the descriptor once does
    // not leave it open to later programs.
    for (bool named : {true, false}) {
        TExecProcess process;
        process.CommandLine = {QStringLiteral("/bin/cat"),
                               QStringLiteral("/dev/fd/%1").arg(fd)};
        process.CaptureOutput = true;
        if (named)
            process.InheritedDescriptor = fd;
        QStringList lines;
        QString errors;
        process.OnOutputLine = [&](const QString &line) { lines << line; };
        process.OnErrorText = [&](const QString &text) { errors += text; };
        // Without the descriptor cat cannot open the path and exits with an error, so the result
        // equals named in both rounds.
        EXPECT_EQ(process.Execute(), named) << errors.toStdString();
        EXPECT_EQ(lines, named ? QStringList{QStringLiteral("password=x")} : QStringList());
    }
    ::close(fd);
}
