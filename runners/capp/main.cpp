// tarnwick_capp: runs one saved export project from the command line. The process exit code
// is the run's result code (0 all exported, 1 error, 2 some objects failed, 3 interrupted or
// usage shown), so scripts and schedulers see failures.

#include "core/system/ZavErozerAppConsts.h"
#include "runners/ExportConsoleProgram.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex s_programLock;
TExportConsoleProgram *s_program = nullptr;   ///< guarded by s_programLock
int s_pendingSignal = 0;                      ///< came before the program; s_programLock

/// The signals that ask the process to end (a time-out, a supervisor, Ctrl+C, a closed
/// terminal) abort the run like an abort request: the objects end aborted, their working
/// files go, and the result is 3. They are taken by one thread with sigwait, so the abort runs
/// as ordinary code; a second such signal ends the process at once.
void WatchEndSignals(sigset_t waited)
{
    bool asked = false;
    for (;;) {
        int number = 0;
        if (sigwait(&waited, &number) != 0)
            continue;
        if (asked)
            std::_Exit(128 + number);
        asked = true;
        std::lock_guard<std::mutex> guard(s_programLock);
        if (s_program)
            s_program->AbortBySignal(number);
        else
            s_pendingSignal = number;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that goes away (tarnwick_capp p.xml | head -1) is an output error of the run
    // (result 1, the message in the log), not a signal that kills the process mid-export; a
    // file past the size limit (ulimit -f) is a write error of its object the same way.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Blocked before any other thread exists, so that every thread inherits the mask and only
    // the watcher receives them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endSignals, number);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::thread(WatchEndSignals, endSignals).detach();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    RegisterZavErozerAppConsts();
    TExportConsoleProgram program(QCoreApplication::arguments().mid(1));
    {
        std::lock_guard<std::mutex> guard(s_programLock);
        s_program = &program;
        if (s_pendingSignal != 0)
            program.AbortBySignal(s_pendingSignal);
    }
    const int result = program.Run();
    {
        std::lock_guard<std::mutex> guard(s_programLock);
        s_program = nullptr;
    }
    if (program.WorkersLeftRunning()) {
        // The summary and the log are written; a worker stuck in a driver must not hold the
        // process (its objects are freed by nobody, so nothing may run their destructors).
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
