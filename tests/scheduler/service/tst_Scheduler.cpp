#include "tests/scheduler/common/TimeZone.h"

#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"
#include "scheduler/service/Scheduler.h"

#include <QDateTime>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

using namespace Sched;

namespace {

qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

std::string UtcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string LocalText(qint64 ms)
{
    return DateTimeText(DateTimeFromUtcMs(ms)).toStdString();
}

/// A loop driven by a clock of its own: passes every \a stepMs from \a from to \a to; records
/// the instant of every start per timetable.
struct TDrivenLoop
{
    TScheduler Scheduler;
    qint64 Now = 0;
    std::map<QString, std::vector<qint64>> Starts;
    QStringList Errors;
    QStringList Skipped;

    TDrivenLoop()
    {
        Scheduler.Clock = [this] { return Now; };
        Scheduler.OnStartTask = [this](TSchedulerTask *t) { Starts[t->Name].push_back(Now); };
        Scheduler.OnTimetableError = [this](TSchedulerTask *t, const QString &why) {
            Errors << t->Name + QStringLiteral(": ") + why;
        };
        Scheduler.OnStartsSkipped = [this](const QString &line) { Skipped << line; };
    }
    void Drive(qint64 from, qint64 to, qint64 stepMs = 1000)
    {
        for (Now = from; Now <= to; Now += stepMs)
            Scheduler.RunPass(Now);
    }
};

void Daily(TSchedulerTask &t, const char *name, int hour, int minute)
{
    t.Name = QString::fromLatin1(name);
    t.RepeatPeriod = rpDay;
    t.StartDate = EncodeDateTime(2024, 1, 1);
    t.ExecuteTime = EncodeDateTime(2000, 1, 1, hour, minute);
}

} // namespace

TEST(Scheduler, DailyStartsOncePerDayAcrossDaylightSavingChanges)
{
    ASSERT_TRUE(BerlinTimeZone);
    struct Case { const char *from; const char *to; std::vector<std::string> local; };
    const Case cases[] = {
        {"2024-03-30T00:00:00+01:00", "2024-04-01T23:59:59+02:00",
         {"2024-03-30 02:30:00", "2024-03-31 03:00:00", "2024-04-01 02:30:00"}},
        {"2024-10-26T00:00:00+02:00", "2024-10-28T23:59:59+01:00",
         {"2024-10-26 02:30:00", "2024-10-27 02:30:00", "2024-10-28 02:30:00"}},
    };
    for (const Case &c : cases) {
        TDrivenLoop loop;
        TSchedulerTask task;
        Daily(task, "daily", 2, 30);
        loop.Now = Utc(c.from);
        loop.Scheduler.AddTask(&task);
        loop.Drive(Utc(c.from), Utc(c.to));
        std::vector<std::string> seen;
        for (qint64 at : loop.Starts["daily"])
            seen.push_back(LocalText(at));
        EXPECT_EQ(seen, c.local) << c.from;
    }
    // The autumn start is the first 02:30 (CEST), not the second.
    TDrivenLoop loop;
    TSchedulerTask task;
    Daily(task, "daily", 2, 30);
    loop.Now = Utc("2024-10-27T00:00:00+02:00");
    loop.Scheduler.AddTask(&task);
    loop.Drive(loop.Now, Utc("2024-10-27T04:00:00+01:00"));
    ASSERT_EQ(loop.Starts["daily"].size(), 1u);
    EXPECT_EQ(UtcText(loop.Starts["daily"][0]), "2024-10-27T00:30:00Z");
}

