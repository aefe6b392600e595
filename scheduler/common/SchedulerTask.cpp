#include "scheduler/common/SchedulerTask.h"

#include "scheduler/common/SchedulerDates.h"

#include <cmath>

namespace Sched {

namespace {

// A start that can only be found this many steps on is no start (an interval of minutes
// across a long gap stays far below it).
constexpr int MaxSteps = 100000;


/// The day's date with the time of day of \a time.
double WithTimeOf(double day, double time)
{
    const TDateTimeParts t = DecodeDateTime(time);
    const TDateTimeParts d = DecodeDateTime(day);
    return EncodeDateTime(d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.Msec);
}

/// Monday 00:00 of the week holding \a value.
double MondayOf(double value)
{
    return IncMilliseconds(DateOf(value), -qint64(DayOfTheWeek(value) - 1) * MsPerDay);
}

qint64 DayIndex(double value)
{
    return qint64(std::floor(DateOf(value) + 0.5));
}

int MonthIndex(double value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return p.Year * 12 + p.Month - 1;
}

/// The first count >= \a count that is a multiple of \a interval (count >= 0, interval >= 1).
qint64 UpToMultiple(qint64 count, qint64 interval)
{
    return (count + interval - 1) / interval * interval;
}

} // namespace

// --- the timetable ---------------------------------------------------------------------------

TSchedulerTask::TSchedulerTask(QObject *parent) : TPersistent(parent)
{
    SetDefaults();
}

TSchedulerTask::~TSchedulerTask() = default;

void TSchedulerTask::SetDefaults()
{
    const double now = NowDateTime();
    Name.clear();
    TaskType = ttRecurring;
    StartDate = DateOf(now);
    RepeatPeriod = rpDay;
    RepeatInterval = 1;
    ExecuteTime = now;
    FinishByDate = false;
    FinishDate = IncMilliseconds(DateOf(now), 30 * MsPerDay);
    Disabled = false;
    RunOnceDate = now;
    WeekDays = wdMonday;
    StartAtMinute = 0;
    StartAtSecond = 0;
    m_nextRun = 0;
    m_nextRunUtcMs = 0;
    m_lastStart = MinDateTime;
}

void TSchedulerTask::Assign(const TPersistent *source)
{
    TPersistent::Assign(source);
    if (auto *other = qobject_cast<const TSchedulerTask *>(source)) {
        m_nextRun = other->m_nextRun;
        m_nextRunUtcMs = other->m_nextRunUtcMs;
        m_lastStart = other->m_lastStart;
    }
}

void TSchedulerTask::NoteStart(double start)
{
    if (std::isfinite(start) && start > m_lastStart)
        m_lastStart = start;
}

QString TSchedulerTask::CheckTimetable() const
{
    if (RepeatInterval < 1)
        return QStringLiteral("the repeat interval %1 is below 1").arg(RepeatInterval);
    if (StartAtMinute < 0 || StartAtMinute > 59)
        return QStringLiteral("the minute %1 is outside 0..59").arg(StartAtMinute);
    if (StartAtSecond < 0 || StartAtSecond > 59)
        return QStringLiteral("the second %1 is outside 0..59").arg(StartAtSecond);
    if (int(RepeatPeriod) < rpMinute || int(RepeatPeriod) > rpMonth)
        return QStringLiteral("the repeat period %1 is unknown").arg(int(RepeatPeriod));
    for (double value : {StartDate, ExecuteTime, FinishDate, RunOnceDate}) {
        if (!std::isfinite(value) || value < MinDateTime || value > NeverDate)
            return QStringLiteral("a date is outside the valid range");
    }
    return QString();
}

bool TSchedulerTask::HasNoStart() const
{
    return m_nextRun >= NeverDate || m_nextRun == NoNextRun;
}

bool TSchedulerTask::IsPastFinish() const
{
    return TaskType == ttRecurring && FinishByDate && NextRun() >= FinishDate;
}

void TSchedulerTask::SetNextRun(double value)
{
    if (value != NoNextRun && value >= NeverDate)
        value = NeverDate;
    m_nextRun = value;
    m_nextRunUtcMs = HasNoStart() ? 0 : UtcMsFromDateTime(value);
}

void TSchedulerTask::SetNeverDue()
{
    SetNextRun(NeverDate);
}

// --- CalcNextRun -----------------------------------------------------------------------------

void TSchedulerTask::CalcNextRun(double from)
{
    if (!CheckTimetable().isEmpty()) {
        SetNextRun(NeverDate);
        return;
    }
    // A start at or before the last run has been made (the clock or the zone moved back).
    if (m_lastStart >= from && m_lastStart < NeverDate)
        from = IncMilliseconds(m_lastStart, 1);
    if (TaskType == ttRunOnce) {
        SetNextRun(from <= RunOnceDate ? RunOnceDate : NeverDate);
        return;
    }
    if (StartDate > from)
        from = StartDate;
    SetNextRun(CalcRecurring(from));
}

double TSchedulerTask::CalcRecurring(double from) const
{
    const TDateTimeParts x = DecodeDateTime(from);
    const double date = DateOf(from);
    const qint64 n = RepeatInterval;
    switch (RepeatPeriod) {
    case rpMinute: {
        const int step = n == 1 ? 1 : int(n - x.Minute % n);
        const double grid = EncodeDateTime(x.Year, x.Month, x.Day, x.Hour, x.Minute,
                                           StartAtSecond);
        return IncMilliseconds(grid, step * MsPerMinute);
    }
    case rpHour: {
        const int step = n == 1 ? 1 : int(n - x.Hour % n);
        const double grid = EncodeDateTime(x.Year, x.Month, x.Day, x.Hour, StartAtMinute);
        return IncMilliseconds(grid, step * MsPerHour);
    }
    case rpDay: {
        // The days StartDate + k * n.
        const qint64 offset = DayIndex(date) - DayIndex(StartDate);
        double day = IncMilliseconds(DateOf(StartDate), UpToMultiple(offset, n) * MsPerDay);
        double start = WithTimeOf(day, ExecuteTime);
        if (start < from)
            start = IncMilliseconds(start, n * MsPerDay);
        return start;
    }
    case rpWeek: {
        if (!WeekDays)
            return NoNextRun;
        // The weeks of StartDate's week + k * n.
        const qint64 weeks = (DayIndex(MondayOf(from)) - DayIndex(MondayOf(StartDate))) / 7;
        const qint64 first = UpToMultiple(weeks, n);
        double monday = IncMilliseconds(MondayOf(from), (first - weeks) * 7 * MsPerDay);
        const double start = FirstListedDayFrom(monday, from);
        if (start >= 0)
            return start;
        monday = IncMilliseconds(monday, n * 7 * MsPerDay);
        return FirstListedDayFrom(monday, from);
    }
    case rpMonth: {
        // The months of StartDate's month + k * n.
        const int months = MonthIndex(from) - MonthIndex(StartDate);
        const int first = int(UpToMultiple(months, n));
        double start = WithTimeOf(IncMonth(EncodeDateTime(x.Year, x.Month, 1), first - months),
                                  ExecuteTime);
        if (start < from)
            start = IncMonth(start, int(n));
        return start;
    }
    }
    return NoNextRun;
}

/// The first listed day of the week from \a monday whose start at ExecuteTime is not before
/// \a from; -1 when the week has none.
double TSchedulerTask::FirstListedDayFrom(double monday, double from) const
{
    for (int i = 0; i < 7; ++i) {
        const double day = IncMilliseconds(monday, i * MsPerDay);
        const double start = WithTimeOf(day, ExecuteTime);
        if (WeekDays.testFlag(WeekDayOf(1 + i)) && start >= from)
            return start;
    }
    return -1;
}

void TSchedulerTask::CalcNextRunAt(qint64 utcMs)
{
    CalcNextRun(DateTimeFromUtcMs(utcMs));
    if (TaskType == ttRunOnce) {
        if (!HasNoStart() && m_nextRunUtcMs < utcMs)
            SetNextRun(NeverDate);
        return;
    }
    for (int i = 0; i < MaxSteps && !HasNoStart() && m_nextRunUtcMs < utcMs; ++i)
        AdvanceNextRun();
}

// --- AdvanceNextRun --------------------------------------------------------------------------

void TSchedulerTask::AdvanceNextRun()
{
    if (TaskType == ttRunOnce || !CheckTimetable().isEmpty()) {
        SetNextRun(NeverDate);
        return;
    }
    if (HasNoStart())
        return;
    const qint64 previous = m_nextRunUtcMs;
    for (int i = 0; i < MaxSteps; ++i) {
        StepNextRun();
        if (HasNoStart() || m_nextRunUtcMs > previous)
            return;
    }
    SetNextRun(NeverDate);
}

void TSchedulerTask::StepNextRun()
{
    const qint64 n = RepeatInterval;
    switch (RepeatPeriod) {
    case rpMinute:
        SetNextRun(IncMilliseconds(m_nextRun, n * MsPerMinute));
        return;
    case rpHour:
        SetNextRun(IncMilliseconds(m_nextRun, n * MsPerHour));
        return;
    case rpDay:
        SetNextRun(IncMilliseconds(m_nextRun, n * MsPerDay));
        return;
    case rpMonth:
        SetNextRun(IncMonth(m_nextRun, int(n)));
        return;
    case rpWeek: {
        if (!WeekDays) {
            SetNextRun(NoNextRun);
            return;
        }
        // The next listed day of the same week first, then the first of the week n on.
        const double monday = MondayOf(m_nextRun);
        for (int i = DayOfTheWeek(m_nextRun); i < 7; ++i) {
            if (WeekDays.testFlag(WeekDayOf(1 + i))) {
                SetNextRun(WithTimeOf(IncMilliseconds(monday, i * MsPerDay), ExecuteTime));
                return;
            }
        }
        SetNextRun(FirstListedDayFrom(IncMilliseconds(monday, n * 7 * MsPerDay), MinDateTime));
        return;
    }
    }
    SetNextRun(NoNextRun);
}

} // namespace Sched
