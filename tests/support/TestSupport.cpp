/*
 * Gives the tests their shared helpers: a list of registration calls, polling and child processes
 * with a time limit, and guards that undo their change in the destructor. Registrations are
 * collected first and run by one RunRegistrations call; one added after that call is not run.
 * RunPython goes through Run, and both answer with a ProcessResult whose ExitCode stays -1 when
 * the program does not start, times out or crashes.
 */
#include "tests/support/TestSupport.h"

#include "core/writers/CoreExportFormats.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// A static inside the function is built on the first call, so AddRegistration works during static
// initialisation, when a vector at namespace scope might not be constructed yet.
std::vector<void (*)()> &Registrations()
{
    static std::vector<void (*)()> registrations;
    return registrations;
}

} // namespace

bool AddRegistration(void (*registration)())
{
    Registrations().push_back(registration);
    return true;
}

void RunRegistrations()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterCoreExportFormats();
    // A registration must not call AddRegistration here: push_back may move the vector's storage
    // under this loop.
    for (auto registration : Registrations())
        registration();
}

QString SourceDir()
{
    return QString::fromUtf8(TARNWICK_SOURCE_DIR);
}

bool UnderCI()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

void NoteMissing(const std::string &what)
{
    if (UnderCI())
        ADD_FAILURE() << "missing under CI: " << what;
    else
        std::cout << "[ SKIPPED  ] " << what << std::endl;
}

QByteArray FileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

ProcessResult Run(const QString &program, const QStringList &args, int timeoutMs,
                  const QByteArray &input)
{
    ProcessResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        r.Err = QStringLiteral("cannot start %1: %2").arg(program, p.errorString()).toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    // Ends the child's standard input once the written bytes are out; a child that reads to the
    // end would otherwise wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.Err = QStringLiteral("%1 timed out").arg(program).toUtf8();
        return r;
    }
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

UninstrumentedHostEnvironment::UninstrumentedHostEnvironment()
{
#if defined(__SANITIZE_ADDRESS__)
    QByteArray runtime;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype at = line.indexOf('/');
            if (at >= 0 && line.contains("/libasan.so")) {
                runtime = line.mid(at).trimmed();
                break;
            }
        }
    }
    Set("LD_PRELOAD", runtime);
    Set("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");
#endif
}

UninstrumentedHostEnvironment::~UninstrumentedHostEnvironment()
{
    // Each name may be passed to Set only once per object: a second entry would hold the changed
    // value and be restored last.
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

void UninstrumentedHostEnvironment::Set(const char *name, const QByteArray &value)
{
    std::optional<QByteArray> old;
    // No value means the variable was unset, which the destructor restores with qunsetenv; an
    // empty value is put back as empty.
    if (qEnvironmentVariableIsSet(name))
        old = qgetenv(name);
    m_saved.emplace_back(name, old);
    qputenv(name, value);
}

ProcessResult RunPython(const QString &script, const QStringList &args)
{
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return Run(QStringLiteral("/usr/bin/python3"), all);
}

namespace {

/// Sets or clears the immutable flag of \a path; false when it cannot.
bool ChangeImmutable(const QString &path, bool on)
{
    // Read-only access is enough for the flag calls, and an immutable file could not be opened for
    // writing to clear it again. O_NOFOLLOW refuses a symbolic link rather than flagging its
    // target.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ImmutableFlag::ImmutableFlag(const QString &path) : m_path(path)
{
    m_set = ChangeImmutable(path, true);
}

ImmutableFlag::~ImmutableFlag() { Clear(); }

void ImmutableFlag::Clear()
{
    if (m_set)
        ChangeImmutable(m_path, false);
    m_set = false;
}

} // namespace testsupport