TEST(Scheduler, ShortPeriodsStartNoInstantTwice)
{
    struct Case { TSchedulerTaskRepeatPeriod period; int interval; const char *from;
                  const char *to; size_t starts; };
    const Case cases[] = {
        // Spring: 23 real hours; the gap's starts fold onto 03:00 CEST, made once.
        {rpHour, 1, "2024-03-31T00:00:00+01:00", "2024-03-31T23:59:59+02:00", 23},
        {rpMinute, 15, "2024-03-31T00:00:00+01:00", "2024-03-31T23:59:59+02:00", 92},
        // Autumn: minute starts go on through the repeated hour, every 15 real minutes of the
        // 25-hour day; the hourly task makes 02:00 once (its second coming is the start the
        // last run was made for).
        {rpHour, 1, "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00", 24},
        {rpMinute, 15, "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00", 100},
    };
    for (const Case &c : cases) {
        TDrivenLoop loop;
        TSchedulerTask task;
        task.Name = QStringLiteral("short");
        task.RepeatPeriod = c.period;
        task.RepeatInterval = c.interval;
        task.StartDate = EncodeDateTime(2024, 1, 1);
        loop.Now = Utc(c.from) - 1000;
        loop.Scheduler.AddTask(&task);
        loop.Drive(Utc(c.from) - 1000, Utc(c.to));
        const std::vector<qint64> &starts = loop.Starts["short"];
        QSet<qint64> unique(starts.begin(), starts.end());
        EXPECT_EQ(size_t(unique.size()), starts.size()) << c.from << " " << c.period;
        EXPECT_EQ(starts.size(), c.starts) << c.from << " " << c.period;
        for (size_t i = 1; i < starts.size(); ++i)
            ASSERT_GT(starts[i], starts[i - 1]);
        if (c.period == rpMinute && c.starts == 100) {
            for (size_t i = 1; i < starts.size(); ++i)
                ASSERT_EQ(starts[i] - starts[i - 1], 15 * 60000) << UtcText(starts[i]);
        }
    }
}

TEST(Scheduler, BadTimetableBesideAGoodOneAndSkippedStarts)
{
    TDrivenLoop loop;
    TSchedulerTask good, bad, finished, once, disabled;
    Daily(good, "good", 10, 0);
    Daily(bad, "bad", 10, 0);
    bad.RepeatInterval = 0;
    Daily(finished, "finished", 10, 0);
    finished.FinishByDate = true;
    finished.FinishDate = EncodeDateTime(2024, 1, 15);
    Daily(once, "once", 10, 0);
    once.TaskType = ttRunOnce;
    once.RunOnceDate = EncodeDateTime(2024, 1, 13, 9, 0);   // before the loop starts
    Daily(disabled, "disabled", 10, 0);
    disabled.Disabled = true;
    loop.Now = Utc("2024-01-13T12:00:00+01:00");
    for (TSchedulerTask *t : {&bad, &good, &finished, &once, &disabled})
        loop.Scheduler.AddTask(t);
    loop.Drive(loop.Now, Utc("2024-01-16T23:00:00+01:00"), 60000);
    EXPECT_EQ(loop.Starts["good"].size(), 3u);
    EXPECT_EQ(loop.Starts["finished"].size(), 1u);   // 14 January; not on the 15th
    EXPECT_EQ(loop.Starts.count("bad"), 0u);
    EXPECT_EQ(loop.Starts.count("once"), 0u);
    EXPECT_EQ(loop.Starts.count("disabled"), 0u);
    ASSERT_EQ(loop.Errors.size(), 1) << loop.Errors.join(u'|').toStdString();
    EXPECT_TRUE(loop.Errors[0].startsWith(QStringLiteral("bad: the repeat interval 0")));
    EXPECT_EQ(bad.NextRun(), NeverDate);
}

