/*
 * Runs the launcher as a console program; the exit code is what RunTrellic returns.
 */
#include "scheduler/launcher/TrellicProgram.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream err(stderr);
    return Sched::RunTrellic(arguments, err);
}
