/*
 * Runs one export in stages, and failures at any stage leave through the same clean-up.
 * ParseCommandLine splits the arguments; Execute then loads the project, resolves its paths,
 * applies the parameters, connects, makes the output folder and hands over to RunEngine. Workers
 * put their events in a local queue, which the running thread empties into ProgressEvent, so lines
 * are written from one thread only. The abort target and the abort request are shared with other
 * threads under m_abortLock, and a signal number travels through an atomic until ReportSignal
 * writes it.
 */
#include "runners/ExportConsoleProgram.h"

#include "connections/SourceDatabaseRegistry.h"
#include "connections/SourceDatabases.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/storage/BaseOptions.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/writers/ExternalToolFace.h"
#include "core/writers/WriterRegistry.h"
#include "writers/BaseExportEngine.h"
#include "writers/ExportFormats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace {

QString ProductFullName()
{
    // The product name appears in the usage text and in the broken-project message, so a fallback
    // is given for when no application constants are available.
    TAppConstsClass consts = GetAppConsts();
    return consts ? consts->GetFullName() : QStringLiteral("Tarnwick");
}

// Being noreturn, it lets callers go straight on after a failed check without a return of their
// own. The optional reason follows the message after a colon.
[[noreturn]] void RaiseInvalidParam(const QString &argument, const QString &why = QString())
{
    QString text = FormatNamedText(QStringLiteral("sInvalidCommandLineParam"),
                                   QStringLiteral("Invalid parameter %s"), {argument});
    if (!why.isEmpty())
        text += QStringLiteral(": ") + why;
    throw Exception(text);
}

/// The end of the quoted text that starts at \a from (a quote character), just after its
/// closing quote; a doubled quote inside does not close it. -1 when it is never closed.
qsizetype QuotedEnd(const QString &text, qsizetype from)
{
    const QChar quote = text[from];
    // For 'a''b' started at 0, the pair at 2 and 3 is skipped as one step, and the quote at 5 ends
    // the text, so the result is 6, one past it.
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        if (text[i] != quote)
            continue;
        if (i + 1 < text.size() && text[i + 1] == quote)
            ++i;
        else
            return i + 1;
    }
    return -1;
}

/// The end of the name that starts at \a from (before '.' or '='); a name in double quotes
/// runs to its closing quote. Raises for a name whose quote is never closed.
qsizetype NameEnd(const QString &argument, qsizetype from)
{
    // Quoting is what lets a name hold the separators: in -"a.b".p=1 the scan from 1 jumps to 6,
    // the dot after the closing quote, and the dot inside is not seen as a separator.
    if (from < argument.size() && argument[from] == u'"') {
        const qsizetype end = QuotedEnd(argument, from);
        if (end < 0)
            RaiseInvalidParam(argument, QStringLiteral("a quote is not closed"));
        return end;
    }
    qsizetype i = from;
    while (i < argument.size() && argument[i] != u'.' && argument[i] != u'=')
        ++i;
    return i;
}

// Names accept double quotes only, while values accept either kind, so a single quote around a
// name stays part of the name.
const QString NameQuotes = QStringLiteral("\"");
const QString ValueQuotes = QStringLiteral("\"'");

} // namespace

// Formats and source databases are registered here, before Execute can load a project that refers
// to them and before RunEngine walks the format list.
TExportConsoleProgram::TExportConsoleProgram(const QStringList &arguments)
    : TBaseConsoleProgram(arguments)
{
    RegisterAllExportFormats();
    RegisterAllSourceDatabases();
}

// Defined here because the header only forward-declares the project and engine types, and
// unique_ptr needs the complete types to delete them.
TExportConsoleProgram::~TExportConsoleProgram() = default;

QString TExportConsoleProgram::UnquoteParamText(const QString &text, const QString &quotes)
{
    // The length test keeps a lone quote character from counting as both its opening and closing
    // quote. Two quotes with nothing between them give an empty text, and 'it''s' gives it's.
    if (text.size() < 2 || !quotes.contains(text.front()) || text.back() != text.front())
        return text;
    const QString quote(text.front());
    return text.mid(1, text.size() - 2).replace(quote + quote, quote);
}

