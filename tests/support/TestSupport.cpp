#include "tests/support/TestSupport.h"

#include "core/writers/CoreExportFormats.h"

#include <QFile>
#include <QProcess>

#include <vector>

namespace testsupport {

namespace {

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
    for (auto registration : Registrations())
        registration();
}

QString SourceDir()
{
    return QString::fromUtf8(TARNWICK_SOURCE_DIR);
}

QByteArray FileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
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

ProcessResult RunPython(const QString &script, const QStringList &args)
{
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return Run(QStringLiteral("/usr/bin/python3"), all);
}

} // namespace testsupport
