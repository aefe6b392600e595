// tarnwick_capp: runs one saved export project from the command line. The process exit code
// is the run's result code (0 all exported, 1 error, 2 some objects failed, 3 interrupted or
// usage shown), so scripts and schedulers see failures.

#include "core/system/ZavErozerAppConsts.h"
#include "runners/ExportConsoleProgram.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // A reader that goes away (tarnwick_capp p.xml | head -1) is an output error of the run
    // (result 1, the message in the log), not a signal that kills the process mid-export.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    RegisterZavErozerAppConsts();
    TExportConsoleProgram program(QCoreApplication::arguments().mid(1));
    const int result = program.Run();
    if (program.WorkersLeftRunning()) {
        // The summary and the log are written; a worker stuck in a driver must not hold the
        // process (its objects are freed by nobody, so nothing may run their destructors).
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
