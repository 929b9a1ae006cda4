// TrueType labels over the game's own "Basic.ttf" (DejaVu Sans Bold).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/Texture2D.h"
#include "scene/Label.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

using TTFLabelTest = WidgetTest;

// Columns [first, last] and rows [top, bottom] of the texture with any coverage.
struct Ink {
    int first = -1, last = -1, top = -1, bottom = -1;
};
Ink inkOf(const Texture2D* tex) {
    Ink ink;
    const int w = tex->getPixelsWide(), h = tex->getPixelsHigh();
    const std::vector<uint8_t>& px = tex->getData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] > 0) {
                if (ink.first < 0 || x < ink.first) ink.first = x;
                if (x > ink.last) ink.last = x;
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

TEST_F(TTFLabelTest, RendersItsTextAtTheContentScale) {
    Label* label = Label::createWithTTF("BEST", "Basic.ttf", 14);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isBMFont());
    const Size size = label->getContentSize();
    EXPECT_FLOAT_EQ(size.height, label->getLineHeight());
    EXPECT_GT(size.height, 14);  // ascent + descent of a 14-point em
    EXPECT_LT(size.height, 14 * 1.5f);
    EXPECT_GT(size.width, 30);
    EXPECT_LT(size.width, 50);
    Texture2D* tex = label->getTTFTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->getPixelsWide(), int(std::lround(size.width * 2)));
    EXPECT_EQ(tex->getPixelsHigh(), int(std::lround(size.height * 2)));
    Ink ink = inkOf(tex);
    EXPECT_LE(ink.first, 4);  // "B" starts at the pen
    EXPECT_GE(ink.last, tex->getPixelsWide() - 6);
    CaptureRenderer r;
    label->draw(&r, AffineTransform::IDENTITY);
    r.flush();
    ASSERT_EQ(r.allQuads().size(), 1u);
    EXPECT_EQ(r.batches[0].texture, tex);
}

TEST_F(TTFLabelTest, GlyphsTheFontLacksAreSkipped) {
    // DejaVu has no kana or kanji: the caption keeps its line, with no width.
    Label* caption = Label::createWithTTF("今回の結果", "Basic.ttf", 18);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getContentSize().width, 0);
    EXPECT_FLOAT_EQ(caption->getContentSize().height, caption->getLineHeight());
    EXPECT_EQ(caption->getTTFTexture(), nullptr);
    Label* plain = Label::createWithTTF("AB", "Basic.ttf", 18);
    Label* mixed = Label::createWithTTF("A今B", "Basic.ttf", 18);
    EXPECT_EQ(mixed->getContentSize(), plain->getContentSize());
}

TEST_F(TTFLabelTest, ANewFontSizeReRenders) {
    Label* label = Label::createWithTTF("BEST", "Basic.ttf", 14);
    const Size small = label->getContentSize();
    Texture2D* before = label->getTTFTexture();
    RefPtr<Texture2D> keep(before);
    // What changing a label's font size does: copy, change, give back.
    TTFConfig config = label->getTTFConfig();
    EXPECT_EQ(config.fontFilePath, "Basic.ttf");
    config.fontSize = float(int(28.9f));
    ASSERT_TRUE(label->setTTFConfig(config));
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 28);
    const Size large = label->getContentSize();
    EXPECT_NEAR(large.height / small.height, 2.0f, 0.1f);
    EXPECT_NEAR(large.width / small.width, 2.0f, 0.15f);
    ASSERT_NE(label->getTTFTexture(), nullptr);
    EXPECT_NE(label->getTTFTexture(), before);
    EXPECT_GT(label->getTTFTexture()->getPixelsHigh(), before->getPixelsHigh());

    label->setString("BEST BEST");
    EXPECT_GT(label->getContentSize().width, large.width * 1.8f);
}

TEST_F(TTFLabelTest, AlignsInsideItsDimensions) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
    } cases[] = {{TextHAlignment::LEFT, TextVAlignment::TOP},
                 {TextHAlignment::CENTER, TextVAlignment::CENTER},
                 {TextHAlignment::RIGHT, TextVAlignment::BOTTOM}};
    const Label* natural = Label::createWithTTF("Hi", "Basic.ttf", 16);
    const int textW = int(std::lround(natural->getContentSize().width * 2));
    const int textH = int(std::lround(natural->getContentSize().height * 2));
    for (const Case& c : cases) {
        Label* label = Label::createWithTTF("Hi", "Basic.ttf", 16, Size(100, 60), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(100, 60));
        Ink ink = inkOf(label->getTTFTexture());
        const int wantLeft = c.h == TextHAlignment::LEFT     ? 0
                             : c.h == TextHAlignment::CENTER ? (200 - textW) / 2
                                                             : 200 - textW;
        const int wantTop = c.v == TextVAlignment::TOP      ? 0
                            : c.v == TextVAlignment::CENTER ? (120 - textH) / 2
                                                            : 120 - textH;
        EXPECT_NEAR(ink.first, wantLeft, 4) << int(c.h);
        EXPECT_GE(ink.top, wantTop) << int(c.v);
        EXPECT_LE(ink.bottom, wantTop + textH) << int(c.v);
    }
}