TEST(Scheduler, ClockJumpsRecomputeAndListOperations)
{
    TDrivenLoop loop;
    TSchedulerTask every3;
    Daily(every3, "every3", 10, 0);
    every3.RepeatInterval = 3;
    every3.StartDate = EncodeDateTime(2024, 3, 1);
    loop.Now = Utc("2024-03-01T09:00:00+01:00");
    loop.Scheduler.AddTask(&every3);
    loop.Drive(loop.Now, Utc("2024-03-01T11:00:00+01:00"), 1000);
    // The machine sleeps from 1 March to 5 March noon: 4 March is skipped, the rhythm stays.
    loop.Drive(Utc("2024-03-05T12:00:00+01:00"), Utc("2024-03-07T11:00:00+01:00"), 1000);
    std::vector<std::string> seen;
    for (qint64 at : loop.Starts["every3"])
        seen.push_back(LocalText(at));
    EXPECT_EQ(seen, (std::vector<std::string>{"2024-03-01 10:00:00", "2024-03-07 10:00:00"}));

    // The clock set back an hour: the next pass recomputes from the new time.
    TDrivenLoop back;
    TSchedulerTask hourly;
    hourly.Name = QStringLiteral("hourly");
    hourly.RepeatPeriod = rpHour;
    hourly.StartDate = EncodeDateTime(2024, 1, 1);
    back.Now = Utc("2024-03-05T10:30:00+01:00");
    back.Scheduler.AddTask(&hourly);
    back.Drive(back.Now, Utc("2024-03-05T11:00:00+01:00"));
    EXPECT_EQ(LocalText(back.Starts["hourly"].at(0)), "2024-03-05 11:00:00");
    back.Drive(Utc("2024-03-05T10:00:30+01:00"), Utc("2024-03-05T12:00:00+01:00"));
    // The start made at 11:00 is not made again on the new clock; 12:00 is the next.
    ASSERT_EQ(back.Starts["hourly"].size(), 2u);
    EXPECT_EQ(LocalText(back.Starts["hourly"][1]), "2024-03-05 12:00:00");
    EXPECT_EQ(back.Skipped, QStringList()) << "a clock set back skips nothing";
    // The sleep skipped one start of every3: one line says so.
    ASSERT_EQ(loop.Skipped.size(), 1);
    EXPECT_TRUE(loop.Skipped[0].contains(QStringLiteral(
        "from 2024-03-01 11:00:00 to 2024-03-05 12:00:00")))
        << loop.Skipped[0].toStdString();
    EXPECT_TRUE(loop.Skipped[0].endsWith(QStringLiteral("'every3' 1 start (2024-03-04 10:00:00).")))
        << loop.Skipped[0].toStdString();

    EXPECT_EQ(loop.Scheduler.IndexOfTask(QStringLiteral("every3")), 0);
    EXPECT_EQ(loop.Scheduler.IndexOfTask(QStringLiteral("EVERY3")), -1);
    try {
        loop.Scheduler.RemoveTask(QStringLiteral("missing"));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Unable to find 'missing' task!");
    }
    EXPECT_EQ(loop.Scheduler.TaskCount(), 1);
}

TEST(Scheduler, StopRightAfterTheThreadStartsEndsTheLoop)
{
    // A pause right after a resume: the Stop may come before the thread enters the loop.
    TScheduler scheduler;
    for (int i = 0; i < 300; ++i) {
        scheduler.Arm();
        std::thread loop([&] { scheduler.Run(); });
        scheduler.Stop();
        loop.join();
        ASSERT_FALSE(scheduler.Running()) << i;
    }
}

