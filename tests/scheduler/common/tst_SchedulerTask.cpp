/*
 * Pins down the arithmetic of timetables: local time against UTC, the next start counted from a
 * moment, the start after that, and the integer codes for stored values. Most tests are tables in
 * which a TTimetable is copied into a fresh TSchedulerTask and the resulting NextRun is compared
 * as text. CalcNextRun has to come before AdvanceNextRun, since the latter takes no moment and
 * moves on from the start already set. NoteStart, where used, comes before CalcNextRun, which then
 * leaves that one start out. Expected times are wall-clock times of Berlin, the zone set by the
 * included header.
 */
#include "TimeZone.h"

#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Sched;

namespace {

// Leaving out the time gives midnight, which many rows use as the moment to count from.
double D(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s);
}

// The Z at the end of the text makes it UTC, so the expected value does not depend on the zone
// under test.
qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// The two markers are tested before formatting, so a table can hold "never", "none" and real dates
// in one column.
std::string Text(double value)
{
    if (value == NeverDate)
        return "never";
    if (value == NoNextRun)
        return "none";
    return DateTimeText(value).toStdString();
}

// The tables fill this by position, so the order of the fields is part of their meaning: {rpHour,
// 2, wdMonday, 15} is every 2 hours at minute 15. Reordering the fields would change cases or stop
// them compiling. Untouched, it is a daily start at 10:00 from 1 January 2024.
struct TTimetable
{
    TSchedulerTaskRepeatPeriod Period = rpDay;
    int Interval = 1;
    // Counts for weekly timetables. The daily rows keep Monday here and still start on other days,
    // such as Wednesday 13 March 2024.
    TSchedulerTaskWeekDays Days = wdMonday;
    int Minute = 0;
    int Second = 0;
    double StartDate = D(2024, 1, 1);   // a Monday
    TSchedulerTaskType Type = ttRecurring;
    double RunOnce = 0;
    // Sets the time for daily, weekly and monthly starts. Hourly and minute timetables run around
    // the clock and take Minute and Second instead.
    int Hour = 10;   ///< of ExecuteTime
};

void ApplyTimetable(TSchedulerTask &task, const TTimetable &t)
{
    task.RepeatPeriod = t.Period;
    task.RepeatInterval = t.Interval;
    task.WeekDays = t.Days;
    task.StartAtMinute = t.Minute;
    task.StartAtSecond = t.Second;
    task.StartDate = t.StartDate;
    // The date is filler, since only the time of day takes part.
    task.ExecuteTime = D(2000, 1, 1, t.Hour, 0);
    task.TaskType = t.Type;
    task.RunOnceDate = t.RunOnce;
}

} // namespace

