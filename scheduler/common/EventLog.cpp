/*
 * Writes stamped messages to a text file and passes the unstamped message on to registered
 * callbacks. Info, Warning and Error funnel into Log, which formats the line, has Append store it
 * and then calls the hooks, all under one lock. The lock is recursive, so a hook may call back
 * into the log on the same thread. Until SetFileName has received a name, only the hooks get
 * messages.
 */
#include "scheduler/common/EventLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace Sched {

TEventLog::TEventLog() = default;
TEventLog::~TEventLog() = default;

TEventLog &EventLog()
{
    // Built on the first call, which C++ makes safe across threads, so static initialisers
    // elsewhere can log too.
    static TEventLog log;
    return log;
}

void TEventLog::SetFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    std::lock_guard guard(m_lock);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    m_fileName = fileName;
    m_separatorPending = true;
}

QString TEventLog::FileName() const
{
    std::lock_guard guard(m_lock);
    return m_fileName;
}

void TEventLog::SetMaxSize(int kilobytes)
{
    std::lock_guard guard(m_lock);
    m_maxSizeKb = kilobytes;
}

void TEventLog::AddHook(const void *owner, TCustomLogMsgProc proc)
{
    std::lock_guard guard(m_lock);
    // A hook beyond the limit is dropped without any sign to the caller. One owner may hold
    // several entries, each needing its own RemoveHook.
    if (int(m_hooks.size()) < MaxHooks)
        m_hooks.push_back({owner, std::move(proc)});
}

void TEventLog::RemoveHook(const void *owner)
{
    std::lock_guard guard(m_lock);
    for (size_t i = 0; i < m_hooks.size(); ++i) {
        if (m_hooks[i].Owner == owner) {
            // Order is not kept: removing A from A, B, C leaves C, B.
            m_hooks[i] = std::move(m_hooks.back());
            m_hooks.pop_back();
            return;
        }
    }
}

void TEventLog::Log(const QString &msg, TMsgType msgType, TMsgSignificance significance)
{
    std::lock_guard guard(m_lock);
    QString level;
    switch (msgType) {
    case mtInfo: level = QStringLiteral("Info:    %1").arg(msg); break;
    case mtWarning: level = QStringLiteral("Warning: %1").arg(msg); break;
    case mtError: level = QStringLiteral("Error:   %1").arg(msg); break;
    default: level = msg; break;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::LongFormat);
    Append(QStringLiteral("%1    %2").arg(stamp, level));
    // A hook may remove itself (or add one) from inside its call: iterate over a copy.
    const std::vector<THook> hooks = m_hooks;
    for (const THook &hook : hooks) {
        try {
            hook.Proc(msg, msgType, significance);
        } catch (...) {
            // A failing hook must not stop the others nor the caller's work.
        }
    }
}

void TEventLog::Info(const QString &msg, TMsgSignificance significance)
{
    Log(msg, mtInfo, significance);
}

void TEventLog::Warning(const QString &msg, TMsgSignificance significance)
{
    Log(msg, mtWarning, significance);
}

void TEventLog::Error(const QString &msg, TMsgSignificance significance)
{
    Log(msg, mtError, significance);
}

void TEventLog::Append(const QString &line)
{
    if (m_fileName.isEmpty())
        return;
    const QFileInfo info(m_fileName);
    // The size is tested before writing, so a file can exceed the limit by its last write. At
    // 10240 the file is moved once it holds 10485760 bytes.
    if (m_maxSizeKb > 0 && info.exists() && info.size() >= qint64(m_maxSizeKb) * 1024) {
        const QString old = info.path() + QLatin1Char('/') + info.completeBaseName()
            + QStringLiteral(".old");
        // QFile::rename does not overwrite, so the previous old file must go first; just one older
        // generation is kept.
        QFile::remove(old);
        QFile::rename(m_fileName, old);
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray bytes;
    if (m_separatorPending) {
        const QByteArray rule = QByteArray(55, '-') + "\r\n";
        bytes = rule + rule + rule;
    }
    bytes += line.toUtf8() + "\r\n";
    // The separator stays pending until a write takes all bytes, so a failed open does not lose
    // it.
    if (file.write(bytes) == bytes.size())
        m_separatorPending = false;
}

} // namespace Sched