// RunEngine later reads the programs of the dump utilities from the properties of this object.
std::unique_ptr<TBaseOptions> TExportConsoleProgram::CreateOptions()
{
    return std::make_unique<TExportOptions>();
}

void TExportConsoleProgram::ParseCommandLine()
{
    // The base class reads the switches first. Both members are then cleared, so that parsing
    // again does not add to the arguments of an earlier run.
    TBaseConsoleProgram::ParseCommandLine();
    m_projectFileName.clear();
    m_queryArguments.clear();
    for (const QString &argument : Arguments()) {
        // Switches may stand anywhere, even before the project file, because they are passed over
        // before positions are counted. With /P a.prj -id=5 the project is a.prj and -id=5 is the
        // only query argument.
        if (IsSwitch(argument))
            continue;
        if (m_projectFileName.isEmpty() && m_queryArguments.isEmpty())
            m_projectFileName = argument;
        else
            m_queryArguments << argument;
    }
}

void TExportConsoleProgram::PrintUsage()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString usage = QStringLiteral(
        "Usage:\r\n"
        "%s projectfile [-[queryname.]param=value ...]\r\n"
        "  [-log=logfile [/A] [/O]] [/P]\r\n"
        "\r\n"
        "  queryname   - name of query with input parameters\r\n"
        "  param       - name of input parameter\r\n"
        "  value       - value of input parameter\r\n"
        "  projectfile - %s Project File\r\n"
        "  logfile     - log file name\r\n"
        "  /A          - append to the log file (created when missing)\r\n"
        "  /O          - open log file on completion\r\n"
        "  /P          - pause on completion");
    // The two values fill the %s places in order: the program name in the second line, then the
    // product name. A translated text has to keep that order.
    const QString text = FormatNamedText(QStringLiteral("sUsage"), usage,
                                         {program.isEmpty() ? QStringLiteral("tarnwick_capp")
                                                            : program,
                                          ProductFullName()});
    // WriteLn takes one line at a time, so the text is cut at its CR LF pairs.
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        WriteLn(line);
}

// ---- Query parameters ----

QStringList TExportConsoleProgram::SplitQueryParamText(const QString &text)
{
    QStringList arguments;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Every character up to code 32 separates arguments, so tabs and line ends count as blanks
        // as well as spaces.
        if (text[i].unicode() <= 32) {
            ++i;
            continue;
        }
        // Tested only where an argument would start, so the dashes in -a=1--x stay in the value.
        // The line feed is left for the blank test above to skip.
        if (text[i] == u'-' && i + 1 < n && text[i + 1] == u'-') {   // a comment to the line end
            while (i < n && text[i] != u'\n')
                ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && text[i].unicode() > 32) {
            // A quote anywhere in an argument opens a quoted stretch that is jumped over whole, so
            // -a='x y' stays one argument. An apostrophe in a plain value also opens one: it's has
            // to be written as 'it''s'. The quotes are kept here and removed later by
            // ApplyQueryParams.
            if (text[i] == u'\'' || text[i] == u'"') {
                const qsizetype end = QuotedEnd(text, i);
                if (end < 0)
                    RaiseInvalidParam(text.mid(start), QStringLiteral("a quote is not closed"));
                i = end;
            } else {
                ++i;
            }
        }
        arguments << text.mid(start, i - start);
    }
    return arguments;
}

