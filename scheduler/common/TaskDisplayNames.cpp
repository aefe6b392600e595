/*
 * Turns task model values into the English words a user sees and decides whether a task has run
 * its course. The names serve in both directions: RepeatPeriodByName searches the output of
 * RepeatPeriodName, so a changed name changes what is recognised as well. The text for interrupted
 * runs doubles as a marker that LastResultText looks for.
 */
#include "scheduler/common/TaskDisplayNames.h"

#include "scheduler/common/SchedulerTask.h"
#include "scheduler/common/TaskClasses.h"

namespace Sched {

namespace {

constexpr TSchedulerTaskRepeatPeriod Periods[] = {rpMinute, rpHour, rpDay, rpWeek, rpMonth};

} // namespace

QString RepeatPeriodName(TSchedulerTaskRepeatPeriod period)
{
    switch (period) {
    case rpMinute: return QStringLiteral("Minute");
    case rpHour: return QStringLiteral("Hour");
    case rpDay: return QStringLiteral("Day");
    case rpWeek: return QStringLiteral("Week");
    case rpMonth: return QStringLiteral("Month");
    }
    return QString();
}

TSchedulerTaskRepeatPeriod RepeatPeriodByName(const QString &name)
{
    for (TSchedulerTaskRepeatPeriod period : Periods) {
        if (QString::compare(name, RepeatPeriodName(period), Qt::CaseInsensitive) == 0)
            return period;
    }
    return rpMinute;
}

QString TaskResultName(TTaskResult result)
{
    switch (result) {
    case trSuccess: return QStringLiteral("Success");
    case trFailure: return QStringLiteral("Failure");
    case trErrors: return QStringLiteral("Warning");
    case trAbort: return QStringLiteral("Aborted");
    case trNone: break;
    }
    return QStringLiteral("(none)");
}

QString InterruptedRunMessage()
{
    // LastResultText compares stored messages with this whole text, so a run recorded under
    // another wording shows as "Aborted".
    return QStringLiteral("The run was interrupted: the scheduler ended before the run did "
                          "(it was killed, or the computer stopped).");
}

QString ServiceStopRunMessage()
{
    return QStringLiteral("The scheduler stopped before the run ended.");
}

QString LastResultText(const TTaskActivity &activity)
{
    // Both parts must match: an aborted run with another message, such as the one for a service
    // stop, stays "Aborted".
    if (activity.LastRunResult == trAbort && activity.LastRunMsg == InterruptedRunMessage())
        return QStringLiteral("Interrupted");
    return TaskResultName(activity.LastRunResult);
}

bool IsTaskExpired(const TSchedulerTask &schedule, const TTaskActivity *activity, double now)
{
    switch (schedule.TaskType) {
    case ttRecurring:
        // The finish date itself is excluded: with FinishDate 46000.0, a next start of 46000.0 is
        // expired and one of 45999.5 is not.
        return schedule.FinishByDate && activity
            && activity->NextRunDate >= schedule.FinishDate;
    case ttRunOnce:
        // Done also when the clock shows a time before its run (set back since): the service
        // then has no start for it.
        return now > schedule.RunOnceDate || (activity && activity->NextRunDate >= NeverDate);
    }
    return false;
}

} // namespace Sched
