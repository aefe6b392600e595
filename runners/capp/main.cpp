// tarnwick_capp: runs one saved export project from the command line. The process exit code
// is the run's result code (0 all exported, 1 error, 2 some objects failed, 3 interrupted or
// usage shown), so scripts and schedulers see failures.

#include "core/system/ZavErozerAppConsts.h"
#include "runners/ExportConsoleProgram.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    RegisterZavErozerAppConsts();
    TExportConsoleProgram program(QCoreApplication::arguments().mid(1));
    return program.Run();
}
