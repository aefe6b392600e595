#pragma once

// The frame of a program that does one job from a command line and ends: it loads the program
// options, reads its switches, opens an optional log file, writes a banner, runs the job (or
// shows its usage), turns any failure into a result code and a result message, closes the
// log, and may wait for a key and open the log in its viewer.
//
// Every line the job reports goes through WriteMsg: to standard output and, when a log is
// open, to the log file with CR LF. The banner and the usage text go to the console only.
// Single-threaded: everything runs on the thread that calls Run.

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class TBaseOptions;

TW_DECLARE_EXCEPTION(EConsoleError, Exception)

/// Result codes of a batch run.
enum TConsoleResultCode : qint32 {
    crcSuccess = 0,       ///< every export object was exported
    crcError = 1,         ///< an exception ended the run; the result message holds it
    crcSomeFailed = 2,    ///< fewer objects were exported than the project lists
    crcInterrupted = 3,   ///< interrupted (abort, time-out), or the usage text was shown
};
using ConsoleResultCode = qint32;

class TBaseConsoleProgram
{
public:
    /// \a arguments: the program's parameters, without the program itself.
    explicit TBaseConsoleProgram(const QStringList &arguments);
    virtual ~TBaseConsoleProgram();
    TBaseConsoleProgram(const TBaseConsoleProgram &) = delete;
    TBaseConsoleProgram &operator=(const TBaseConsoleProgram &) = delete;

    /// Runs the program once and returns the result code.
    ConsoleResultCode Run();

    const QString &ResultMessage() const { return m_resultMessage; }
    const QStringList &Arguments() const { return m_arguments; }
    bool ConsoleMode = true;

    bool PauseSwitch() const { return m_pause; }
    bool HelpRequested() const { return m_helpRequested; }
    const QString &LogFileName() const { return m_logFileName; }
    bool AppendSwitch() const { return m_append; }
    bool OpenLogSwitch() const { return m_openLog; }

    /// "/P", "/A", "/O" (any case) or a "-log=" switch.
    static bool IsSwitch(const QString &argument);

    void WriteMsg(const QString &line);
    static void RaiseConsoleError(const QString &text);

protected:
    virtual void PrintUsage() = 0;
    virtual void ParseCommandLine();
    virtual ConsoleResultCode Execute() = 0;
    virtual void WriteLog(const QString &line);
    virtual void WriteLn(const QString &line);
    virtual void Write(const QString &text);
    virtual std::unique_ptr<TBaseOptions> CreateOptions() = 0;
    /// The file the job reads (a project): the log may not be that file, which opening the
    /// log would truncate before the job reads it. Empty for none.
    virtual QString InputFileName() const { return QString(); }

    void LoadOptions();
    void OpenLog();
    void CloseLog();
    void WriteBanner();
    void SetResultMessage(const QString &text) { m_resultMessage = text; }
    /// For a job that is not given a command line: the log file of the next run.
    void SetLogFileName(const QString &fileName) { m_logFileName = fileName; }
    TBaseOptions *Options() const { return m_options.get(); }

    /// Whether a key press is waiting: the pending key, or one character read (without
    /// waiting) from a terminal on standard input, which becomes the pending key. Always
    /// false when standard input is not a terminal.
    static bool ConsoleKeyPressed();
    /// Waits for a key press (ConsoleKeyPressed every 10 ms) and returns its character,
    /// clearing the pending key. Returns 255 at once when standard input is not a terminal:
    /// no key can arrive there, and the program must not wait for ever.
    static int ConsoleReadKey();

private:
    void OpenLogFile();

    QStringList m_arguments;
    std::unique_ptr<QFile> m_log;
    bool m_pause = false;
    bool m_helpRequested = false;
    QString m_logFileName;
    bool m_append = false;
    QString m_resultMessage;
    bool m_openLog = false;
    std::unique_ptr<TBaseOptions> m_options;
};
