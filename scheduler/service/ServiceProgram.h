#pragma once

// The program NvService: one per user (a user unit on the user's session bus, never a system
// service), three ways to run:
//   no argument        service mode, as the systemd user unit "NorvalisScheduler.service"
//                      (Type=dbus): the program starts its own engine;
//   exactly "-c"       console mode: the same, every log line also on stdout;
//   "--automation"     started by the bus on a client's call (the activation file): the
//                      engine starts when a client calls Start, and the program ends when no
//                      client that called Start is left, no task runs and no enabled task has
//                      a start ahead (a task a client added runs without the client).
// The bus property StartMode tells the clients which of the three it is.
// Anything else counts as no argument (as "-C" or "-c" with a second argument do).
//
// One instance per task database: an exclusive lock on "SchedulerDB.sqlite.lock" beside it
// for the process's life, and the bus name without queueing. A failed start logs
// "Scheduler: Start failed: %s.", writes the reason on stderr and returns 1. SIGTERM, SIGINT
// and SIGHUP stop the engine (running tasks are aborted and recorded) and return 0.

#include <QStringList>

namespace Sched {

enum class TServiceMode { Service, Console, Automation };

TServiceMode ServiceModeOf(const QStringList &arguments);

/// Runs the program; the application object must exist. Returns the exit code.
int RunServiceProgram(const QStringList &arguments);

} // namespace Sched
