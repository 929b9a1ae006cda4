/*
 * Checks a scrolling background layer that comes in three picture sets, and a smaller sprite that
 * fades away its stacked images. A layer is built from numbered pictures; update() then scrolls
 * its pieces to the left and moves a piece that has left the screen back to the right. fadeIn()
 * and fadeOut() act on the layer's children and leave the layer's own opacity alone. The scrolling
 * tests call update() by hand with a chosen dt, while the fade tests put the object on the stage
 * and advance frames with step().
 */
#include <cmath>

#include "Sprites/BGLayer.h"
#include "Sprites/BGSprite.h"
#include "core/VisibleRect.h"
#include "platform/Random.h"
#include "support/GameSheetsTest.h"

namespace {

using gametest::GameSheetsTest;
using ke::Rect;
using ke::Sprite;
using ke::Vec2;

class BGLayerTest : public GameSheetsTest {
protected:
    // Fills a number into a picture name such as main_ground_%d.png. snprintf keeps at most 63
    // characters plus the terminator, so a longer name would come back shortened.
    static std::string formatted(const char* format, int n) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), format, n);
        return buf;
    }
};

TEST_F(BGLayerTest, BuildsEachSetFromItsPictures) {
    const Rect visible = ke::VisibleRect::getVisibleRect();
    const Vec2 centre = ke::VisibleRect::center();
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        BGLayer* bg = BGLayer::create(n);
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->getIndex(), n);
        EXPECT_FLOAT_EQ(bg->getFadeTime(), 4.0f);
        ASSERT_EQ(bg->getGroundSprites().size(), 3u);
        ASSERT_EQ(bg->getFarSprites().size(), 3u);
        ASSERT_EQ(bg->getNearSprites().size(), 3u);
        ASSERT_EQ(bg->getObjectSprites().size(), 3u);
        // One backdrop, four strips of three pieces and two clouds make 15. Set 3 has no clouds,
        // which leaves 13.
        EXPECT_EQ(bg->getChildrenCount(), n <= 2 ? 15u : 13u);

        // Backdrop: first child, centred, stretched to the visible height.
        Sprite* backdrop = dynamic_cast<Sprite*>(bg->getChildren().at(0));
        ASSERT_NE(backdrop, nullptr);
        EXPECT_TRUE(shows(backdrop, formatted("main_back_%d_1.png", n)));
        EXPECT_EQ(backdrop->getLocalZOrder(), 1);
        EXPECT_EQ(backdrop->getPosition(), centre);
        EXPECT_NEAR(backdrop->getBoundingBox().size.height, visible.size.height, 1e-3);

        // The far and near strips take their height from this top edge of the ground.
        const float groundTop = bg->getGroundSprites().at(0)->getBoundingBox().getMaxY();
        for (int i = 0; i < 3; ++i) {
            Sprite* ground = bg->getGroundSprites().at(i);
            EXPECT_TRUE(shows(ground, formatted("main_ground_%d.png", n)));
            EXPECT_EQ(ground->getLocalZOrder(), 3);
            EXPECT_EQ(ground->getAnchorPoint(), Vec2(0.5f, 0.0f));
            // The anchor is the middle of the bottom edge, so the first tile is centred on screen
            // and the others follow edge to edge. With a centre of 160 and tiles 400 wide they sit
            // at 160, 560 and 960.
            EXPECT_FLOAT_EQ(ground->getPositionX(), centre.x + i * ground->getBoundingBox().size.width);
            EXPECT_FLOAT_EQ(ground->getPositionY(), 0.0f);

            Sprite* far = bg->getFarSprites().at(i);
            EXPECT_TRUE(shows(far, formatted("main_back_%d_2.png", n)));
            EXPECT_EQ(far->getLocalZOrder(), 2);
            EXPECT_EQ(far->getAnchorPoint(), Vec2(0.0f, 0.0f));
            // Far tiles are anchored at their lower left corner, so the first one starts at x = 0
            // and not at the centre. They stand on the ground's top edge.
            EXPECT_EQ(far->getPosition(), Vec2(i * far->getBoundingBox().size.width, groundTop));

            Sprite* near = bg->getNearSprites().at(i);
            EXPECT_TRUE(shows(near, formatted("main_back_%d_3.png", n)));
            EXPECT_EQ(near->getLocalZOrder(), 5);
            EXPECT_FLOAT_EQ(near->getPositionX(), centre.x + i * near->getBoundingBox().size.width);
            // The near strip is sunk 10 points below the ground's top edge and drawn in front of
            // the ground, with order 5 against 3.
            EXPECT_FLOAT_EQ(near->getPositionY(), groundTop - 10.0f);

            Sprite* piece = bg->getObjectSprites().at(i);
            // The set number plays no part in these names: i = 0, 1, 2 shows pictures 1, 2, 3 in
            // each set.
            EXPECT_TRUE(shows(piece, formatted("main_object_1_%d.png", i + 1)));
            EXPECT_EQ(piece->getLocalZOrder(), 7);
            // A piece is placed centre.x beyond the right edge of the one before it, so the gaps
            // depend on the picture widths. With a centre of 160 and a first piece 100 wide, that
            // piece ends at 210 and the second is placed at 370.
            const float expectedX =
                i == 0 ? centre.x : bg->getObjectSprites().at(i - 1)->getBoundingBox().getMaxX() + centre.x;
            EXPECT_FLOAT_EQ(piece->getPositionX(), expectedX);
            EXPECT_FLOAT_EQ(piece->getPositionY(), piece->getBoundingBox().size.height / 1.5f);
        }

        if (n == 3) {
            // In set 3 both cloud pointers are null, so code that uses them has to test them
            // first.
            EXPECT_EQ(bg->getCloudLeft(), nullptr);
            EXPECT_EQ(bg->getCloudRight(), nullptr);
        } else {
            Sprite* left = bg->getCloudLeft();
            Sprite* right = bg->getCloudRight();
            ASSERT_NE(left, nullptr);
            ASSERT_NE(right, nullptr);
            // Set 2 shows one picture for both clouds, while set 1 has a different one for each
            // side.
            EXPECT_TRUE(shows(left, n == 1 ? "main_cloud_1.png" : "main_cloud_3.png"));
            EXPECT_TRUE(shows(right, n == 1 ? "main_cloud_2.png" : "main_cloud_3.png"));
            EXPECT_EQ(left->getLocalZOrder(), 4);
            // The clouds touch the left and right visible edges. In an area 480 high with its
            // bottom at 0, the left one is at y = 400 and the right one at y = 320.
            EXPECT_FLOAT_EQ(left->getPositionX(), visible.getMinX() + left->getBoundingBox().size.width / 2);
            EXPECT_FLOAT_EQ(left->getPositionY(), visible.getMaxY() - visible.size.height / 6);
            EXPECT_FLOAT_EQ(right->getPositionX(),
                            visible.getMaxX() - right->getBoundingBox().size.width / 2);
            EXPECT_FLOAT_EQ(right->getPositionY(), centre.y + visible.size.height / 6);
        }

        // Set 1 is shown from the start; the others wait for fadeIn.
        for (ke::Node* child : bg->getChildren()) EXPECT_EQ(child->getOpacity(), n == 1 ? 255 : 0);
    }
}

