#include "scheduler/common/SchedulerTask.h"

#include "scheduler/common/SchedulerDates.h"

#include <algorithm>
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
    if (std::isfinite(start) && start > MinDateTime && start < NeverDate)
        m_lastStart = start;
}

bool TSchedulerTask::IsLastStart(double value) const
{
    // Starts are whole milliseconds; the stored value may differ in its last bits.
    return m_lastStart > MinDateTime && std::abs(value - m_lastStart) * double(MsPerDay) < 0.5;
}

bool TSchedulerTask::HasShortPeriod() const
{
    return TaskType == ttRecurring && (RepeatPeriod == rpMinute || RepeatPeriod == rpHour);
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
    SetNextRun(value, value >= NeverDate || value == NoNextRun ? 0 : UtcMsFromDateTime(value));
}

void TSchedulerTask::SetNextRun(double value, qint64 utcMs)
{
    if (value != NoNextRun && value >= NeverDate)
        value = NeverDate;
    m_nextRun = value;
    m_nextRunUtcMs = HasNoStart() ? 0 : utcMs;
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
    if (TaskType == ttRunOnce) {
        SetNextRun(from <= RunOnceDate ? RunOnceDate : NeverDate);
    } else {
        if (StartDate > from)
            from = StartDate;
        SetNextRun(CalcRecurring(from));
    }
    // The start the last run was made for comes round again when the clock or the zone has
    // moved back since: it is not made twice.
    if (!HasNoStart() && IsLastStart(m_nextRun))
        AdvanceNextRun();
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
    if (HasShortPeriod() && !HasNoStart()) {
        // Inside the repeated autumn hour the clock reads its times the second time round.
        if (m_nextRunUtcMs < utcMs) {
            const qint64 later = LaterUtcMsFromDateTime(m_nextRun);
            if (later >= utcMs)
                SetNextRun(m_nextRun, later);
        }
        TakeRepeatedHour(utcMs);
        if (IsLastStart(m_nextRun))
            AdvanceNextRun();
    }
    for (int i = 0; i < MaxSteps && !HasNoStart() && m_nextRunUtcMs < utcMs; ++i)
        AdvanceNextRun();
}

void TSchedulerTask::TakeRepeatedHour(qint64 fromUtcMs)
{
    if (!HasShortPeriod() || HasNoStart() || m_nextRunUtcMs <= fromUtcMs)
        return;
    const qint64 offset = UtcOffsetMs(fromUtcMs);
    if (UtcOffsetMs(m_nextRunUtcMs) >= offset)
        return;   // the wall clock does not go back in between
    // The second at which it goes back (offsets change on whole seconds).
    qint64 lo = fromUtcMs / 1000, hi = m_nextRunUtcMs / 1000;
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (UtcOffsetMs(mid * 1000) == offset)
            lo = mid;
        else
            hi = mid;
    }
    const qint64 back = hi * 1000;
    // The grid's first start from the time the clock then reads, at that time's second
    // occurrence.
    const double first = CalcRecurring(IncMilliseconds(DateTimeFromUtcMs(back), -1));
    qint64 at = UtcMsFromDateTime(first);
    if (at < back)
        at = LaterUtcMsFromDateTime(first);
    if (at >= back && at < m_nextRunUtcMs)
        SetNextRun(first, at);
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
        if (HasNoStart())
            return;
        // Not the start the last run was made for (the repeated autumn hour brings an hour's
        // wall time round again).
        if (m_nextRunUtcMs > previous && !IsLastStart(m_nextRun))
            return;
    }
    SetNextRun(NeverDate);
}

void TSchedulerTask::StepNextRun()
{
    const qint64 n = RepeatInterval;
    switch (RepeatPeriod) {
    case rpMinute:
    case rpHour: {
        const qint64 from = m_nextRunUtcMs;
        const double next =
            IncMilliseconds(m_nextRun, n * (RepeatPeriod == rpMinute ? MsPerMinute : MsPerHour));
        // The occurrence after the previous start: in the repeated autumn hour, the second.
        qint64 at = UtcMsFromDateTime(next);
        if (at <= from)
            at = std::max(at, LaterUtcMsFromDateTime(next));
        SetNextRun(next, at);
        TakeRepeatedHour(from);
        return;
    }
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
