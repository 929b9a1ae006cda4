/*
 * Drives a rider through running, jumping, gliding and dying one frame at a time and checks its
 * pose, position, actions, sounds and the frame in which its delegate hears of each step. The
 * fixture's rider() puts a running rider on the stage, and a recording delegate shared by the
 * riders of a test stores what arrives. The usual course is up(), a rise of 40 frames that turns
 * into a fall by itself or on down(), then run() to land. Expected frames are counted from the
 * frame in which the command was given.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Sprites/ObjectManager.h"
#include "Sprites/PlayerDelegate.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RiderMotion.h"
#include "Sprites/SpraySprite.h"
#include "actions/Action.h"
#include "audio/RecordingAudioEngine.h"
#include "support/AllocationCounter.h"
#include "support/GameSheetsTest.h"

namespace {

using gametest::GameSheetsTest;
using ke::Vec2;

struct Notice {
    char kind;  // 'u' afterUp, 'd' afterDown, 'x' afterDie
    int index;
    uint64_t frame;  // the frame it came in: frames completed before it, plus one
    bool operator==(const Notice& o) const { return kind == o.kind && index == o.index && frame == o.frame; }
};

struct RecordingDelegate : PlayerDelegate {
    std::vector<Notice> notices;
    // The director counts completed frames, and a notice arrives while one is still in progress,
    // hence the one added. A command given after frame 100 and relayed during the ninth step after
    // it is recorded as frame 109.
    static uint64_t now() { return ke::Director::getInstance()->getTotalFrames() + 1; }
    void playerAfterDie(int index) override { notices.push_back({'x', index, now()}); }
    void playerAfterUp(int index) override { notices.push_back({'u', index, now()}); }
    void playerAfterDown(int index) override { notices.push_back({'d', index, now()}); }
};

class PlayerSpriteTest : public GameSheetsTest {
protected:
    PlayerSprite* rider(int index) {
        ke::Scene* scene = stage();
        PlayerSprite* p = PlayerSprite::create(index);
        // The ASSERT macros cannot be used in a function that returns a value, so a failed
        // creation is recorded here and null is returned; callers may check for it.
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        // One delegate serves all riders of a test, so their notices are told apart by index
        // alone.
        p->setDelegate(&delegate);
        p->setPosition(100.0f, 300.0f);
        scene->addChild(p);
        p->run();
        return p;
    }
    // Frames completed so far: a command given now takes effect from frame frameNow() + 1.
    uint64_t frameNow() const { return ke::Director::getInstance()->getTotalFrames(); }
    size_t sounds(const char* file) const { return audio()->countCalls("playEffect", file); }

    RecordingDelegate delegate;
};

TEST_F(PlayerSpriteTest, CreatesFromTheCatalogueInTheSlopePose) {
    PlayerSprite* p = PlayerSprite::create(3);
    ASSERT_NE(p, nullptr);
    const char* frameName = ObjectManager::sharedManager()->spriteFrameNameForObject("player3");
    ASSERT_NE(frameName, nullptr);
    EXPECT_TRUE(shows(p, frameName));
    EXPECT_EQ(p->getIndex(), 3);
    EXPECT_EQ(p->getDelegate(), nullptr);
    EXPECT_TRUE(p->IsRunning());
    // True for a rider on the slope as well, so IsJumpingUp does not by itself mean being in the
    // air; IsJumping has to be asked too.
    EXPECT_TRUE(p->IsJumpingUp());
    EXPECT_FALSE(p->IsJumping() || p->IsDie() || p->IsRunningForward() || p->IsJumpingForward());
    EXPECT_FLOAT_EQ(p->getAngle(), 30.0f);
    EXPECT_FLOAT_EQ(p->getRotation(), 30.0f);
    EXPECT_EQ(p->getAnchorPoint(), Vec2(0, 0));
    // A quarter of the visible height, risen at 180 points per second.
    EXPECT_FLOAT_EQ(p->getJumpHeight(), 120.0f);
    EXPECT_NEAR(p->getJumpTime(), 0.6667f, 1e-4);
    const ke::Size picture = frameSize(frameName);
    // Width and height are the picture's, scaled by the cosine and the sine of the 30-degree
    // slope.
    EXPECT_NEAR(p->getWidth(), picture.width * 0.8660254f, 1e-3);
    EXPECT_NEAR(p->getHeight(), picture.height * 0.5f, 1e-3);
    EXPECT_EQ(p->getPreviousPosition(), Vec2::ZERO);
    EXPECT_EQ(p->getMaxPositionY(), 0.0f);
    EXPECT_EQ(p->getDeltaTime(), 0.0f);
    p->setPreviousPosition(Vec2(1, 2));
    p->setMaxPositionY(3);
    p->setDeltaTime(4);
    EXPECT_EQ(p->getPreviousPosition(), Vec2(1, 2));
    EXPECT_EQ(p->getMaxPositionY(), 3.0f);
    EXPECT_EQ(p->getDeltaTime(), 4.0f);
    // The previous position is cleared by up and down.
    p->down();
    EXPECT_EQ(p->getPreviousPosition(), Vec2::ZERO);
}

TEST_F(PlayerSpriteTest, RunningShowsOneSprayAndTheRunAnimation) {
    PlayerSprite* p = rider(1);
    ke::Node* spray = p->getChildByTag(PlayerSprite::kTagSpray);
    ASSERT_NE(dynamic_cast<SpraySprite*>(spray), nullptr);
    EXPECT_EQ(spray->getLocalZOrder(), 1);
    // This is the width of the rotated rider's bounding box, not that of its picture, so it
    // depends on the angle in force.
    const float w = p->getBoundingBox().size.width;
    EXPECT_NEAR(spray->getPositionX(), w / 30, 1e-4);
    EXPECT_NEAR(spray->getPositionY(), w / 6, 1e-4);
    EXPECT_NE(p->getActionByTag(PlayerSprite::kTagRunAnimation), nullptr);
    // Calling run() on a rider that is already running must not add a second spray.
    p->run();
    EXPECT_EQ(p->getChildrenCount(), 1u);
    // The picture is checked after 2 and after 8 frames, so the change to the second one has to
    // fall between the two.
    step(2);
    EXPECT_TRUE(shows(p, "main_player1_run_1.png"));
    step(6);
    EXPECT_TRUE(shows(p, "main_player1_run_2.png"));
}

TEST_F(PlayerSpriteTest, FullJumpRisesThenFallsAndRelaysBoth) {
    PlayerSprite* p = rider(2);
    const float y0 = p->getPositionY();
    const uint64_t pressed = frameNow();
    p->up();
    EXPECT_EQ(sounds("SE_Jump2.mp3"), 1u);
    EXPECT_TRUE(p->IsJumping());
    EXPECT_TRUE(p->IsJumpingUp());
    EXPECT_EQ(p->getChildrenCount(), 0u);
    for (int tag : {PlayerSprite::kTagJumpAnimation, PlayerSprite::kTagRise, PlayerSprite::kTagTurnUpright}) {
        EXPECT_NE(p->getActionByTag(tag), nullptr) << tag;
    }
    EXPECT_EQ(p->getActionByTag(PlayerSprite::kTagRunAnimation), nullptr);

    // The relay comes in the ninth frame: nothing after eight, one notice after one more.
    step(8);
    EXPECT_TRUE(delegate.notices.empty());
    step(1);
    ASSERT_EQ(delegate.notices.size(), 1u);
    EXPECT_EQ(delegate.notices[0], (Notice{'u', 2, pressed + 9}));

    // This brings the total since the press to 20 frames, half of the 40-frame rise.
    step(20 - 9);
    EXPECT_NEAR(p->getRotation(), 0.0f, 1e-3);  // upright halfway up
    step(19);
    EXPECT_TRUE(p->IsJumpingUp());
    step(1);  // the rise (jumpTime = 40 frames) is complete: the fall begins by itself
    EXPECT_NEAR(p->getPositionY(), y0 + 120.0f, 1e-2);
    EXPECT_FALSE(p->IsJumpingUp());
    EXPECT_NE(p->getActionByTag(PlayerSprite::kTagFall), nullptr);
    EXPECT_NE(p->getActionByTag(PlayerSprite::kTagTurnToSlope), nullptr);
    // The fall's relay is timed from here, not from the press, so in a full jump it arrives 40 + 9
    // frames after up().
    const uint64_t fallStart = frameNow();

    step(9);
    ASSERT_EQ(delegate.notices.size(), 2u);
    EXPECT_EQ(delegate.notices[1], (Notice{'d', 2, fallStart + 9}));
    // Ease-in of rate 2 over jumpTime: after half of it a quarter of the drop (480 / 4).
    step(11);
    EXPECT_NEAR(p->getPositionY(), y0 + 120.0f - 120.0f, 0.05f);
    EXPECT_NEAR(p->getRotation(), 30.0f, 1e-3);

    // A landing: run() puts the rider back on the slope at once.
    p->run();
    EXPECT_TRUE(p->IsRunning());
    EXPECT_TRUE(p->IsJumpingUp());
    EXPECT_FLOAT_EQ(p->getRotation(), 30.0f);
    EXPECT_EQ(p->getActionByTag(PlayerSprite::kTagFall), nullptr);
    EXPECT_NE(p->getChildByTag(PlayerSprite::kTagSpray), nullptr);
}

// The jump's actions and the spray are kept and re-run: every jump is the same as the first.
TEST_F(PlayerSpriteTest, RepeatedJumpsReuseTheirActionsAndSpray) {
    PlayerSprite* p = rider(3);
    ke::Node* spray = p->getChildByTag(PlayerSprite::kTagSpray);
    ASSERT_NE(spray, nullptr);
    const float y0 = p->getPositionY();
    for (int jump = 0; jump < 3; ++jump) {
        SCOPED_TRACE(jump);
        delegate.notices.clear();
        const uint64_t pressed = frameNow();
        p->up();
        EXPECT_EQ(p->getChildrenCount(), 0u);
        step(40);
        // The same height in each round shows that a re-run rise starts afresh from the rider's
        // present position and not from where it stood in the first jump.
        EXPECT_NEAR(p->getPositionY(), y0 + 120.0f, 1e-2);
        EXPECT_FALSE(p->IsJumpingUp());
        step(20);
        EXPECT_NEAR(p->getPositionY(), y0, 0.05f);
        ASSERT_EQ(delegate.notices.size(), 2u);
        EXPECT_EQ(delegate.notices[0], (Notice{'u', 3, pressed + 9}));
        EXPECT_EQ(delegate.notices[1], (Notice{'d', 3, pressed + 49}));
        // The fall is only required to return within 0.05 of the start, so the height is set back
        // exactly; otherwise the error could carry over into the next round's tighter check of the
        // peak.
        p->setPositionY(y0);
        p->run();
        // The same node must come back, although up() took it off the rider, and its loop must be
        // running again from the first picture.
        EXPECT_EQ(p->getChildByTag(PlayerSprite::kTagSpray), spray);
        EXPECT_NE(spray->getActionByTag(SpraySprite::kTagLoop), nullptr);
        step(2);
        EXPECT_TRUE(shows(static_cast<ke::Sprite*>(spray), "main_effect_spray_1.png"));
        step(6);
        EXPECT_TRUE(shows(static_cast<ke::Sprite*>(spray), "main_effect_spray_2.png"));
        EXPECT_TRUE(shows(p, "main_player3_run_2.png"));
    }
}

// Riders jump and land in steady frames: once the first jump has made its actions, the spray
// leaving and coming back costs the heap nothing.
TEST_F(PlayerSpriteTest, JumpsAndLandingsAfterTheFirstAllocateNothing) {
    PlayerSprite* p = rider(3);
    const float y0 = p->getPositionY();
    auto jumpAndLand = [&] {
        p->up();
        // 40 frames of rise and 20 of fall bring the rider back to its starting height.
        step(60);
        p->setPositionY(y0);
        p->run();
        step(8);
    };
    // The first jump is left outside the count because it is the one that makes the actions kept
    // for later.
    jumpAndLand();
    // The test's own bookkeeping must not allocate either: sound calls are no longer recorded, and
    // room is reserved for the four notices that two jumps produce.
    audio()->setRecording(false);
    delegate.notices.clear();
    delegate.notices.reserve(4);
    {
        ke::test::AllocationCounter counter;
        jumpAndLand();
        jumpAndLand();
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(delegate.notices.size(), 4u);
    EXPECT_NE(p->getChildByTag(PlayerSprite::kTagSpray), nullptr);
}

TEST_F(PlayerSpriteTest, EarlyReleaseGivesALowerJump) {
    auto peak = [this](int holdFrames) {
        PlayerSprite* p = rider(1);
        const float y0 = p->getPositionY();
        p->up();
        float top = y0;
        for (int f = 0; f < 80; ++f) {
            // The release comes before the step, so a hold of 10 gives exactly 10 frames of rise.
            // A hold of 1000 is never reached within the 80 frames and stands for a full jump.
            if (f == holdFrames) p->down();
            step(1);
            top = std::max(top, p->getPositionY());
        }
        p->removeFromParent();
        return top - y0;
    };
    const float full = peak(1000);
    const float short10 = peak(10);
    const float short20 = peak(20);
    // The hold is 10 of 40 frames, so the height is 120 times 0.25 to the power 1/0.7, about 16.6
    // points.
    EXPECT_NEAR(full, 120.0f, 1e-2);
    // The rise follows t^(1/0.7): a release after a quarter of it keeps about 14% of the height.
    EXPECT_NEAR(short10, 120.0f * std::pow(0.25f, 1 / 0.7f), 0.5f);
    EXPECT_LT(short10, short20);
    EXPECT_LT(short20, full);
}

// The planners foresee a jump through RiderMotion, so the rider must fly the model's path: the
// same height and pose in every frame of the rise and the fall, for short, partial and full
// holds, and the relay after the model's frames.
TEST_F(PlayerSpriteTest, FliesThePathOfItsMotionModel) {
    // The holds lie on both sides of the 40-frame rise. With 39 the release is one frame early,
    // while with 40 and 55 the fall has already begun and the later down() has to change nothing.
    for (int hold : {1, 7, 23, 39, 40, 55}) {
        SCOPED_TRACE(hold);
        delegate.notices.clear();
        PlayerSprite* p = rider(1);
        ASSERT_NE(p, nullptr);
        const float visibleHeight = ke::Director::getInstance()->getVisibleSize().height;
        const RiderMotion::Flight f = RiderMotion::flight(
            p->getJumpHeight(), p->getJumpTime(), RiderMotion::fallDistance(visibleHeight), ke::test::kFrame);
        // The frames actually spent rising: 7 for a hold of 7, but 40 for a hold of 55.
        const int released = std::min(hold, RiderMotion::fullRiseSteps(f));
        const float y0 = p->getPositionY();
        const uint64_t pressed = frameNow();
        p->up();
        float topAngle = RiderMotion::kRidingAngle;
        for (int n = 1; n <= 80; ++n) {
            if (n == hold + 1) p->down();
            step(1);
            ASSERT_NEAR(p->getPositionY() - y0, RiderMotion::heightAfter(f, n, hold), 2e-3) << "frame " << n;
            const float angle = n <= released ? RiderMotion::riseAngle(f, n)
                                              : RiderMotion::fallAngle(f, topAngle, n - released);
            // The fall turns back to the slope from whatever angle the rise had reached, so the
            // angle of the last rising frame is kept for the frames after it.
            if (n == released) topAngle = angle;
            ASSERT_NEAR(p->getRotation(), angle, 2e-3) << "frame " << n;
        }
        ASSERT_FALSE(delegate.notices.empty());
        // The expected frame is the same for all holds, so letting go after a single frame neither
        // cancels nor delays the notice of the jump.
        EXPECT_EQ(delegate.notices[0],
                  (Notice{'u', 1, pressed + uint64_t(RiderMotion::relayFrames(ke::test::kFrame))}));
        p->removeFromParent();
    }
    // The relay's frame count depends on the frame length, so the model is also checked at slower
    // rates. The recorded frame must be the last one stepped, which rules out an early relay as
    // well as a late one.
    for (float dt : {1.0f / 30, 1.0f / 50}) {
        SCOPED_TRACE(dt);
        delegate.notices.clear();
        PlayerSprite* p = rider(1);
        ASSERT_NE(p, nullptr);
        const uint64_t pressed = frameNow();
        p->up();
        step(RiderMotion::relayFrames(dt), dt);
        ASSERT_EQ(delegate.notices.size(), 1u);
        EXPECT_EQ(delegate.notices[0].frame, pressed + uint64_t(RiderMotion::relayFrames(dt)));
        p->removeFromParent();
    }
}

TEST_F(PlayerSpriteTest, OnlyRidersOneToFourRelay) {
    std::vector<PlayerSprite*> riders;
    for (int i = 1; i <= 5; ++i) riders.push_back(rider(i));
    for (PlayerSprite* p : riders) p->up();
    step(9);
    for (PlayerSprite* p : riders) p->down();
    step(9);
    std::vector<std::pair<char, int>> got;
    // Frames are left out of the comparison, but order counts: notices must come in rider order,
    // and the fifth rider must add none.
    for (const Notice& n : delegate.notices) got.push_back({n.kind, n.index});
    EXPECT_EQ(got, (std::vector<std::pair<char, int>>{
                       {'u', 1}, {'u', 2}, {'u', 3}, {'u', 4}, {'d', 1}, {'d', 2}, {'d', 3}, {'d', 4}}));
}

TEST_F(PlayerSpriteTest, CommandsOutOfPhaseAreIgnored) {
    PlayerSprite* p = rider(1);
    p->down();  // running: nothing
    EXPECT_TRUE(p->IsRunning());
    p->up();
    p->up();  // in the air: no second jump
    EXPECT_EQ(sounds("SE_Jump2.mp3"), 1u);
    step(9);
    // A second jump or fall would show up here as an extra notice, just as it would in the sound
    // count above.
    EXPECT_EQ(delegate.notices.size(), 1u);
    p->down();
    p->down();  // already falling
    step(9);
    EXPECT_EQ(delegate.notices.size(), 2u);
}

TEST_F(PlayerSpriteTest, GlidingRidersMoveDownTheSlopeAndIgnoreTaps) {
    PlayerSprite* runner = rider(1);
    runner->runForward(312.0f);
    EXPECT_TRUE(runner->IsRunningForward());
    const Vec2 start = runner->getPosition();
    step(30);
    // Half a second at 312 points per second is 156 points along the slope, which is about 135 to
    // the right and 78 down.
    EXPECT_NEAR(runner->getPositionX() - start.x, 312.0f * 0.5f * 0.8660254f, 1e-2);
    EXPECT_NEAR(runner->getPositionY() - start.y, -312.0f * 0.5f * 0.5f, 1e-2);
    runner->up();
    EXPECT_TRUE(runner->IsRunning());
    // Checked before the second rider jumps, since its up() plays the same sound.
    EXPECT_EQ(sounds("SE_Jump2.mp3"), 0u);

    PlayerSprite* jumper = rider(2);
    jumper->up();
    step(5);
    jumper->jumpForward(312.0f);
    EXPECT_TRUE(jumper->IsJumpingForward());
    EXPECT_TRUE(jumper->IsJumping());
    EXPECT_FALSE(jumper->IsJumpingUp());
    // The rise has to go, or it would keep moving the rider upwards against the glide.
    EXPECT_EQ(jumper->getActionByTag(PlayerSprite::kTagRise), nullptr);
    const float x = jumper->getPositionX();
    step(30);
    EXPECT_NEAR(jumper->getPositionX() - x, 312.0f * 0.5f * 0.8660254f, 1e-2);
}

TEST_F(PlayerSpriteTest, DeathTumblesAndReportsWhenItEnds) {
    // Music has to be playing first, or finding it stopped after the death would prove nothing.
    SoundManager::getInstance()->playBackgroundMusic("BGM_InGame.mp3", true);
    ke::test::LogCapture log;
    PlayerSprite* p = rider(4);
    p->up();
    // Three frames into the jump its relay is still due in the ninth, so the death has something
    // pending to drop.
    step(3);
    const Vec2 start = p->getPosition();
    const uint64_t died = frameNow();
    p->die(true);
    EXPECT_TRUE(p->IsDie());
    EXPECT_EQ(sounds("SE_Fall.mp3"), 1u);
    EXPECT_EQ(audio()->getMusicState(), ke::RecordingAudioEngine::MusicState::Stopped);
    EXPECT_EQ(log.count("Player #4 die"), 1u);
    EXPECT_EQ(log.count("Play sound #4 die"), 1u);

    // 2 x jumpTime = 80 frames; the pending relay of the jump is dropped.
    step(79);
    EXPECT_TRUE(delegate.notices.empty());
    step(1);
    ASSERT_EQ(delegate.notices.size(), 1u);
    EXPECT_EQ(delegate.notices[0], (Notice{'x', 4, died + 80}));
    EXPECT_NEAR(p->getRotation(), 45.0f, 1e-3);
    EXPECT_NEAR(p->getPositionX() - start.x, 320.0f, 1e-2);
    EXPECT_NEAR(p->getPositionY() - start.y, -480.0f, 1e-2);
    // A dead rider stays dead: up() must not start a jump.
    p->up();
    EXPECT_TRUE(p->IsDie());

    // A later death is silent.
    PlayerSprite* q = rider(5);
    q->die(false);
    // Still the one sound from rider 4, so die(false) added none.
    EXPECT_EQ(sounds("SE_Fall.mp3"), 1u);
    EXPECT_EQ(log.count("Play sound #5 die"), 0u);
}

}  // namespace
