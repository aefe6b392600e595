/*
 * tarnwick_com.h - the export automation library libtarnwick_com.so.
 *
 * Runs a saved export project (an XML project file of the export wizard) from another
 * program: the task scheduler, a C++ host, a Python script through ctypes. The run is the
 * console program's (tarnwick_capp): the same lines, log file, result codes and output files.
 *
 * This header is self-contained (C99 or C++11 and later, no other header of this system and no
 * Qt) and is the library's whole interface. Load the library with dlopen() or link it.
 *
 * Two faces over one object:
 *  - C++: the abstract interface INorvalisTarnwick, created by CreateNorvalisTarnwick() and
 *    freed by DestroyNorvalisTarnwick(); the events arrive at an INorvalisTarnwickEvents sink.
 *  - C (ctypes and other clients that cannot call C++): the NorvalisTarnwick_* functions take
 *    the same object pointer; the events arrive at a TNorvalisTarnwickEventCallbacks struct of
 *    C callbacks with a user pointer.
 *
 * A run:
 *    StartExport(projectFile, logFile, queryParams) returns when the run is complete. It
 *    fires the events on the calling thread, from inside the call, in this order:
 *      1. OnWriteMsg with the banner lines and an empty line (the banner is not logged);
 *      2. OnWriteMsg for every line of the run: an empty line, "<time>: Export started",
 *         "Loading project '<file>'...", "OK";
 *      3. OnStartExport with the project's number of export objects, right after that "OK";
 *      4. OnWriteMsg "Connecting to the source database...", "OK";
 *      5. for every progress step of an object, first its line through OnWriteMsg, then
 *         OnStartObject (state "Preparing...") or OnFinishObject ("Completed", "Failed",
 *         "Aborted") with the object's name;
 *      6. last, one OnWriteMsg with CR LF followed by the summary (lines separated by CR LF),
 *         or, when the run failed, one OnWriteMsg with the failure message.
 *    A failure inside the run does not fail the call: the call answers ntsOK and the result
 *    code (GetResultCode) says what happened:
 *      0  every export object was exported
 *      1  an error ended the run; the result message (GetResultMsg) holds it
 *      2  the run ended but fewer objects were exported than the project lists
 *      3  the run was interrupted (AbortExport or the project's time-out)
 *    The result message is the summary, or the failure message. Both keep the last run's
 *    values until the next run ends (0 and empty before the first run).
 *
 * Arguments of StartExport (UTF-8; a null pointer counts as an empty text):
 *    projectFile  the project file; a relative name counts from the process's current
 *                 folder. The project's own relative paths (data source, export folder) and
 *                 logFile count from the project file's folder, as in the wizard, the
 *                 console program and a scheduled task (unless SetPathsFromProjectFolder(0)).
 *    logFile      empty: no log file. Otherwise the file is created anew for every run and
 *                 gets every line of steps 2 to 6 (not the banner), each ended by CR LF.
 *    queryParams  query parameters: "-[queryname.]param=value ...", separated by blanks,
 *                 read exactly as the console program reads its arguments. Names may be in
 *                 double quotes; a value holding blanks must be in single or double quotes
 *                 (doubled quotes inside stand for one), e.g. -since='2024-06-01'
 *                 -orders."min id"=5; "--" starts a comment to the end of the line. Without a
 *                 query name the parameter is set (or added) in every query of the project;
 *                 with one, in the queries of that name (any letter case). Any other word, an
 *                 unclosed quote, a missing value, or a value that does not convert to the
 *                 parameter's type in the project ends the run with result 1 and "Invalid
 *                 parameter <argument>: <why>" before anything connects.
 *
 * Events: a sink (C++) or a callback struct (C) can be connected, one at a time; a second one
 * is refused (ntsSinkConnected) until DisconnectEvents. A sink method that throws, or a C
 * callback that returns a value other than 0, ends the run like any failure (result 1, the
 * message names the failure). Event texts are UTF-8 and valid only during the call. A handler
 * may call AbortExport, GetResultCode, GetResultMsg, GetRecentProjects and DisconnectEvents
 * on the running object; StartExport and DestroyNorvalisTarnwick answer ntsBusy there.
 * DisconnectEvents from another thread waits until an event call under way has returned, so
 * that the sink may be freed afterwards.
 *
 * Threads: every member may be called from any thread. AbortExport is safe at any moment: it
 * stops a running export (result 3, "Interrupted by user!"); called while the run is still
 * loading the project or connecting, it stops the run as soon as the export starts; before
 * and after a run it does nothing. StartExport on an object whose run is in progress (from an
 * event handler or another thread) answers ntsBusy and the running call goes on untouched.
 * Objects are independent: two objects on two threads run two projects at once.
 *
 * Host process: the library needs no Qt application object and no event loop of the host; in
 * a Qt program it never makes an application object of its own. It prints nothing and links
 * no GUI library, so it runs without a display. No exception leaves the library.
 *
 * Recent projects: GetRecentProjects returns the export programs' list of recently used
 * project files (RecentProjects of their "config.xml"; the file beside the library comes
 * first, else the per-user one) as comma text: items separated by ",", an item holding
 * blanks, commas or double quotes is enclosed in double quotes (inner quotes doubled). No
 * list: an empty text.
 *
 * Strings returned by the library (GetRecentProjects, GetResultMsg) are allocated by it and
 * freed with NorvalisTarnwick_FreeString.
 */
