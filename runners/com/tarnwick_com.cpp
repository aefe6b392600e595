// The entry points of libtarnwick_com.so: the C++ create/destroy pair and the C face over the
// same object. Only the functions declared in tarnwick_com.h leave the library (the version
// script hides everything else, so the static copies of the core inside it never meet a
// host's own).

#include "runners/com/tarnwick_com.h"

#include "runners/com/NorvalisTarnwick.h"
#include "connections/SourceDatabases.h"
#include "writers/ExportFormats.h"
#include "core/system/ZavErozerAppConsts.h"

#include <mutex>
#include <cstdlib>
#include <new>

namespace {

/// The library's start-up, once per process: its product descriptor, formats and connection
/// kinds (they live in the library's own copy of the core).
void InitializeLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterZavErozerAppConsts();
        RegisterAllExportFormats();
        RegisterAllSourceDatabases();
    });
}

TNorvalisTarnwick *Object(INorvalisTarnwick *object)
{
    return static_cast<TNorvalisTarnwick *>(object);
}

} // namespace

extern "C" {

INorvalisTarnwick *CreateNorvalisTarnwick(void)
{
    try {
        InitializeLibrary();
        return new TNorvalisTarnwick();
    } catch (...) {
        return nullptr;
    }
}

int32_t DestroyNorvalisTarnwick(INorvalisTarnwick *object)
{
    if (!object)
        return ntsOK;
    if (!Object(object)->Live())
        return ntsDestroyed;
    if (!Object(object)->BeginDestroy())
        return ntsBusy;
    // The shell stays (see the header): a stale pointer must find a destroyed object.
    Object(object)->Retire();
    return ntsOK;
}

int32_t NorvalisTarnwick_StartExport(INorvalisTarnwick *object, const char *projectFile,
                                     const char *logFile, const char *queryParams)
{
    return object ? object->StartExport(projectFile, logFile, queryParams) : ntsNullArgument;
}

int32_t NorvalisTarnwick_GetRecentProjects(INorvalisTarnwick *object, char **list)
{
    return object ? object->GetRecentProjects(list) : ntsNullArgument;
}

int32_t NorvalisTarnwick_AbortExport(INorvalisTarnwick *object)
{
    return object ? object->AbortExport() : ntsNullArgument;
}

int32_t NorvalisTarnwick_GetResultCode(INorvalisTarnwick *object, int32_t *value)
{
    return object ? object->GetResultCode(value) : ntsNullArgument;
}

int32_t NorvalisTarnwick_GetResultMsg(INorvalisTarnwick *object, char **value)
{
    return object ? object->GetResultMsg(value) : ntsNullArgument;
}

int32_t NorvalisTarnwick_ConnectEvents(INorvalisTarnwick *object,
                                       const TNorvalisTarnwickEventCallbacks *callbacks)
{
    if (!object || !callbacks)
        return ntsNullArgument;
    if (!Object(object)->Live())
        return ntsDestroyed;
    return Object(object)->ConnectCallbacks(*callbacks);
}

int32_t NorvalisTarnwick_DisconnectEvents(INorvalisTarnwick *object)
{
    return object ? object->DisconnectEvents() : ntsNullArgument;
}

int32_t NorvalisTarnwick_SetPathsFromProjectFolder(INorvalisTarnwick *object, int32_t on)
{
    return object ? object->SetPathsFromProjectFolder(on) : ntsNullArgument;
}

void NorvalisTarnwick_FreeString(char *text) { std::free(text); }

const char *NorvalisTarnwick_StatusText(int32_t status)
{
    switch (status) {
    case ntsOK:
        return "OK";
    case ntsNullArgument:
        return "A required argument is null.";
    case ntsBusy:
        return "An export of this object is in progress.";
    case ntsSinkConnected:
        return "An event sink is connected already.";
    case ntsOutOfMemory:
        return "Out of memory.";
    case ntsFailed:
        return "The call failed inside the library.";
    case ntsDestroyed:
        return "The object was destroyed.";
    default:
        return "Unknown status.";
    }
}

} // extern "C"
