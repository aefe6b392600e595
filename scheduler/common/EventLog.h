#pragma once

// The text log of a scheduler process (TEventLog, one per process): every line gets a time
// stamp and a level word, is appended to the log file (opened and closed per line, so other
// programs can read it at any time and a crash loses nothing logged), and is handed to the
// hooks. A file that has grown past the maximum is moved aside to "<name>.old" first.
//
// Any thread may log. One lock covers the file and the hook calls: hooks run one at a time on
// the logging thread and must not wait for another thread that might log. File errors are
// swallowed (the line is lost for the file; the hooks still get it).

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace Sched {

enum TMsgType { mtInfo, mtWarning, mtError };
enum TMsgSignificance { msLow, msMedium, msHigh };

using TCustomLogMsgProc =
    std::function<void(const QString &msg, TMsgType msgType, TMsgSignificance significance)>;

class TEventLog
{
public:
    static constexpr int MaxHooks = 100;

    TEventLog();
    ~TEventLog();

    /// An empty name does nothing; else creates the file's folder and sets the separator
    /// pending (three lines of minus signs before the next line).
    void SetFileName(const QString &fileName);
    QString FileName() const;
    /// Maximum size in kilobytes (10240); 0 or less switches the check off.
    void SetMaxSize(int kilobytes);

    /// Registers \a proc under \a owner (the key for RemoveHook); at most MaxHooks hooks.
    void AddHook(const void *owner, TCustomLogMsgProc proc);
    /// Removes the first hook of \a owner (the last hook takes its place); none: nothing.
    void RemoveHook(const void *owner);

    void Log(const QString &msg, TMsgType msgType, TMsgSignificance significance);
    void Info(const QString &msg, TMsgSignificance significance = msLow);
    void Warning(const QString &msg, TMsgSignificance significance = msMedium);
    void Error(const QString &msg, TMsgSignificance significance = msHigh);

private:
    void Append(const QString &line);

    struct THook
    {
        const void *Owner;
        TCustomLogMsgProc Proc;
    };
    mutable std::recursive_mutex m_lock;
    std::vector<THook> m_hooks;
    QString m_fileName;
    bool m_separatorPending = false;
    int m_maxSizeKb = 10240;
};

/// The process's event log.
TEventLog &EventLog();

} // namespace Sched