TEST_F(BGLayerTest, SmoothedStripsMoveAFixedStepPerCallWhateverDt) {
    // At dt = 1/30 the ground still moves 130 / 60, about 2.17 points, while the near strip moves
    // 130 / 30, about 4.33.
    for (float dt : {1.0f / 60, 1.0f / 30, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        BGLayer* bg = BGLayer::create(1);
        ASSERT_NE(bg, nullptr);
        Sprite* ground = bg->getGroundSprites().at(1);
        Sprite* far = bg->getFarSprites().at(1);
        Sprite* near = bg->getNearSprites().at(1);
        Sprite* piece = bg->getObjectSprites().at(2);
        Sprite* cloud = bg->getCloudRight();
        const Vec2 g0 = ground->getPosition(), f0 = far->getPosition(), n0 = near->getPosition();
        const Vec2 p0 = piece->getPosition(), c0 = cloud->getPosition();
        bg->update(dt);
        EXPECT_NEAR(g0.x - ground->getPositionX(), 130.0f / 60, 1e-3);
        // The far strip runs at 0.6 of the ground's speed and the clouds at 0.4 of it (78 and 52
        // against 130), which gives the picture its depth.
        EXPECT_NEAR(f0.x - far->getPositionX(), 78.0f / 60, 1e-3);
        EXPECT_EQ(ground->getPositionY(), g0.y);
        // The near strip, the set pieces and the clouds follow dt.
        EXPECT_NEAR(n0.x - near->getPositionX(), 130.0f * dt, 1e-3);
        EXPECT_NEAR(p0.x - piece->getPositionX(), 130.0f * dt, 1e-3);
        EXPECT_NEAR(c0.x - cloud->getPositionX(), 52.0f * dt, 1e-3);
    }
}

TEST_F(BGLayerTest, ZeroDtAfterAResumeMovesNothing) {
    BGLayer* bg = BGLayer::create(2);
    ASSERT_NE(bg, nullptr);
    std::vector<Vec2> before;
    for (ke::Node* child : bg->getChildren()) before.push_back(child->getPosition());
    // Zero is the exception to the fixed step: the ground and far strips stay put as well. The
    // finite check below would expose a division by dt.
    bg->update(0.0f);
    for (size_t i = 0; i < before.size(); ++i) {
        const Vec2 p = bg->getChildren().at(i)->getPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
        EXPECT_EQ(p, before[i]) << i;
    }
}

// With dt = 0 only the wrap tests act, so edge cases can be placed exactly.
TEST_F(BGLayerTest, TilesWrapOnlyOnceStrictlyPastTheLeftEdge) {
    BGLayer* bg = BGLayer::create(1);
    ASSERT_NE(bg, nullptr);
    const float left = ke::VisibleRect::getVisibleRect().getMinX();
    const float W = ke::VisibleRect::getVisibleRect().size.width;

    // Both of these strips are centred on their x position and wrap alike. The far strip is tested
    // apart, because it is anchored on its left edge and follows another rule.
    for (const ke::Vector<Sprite*>* strip : {&bg->getGroundSprites(), &bg->getNearSprites()}) {
        Sprite* tile = strip->at(0);
        const float w = tile->getBoundingBox().size.width;
        tile->setPositionX(left - w / 2);  // right edge exactly on the visible left edge
        bg->update(0.0f);
        EXPECT_FLOAT_EQ(tile->getPositionX(), left - w / 2);
        // With left = 0 and w = 400 the tile goes from -200.25 to -200.25 + 1200 - 1.5 = 998.25,
        // so the quarter point of overshoot is kept.
        tile->setPositionX(left - w / 2 - 0.25f);
        bg->update(0.0f);
        // One strip length on, overlapping the neighbour by 1.5 points.
        EXPECT_FLOAT_EQ(tile->getPositionX(), left - w / 2 - 0.25f + 3 * w - 1.5f);
    }

    Sprite* far = bg->getFarSprites().at(0);
    const float fw = far->getBoundingBox().size.width;
    // Here x is the left edge of the tile, so its right edge lies exactly on the visible edge, and
    // equality does not wrap.
    far->setPositionX(left - fw);
    bg->update(0.0f);
    EXPECT_FLOAT_EQ(far->getPositionX(), left - fw);
    far->setPositionX(left - fw - 0.5f);
    // Gives the last tile a right edge with a fraction. With fw = 400 it ends at 1200.75 and the
    // wrapped tile starts at 1200; its own half point of overshoot is not carried over.
    bg->getFarSprites().at(2)->setPositionX(2 * fw + 0.75f);
    bg->update(0.0f);
    // Starts at the whole-number part of the rightmost right edge.
    EXPECT_FLOAT_EQ(far->getPositionX(), std::trunc(3 * fw + 0.75f));

    Sprite* piece = bg->getObjectSprites().at(1);
    const float pw = piece->getBoundingBox().size.width;
    // A set piece jumps by three visible widths, whatever its own width, and keeps its overshoot.
    // With left = 0, pw = 100 and W = 320 it goes from -51 to 909.
    piece->setPositionX(left - pw / 2 - 1.0f);
    bg->update(0.0f);
    EXPECT_FLOAT_EQ(piece->getPositionX(), left - pw / 2 - 1.0f + 3 * W);
}

TEST_F(BGLayerTest, CloudsReenterFromTheRightAtARandomHeight) {
    const Rect visible = ke::VisibleRect::getVisibleRect();
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        BGLayer* bg = BGLayer::create(2);
        ASSERT_NE(bg, nullptr);
        Sprite* cloud = bg->getCloudLeft();
        const float w = cloud->getBoundingBox().size.width;
        cloud->setPositionX(visible.getMinX() - w / 2 - 1.0f);
        ke::RandomSource::seed(seed);
        // Looks ahead at the number update() is going to draw: an even one means the upper height,
        // an odd one the middle. Seeding again afterwards rewinds the generator, so update() draws
        // the same number.
        const bool high = (ke::RandomSource::next() & 1u) == 0;
        ke::RandomSource::seed(seed);
        bg->update(0.0f);
        // The jump is one visible width plus the cloud's own width. With a width of 320 and w =
        // 100, x goes from -51 to 369.
        EXPECT_FLOAT_EQ(cloud->getPositionX(), visible.getMinX() - w / 2 - 1.0f + visible.size.width + w);
        EXPECT_FLOAT_EQ(cloud->getPositionY(),
                        high ? visible.getMaxY() - visible.size.height / 6 : visible.getMidY());
        // The cloud still on screen did not draw a number: the next draw is the second word.
        const uint32_t next = ke::RandomSource::next();
        // Rewinding and dropping one word gives the value that follows a single draw. A second
        // draw inside update() would shift the sequence and break the match.
        ke::RandomSource::seed(seed);
        ke::RandomSource::next();
        EXPECT_EQ(next, ke::RandomSource::next());
    }
}

