#pragma once

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

/// Adds an area's registration call (its export formats, connection kinds, frames) to those the
/// shared main runs, after the Qt application object exists and before the first test. The
/// test programs' REGISTER lists (tw_test) call it during static initialisation; the core's
/// export formats are always registered.
bool AddRegistration(void (*registration)());
/// Runs the core's registration and every added one, once each, in the order added.
void RunRegistrations();

/// Root of the source tree (for fixtures kept in the repository).
QString SourceDir();

/// Result of a child process run by a test.
struct ProcessResult
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

/// The bytes of a file; "<missing>" when it cannot be read (so a comparison fails visibly).
QByteArray FileContents(const QString &path);

/// Runs a program with arguments (never through a shell) and waits for it.
ProcessResult Run(const QString &program, const QStringList &args, int timeoutMs = 300000,
                  const QByteArray &input = QByteArray());

/// Runs a Python script text with the system interpreter, which has the outside readers
/// (csv, openpyxl, xlrd, dbfread, olefile) installed; args follow the script.
ProcessResult RunPython(const QString &script, const QStringList &args = {});

/// The message of the \a E that \a action raises; "<no exception>" when it raises none.
template <class E = Exception> QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace testsupport
