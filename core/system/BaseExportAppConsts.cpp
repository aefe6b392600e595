#include "core/system/BaseExportAppConsts.h"

namespace {

QString Quoted(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

void TBaseExportAppConsts::BuildConsoleCommandLine(const QString &projectFile, bool useLog,
                                                   QString &commandLine, bool openLog,
                                                   const QString &logFile) const
{
    commandLine = Quoted(projectFile);
    if (useLog)
        commandLine += QLatin1String(" -log=") + Quoted(logFile);
    if (openLog)
        commandLine += QLatin1String(" /O");
}
