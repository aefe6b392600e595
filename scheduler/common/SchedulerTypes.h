#pragma once

// The enumerations of the scheduler's task model and their integer codes in the task database.

#include <QObject>

namespace Sched {

Q_NAMESPACE

enum TSchedulerTaskType { ttRecurring, ttRunOnce };
Q_ENUM_NS(TSchedulerTaskType)

enum TSchedulerTaskRepeatPeriod { rpMinute, rpHour, rpDay, rpWeek, rpMonth };
Q_ENUM_NS(TSchedulerTaskRepeatPeriod)

enum TSchedulerTaskWeekDay {
    wdMonday = 1 << 0,
    wdTuesday = 1 << 1,
    wdWednesday = 1 << 2,
    wdThursday = 1 << 3,
    wdFriday = 1 << 4,
    wdSaturday = 1 << 5,
    wdSunday = 1 << 6
};
Q_DECLARE_FLAGS(TSchedulerTaskWeekDays, TSchedulerTaskWeekDay)
Q_FLAG_NS(TSchedulerTaskWeekDays)

/// The week day of a day number 1 (Monday) .. 7 (Sunday).
TSchedulerTaskWeekDay WeekDayOf(int dayOfWeek);

int RepeatPeriodToCode(TSchedulerTaskRepeatPeriod value);
TSchedulerTaskRepeatPeriod CodeToRepeatPeriod(int code);
int TaskTypeToCode(TSchedulerTaskType value);
TSchedulerTaskType CodeToTaskType(int code);
/// Two bits per day, Monday in the highest pair: Monday 4096 ... Sunday 1.
int WeekDaysToCode(TSchedulerTaskWeekDays value);
TSchedulerTaskWeekDays CodeToWeekDays(int code);

enum TTaskResult { trNone, trSuccess, trFailure, trErrors, trAbort };
Q_ENUM_NS(TTaskResult)

/// Database code of a result: trSuccess 1 .. trAbort 4, trNone 0; other codes read as trNone.
int TaskResultToCode(TTaskResult value);
TTaskResult CodeToTaskResult(int code);

} // namespace Sched

Q_DECLARE_OPERATORS_FOR_FLAGS(Sched::TSchedulerTaskWeekDays)
