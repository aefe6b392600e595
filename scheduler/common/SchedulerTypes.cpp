/*
 * Translates the scheduler's enumerations to and from the integer codes of the task database. Each
 * pair of functions must agree on its codes, because a stored code is read back through its
 * partner. An unknown code falls back to a fixed value instead of failing.
 */
#include "scheduler/common/SchedulerTypes.h"

namespace Sched {

namespace {

const TSchedulerTaskWeekDay WeekDayOrder[7] = {wdMonday, wdTuesday, wdWednesday, wdThursday,
                                               wdFriday, wdSaturday, wdSunday};

} // namespace

TSchedulerTaskWeekDay WeekDayOf(int dayOfWeek)
{
    // Shifts day numbers 1..7 onto indexes 0..6: 1 gives 7 % 7 = 0 (Monday), 7 gives 13 % 7 = 6
    // (Sunday).
    return WeekDayOrder[(dayOfWeek + 6) % 7];
}

int RepeatPeriodToCode(TSchedulerTaskRepeatPeriod value)
{
    return int(value) + 1;
}

TSchedulerTaskRepeatPeriod CodeToRepeatPeriod(int code)
{
    switch (code) {
    case 2: return rpHour;
    case 3: return rpDay;
    case 4: return rpWeek;
    case 5: return rpMonth;
    default: return rpMinute;
    }
}

int TaskTypeToCode(TSchedulerTaskType value)
{
    return value == ttRunOnce ? 1 : 0;
}

TSchedulerTaskType CodeToTaskType(int code)
{
    return code == 1 ? ttRunOnce : ttRecurring;
}

int WeekDaysToCode(TSchedulerTaskWeekDays value)
{
    int code = 0;
    for (TSchedulerTaskWeekDay day : WeekDayOrder)
        code = (code << 2) + (value.testFlag(day) ? 1 : 0);
    return code;
}

TSchedulerTaskWeekDays CodeToWeekDays(int code)
{
    TSchedulerTaskWeekDays days;
    for (int i = 0; i < 7; ++i) {
        // Tests the low bit of pair i, with Sunday in pair 0: 4096 is bit 12, so i = 6 and Monday.
        if (code & (1 << (2 * i)))
            days |= WeekDayOrder[6 - i];
    }
    return days;
}

int TaskResultToCode(TTaskResult value)
{
    switch (value) {
    case trSuccess: return 1;
    case trFailure: return 2;
    case trErrors: return 3;
    case trAbort: return 4;
    case trNone: break;
    }
    return 0;
}

TTaskResult CodeToTaskResult(int code)
{
    switch (code) {
    case 1: return trSuccess;
    case 2: return trFailure;
    case 3: return trErrors;
    case 4: return trAbort;
    default: return trNone;
    }
}

} // namespace Sched