TEST(SchedulerDates, LocalTimeAcrossDaylightSavingChanges)
{
    // Reading the variable also guarantees that its initialiser, which sets the zone, has run.
    ASSERT_TRUE(BerlinTimeZone);
    struct Case { double local; const char *utc; };
    // Berlin is one hour ahead of UTC in winter and two in summer, so noon is 11:00 UTC in January
    // and 10:00 UTC in July.
    const Case cases[] = {
        {D(2024, 1, 15, 12, 0), "2024-01-15T11:00:00Z"},
        {D(2024, 7, 15, 12, 0), "2024-07-15T10:00:00Z"},
        // Spring gap: 02:00-03:00 does not exist; its values stand for 03:00 CEST.
        {D(2024, 3, 31, 2, 0), "2024-03-31T01:00:00Z"},
        {D(2024, 3, 31, 2, 30), "2024-03-31T01:00:00Z"},
        {D(2024, 3, 31, 3, 0), "2024-03-31T01:00:00Z"},
        // Autumn: 02:00-03:00 occurs twice; the first occurrence (CEST) counts.
        {D(2024, 10, 27, 2, 30), "2024-10-27T00:30:00Z"},
        {D(2024, 10, 27, 3, 0), "2024-10-27T02:00:00Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UtcMsFromDateTime(c.local), Utc(c.utc)) << c.utc;
    // Both autumn instants read back as the same wall-clock value.
    EXPECT_EQ(Text(DateTimeFromUtcMs(Utc("2024-10-27T00:30:00Z"))),
              Text(DateTimeFromUtcMs(Utc("2024-10-27T01:30:00Z"))));
    // A day missing in the target month becomes its last day, 29 February in 2024 and 28 February
    // in 2023, and the time of day is kept.
    EXPECT_EQ(Text(IncMonth(D(2024, 1, 31, 7, 5), 1)), "2024-02-29 07:05:00");
    EXPECT_EQ(Text(IncMonth(D(2023, 1, 31), 1)), "2023-02-28 00:00:00");
    // Days count from Monday as 1 to Sunday as 7.
    EXPECT_EQ(DayOfTheWeek(D(2024, 1, 1)), 1);
    EXPECT_EQ(DayOfTheWeek(D(2024, 12, 29)), 7);
}

TEST(SchedulerTask, CalcNextRun)
{
    TTimetable day;
    TTimetable minute15{rpMinute, 15};
    TTimetable minute1s10{rpMinute, 1, wdMonday, 0, 10};
    TTimetable hour30{rpHour, 1, wdMonday, 30};
    TTimetable monWed{rpWeek, 1, wdMonday | wdWednesday};
    // An empty set of days gives NoNextRun, a different marker from the NeverDate of a run-once
    // task whose time has passed.
    TTimetable noDays{rpWeek, 1, {}};
    TTimetable month{rpMonth, 1};
    TTimetable later = day;
    later.StartDate = D(2024, 5, 1);
    TTimetable once = day;
    once.Type = ttRunOnce;
    once.RunOnce = D(2024, 3, 13, 9, 0);
    TTimetable every3 = day;
    every3.Interval = 3;
    every3.StartDate = D(2024, 3, 1);
    TTimetable leapEvery2 = day;
    leapEvery2.Interval = 2;
    leapEvery2.StartDate = D(2024, 2, 29);
    // 29 February 2024 is a Thursday. Two weeks on is 14 March, so Thursday 7 March must be
    // skipped.
    TTimetable leapWeeks{rpWeek, 2, wdThursday};
    leapWeeks.StartDate = D(2024, 2, 29);
    TTimetable mondays{rpWeek, 1, wdMonday};
    TTimetable fortnight{rpWeek, 2, wdMonday};
    // Monday 23 December plus 14 days is 6 January. The rhythm runs across the year end and leaves
    // out 30 December.
    fortnight.StartDate = D(2024, 12, 23);
    TTimetable day2023 = day;
    // With the default StartDate in 2024, no start in 2023 would be possible.
    day2023.StartDate = D(2023, 1, 1);
    TTimetable quarter{rpMonth, 3};
    // The StartDate fixes which months count, here February, May and so on. The day is not taken
    // over: monthly starts fall on the first, so 15 March leads to 1 May.
    quarter.StartDate = D(2024, 2, 10);

    struct Case { const char *what; TTimetable t; double x; const char *next; };
    // Minute and hour timetables first move on to a later minute or hour and then apply Minute and
    // Second: 10:05:05 with second 10 gives 10:06:10, not 10:05:10, and 10:05 with minute 30 gives
    // 11:30. Equality differs too: 10:15 on the 15-minute grid gives 10:30, while a daily start at
    // exactly 10:00 is kept.
    const Case cases[] = {
        {"15 min mid-grid", minute15, D(2024, 3, 13, 10, 7, 40), "2024-03-13 10:15:00"},
        {"15 min on grid", minute15, D(2024, 3, 13, 10, 15), "2024-03-13 10:30:00"},
        {"1 min at second 10", minute1s10, D(2024, 3, 13, 10, 5, 5), "2024-03-13 10:06:10"},
        {"hourly at minute 30", hour30, D(2024, 3, 13, 10, 5), "2024-03-13 11:30:00"},
        {"day before time", day, D(2024, 3, 13, 9, 59, 59), "2024-03-13 10:00:00"},
        {"day at time", day, D(2024, 3, 13, 10, 0), "2024-03-13 10:00:00"},
        {"day after time", day, D(2024, 3, 13, 10, 0, 1), "2024-03-14 10:00:00"},
        {"Mon+Wed from Monday 11:00", monWed, D(2024, 3, 11, 11, 0), "2024-03-13 10:00:00"},
        {"week without days", noDays, D(2024, 3, 11, 11, 0), "none"},
        {"month mid-month", month, D(2024, 3, 15), "2024-04-01 10:00:00"},
        {"month first day early", month, D(2024, 3, 1, 9, 0), "2024-03-01 10:00:00"},
        {"StartDate ahead", later, D(2024, 3, 13, 12, 0), "2024-05-01 10:00:00"},
        {"run once passed", once, D(2024, 3, 13, 9, 1), "never"},
        {"run once ahead", once, D(2024, 3, 13, 8, 0), "2024-03-13 09:00:00"},
        {"31 Jan", day, D(2024, 1, 31, 11, 0), "2024-02-01 10:00:00"},
        {"30 Apr", day, D(2024, 4, 30, 23, 0), "2024-05-01 10:00:00"},
        {"31 Dec", day, D(2024, 12, 31, 10, 30), "2025-01-01 10:00:00"},
        {"month from 31 Jan", month, D(2024, 1, 31, 11, 0), "2024-02-01 10:00:00"},
        {"month from 31 Dec", month, D(2024, 12, 31, 11, 0), "2025-01-01 10:00:00"},
        {"leap day 2024", day, D(2024, 2, 28, 11, 0), "2024-02-29 10:00:00"},
        {"no leap day 2023", day2023, D(2023, 2, 28, 11, 0), "2023-03-01 10:00:00"},
        {"every 2 days from 29 Feb", leapEvery2, D(2024, 3, 1, 0, 0), "2024-03-02 10:00:00"},
        {"every 2 weeks from 29 Feb", leapWeeks, D(2024, 3, 1, 0, 0), "2024-03-14 10:00:00"},
        {"Mondays across New Year", mondays, D(2024, 12, 31, 12, 0), "2025-01-06 10:00:00"},
        {"every 2nd week across New Year", fortnight, D(2024, 12, 24), "2025-01-06 10:00:00"},
        // The rhythm counts from StartDate (1, 4, 7 March), whatever moment recomputes it.
        {"every 3 days, recompute on day 5", every3, D(2024, 3, 5, 12, 0), "2024-03-07 10:00:00"},
        {"every 3 days, recompute on day 7", every3, D(2024, 3, 7, 9, 0), "2024-03-07 10:00:00"},
        {"every 3 months from Feb", quarter, D(2024, 3, 15), "2024-05-01 10:00:00"},
    };
    for (const Case &c : cases) {
        // A new task for each row, so no start noted or calculated earlier can influence the
        // result.
        TSchedulerTask task;
        ApplyTimetable(task, c.t);
        task.CalcNextRun(c.x);
        EXPECT_EQ(Text(task.NextRun()), std::string(c.next)) << c.what;
    }
}

// The start the last run was made for is not made again, whatever the moment the next start
// is counted from; every other start comes as the timetable says (the task that ran under a
// clock far ahead, the one whose time was edited, the wall clock of a zone hours behind).
TEST(SchedulerTask, TheStartTheLastRunWasMadeForIsNotMadeAgain)
{
    TTimetable day;
    TTimetable noon = day;
    // Stands for the daily task after its time was edited from 10:00 to 12:00.
    noon.Hour = 12;
    TTimetable minute{rpMinute, 1};
    TTimetable minute15{rpMinute, 15};
    TTimetable hour{rpHour, 1};
    TTimetable once = day;
    once.Type = ttRunOnce;
    once.RunOnce = D(2024, 3, 13, 9, 0);
    // last is the start handed to NoteStart, and x is the moment to count from.
    struct Case { const char *what; TTimetable t; double last; double x; const char *next; };
    // Only a start equal to last is left out; whether last is earlier or later does not matter.
    // From 10:07 with last 10:15 the next is 10:30, yet a last start in March 2025 does not hold
    // back 13 March 2024. Skipping everything up to last would leave that task idle for a year.
    const Case cases[] = {
        {"daily, clock set back to 09:30", day, D(2024, 3, 13, 10, 0), D(2024, 3, 13, 9, 30),
         "2024-03-14 10:00:00"},
        {"daily, counted from its own start", day, D(2024, 3, 13, 10, 0),
         D(2024, 3, 13, 10, 0), "2024-03-14 10:00:00"},
        {"daily, the start of the day before", day, D(2024, 3, 12, 10, 0),
         D(2024, 3, 13, 9, 30), "2024-03-13 10:00:00"},
        {"daily, ran a year ahead, clock put right", day, D(2025, 3, 13, 10, 0),
         D(2024, 3, 13, 9, 0), "2024-03-13 10:00:00"},
        {"ran at 10:00, edited to 12:00", noon, D(2024, 3, 13, 10, 0), D(2024, 3, 13, 10, 30),
         "2024-03-13 12:00:00"},
        {"every minute, six hours behind", minute, D(2024, 3, 13, 16, 0),
         D(2024, 3, 13, 10, 0, 30), "2024-03-13 10:01:00"},
        {"hourly, six hours behind", hour, D(2024, 3, 13, 16, 0), D(2024, 3, 13, 10, 0, 30),
         "2024-03-13 11:00:00"},
        {"every 15 minutes, its last start next", minute15, D(2024, 3, 13, 10, 15),
         D(2024, 3, 13, 10, 7), "2024-03-13 10:30:00"},
        {"run once that has run", once, D(2024, 3, 13, 9, 0), D(2024, 3, 13, 8, 0), "never"},
        {"run once, ran for an earlier time", once, D(2024, 3, 12, 9, 0), D(2024, 3, 13, 8, 0),
         "2024-03-13 09:00:00"},
    };
    for (const Case &c : cases) {
        TSchedulerTask task;
        ApplyTimetable(task, c.t);
        task.NoteStart(c.last);
        task.CalcNextRun(c.x);
        EXPECT_EQ(Text(task.NextRun()), std::string(c.next)) << c.what;
        // A copy (an edit keeps it) knows it too.
        TSchedulerTask copy;
        copy.Assign(&task);
        // Counting anew from x makes the result depend on the noted start that Assign carried
        // over, not on a copied NextRun.
        copy.CalcNextRun(c.x);
        EXPECT_EQ(Text(copy.NextRun()), std::string(c.next)) << c.what;
    }
}

TEST(SchedulerTask, AdvanceNextRun)
{
    // x: the moment CalcNextRun starts from; first: its start; next: the start after it.
    struct Case { const char *what; TTimetable t; double x; const char *first; const char *next; };
    const TSchedulerTaskWeekDays monWed = wdMonday | wdWednesday;
    // Each step is counted from the start just reached, not from x. With every second week,
    // Wednesday 13 March is followed by Monday 25 March, because the week of 18 March is off; with
    // every week it is 18 March.
    const Case cases[] = {
        {"15 min", {rpMinute, 15}, D(2024, 3, 13, 10, 14, 30), "2024-03-13 10:15:00",
         "2024-03-13 10:30:00"},
        {"every 2 hours", {rpHour, 2, wdMonday, 15}, D(2024, 3, 13, 9, 20), "2024-03-13 10:15:00",
         "2024-03-13 12:15:00"},
        {"every 3 days", {rpDay, 3}, D(2024, 1, 1, 9, 0), "2024-01-01 10:00:00",
         "2024-01-04 10:00:00"},
        {"month", {rpMonth, 1}, D(2024, 1, 1), "2024-01-01 10:00:00", "2024-02-01 10:00:00"},
        {"quarter", {rpMonth, 3}, D(2024, 10, 2), "2025-01-01 10:00:00", "2025-04-01 10:00:00"},
        // The next listed day of the same week comes first.
        {"Mon+Wed after Monday", {rpWeek, 1, monWed}, D(2024, 3, 11), "2024-03-11 10:00:00",
         "2024-03-13 10:00:00"},
        {"Mon+Wed after Wednesday", {rpWeek, 1, monWed}, D(2024, 3, 12), "2024-03-13 10:00:00",
         "2024-03-18 10:00:00"},
        {"Mon+Wed every 2nd week", {rpWeek, 2, monWed}, D(2024, 3, 12), "2024-03-13 10:00:00",
         "2024-03-25 10:00:00"},
        {"Mon+Fri across New Year", {rpWeek, 1, wdMonday | wdFriday}, D(2024, 12, 27),
         "2024-12-27 10:00:00", "2024-12-30 10:00:00"},
        {"Fridays across New Year", {rpWeek, 1, wdFriday}, D(2024, 12, 27), "2024-12-27 10:00:00",
         "2025-01-03 10:00:00"},
        {"week without days", {rpWeek, 1, {}}, D(2024, 3, 11), "none", "none"},
        {"run once", {rpDay, 1, wdMonday, 0, 0, D(2024, 1, 1), ttRunOnce, D(2024, 3, 11, 8, 0)},
         D(2024, 3, 11), "2024-03-11 08:00:00", "never"},
        // Into the spring gap: 02:00 stands for 03:00 CEST, which 03:00 itself names too, so
        // the start after 02:00 is 04:00.
        {"hourly into the gap", {rpHour, 1}, D(2024, 3, 31, 0, 30), "2024-03-31 01:00:00",
         "2024-03-31 02:00:00"},
        {"hourly out of the gap", {rpHour, 1}, D(2024, 3, 31, 1, 30), "2024-03-31 02:00:00",
         "2024-03-31 04:00:00"},
    };
    for (const Case &c : cases) {
        TSchedulerTask task;
        ApplyTimetable(task, c.t);
        task.CalcNextRun(c.x);
        // ASSERT, because the next start says nothing if the first one is already wrong.
        ASSERT_EQ(Text(task.NextRun()), std::string(c.first)) << c.what;
        // Has to keep "none" as it is and turn a run-once start into "never".
        task.AdvanceNextRun();
        EXPECT_EQ(Text(task.NextRun()), std::string(c.next)) << c.what;
    }
}

TEST(SchedulerTask, BadTimetableIsNeverDue)
{
    struct Case { int interval; int minute; int second; };
    // Each row breaks one rule: an interval of zero or less, a minute of 60 or -1, or a second of
    // 60.
    const Case cases[] = {{0, 0, 0}, {-3, 0, 0}, {1, 60, 0}, {1, -1, 0}, {1, 0, 60}};
    for (const Case &c : cases) {
        TSchedulerTask task;
        task.RepeatPeriod = rpMinute;
        task.RepeatInterval = c.interval;
        task.StartAtMinute = c.minute;
        task.StartAtSecond = c.second;
        // CheckTimetable reports a bad timetable by a text that is not empty.
        EXPECT_FALSE(task.CheckTimetable().isEmpty()) << c.interval << c.minute << c.second;
        task.CalcNextRun(D(2024, 3, 13));
        EXPECT_EQ(task.NextRun(), NeverDate);
        // Advancing must leave the marker alone. Adding an interval of 0 would otherwise produce
        // the same start again and again.
        task.AdvanceNextRun();
        EXPECT_EQ(task.NextRun(), NeverDate);
    }
}

TEST(SchedulerTask, DatabaseCodes)
{
    // Days take every second bit, from bit 0 for Sunday up to bit 12 for Monday. All seven
    // together give 4096+1024+256+64+16+4+1 = 5461.
    EXPECT_EQ(WeekDaysToCode(wdMonday), 4096);
    EXPECT_EQ(WeekDaysToCode(wdSunday), 1);
    const TSchedulerTaskWeekDays all = wdMonday | wdTuesday | wdWednesday | wdThursday | wdFriday
        | wdSaturday | wdSunday;
    EXPECT_EQ(WeekDaysToCode(all), 5461);
    EXPECT_EQ(CodeToWeekDays(3), TSchedulerTaskWeekDays(wdSunday));   // odd bit ignored
    // 8192 and 2 are bits between or beyond the day bits and drop out.
    EXPECT_EQ(CodeToWeekDays(5461 | 8192 | 2), all);
    for (int code = 0; code < 5462; ++code) {
        // The mask selects the odd bits up to bit 11, and bit 13 cannot occur below 5462. What
        // remains is every one of the 128 possible sets of days, and each must survive the way
        // there and back.
        if ((code & 0xAAA) == 0) {
            ASSERT_EQ(WeekDaysToCode(CodeToWeekDays(code)), code);
        }
    }
    struct Case { int code; TSchedulerTaskRepeatPeriod period; };
    // Stored codes run from 1 to 5. The neighbours 0 and 6 fall back to rpMinute instead of
    // failing.
    for (Case c : {Case{0, rpMinute}, Case{1, rpMinute}, Case{2, rpHour}, Case{3, rpDay},
                   Case{4, rpWeek}, Case{5, rpMonth}, Case{6, rpMinute}})
        EXPECT_EQ(CodeToRepeatPeriod(c.code), c.period) << c.code;
    EXPECT_EQ(RepeatPeriodToCode(rpMonth), 5);
    EXPECT_EQ(CodeToTaskType(1), ttRunOnce);
    EXPECT_EQ(CodeToTaskType(2), ttRecurring);
    EXPECT_EQ(TaskTypeToCode(ttRunOnce), 1);
}