TEST_F(TTFLabelTest, AMissingFontGivesNoLabelAndABadConfigChangesNothing) {
    LogCapture logs;
    EXPECT_EQ(Label::createWithTTF("x", "NoSuchFont.ttf", 12), nullptr);
    EXPECT_GE(logs.count("NoSuchFont.ttf"), 1u);
    Label* label = Label::createWithTTF(TTFConfig("Basic.ttf", 12), "ok");
    ASSERT_NE(label, nullptr);
    const Size size = label->getContentSize();
    EXPECT_FALSE(label->setTTFConfig(TTFConfig("NoSuchFont.ttf", 20)));
    EXPECT_FALSE(label->setTTFConfig(TTFConfig("Basic.ttf", 0)));
    EXPECT_EQ(label->getContentSize(), size);
    EXPECT_EQ(label->getTTFConfig().fontSize, 12);
}

TEST_F(TTFLabelTest, MultipleLinesStackByTheLineHeight) {
    Label* one = Label::createWithTTF("BEST", "Basic.ttf", 14);
    Label* two = Label::createWithTTF("BEST\nBEST", "Basic.ttf", 14);
    EXPECT_EQ(two->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(two->getContentSize().height, 2 * one->getContentSize().height);
    EXPECT_FLOAT_EQ(two->getContentSize().width, one->getContentSize().width);
}

// Damaged copies of the game's font, as an editor's slip or a cut download
// leaves them: each loads as nothing, with one line naming the file, and no
// label is made of it. The old rasteriser read past the end of every one.
TEST_F(TTFLabelTest, DamagedFontsLoadAsNothingWithOneLine) {
    std::ifstream in(std::string(KE_RESOURCE_DIR) + "/fonts/Basic.ttf", std::ios::binary);
    const std::vector<char> font((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(font.size(), 100000u);
    const std::string regressions = std::string(KE_SOURCE_DIR) + "/tests/fuzz/regressions/ttf/";
    std::vector<char> longGlyf = font;  // the glyph table's length pushed past the file's end
    for (size_t i = 12; i + 16 <= longGlyf.size() && i < 12 + 16 * 32; i += 16)
        if (std::string(&longGlyf[i], 4) == "glyf") longGlyf[i + 12] = char(0x7F);
    const struct {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        {"empty.ttf", {}},
        {"one-byte.ttf", {font[0]}},
        {"first-4096-bytes.ttf", std::vector<char>(font.begin(), font.begin() + 4096)},
        {"first-half.ttf", std::vector<char>(font.begin(), font.begin() + long(font.size() / 2))},
        {"long-glyf.ttf", longGlyf},
        {"text.ttf", {'B', 'E', 'S', 'T', ' ', 'B', 'E', 'S', 'T', ' ', 'B', 'E', 'S', 'T', '\n'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempDir() + c.name;
        std::ofstream(path, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        LogCapture logs;
        EXPECT_EQ(TTFont::getOrLoad(path), nullptr);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(logs.count(c.name), 1u);
        EXPECT_EQ(logs.count(LogPriority::Error), 1u);
        EXPECT_EQ(Label::createWithTTF("BEST", path, 14), nullptr);
    }
    for (const char* name : {"basic-ttf-1-byte", "basic-ttf-first-4096-bytes"}) {
        SCOPED_TRACE(name);
        LogCapture logs;
        EXPECT_EQ(TTFont::getOrLoad(regressions + name), nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
    }
}

// A size whose text could never be one texture gives a label with nothing to
// draw and one line saying so, instead of asking for terabytes.
TEST_F(TTFLabelTest, TextTooLargeForATextureDrawsNothing) {
    LogCapture logs;
    Label* huge = Label::createWithTTF("BEST", "Basic.ttf", 1e6f);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->getTTFTexture(), nullptr);
    EXPECT_EQ(huge->getContentSize(), Size::ZERO);
    EXPECT_EQ(logs.count("BEST"), 1u);
    huge->setString("B");  // still too large: a new line, no texture
    EXPECT_EQ(huge->getTTFTexture(), nullptr);
    EXPECT_EQ(logs.lines().size(), 2u);
    EXPECT_EQ(logs.count(LogPriority::Error), 2u);
    // Back to a size that fits, it draws again.
    ASSERT_TRUE(huge->setTTFConfig(TTFConfig("Basic.ttf", 14)));
    EXPECT_NE(huge->getTTFTexture(), nullptr);

    // A width in points that no texture holds, with a sensible font size.
    Label* wide = Label::createWithTTF("BEST", "Basic.ttf", 14, Size(20000, 10));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getTTFTexture(), nullptr);
    EXPECT_EQ(Label::createWithTTF("BEST", "Basic.ttf", INFINITY), nullptr);
}

}  // namespace
}  // namespace ke::test