TEST_F(BGLayerTest, CrossFadeChangesChildrenNotTheLayer) {
    stage();
    BGLayer* shown = BGLayer::create(1);
    BGLayer* hidden = BGLayer::create(3);
    ASSERT_TRUE(shown && hidden);
    stage()->addChild(shown);
    stage()->addChild(hidden);
    shown->fadeOut();
    hidden->fadeIn();
    // A fade lasts 4 s, which is 240 steps of 1/60 s. After 120 of them the opacity is near 255 /
    // 2 = 127.5, and the tolerance covers rounding.
    step(120);
    for (ke::Node* child : shown->getChildren()) EXPECT_NEAR(child->getOpacity(), 128, 2);
    step(120);
    for (ke::Node* child : shown->getChildren()) EXPECT_EQ(child->getOpacity(), 0);
    for (ke::Node* child : hidden->getChildren()) EXPECT_EQ(child->getOpacity(), 255);
    // The layer reads 255 whether it was faded in or out, so its own opacity cannot tell which set
    // is showing.
    EXPECT_EQ(shown->getOpacity(), 255);
    EXPECT_EQ(hidden->getOpacity(), 255);
}

TEST_F(BGLayerTest, ALaterFadeReplacesOneStillRunning) {
    stage();
    BGLayer* bg = BGLayer::create(2);
    ASSERT_NE(bg, nullptr);
    stage()->addChild(bg);
    bg->fadeIn();
    step(120);
    // Starts while fadeIn() is half done. If the old fade kept running, both would write the same
    // opacity on each child.
    bg->fadeOut();
    step(240);
    for (ke::Node* child : bg->getChildren()) EXPECT_EQ(child->getOpacity(), 0);
    for (ke::Node* child : bg->getChildren()) EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    // And again from the start: the same fades run as often as asked.
    bg->fadeIn();
    step(240);
    for (ke::Node* child : bg->getChildren()) EXPECT_EQ(child->getOpacity(), 255);
}

