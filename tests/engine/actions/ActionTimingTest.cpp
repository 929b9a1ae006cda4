// Frame-exact timing of interval actions, sequences, spawns and repeats at
// fixed steps.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "actions/Action.h"
#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "support/ActionFixture.h"
#include "support/ParamName.h"

namespace ke {
namespace {

using test::ActionTest;
using test::kFrame;

// At 60 frames per second a one-second move takes 60 steps. The action starts before frame 1, so
// frame 1 already covers the first sixtieth and the end falls in frame 60, not 61.
TEST_F(ActionTest, MoveToRunBeforeFrameOneEndsExactlyAtFrameSixty) {
    node->setPosition(10, 20);
    node->runAction(MoveTo::create(1.0f, Vec2(110, -30)));
    // Covers frames 1 to 59, where the move must be short of its target and still registered as
    // running.
    for (int i = 1; i < 60; ++i) {
        next();
        ASSERT_LT(node->getPositionX(), 110) << "frame " << frame;
        ASSERT_EQ(node->getNumberOfRunningActions(), 1u) << "frame " << frame;
    }
    // After 59 of 60 steps x is 10 + 98.33 = 108.33. The tolerance allows for summed float frame
    // times.
    EXPECT_NEAR(node->getPositionX(), 10 + 100 * 59 / 60.f, 1e-3);
    next();
    // Exact equality on purpose: the last step has to land on the target itself, not on a sum of
    // small movements.
    EXPECT_EQ(node->getPosition(), Vec2(110, -30));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// A Sequence(DelayTime(d), CallFunc) fires in the frame where n·dt reaches d.
struct DelayCase {
    const char* name;
    float seconds;
    // The 1-based frame in which the callback must run. A delay of 0 gives 1, because nothing runs
    // before the first step; 0.15 s gives 0.15 * 60 = 9.
    int frame;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case in failure
// messages, so it has to stay in the namespace of DelayCase.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.name << " (" << c.seconds << " s)";
}

class DelayFrames : public ActionTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayFrames, CallFuncFiresInTheFrameItsStartTimeIsReached) {
    const DelayCase c = GetParam();
    // -1 means not fired yet; the callback checks for it, so a second call fails the test instead
    // of just overwriting the frame number.
    int firedAt = -1;
    node->runAction(Sequence::create(DelayTime::create(c.seconds), CallFunc::create([&] {
                                         EXPECT_EQ(firedAt, -1) << "fired twice";
                                         firedAt = frame + 1;  // `frame` is bumped after the step
                                     }),
                                     nullptr));
    // The limit lies five frames past the expected one, so a late callback still shows up as a
    // wrong frame number and a sequence that never ends cannot hang the test.
    stepUntil([&] { return node->getNumberOfRunningActions() == 0; }, c.frame + 5);
    EXPECT_EQ(firedAt, c.frame);
    EXPECT_EQ(frame, c.frame) << "the sequence ends in the same frame";
}

// The cases include a delay of zero, one of exactly one frame, and a third of a second, which has
// no exact float value. The 100 s case adds up 6000 frame times, so accumulated rounding would
// show as a callback one frame early or late.
INSTANTIATE_TEST_SUITE_P(Durations, DelayFrames,
                         ::testing::Values(DelayCase{"no delay", 0, 1}, DelayCase{"one frame", kFrame, 1},
                                           DelayCase{"0.15 s", 0.15f, 9},
                                           DelayCase{"half a second", 0.5f, 30}, DelayCase{"2 s", 2.0f, 120},
                                           DelayCase{"a third of a second", 1.0f / 3, 20},
                                           DelayCase{"100 s", 100.0f, 6000}),
                         test::CaseNameOf());

TEST_F(ActionTest, FrameTimesSummingJustShortOfTheDurationStillEndIt) {
    // Three float 0.1 s frames add up to a little less than the float 0.3.
    int firedAt = -1;
    // As floats, 0.1 is about 0.1000000015 and 0.3 about 0.3000000119. Three frames make about
    // 0.3000000045 before rounding, so a strict comparison with that sum would push the end into a
    // fourth frame.
    node->runAction(
        Sequence::create(DelayTime::create(0.3f), CallFunc::create([&] { firedAt = frame + 1; }), nullptr));
    // The same duration outside a sequence, since a lone interval action must end in the third
    // frame as well.
    node->runAction(MoveBy::create(0.3f, Vec2(9, 0)));
    for (int i = 0; i < 3; ++i) next(0.1f);
    EXPECT_EQ(firedAt, 3);
    EXPECT_EQ(node->getPositionX(), 9);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceOfMovesEndsAtTheSumWithBothDeltasExact) {
    node->setPosition(1, 2);
    node->runAction(
        Sequence::create(MoveBy::create(0.2f, Vec2(10, 0)), MoveBy::create(0.3f, Vec2(0, 20)), nullptr));
    // A predicate that stays false makes stepUntil run exactly the given number of frames, here
    // the 12 that make up 0.2 s.
    stepUntil([] { return false; }, 12);
    EXPECT_EQ(node->getPositionX(), 11) << "first move complete at 0.2 s";
    // A tolerance rather than equality, because rounding at the boundary may already give the
    // second move a tiny slice of time.
    EXPECT_NEAR(node->getPositionY(), 2, 1e-5) << "second one just started";
    next();
    EXPECT_GT(node->getPositionY(), 2);
    // 12 + 1 + 16 = 29 frames, one short of the 30 that 0.2 s + 0.3 s take. The second move has
    // then done 17 of its 18 steps, so y is about 20.9.
    stepUntil([] { return false; }, 16);
    EXPECT_EQ(frame, 29);
    EXPECT_LT(node->getPositionY(), 22);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    next();
    EXPECT_EQ(node->getPosition(), Vec2(11, 22));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, FrameCrossingABoundaryCarriesTheRestIntoTheNextAction) {
    // dt 0.15: the second frame ends the first move at 0.2 s and spends 0.1 s
    // of the second one.
    node->runAction(
        Sequence::create(MoveBy::create(0.2f, Vec2(100, 0)), MoveBy::create(0.2f, Vec2(0, 100)), nullptr));
    // 0.15 of 0.2 s is three quarters of the first move, so x is 75 and the second move has not
    // begun.
    next(0.15f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 75);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0);
    // The total is now 0.30 s: 0.05 s finishes the first move and the other 0.10 s is half of the
    // second, so y is 50. Dropping the rest would leave y at 0.
    next(0.15f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-3);
    // The total of 0.45 s exceeds the 0.4 s of the sequence; the surplus must not carry the node
    // past (100, 100).
    next(0.15f);
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, OneLongFrameRunsEveryStepOfASequenceInOrder) {
    std::vector<int> order;
    node->runAction(Sequence::create(CallFunc::create([&] { order.push_back(1); }), DelayTime::create(0.2f),
                                     CallFunc::create([&] { order.push_back(2); }),
                                     MoveBy::create(0.3f, Vec2(5, 0)), CallFunc::create([&] {
                                         order.push_back(3);
                                         EXPECT_EQ(node->getPositionX(), 5) << "move finished first";
                                     }),
                                     nullptr));
    // One step of 1 s covers the whole 0.5 s sequence. Steps that are jumped over must still run,
    // in order, and the move must reach its end value before the callback behind it looks at the
    // position.
    next(1.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, InstantActionsInASequenceRunWhenTheirStartTimeIsReached) {
    std::vector<int> firedAt;
    // Builds a separate CallFunc on each call, so that every place in the sequence has its own
    // action while all of them write to the same vector.
    auto mark = [&] { return CallFunc::create([&] { firedAt.push_back(frame + 1); }); };
    node->runAction(Sequence::create(mark(), DelayTime::create(0.5f), mark(), mark(),
                                     DelayTime::create(0.25f), mark(), nullptr));
    stepUntil([&] { return node->getNumberOfRunningActions() == 0; }, 100);
    // The start times are 0, 0.5, 0.5 and 0.75 s, hence frames 1, 30, 30 and 45. The two
    // neighbouring marks share a frame, and the last one fires in the frame that ends the
    // sequence.
    EXPECT_EQ(firedAt, (std::vector<int>{1, 30, 30, 45}));
    EXPECT_EQ(frame, 45);
}

TEST_F(ActionTest, SingleActionSequenceRunsOnTheFirstFrameAfterTheNodeEnters) {
    // The game scene builds its tap-to-start screen this way.
    Scene* next_scene = Scene::create();
    int calls = 0;
    // The scene is not running yet, so its action is held back; the three frames that follow must
    // not trigger it.
    next_scene->runAction(Sequence::create(CallFunc::create([&] { ++calls; }), nullptr));
    step(3);
    EXPECT_EQ(calls, 0) << "paused until the scene runs";
    // The switch takes effect at the end of the next frame, after that frame's actions were
    // stepped. The callback therefore needs a second frame.
    Director::getInstance()->replaceScene(next_scene);
    step(1);
    EXPECT_EQ(calls, 0) << "entered at the end of that frame";
    step(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionTest, SpawnRunsChildrenTogetherAndEndsWithTheLongest) {
    int called = -1;
    node->runAction(Spawn::create(MoveBy::create(0.5f, Vec2(30, 0)), FadeOut::create(1.0f),
                                  CallFunc::create([&] { called = frame + 1; }), nullptr));
    next();
    EXPECT_EQ(called, 1);
    // With the frame above this makes 30, the end of the 0.5 s move. The fade is only half done
    // and keeps the spawn alive.
    stepUntil([] { return false; }, 29);
    EXPECT_EQ(node->getPositionX(), 30);
    EXPECT_GT(node->getOpacity(), 0);
    // stepUntil returns the running frame count, not the steps of this call: 30 frames were done
    // before and 30 more follow, giving 60.
    EXPECT_EQ(stepUntil([&] { return node->getNumberOfRunningActions() == 0; }, 40), 60);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, RepeatForeverBlinkCyclesEvery180FramesWithoutDrift) {
    // Later cycles begin after a fade-out, at opacity 0. Starting there too makes the first cycle
    // a fair reference for the others.
    node->setOpacity(0);
    node->runAction(
        RepeatForever::create(Sequence::create(FadeIn::create(0.5f), DelayTime::create(1.0f),
                                               FadeOut::create(0.5f), DelayTime::create(1.0f), nullptr)));
    std::vector<int> opacity;
    for (int i = 0; i < 180 * 20; ++i) {
        next();
        // Index k holds frame k + 1, so opacity[29] is frame 30, where the 0.5 s fade-in is
        // complete.
        opacity.push_back(node->getOpacity());
    }
    // Frame numbers are 1-based: full at 30..90, empty at 120..180.
    EXPECT_LT(opacity[28], 255);
    EXPECT_EQ(opacity[29], 255);
    EXPECT_EQ(opacity[89], 255);
    EXPECT_LT(opacity[90], 255);
    EXPECT_EQ(opacity[119], 0);
    EXPECT_EQ(opacity[179], 0);
    EXPECT_GT(opacity[180], 0) << "second cycle starts in frame 181";
    for (size_t cycle = 1; cycle < 20; ++cycle) {
        const size_t base = cycle * 180;  // index of the cycle's first frame
        EXPECT_LT(opacity[base + 28], 255) << "cycle " << cycle;
        EXPECT_EQ(opacity[base + 29], 255) << "cycle " << cycle;
        EXPECT_EQ(opacity[base + 119], 0) << "cycle " << cycle;
        EXPECT_EQ(opacity[base + 179], 0) << "cycle " << cycle;
        // Compares each frame with its counterpart in the first cycle. A fade changes opacity by
        // 255 / 30 = 8.5 per frame, so a cycle that slipped by a whole frame would exceed the
        // tolerance of 1.
        for (size_t i = base; i < base + 180; ++i) {
            // Float frame times may move a rounding by one step, never more.
            ASSERT_NEAR(opacity[i], opacity[i - base], 1) << "frame " << i + 1;
        }
    }
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatForeverCarriesLeftoverTimeAcrossCycles) {
    node->runAction(RepeatForever::create(MoveBy::create(0.25f, Vec2(1, 0))));
    // Ten frames make 1.0 s, which is four moves of 0.25 s. If a cycle dropped its leftover time
    // it would take three whole frames, and x would be 3.4 instead of 4.
    for (int i = 0; i < 10; ++i) next(0.1f);
    EXPECT_NEAR(node->getPositionX(), 4, 1e-4);
    // 0.05 s is a fifth of the next cycle, so x goes from 4 to 4.2.
    next(0.05f);
    EXPECT_NEAR(node->getPositionX(), 4.2f, 1e-4);
}

TEST_F(ActionTest, RepeatRunsItsActionTheGivenNumberOfTimes) {
    std::vector<int> firedAt;
    auto* repeat =
        Repeat::create(Sequence::create(DelayTime::create(0.1f),
                                        CallFunc::create([&] { firedAt.push_back(frame + 1); }), nullptr),
                       3);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 0.3f);
    node->runAction(repeat);
    // Three rounds of 0.1 s, or six frames each, put the callbacks in frames 6, 12 and 18 and end
    // the repeat together with the last one.
    EXPECT_EQ(stepUntil([&] { return node->getNumberOfRunningActions() == 0; }, 60), 18);
    EXPECT_EQ(firedAt, (std::vector<int>{6, 12, 18}));

    int instant = 0;
    // An instant action takes no time, so all four rounds fit in a single frame and the repeat is
    // gone after it.
    node->runAction(Repeat::create(CallFunc::create([&] { ++instant; }), 4));
    next();
    EXPECT_EQ(instant, 4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionRunDuringAnUpdateIsFirstSteppedInTheNextFrame) {
    node->runAction(Sequence::create(
        DelayTime::create(0.1f),
        CallFunc::create([&] { node->runAction(MoveBy::create(1.0f, Vec2(60, 0))); }), nullptr));
    // The callback adds the move during frame 6. By the end of that frame the sequence is
    // finished, so the one running action is the new move, and it has not moved the node yet.
    stepUntil([] { return false; }, 6);
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    next();
    EXPECT_NEAR(node->getPositionX(), 1, 1e-4);
    // The move's 60 steps are frames 7 to 66. Stepping it already in frame 6 would end it at 65.
    EXPECT_EQ(stepUntil([&] { return node->getNumberOfRunningActions() == 0; }, 100), 66);
    EXPECT_EQ(node->getPositionX(), 60);
}

TEST_F(ActionTest, ActionRunDuringAnUpdateOnAnotherNodeIsFirstSteppedInTheNextFrameToo) {
    // Nodes take their turns in the order they got their first action: `earlier` has had its
    // turn when the callback runs, `later` has not, and both already have an action running.
    Node* earlier = Node::create();
    Node* later = Node::create();
    scene->addChild(earlier);
    scene->addChild(later);
    // The ten-second delays give both nodes a place in the turn order and outlast the 66 frames of
    // the test, so neither node drops out before or after the callback.
    earlier->runAction(DelayTime::create(10));
    node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                         earlier->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
                                         later->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
                                     }),
                                     nullptr));
    // Has to come after node's runAction call: the order of first actions puts `later` behind
    // `node`, which is what the test depends on.
    later->runAction(DelayTime::create(10));
    stepUntil([] { return false; }, 6);
    EXPECT_EQ(earlier->getPositionX(), 0);
    // `later` still has its turn ahead in frame 6 when the callback adds the move, so this is the
    // case where a new action could be stepped too soon.
    EXPECT_EQ(later->getPositionX(), 0);
    next();
    EXPECT_NEAR(earlier->getPositionX(), 1, 1e-4);
    EXPECT_NEAR(later->getPositionX(), 1, 1e-4);
    // 6 + 1 + 59 = 66 frames, so both moves have had their 60 steps.
    stepUntil([] { return false; }, 59);
    EXPECT_EQ(earlier->getPositionX(), 60);
    EXPECT_EQ(later->getPositionX(), 60);
}