// A start is made once: a clock set back, or a service started again in a zone behind the one
// it ran in, never repeats a run-once task or the recurring start the last run was made for;
// every other start comes as the timetable says: a zone ahead or far behind, a clock that was
// wrong ahead and is put right, the repeated hour of the end of summer time. Each case drives
// a loop on a clock of its own, then either the same loop on a clock moved, or a new loop (the
// service started again) whose task knows the start of its last run as the task database
// gives it. Starts read in the zone of the moment.
TEST(Scheduler, AStartMadeIsNotMadeAgainWhenTheClockOrTheZoneMovesBack)
{
    struct Case
    {
        const char *what;
        TSchedulerTaskType type;
        TSchedulerTaskRepeatPeriod period;
        int hour;                 ///< the run-once time on 15 January, or the daily time
        const char *from1, *to1;  ///< in Berlin
        const char *zone2;        ///< nullptr: the same loop, its clock moved
        const char *from2, *to2;
        std::vector<std::string> starts;
        int minute = 0;           ///< of the daily time
    };
    const Case cases[] = {
        {"run-once, clock set back an hour", ttRunOnce, rpDay, 10, "2024-01-15T09:59:00+01:00",
         "2024-01-15T10:30:00+01:00", nullptr, "2024-01-15T09:30:00+01:00",
         "2024-01-15T11:00:00+01:00", {"2024-01-15 10:00:00"}},
        {"daily, clock set back an hour", ttRecurring, rpDay, 10, "2024-01-15T09:59:00+01:00",
         "2024-01-15T10:30:00+01:00", nullptr, "2024-01-15T09:30:00+01:00",
         "2024-01-16T10:00:30+01:00", {"2024-01-15 10:00:00", "2024-01-16 10:00:00"}},
        {"hourly, clock set back an hour", ttRecurring, rpHour, 0, "2024-01-15T09:59:00+01:00",
         "2024-01-15T10:30:00+01:00", nullptr, "2024-01-15T09:30:00+01:00",
         "2024-01-15T11:00:30+01:00", {"2024-01-15 10:00:00", "2024-01-15 11:00:00"}},
        {"run-once, started again an hour behind", ttRunOnce, rpDay, 10,
         "2024-01-15T09:59:00+01:00", "2024-01-15T10:30:00+01:00", "Europe/London",
         "2024-01-15T09:31:00+00:00", "2024-01-15T11:00:00+00:00", {"2024-01-15 10:00:00"}},
        {"daily, started again an hour behind", ttRecurring, rpDay, 10,
         "2024-01-15T09:59:00+01:00", "2024-01-15T10:30:00+01:00", "Europe/London",
         "2024-01-15T09:31:00+00:00", "2024-01-16T10:00:30+00:00",
         {"2024-01-15 10:00:00", "2024-01-16 10:00:00"}},
        {"run-once ahead, started again three hours ahead", ttRunOnce, rpDay, 18,
         "2024-01-15T09:59:00+01:00", "2024-01-15T10:30:00+01:00", "Asia/Dubai",
         "2024-01-15T13:31:00+04:00", "2024-01-15T18:00:30+04:00", {"2024-01-15 18:00:00"}},
        {"daily, started again three hours ahead", ttRecurring, rpDay, 10,
         "2024-01-15T09:59:00+01:00", "2024-01-15T10:30:00+01:00", "Asia/Dubai",
         "2024-01-15T13:31:00+04:00", "2024-01-16T10:00:30+04:00",
         {"2024-01-15 10:00:00", "2024-01-16 10:00:00"}},
        // Six hours west: the wall clock reads hours before the last run; the next start is
        // one period on.
        {"every minute, started again six hours west", ttRecurring, rpMinute, 0,
         "2024-01-15T15:58:30+01:00", "2024-01-15T16:00:30+01:00", "America/New_York",
         "2024-01-15T10:00:45-05:00", "2024-01-15T10:03:00-05:00",
         {"2024-01-15 15:59:00", "2024-01-15 16:00:00", "2024-01-15 10:01:00",
          "2024-01-15 10:02:00", "2024-01-15 10:03:00"}},
        {"hourly, started again six hours west", ttRecurring, rpHour, 0,
         "2024-01-15T15:30:00+01:00", "2024-01-15T16:00:30+01:00", "America/New_York",
         "2024-01-15T10:00:45-05:00", "2024-01-15T12:00:30-05:00",
         {"2024-01-15 16:00:00", "2024-01-15 11:00:00", "2024-01-15 12:00:00"}},
        // A run while the clock was a year ahead holds nothing back once it is put right.
        {"daily, clock a year ahead put right", ttRecurring, rpDay, 10,
         "2025-01-15T09:59:00+01:00", "2025-01-15T10:30:00+01:00", nullptr,
         "2024-01-15T09:00:00+01:00", "2024-01-15T10:00:30+01:00",
         {"2025-01-15 10:00:00", "2024-01-15 10:00:00"}},
        {"daily, clock a year ahead, started again put right", ttRecurring, rpDay, 10,
         "2025-01-15T09:59:00+01:00", "2025-01-15T10:30:00+01:00", "Europe/Berlin",
         "2024-01-15T11:00:00+01:00", "2024-01-16T10:00:30+01:00",
         {"2025-01-15 10:00:00", "2024-01-16 10:00:00"}},
        // The end of summer time: a daily 02:30 once, also when started again in the repeated
        // hour; a task every minute every minute, on through the repeated hour and after a
        // start again inside it.
        {"daily 02:30, started again in the repeated hour", ttRecurring, rpDay, 2,
         "2024-10-27T01:59:00+02:00", "2024-10-27T02:45:00+02:00", "Europe/Berlin",
         "2024-10-27T02:10:00+01:00", "2024-10-28T02:30:30+01:00",
         {"2024-10-27 02:30:00", "2024-10-28 02:30:00"}, 30},
        {"every minute, across the end of summer time", ttRecurring, rpMinute, 0,
         "2024-10-27T02:57:30+02:00", "2024-10-27T02:02:30+01:00", "Europe/Berlin",
         "2024-10-27T02:02:40+01:00", "2024-10-27T02:04:30+01:00",
         {"2024-10-27 02:58:00", "2024-10-27 02:59:00", "2024-10-27 02:00:00",
          "2024-10-27 02:01:00", "2024-10-27 02:02:00", "2024-10-27 02:03:00",
          "2024-10-27 02:04:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZone zone("Europe/Berlin");
        TSchedulerTask task;
        Daily(task, "task", c.hour, c.minute);
        task.TaskType = c.type;
        task.RepeatPeriod = c.period;
        task.RunOnceDate = EncodeDateTime(2024, 1, 15, c.hour, 0);
        std::vector<std::string> starts;
        auto first = std::make_unique<TDrivenLoop>();
        first->Scheduler.OnStartTask = [&](TSchedulerTask *) {
            starts.push_back(LocalText(first->Now));
        };
        first->Now = Utc(c.from1);
        first->Scheduler.AddTask(&task);
        first->Drive(Utc(c.from1), Utc(c.to1));
        if (!c.zone2) {
            first->Drive(Utc(c.from2), Utc(c.to2));
        } else {
            // The service ends; it starts again (in another zone) with the task as stored: its
            // timetable and the start its last run was made for.
            const double lastRun = starts.empty() ? MinDateTime : task.LastStart();
            first.reset();
            TZone::Set(c.zone2);
            TSchedulerTask stored;
            Daily(stored, "task", c.hour, c.minute);
            stored.TaskType = c.type;
            stored.RepeatPeriod = c.period;
            stored.RunOnceDate = task.RunOnceDate;
            stored.NoteStart(lastRun);
            TDrivenLoop again;
            again.Scheduler.OnStartTask = [&](TSchedulerTask *) {
                starts.push_back(LocalText(again.Now));
            };
            again.Now = Utc(c.from2);
            again.Scheduler.AddTask(&stored);
            again.Drive(Utc(c.from2), Utc(c.to2));
            EXPECT_EQ(again.Skipped, QStringList());
        }
        EXPECT_EQ(starts, c.starts);
    }
}

// Going forward over starts (a sleep, a clock set forward) skips them, as the timetable says,
// and one log line per jump names what was skipped.
TEST(Scheduler, AJumpForwardOverStartsIsToldInOneLine)
{
    TDrivenLoop loop;
    TSchedulerTask hourly, daily, once, later, off;
    hourly.Name = QStringLiteral("hourly");
    hourly.RepeatPeriod = rpHour;
    hourly.StartDate = EncodeDateTime(2024, 1, 1);
    Daily(daily, "daily", 12, 0);
    Daily(once, "once", 13, 0);
    once.TaskType = ttRunOnce;
    once.RunOnceDate = EncodeDateTime(2024, 1, 15, 13, 0);
    Daily(later, "later", 20, 0);
    Daily(off, "off", 12, 0);
    off.Disabled = true;
    loop.Now = Utc("2024-01-15T10:30:00+01:00");
    for (TSchedulerTask *t : {&hourly, &daily, &once, &later, &off})
        loop.Scheduler.AddTask(t);
    loop.Drive(loop.Now, Utc("2024-01-15T10:40:00+01:00"));
    loop.Drive(Utc("2024-01-15T14:30:00+01:00"), Utc("2024-01-15T15:00:30+01:00"));
    ASSERT_EQ(loop.Skipped.size(), 1) << loop.Skipped.join(u'\n').toStdString();
    EXPECT_EQ(loop.Skipped[0],
              QStringLiteral("Scheduler: the time moved on from 2024-01-15 10:40:00 to "
                             "2024-01-15 14:30:00 between two passes (the computer slept, or "
                             "the clock was set forward); starts skipped, not made up: 'hourly' "
                             "4 starts (2024-01-15 11:00:00 to 2024-01-15 14:00:00); 'daily' 1 "
                             "start (2024-01-15 12:00:00); 'once' 1 start (2024-01-15 "
                             "13:00:00)."));
    ASSERT_EQ(loop.Starts["hourly"].size(), 1u);
    EXPECT_EQ(LocalText(loop.Starts["hourly"][0]), "2024-01-15 15:00:00");
    EXPECT_EQ(loop.Starts.count("once"), 0u);
    EXPECT_EQ(loop.Starts.count("daily"), 0u);
}
