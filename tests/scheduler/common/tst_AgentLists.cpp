/*
 * Three helpers are checked here: exact name lookup in the list that owns transfer tasks, the
 * names shown for periods and results, and the decision whether a task has expired. The lookup
 * test fills a list and searches it, while the other two walk tables of inputs and expected
 * answers. The expiry check gets its present moment as an argument, so the results do not depend
 * on the clock.
 */
#include "TimeZone.h"

#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/InterprocTaskList.h"
#include "scheduler/common/TaskDisplayNames.h"

#include <gtest/gtest.h>

using namespace Sched;

namespace {

// Sets only the name, since the lookup compares nothing else. Ownership passes to the caller, who
// hands it on to the list.
std::unique_ptr<TInterprocTask> Task(const QString &name)
{
    auto task = std::make_unique<TInterprocTask>();
    task->Schedule()->Name = name;
    return task;
}

} // namespace

TEST(AgentLists, FindByNameIsExactAndFirst)
{
    TInterprocTaskList list;
    EXPECT_EQ(list.FindByName(QString()), nullptr);
    list.Add(Task(QStringLiteral("Nightly")));
    // Add returns the index of the new entry. The pointer is kept because a third task with the
    // same name follows: finding this one shows that the first match wins.
    TInterprocTask *second = list.Items(list.Add(Task(QStringLiteral("Straße"))));
    list.Add(Task(QStringLiteral("Straße")));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FindByName(QStringLiteral("Straße")), second);
    // These differ by case, by a trailing space, and by ss for ß, which a case-folding comparison
    // would treat as equal.
    for (const char *miss : {"nightly", "NIGHTLY", "Nightly ", "Strasse"})
        EXPECT_EQ(list.FindByName(QString::fromUtf8(miss)), nullptr) << miss;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(AgentLists, PeriodAndResultNames)
{
    struct P { TSchedulerTaskRepeatPeriod period; const char *name; };
    for (P p : {P{rpMinute, "Minute"}, P{rpHour, "Hour"}, P{rpDay, "Day"}, P{rpWeek, "Week"},
                P{rpMonth, "Month"}}) {
        EXPECT_EQ(RepeatPeriodName(p.period), QLatin1String(p.name));
        EXPECT_EQ(RepeatPeriodByName(QLatin1String(p.name)), p.period) << p.name;
    }
    // A value outside the five periods gives an empty name, unlike the reverse lookup, which falls
    // back to rpMinute.
    EXPECT_EQ(RepeatPeriodName(TSchedulerTaskRepeatPeriod(5)), QString());
    struct N { const char *name; TSchedulerTaskRepeatPeriod period; };
    // Case is ignored, but spaces and extra letters are not. A caller cannot tell a real "Minute"
    // from unreadable text.
    for (N n : {N{"WEEK", rpWeek}, N{"mOnTh", rpMonth}, N{"", rpMinute}, N{"Weeks", rpMinute},
                N{" Week", rpMinute}, N{"Stunde", rpMinute}})
        EXPECT_EQ(RepeatPeriodByName(QLatin1String(n.name)), n.period) << n.name;

    struct R { TTaskResult result; const char *name; };
    for (R r : {R{trSuccess, "Success"}, R{trFailure, "Failure"}, R{trErrors, "Warning"},
                R{trAbort, "Aborted"}, R{trNone, "(none)"}, R{TTaskResult(7), "(none)"}})
        EXPECT_EQ(TaskResultName(r.result), QLatin1String(r.name)) << int(r.result);
}

TEST(AgentLists, ExpiredTasks)
{
    const double now = EncodeDateTime(2024, 6, 10, 12, 0, 0);
    const double finish = EncodeDateTime(2024, 6, 30);
    struct Case
    {
        const char *what;
        TSchedulerTaskType type;
        double runOnce;
        bool finishByDate;
        // When false, a null activity is passed and nextRun plays no part.
        bool withActivity;
        double nextRun;
        bool expired;
    };
    // The two limits differ at equality: a run-once time equal to now is not yet expired, while a
    // next run equal to the finish date is.
    const Case cases[] = {
        {"run once a second ago", ttRunOnce, IncMilliseconds(now, -1000), false, false, 0, true},
        {"run once now", ttRunOnce, now, false, false, 0, false},
        {"run once later", ttRunOnce, IncMilliseconds(now, 1000), false, false, 0, false},
        {"recurring, next run before the end", ttRecurring, 0, true, true,
         IncMilliseconds(finish, -1), false},
        {"recurring, next run at the end", ttRecurring, 0, true, true, finish, true},
        {"recurring, no start any more", ttRecurring, 0, true, true, NeverDate, true},
        {"recurring without end date", ttRecurring, 0, false, true, NeverDate, false},
        {"recurring, activity unknown", ttRecurring, 0, true, false, 0, false},
    };
    for (const Case &c : cases) {
        TSchedulerTask schedule;
        schedule.TaskType = c.type;
        schedule.RunOnceDate = c.runOnce;
        schedule.FinishByDate = c.finishByDate;
        // Set in each case, so the rows without FinishByDate show that the flag decides.
        schedule.FinishDate = finish;
        TTaskActivity activity;
        activity.NextRunDate = c.nextRun;
        EXPECT_EQ(IsTaskExpired(schedule, c.withActivity ? &activity : nullptr, now), c.expired)
            << c.what;
    }
    // A run-once task that ran at its time is done, also on a clock set back before it: the
    // service has no start for it any more.
    TSchedulerTask once;
    once.TaskType = ttRunOnce;
    // An hour after now, so the date alone would say that the task is still to come.
    once.RunOnceDate = IncMilliseconds(now, 3600000);
    TTaskActivity ran;
    ran.LastRun = IncMilliseconds(once.RunOnceDate, 20);
    ran.NextRunDate = NeverDate;
    EXPECT_TRUE(IsTaskExpired(once, &ran, now));
    // Run by hand, before its time or under a clock a year ahead: its start is still to come.
    ran.NextRunDate = once.RunOnceDate;
    // One value lies a minute before the planned start and one 365 days after it. A LastRun later
    // than RunOnceDate is therefore not enough to expire the task while NextRunDate still names
    // its start.
    for (const double lastRun : {IncMilliseconds(once.RunOnceDate, -60000),
                                 IncMilliseconds(once.RunOnceDate, 365 * MsPerDay)}) {
        ran.LastRun = lastRun;
        EXPECT_FALSE(IsTaskExpired(once, &ran, now)) << DateTimeText(lastRun).toStdString();
    }
}
