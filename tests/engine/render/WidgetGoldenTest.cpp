// Widgets as the GLES2 renderer draws them: bitmap-font labels in their three
// alignments and bar progress timers at 0, 37 and 100 %. Each widget is drawn
// twice over: once in a scene whose probes follow the ink (lines line up,
// the bar keeps its picture's colours), once in a scene whose probes are
// worked out by hand from the font's metrics or the gauge's geometry. Each
// picture is compared with its own reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/BMFont.h"
#include "assets/TTFont.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "scene/Label.h"
#include "scene/Layer.h"
#include "scene/ProgressTimer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GLTest.h"

namespace ke::test {
namespace {

// The ink-following scenes stand on one backdrop, the hand-probed ones on
// another; the references were drawn that way.
const Color4B kInkBackdrop(30, 30, 40, 255);
const Color4B kProbedBackdrop(30, 34, 60, 255);

bool isInk(const uint8_t* p) {
    return std::abs(int(p[0]) - kInkBackdrop.r) + std::abs(int(p[1]) - kInkBackdrop.g) +
               std::abs(int(p[2]) - kInkBackdrop.b) >
           60;
}

bool isColour(const Picture& p, int x, int y, const uint8_t* c) {
    const uint8_t* px = p.at(x, y);
    return std::abs(px[0] - c[0]) <= 2 && std::abs(px[1] - c[1]) <= 2 && std::abs(px[2] - c[2]) <= 2;
}

bool isWhite(const Picture& p, int x, int y) {
    const uint8_t* c = p.at(x, y);
    return c[0] > 250 && c[1] > 250 && c[2] > 250;
}

bool isProbedBackdrop(const Picture& p, int x, int y) {
    const uint8_t c[3] = {kProbedBackdrop.r, kProbedBackdrop.g, kProbedBackdrop.b};
    return isColour(p, x, y, c);
}

struct Band {
    int top, bottom, left, right;  // frame pixels, inclusive
};

// Runs of rows with ink inside columns [x0, x1), and each run's ink extent.
std::vector<Band> inkBands(const Picture& p, int x0, int x1) {
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < p.height; ++y) {
        int left = -1, right = -1;
        for (int x = x0; x < x1; ++x)
            if (isInk(p.at(x, y))) {
                if (left < 0) left = x;
                right = x;
            }
        if (left >= 0) {
            if (!inBand) bands.push_back({y, y, left, right});
            Band& b = bands.back();
            b.bottom = y;
            b.left = std::min(b.left, left);
            b.right = std::max(b.right, right);
            inBand = true;
        } else {
            inBand = false;
        }
    }
    return bands;
}

// The process reset empties the font caches: no test sees another's fonts.
class WidgetGoldenTest : public GLTest {
protected:
    static Scene* inkScene() {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(kInkBackdrop), -100);
        return scene;
    }
    static Scene* probedScene() {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(kProbedBackdrop), -1);
        return scene;
    }
};

TEST_F(WidgetGoldenTest, BitmapFontLabelInThreeAlignments) {
    const TextHAlignment alignments[] = {TextHAlignment::LEFT, TextHAlignment::CENTER, TextHAlignment::RIGHT};
    Scene* scene = inkScene();
    for (int i = 0; i < 3; ++i) {
        // Lines of one glyph repeated: their ink lines up exactly as the
        // alignment says (same first and last glyph on every line).
        Label* label = Label::createWithBMFont("main_font_score-export.fnt", "1\n111\n11111", alignments[i]);
        ASSERT_NE(label, nullptr);
        label->setPosition(55.0f + 105 * i, 240);
        scene->addChild(label);
    }
    Director::getInstance()->runWithScene(scene);
    Picture frame = drawFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(matchesGolden("bmfont_alignments", frame));

    for (int i = 0; i < 3; ++i) {
        int x0 = int(2 * (5.0f + 105 * i)), x1 = int(2 * (105.0f + 105 * i));
        std::vector<Band> lines = inkBands(frame, x0, x1);
        ASSERT_EQ(lines.size(), 3u) << "label " << i;
        EXPECT_LT(lines[0].right - lines[0].left, lines[2].right - lines[2].left) << "label " << i;
        for (const Band& line : lines) {
            switch (alignments[i]) {
                case TextHAlignment::LEFT:
                    EXPECT_NEAR(line.left, lines[0].left, 1) << "left";
                    break;
                case TextHAlignment::RIGHT:
                    EXPECT_NEAR(line.right, lines[0].right, 1) << "right";
                    break;
                case TextHAlignment::CENTER:
                    EXPECT_NEAR(line.left + line.right, lines[0].left + lines[0].right, 2) << "centre";
                    break;
            }
        }
    }
}

