/*
 * Draws progress timers into a capturing renderer and checks the corners, texture coordinates and
 * covered area of the quads that come out. The bar tests set midpoint, change rate and percentage,
 * then compare either the computed rectangle or the drawn quad with numbers or with the sprite's
 * own drawing. The radial test adds up triangle areas, as its shape is made of several pieces.
 * Textures are given in pixels while positions are in points, at two pixels to the point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

using ProgressTimerTest = WidgetTest;

// Calls draw directly with the identity, so the corners are in the node's own space. With nothing
// drawn it returns a zeroed quad, which looks like a real but empty one; pass count to tell the
// two apart or to learn that there was more than one.
Quad onlyQuad(Node* node, size_t* count = nullptr) {
    CaptureRenderer r;
    node->draw(&r, AffineTransform::IDENTITY);
    // Must come before the quads are read: drawing may leave them waiting in an open batch.
    r.flush();
    std::vector<Quad> q = r.allQuads();
    if (count) *count = q.size();
    return q.empty() ? Quad{} : q[0];
}

// Positions and texture coordinates allow for rounding, because the timer works them out along
// another path than the sprite does; colour bytes must match exactly.
void expectSameVertex(const V3F_C4B_T2F& a, const V3F_C4B_T2F& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.u, b.u, 1e-5f) << what;
    EXPECT_NEAR(a.v, b.v, 1e-5f) << what;
    EXPECT_EQ(a.r, b.r) << what;
    EXPECT_EQ(a.a, b.a) << what;
}

TEST_F(ProgressTimerTest, BarRectangleFollowsMidpointRateAndPercentage) {
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(solidTexture(200, 40)));
    ASSERT_NE(bar, nullptr);
    bar->setType(ProgressTimer::Type::BAR);
    // Rectangles are x, y, width and height as fractions of the picture. On an axis with rate 1
    // the width is the percentage and the start is midpoint * (1 - percentage): midpoint 1 at 25 %
    // starts at 0.75, and midpoint 0.5 at 50 % starts at 0.25. An axis with rate 0 stays full.
    struct Case {
        Vec2 mid, rate;
        float pct;
        Rect want;
    } cases[] = {
        {{0, 0}, {1, 0}, 0, {0, 0, 0, 1}},
        {{0, 0}, {1, 0}, 37, {0, 0, 0.37f, 1}},
        {{0, 0}, {1, 0}, 100, {0, 0, 1, 1}},
        {{1, 0}, {1, 0}, 25, {0.75f, 0, 0.25f, 1}},       // grows from the right
        {{0.5f, 0.5f}, {1, 0}, 50, {0.25f, 0, 0.5f, 1}},  // from the middle out
        {{0, 0}, {0, 1}, 40, {0, 0, 1, 0.4f}},            // upwards
        {{0, 0}, {1, 1}, 50, {0, 0, 0.5f, 0.5f}},
        {{0, 0}, {1, 0}, 150, {0, 0, 1, 1}},  // clamped
        {{0, 0}, {1, 0}, -5, {0, 0, 0, 1}},
    };
    // One bar serves all cases, so each sets all three values and inherits nothing from the case
    // before.
    for (const Case& c : cases) {
        bar->setMidpoint(c.mid);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.pct);
        Rect r = bar->getBarRect();
        EXPECT_NEAR(r.getMinX(), c.want.getMinX(), 1e-5f) << c.pct;
        EXPECT_NEAR(r.getMaxX(), c.want.getMaxX(), 1e-5f) << c.pct;
        EXPECT_NEAR(r.getMinY(), c.want.getMinY(), 1e-5f) << c.pct;
        EXPECT_NEAR(r.getMaxY(), c.want.getMaxY(), 1e-5f) << c.pct;
    }
}

TEST_F(ProgressTimerTest, BarDrawsTheLeftPartOfThePicture) {
    Sprite* sprite = Sprite::createWithTexture(solidTexture(200, 40));  // 100 x 20 points
    ProgressTimer* bar = ProgressTimer::create(sprite);
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    EXPECT_EQ(bar->getContentSize(), Size(100, 20));

    size_t n = 0;
    bar->setPercentage(0);
    onlyQuad(bar, &n);
    // At zero the bar must submit no quad at all, not one without width.
    EXPECT_EQ(n, 0u);

    bar->setPercentage(37);
    Quad q = onlyQuad(bar, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_FLOAT_EQ(q.bl.x, 0);
    EXPECT_FLOAT_EQ(q.br.x, 37);
    EXPECT_FLOAT_EQ(q.tl.y, 20);
    EXPECT_FLOAT_EQ(q.bl.y, 0);
    EXPECT_FLOAT_EQ(q.tl.u, 0);
    EXPECT_NEAR(q.tr.u, 0.37f, 1e-6f);
    // The texture's v runs downwards, so the top corner has 0 and the bottom one 1, while y grows
    // upwards.
    EXPECT_FLOAT_EQ(q.tr.v, 0);
    EXPECT_FLOAT_EQ(q.br.v, 1);
}

TEST_F(ProgressTimerTest, AFullBarDrawsExactlyWhatItsSpriteDraws) {
    // Plain, trimmed, rotated and flipped frames of a 128 x 64 sheet.
    Texture2D* sheet = solidTexture(128, 64);
    struct Case {
        const char* name;
        SpriteFrame* frame;
        bool flipX;
    } cases[] = {
        {"plain", SpriteFrame::createWithTexture(sheet, Rect(10, 6, 40, 20)), false},
        {"trimmed",
         SpriteFrame::createWithTexture(sheet, Rect(10, 6, 40, 20), false, Vec2(6, -4), Size(60, 36)), false},
        {"rotated",
         SpriteFrame::createWithTexture(sheet, Rect(64, 2, 30, 50), true, Vec2(2, 2), Size(34, 58)), false},
        {"flipped",
         SpriteFrame::createWithTexture(sheet, Rect(10, 6, 40, 20), false, Vec2(6, -4), Size(60, 36)), true},
    };
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithSpriteFrame(c.frame);
        sprite->setFlippedX(c.flipX);
        sprite->setColor(Color3B(200, 100, 50));
        ProgressTimer* bar = ProgressTimer::create(sprite);
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(Vec2(0, 0));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setPercentage(100);
        size_t n = 0;
        // The same sprite is drawn by itself and through the bar, so frame, flip and colour are
        // equal on both sides and a difference can only come from the timer.
        Quad own = onlyQuad(sprite);
        Quad timer = onlyQuad(bar, &n);
        ASSERT_EQ(n, 1u) << c.name;
        expectSameVertex(timer.tl, own.tl, c.name);
        expectSameVertex(timer.bl, own.bl, c.name);
        expectSameVertex(timer.tr, own.tr, c.name);
        expectSameVertex(timer.br, own.br, c.name);
    }
}

TEST_F(ProgressTimerTest, HalfABarOverATrimmedPictureIsClippedToThePicture) {
    // Picture 40 x 20 points inside a 60 x 36 box, 5 points right of centre:
    // it spans x 15..55 of the box. At 50 % the bar ends at x 30.
    Texture2D* sheet = solidTexture(128, 64);
    // In pixels, so halved for points: the box is 60 wide with its centre at 30, the offset of 5
    // moves the picture's centre to 35, and 20 to either side gives 15 to 55.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 80, 40), false, Vec2(10, 0), Size(120, 72));
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithSpriteFrame(frame));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPercentage(50);
    Quad q = onlyQuad(bar);
    EXPECT_FLOAT_EQ(q.bl.x, 15);
    EXPECT_FLOAT_EQ(q.br.x, 30);
    // Works out to 0.375 * 0.625 = 0.234375. Taking 50 % of the picture instead of the box would
    // give 0.3125.
    EXPECT_NEAR(q.br.u, (15.0f / 40) * (40.0f / 64), 1e-6f);  // 15 of the 40 points, of a 64-point sheet
}

TEST_F(ProgressTimerTest, RadialSweepCoversItsShareOfThePicture) {
    // The picture is 100 x 50 points, which gives the full area of 5000 used below.
    ProgressTimer* radial = ProgressTimer::create(Sprite::createWithTexture(solidTexture(200, 100)));
    ASSERT_EQ(radial->getType(), ProgressTimer::Type::RADIAL);
    for (float pct : {12.5f, 25.0f, 37.0f, 50.0f, 87.5f, 100.0f}) {
        radial->setPercentage(pct);
        CaptureRenderer r;
        radial->draw(&r, AffineTransform::IDENTITY);
        r.flush();
        // Summing the triangles shows whether any part is missing or covered twice, however many
        // pieces the sweep is cut into. At 12.5 % the sum should be 625.
        double area = 0;
        for (const Quad& q : r.allQuads()) {
            // Each quad is the triangle tl, bl, tr.
            area += 0.5 * std::fabs(double(q.bl.x - q.tl.x) * (q.tr.y - q.tl.y) -
                                    double(q.tr.x - q.tl.x) * (q.bl.y - q.tl.y));
        }
        // Angles are swept on the unit square, so equal angles give equal
        // areas only at whole eighths; 37 % is checked to lie between.
        if (pct == 37.0f) {
            EXPECT_GT(area, 0.25 * 5000);
            EXPECT_LT(area, 0.5 * 5000);
        } else {
            EXPECT_NEAR(area, pct / 100.0 * 5000, 1.0) << pct;
        }
    }
    radial->setPercentage(12.5f);  // the first eighth lies right of 12 o'clock
    CaptureRenderer r;
    radial->draw(&r, AffineTransform::IDENTITY);
    r.flush();
    for (const Quad& q : r.allQuads()) {
        // The picture is 100 points wide, so its vertical middle line is at x 50; the small
        // allowance is for rounding on corners that lie on that line.
        EXPECT_GE(q.bl.x, 50 - 1e-3f);
        EXPECT_GE(q.tr.x, 50 - 1e-3f);
    }
}

}  // namespace
}  // namespace ke::test
