/*
 * Runs an export project on behalf of a library client and turns internal results and exceptions
 * into status codes. StartExport claims the object through m_running, builds a program for that
 * one run, routes its callbacks through the Do... methods into Fire, and stores code and message
 * for the later getters. Fire hands each event to whichever receiver is connected and converts its
 * failure into an exception that travels back into the run. Destruction goes through the same
 * m_running claim: BeginDestroy has to succeed before Retire empties the object, after which the
 * Live test at the top of the client calls turns them away.
 */
#include "runners/com/NorvalisTarnwick.h"

#include "runners/com/TarnwickCOMProgram.h"
#include "writers/BaseExportEngine.h"

#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <new>

namespace {

// A null pointer becomes an empty QString, so the run sees no difference between an omitted
// argument and an empty one.
QString Text(const char *utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

/// A copy of \a text for the client, freed with NorvalisTarnwick_FreeString (free).
int32_t ReturnText(const QString &text, char **result)
{
    // The length is taken from the UTF-8 bytes, not the characters: "é" needs 2 bytes plus the
    // terminator, so 3 are allocated. An empty text still yields a 1-byte buffer, never a null
    // pointer.
    const QByteArray bytes = text.toUtf8();
    char *copy = static_cast<char *>(std::malloc(size_t(bytes.size()) + 1));
    if (!copy)
        return ntsOutOfMemory;
    // The extra byte copies the terminating zero that QByteArray keeps behind its data.
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()) + 1);
    *result = copy;
    return ntsOK;
}

} // namespace

TNorvalisTarnwick::TNorvalisTarnwick() = default;

TNorvalisTarnwick::~TNorvalisTarnwick() = default;

