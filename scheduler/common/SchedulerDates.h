#pragma once

// Date-time values of the scheduler: the local wall-clock date and time as a number of days
// since 30 December 1899 (the whole part the date, the fraction the time of day), as stored
// in the task database and sent in the transfer forms.
//
// A wall-clock value names a moment only together with the time zone (TZ, the process's local
// time). Two rules make that mapping total, so that no start is lost and none is made twice:
// a value inside the spring gap of a daylight-saving change stands for the end of the gap (the
// first moment after it), and a value that occurs twice in autumn stands for its first
// occurrence. Thread-safe (glibc's localtime_r).

#include <QString>

namespace Sched {

/// The smallest date-time value (1 January of the year 100): no date.
inline constexpr double MinDateTime = -657434.0;
/// 31 December 9999 23:59:59.999, the largest date-time: a start that never comes.
inline constexpr double NeverDate = 2958465.99999;
/// No valid start (a weekly timetable without week days).
inline constexpr double NoNextRun = -1.0;

inline constexpr qint64 MsPerMinute = 60000;
inline constexpr qint64 MsPerHour = 3600000;
inline constexpr qint64 MsPerDay = 86400000;

/// The wall-clock value of an instant (milliseconds since 1970 UTC).
double DateTimeFromUtcMs(qint64 utcMs);
/// The instant a wall-clock value stands for (rules above).
qint64 UtcMsFromDateTime(double value);
/// The later instant of a value that occurs twice (autumn); else as UtcMsFromDateTime.
qint64 LaterUtcMsFromDateTime(double value);
/// The local zone's offset from UTC at an instant, in milliseconds.
qint64 UtcOffsetMs(qint64 utcMs);
/// The current local date-time.
double NowDateTime();

/// A value from its parts (month 1..12, day 1..31); the time parts may exceed their range
/// and then carry over.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                      int second = 0, int msec = 0);
struct TDateTimeParts
{
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Msec = 0;
};
TDateTimeParts DecodeDateTime(double value);
/// The date part (midnight of that day).
double DateOf(double value);
/// The time-of-day part.
double TimeOf(double value);
/// Day of the week, 1 Monday .. 7 Sunday.
int DayOfTheWeek(double value);
/// The value \a months months later (or earlier), the day clamped to the month's length.
double IncMonth(double value, int months);
/// \a value plus \a ms milliseconds, computed exactly on whole milliseconds.
double IncMilliseconds(double value, qint64 ms);
/// "yyyy-mm-dd hh:nn:ss" for messages and test output.
QString DateTimeText(double value);

} // namespace Sched
