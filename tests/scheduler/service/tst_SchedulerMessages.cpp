#include "scheduler/common/EventLog.h"
#include "scheduler/service/SchedulerMessages.h"
#include "tests/support/QStringPrint.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Sched;

// Lines logged from several threads are numbered in the order logged, without gaps, and handed
// to the listener in that order; the newest MaxKept stay, and From answers from any number on.
TEST(SchedulerMessages, NumbersEveryLineInTheOrderLoggedAndKeepsTheNewest)
{
    TEventLog log;
    TSchedulerMessages messages(log);
    std::vector<TSchedulerMessage> heard;
    messages.SetListener([&](const TSchedulerMessage &m) { heard.push_back(m); });
    constexpr int PerThread = TSchedulerMessages::MaxKept / 2 + 3;
    std::vector<std::thread> threads;
    for (const TMsgType type : {mtWarning, mtError})
        threads.emplace_back([&log, type] {
            for (int i = 0; i < PerThread; ++i)
                log.Log(QStringLiteral("%1 %2").arg(int(type)).arg(i), type, msMedium);
        });
    for (std::thread &t : threads)
        t.join();
    messages.SetListener({});
    log.Info(QStringLiteral("not heard"));

    const int total = 2 * PerThread + 1;
    ASSERT_EQ(int(heard.size()), total - 1);
    for (int i = 0; i < int(heard.size()); ++i)
        ASSERT_EQ(heard[size_t(i)].Number, i + 1);
    const std::vector<TSchedulerMessage> kept = messages.From(1);
    ASSERT_EQ(int(kept.size()), TSchedulerMessages::MaxKept);
    EXPECT_EQ(kept.front().Number, total - TSchedulerMessages::MaxKept + 1);
    EXPECT_EQ(kept.back().Number, total);
    EXPECT_EQ(kept.back().Msg, QStringLiteral("not heard"));
    // The kept lines are the ones heard, in the same order.
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        const TSchedulerMessage &h = heard[size_t(kept[i].Number - 1)];
        ASSERT_EQ(kept[i].Msg, h.Msg);
        ASSERT_EQ(kept[i].MsgType, h.MsgType);
    }
    EXPECT_EQ(messages.From(total - 1).size(), 2u);
    EXPECT_EQ(messages.From(total + 1).size(), 0u);
    EXPECT_EQ(messages.From(-5).size(), kept.size());
}
