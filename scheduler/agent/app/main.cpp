/*
 * Creates the Qt application and hands RunAgentProgram the arguments without the program name.
 */
#include "scheduler/agent/AgentProgram.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return Sched::RunAgentProgram(arguments);
}
