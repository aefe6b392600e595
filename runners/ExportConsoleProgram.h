#pragma once

// The job of tarnwick_capp: runs one saved export project without the wizard. It loads the
// project named on the command line, applies query parameters given after it, creates and
// connects the source database of the project's connection kind, runs the export engine while
// writing one line per progress event, and ends with the run summary and a result code.
//
// Command line: the project file is the first argument that is not a switch; every later
// argument that starts with "-" is one query parameter "-name=value" or "-query.name=value"
// (names may be in double quotes, the value in single or double quotes; doubled quotes
// inside become single); other words are passed over. Parameters only ever become bound
// values of the query, never SQL text.

#include "runners/BaseConsoleProgram.h"

#include <atomic>
#include <functional>
#include <mutex>

class TCoreDatabase;
class TExportEngine;
class TExportProgressEvent;
class TExportedObjectInfo;
class TProjectInfo;

class TExportConsoleProgram : public TBaseConsoleProgram
{
public:
    explicit TExportConsoleProgram(const QStringList &arguments);
    ~TExportConsoleProgram() override;

    const QString &ProjectFileName() const { return m_projectFileName; }

    /// Called once after the project has loaded, with its number of export objects.
    std::function<void(qint32 objectCount)> OnStartExport;

    /// How long to keep handling progress after an abort (each statement running then is
    /// cancelled) before a worker that still runs is given up.
    int AbortWaitMs = 60000;
    /// A worker did not end within AbortWaitMs after the abort: the engine, project and
    /// database of the run were left to it, and the program must end its process at once
    /// (std::_Exit) instead of returning through the destructors.
    bool WorkersLeftRunning() const { return m_workersLeftRunning; }

    /// The project's relative paths count from the project file's folder (as in the wizard
    /// and the scheduler): its file data source or Access file and the database file a file
    /// data source names, its key file, ExportDir (an empty one is that folder), ExportFile and
    /// the objects' folders. The process's folder is never changed (runs share it). Cleared,
    /// they count from the process's current folder (a host of the automation library that
    /// asks for it).
    bool PathsFromProjectFolder = true;

    /// Asks the run to stop; safe from any thread at any moment. A running engine is aborted at
    /// once; during the run's preparation (project, connection) the abort is kept and the
    /// engine is aborted as soon as it has started. Before and after a run it does nothing.
    void AbortExport();
    /// AbortExport for a signal that asked the process to end (SIGTERM, SIGINT, SIGHUP): the
    /// run ends as aborted (result 3), and a line naming the signal reaches the console and
    /// the log from the program's own thread. Safe from any thread.
    void AbortBySignal(int signalNumber);

    /// Applies one query parameter to every query object of \a project (whose TableName equals
    /// \a queryName without regard to case, when given); a missing parameter is added.
    static void ParseQueryParam(TProjectInfo *project, const QString &queryName,
                                const QString &paramName, const QString &value);
    /// The query parameters of one text (the automation library's form) as the arguments the
    /// console program would get: blanks separate them, a quoted text ('...' or "...", the
    /// quote doubled inside) holds blanks, "--" at the start of an argument begins a comment
    /// to the end of the line. An unclosed quote raises "Invalid parameter ...".
    static QStringList SplitQueryParamText(const QString &text);
    /// A text longer than one character that starts with one of \a quotes and ends with the
    /// same quote loses the outer quotes, and doubled quotes inside become single; any other
    /// text is returned unchanged.
    static QString UnquoteParamText(const QString &text, const QString &quotes);

protected:
    void PrintUsage() override;
    void ParseCommandLine() override;
    ConsoleResultCode Execute() override;
    std::unique_ptr<TBaseOptions> CreateOptions() override;
    QString InputFileName() const override { return m_projectFileName; }

    /// Applies the query arguments, each "-[query.]name=value" (a name in double quotes, a
    /// value in single or double quotes when it holds blanks). Any other argument, an unclosed
    /// quote, a missing value, or a value that does not convert to the parameter's declared
    /// type raises "Invalid parameter ..." naming it (result 1, before anything connects).
    void ApplyQueryParams();
    /// The query parameters come as one text (split by SplitQueryParamText when they are
    /// applied, so that a fault there ends the run like any other) instead of the arguments.
    void SetQueryParamText(const QString &text)
    {
        m_queryText = text;
        m_queryFromText = true;
    }
    /// Writes the line of one progress event.
    virtual void ProgressEvent(const TExportProgressEvent &event);
    /// Writes the run summary (lines separated by CR LF) after an empty line.
    virtual void WriteSummary(const QString &summary);
    void SetProjectFileName(const QString &fileName) { m_projectFileName = fileName; }
    /// The loaded project; nullptr outside the run.
    TProjectInfo *Project() const { return m_project.get(); }
    /// The export object at \a index of the loaded project; nullptr outside the run.
    const TExportedObjectInfo *ExportObject(int index) const;

private:
    ConsoleResultCode RunEngine(TCoreDatabase *database);
    /// Creates the output folder and the missing folders above it; returns those it made,
    /// the deepest first.
    QStringList CreateOutputFolder();
    /// The engine is no longer the target of AbortExport (it is about to be freed).
    void ClearAbortTarget();

    QString m_projectFileName;
    QStringList m_queryArguments;
    QString m_queryText;
    bool m_queryFromText = false;
    std::unique_ptr<TProjectInfo> m_project;
    std::unique_ptr<TExportEngine> m_engine;
    bool m_workersLeftRunning = false;
    std::mutex m_abortLock;
    TExportEngine *m_abortTarget = nullptr;   ///< the started engine; guarded by m_abortLock
    bool m_abortRequested = false;            ///< guarded by m_abortLock
    std::atomic<int> m_signal{0};             ///< the signal that asked the run to end
    bool m_signalReported = false;
    /// Writes the line of a signal that arrived, once.
    void ReportSignal();
};
