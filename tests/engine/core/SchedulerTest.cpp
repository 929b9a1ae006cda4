// Scheduler: order within a frame, timer timing at fixed steps, replacement,
// unscheduling and pausing from callbacks, the game-thread queue.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/CountedNode.h"
#include "support/ParamName.h"
#include "support/TestSupport.h"

namespace ke {
namespace {

using test::CountedNode;
using test::kFrame;

// A bare scheduler, stepped by hand.
class SchedulerTest : public ::testing::Test {
protected:
    // new gives the fixture the one reference it holds, and TearDown gives it up with release().
    void SetUp() override { s = new Scheduler(); }
    void TearDown() override { s->release(); }
    // The counter goes up before the update, so a callback that reads frame sees the 1-based
    // number of the frame it runs in. It is not reset between calls: frames(20) followed by
    // frames(60) covers 1 to 80.
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            s->update(dt);
        }
    }
    Scheduler* s = nullptr;
    int frame = 0;
    // Plain objects as targets.
    int a = 0, b = 0, c = 0, d = 0, e = 0;
};

TEST_F(SchedulerTest, UpdatesByPriorityThenTimersThenQueuedFunctions) {
    std::vector<std::string> order;
    auto log = [&order](const char* what) { return [&order, what](float) { order.push_back(what); }; };
    // Scheduled out of order on purpose of the check: the updates sort by priority, and equal ones
    // keep the order they were added in. Timers follow in scheduling order, and the update
    // priority 5 of their target &a plays no part.
    s->schedule(log("timer1"), &a, 0, false, "t");
    s->scheduleUpdate(log("update+5"), &a, 5, false);
    s->scheduleUpdate(log("update0first"), &b, 0, false);
    s->schedule(log("timer2"), &b, 0, false, "t");
    s->scheduleUpdate(log("update-3"), &c, -3, false);
    s->scheduleUpdate(log("update0second"), &d, 0, false);
    s->scheduleUpdate(log("system"), &e, Scheduler::PRIORITY_SYSTEM, false);
    s->runOnGameThread([&] { order.push_back("queued"); });
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"system", "update-3", "update0first", "update0second",
                                               "update+5", "timer1", "timer2", "queued"}));
    order.clear();
    frames(1);
    // The eight entries of the first frame less the queued function.
    EXPECT_EQ(order.size(), 7u) << "queued functions run once";
}

