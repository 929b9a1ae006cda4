// Frame animation: which frame shows in which game frame, loops, and the
// original frame coming back (or not) when the action ends or is stopped.
#include <gtest/gtest.h>

#include <vector>

#include "actions/Action.h"
#include "actions/ActionInterval.h"
#include "actions/Animation.h"
#include "assets/SpriteFrame.h"
#include "assets/Texture2D.h"
#include "base/Ref.h"
#include "scene/Sprite.h"
#include "support/ActionFixture.h"

namespace ke {
namespace {

// Gives the tests a sprite whose own frame is different from the three animation frames, so
// restoring the original can be told apart from keeping the last one. shown() turns the current
// frame into a number and record() collects these numbers per game frame.
class AnimateTest : public test::ActionTest {
protected:
    // The base runs first because the sprite is added to its scene. The 64x16 sheet has four
    // 16-pixel cells: the animation uses those at x = 0, 16 and 32, the original the one at 48.
    void SetUp() override {
        ActionTest::SetUp();
        std::vector<uint8_t> pixels(64 * 16 * 4, 255);
        texture = new Texture2D();
        ASSERT_TRUE(texture->initWithRGBA(pixels.data(), 64, 16));
        original = SpriteFrame::createWithTexture(texture, Rect(48, 0, 16, 16));
        for (int i = 0; i < 3; ++i)
            frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(16 * i, 0, 16, 16)));
        sprite = Sprite::createWithSpriteFrame(original.get());
        scene->addChild(sprite);
    }
    // The fixture gives up its own references to the frames and the texture before the base takes
    // the engine down.
    void TearDown() override {
        frames.clear();
        original.reset();
        texture->release();
        ActionTest::TearDown();
    }
    // Index into `frames` of the frame shown, 3 for the original, -1 otherwise.
    int shown() const {
        for (int i = 0; i < 3; ++i) {
            if (sprite->getSpriteFrame() == frames.at(size_t(i))) return i;
        }
        return sprite->getSpriteFrame() == original.get() ? 3 : -1;
    }
    Animate* make(unsigned loops, bool restore) {
        Animation* a = Animation::createWithSpriteFrames(frames, 0.1f, loops);
        a->setRestoreOriginalFrame(restore);
        return Animate::create(a);
    }
    // The frame shown after each of n game frames.
    std::vector<int> record(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            next();
            out.push_back(shown());
        }
        return out;
    }

    // Created with new, so the fixture holds that reference until TearDown releases it.
    Texture2D* texture = nullptr;
    RefPtr<SpriteFrame> original;  // the sprite lets go of it while animating
    Vector<SpriteFrame*> frames;
    Sprite* sprite = nullptr;
};

// `last` is what shows from game frame 18 on: 2 when the last frame stays, 3 when the original
// returns.
std::vector<int> expectedOneLoop(int last) {
    // 0.1 s per frame at 1/60 s: six game frames each, boundaries at 6 and 12.
    std::vector<int> v;
    // Game frame 6 already reaches 0.1 s and shows the next picture, so picture 0 fills only
    // entries 1 to 5 while pictures 1 and 2 fill six each.
    for (int f = 1; f <= 17; ++f) v.push_back(f < 6 ? 0 : (f < 12 ? 1 : 2));
    v.push_back(last);  // frame 18 ends the action
    v.push_back(last);
    return v;
}

TEST_F(AnimateTest, ShowsEachFrameForItsDelayAndKeepsTheLast) {
    Animate* animate = make(1, false);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.3f);
    sprite->runAction(animate);
    EXPECT_EQ(shown(), 3) << "nothing changes before the first step";
    // 19 frames are one more than the action lasts, which also checks that the picture stays put
    // afterwards.
    EXPECT_EQ(record(19), expectedOneLoop(2));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenItEnds) {
    sprite->runAction(make(1, true));
    EXPECT_EQ(record(19), expectedOneLoop(3));
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenStopped) {
    sprite->runAction(make(1, true))->setTag(5);
    // Game frame 8 lies between the boundaries at 6 and 12, so the action is stopped while picture
    // 1 shows.
    record(8);
    EXPECT_EQ(shown(), 1);
    sprite->stopActionByTag(5);
    EXPECT_EQ(shown(), 3);

    sprite->runAction(make(1, false));
    record(8);
    sprite->stopAllActions();
    EXPECT_EQ(shown(), 1) << "without the flag the current frame stays";
}

TEST_F(AnimateTest, LoopsRepeatTheFrames) {
    Animate* animate = make(2, false);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.6f);
    sprite->runAction(animate);
    // Two loops take 36 game frames and the 37th looks past the end. Index k is game frame k + 1,
    // so seen[17] is frame 18, where the first loop wraps to picture 0 instead of holding picture
    // 2.
    std::vector<int> seen = record(37);
    EXPECT_EQ(seen[16], 2);
    EXPECT_EQ(seen[17], 0) << "second loop starts at 0.3 s";
    EXPECT_EQ(seen[23], 1);
    EXPECT_EQ(seen[35], 2);
    EXPECT_EQ(seen[36], 2);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(AnimateTest, RepeatedForeverCyclesAndAnEmptyAnimationDoesNothing) {
    sprite->runAction(RepeatForever::create(make(1, false)));
    std::vector<int> seen = record(60);
    // The remainder gives the place within an 18-frame cycle and the division the picture: frame
    // 17 gives 2, frame 18 gives 0, frame 24 gives 1. Frame 18 thus belongs to the next cycle.
    for (int f = 1; f <= 60; ++f) EXPECT_EQ(seen[size_t(f - 1)], (f % 18) / 6) << "frame " << f;

    Sprite* other = Sprite::createWithSpriteFrame(original.get());
    scene->addChild(other);
    // With no frames there is nothing to show, and the step must leave the sprite's own frame
    // alone.
    other->runAction(Animate::create(Animation::create()));
    next();
    EXPECT_EQ(other->getSpriteFrame(), original.get());
    EXPECT_EQ(Animate::create(nullptr), nullptr);
}

}  // namespace
}  // namespace ke
