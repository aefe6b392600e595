#pragma once

// The sibling programs the wizard starts: the console program (desktop shortcuts) and the
// scheduler's launcher Trellic (scheduling a project). Each is looked for beside the running
// program (an installation), then at the path the build recorded for it (a build tree).

#include "core/system/CoreExceptions.h"

#include <QStringList>

#include <functional>

class QObject;
class QProcess;

TW_DECLARE_EXCEPTION(ESiblingProgramError, Exception)

/// The path of sibling program \a name ("tarnwick_capp", "Trellic"). Raises
/// ESiblingProgramError naming the program and both places when neither holds it.
QString FindSiblingProgram(const QString &name);
/// Replaces where \a name is found (an empty \a path restores the lookup); for tests and
/// packagers.
void SetSiblingProgramPath(const QString &name, const QString &path);

/// Hands \a projectFile to the scheduler: starts Trellic with the product number and the
/// project file (exactly these two arguments; nothing elevated). Returns once it has
/// started; it then runs on its own while the caller goes on. When it ends with a non-zero
/// exit code, \a onFailure gets its error output (or a text naming the code). Raises
/// ESiblingProgramError when it is missing or cannot start.
QProcess *StartTaskScheduling(int productId, const QString &projectFile, QObject *parent,
                              std::function<void(const QString &)> onFailure);