struct TimerCase {
    const char* name;
    float interval;
    // Counts the firings after the first, so 2 means three in all and 0 means once.
    unsigned repeat;
    float delay;
    std::vector<int> frames;  // frames (1-based) in which it fires, within 60
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TimerCase. Failures then show the case's name.
void PrintTo(const TimerCase& t, std::ostream* os) {
    *os << t.name;
}

class TimerFrames : public SchedulerTest, public ::testing::WithParamInterface<TimerCase> {};

// Each case runs alone for 60 frames, so firings due later do not show: an interval of 2/3 s gives
// frame 40 only, since the next would be 80.
TEST_P(TimerFrames, FireInTheFramesTheirTimeIsReached) {
    const TimerCase& t = GetParam();
    std::vector<int> fired;
    s->schedule([&](float) { fired.push_back(frame); }, &a, t.interval, t.repeat, t.delay, false, "k");
    frames(60);
    EXPECT_EQ(fired, t.frames) << t.name;
}

std::vector<int> everyFrame(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerFrames,
    ::testing::Values(TimerCase{"every frame", 0, Scheduler::REPEAT_FOREVER, 0, everyFrame(60)},
                      TimerCase{"three frames", 0, 2, 0, {1, 2, 3}},
                      TimerCase{"quarter seconds, twice more", 0.25f, 2, 0, {15, 30, 45}},
                      TimerCase{"after a delay", 0.1f, 1, 0.5f, {30, 36}},
                      TimerCase{"delay then half seconds", 0.5f, Scheduler::REPEAT_FOREVER, 0.2f, {12, 42}},
                      TimerCase{"once after 0.15 s", 0, 0, 0.15f, {9}},
                      TimerCase{"once at once", 0, 0, 0, {1}},
                      TimerCase{"2/3 s interval", 2.0f / 3, Scheduler::REPEAT_FOREVER, 0, {40}},
                      // Neither the delay nor the interval is a whole number of
                      // frames: each firing is due at 0.125 + 0.11 k s, and the
                      // time past it counts towards the next.
                      TimerCase{"uneven delay and interval", 0.11f, 3, 0.125f, {8, 15, 21, 28}}),
    test::CaseNameOf());

TEST_F(SchedulerTest, CallbacksGetTheAccumulatedTime) {
    std::vector<float> got;
    s->schedule([&](float dt) { got.push_back(dt); }, &a, 0, 0, 0.15f, false, "once");
    s->schedule([&](float dt) { got.push_back(dt); }, &b, 0.1f, 0, 0, false, "interval");
    s->schedule([&](float dt) { got.push_back(dt); }, &c, 0, 0, 0, false, "frame");
    // At 0.04 s a frame, the interval of 0 fires in frame 1 with 0.04. The 0.1 s interval is
    // passed in frame 3 at 0.12, and the 0.15 s delay in frame 4 at 0.16, which is why the results
    // come in the reverse of scheduling order.
    frames(1, 0.04f);
    frames(3, 0.04f);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FLOAT_EQ(got[0], 0.04f) << "interval 0: that frame's dt";
    EXPECT_FLOAT_EQ(got[1], 0.12f) << "interval: all the time since the start";
    EXPECT_FLOAT_EQ(got[2], 0.16f) << "once: all the time since the start";
}

TEST_F(SchedulerTest, FrameTimesSummingJustShortOfTheDelayStillFire) {
    int onceAt = -1;
    std::vector<int> every;
    s->schedule([&](float) { onceAt = frame; }, &a, 0, 0, 0.3f, false, "once");
    s->schedule([&](float) { every.push_back(frame); }, &b, 0.3f, false, "every");
    // Added-up float steps may miss the float 0.3f by a rounding error. The timer has to forgive
    // that, or it would fire a frame late, at 4 instead of 3.
    frames(6, 0.1f);
    EXPECT_EQ(onceAt, 3);
    EXPECT_EQ(every, (std::vector<int>{3, 6}));
}

TEST_F(SchedulerTest, TimerScheduledDuringAFrameStartsCountingInTheNext) {
    int firedAt = -1;
    s->scheduleUpdate(
        [&](float) {
            // Updates run before timers, so this timer exists before the timer phase of frame 5.
            // That frame must not count: the three frames are 6, 7 and 8.
            if (frame == 5) s->schedule([&](float) { firedAt = frame; }, &b, 0, 0, 3 * kFrame, false, "late");
        },
        &a, 0, false);
    // Scheduled from a timer too: not run in its own frame even at delay 0.
    s->schedule(
        [&](float) {
            // c is both the counter and the target. Only its address identifies the target, so
            // changing its value does no harm.
            if (frame == 5) s->schedule([&](float) { ++c; }, &c, 0, 0, 0, false, "now");
        },
        &d, 0, false, "outer");
    frames(5);
    EXPECT_EQ(c, 0);
    frames(3);
    EXPECT_EQ(firedAt, 8);
    EXPECT_EQ(c, 1);
}

TEST_F(SchedulerTest, SchedulingAnExistingKeyReplacesAndRearmsIt) {
    std::vector<std::string> fired;
    s->schedule([&](float) { fired.push_back("first@" + std::to_string(frame)); }, &a, 0, 0, 0.5f, false,
                "k");
    s->schedule([&](float) { fired.push_back("other@" + std::to_string(frame)); }, &b, 0, 0, 0.5f, false,
                "k");
    frames(20);
    // Target and key together name a timer. This replaces the one of &a, whose last 10 frames of
    // waiting are dropped, and starts a fresh 30 from frame 20, hence 50. The timer of &b under
    // the same key still fires at 30.
    s->schedule([&](float) { fired.push_back("second@" + std::to_string(frame)); }, &a, 0, 0, 0.5f, false,
                "k");
    EXPECT_TRUE(s->isScheduled("k", &a));
    frames(60);
    EXPECT_EQ(fired, (std::vector<std::string>{"other@30", "second@50"}));
    // A timer that has fired for the last time is no longer scheduled.
    EXPECT_FALSE(s->isScheduled("k", &a));
    EXPECT_FALSE(s->isScheduled("k", &b));
}

TEST_F(SchedulerTest, UnschedulingFromCallbacksIsSafeAndImmediate) {
    std::vector<std::string> ran;
    auto note = [&](const char* what) { ran.push_back(std::string(what) + "@" + std::to_string(frame)); };
    int selfCalls = 0;
    // The captured state outlives the callback that unschedules itself.
    auto payload = std::make_shared<std::string>("payload");
    s->schedule(
        [&, payload](float) {
            ++selfCalls;
            // The next line still reads the closure's own copy of payload. Unscheduling must
            // therefore stop further calls at once but not destroy the running callback.
            if (selfCalls == 3) s->unschedule("self", &a);
            EXPECT_EQ(*payload, "payload");
        },
        &a, 0, false, "self");
    s->schedule([&](float) { note("early"); }, &b, 0, false, "early");
    s->schedule(
        [&](float) {
            if (frame == 2) {
                s->unschedule("early", &b);  // already ran this frame
                s->unschedule("late", &c);   // would run after this one
                // The update of &d has already run in frame 2, since updates come before timers,
                // so "update@2" is still expected. "late" comes after this callback in the same
                // frame and gets no further than frame 1.
                s->unscheduleUpdate(&d);
            }
        },
        &b, 0, false, "killer");
    s->schedule([&](float) { note("late"); }, &c, 0, false, "late");
    s->scheduleUpdate([&](float) { note("update"); }, &d, 0, false);
    // Leaves the copy inside the callback as the only owner of the string, so a closure destroyed
    // too early would take the string with it.
    payload.reset();
    frames(5);
    EXPECT_EQ(selfCalls, 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"update@1", "early@1", "late@1", "update@2", "early@2"}));
    EXPECT_FALSE(s->isScheduled("self", &a));
    EXPECT_TRUE(s->isScheduled("killer", &b));
    s->unscheduleAllForTarget(&b);
    EXPECT_FALSE(s->isScheduled("killer", &b));
}