TEST_F(BGLayerTest, BGSpriteFadesTwoImagesThenStops) {
    stage();
    BGSprite* sprite = BGSprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(shows(sprite, "main_back_1_3.png"));
    // The sprite itself is the bottom image, and tags 1 and 2 find the two images stacked on it.
    Sprite* middle = dynamic_cast<Sprite*>(sprite->getChildByTag(1));
    Sprite* top = dynamic_cast<Sprite*>(sprite->getChildByTag(2));
    ASSERT_TRUE(middle && top);
    EXPECT_TRUE(shows(middle, "main_back_1_2.png"));
    EXPECT_TRUE(shows(top, "main_back_1_1.png"));
    EXPECT_EQ(middle->getLocalZOrder(), 1);
    EXPECT_EQ(top->getLocalZOrder(), 2);
    EXPECT_EQ(top->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(top->getPosition(), Vec2(0, 0));
    stage()->addChild(sprite);

    // A call fades the topmost image still showing, first tag 2 and then tag 1. The 30 steps are
    // the 0.5 s asked for.
    sprite->changeBGSpriteType(0.5f);
    step(30);
    EXPECT_EQ(top->getOpacity(), 0);
    EXPECT_EQ(middle->getOpacity(), 255);
    sprite->changeBGSpriteType(0.5f);
    step(30);
    EXPECT_EQ(middle->getOpacity(), 0);
    EXPECT_EQ(sprite->getFadeCount(), 2);
    // No image is left to fade: the count stays at 2, no action starts and the bottom image stays
    // opaque.
    sprite->changeBGSpriteType(0.5f);
    EXPECT_EQ(sprite->getFadeCount(), 2);
    EXPECT_EQ(sprite->getNumberOfRunningActions() + middle->getNumberOfRunningActions() +
                  top->getNumberOfRunningActions(),
              0u);
    EXPECT_EQ(sprite->getOpacity(), 255);
}

}  // namespace
