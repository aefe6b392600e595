#pragma once

#include "core/system/BaseAppConsts.h"

/// Descriptor base of the export programs: builds the console command line of a project.
class TBaseExportAppConsts : public TBaseAppConsts
{
public:
    /// The quoted project file (inner quotes doubled); with a log: " -log=" and the quoted
    /// log file; when the log is opened on completion: " /O".
    void BuildConsoleCommandLine(const QString &projectFile, bool useLog, QString &commandLine,
                                 bool openLog, const QString &logFile) const override;
};