TEST_F(SchedulerTest, PausedTargetsNeitherRunNorCountTime) {
    int ticks = 0, onceAt = -1, updates = 0;
    s->schedule([&](float) { ++ticks; }, &a, 0, false, "tick");
    s->schedule([&](float) { onceAt = frame; }, &a, 0, 0, 0.5f, false, "once");
    s->scheduleUpdate([&](float) { ++updates; }, &a, 0, false);
    frames(10);
    s->pauseTarget(&a);
    EXPECT_TRUE(s->isTargetPaused(&a));
    // Scheduled for a paused target: paused with it.
    s->schedule([&](float) { ++ticks; }, &a, 0, false, "more");
    frames(100);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(updates, 10);
    s->resumeTarget(&a);
    EXPECT_FALSE(s->isTargetPaused(&a));
    frames(20);
    // Ten frames counted before the pause, none of 11 to 110, then twenty more from 111 on: the
    // 30th is frame 130.
    EXPECT_EQ(onceAt, 130) << "30 unpaused frames";
    EXPECT_EQ(updates, 30);
    // "tick" ran 10 times before the pause; afterwards it and "more" run 20 times each.
    EXPECT_EQ(ticks, 10 + 2 * 20);

    // Explicitly paused at scheduling, on its own.
    s->schedule([&](float) { ++b; }, &b, 0, true, "p");
    frames(3);
    EXPECT_EQ(b, 0);
    // Resuming the target also frees a timer that was paused by its own flag at scheduling.
    s->resumeTarget(&b);
    frames(3);
    EXPECT_EQ(b, 3);
}

TEST_F(SchedulerTest, TimeScaleStretchesEveryDelta) {
    int at = -1;
    s->setTimeScale(2);
    s->schedule([&](float) { at = frame; }, &a, 0, 0, 0.5f, false, "once");
    frames(20);
    // Each frame counts as 2/60 s, so 0.5 s is reached after 15 frames instead of 30.
    EXPECT_EQ(at, 15);
}

TEST_F(SchedulerTest, GameThreadQueueTakesFunctionsFromOtherThreadsAndDefersNestedOnes) {
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) s->runOnGameThread([&ran, i] { ran.push_back(i); });
    });
    // Joining first makes sure all 100 functions are queued, in order, before the next one. They
    // run inside update() on this thread, so ran needs no lock.
    worker.join();
    s->runOnGameThread([&] {
        ran.push_back(-1);
        // Waits for the next frame. If it ran in the same pass, a function that keeps queueing
        // itself would never let the update end.
        s->runOnGameThread([&] { ran.push_back(-2); });
    });
    frames(1);
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[size_t(i)], i);
    EXPECT_EQ(ran.back(), -1);
    frames(1);
    EXPECT_EQ(ran.back(), -2);
}

