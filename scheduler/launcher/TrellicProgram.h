#pragma once

// The launcher Trellic: hands one project to the desktop agent's new-task editor.
//
//   Trellic <ProductID> <Project File>
//
// ProductID is the decimal product number of the program that made the project (4 the export
// program); the project path is made absolute against the working folder, since the agent runs
// elsewhere. Trellic calls NewTaskDialog on the agent that owns its bus name, or on one the bus
// starts for the call ("NvAgent --automation"), and waits without a time-out until the user has
// closed the editor.
//
// A console program without windows: every text goes to stderr (the wizard shows it when the
// exit code is not 0). Exit codes:
//   0  the user closed the editor: the task was added, or the user cancelled it;
//   1  wrong argument count or product number;
//   2  the agent could not be reached, or NewTaskDialog failed.

#include <QStringList>

class QTextStream;

namespace Sched {

enum TTrellicExitCode { tecDone = 0, tecUsage = 1, tecAgentFailed = 2 };

/// Runs the launcher on \a arguments (without the program's own name); texts go to \a err.
/// The application object must exist. Never throws.
int RunTrellic(const QStringList &arguments, QTextStream &err);

} // namespace Sched