void TExportConsoleProgram::ApplyQueryParams()
{
    // One source or the other is used, never both: once a parameter text has been set, the command
    // line's query arguments are ignored.
    const QStringList arguments =
        m_queryFromText ? SplitQueryParamText(m_queryText) : m_queryArguments;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-')))
            RaiseInvalidParam(argument, QStringLiteral("a parameter is -[query.]name=value"));
        // Position 1 is just after the dash. For -q.p=1 the first name ends at 2, on the dot, so q
        // turns out to be the query; the second runs from 3 to 4, and the value starts at 5.
        // Without a dot the first name is the parameter itself.
        const qsizetype firstEnd = NameEnd(argument, 1);
        QString queryName;
        QString paramName = argument.mid(1, firstEnd - 1);
        qsizetype eq = firstEnd;
        if (firstEnd < argument.size() && argument[firstEnd] == u'.') {
            const qsizetype secondEnd = NameEnd(argument, firstEnd + 1);
            queryName = paramName;
            paramName = argument.mid(firstEnd + 1, secondEnd - firstEnd - 1);
            eq = secondEnd;
            if (queryName.isEmpty())
                RaiseInvalidParam(argument);
        }
        // After a quoted name the scan stops at the closing quote whatever follows, so the equals
        // sign has to be checked for here and not assumed.
        if (paramName.isEmpty() || eq >= argument.size() || argument[eq] != u'=')
            RaiseInvalidParam(argument);
        const QString value = argument.mid(eq + 1);
        // Checked before the quotes are removed: -p= is refused, while -p='' passes and sets an
        // empty value.
        if (value.isEmpty())
            RaiseInvalidParam(argument, QStringLiteral("no value"));
        // A quoted value is one quoted text, closed at the end of the argument.
        if (ValueQuotes.contains(value.front()) && QuotedEnd(value, 0) != value.size())
            RaiseInvalidParam(argument, QuotedEnd(value, 0) < 0
                                            ? QStringLiteral("a quote is not closed")
                                            : QStringLiteral("text after the quoted value"));
        ParseQueryParam(m_project.get(), UnquoteParamText(queryName, NameQuotes),
                        UnquoteParamText(paramName, NameQuotes),
                        UnquoteParamText(value, ValueQuotes));
    }
}

void TExportConsoleProgram::ParseQueryParam(TProjectInfo *project, const QString &queryName,
                                            const QString &paramName, const QString &value)
{
    // Without a query name the value goes to all query objects of the project, so two queries that
    // share a parameter name both receive it. Objects that are not queries are passed over.
    const TExportObjectList *objects = project->ExportTables();
    for (int i = 0; i < objects->Count(); ++i) {
        TExportedObjectInfo *object = objects->GetItem(i);
        if (object->ObjType != eotQuery)
            continue;
        if (!queryName.isEmpty()
            && QString::compare(object->TableName, queryName, Qt::CaseInsensitive) != 0)
            continue;
        TQueryParameter *param = object->QueryParams()->FindParam(paramName);
        if (!param) {
            param = object->QueryParams()->Add();
            param->Name = paramName;
        }
        // The value is stored first because the check reads it from the parameter. A value that
        // fails ends the run through the exception.
        param->Value = value;
        // A value is checked against the type the project declares for it, so that it never
        // reaches the server as something else (a cut number, a default for a bad date).
        try {
            CheckQueryParameterValue(param);
        } catch (const Exception &e) {
            // The three texts go to one arg call, which replaces all places in a single pass, so a
            // value that itself contains %1 is shown as typed.
            RaiseInvalidParam(QStringLiteral("-%1%2=%3")
                                  .arg(queryName.isEmpty() ? QString() : queryName + u'.',
                                       paramName, value),
                              e.Message());
        }
    }
}

// ---- The run ----

QStringList TExportConsoleProgram::CreateOutputFolder()
{
    // A single export file decides the folder by its own path; otherwise ExportDir is used. An
    // empty result means there is nothing to create.
    const QString folder = m_project->UsesSingleExportFile()
                               ? QFileInfo(m_project->ExportFile).path()
                               : m_project->ExportDir;
    QStringList made;
    if (folder.isEmpty())
        return made;
    // Walks upwards and notes what is missing before anything is created, since afterwards new and
    // old folders look alike. If /a exists and /a/b/c is wanted, the list is /a/b/c, /a/b, the
    // order in which they can be removed again. The test inside stops at a root, whose parent is
    // itself.
    for (QString missing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !QFileInfo::exists(missing); missing = QFileInfo(missing).path()) {
        made << missing;
        if (QFileInfo(missing).path() == missing)
            break;
    }
    std::error_code error;
    // The error_code form does not throw a filesystem error, so the failure can be raised as the
    // program's own exception with the folder named.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        throw EConsoleError(QStringLiteral("Can't create the output folder '%1'. %2")
                                .arg(folder, QString::fromLocal8Bit(error.message())));
    return made;
}

