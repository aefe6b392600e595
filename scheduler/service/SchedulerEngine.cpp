#include "scheduler/service/SchedulerEngine.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "scheduler/common/SchedulerTask.h"
#include "scheduler/common/TaskClasses.h"
#include "scheduler/common/TaskDisplayNames.h"
#include "scheduler/service/Scheduler.h"
#include "scheduler/service/TaskStorage.h"
#include "scheduler/service/TaskThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <mutex>

namespace Sched {

TW_DECLARE_EXCEPTION(ESchedulerEngineError, Exception)

/// One running task: its thread and the task object it started with. A task deleted while it
/// runs is kept here (Retired) until its finish has been handled.
struct TSchedulerEngine::TRun
{
    TTask *Task = nullptr;
    std::unique_ptr<TTaskThread> Thread;
    std::unique_ptr<TTask> Retired;
    /// The product did not stop in time: its thread is left to the end of the process.
    bool Abandoned = false;
    /// The run's history row, made when it started (0: the row could not be written).
    int HistoryId = 0;
    /// The service itself is ending the run (its stop, not a user's abort).
    bool StoppedByService = false;
};

/// The task threads' road to the engine; cut when the engine goes, so that a late finish of
/// an abandoned run reaches nothing.
struct TSchedulerEngine::TFinishRelay
{
    std::mutex Lock;
    TSchedulerEngine *Engine = nullptr;
};

namespace {

void LogInfo(const QString &text)
{
    EventLog().Info(text, msLow);
}

} // namespace

TSchedulerEngine::TSchedulerEngine(QObject *parent)
    : QObject(parent),
      m_options(std::make_unique<TSchedulerXmlOptions>()),
      m_scheduler(std::make_unique<TScheduler>()),
      m_storage(std::make_unique<TTaskStorage>()),
      m_tasks(std::make_unique<TTaskCollection>()),
      m_relay(std::make_shared<TFinishRelay>())
{
    m_relay->Engine = this;
    m_scheduler->OnStartTask = [this](TSchedulerTask *schedule) { DoStartTask(schedule); };
    m_scheduler->OnTimetableError = [](TSchedulerTask *schedule, const QString &reason) {
        EventLog().Error(QStringLiteral("Task '%1' is not scheduled: %2.")
                             .arg(schedule->Name, reason), msMedium);
    };
    m_scheduler->OnStartsSkipped = [](const QString &line) {
        EventLog().Warning(line, msMedium);
    };
    StartSchedulerThread();
}

TSchedulerEngine::~TSchedulerEngine()
{
    StopSchedulerThread();
    {
        std::lock_guard guard(m_relay->Lock);
        m_relay->Engine = nullptr;
    }
    // Runs still going (Close not called) end on their own; their finish is not recorded.
    for (auto &run : m_runs) {
        if (!run->Thread->WaitFor(CloseWaitMs))
            (void)run->Thread.release();   // a stuck product: left to the process's end
    }
    m_runs.clear();
    for (int i = 0; i < m_tasks->Count(); ++i)
        delete m_tasks->Items(i);
}

// --- the loop thread -------------------------------------------------------------------------

void TSchedulerEngine::StartSchedulerThread()
{
    if (m_schedulerThread)
        return;
    m_scheduler->Arm();
    m_schedulerThread = std::make_unique<std::thread>([this] { m_scheduler->Run(); });
}

void TSchedulerEngine::StopSchedulerThread()
{
    if (!m_schedulerThread)
        return;
    m_scheduler->Stop();
    m_schedulerThread->join();
    m_schedulerThread.reset();
}

void TSchedulerEngine::SetActive(bool active)
{
    // The choice is kept with the tasks: a paused scheduler stays paused when the service
    // starts again.
    if (m_storage->IsOpen())
        m_storage->SavePaused(!active);
    if (active) {
        LogInfo(QStringLiteral("Scheduler engine: Actived."));
        StartSchedulerThread();
    } else {
        StopSchedulerThread();
        LogInfo(QStringLiteral("Scheduler engine: Unactived."));
    }
}

bool TSchedulerEngine::IsActive() const
{
    return m_schedulerThread != nullptr;
}

void TSchedulerEngine::DoStartTask(TSchedulerTask *schedule)
{
    // Loop thread, under the loop's lock: only post the name.
    const QString name = schedule->Name;
    ++m_pendingStarts;
    QMetaObject::invokeMethod(this, [this, name] { OnStartMessage(name); },
                              Qt::QueuedConnection);
}

void TSchedulerEngine::OnStartMessage(const QString &name)
{
    --m_pendingStarts;
    // The start is on record before its run: the service started again, in whatever zone or
    // on whatever clock, does not make it a second time.
    if (TTask *task = FindTask(name); task && m_storage->IsOpen()) {
        double start = MinDateTime;
        m_scheduler->Locked([&] { start = task->Schedule()->LastStart(); });
        try {
            m_storage->SaveLastStart(name, start);
        } catch (const Exception &e) {
            EventLog().Error(QStringLiteral("Unable to record the start of task '%1': %2")
                                 .arg(name, e.Message()), msHigh);
        }
    }
    try {
        RunTask(name);
    } catch (const std::exception &e) {
        EventLog().Error(QStringLiteral("Unable to run task: ") + QString::fromUtf8(e.what()),
                         msHigh);
    }
}

// --- open and close --------------------------------------------------------------------------

void TSchedulerEngine::Open()
{
    LoadOptions();
    m_storage->Open(m_options->DataFolder());
    LogInfo(QStringLiteral("Scheduler engine: Storage is opened."));
    // Runs of an earlier process that never ended (this process holds the data folder, so no
    // other one is running them).
    for (const QString &name : m_storage->MarkInterruptedRuns(InterruptedRunMessage()))
        EventLog().Warning(QStringLiteral("Task '%1': its last run was interrupted; the "
                                          "scheduler ended before the run did.").arg(name),
                           msHigh);
    for (auto &loaded : m_storage->LoadTasks()) {
        TTask *task = loaded.release();
        m_tasks->Add(task);
        m_scheduler->AddTask(task->Schedule());   // a bad timetable is logged and parked
    }
    if (m_storage->LoadPaused()) {
        StopSchedulerThread();
        LogInfo(QStringLiteral("Scheduler engine: paused, as it was when it last ran."));
    } else {
        StartSchedulerThread();
    }
    LogInfo(QStringLiteral("Scheduler engine: Opened."));
}

void TSchedulerEngine::Close(int waitMs)
{
    // Not a pause: the kept state stays as the user left it.
    StopSchedulerThread();
    for (auto &run : m_runs)
        run->StoppedByService = true;
    StopAllTasks();
    // Let every aborted run end and record it (bounded).
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + waitMs;
    for (auto &run : m_runs)
        run->Thread->WaitFor(
            int(std::max<qint64>(0, deadline - QDateTime::currentMSecsSinceEpoch())));
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // A product that did not stop in time: recorded as aborted, its thread left to the end
    // of the process.
    while (!m_runs.empty()) {
        m_runs.front()->Abandoned = true;
        FinishTask(m_runs.front()->Thread.get(), trAbort, ServiceStopRunMessage(), QString());
    }
    SaveOptions();
    if (m_storage->IsOpen()) {
        m_storage->Close();
        LogInfo(QStringLiteral("Scheduler engine: Storage is closed."));
    }
    LogInfo(QStringLiteral("Scheduler engine: Closed."));
}

// --- options ---------------------------------------------------------------------------------

void TSchedulerEngine::LoadOptions()
{
    const QString file = TSchedulerXmlOptions::OptionsFileName();
    if (QFileInfo::exists(file)) {
        try {
            m_options->LoadFromFile(file);
        } catch (const Exception &e) {
            EventLog().Warning(QStringLiteral("Unable to read the options '%1': %2")
                                   .arg(file, e.Message()));
        }
        return;
    }
    // Options of an older version, once.
    TSchedulerOptions old;
    old.Load(GetAppRegistryKey(&TSchedulerAppConsts::Instance()));
    m_options->TakeOlderValues(old);
    CopyDatabase(old.DataDir, m_options->DataDir);
}

void TSchedulerEngine::SaveOptions()
{
    const QString file = TSchedulerXmlOptions::OptionsFileName();
    if (QFileInfo::exists(file))
        return;
    try {
        m_options->SaveToFile(file);
    } catch (const Exception &e) {
        EventLog().Warning(QStringLiteral("Unable to save the options '%1': %2")
                               .arg(file, e.Message()));
    }
}

void TSchedulerEngine::CopyDatabase(const QString &oldFolder, const QString &newFolder)
{
    QDir().mkpath(newFolder);
    const QString from = TTaskStorage::DatabaseFileName(oldFolder);
    const QString to = TTaskStorage::DatabaseFileName(newFolder);
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        return;
    if (QFileInfo::exists(from) && !QFileInfo::exists(to))
        QFile::copy(from, to);   // never over an existing file
}

// --- tasks -----------------------------------------------------------------------------------

const TTaskCollection &TSchedulerEngine::Tasks() const
{
    return *m_tasks;
}

int TSchedulerEngine::TaskCount() const
{
    return m_scheduler->TaskCount();
}

TTask *TSchedulerEngine::FindTask(const QString &name) const
{
    return m_tasks->FindByName(name);
}

void TSchedulerEngine::CheckNewTask(const TTask *task, int index) const
{
    if (task->Name().trimmed().isEmpty())
        throw ESchedulerEngineError(QStringLiteral("A task needs a name."));
    if (task->Name().size() > MaxTaskNameLength)
        throw ESchedulerEngineError(QStringLiteral("The task name '%1...' is longer than %2 "
                                                   "characters.")
                                        .arg(task->Name().left(40))
                                        .arg(MaxTaskNameLength));
    const TTaskAction *action = task->Action();
    const std::pair<const char *, const QString *> paths[] = {
        {"project file", &action->ProjectFile}, {"log file", &action->LogFile},
        {"parameters", &action->AppParams}};
    for (const auto &[what, text] : paths) {
        if (text->size() > MaxTaskPathLength)
            throw ESchedulerEngineError(
                QStringLiteral("The %1 of task '%2' ('%3...') is longer than %4 characters.")
                    .arg(QLatin1String(what), task->Name(), text->left(40))
                    .arg(MaxTaskPathLength));
    }
    const int existing = m_tasks->IndexOfName(task->Name());
    if (existing >= 0 && existing != index)
        throw ESchedulerEngineError(FormatNamedText(
            QStringLiteral("sTaskNameDupicated"),
            QStringLiteral("Task '%s' is already exist. Please rename the task."),
            {task->Name()}));
    QString fault = task->Schedule()->CheckTimetable();
    // Such a task would never run, and nothing would say so.
    const TSchedulerTask *schedule = task->Schedule();
    if (fault.isEmpty() && schedule->TaskType == ttRecurring && schedule->RepeatPeriod == rpWeek
        && !schedule->WeekDays)
        fault = QStringLiteral("a weekly timetable names no day of the week");
    if (!fault.isEmpty())
        throw ESchedulerEngineError(QStringLiteral("The timetable of task '%1' is invalid: %2.")
                                        .arg(task->Name(), fault));
}

void TSchedulerEngine::AddTask(std::unique_ptr<TTask> task)
{
    CheckNewTask(task.get(), -1);
    m_storage->AddTask(task.get());
    TTask *added = task.release();
    m_tasks->Add(added);
    m_scheduler->AddTask(added->Schedule());
    LogInfo(QStringLiteral("Task '%1' is added.").arg(added->Name()));
}

void TSchedulerEngine::UpdateTask(std::unique_ptr<TTask> task)
{
    const int index = m_tasks->IndexOfName(task->Name());
    if (index < 0) {
        LogInfo(QStringLiteral("UpdateTask: %1 task not found!").arg(task->Name()));
        return;
    }
    CheckNewTask(task.get(), index);
    m_storage->UpdateTask(task.get());
    TTask *old = m_tasks->Items(index);
    TTask *updated = task.release();
    // The task's runs are its own, not its settings': the last one stays on show, and the start
    // it was made for is not made again.
    TTaskActivity *activity = updated->Activity();
    activity->LastRun = old->Activity()->LastRun;
    activity->LastRunResult = old->Activity()->LastRunResult;
    activity->LastRunMsg = old->Activity()->LastRunMsg;
    activity->LastRunLog = old->Activity()->LastRunLog;
    m_scheduler->Locked([&] { updated->Schedule()->NoteStart(old->Schedule()->LastStart()); });
    // A running task goes on running as the new object: its finish lands there.
    if (TRun *run = FindRun(old->Name()); run && run->Task == old) {
        updated->Activity()->Started = true;
        updated->Activity()->RunDate = old->Activity()->RunDate;
        run->Task = updated;
    }
    m_tasks->Replace(index, updated);
    m_scheduler->ReplaceTask(updated->Schedule());
    LogInfo(QStringLiteral("Task '%1' is updated.").arg(updated->Name()));
    delete old;
}

void TSchedulerEngine::DeleteTask(const QString &name)
{
    TTask *task = FindTask(name);
    if (!task) {
        LogInfo(QStringLiteral("DeleteTask: '%1' task not found.").arg(name));
        return;
    }
    m_storage->DeleteTask(task);
    m_tasks->Remove(task);
    m_scheduler->RemoveTask(name);
    if (TRun *run = FindRun(name); run && run->Task == task)
        run->Retired.reset(task);   // freed when its finish has been handled
    else
        delete task;
    LogInfo(QStringLiteral("Task '%1' is deleted.").arg(name));
}

// --- runs ------------------------------------------------------------------------------------

TSchedulerEngine::TRun *TSchedulerEngine::FindRun(const QString &name) const
{
    for (const auto &run : m_runs) {
        if (run->Task->Name() == name)
            return run.get();
    }
    return nullptr;
}

int TSchedulerEngine::RunningTaskCount() const
{
    return int(m_runs.size());
}

void TSchedulerEngine::RunTask(const QString &name)
{
    TTask *task = FindTask(name);
    if (!task) {
        LogInfo(QStringLiteral("RunTask: %1 task not found!").arg(name));
        return;
    }
    if (task->Activity()->Started)
        throw ESchedulerEngineError(
            QStringLiteral("RunTask: %1 task is already started!").arg(name));
    task->Activity()->Started = true;
    task->Activity()->RunDate = DateTimeFromUtcMs(m_scheduler->Clock());
    if (OnTaskStatusChanged)
        OnTaskStatusChanged(name);
    auto run = std::make_unique<TRun>();
    run->Task = task;
    run->Thread = std::make_unique<TTaskThread>(task->Action()->ToolID,
                                                task->Action()->ProjectFile,
                                                task->Action()->LogFile);
    run->Thread->OnFinished = [relay = m_relay](TTaskThread *thread, TTaskResult result,
                                                const QString &message, const QString &log) {
        std::lock_guard guard(relay->Lock);
        if (relay->Engine)
            relay->Engine->TaskFinished(thread, result, message, log);
    };
    // On record from its start: a run the process never finishes is found at the next open.
    if (m_storage->IsOpen()) {
        try {
            run->HistoryId = m_storage->StartRun(name, task->Activity()->RunDate);
        } catch (const Exception &e) {
            EventLog().Error(QStringLiteral("Unable to record the start of task '%1': %2")
                                 .arg(name, e.Message()), msHigh);
        }
    }
    TTaskThread *thread = run->Thread.get();
    m_runs.push_back(std::move(run));
    thread->Start();
    LogInfo(QStringLiteral("Scheduler engine: %1 task is started.").arg(name));
}

void TSchedulerEngine::StopTask(const QString &name)
{
    TRun *run = FindRun(name);
    if (!run) {
        LogInfo(QStringLiteral("StopTask: %1 task not found!").arg(name));
        return;
    }
    run->Thread->Abort();
}

void TSchedulerEngine::StopAllTasks()
{
    for (auto &run : m_runs)
        run->Thread->Abort();
}

void TSchedulerEngine::TaskFinished(TTaskThread *thread, TTaskResult result,
                                    const QString &message, const QString &log)
{
    // Task thread: only post.
    QMetaObject::invokeMethod(
        this, [this, thread, result, message, log] {
            try {
                FinishTask(thread, result, message, log);
            } catch (const std::exception &e) {
                EventLog().Error(QStringLiteral("WM_TASK_FINISHED fail: ")
                                     + QString::fromUtf8(e.what()), msHigh);
            }
        },
        Qt::QueuedConnection);
}

void TSchedulerEngine::FinishTask(TTaskThread *thread, TTaskResult result,
                                  const QString &givenMessage, const QString &log)
{
    auto it = std::find_if(m_runs.begin(), m_runs.end(),
                           [thread](const auto &run) { return run->Thread.get() == thread; });
    if (it == m_runs.end()) {
        EventLog().Error(QStringLiteral("FStartedTaskThreadList.IndexOf(TaskResult.FThread) = -1"),
                         msHigh);
        return;
    }
    std::unique_ptr<TRun> run = std::move(*it);
    m_runs.erase(it);
    if (run->Abandoned)
        (void)run->Thread.release();
    else
        run->Thread.reset();   // waits for the thread's last instruction
    // A run the service's own stop cut short is no user's abort.
    const QString message = run->StoppedByService && result == trAbort ? ServiceStopRunMessage()
                                                                        : givenMessage;
    TTask *task = run->Task;
    const QString name = task->Name();
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    LogInfo(QStringLiteral("%1 %2: Task '%3' is finished.")
                .arg(locale.toString(now.date(), QLocale::ShortFormat),
                     locale.toString(now.time(), QLocale::LongFormat), name));
    TTaskActivity *activity = task->Activity();
    activity->Started = false;
    activity->LastRun = activity->RunDate;
    activity->LastRunResult = result;
    activity->LastRunMsg = message;
    activity->LastRunLog = log;
    try {
        if (run->HistoryId > 0)
            m_storage->FinishRun(run->HistoryId, result, log, message, NowDateTime());
        else
            m_storage->SaveRunResult(name, result, log, message, NowDateTime(),
                                     activity->LastRun);
    } catch (const Exception &e) {
        EventLog().Error(QStringLiteral("Unable to save the task execution result: %1")
                             .arg(e.Message()), msHigh);
    }
    if (OnTaskStatusChanged)
        OnTaskStatusChanged(name);
}

bool TSchedulerEngine::HasTaskAhead() const
{
    // A start the loop has posted and the engine not yet made counts as ahead.
    if (m_pendingStarts > 0)
        return true;
    if (!IsActive())
        return false;
    bool ahead = false;
    m_scheduler->Locked([&] {
        for (int i = 0; i < m_tasks->Count() && !ahead; ++i) {
            const TSchedulerTask *s = m_tasks->Items(i)->Schedule();
            ahead = !s->Disabled && !s->HasNoStart() && !s->IsPastFinish();
        }
    });
    return ahead;
}

TTaskActivity *TSchedulerEngine::GetTaskActivity(const QString &name)
{
    TTask *task = FindTask(name);
    if (!task) {
        LogInfo(QStringLiteral("GetTaskActivity: %1 task not found!").arg(name));
        return nullptr;
    }
    const bool paused = !IsActive();
    const qint64 now = m_scheduler->Clock();
    m_scheduler->Locked([task, paused, now] {
        const TSchedulerTask *s = task->Schedule();
        // A paused loop moves no start on: what a resume now would make of the timetable (a
        // run-once start that has passed meanwhile never comes).
        TSchedulerTask resumed;
        if (paused && s->CheckTimetable().isEmpty()) {
            resumed.Assign(s);
            resumed.CalcNextRunAt(now);
            s = &resumed;
        }
        // The moment the start is made, as a wall-clock value (a start in the spring gap
        // shows the end of the gap). A task past its end date has none.
        if (s->IsPastFinish())
            task->Activity()->NextRunDate = NeverDate;
        else
            task->Activity()->NextRunDate = s->HasNoStart() ? s->NextRun()
                                                            : DateTimeFromUtcMs(s->NextRunUtcMs());
    });
    return task->Activity();
}

void TSchedulerEngine::GetTaskHistory(const QString &name, int maxCount,
                                      TTaskHistoryCollection &list)
{
    m_storage->LoadHistory(name, maxCount, list);
}

void TSchedulerEngine::ClearHistory(const QString &name)
{
    m_storage->ClearHistory(name);
}

QString TSchedulerEngine::GetRunLog(int id)
{
    if (!m_storage->HasRun(id))
        throw ESchedulerEngineError(QStringLiteral("no run has the id %1.").arg(id));
    return m_storage->LoadRunLog(id);
}

} // namespace Sched
