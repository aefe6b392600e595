/*
 * Hands the command line, without the program name, to RunServiceProgram and returns its result.
 */
#include "scheduler/service/ServiceProgram.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return Sched::RunServiceProgram(arguments);
}