ConsoleResultCode TExportConsoleProgram::Execute()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    WriteMsg(QString());
    WriteMsg(FormatNamedText(QStringLiteral("sExportStarted"),
                             QStringLiteral("%s: Export started"),
                             {locale.toString(now.date(), QLocale::ShortFormat)
                              + QLatin1Char(' ')
                              + now.time().toString(QStringLiteral("HH:mm:ss"))}));

    // Its destructor runs on every way out of Execute, by return or exception, which is why it is
    // declared before the first step that can fail. It frees the engine, then the database, then
    // the project, because the engine uses the other two.
    struct TCleanUp
    {
        TExportConsoleProgram *Program;
        std::unique_ptr<TCoreDatabase> Database;
        QStringList MadeFolders;   ///< the deepest first
        ~TCleanUp()
        {
            // Comes first, so that an AbortExport from another thread can no longer reach the
            // engine that is about to be freed.
            Program->ClearAbortTarget();
            if (Program->m_workersLeftRunning) {
                // A worker stuck in a driver past every bound still uses the engine, the
                // project and the source database: they are left to the process's end
                // (see WorkersLeftRunning) instead of a wait without end.
                (void)Program->m_engine.release();
                (void)Database.release();
                (void)Program->m_project.release();
                return;
            }
            Program->m_engine.reset();
            if (Database) {
                // An exception leaving a destructor would end the process, so a failed disconnect
                // is swallowed and the result of the run stands.
                try {
                    if (Database->GetConnected())
                        Database->Disconnect();
                } catch (...) {
                }
                Database.reset();
            }
            Program->m_project.reset();
            // A folder this run made and left empty goes: a run that wrote nothing leaves no
            // trace. rmdir takes only empty folders.
            for (const QString &folder : MadeFolders)
                if (::rmdir(QFile::encodeName(folder).constData()) != 0)
                    break;
        }
    } cleanUp{this, nullptr, {}};

    // (Opening a file of no name would also make Qt print a warning of its own.)
    if (m_projectFileName.isEmpty())
        RaiseConsoleError(QStringLiteral("No project file is named."));
    m_project = std::make_unique<TProjectInfo>();
    WriteMsg(FormatNamedText(QStringLiteral("sLoadingProject"),
                             QStringLiteral("Loading project '%s'..."), {m_projectFileName}));
    // An abort reaches a load that is still reading (a slow or large file).
    m_project->AbortCheck = [this] {
        std::lock_guard<std::mutex> guard(m_abortLock);
        return m_abortRequested;
    };
    // EAbort is caught here so that a stop during loading gives crcInterrupted; other exceptions
    // pass on and end the run as errors.
    try {
        m_project->LoadFromFile(m_projectFileName);
    } catch (const EAbort &) {
        const QString text = QStringLiteral("The run was stopped while the project was loading.");
        WriteMsg(text);
        SetResultMessage(text);
        return crcInterrupted;
    }
    // Loading is over. From here an abort is kept in m_abortRequested until RunEngine has an
    // engine to pass it to.
    m_project->AbortCheck = nullptr;
    if (!m_project->IsValid())
        RaiseConsoleError(FormatNamedText(
            QStringLiteral("sBrokenProject"),
            QStringLiteral("Can't load the \"%s\" file.\r\nIt's broken or isn't a correct %s "
                           "Project File."),
            {m_projectFileName, ProductFullName()}) + QStringLiteral("\r\n")
            + m_project->ProblemText());
    WriteMsg(GetNamedText(QStringLiteral("sOK"), QStringLiteral("OK")));
    if (OnStartExport)
        OnStartExport(m_project->ExportTables()->Count());

    const QString projectFolder =
        PathsFromProjectFolder ? QFileInfo(m_projectFileName).absolutePath() : QString();
    // The order matters: paths are resolved before the database and the output folder use them,
    // and parameters are checked before connecting, so a bad value costs no connection.
    ResolveProjectPaths(*m_project, projectFolder);
    ApplyQueryParams();
    cleanUp.Database = CreateSourceDatabaseIn(*m_project->DatabaseConnection(), projectFolder);
    TCoreDatabase *database = cleanUp.Database.get();

    WriteMsg(GetNamedText(QStringLiteral("sConnectingToSourceDB"),
                          QStringLiteral("Connecting to the source database...")));
    if (!database->Connect())
        RaiseConsoleError(GetNamedText(QStringLiteral("sConnectionAborted"),
                                       QStringLiteral("Connection aborted!")));
    database->Tables().RefreshList();
    database->Views().RefreshList();
    WriteMsg(GetNamedText(QStringLiteral("sOK"), QStringLiteral("OK")));

    // Made only after the connection has succeeded, so a failed connection creates no folders. The
    // list goes to the clean-up, which removes those left empty.
    cleanUp.MadeFolders = CreateOutputFolder();
    return RunEngine(database);
}

