/*
 * Adapts the console export program to a caller that supplies arguments as texts and receives
 * output through function objects. RunProject stores the file names and parameters and then starts
 * the inherited Run, whose output and progress come back through the overrides here. The public
 * fields have to be set before RunProject.
 */
#include "runners/com/TarnwickCOMProgram.h"

#include "writers/BaseExportEngine.h"
#include "core/engine/ExportClasses.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"

#include <QDir>
#include <QFileInfo>

TTarnwickCOMProgram::TTarnwickCOMProgram() : TExportConsoleProgram(QStringList())
{
    ConsoleMode = false;
}

TTarnwickCOMProgram::~TTarnwickCOMProgram() = default;

ConsoleResultCode TTarnwickCOMProgram::RunProject(const QString &projectFile,
                                                  const QString &logFile,
                                                  const QString &queryParams)
{
    SetProjectFileName(projectFile);
    // An empty name is excluded because joining it to the folder would turn "no log" into a path.
    // Example: project /data/p.xml with log logs/run.txt gives /data/logs/run.txt; an absolute log
    // name stays as it is.
    const bool relative = !logFile.isEmpty() && QFileInfo(logFile).isRelative();
    SetLogFileName(PathsFromProjectFolder && relative
                       ? QFileInfo(projectFile).absoluteDir().filePath(logFile)
                       : logFile);
    SetQueryParamText(queryParams);
    return Run();
}

std::unique_ptr<TBaseOptions> TTarnwickCOMProgram::CreateOptions()
{
    // ProgramFolder is read at this moment, so a later change does not reach these options.
    auto options = std::make_unique<TExportOptions>();
    options->SetProgramFolder(ProgramFolder);
    return options;
}

// ---- Output ----

void TTarnwickCOMProgram::WriteLn(const QString &line)
{
    if (OnWriteMsg)
        OnWriteMsg(line);
}

void TTarnwickCOMProgram::Write(const QString &text)
{
    // Text without a line end arrives through the same handler as a full line, and the receiver
    // cannot tell them apart.
    if (OnWriteMsg)
        OnWriteMsg(text);
}

void TTarnwickCOMProgram::WriteSummary(const QString &summary)
{
    // One event for the whole summary; the log gets the same bytes as the console program's.
    WriteMsg(QStringLiteral("\r\n") + summary);
}

void TTarnwickCOMProgram::ProgressEvent(const TExportProgressEvent &event)
{
    // The base class goes first so that the step's text reaches OnWriteMsg before the object
    // event.
    TExportConsoleProgram::ProgressEvent(event);
    const TExportedObjectInfo *object = ExportObject(event.ObjectIndex());
    if (!object)
        return;
    switch (event.State()) {
    case epsPreparing:
        if (OnStartObject)
            OnStartObject(object->TableName);
        break;
    // All three endings raise the same event, which carries only the name; the outcome is visible
    // in the text sent before it.
    case epsFailed:
    case epsCompleted:
    case epsAborted:
        if (OnFinishObject)
            OnFinishObject(object->TableName);
        break;
    default:
        break;
    }
}
