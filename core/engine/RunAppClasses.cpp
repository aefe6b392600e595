/*
 * Builds the closing message of an export run, offers blank-trimming and recent-list helpers, and
 * runs an outside program while passing on its output. The summary is put together from the
 * counters and flags handed in. Execute starts the child and then polls: a round reads the pipes,
 * looks at the stop flag that Terminate may set from another thread, and checks the idle time.
 * Captured bytes go through ReadOutput to PassOutputLines, which holds back an unfinished line in
 * m_pending until a later round or the end of the program completes it.
 */
#include "core/engine/RunAppClasses.h"

#include "core/system/NamedTexts.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <fcntl.h>
#include <utility>
#include <sys/prctl.h>

namespace {

// The named texts of the run summary with their English defaults, looked up by name so that a
// translation can replace them.
struct TNamedDefault
{
    const char *Name;
    const char *Default;
};

constexpr TNamedDefault sInterrupted{"sInterrupted", "Interrupted by user!"};
constexpr TNamedDefault sExportCompletedSuccessfully{
    "sExportCompletedSuccessfully", "Data export process completed successfully!"};
constexpr TNamedDefault sExportCompletedWithErrors{
    "sExportCompletedWithErrors", "Data export process completed with error(s)!"};
constexpr TNamedDefault sFinishedAppExitCode{
    "sFinishedAppExitCode", "Export finished with errors or warnings.\r\nExit code: %d"};
constexpr TNamedDefault sTablesExportedSuccessfully{
    "sTablesExportedSuccessfully", "%d of %d object(s) has been exported successfully."};
constexpr TNamedDefault sTablesExportedFailed{"sTablesExportedFailed",
                                              "%d object(s) has been failed."};
constexpr TNamedDefault sTablesExportedAborted{"sTablesExportedAborted",
                                               "%d object(s) has been aborted."};
constexpr TNamedDefault sExportTime{"sExportTime", "Export time: %s"};

// Name and default are read as Latin-1, so a default text added above must stay within that
// character set.
QString Text(const TNamedDefault &text, const QVariantList &args = {})
{
    return FormatNamedText(QString::fromLatin1(text.Name), QString::fromLatin1(text.Default), args);
}

// Control characters count as blank along with the space; a no-break space (code 160) does not, so
// the trim helpers keep it.
bool IsBlank(QChar c) { return c.unicode() <= 32; }

} // namespace

QString GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs)
{
    QStringList lines;
    // The first matching case wins: a run both timed out and interrupted reports the time-out, and
    // a tool's error text takes precedence over its exit code.
    if (timedOut)
        lines << QStringLiteral("Export has been aborted by timeout!");
    else if (run.Interrupted)
        lines << Text(sInterrupted);
    else if (!run.ExternalTool)
        lines << Text(run.ObjectsCompleted == run.ObjectCount ? sExportCompletedSuccessfully
                                                              : sExportCompletedWithErrors);
    else if (!run.ToolError.isEmpty())
        // The utility did not run to its own end: never reported as a success.
        lines << Text(sExportCompletedWithErrors) << run.ToolError;
    else if (run.ExitCode != 0)
        lines << Text(sFinishedAppExitCode, {run.ExitCode});
    else
        lines << Text(sExportCompletedSuccessfully);

    if (!run.ExternalTool) {
        lines << Text(sTablesExportedSuccessfully, {run.ObjectsCompleted, run.ObjectCount});
        // Objects never taken from the queue are not counted as failed, nor those the abort
        // or the time-out ended.
        const int failed = run.ObjectsStarted - run.ObjectsCompleted - run.ObjectsAborted;
        // With 10 objects, 6 started, 3 completed and 1 aborted, failed is 6 - 3 - 1 = 2; the 4
        // never started show only in "3 of 10" above.
        if (failed > 0)
            lines << Text(sTablesExportedFailed, {failed});
        if (run.ObjectsAborted > 0)
            lines << Text(sTablesExportedAborted, {run.ObjectsAborted});
    }
    lines << Text(sExportTime, {FormatElapsedTime(elapsedMs)});
    return lines.join(QLatin1String("\r\n"));
}

void GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs,
                          QString &text)
{
    text = GetExportSummaryText(run, timedOut, elapsedMs);
}

QString FormatElapsedTime(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    QString text;
    if (hours != 0)
        text += QStringLiteral("%1h ").arg(hours);
    // Once a larger unit is written the smaller ones follow even at zero: 3600000 ms gives "1h 0m
    // 0s ".
    if (!text.isEmpty() || minutes != 0)
        text += QStringLiteral("%1m ").arg(minutes);
    if (!text.isEmpty() || seconds != 0)
        text += QStringLiteral("%1s ").arg(seconds);
    // Every time below ten seconds gets this part, so the result is never empty: 12000 ms gives
    // "12s ", but 0 gives "0msec".
    if (hours == 0 && minutes == 0 && seconds < 10)
        text += QStringLiteral("%1msec").arg(ms % 1000);
    return text;
}

void AddRecentItem(const QString &text, QStringList &list)
{
    const QString item = TrimBlanks(text);
    if (!item.isEmpty()) {
        // The comparison is case-sensitive. At 0 the item already leads and the order stays; at -1
        // there is nothing to remove and it is only prepended.
        const qsizetype at = list.indexOf(item);
        if (at > 0)
            list.removeAt(at);
        if (at != 0)
            list.prepend(item);
    }
    while (list.size() > MaxRecentItems)
        list.removeLast();
}

bool HasNonBlankText(const QString &text)
{
    for (QChar c : text) {
        if (!IsBlank(c))
            return true;
    }
    return false;
}

QString TrimRightBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.left(end);
}

