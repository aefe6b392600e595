#pragma once

// Texts that close an export run (the result message of the wizard and the batch runners),
// small text helpers shared by the wizard, the options and the workers, and the run of an
// outside program (the dump utilities).

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QIODevice;
class QProcess;
class QStringDecoder;

/// What the summary needs to know of a finished run (the engine fills it from its counters).
struct TExportRunCounts
{
    bool Interrupted = false;
    int ObjectCount = 0;      ///< exported objects of the project
    int ObjectsStarted = 0;   ///< taken from the queue by a worker
    int ObjectsCompleted = 0; ///< written completely
    bool ExternalTool = false; ///< the run was a dump utility, not a writer format
    int ExitCode = 0;          ///< the dump utility's exit code
    /// Why the dump utility could not run or was ended (not started, idle time-out, ended by
    /// a signal); empty when it ran to its own end.
    QString ToolError;
    /// Of the started objects that did not complete, those ended by the abort or the
    /// time-out; the others failed.
    int ObjectsAborted = 0;
};

/// The result message of a run; lines joined by CR LF.
QString GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs);
void GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs,
                          QString &text);

/// "1h 2m 3s ", "5s 500msec", "0msec": hours are not wrapped into days.
QString FormatElapsedTime(qint64 ms);

/// The most-recently-used list holds at most this many entries.
inline constexpr int MaxRecentItems = 10;

/// Puts the trimmed text at the top of a most-recently-used list (moving it when present) and
/// cuts the list to MaxRecentItems. An empty text only cuts the list.
void AddRecentItem(const QString &text, QStringList &list);

/// True when some character has a code above 32.
bool HasNonBlankText(const QString &text);
/// Removes trailing characters with codes up to 32.
QString TrimRightBlanks(const QString &text);
/// Removes leading and trailing characters with codes up to 32.
QString TrimBlanks(const QString &text);

TW_DECLARE_EXCEPTION(ETimeoutError, Exception)

/// Runs an outside program to its end and forwards what it prints.
///
/// The program is started directly with its argument list (never through a shell), with
/// standard input at /dev/null so that it can never wait for a typed answer. Output is polled
/// every 200 ms. Standard output (when captured) is passed on in whole lines: the text up to
/// the last line feed read so far, without that line break; the rest when the program ends.
/// Error output is passed on as it arrives. Text is decoded from the locale's code set, a
/// character split between two reads included.
///
/// Threads: Execute and the handlers run on the calling thread; Terminate may be called from
/// any thread while Execute runs. Failures: Execute raises Exception when the program cannot
/// be started or ends by a signal it was not sent by Terminate, ETimeoutError ("Timeout
/// error!") when it stays silent longer than IdleTimeoutMs; the program is killed then, and
/// it never outlives this process.
class TExecProcess
{
public:
    TExecProcess();
    ~TExecProcess();
    TExecProcess(const TExecProcess &) = delete;
    TExecProcess &operator=(const TExecProcess &) = delete;

    /// The program first, then its arguments.
    QStringList CommandLine;
    /// The program's working folder; blank: the caller's.
    QString CurrentDirectory;
    /// Also read standard output (error output is always read); else it goes to /dev/null.
    bool CaptureOutput = false;
    /// Receives the standard output bytes as they arrive; not owned.
    QIODevice *OutputStream = nullptr;
    std::function<void(const QString &)> OnOutputLine;
    std::function<void(const QString &)> OnErrorText;
    /// Milliseconds without output after which the run fails; 0: no limit.
    int IdleTimeoutMs = 300000;
    /// A descriptor of this process (close-on-exec, as every descriptor should be) that the
    /// program inherits under the same number, e.g. to read a secret as "/dev/fd/<n>" that
    /// never is a file on a disk; -1: none.
    int InheritedDescriptor = -1;

    /// Runs the program and waits for it; true when its exit code is 0.
    bool Execute();
    /// Ends the running program (killed at once); its exit code becomes \a exitCode. False
    /// when none runs. A call before Execute, or while it starts the program, takes effect as
    /// soon as it can: the program is not started, or killed once it has started.
    bool Terminate(int exitCode);
    int ExitCode() const { return m_exitCode; }

private:
    /// Reads waiting standard output; true when there was some.
    bool ReadOutput(QProcess &process, QStringDecoder &decoder, bool final);
    void PassOutputLines(const QString &text, bool final);

    int m_exitCode = 0;
    QString m_pending;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopExitCode{0};
};
