/*
 * Sets up a small sheet with known corner colours and a recording renderer, then checks sprites by
 * the quads they submit. A test builds a sprite from a frame, texture or name, passes it to
 * drawn() for one frame, and compares vertex positions, vertex colours, or the sheet pixel under
 * each corner. Frame rects, offsets and sizes go in as pixels, while sprite sizes and positions
 * come out in points, half as large at content scale 2. Tests of failing input count log lines
 * instead, with a LogCapture around just the calls in question.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/TestSupport.h"

namespace ke {
namespace {

using test::EngineTest;
using test::LogCapture;
using test::RecordingRenderer;

using RGBA = std::array<uint8_t, 4>;
// All are opaque, so premultiplying the texture at load leaves them unchanged and texels can be
// compared exactly.
const RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kGrey{90, 90, 90, 255};

// A 64 x 32 pixel sheet (32 x 16 points at content scale 2) holding one
// picture of 6 x 4 pixels twice: upright at (10, 4) and stored turned 90
// degrees clockwise at (40, 2). The picture's corners are coloured: top-left
// red, top-right green, bottom-left blue, bottom-right white.
class SpriteTest : public EngineTest {
protected:
    static constexpr int W = 64, H = 32, PW = 6, PH = 4;

    void SetUp() override {
        EngineTest::SetUp();
        std::vector<uint8_t> px(size_t(W) * H * 4, 0);
        auto put = [&](int x, int y, const RGBA& c) {
            for (int i = 0; i < 4; ++i) px[(size_t(y) * W + x) * 4 + i] = c[size_t(i)];
        };
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) {
                RGBA c = picture(x, y);
                // Red, picture (0, 0), goes to sheet (10, 4) here and to (43, 2) in the turned
                // copy; blue, picture (0, 3), goes to (10, 7) and (40, 2). The turned copy
                // therefore covers 4 x 6 pixels.
                put(10 + x, 4 + y, c);
                // Turned clockwise: picture (x, y) lands at (PH - 1 - y, x).
                put(40 + (PH - 1 - y), 2 + x, c);
            }
        owned = new Texture2D();
        owned->release();  // RefPtr holds the one reference
        texture = owned.get();
        ASSERT_TRUE(texture->initWithRGBA(px.data(), W, H));
        renderer = new RecordingRenderer();
        Director::getInstance()->setRenderer(renderer);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // One frame runs before the test body, so a test's own step is never the first after
        // runWithScene.
        step(1);
    }

    static RGBA picture(int x, int y) {
        // Row 0 is the top of the picture, matching the row order of the pixel buffer.
        bool left = x == 0, right = x == PW - 1, top = y == 0, bottom = y == PH - 1;
        if (top && left) return kRed;
        if (top && right) return kGreen;
        if (bottom && left) return kBlue;
        if (bottom && right) return kWhite;
        return kGrey;
    }

    // The texel a corner vertex shows: half a pixel inside the quad's texture area.
    RGBA texelAtCorner(const V3F_C4B_T2F& corner, const Quad& q) const {
        // The mean of the four corners is the middle of the texture area. Comparing a corner with
        // it tells which way is inward, so the same code serves flipped and turned quads.
        float cu = (q.tl.u + q.bl.u + q.tr.u + q.br.u) / 4, cv = (q.tl.v + q.bl.v + q.tr.v + q.br.v) / 4;
        float u = corner.u + (cu > corner.u ? 0.5f : -0.5f) / W;
        float v = corner.v + (cv > corner.v ? 0.5f : -0.5f) / H;
        // Without the half-pixel step a far edge would read the neighbouring texel: for the
        // upright picture u = 16/64 gives x = 16, outside it, while 15.5/64 gives 15, its last
        // column.
        int x = int(std::floor(u * W)), y = int(std::floor(v * H));
        const uint8_t* p = &texture->getData()[(size_t(y) * W + x) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    }

    // Draws one frame and answers the single quad the sprite submitted.
    Quad drawn(Sprite* s) {
        scene->addChild(s);
        // Earlier frames are dropped here and not after the step, so a test can still read this
        // frame's batches once drawn() returns.
        renderer->clearBatches();
        step(1);
        std::vector<Quad> quads = renderer->allQuads();
        // ASSERT_EQ needs a void function, so a wrong count is only recorded here and the return
        // below must cope with an empty list.
        EXPECT_EQ(quads.size(), 1u);
        // Detaching the sprite lets a test change it and draw it again, and keeps it out of later
        // frames.
        s->removeFromParent();
        return quads.empty() ? Quad{} : quads[0];
    }

    RefPtr<Texture2D> owned;
    Texture2D* texture = nullptr;
    RecordingRenderer* renderer = nullptr;
    Scene* scene = nullptr;
};

TEST_F(SpriteTest, TrimmedFrameKeepsItsOriginalSizeAndSitsAtItsOffset) {
    // Rect 6 x 4 px trimmed out of a 10 x 8 px original, shifted right 2 px and down 1 px.
    SpriteFrame* f =
        SpriteFrame::createWithTexture(texture, Rect(10, 4, 6, 4), false, Vec2(2, -1), Size(10, 8));
    Sprite* s = Sprite::createWithSpriteFrame(f);
    ASSERT_NE(s, nullptr);
    // The size is that of the untrimmed original, 10 x 8 pixels halved, while the texture rect is
    // the trimmed 6 x 4 pixels halved.
    EXPECT_EQ(s->getContentSize(), Size(5, 4));
    EXPECT_EQ(s->getTextureRect(), Rect(5, 2, 3, 2));
    EXPECT_EQ(s->getSpriteFrame(), f);
    EXPECT_TRUE(s->isFrameDisplayed(f));

    // With this anchor the position is the lower left corner of the content box, so the expected
    // corners follow directly: x = 100 + (5 - 3) / 2 + 1 = 102 and y = 50 + (4 - 2) / 2 - 0.5 =
    // 50.5.
    s->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    s->setPosition(100, 50);
    Quad q = drawn(s);
    // A 3 x 2 point picture centred in 5 x 4 points, moved by the offset (+1, -0.5).
    EXPECT_FLOAT_EQ(q.bl.x, 102);
    EXPECT_FLOAT_EQ(q.bl.y, 50.5f);
    EXPECT_FLOAT_EQ(q.tr.x, 105);
    EXPECT_FLOAT_EQ(q.tr.y, 52.5f);
    EXPECT_EQ(texelAtCorner(q.tl, q), kRed);
    EXPECT_EQ(texelAtCorner(q.tr, q), kGreen);
    EXPECT_EQ(texelAtCorner(q.bl, q), kBlue);
    EXPECT_EQ(texelAtCorner(q.br, q), kWhite);
}

TEST_F(SpriteTest, RotatedFrameShowsThePictureUpright) {
    // The rect of a turned frame has the stored block's top-left corner as origin but the upright
    // picture's width and height: 6 x 4, although the block in the sheet is 4 x 6.
    SpriteFrame* f =
        SpriteFrame::createWithTexture(texture, Rect(40, 2, PW, PH), true, Vec2::ZERO, Size(PW, PH));
    Sprite* s = Sprite::createWithSpriteFrame(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(3, 2));
    EXPECT_TRUE(s->isTextureRectRotated());
    s->setPosition(50, 50);
    Quad q = drawn(s);
    EXPECT_FLOAT_EQ(q.tr.x - q.tl.x, 3);  // upright on screen: wide, not tall
    EXPECT_FLOAT_EQ(q.tl.y - q.bl.y, 2);
    EXPECT_EQ(texelAtCorner(q.tl, q), kRed);
    EXPECT_EQ(texelAtCorner(q.tr, q), kGreen);
    EXPECT_EQ(texelAtCorner(q.bl, q), kBlue);
    EXPECT_EQ(texelAtCorner(q.br, q), kWhite);
}

TEST_F(SpriteTest, FlipsMirrorThePicture) {
    // In the turned copy the picture's x axis runs down the sheet, so a horizontal flip has to
    // mirror along v instead of u. Both layouts must give the same result on screen.
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "upright");
        Rect r = rotated ? Rect(40, 2, PW, PH) : Rect(10, 4, PW, PH);
        Sprite* s = Sprite::createWithSpriteFrame(
            SpriteFrame::createWithTexture(texture, r, rotated, Vec2::ZERO, Size(PW, PH)));
        s->setFlippedX(true);
        Quad q = drawn(s);
        // Two opposite corners tell the flips apart: red and white unflipped, green and blue for
        // X, blue and green for Y.
        EXPECT_EQ(texelAtCorner(q.tl, q), kGreen);
        EXPECT_EQ(texelAtCorner(q.br, q), kBlue);
        s->setFlippedX(false);
        s->setFlippedY(true);
        q = drawn(s);
        EXPECT_EQ(texelAtCorner(q.tl, q), kBlue);
        EXPECT_EQ(texelAtCorner(q.br, q), kGreen);
    }
}

TEST_F(SpriteTest, VertexColourIsDisplayedColourTimesOpacityPremultiplied) {
    Sprite* s = Sprite::createWithTexture(texture);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(32, 16));
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    s->setColor(Color3B(200, 100, 50));
    s->setOpacity(128);
    Quad q = drawn(s);
    // Each channel is colour * 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1,
    // stored as 100, 50 and 25. Alpha is the opacity itself.
    for (const V3F_C4B_T2F* c : {&q.tl, &q.bl, &q.tr, &q.br}) {
        EXPECT_EQ(c->r, 100);
        EXPECT_EQ(c->g, 50);
        EXPECT_EQ(c->b, 25);
        EXPECT_EQ(c->a, 128);
    }
    ASSERT_EQ(renderer->batches().size(), 1u);
    EXPECT_EQ(renderer->batches()[0].texture, texture);

    // Fully transparent: nothing to submit.
    s->setOpacity(0);
    // The steps of drawn() are spelled out because that helper expects exactly one quad.
    scene->addChild(s);
    renderer->clearBatches();
    step(1);
    EXPECT_TRUE(renderer->batches().empty());
}

TEST_F(SpriteTest, ChangingTheFrameChangesSizeAndPicture) {
    SpriteFrame* upright = SpriteFrame::createWithTexture(texture, Rect(10, 4, PW, PH));
    SpriteFrame* big = SpriteFrame::createWithTexture(texture, Rect(0, 0, 20, 10));
    Sprite* s = Sprite::createWithSpriteFrame(upright);
    s->setSpriteFrame(big);
    EXPECT_EQ(s->getContentSize(), Size(10, 5));
    EXPECT_TRUE(s->isFrameDisplayed(big));
    EXPECT_FALSE(s->isFrameDisplayed(upright));

    SpriteFrameCache::getInstance()->addSpriteFrame(upright, "test_upright.png");
    s->setSpriteFrame("test_upright.png");
    EXPECT_TRUE(s->isFrameDisplayed(upright));
    {
        // The capture's own scope limits the count to this one failed lookup.
        LogCapture logs;
        s->setSpriteFrame("no_such_frame.png");  // keeps the current frame
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    EXPECT_TRUE(s->isFrameDisplayed(upright));
    Sprite* byName = Sprite::createWithSpriteFrameName("test_upright.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getContentSize(), Size(3, 2));
}

TEST_F(SpriteTest, MissingFrameOrFileGivesNullAndOneLogLine) {
    {
        LogCapture logs;
        EXPECT_EQ(Sprite::createWithSpriteFrameName("main_nothing.png"), nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    {
        LogCapture logs;
        EXPECT_EQ(Sprite::create("no_such_image.png"), nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    {
        LogCapture logs;
        EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
        EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
        EXPECT_EQ(logs.lines().size(), 2u);
        EXPECT_EQ(logs.count(LogPriority::Error), 2u);
    }
}

TEST_F(SpriteTest, TextureIsPremultipliedAtLoad) {
    const uint8_t half[4] = {255, 100, 0, 128};
    Texture2D t;
    ASSERT_TRUE(t.initWithRGBA(half, 1, 1));
    EXPECT_TRUE(t.hasPremultipliedAlpha());
    // 255 * 128 / 255 is 128 and 100 * 128 / 255 is 50.2, stored as 50; alpha itself is not
    // scaled.
    EXPECT_EQ(t.getData()[0], 128);
    EXPECT_EQ(t.getData()[1], 50);
    EXPECT_EQ(t.getData()[3], 128);
    EXPECT_EQ(t.getContentSize(), Size(0.5f, 0.5f));

    Texture2D straight;
    // The last argument turns premultiplying off, so the bytes stay as given and a sprite made
    // from the texture picks the matching blend function.
    ASSERT_TRUE(straight.initWithRGBA(half, 1, 1, false));
    EXPECT_EQ(straight.getData()[0], 255);
    RefPtr<Sprite> s(Sprite::createWithTexture(&straight));
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // The texture lives on the stack, so the sprite has to go first: reset() drops the RefPtr's
    // reference and clearing the pool drops the one left by the create function.
    s.reset();
    AutoreleasePool::getInstance()->clear();

    LogCapture logs;
    Texture2D bad;
    // Null pixels and a zero width are each refused with one error line.
    EXPECT_FALSE(bad.initWithRGBA(nullptr, 4, 4));
    EXPECT_FALSE(bad.initWithRGBA(half, 0, 1));
    EXPECT_EQ(logs.lines().size(), 2u);
    EXPECT_EQ(logs.count(LogPriority::Error), 2u);
}

}  // namespace
}  // namespace ke