#ifndef TARNWICK_COM_H
#define TARNWICK_COM_H

#include <stdint.h>

#if defined(__GNUC__)
#define TARNWICK_COM_API __attribute__((visibility("default")))
#else
#define TARNWICK_COM_API
#endif

/* Status of a call. Anything but ntsOK means the call did nothing. */
enum TNorvalisTarnwickStatus {
    ntsOK = 0,
    ntsNullArgument = 1,   /* a required pointer (object, sink, result place) is null */
    ntsBusy = 2,           /* a run of this object is in progress */
    ntsSinkConnected = 3,  /* an event sink or callback struct is connected already */
    ntsOutOfMemory = 4,
    ntsFailed = 5,         /* the call failed inside the library (an unreadable options file) */
    ntsDestroyed = 6       /* the object was destroyed (a stale pointer) */
};

/* The C face of the event sink. Every callback may be null (that event is not wanted); each
 * returns 0 to go on, anything else ends the run with result 1. User is passed back as is. */
typedef struct TNorvalisTarnwickEventCallbacks {
    void *User;
    int32_t (*OnWriteMsg)(void *user, const char *msg);
    int32_t (*OnStartExport)(void *user, int32_t objectCount);
    int32_t (*OnStartObject)(void *user, const char *objectName);
    int32_t (*OnFinishObject)(void *user, const char *objectName);
} TNorvalisTarnwickEventCallbacks;

#ifdef __cplusplus

/* The events of a run (C++ face). Implemented by the client; the library never frees it. */
class INorvalisTarnwickEvents
{
public:
    virtual void OnWriteMsg(const char *msg) = 0;
    virtual void OnStartExport(int32_t objectCount) = 0;
    virtual void OnStartObject(const char *objectName) = 0;
    virtual void OnFinishObject(const char *objectName) = 0;

protected:
    ~INorvalisTarnwickEvents() = default;
};

/* The automation object (C++ face). Every member returns a TNorvalisTarnwickStatus. */
class INorvalisTarnwick
{
public:
    virtual int32_t StartExport(const char *projectFile, const char *logFile,
                                const char *queryParams) = 0;
    virtual int32_t GetRecentProjects(char **list) = 0;
    virtual int32_t AbortExport() = 0;
    virtual int32_t GetResultCode(int32_t *value) = 0;
    virtual int32_t GetResultMsg(char **value) = 0;
    /* At most one sink (or C callback struct) at a time. */
    virtual int32_t ConnectEvents(INorvalisTarnwickEvents *sink) = 0;
    virtual int32_t DisconnectEvents() = 0;
    /* Non-zero (the default): the relative paths of the projects this object runs (its file
     * data source or Access file and the database file a file data source names, key file,
     * export folder, export file, the objects' folders, the log file) count from the project
     * file's folder; 0: from the process's current folder. The process's current folder is
     * never changed. ntsBusy while a run is in progress. */
    virtual int32_t SetPathsFromProjectFolder(int32_t on) = 0;

protected:
    ~INorvalisTarnwick() = default;   /* freed by DestroyNorvalisTarnwick */
};

extern "C" {
#else
typedef struct INorvalisTarnwick INorvalisTarnwick;
#endif

/* A new object, or null when it cannot be made. */
TARNWICK_COM_API INorvalisTarnwick *CreateNorvalisTarnwick(void);
/* Frees the object; ntsBusy (and nothing freed) while its run is in progress. Null: ntsOK.
 * The object's own few hundred bytes stay allocated, so that a call through a stale pointer
 * (both faces, DestroyNorvalisTarnwick again included) answers ntsDestroyed instead of
 * reaching freed memory. */
TARNWICK_COM_API int32_t DestroyNorvalisTarnwick(INorvalisTarnwick *object);

/* The C face: the members of INorvalisTarnwick as functions. */
TARNWICK_COM_API int32_t NorvalisTarnwick_StartExport(INorvalisTarnwick *object,
                                                      const char *projectFile,
                                                      const char *logFile,
                                                      const char *queryParams);
TARNWICK_COM_API int32_t NorvalisTarnwick_GetRecentProjects(INorvalisTarnwick *object,
                                                            char **list);
TARNWICK_COM_API int32_t NorvalisTarnwick_AbortExport(INorvalisTarnwick *object);
TARNWICK_COM_API int32_t NorvalisTarnwick_GetResultCode(INorvalisTarnwick *object,
                                                        int32_t *value);
TARNWICK_COM_API int32_t NorvalisTarnwick_GetResultMsg(INorvalisTarnwick *object, char **value);
/* The struct is copied; at most one sink (C++ or C) at a time. */
TARNWICK_COM_API int32_t NorvalisTarnwick_ConnectEvents(
    INorvalisTarnwick *object, const TNorvalisTarnwickEventCallbacks *callbacks);
TARNWICK_COM_API int32_t NorvalisTarnwick_DisconnectEvents(INorvalisTarnwick *object);
TARNWICK_COM_API int32_t NorvalisTarnwick_SetPathsFromProjectFolder(INorvalisTarnwick *object,
                                                                    int32_t on);
/* Frees a string the library returned; null is allowed. */
TARNWICK_COM_API void NorvalisTarnwick_FreeString(char *text);
/* A short English text for a status code (a static string). */
TARNWICK_COM_API const char *NorvalisTarnwick_StatusText(int32_t status);

#ifdef __cplusplus
}
#endif

#endif /* TARNWICK_COM_H */
