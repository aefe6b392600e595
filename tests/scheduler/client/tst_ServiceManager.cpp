// The agent's view of the scheduler's service: the user's systemd manager, played by a peer on
// a private bus.

#include "core/system/CoreExceptions.h"
#include "scheduler/client/ServiceManager.h"
#include "tests/support/scheduler/ServiceFixture.h"
#include "tests/support/scheduler/SystemdManagerPeer.h"

#include <gtest/gtest.h>

using namespace servicetest;
using namespace Sched;

namespace {

// Given without the suffix. The peer knows the unit as NorvalisScheduler.service, so the manager
// class has to add ".service" itself.
const QString Service = QStringLiteral("NorvalisScheduler");

} // namespace

TEST(ServiceManager, InstalledAndStates)
{
    TServiceFixture fx;
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    {
        // No user manager on the bus: nothing is installed.
        TServiceManager manager(bus);
        // Opening without a manager on the bus does not raise; the absence shows in HasManager.
        manager.Open();
        EXPECT_FALSE(manager.HasManager());
        EXPECT_FALSE(manager.ServiceExists(Service));
    }
    // The peer has to be on the bus before the next Open, which is where the manager is looked
    // for.
    TSystemdManagerPeer peer(fx.BusAddress(), QStringLiteral("NorvalisScheduler.service"));
    TServiceManager manager(bus);
    manager.Open();
    ASSERT_TRUE(manager.HasManager());
    struct Load { const char *state; bool exists; };
    // Ending on "loaded" again shows that the answer is asked afresh each time, and leaves the
    // unit installed for the checks below.
    for (Load l : {Load{"loaded", true}, Load{"not-found", false}, Load{"masked", false},
                   Load{"loaded", true}}) {
        peer.SetLoadState(QLatin1String(l.state));
        EXPECT_EQ(manager.ServiceExists(Service), l.exists) << l.state;
    }
    EXPECT_FALSE(manager.ServiceExists(QStringLiteral("OtherService")));

    struct State { const char *active; TServiceState state; };
    // Six systemd states fold into four: a reloading unit still counts as running, and a failed
    // one as stopped.
    for (State s : {State{"active", ssRunning}, State{"reloading", ssRunning},
                    State{"activating", ssStartPending}, State{"deactivating", ssStopPending},
                    State{"inactive", ssStopped}, State{"failed", ssStopped}}) {
        peer.SetActiveStates({QLatin1String(s.active)});
        EXPECT_EQ(manager.QueryState(Service), s.state) << s.active;
    }
    // A state outside the mapping raises with its name in the text and is not taken for one of the
    // four.
    peer.SetActiveStates({QStringLiteral("transitioning")});
    try {
        manager.QueryState(Service);
        ADD_FAILURE() << "an unknown state must raise";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The service NorvalisScheduler.service is in the "
                                              "unknown state 'transitioning'."));
    }
}

TEST(ServiceManager, StartAndWait)
{
    TServiceFixture fx;
    QDBusConnection bus = fx.Connect(QStringLiteral("agent"));
    TSystemdManagerPeer peer(fx.BusAddress(), QStringLiteral("NorvalisScheduler.service"));
    TServiceManager manager(bus);
    manager.Open();
    struct Case
    {
        const char *what;
        // The peer's answers in order. The last one repeats, so a single "activating" can serve
        // all 21 questions of the timeout case.
        QStringList states;
        int jobWaits;
        int seconds;
        bool started;
        int questions;
    };
    const QString active = QStringLiteral("active");
    const QString activating = QStringLiteral("activating");
    const QString inactive = QStringLiteral("inactive");
    // An "inactive" answer alone does not settle the outcome. With jobWaits 2 the first two are
    // waited through and the fourth question finds "active"; with jobWaits 0 the first one ends
    // the wait as not started. With -1 seconds the call returns true without asking.
    const Case cases[] = {
        {"running at once", {active}, 0, 30, true, 1},
        {"pending, then running", {activating, activating, active}, 0, 30, true, 3},
        {"job queued, then running", {inactive, inactive, activating, active}, 2, 30, true, 4},
        {"start failed", {activating, QStringLiteral("failed")}, 0, 30, false, 2},
        {"stopped without a job", {inactive}, 0, 30, false, 1},
        // 1 s: 1000 / 50 + 1 polls, then it gives up.
        {"pending too long", {activating}, 0, 1, false, 21},
        {"no waiting", {inactive}, 0, -1, true, 0},
    };
    for (const Case &c : cases) {
        // Clears what the previous case left behind, so each start begins from a stopped unit.
        peer.SetActiveStates({inactive});
        peer.SetStartScript(c.states, c.jobWaits);
        // The peer's counters run on across cases, so each case compares against the values taken
        // just before its call.
        const int starts = peer.StartCount();
        const int questions = peer.StateQuestions();
        EXPECT_EQ(manager.StartAndWait(Service, c.seconds), c.started) << c.what;
        EXPECT_EQ(peer.StartCount(), starts + 1) << c.what;
        EXPECT_EQ(peer.StateQuestions() - questions, c.questions) << c.what;
    }
    // A unit the manager does not have: the start raises with its text.
    peer.SetLoadState(QStringLiteral("not-found"));
    try {
        manager.StartAndWait(Service, 30);
        ADD_FAILURE() << "starting a missing unit must raise";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unit NorvalisScheduler.service not found."));
    }
}
