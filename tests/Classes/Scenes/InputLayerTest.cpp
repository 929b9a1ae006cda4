/*
 * Feeds simulated fingers to the input layer of a game run and checks what it passes on to its
 * touch delegate. A recording delegate turns each call into a short text, so a test can compare
 * the whole sequence, its order included. The first release only starts the run; after that,
 * touches are forwarded as positions, as a left or right status and as movement deltas. Later
 * tests cover several fingers at once, where the layer keeps a registry of touch points shared by
 * all its instances. The recorder must be emptied with take() between steps, or old calls would
 * appear in the next comparison.
 */
#include <string>
#include <vector>

#include "Scenes/TouchPoint.h"
#include "support/GameRunTest.h"

namespace {

using gametest::GameRunTest;
using ke::Vec2;

// Every delegate call, as text, in order.
struct RecordingTouchDelegate : TouchDelegate {
    std::vector<std::string> calls;
    // Coordinates are cut to whole numbers, which keeps the expected texts short; the tests use
    // whole-number points so nothing is lost.
    static std::string pt(const Vec2& p) {
        return "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
    }
    void setTouchStatus(InputLayer::TouchStatus s) override {
        calls.push_back("status " + std::to_string(int(s)));
    }
    void changeTouchStatus(InputLayer::TouchStatus s) override {
        calls.push_back("change " + std::to_string(int(s)));
    }
    void changeTouchMoved(const Vec2& d) override { calls.push_back("delta " + pt(d)); }
    void touchBegan(const Vec2& p) override { calls.push_back("began " + pt(p)); }
    void touchMoved(const Vec2& p) override { calls.push_back("moved " + pt(p)); }
    void touchEnded(const Vec2& p) override { calls.push_back("ended " + pt(p)); }
    void touchesBegan(const std::vector<ke::Touch*>& t, ke::Event*) override {
        calls.push_back("touchesBegan " + std::to_string(t.size()));
    }
    void touchesMoved(const std::vector<ke::Touch*>& t, ke::Event*) override {
        calls.push_back("touchesMoved " + std::to_string(t.size()));
    }
    void touchesEnded(const std::vector<ke::Touch*>& t, ke::Event*) override {
        calls.push_back("touchesEnded " + std::to_string(t.size()));
    }
    // Swapping hands over the recorded calls and leaves the list empty, so each comparison sees
    // only what happened since the previous take().
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;
// The status numbers are taken from the enumeration, so the expected texts stay right if its
// values are renumbered.
const std::string kNone = std::to_string(int(InputLayer::TouchNone));
const std::string kLeft = std::to_string(int(InputLayer::TouchLeft));
const std::string kRight = std::to_string(int(InputLayer::TouchRight));

class InputLayerTest : public GameRunTest {
protected:
    // The recorder replaces whatever delegate the layer had. The failure check comes first because
    // `input` may not be set up if the base fixture stopped early.
    void SetUp() override {
        GameRunTest::SetUp();
        if (HasFatalFailure()) return;
        input->setTouchDelegate(&rec);
    }
    RecordingTouchDelegate rec;
};

TEST_F(InputLayerTest, StartsWaitingWithNoFingerDown) {
    EXPECT_EQ(input->getTouchStatus(), InputLayer::TouchNone);
    EXPECT_EQ(input->getTouchDelegate(), &rec);
    EXPECT_EQ(input->getTouchMode(), ke::Layer::TouchMode::ONE_BY_ONE);
    EXPECT_TRUE(input->isTouchEnabled());
    EXPECT_EQ(input->getGameScene(), scene);
    EXPECT_FALSE(input->isInGame());
    EXPECT_FALSE(input->isStartRequested());
}

// Press and move leave the game waiting and only the release starts it. The touch that starts the
// run is used up by that and is never seen by the delegate.
TEST_F(InputLayerTest, OnlyTheFirstReleaseStartsTheRunAndNothingReachesTheDelegate) {
    touchBegin(0, Vec2(100, 100));
    touchMove(0, Vec2(120, 100));
    EXPECT_FALSE(scene->getIsGameStart());
    touchEnd(0, Vec2(120, 100));
    EXPECT_TRUE(scene->getIsGameStart());
    EXPECT_TRUE(input->isStartRequested());
    EXPECT_TRUE(input->isInGame());
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(input->getTouchStatus(), InputLayer::TouchNone);

    // A second start request would set the flag again: it never comes.
    scene->setIsGameStart(false);
    tap(Vec2(100, 100));
    EXPECT_FALSE(scene->getIsGameStart());
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(InputLayerTest, StatusFollowsTheHalfOfTheWindow) {
    startRun();
    // Exactly half the width counts as left.
    touchBegin(0, Vec2(160, 100));
    // The position comes first, then the status on every event, and a change report only when the
    // status differs from the one before.
    EXPECT_EQ(rec.take(), (Calls{"began (160,100)", "status " + kLeft, "change " + kLeft}));
    touchMove(0, Vec2(150, 100));
    // No earlier move exists to measure from, so the first delta is zero although the finger went
    // 10 points left of where it was pressed. The side is still left, so there is no change
    // report.
    EXPECT_EQ(rec.take(), (Calls{"moved (150,100)", "status " + kLeft, "delta (0,0)"}));
    touchMove(0, Vec2(161, 110));
    // The delta runs from the last move at (150,100): 161 - 150 = 11 and 110 - 100 = 10. One point
    // past the middle is enough to count as right.
    EXPECT_EQ(rec.take(),
              (Calls{"moved (161,110)", "status " + kRight, "change " + kRight, "delta (11,10)"}));
    touchMove(0, Vec2(300, 110));
    EXPECT_EQ(rec.take(), (Calls{"moved (300,110)", "status " + kRight, "delta (139,0)"}));
    touchMove(0, Vec2(20, 110));
    EXPECT_EQ(rec.take(), (Calls{"moved (20,110)", "status " + kLeft, "change " + kLeft, "delta (-280,0)"}));
    touchEnd(0, Vec2(20, 110));
    EXPECT_EQ(rec.take(), (Calls{"ended (20,110)", "status " + kNone, "change " + kNone}));
    EXPECT_EQ(input->getTouchStatus(), InputLayer::TouchNone);

    // The next touch's first move is measured from where the previous touch last moved.
    touchBegin(1, Vec2(200, 200));
    rec.take();
    // The last move of the previous touch was at (20,110), which gives (10,5); the press at
    // (200,200) plays no part in it.
    touchMove(1, Vec2(30, 115));
    EXPECT_EQ(rec.take(), (Calls{"moved (30,115)", "status " + kLeft, "change " + kLeft, "delta (10,5)"}));
}

// The finger is pressed during the run and lifted after it, so neither its move nor its release is
// reported, and a delegate cannot rely on getting an end for every press.
TEST_F(InputLayerTest, TouchesAfterTheRunEndsAreNotForwarded) {
    startRun();
    touchBegin(0, Vec2(250, 100));
    rec.take();
    scene->gameEnd(false);
    touchMove(0, Vec2(50, 100));
    touchEnd(0, Vec2(50, 100));
    EXPECT_TRUE(rec.calls.empty());
    // The status keeps its last pressed value; the layer cannot start another run.
    EXPECT_EQ(input->getTouchStatus(), InputLayer::TouchRight);
    EXPECT_FALSE(input->isInGame());
}

TEST_F(InputLayerTest, OutsideAGameSceneTheLayerIsInert) {
    InputLayer* loose = InputLayer::create();
    ASSERT_NE(loose, nullptr);
    RecordingTouchDelegate other;
    loose->setTouchDelegate(&other);
    // The layer looks for the game scene two levels up. Added straight to the scene it finds none,
    // and so it neither requests a start nor forwards anything.
    scene->addChild(loose, 500);  // the scene is its parent, not its grandparent
    EXPECT_EQ(loose->getGameScene(), nullptr);
    tap(Vec2(100, 100));
    EXPECT_FALSE(loose->isStartRequested());
    EXPECT_TRUE(other.calls.empty());
    // Bookkeeping still runs without a scene or a delegate.
    loose->setTouchDelegate(nullptr);
    loose->setTouchStatus(Vec2(300, 0), true);
    EXPECT_EQ(loose->getTouchStatus(), InputLayer::TouchRight);
}

// Each finger has a registered point, and the last one in the touch order is the one the delegate
// hears about. When fingers lift, the most recent one left takes over.
TEST_F(InputLayerTest, AllAtOnceTheMostRecentFingerWins) {
    input->setTouchMode(ke::Layer::TouchMode::ALL_AT_ONCE);
    // The start step works in this mode too.
    tap(Vec2(10, 10));
    ASSERT_TRUE(scene->getIsGameStart());
    rec.take();

    touchBegin(0, Vec2(50, 100));
    // In this mode the raw multi-touch call comes first, followed by the same single-finger
    // reports as in the other mode.
    EXPECT_EQ(rec.take(), (Calls{"touchesBegan 1", "began (50,100)", "status " + kLeft, "change " + kLeft}));
    touchBegin(1, Vec2(250, 100));
    EXPECT_EQ(rec.take(),
              (Calls{"touchesBegan 1", "began (250,100)", "status " + kRight, "change " + kRight}));
    // The order list holds finger ids from the oldest press to the newest, so finger 1 is now the
    // tracked one.
    EXPECT_EQ(InputLayer::getTouchOrder(), (std::vector<int>{0, 1}));
    ASSERT_EQ(InputLayer::getTouchPointCount(), 2u);
    std::vector<TouchPoint*> points;
    for (ke::Node* child : input->getChildren()) {
        if (auto* p = dynamic_cast<TouchPoint*>(child)) points.push_back(p);
    }
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->getTouchColor(), ke::Color3B(255, 255, 0));
    EXPECT_EQ(points[1]->getTouchColor(), ke::Color3B(0, 0, 255));
    EXPECT_EQ(points[0]->getContentSize(), input->getContentSize());
    EXPECT_EQ(points[0]->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(points[0]->getLocalZOrder(), 1);

    touchMove(0, Vec2(60, 100));  // not the tracked finger: its position is recorded only
    // Finger 0 moved, yet the report repeats finger 1's unchanged position, which is why the delta
    // is zero.
    EXPECT_EQ(rec.take(), (Calls{"touchesMoved 1", "moved (250,100)", "status " + kRight, "delta (0,0)"}));
    // B lifts somewhere else: A takes over with its last recorded position.
    touchEnd(1, Vec2(280, 300));
    // The takeover is sent as a new press, not as a move, and it uses (60,100), the point recorded
    // for finger 0 while it was not being tracked. The side goes from right to left, so a change
    // report follows.
    EXPECT_EQ(rec.take(), (Calls{"touchesEnded 1", "began (60,100)", "status " + kLeft, "change " + kLeft}));
    touchMove(0, Vec2(70, 90));
    rec.take();
    // The last finger: ended at its last recorded position, not where it lifted.
    touchEnd(0, Vec2(200, 200));
    EXPECT_EQ(rec.take(), (Calls{"touchesEnded 1", "ended (70,90)", "status " + kNone, "change " + kNone}));
    EXPECT_EQ(InputLayer::getTouchPointCount(), 0u);
    EXPECT_TRUE(InputLayer::getTouchOrder().empty());

    // A then B; lifting A leaves B the most recent, which is sent again as a press.
    touchBegin(0, Vec2(40, 40));
    touchBegin(1, Vec2(240, 40));
    rec.take();
    touchEnd(0, Vec2(40, 40));
    // Finger 1 was already tracked and stays on the right, so its repeated press comes without a
    // change report.
    EXPECT_EQ(rec.take(), (Calls{"touchesEnded 1", "began (240,40)", "status " + kRight}));
    touchEnd(1, Vec2(240, 40));
    EXPECT_EQ(rec.take(), (Calls{"touchesEnded 1", "ended (240,40)", "status " + kNone, "change " + kNone}));
}

// The registry is static and outlives any single layer. Creating a layer clears it, so a finger
// left over from an earlier one cannot be taken for a live touch.
TEST_F(InputLayerTest, ANewLayerEmptiesTheSharedRegistry) {
    input->setTouchMode(ke::Layer::TouchMode::ALL_AT_ONCE);
    startRun();
    touchBegin(3, Vec2(50, 50));
    touchCancel(3, Vec2(50, 50));  // cancelled points stay registered
    EXPECT_EQ(InputLayer::getTouchPointCount(), 1u);
    ASSERT_NE(InputLayer::create(), nullptr);
    EXPECT_EQ(InputLayer::getTouchPointCount(), 0u);
    EXPECT_TRUE(InputLayer::getTouchOrder().empty());
}

}  // namespace
