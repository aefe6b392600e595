#pragma once

// The automation object behind INorvalisTarnwick: one TTarnwickCOMProgram per StartExport,
// its events forwarded to the connected sink, its result kept for the client.
//
// Threads (see tarnwick_com.h for the client's side):
//  - m_running makes StartExport exclusive per object (a second call answers busy);
//  - m_programLock guards the pointer to the running program, so AbortExport from any thread
//    reaches a program that is alive or none; the program is freed only after the pointer is
//    cleared;
//  - m_sinkLock (recursive: a handler may disconnect its own sink) is held while an event is
//    delivered, so a sink disconnected from another thread is never called afterwards;
//  - m_resultLock guards the last run's result.
// Failures: nothing is thrown out of a member; a sink's failure becomes an EConsoleError
// inside the run.

#include "runners/com/tarnwick_com.h"

#include <QString>

#include <atomic>
#include <mutex>

class TTarnwickCOMProgram;

class TNorvalisTarnwick final : public INorvalisTarnwick
{
public:
    TNorvalisTarnwick();
    ~TNorvalisTarnwick();
    TNorvalisTarnwick(const TNorvalisTarnwick &) = delete;
    TNorvalisTarnwick &operator=(const TNorvalisTarnwick &) = delete;

    int32_t StartExport(const char *projectFile, const char *logFile,
                        const char *queryParams) override;
    int32_t GetRecentProjects(char **list) override;
    int32_t AbortExport() override;
    int32_t GetResultCode(int32_t *value) override;
    int32_t GetResultMsg(char **value) override;
    int32_t ConnectEvents(INorvalisTarnwickEvents *sink) override;
    int32_t DisconnectEvents() override;
    int32_t SetPathsFromProjectFolder(int32_t on) override;

    /// The C face's sink: the struct is copied.
    int32_t ConnectCallbacks(const TNorvalisTarnwickEventCallbacks &callbacks);
    /// Claims the object for destruction: false while a run is in progress.
    bool BeginDestroy();
    /// Frees everything the object holds and marks it destroyed: the shell stays, and every
    /// member answers ntsDestroyed from then on.
    void Retire();
    /// False once destroyed.
    bool Live() const { return m_magic.load() == LiveMagic; }

    /// The folder the library was loaded from (its "config.xml" is read first).
    static QString LibraryFolder();
    /// The comma text of a list: items holding blanks, commas or double quotes are enclosed in
    /// double quotes, inner quotes doubled.
    static QString CommaText(const QStringList &items);

private:
    void DoWriteMsg(const QString &msg);
    void DoStartExport(qint32 objectCount);
    void DoStartObject(const QString &objectName);
    void DoFinishObject(const QString &objectName);
    /// Delivers one event to the sink or the callbacks; a failure of theirs is raised as an
    /// EConsoleError naming the event.
    template <class CppCall, class CCall>
    void Fire(const char *eventName, CppCall callSink, CCall callCallbacks);

    static constexpr uint32_t LiveMagic = 0x54574B31;   ///< "TWK1"
    static constexpr uint32_t DeadMagic = 0xDEAD0B1E;
    std::atomic<uint32_t> m_magic{LiveMagic};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pathsFromProjectFolder{true};
    std::mutex m_programLock;
    TTarnwickCOMProgram *m_program = nullptr;   ///< guarded by m_programLock

    std::recursive_mutex m_sinkLock;
    INorvalisTarnwickEvents *m_sink = nullptr;  ///< guarded by m_sinkLock
    TNorvalisTarnwickEventCallbacks m_callbacks{};
    bool m_hasCallbacks = false;                ///< guarded by m_sinkLock

    std::mutex m_resultLock;
    int32_t m_resultCode = 0;                   ///< guarded by m_resultLock
    QString m_resultMsg;                        ///< guarded by m_resultLock
};
