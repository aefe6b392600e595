#pragma once

// The timetable of a task (TSchedulerTask), which also carries the task's name, and the codes
// of its enumerations in the task database.
//
// CalcNextRun answers the next start counted from a moment, AdvanceNextRun the start after the
// one just made. Starts are local wall-clock values (SchedulerDates.h): minute and hour starts
// lie on a grid counted from the full hour or from midnight, day, week and month starts come at
// the time of ExecuteTime. RepeatInterval counts days, weeks and months from StartDate, so a
// recompute (after a sleep of the machine, a clock change, an edit) keeps the rhythm: an
// every-3-days task stays on its days. AdvanceNextRun never gives a start whose instant is not
// after the previous one's (a daylight-saving change folds two wall-clock values onto one
// instant). Minute and hour starts go on through the hour that the end of summer time repeats
// (the wall clock goes back, and its grid comes round again); day, week and month starts come
// at the first occurrence of their time. A timetable whose values are out of range
// (CheckTimetable) computes NeverDate.
//
// LastStart is the start the task's last scheduled run was made for: that date and time of the
// timetable, as the loop handed it over (not the moment the run began, and not a run by hand).
// That one start is never made again, whatever the clock or the time zone does afterwards (set
// back, the service started again in a zone behind); every other start comes as the timetable
// says. So a run-once task that has run is done. The task database keeps it with the task.
//
// Not thread-safe by itself: the scheduling loop guards NextRun with its lock.

#include "core/system/Persistent.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTypes.h"

namespace Sched {

class TSchedulerTask : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(Sched::TSchedulerTaskType TaskType MEMBER TaskType)
    Q_PROPERTY(double StartDate MEMBER StartDate)
    Q_PROPERTY(Sched::TSchedulerTaskRepeatPeriod RepeatPeriod MEMBER RepeatPeriod)
    Q_PROPERTY(int RepeatInterval MEMBER RepeatInterval)
    Q_PROPERTY(double ExecuteTime MEMBER ExecuteTime)
    Q_PROPERTY(bool FinishByDate MEMBER FinishByDate)
    Q_PROPERTY(double FinishDate MEMBER FinishDate)
    Q_PROPERTY(bool Disabled MEMBER Disabled)
    Q_PROPERTY(double RunOnceDate MEMBER RunOnceDate)
    Q_PROPERTY(Sched::TSchedulerTaskWeekDays WeekDays MEMBER WeekDays)
    Q_PROPERTY(int StartAtMinute MEMBER StartAtMinute)
    Q_PROPERTY(int StartAtSecond MEMBER StartAtSecond)

    explicit TSchedulerTask(QObject *parent = nullptr);
    ~TSchedulerTask() override;

    QString Name;
    TSchedulerTaskType TaskType = ttRecurring;
    double StartDate = 0;
    TSchedulerTaskRepeatPeriod RepeatPeriod = rpDay;
    int RepeatInterval = 1;
    double ExecuteTime = 0;
    bool FinishByDate = false;
    double FinishDate = 0;
    bool Disabled = false;
    double RunOnceDate = 0;
    TSchedulerTaskWeekDays WeekDays = wdMonday;
    int StartAtMinute = 0;
    int StartAtSecond = 0;

    /// The defaults: today 00:00 as StartDate, now as ExecuteTime and RunOnceDate, FinishDate
    /// 30 days after today.
    void SetDefaults();
    void Assign(const TPersistent *source) override;

    /// Empty when the timetable's values are in range, else what is wrong (for messages).
    QString CheckTimetable() const;

    double NextRun() const { return m_nextRun; }
    /// The instant NextRun stands for (milliseconds since 1970 UTC); meaningless for the markers.
    qint64 NextRunUtcMs() const { return m_nextRunUtcMs; }
    /// True when NextRun is NeverDate or NoNextRun: no start to make.
    bool HasNoStart() const;
    /// A recurring task finishing by a date whose next start is on or after that date.
    bool IsPastFinish() const;
    /// The start the last scheduled run was made for; MinDateTime when there is none.
    double LastStart() const { return m_lastStart; }
    /// Records \a start (a start of this timetable) as the one the last run was made for.
    void NoteStart(double start);

    void CalcNextRun(double from);
    void AdvanceNextRun();
    /// CalcNextRun from the wall-clock value of \a utcMs, then on until the start's instant is
    /// not before \a utcMs (in the repeated autumn hour a wall-clock value may name an instant
    /// already past).
    void CalcNextRunAt(qint64 utcMs);
    /// Parks the timetable: no start until the next CalcNextRun.
    void SetNeverDue();

private:
    void SetNextRun(double value);
    void SetNextRun(double value, qint64 utcMs);
    /// True when \a value is LastStart.
    bool IsLastStart(double value) const;
    bool HasShortPeriod() const;
    void StepNextRun();
    /// A minute or hour start that the repeated autumn hour brings before the present NextRun,
    /// counted from \a fromUtcMs (the previous start or the present moment).
    void TakeRepeatedHour(qint64 fromUtcMs);
    double CalcRecurring(double from) const;
    double FirstListedDayFrom(double monday, double from) const;

    double m_nextRun = 0;
    qint64 m_nextRunUtcMs = 0;
    double m_lastStart = MinDateTime;
};

} // namespace Sched
