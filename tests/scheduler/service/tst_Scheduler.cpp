#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerTask.h"
#include "scheduler/service/Scheduler.h"

#include <QDateTime>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

using namespace Sched;

namespace {

const bool BerlinTimeZone = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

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

    TDrivenLoop()
    {
        Scheduler.Clock = [this] { return Now; };
        Scheduler.OnStartTask = [this](TSchedulerTask *t) { Starts[t->Name].push_back(Now); };
        Scheduler.OnTimetableError = [this](TSchedulerTask *t, const QString &why) {
            Errors << t->Name + QStringLiteral(": ") + why;
        };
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
        // Autumn: every wall-clock value once; those of the repeated hour in its first
        // occurrence.
        {rpHour, 1, "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00", 24},
        {rpMinute, 15, "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00", 96},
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
    back.Drive(Utc("2024-03-05T10:00:30+01:00"), Utc("2024-03-05T11:00:00+01:00"));
    EXPECT_EQ(back.Starts["hourly"].size(), 2u);   // 11:00 again, on the new clock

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
