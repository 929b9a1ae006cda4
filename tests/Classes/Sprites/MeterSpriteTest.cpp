/*
 * Checks a gauge made of an empty image with a progress bar as its child under tag 1. Creation
 * gives a full bar, or null when a name or frame is missing, and setPercentage() limits the value
 * to the range 0 to 100. The gauge depends on that child for its value, so once the bar is removed
 * it reads 0.
 */
#include <gtest/gtest.h>

#include "Sprites/MeterSprite.h"
#include "scene/ProgressTimer.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

class MeterSpriteTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The 200 x 40 pixels become 100 x 20 points, so one percent of the bar is one point wide.
        addFrame("gage_empty.png", solidTexture(200, 40, Color4B(40, 40, 40, 255)));
        addFrame("gage_full.png", solidTexture(200, 40, Color4B(255, 200, 0, 255)));
    }
};

TEST_F(MeterSpriteTest, CreationFailsOnANullNameOrAMissingFrame) {
    LogCapture logs;
    EXPECT_EQ(MeterSprite::create(nullptr, "gage_full.png"), nullptr);
    EXPECT_EQ(MeterSprite::create("gage_empty.png", nullptr), nullptr);
    // One bad frame is enough to fail, in either position; a gauge with only one of its images is
    // not returned.
    EXPECT_EQ(MeterSprite::create("missing.png", "gage_full.png"), nullptr);
    EXPECT_EQ(MeterSprite::create("gage_empty.png", "missing.png"), nullptr);
}

TEST_F(MeterSpriteTest, ANewGaugeIsAFullLeftToRightBarOverTheEmptyImage) {
    MeterSprite* meter = MeterSprite::create("gage_empty.png", "gage_full.png");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getContentSize(), Size(100, 20));
    ProgressTimer* bar = meter->getProgress();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, meter->getChildByTag(1));
    EXPECT_EQ(bar->getLocalZOrder(), 1);
    EXPECT_EQ(bar->getType(), ProgressTimer::Type::BAR);
    // Midpoint x = 0 holds the left edge in place, and the change rate (1, 0) lets the width alone
    // follow the percentage.
    EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0));
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
    EXPECT_EQ(bar->getPosition(), Vec2(50, 10));
    EXPECT_FLOAT_EQ(meter->getPercentage(), 100);
}

TEST_F(MeterSpriteTest, PercentageIsClampedAndDrawnFromTheLeft) {
    MeterSprite* meter = MeterSprite::create("gage_empty.png", "gage_full.png");
    struct Case {
        float set, want;
    } cases[] = {{150, 100}, {-5, 0}, {37, 37}, {0, 0}, {100, 100}};
    for (const Case& c : cases) {
        meter->setPercentage(c.set);
        EXPECT_FLOAT_EQ(meter->getPercentage(), c.want) << c.set;
    }
    meter->setPercentage(37);
    std::vector<CaptureRenderer::Batch> batches = capture(meter);
    std::vector<Quad> quads;
    for (auto& b : batches) quads.insert(quads.end(), b.quads.begin(), b.quads.end());
    ASSERT_EQ(quads.size(), 2u);  // the empty image, then the bar over it
    EXPECT_FLOAT_EQ(quads[1].bl.x, quads[0].bl.x);
    // 37 percent of 100 points is 37. The left and top edges match the empty image's, so the bar
    // shortens from the right.
    EXPECT_NEAR(quads[1].br.x - quads[1].bl.x, 37, 1e-4f);
    EXPECT_FLOAT_EQ(quads[1].tl.y, quads[0].tl.y);
}

TEST_F(MeterSpriteTest, WithoutItsBarTheGaugeReadsZero) {
    MeterSprite* meter = MeterSprite::create("gage_empty.png", "gage_full.png");
    meter->removeChildByTag(1);
    // The gauge must not hand out a stale pointer once the child is gone, so callers have to
    // expect null here.
    EXPECT_EQ(meter->getProgress(), nullptr);
    EXPECT_FLOAT_EQ(meter->getPercentage(), 0);
    meter->setPercentage(50);  // nothing to set: no crash
    EXPECT_FLOAT_EQ(meter->getPercentage(), 0);
}

}  // namespace
}  // namespace ke::test