// Font: tests/data/fonts/golden_digits.fnt (10 x 14 pixel glyphs, xoffset 1,
// yoffset 3, advance 12, line height 20, kerning "1","2" -2).
TEST_F(WidgetGoldenTest, BitmapFontGlyphsSitWhereTheFontMetricsPutThem) {
    const std::string fnt = std::string(KE_SOURCE_DIR) + "/tests/data/fonts/golden_digits.fnt";
    Scene* scene = probedScene();
    const TextHAlignment alignments[] = {TextHAlignment::LEFT, TextHAlignment::CENTER, TextHAlignment::RIGHT};
    const float ys[] = {380, 300, 220};
    for (int i = 0; i < 3; ++i) {
        Label* label = Label::createWithBMFont(fnt, "1234\n56m", alignments[i]);
        ASSERT_NE(label, nullptr);
        label->getBMFont()->getPageTexture(0)->setAntiAlias(false);
        label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        label->setPosition(Vec2(20, ys[i]));
        scene->addChild(label);
        // Line 1: 4 x 12 - 2 = 46 px; line 2: 36 px; two lines of 20 px.
        EXPECT_EQ(label->getContentSize(), Size(23, 20));
    }
    // The same text, tinted and scaled, centred on the window.
    Label* big = Label::createWithBMFont(fnt, "2013m", TextHAlignment::CENTER);
    ASSERT_NE(big, nullptr);
    big->setPosition(Vec2(160, 120));
    big->setScale(3);
    big->setColor(Color3B(255, 200, 0));
    scene->addChild(big);

    Director::getInstance()->runWithScene(scene);
    Picture frame = drawFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(matchesGolden("label_bmfont_alignments", frame));

    // Line 2 moves right by 0, 5 and 10 px. The label's box starts at x = 40 px;
    // its top is 960 - 2y - 40 px, so line 2's glyph tops are 23 px lower.
    // "5" opens with a full row, two pixels high.
    const int shifts[] = {0, 5, 10};
    for (int i = 0; i < 3; ++i) {
        const int top = 960 - int(2 * ys[i]) - 40 + 23;
        const int left = 40 + shifts[i] + 1;
        EXPECT_TRUE(isWhite(frame, left, top)) << i;
        EXPECT_TRUE(isWhite(frame, left + 9, top + 1)) << i;
        EXPECT_TRUE(isProbedBackdrop(frame, left - 1, top)) << i;
        EXPECT_TRUE(isProbedBackdrop(frame, left, top - 1)) << i;
        // Line 1 never moves: "1" has its stem at the third glyph column pair.
        EXPECT_TRUE(isWhite(frame, 40 + 1 + 4, 960 - int(2 * ys[i]) - 40 + 3)) << i;
    }
}

