#pragma once

// What the desktop agent shows of the task model: the fixed English names of repeat periods
// and run results, and whether a task will not run any more.

#include "scheduler/common/SchedulerTypes.h"

#include <QString>

namespace Sched {

class TSchedulerTask;
class TTaskActivity;

/// "Minute", "Hour", "Day", "Week", "Month"; empty for a value outside the five.
QString RepeatPeriodName(TSchedulerTaskRepeatPeriod period);
/// The period whose name equals \a name ignoring case; rpMinute when none does.
TSchedulerTaskRepeatPeriod RepeatPeriodByName(const QString &name);
/// "Success", "Failure", "Warning" (trErrors), "Aborted"; "(none)" for trNone and any other.
QString TaskResultName(TTaskResult result);

/// The result message of a run its service never finished (killed, out of memory, power cut),
/// put on its history row when the next service starts.
QString InterruptedRunMessage();
/// The message of a run the service ended by its own stop (SIGTERM, the session's end).
QString ServiceStopRunMessage();
/// The list's "Last Result" of a task: "Interrupted" for a run its service never finished,
/// else the result's name.
QString LastResultText(const TTaskActivity &activity);

/// True when the task will not start any more: a run-once task whose date lies before \a now
/// or for which the service reports no next start (in \a activity: it has run);
/// a recurring task with an end date whose next start, as the service reports it in
/// \a activity's NextRunDate, lies at or after that date (without an activity: false).
bool IsTaskExpired(const TSchedulerTask &schedule, const TTaskActivity *activity, double now);

} // namespace Sched