TEST_F(SchedulerTest, UnscheduleAllKeepsTheEngineUpdate) {
    int system = 0, user = 0;
    s->scheduleUpdate([&](float) { ++system; }, &a, Scheduler::PRIORITY_SYSTEM, false);
    s->scheduleUpdate([&](float) { ++user; }, &b, 0, false);
    s->schedule([&](float) { ++user; }, &c, 0, false, "t");
    s->unscheduleAll();
    frames(2);
    // The system-priority update outlives unscheduleAll() and runs in both frames.
    EXPECT_EQ(system, 2);
    EXPECT_EQ(user, 0);
}

// ---- through nodes and the director --------------------------------------------

class NodeSchedulingTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        step(1);
    }
    Scene* scene = nullptr;
};

TEST_F(NodeSchedulingTest, ActionsStepBeforeNodeUpdatesAndTimers) {
    std::vector<std::string> order;
    auto* n = CountedNode::create();
    scene->addChild(n);
    n->schedule([&](float) { order.push_back("timer"); }, "t");
    Node* other = Node::create();
    scene->addChild(other);
    other->scheduleUpdate();
    // The one-second delay keeps the sequence from coming round again within the single step, so
    // "action" is logged once.
    n->runAction(RepeatForever::create(Sequence::create(CallFunc::create([&] { order.push_back("action"); }),
                                                        DelayTime::create(1), nullptr)));
    // Even an update ahead of the default priority must come after the actions, and the later step
    // expects exactly one call of it.
    n->scheduleUpdateWithPriority(-1);
    step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "timer"}));
    EXPECT_EQ(n->updates.size(), 1u);
}

TEST_F(NodeSchedulingTest, TimerCallbackMayRemoveItsOwnNode) {
    // The count is shared by all CountedNodes, so it is cleared before this test creates its own.
    CountedNode::alive = 0;
    auto* n = CountedNode::create();
    scene->addChild(n);
    n->scheduleUpdate();
    int after = 0;
    n->scheduleOnce(
        [n, &after](float) {
            n->removeFromParentAndCleanup(true);
            // Still alive: the scheduler holds the node while its callback runs.
            after = n->getParent() == nullptr ? 1 : 2;
        },
        0.05f, "bye");
    // Writes 99 in every frame it runs. In the third frame it comes after "bye", so a final value
    // of 1 proves it was skipped once the node had gone.
    n->schedule([&](float) { after = 99; }, "later");  // scheduled after, same frame: never runs again
    // The delay of 0.05 s is three frames, so these two only let "later" run. after is then
    // cleared, and the third frame removes the node.
    step(2);
    after = 0;
    step(1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(CountedNode::alive, 0);
    step(1);
}

TEST_F(NodeSchedulingTest, NodeTimersWaitUntilTheNodeRuns) {
    RefPtr<CountedNode> n(CountedNode::create());  // nothing else holds it before it is added
    n->scheduleUpdate();
    int fired = -1, frames = 0;
    n->scheduleOnce([&](float) { fired = frames; }, 0.1f, "once");
    // The callback captures frames by reference, so it would record the step in which it fired.
    // The node has no parent yet, and none of these ten frames counts towards its delay.
    for (; frames < 10; ++frames) step(1);
    EXPECT_TRUE(n->updates.empty());
    EXPECT_EQ(fired, -1);
    scene->addChild(n);
    // Numbering starts again at 1 with the first frame in the tree; 0.1 s is 6 frames, all counted
    // from here.
    for (frames = 1; frames <= 10; ++frames) step(1);
    EXPECT_EQ(fired, 6);
    EXPECT_EQ(n->updates.size(), 10u);
}

TEST_F(NodeSchedulingTest, DirectorPauseFreezesUpdatesAndResumesWithZeroDelta) {
    auto* n = CountedNode::create();
    scene->addChild(n);
    n->scheduleUpdate();
    step(3);
    Director::getInstance()->pause();
    step(5);
    EXPECT_EQ(n->updates.size(), 3u);
    Director::getInstance()->resume();
    step(2);
    ASSERT_EQ(n->updates.size(), 5u);
    // The first update after the resume gets a delta of 0, so the time spent paused never reaches
    // the nodes. The one after it is an ordinary frame.
    EXPECT_EQ(n->updates[3], 0.f);
    EXPECT_FLOAT_EQ(n->updates[4], kFrame);
}

}  // namespace
}  // namespace ke