QString TrimBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return TrimRightBlanks(text.mid(start));
}

// ---- Outside program run ----

TExecProcess::TExecProcess() = default;

TExecProcess::~TExecProcess() = default;

bool TExecProcess::Terminate(int exitCode)
{
    // The code is stored before the flag is raised, because Execute reads it once it sees the
    // flag. The request stays pending until an Execute ends and clears it, even when false is
    // returned here.
    m_stopExitCode = exitCode;
    m_stop = true;
    return m_running.load();
}

bool TExecProcess::ReadOutput(QProcess &process, QStringDecoder &decoder, bool final)
{
    const QByteArray bytes = process.readAllStandardOutput();
    if (OutputStream && !bytes.isEmpty())
        OutputStream->write(bytes);
    // Called even when nothing was read, since the final call must still flush a held-back last
    // line.
    if (OnOutputLine)
        PassOutputLines(decoder(bytes), final);
    return !bytes.isEmpty();
}

void TExecProcess::PassOutputLines(const QString &text, bool final)
{
    // With "ab" pending, the text "c\r\nd\ne" makes one call with "abc\r\nd" and leaves "e"
    // pending. One call can thus carry several lines, and only the carriage return at its very end
    // is cut.
    m_pending += text;
    if (text.contains(QLatin1Char('\n'))) {
        const qsizetype end = m_pending.lastIndexOf(QLatin1Char('\n'));
        QString lines = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (lines.endsWith(QLatin1Char('\r')))
            lines.chop(1);
        OnOutputLine(lines);
    }
    // What follows the last line feed when the program has ended is its last line.
    if (final && !m_pending.isEmpty())
        OnOutputLine(std::exchange(m_pending, QString()));
}

bool TExecProcess::Execute()
{
    m_exitCode = 0;
    // A run that ended by an exception can leave part of a line behind, which must not be joined
    // to this run's first line.
    m_pending.clear();
    // Declared before the process so that it is destroyed after it: both flags are cleared on
    // every way out, exceptions included, and a stop request does not carry over to the next run.
    struct TRunning
    {
        TExecProcess *Self;
        ~TRunning()
        {
            Self->m_running = false;
            Self->m_stop = false;
        }
    } running{this};
    if (CommandLine.isEmpty() || CommandLine.first().isEmpty())
        throw Exception(QStringLiteral("No program to run."));
    if (m_stop) {
        m_exitCode = m_stopExitCode;
        return false;
    }

    QProcess process;
    process.setProgram(CommandLine.first());
    process.setArguments(CommandLine.mid(1));
    if (!CurrentDirectory.trimmed().isEmpty())
        process.setWorkingDirectory(CurrentDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!CaptureOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    // The child is killed with this process: a dump must not run on unseen after a crash.
    // A descriptor made close-on-exec (so no other child inherits it) is kept open for this
    // one child alone.
    const int inherited = InheritedDescriptor;
    // This runs in the child between fork and exec, so clearing close-on-exec there leaves this
    // process's own descriptor flag unchanged. Linux ties the death signal to the thread that
    // forked; Execute keeps that thread waiting while the child runs.
    process.setChildProcessModifier([inherited] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (inherited >= 0)
            ::fcntl(inherited, F_SETFD, 0);
    });
    process.start();
    if (!process.waitForStarted(-1))
        throw Exception(QStringLiteral("The program '%1' cannot be started. %2")
                            .arg(CommandLine.first(), process.errorString()));
    m_running = true;
    // Covers the exits by exception, such as a handler that throws. Being declared after the
    // process, it ends the child while the QProcess object still exists.
    struct TKillOnExit
    {
        QProcess &Process;
        ~TKillOnExit()
        {
            if (Process.state() != QProcess::NotRunning) {
                Process.kill();
                Process.waitForFinished(-1);
            }
        }
    } killOnExit{process};

    // One decoder per pipe: each remembers an incomplete character from its last read, and a
    // shared one would mix bytes of both streams.
    QStringDecoder outDecoder(QStringConverter::System);
    QStringDecoder errDecoder(QStringConverter::System);
    QElapsedTimer idle;
    idle.start();
    auto readAll = [&](bool final) {
        if (CaptureOutput && ReadOutput(process, outDecoder, final))
            idle.restart();
        const QByteArray error = process.readAllStandardError();
        if (!error.isEmpty()) {
            idle.restart();
            const QString text = errDecoder(error);
            if (OnErrorText && !text.isEmpty())
                OnErrorText(text);
        }
    };
    bool stopped = false;
    for (;;) {
        // Waiting also moves the child's output from the pipes into the process's buffers.
        process.waitForFinished(200);
        // Leaves without reading, so that the remaining output goes through readAll(true) below,
        // which also flushes a last line without a line feed.
        if (process.state() == QProcess::NotRunning)
            break;
        readAll(false);
        if (m_stop) {
            process.kill();
            process.waitForFinished(-1);
            stopped = true;
            break;
        }
        // Checked after the read, so output from this round has already restarted the clock; error
        // output counts as well.
        if (IdleTimeoutMs > 0 && idle.elapsed() > IdleTimeoutMs) {
            process.kill();
            process.waitForFinished(-1);
            throw ETimeoutError(QStringLiteral("Timeout error!"));
        }
    }
    readAll(true);
    // Tested before the exit status, because a child killed on request also reports CrashExit and
    // would raise the signal error below.
    if (stopped) {
        m_exitCode = m_stopExitCode;
        return false;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        throw Exception(QStringLiteral("The program '%1' was ended by a signal.")
                            .arg(CommandLine.first()));
    m_exitCode = process.exitCode();
    return m_exitCode == 0;
}