TEST_F(ActionTest, PropertyTweensEndExactlyOnTheirTargets) {
    node->setScale(0.3f);
    node->setRotation(350);
    node->setOpacity(10);
    node->setColor(Color3B(0, 100, 200));
    node->runAction(Spawn::create(ScaleTo::create(0.3f, 0.7f, 1.9f), RotateTo::create(0.3f, 20),
                                  FadeTo::create(0.3f, 200), TintTo::create(0.3f, 255, 50, 0), nullptr));
    // Nine of the 18 frames in 0.3 s. Opacity is half way from 10 to 200, which is 105.
    stepUntil([] { return false; }, 9);
    // Half way the rotation took the short way: 350 -> 365, not down through 185.
    EXPECT_NEAR(node->getRotation(), 365, 1e-3);
    EXPECT_NEAR(node->getOpacity(), 105, 1);
    stepUntil([] { return false; }, 9);
    EXPECT_EQ(node->getScaleX(), 0.7f);
    EXPECT_EQ(node->getScaleY(), 1.9f);
    // The tween passes through values above 360, up to 380, but must finish on the angle that was
    // asked for, 20.
    EXPECT_EQ(node->getRotation(), 20);
    EXPECT_EQ(node->getOpacity(), 200);
    EXPECT_EQ(node->getColor(), Color3B(255, 50, 0));

    // The By actions work on the values left by the first spawn: 0.7 and 1.9 are doubled, and 20 -
    // 45 gives -25, which is not wrapped to 335. The tint has no duration and must still be
    // applied, in the frame that ends the sequence.
    node->runAction(Sequence::create(ScaleBy::create(0.1f, 2), RotateBy::create(0.1f, -45),
                                     TintTo::create(0, 1, 2, 3), nullptr));
    stepUntil([] { return false; }, 12);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.4f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3.8f);
    EXPECT_FLOAT_EQ(node->getRotation(), -25);
    EXPECT_EQ(node->getColor(), Color3B(1, 2, 3));
}