ConsoleResultCode TExportConsoleProgram::RunEngine(TCoreDatabase *database)
{
    m_engine = std::make_unique<TExportEngine>();
    // The engine only borrows the database; the clean-up object in Execute owns it and outlives
    // this call.
    m_engine->Database = database;
    // The dump utilities run as the local program options name them, never as a project says.
    for (const TExportFormatInfo *format : ExportFormats()) {
        if (format->Tool && !format->Tool->PathSetting.isEmpty() && Options())
            m_engine->SetToolProgram(
                format->Tool->ProgramName,
                Options()->property(format->Tool->PathSetting.constData()).toString());
    }
    QElapsedTimer elapsed;
    elapsed.start();
    bool timedOut = false;

    // The events are taken from a queue of our own rather than through Qt's event delivery,
    // which needs a QCoreApplication (the automation library may run in a host without one).
    TExportProgressQueue queue;
    // Runs on this thread only. The signal is reported first, so its line stands above the lines
    // of the workers it stopped.
    auto pump = [&] {
        ReportSignal();
        for (const auto &event : queue.TakeAll())
            ProgressEvent(*event);
    };
    // Set before Start so that the first events of the workers already have a place to go.
    m_engine->SetProgressQueue(&queue);
    try {
        m_engine->Start(m_project.get());
        {
            // Publishing the engine and looking at the earlier request under one lock loses no
            // abort: a request made before this point is acted on here, and a later one finds the
            // target set.
            std::lock_guard<std::mutex> guard(m_abortLock);
            m_abortTarget = m_engine.get();
            if (m_abortRequested)
                m_engine->Abort();
        }
        while (m_engine->IsRunning()) {
            if (m_engine->IsTimedOut()) {
                m_engine->Abort();
                timedOut = true;
                break;
            }
            pump();
            // Wakes as soon as the last worker ends: a fixed sleep here would add up to its
            // length to every run.
            m_engine->WaitFor(100);
        }
        // After an abort the workers end their current record first: keep writing their
        // lines until they have ended, so the final lines and counts are complete.
        QElapsedTimer waiting;
        waiting.start();
        // After a normal end the engine no longer runs and this loop is passed over. After a
        // time-out it goes on for at most about AbortWaitMs.
        while (m_engine->IsRunning() && waiting.elapsed() < AbortWaitMs) {
            pump();
            m_engine->WaitFor(50);
        }
        // Takes the events queued between the last round and the end of the workers.
        pump();
        // Decides what the clean-up does: when true, the engine, database and project are left
        // alone and not freed.
        m_workersLeftRunning = m_engine->IsRunning();
    } catch (...) {
        // The queue is a local that dies as this exception leaves, so it is detached from the
        // engine first. The wait then tells the clean-up whether the engine may be freed.
        m_engine->Abort();
        m_engine->SetProgressQueue(nullptr);
        m_workersLeftRunning = !m_engine->WaitFor(AbortWaitMs);
        throw;
    }
    m_engine->SetProgressQueue(nullptr);
    pump();

    const TExportRunCounts counts = m_engine->RunCounts();
    // Workers stop on the time-out by themselves too, and may all have ended before this loop
    // looked at the clock: an incomplete run past its time-out was stopped by it, not failed.
    if (!timedOut && !counts.ExternalTool && counts.ObjectsCompleted != counts.ObjectCount
        && m_engine->IsTimedOut())
        timedOut = true;
    const QString summary = GetExportSummaryText(counts, timedOut, elapsed.elapsed());
    SetResultMessage(summary);
    WriteSummary(summary);

    // Interruption is tested first, so a stopped run is not reported as failed because its counts
    // are incomplete or its utility ended with an error.
    if (counts.Interrupted || timedOut)
        return crcInterrupted;
    // A dump utility is judged by its exit code and error text, not by object counts, so it never
    // gives crcSomeFailed.
    if (counts.ExternalTool)
        return counts.ExitCode == 0 && counts.ToolError.isEmpty() ? crcSuccess : crcError;
    // With 3 of 5 objects completed the result is crcSomeFailed; a project without objects counts
    // as success.
    return counts.ObjectsCompleted == counts.ObjectCount ? crcSuccess : crcSomeFailed;
}