QString TNorvalisTarnwick::LibraryFolder()
{
    // dladdr maps the address of this very function to the file that contains it, so the answer is
    // the library's path and not the host program's. canonicalPath resolves symbolic links and
    // drops the file name. An empty result means the folder could not be found.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&TNorvalisTarnwick::LibraryFolder), &info)
        || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

QString TNorvalisTarnwick::CommaText(const QStringList &items)
{
    QStringList parts;
    for (const QString &item : items) {
        // An empty item is quoted too, so a list holding one empty item gives "" while an empty
        // list gives no text at all.
        bool quote = item.isEmpty();
        // The comparison with the blank also catches control characters such as tab and line feed.
        for (const QChar c : item)
            quote |= c.unicode() <= u' ' || c == u',' || c == u'"';
        // Example: the items a b, c"d and e become "a b","c""d",e.
        parts << (quote ? u'"' + QString(item).replace(u'"', QStringLiteral("\"\"")) + u'"'
                        : item);
    }
    return parts.join(u',');
}

int32_t TNorvalisTarnwick::SetPathsFromProjectFolder(int32_t on)
{
    if (!Live())
        return ntsDestroyed;
    // The setting may change only between runs; StartExport hands its value to the program once,
    // before the run.
    if (m_running)
        return ntsBusy;
    m_pathsFromProjectFolder = on != 0;
    return ntsOK;
}

// ---- The run ----

int32_t TNorvalisTarnwick::StartExport(const char *projectFile, const char *logFile,
                                       const char *queryParams)
{
    if (!Live())
        return ntsDestroyed;
    bool idle = false;
    // Test and claim are one atomic step, so of two threads arriving together just one goes on.
    if (!m_running.compare_exchange_strong(idle, true))
        return ntsBusy;
    // Declared outside the try block, so the object becomes idle again on every way out, after the
    // program has been destroyed. The pointer is cleared before m_running drops, which keeps this
    // cleanup from wiping the pointer of a following run.
    struct TIdleAgain
    {
        TNorvalisTarnwick *Object;
        ~TIdleAgain()
        {
            std::lock_guard<std::mutex> guard(Object->m_programLock);
            Object->m_program = nullptr;
            Object->m_running = false;
        }
    } idleAgain{this};
    try {
        auto program = std::make_unique<TTarnwickCOMProgram>();
        program->ProgramFolder = LibraryFolder();
        program->PathsFromProjectFolder = m_pathsFromProjectFolder;
        // The handlers capture this and fire while RunProject is on the stack; an EConsoleError
        // thrown by Fire passes through them into the program.
        program->OnWriteMsg = [this](const QString &line) { DoWriteMsg(line); };
        program->OnStartExport = [this](qint32 count) { DoStartExport(count); };
        program->OnStartObject = [this](const QString &name) { DoStartObject(name); };
        program->OnFinishObject = [this](const QString &name) { DoFinishObject(name); };
        {
            // Published only after the program is fully set up, because AbortExport on another
            // thread can reach it from here on.
            std::lock_guard<std::mutex> guard(m_programLock);
            m_program = program.get();
        }
        const ConsoleResultCode code =
            program->RunProject(Text(projectFile), Text(logFile), Text(queryParams));
        {
            // Code and message are replaced one after the other under the lock; GetResultCode and
            // GetResultMsg are still separate calls, so a client wanting a matching pair should
            // read them between runs.
            std::lock_guard<std::mutex> guard(m_resultLock);
            m_resultCode = code;
            m_resultMsg = program->ResultMessage();
        }
        {
            // From here AbortExport no longer reaches the program that is freed below.
            std::lock_guard<std::mutex> guard(m_programLock);
            m_program = nullptr;
        }
        // Freed while m_running is still set, so DestroyNorvalisTarnwick answers busy until the
        // program is gone.
        program.reset();
        return ntsOK;
    } catch (const std::bad_alloc &) {
        return ntsOutOfMemory;
    } catch (...) {
        return ntsFailed;
    }
}

int32_t TNorvalisTarnwick::AbortExport()
{
    if (!Live())
        return ntsDestroyed;
    // The lock stays held during the call, which makes StartExport wait at its own pointer reset
    // before it frees the program. With no run in progress the call still answers ntsOK.
    std::lock_guard<std::mutex> guard(m_programLock);
    if (m_program)
        m_program->AbortExport();
    return ntsOK;
}

int32_t TNorvalisTarnwick::GetResultCode(int32_t *value)
{
    if (!Live())
        return ntsDestroyed;
    if (!value)
        return ntsNullArgument;
    std::lock_guard<std::mutex> guard(m_resultLock);
    *value = m_resultCode;
    return ntsOK;
}

int32_t TNorvalisTarnwick::GetResultMsg(char **value)
{
    if (!Live())
        return ntsDestroyed;
    if (!value)
        return ntsNullArgument;
    QString text;
    {
        // The lock covers only taking the text; conversion and allocation happen after it is
        // released.
        std::lock_guard<std::mutex> guard(m_resultLock);
        text = m_resultMsg;
    }
    return ReturnText(text, value);
}

int32_t TNorvalisTarnwick::GetRecentProjects(char **list)
{
    if (!Live())
        return ntsDestroyed;
    if (!list)
        return ntsNullArgument;
    try {
        // The options are loaded afresh on each call, independent of a running program, so the
        // list reflects what is stored at that moment.
        TExportOptions options;
        options.SetProgramFolder(LibraryFolder());
        options.Load();
        return ReturnText(CommaText(options.GetRecentProjects()), list);
    } catch (const std::bad_alloc &) {
        return ntsOutOfMemory;
    } catch (...) {
        return ntsFailed;
    }
}

bool TNorvalisTarnwick::BeginDestroy()
{
    // On success the flag is deliberately left set: a StartExport that passed its Live test just
    // before then fails to claim the object and answers ntsBusy.
    bool idle = false;
    return m_running.compare_exchange_strong(idle, true);
}

void TNorvalisTarnwick::Retire()
{
    // Marked dead first, so that calls arriving from now on are refused before the members below
    // are emptied.
    m_magic = DeadMagic;
    {
        std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
        m_sink = nullptr;
        m_callbacks = {};
        m_hasCallbacks = false;
    }
    std::lock_guard<std::mutex> guard(m_resultLock);
    m_resultMsg = QString();
}

// ---- Events ----

int32_t TNorvalisTarnwick::ConnectEvents(INorvalisTarnwickEvents *sink)
{
    if (!Live())
        return ntsDestroyed;
    if (!sink)
        return ntsNullArgument;
    std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
    // Sink and callback struct share one slot: either kind blocks the other until
    // DisconnectEvents.
    if (m_sink || m_hasCallbacks)
        return ntsSinkConnected;
    m_sink = sink;
    return ntsOK;
}

int32_t TNorvalisTarnwick::ConnectCallbacks(const TNorvalisTarnwickEventCallbacks &callbacks)
{
    if (!Live())
        return ntsDestroyed;
    std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
    if (m_sink || m_hasCallbacks)
        return ntsSinkConnected;
    m_callbacks = callbacks;
    m_hasCallbacks = true;
    return ntsOK;
}

int32_t TNorvalisTarnwick::DisconnectEvents()
{
    if (!Live())
        return ntsDestroyed;
    std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
    m_sink = nullptr;
    m_callbacks = {};
    m_hasCallbacks = false;
    return ntsOK;
}

template <class CppCall, class CCall>
void TNorvalisTarnwick::Fire(const char *eventName, CppCall callSink, CCall callCallbacks)
{
    // Held for the whole delivery. The handler's own thread can take it again, while
    // DisconnectEvents on another thread waits here until the handler has returned.
    std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
    if (m_sink) {
        INorvalisTarnwickEvents *sink = m_sink;
        try {
            callSink(sink);
        } catch (const std::exception &e) {
            throw EConsoleError(QStringLiteral("The event handler %1 failed: %2")
                                    .arg(QLatin1String(eventName), QString::fromUtf8(e.what())));
        } catch (...) {
            throw EConsoleError(
                QStringLiteral("The event handler %1 failed.").arg(QLatin1String(eventName)));
        }
    } else if (m_hasCallbacks) {
        // A copy: the handler may disconnect (and so clear the struct) while it runs.
        const TNorvalisTarnwickEventCallbacks callbacks = m_callbacks;
        const int32_t answer = callCallbacks(callbacks);
        // Example: OnStartObject returning 5 raises "The event handler OnStartObject failed (it
        // returned 5)."
        if (answer != 0)
            throw EConsoleError(QStringLiteral("The event handler %1 failed (it returned %2).")
                                    .arg(QLatin1String(eventName))
                                    .arg(answer));
    }
}

void TNorvalisTarnwick::DoWriteMsg(const QString &msg)
{
    // This local buffer owns the bytes the handler sees; the pointer dies when the method returns.
    const QByteArray text = msg.toUtf8();
    Fire(
        "OnWriteMsg", [&](INorvalisTarnwickEvents *sink) { sink->OnWriteMsg(text.constData()); },
        [&](const TNorvalisTarnwickEventCallbacks &c) {
            // A callback left null counts as answer 0, so an unwanted event never ends the run.
            return c.OnWriteMsg ? c.OnWriteMsg(c.User, text.constData()) : 0;
        });
}

void TNorvalisTarnwick::DoStartExport(qint32 objectCount)
{
    Fire(
        "OnStartExport", [&](INorvalisTarnwickEvents *sink) { sink->OnStartExport(objectCount); },
        [&](const TNorvalisTarnwickEventCallbacks &c) {
            return c.OnStartExport ? c.OnStartExport(c.User, objectCount) : 0;
        });
}

void TNorvalisTarnwick::DoStartObject(const QString &objectName)
{
    const QByteArray name = objectName.toUtf8();
    Fire(
        "OnStartObject",
        [&](INorvalisTarnwickEvents *sink) { sink->OnStartObject(name.constData()); },
        [&](const TNorvalisTarnwickEventCallbacks &c) {
            return c.OnStartObject ? c.OnStartObject(c.User, name.constData()) : 0;
        });
}

void TNorvalisTarnwick::DoFinishObject(const QString &objectName)
{
    const QByteArray name = objectName.toUtf8();
    Fire(
        "OnFinishObject",
        [&](INorvalisTarnwickEvents *sink) { sink->OnFinishObject(name.constData()); },
        [&](const TNorvalisTarnwickEventCallbacks &c) {
            return c.OnFinishObject ? c.OnFinishObject(c.User, name.constData()) : 0;
        });
}