TEST_F(WidgetGoldenTest, BarProgressAtZeroThirtySevenAndHundredPercent) {
    // 100 x 16 points, a left-to-right gradient so a stretched picture shows.
    const int w = 200, h = 32;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(50 + x), p[1] = 200, p[2] = uint8_t(250 - x), p[3] = 255;
        }
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithRGBA(rgba.data(), w, h));
    texture->setAntiAlias(false);
    texture->autorelease();

    const float percents[] = {0, 37, 100};
    Scene* scene = inkScene();
    for (int i = 0; i < 3; ++i) {
        ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(texture));
        ASSERT_NE(bar, nullptr);
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(Vec2(0, 0));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setPercentage(percents[i]);
        bar->setPosition(160, 360.0f - 100 * i);  // spans x 110..210
        scene->addChild(bar);
    }
    Director::getInstance()->runWithScene(scene);
    Picture frame = drawFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(matchesGolden("progress_bar", frame));

    for (int i = 0; i < 3; ++i) {
        int y = int(2 * (480 - (360.0f - 100 * i)));
        std::vector<int> inked;
        for (int x = 0; x < frame.width; ++x)
            if (isInk(frame.at(x, y))) inked.push_back(x);
        int expected = int(percents[i] * 2);  // 200 pixels at 100 %
        ASSERT_EQ(int(inked.size()), expected) << percents[i] << " %";
        if (inked.empty()) continue;
        EXPECT_EQ(inked.front(), 220) << percents[i] << " %";
        // Not stretched: the shown part keeps the picture's own colours.
        EXPECT_EQ(frame.at(inked.back(), y)[0], uint8_t(50 + expected - 1)) << percents[i] << " %";
    }
}

const uint8_t kBands[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
const uint8_t kEmpty[3] = {90, 90, 90};

// 200 x 24 pixels: four bands of 50 px (red, green, blue, yellow), or grey.
Texture2D* gaugeTexture(bool full) {
    std::vector<uint8_t> rgba(200 * 24 * 4);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t* c = full ? kBands[x / 50] : kEmpty;
            uint8_t* p = &rgba[(size_t(y) * 200 + size_t(x)) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    auto* t = new Texture2D();
    t->initWithRGBA(rgba.data(), 200, 24);
    t->setAntiAlias(false);
    t->autorelease();
    return t;
}

TEST_F(WidgetGoldenTest, BarProgressOnItsGaugeAt0And37And100Percent) {
    Scene* scene = probedScene();
    Texture2D* empty = gaugeTexture(false);
    Texture2D* full = gaugeTexture(true);
    const float percentages[] = {0, 37, 100};
    const float ys[] = {360, 280, 200};
    for (int i = 0; i < 3; ++i) {
        // As the gauge is built: the bar centred on the empty image, growing from its left.
        Sprite* gauge = Sprite::createWithTexture(empty);
        gauge->setPosition(Vec2(160, ys[i]));
        ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(full));
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(Vec2(0, 0));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setPercentage(percentages[i]);
        bar->setPosition(Vec2(50, 6));
        gauge->addChild(bar, 1, 1);
        scene->addChild(gauge);
    }
    Director::getInstance()->runWithScene(scene);
    Picture frame = drawFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(matchesGolden("progress_bar_0_37_100", frame));

    // Each gauge spans 220..420 px across; rows 960 - 2y - 12 .. + 12.
    for (int i = 0; i < 3; ++i) {
        const int row = 960 - int(2 * ys[i]);
        const int filled = int(200 * percentages[i] / 100);  // 0, 74, 200 px
        if (filled > 0) {
            EXPECT_TRUE(isColour(frame, 220, row, kBands[0])) << i;
            EXPECT_TRUE(isColour(frame, 220 + filled - 1, row, kBands[(filled - 1) / 50])) << i;
        }
        if (filled < 200) {
            EXPECT_TRUE(isColour(frame, 220 + filled, row, kEmpty)) << i;
            EXPECT_TRUE(isColour(frame, 419, row, kEmpty)) << i;
        }
        EXPECT_TRUE(isColour(frame, 220 + filled / 2, row - 11, filled ? kBands[(filled / 2) / 50] : kEmpty))
            << i;
    }
}

}  // namespace
}  // namespace ke::test