void TExportConsoleProgram::WriteSummary(const QString &summary)
{
    WriteMsg(QString());
    // Each line goes through WriteMsg separately, so the log gets its own line end for each.
    for (const QString &line : summary.split(QStringLiteral("\r\n")))
        WriteMsg(line);
}

void TExportConsoleProgram::AbortExport()
{
    std::lock_guard<std::mutex> guard(m_abortLock);
    // The request is recorded even when no engine is there yet; RunEngine looks at it right after
    // Start.
    m_abortRequested = true;
    if (m_abortTarget)
        m_abortTarget->Abort();
}

void TExportConsoleProgram::AbortBySignal(int signalNumber)
{
    int none = 0;
    // Only the first signal is kept: if 15 arrives and then 2, the exchange fails the second time
    // and 15 is reported. It is stored before the abort, so the number is already there when the
    // run reacts.
    m_signal.compare_exchange_strong(none, signalNumber);
    AbortExport();
}

void TExportConsoleProgram::ReportSignal()
{
    const int number = m_signal.load();
    if (number == 0 || m_signalReported)
        return;
    m_signalReported = true;
    // Gives the short name, TERM for 15, which makes SIGTERM in the message. For a number without
    // a name it returns null and the number itself is shown.
    const char *name = sigabbrev_np(number);
    WriteMsg(QStringLiteral("The run was stopped by the signal SIG%1.")
                 .arg(name ? QLatin1String(name) : QLatin1String(QByteArray::number(number))));
}

void TExportConsoleProgram::ClearAbortTarget()
{
    // Clearing the request along with the target keeps an abort of this run from stopping the next
    // one.
    std::lock_guard<std::mutex> guard(m_abortLock);
    m_abortTarget = nullptr;
    m_abortRequested = false;
}

const TExportedObjectInfo *TExportConsoleProgram::ExportObject(int index) const
{
    // The project exists only during a run and the index comes from an event, so both are checked;
    // callers have to handle nullptr.
    if (!m_project || index < 0 || index >= m_project->ExportTables()->Count())
        return nullptr;
    return m_project->ExportTables()->GetItem(index);
}

void TExportConsoleProgram::ProgressEvent(const TExportProgressEvent &event)
{
    const int state = event.State();
    if (state == epsToolOutput || state == epsToolError) {
        // The dump utility's own lines, as it printed them.
        QStringList lines = event.Text.split(QLatin1Char('\n'));
        // Output that ends in a line end leaves an empty last piece after the split, which would
        // print as a blank line. From a, CR LF, b, CR LF only a and b are written; blank lines in
        // the middle stay.
        while (!lines.isEmpty() && TrimRightBlanks(lines.last()).isEmpty())
            lines.removeLast();
        for (const QString &line : lines)
            WriteMsg(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line);
        return;
    }
    const TExportedObjectInfo *object = ExportObject(event.ObjectIndex());
    // The remaining states are written with the object's name in front, so an event that matches
    // no object writes nothing.
    if (!object)
        return;
    const QString prefix = object->TableName + QStringLiteral(": ");
    switch (state) {
    case epsPreparing:
    case epsOpening:
    case epsExporting:
    case epsAborted:
        WriteMsg(prefix + GetProgressStateText(state));
        break;
    case epsFailed:
        WriteMsg(prefix + GetProgressStateText(state) + QStringLiteral(". ") + event.Text);
        break;
    case epsWarning:
        WriteMsg(prefix + FormatNamedText(QStringLiteral("sObjectWarningFmt"),
                                          QStringLiteral("Warning: %s"), {event.Text}));
        break;
    case epsCompleted:
        WriteMsg(prefix
                 + FormatNamedText(QStringLiteral("sCompletedFmt"),
                                   QStringLiteral("Completed. %d record(s) exported."),
                                   {event.Value})
                 + (event.Text.isEmpty() ? QString() : QLatin1Char(' ') + event.Text));
        break;
    // States not listed above write no line.
    default:
        break;
    }
}
