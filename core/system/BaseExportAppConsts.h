#pragma once

#include "core/system/BaseAppConsts.h"

/// Descriptor base of the export programs: builds the console arguments of a project.
class TBaseExportAppConsts : public TBaseAppConsts
{
public:
    /// BuildConsoleArguments as one text a POSIX shell splits back into those arguments:
    /// the project file in double quotes; with a log " -log=" and the log file in double
    /// quotes; " /O". Inside the quotes \, ", $ and ` get a backslash.
    void BuildConsoleCommandLine(const QString &projectFile, bool useLog, QString &commandLine,
                                 bool openLog, const QString &logFile) const override;
    QStringList BuildConsoleArguments(const QString &projectFile, bool useLog, bool openLog,
                                      const QString &logFile) const override;
};
