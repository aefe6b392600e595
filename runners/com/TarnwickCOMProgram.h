#pragma once

// The export console program run for the automation library: no console, no switches, no
// pause and no log viewer. Every line goes to OnWriteMsg instead of standard output (and to the
// log file, when one is named); the object events go to OnStartObject and OnFinishObject.
// The query parameters come as one text, split into arguments (blanks separate them, quotes
// hold blanks, "--" starts a comment) and then read by the console program's own grammar.
//
// Threads: the run and its events on the caller's thread; AbortExport (inherited) from any.
// Failures: raised by the handlers as well as by the run end the run (result 1).

#include "runners/ExportConsoleProgram.h"

#include <functional>

class TTarnwickCOMProgram : public TExportConsoleProgram
{
public:
    TTarnwickCOMProgram();
    ~TTarnwickCOMProgram() override;

    std::function<void(const QString &line)> OnWriteMsg;
    std::function<void(const QString &objectName)> OnFinishObject;
    std::function<void(const QString &objectName)> OnStartObject;

    /// The folder whose "config.xml" is read first (the programs' own folder).
    QString ProgramFolder;

    /// Runs \a projectFile once with the log file \a logFile (none when empty; created anew)
    /// and the query parameters \a queryParams; returns the result code. The result message
    /// is read from the object afterwards.
    ConsoleResultCode RunProject(const QString &projectFile, const QString &logFile,
                                 const QString &queryParams);

protected:
    void PrintUsage() override {}
    void ParseCommandLine() override {}
    void WriteLn(const QString &line) override;
    void Write(const QString &text) override;
    std::unique_ptr<TBaseOptions> CreateOptions() override;
    void ProgressEvent(const TExportProgressEvent &event) override;
    void WriteSummary(const QString &summary) override;
};
