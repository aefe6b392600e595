#pragma once

// The task model: a task (TTask) is its action (what runs: which product, which project), its
// timetable (TSchedulerTask, which also holds its name) and its activity (the current run
// state, never stored). TTaskHistory is the record of one finished run.
//
// Plain data with copying and list handling; no locks (the scheduler engine's thread owns the
// tasks).

#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"

#include <memory>
#include <vector>

namespace Sched {

/// Longest project file, log file and parameter text of a task (a path of the system): every
/// client reads every task at each refresh, so an overlong one would slow them all.
constexpr int MaxTaskPathLength = 4096;

class TTaskAction : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(int ToolID MEMBER ToolID)
    Q_PROPERTY(QString ProjectFile MEMBER ProjectFile)
    Q_PROPERTY(QString LogFile MEMBER LogFile)
    Q_PROPERTY(QString AppParams MEMBER AppParams)

    explicit TTaskAction(QObject *parent = nullptr);
    ~TTaskAction() override;

    /// Product id of the program that runs the project (4: the export program).
    int ToolID = 0;
    QString ProjectFile;
    QString LogFile;
    /// Stored and transferred; the service does not pass it on.
    QString AppParams;
};

class TTaskActivity : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(bool Started MEMBER Started)
    Q_PROPERTY(double RunDate MEMBER RunDate)
    Q_PROPERTY(double NextRunDate MEMBER NextRunDate)
    Q_PROPERTY(double LastRun MEMBER LastRun)
    Q_PROPERTY(Sched::TTaskResult LastRunResult MEMBER LastRunResult)
    Q_PROPERTY(QString LastRunMsg MEMBER LastRunMsg)
    Q_PROPERTY(QString LastRunLog MEMBER LastRunLog)

    explicit TTaskActivity(QObject *parent = nullptr);
    ~TTaskActivity() override;

    bool Started = false;
    double RunDate = MinDateTime;
    double NextRunDate = MinDateTime;
    double LastRun = MinDateTime;
    TTaskResult LastRunResult = trNone;
    QString LastRunMsg;
    QString LastRunLog;
};

class TTask : public TPersistent
{
    Q_OBJECT
public:
    explicit TTask(QObject *parent = nullptr);
    ~TTask() override;

    TTaskAction *Action() const { return m_action; }
    TSchedulerTask *Schedule() const { return m_schedule; }
    TTaskActivity *Activity() const { return m_activity; }
    QString Name() const;

    /// From another TTask: its action, schedule and activity by value.
    void Assign(const TPersistent *source) override;

private:
    TTaskAction *m_action;
    TSchedulerTask *m_schedule;
    TTaskActivity *m_activity;
};

/// An ordered list of task references; it does not own them.
class TTaskCollection
{
public:
    int Add(TTask *task);
    int Count() const { return int(m_items.size()); }
    TTask *Items(int index) const { return m_items.at(size_t(index)); }
    /// Exact, case-sensitive comparison of the whole name; null when none.
    TTask *FindByName(const QString &name) const;
    int IndexOfName(const QString &name) const;
    void Remove(TTask *task);
    void Replace(int index, TTask *task);

private:
    std::vector<TTask *> m_items;
};

class TTaskHistory : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(int ID MEMBER ID)
    Q_PROPERTY(double StartTime MEMBER StartTime)
    Q_PROPERTY(double FinishTime MEMBER FinishTime)
    Q_PROPERTY(Sched::TTaskResult ExecResult MEMBER ExecResult)
    Q_PROPERTY(QString ResultMsg MEMBER ResultMsg)

    explicit TTaskHistory(QObject *parent = nullptr);
    ~TTaskHistory() override;

    int ID = 0;
    double StartTime = 0;
    double FinishTime = 0;
    TTaskResult ExecResult = trNone;
    QString ResultMsg;
};

/// An ordered list of history rows that owns them.
class TTaskHistoryCollection
{
public:
    TTaskHistory *Add(std::unique_ptr<TTaskHistory> row);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TTaskHistory *Items(int index) const { return m_items.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<TTaskHistory>> m_items;
};

} // namespace Sched