TEST_F(ActionTest, InstantNodeActions) {
    // Both actions are instant, so one frame must apply the whole sequence.
    node->runAction(Sequence::create(Hide::create(), Place::create(Vec2(7, 8)), nullptr));
    next();
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    Node* seen = nullptr;
    node->runAction(Sequence::create(Show::create(), CallFuncN::create([&](Node* n) { seen = n; }), nullptr));
    next();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(seen, node);
}

TEST_F(ActionTest, ClonesRunIndependentlyOfTheirOriginal) {
    Node* other = Node::create();
    scene->addChild(other);
    auto* move =
        Sequence::create(MoveBy::create(0.1f, Vec2(3, 0)), MoveBy::create(0.1f, Vec2(0, 3)), nullptr);
    node->runAction(move);
    // The clone is taken from an action already handed to `node`. It must keep its own target and
    // progress, otherwise the two nodes would disturb each other's moves.
    other->runAction(move->clone());
    // Only the clone is run here, so the repeated inner action must be carried over too. Twelve
    // frames are two rounds of 0.1 s, turning the node by 180 degrees.
    other->runAction(RepeatForever::create(RotateBy::create(0.1f, 90))->clone());
    stepUntil([] { return false; }, 12);
    EXPECT_EQ(node->getPosition(), Vec2(3, 3));
    EXPECT_EQ(other->getPosition(), Vec2(3, 3));
    EXPECT_NEAR(other->getRotation(), 180, 1e-3);
}

}  // namespace
}  // namespace ke
