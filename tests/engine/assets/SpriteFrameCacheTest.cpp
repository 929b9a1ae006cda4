#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// A 16 x 16 texture whose every texel names its own position: R = 16 x,
// G = 16 y, so a sampled texel tells where in the sheet it came from.
void writeCoordinateTexture(const std::string& path, int size = 16) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = 255, p[3] = 255;
        }
    }
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), size, size));
    ASSERT_TRUE(image.saveToFile(path));
}

class SpriteFrameCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The sheets live in a sub-folder with their texture; the search path
        // is the temporary root, so textures must be found next to the plist.
        sheets = tempDir() + "sheets/";
        fs::create_directories(sheets);
        for (const char* name : {"fixture2.plist", "fixture3.plist", "malformed.plist", "badframes.plist",
                                 "nometa.plist", "missingtexture.plist"}) {
            fs::copy_file(std::string(KE_SOURCE_DIR) + "/tests/data/sheets/" + name, sheets + name);
        }
        writeCoordinateTexture(sheets + "fixture_sheet.png");
        writeCoordinateTexture(sheets + "nometa.png");
        // A decoy of the same name at the root, of another size.
        writeCoordinateTexture(tempDir() + "fixture_sheet.png", 8);
        FileUtils::getInstance()->setSearchPaths({tempDir()});
        cache = SpriteFrameCache::getInstance();
    }

    std::string sheets;
    SpriteFrameCache* cache = nullptr;
};

TEST_F(SpriteFrameCacheTest, Format2FramesKeepRectRotationOffsetAndSourceSize) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("sheets/fixture2.plist"));

    struct Case {
        const char* name;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    } cases[] = {
        {"plain.png", Rect(0, 0, 4, 4), false, Vec2(0, 0), Size(4, 4)},
        {"rotated.png", Rect(8, 0, 4, 2), true, Vec2(0, 0), Size(4, 2)},
        {"trimmed.png", Rect(0, 8, 2, 2), false, Vec2(1, -1), Size(8, 6)},
    };
    const float scale = Director::getInstance()->getContentScaleFactor();
    ASSERT_EQ(scale, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFrame* frame = cache->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getRectInPixels(), c.rect);
        EXPECT_EQ(frame->getRect(), Rect(c.rect.origin / scale, c.rect.size / scale));
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_EQ(frame->getOffsetInPixels(), c.offset);
        EXPECT_EQ(frame->getOriginalSizeInPixels(), c.original);
        ASSERT_NE(frame->getTexture(), nullptr);
        // The texture next to the plist, not the 8 x 8 decoy at the root.
        EXPECT_EQ(frame->getTexture()->getPixelsWide(), 16);
        EXPECT_EQ(frame->getTexture()->getPath(), sheets + "fixture_sheet.png");
    }
}

TEST_F(SpriteFrameCacheTest, Format3FramesAndAliases) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture3.plist"));
    SpriteFrame* frame = cache->getSpriteFrameByName("f3_rotated.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getRectInPixels(), Rect(8, 8, 3, 2));
    EXPECT_TRUE(frame->isRotated());
    EXPECT_EQ(frame->getOffsetInPixels(), Vec2(0, 1));
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(3, 4));
    EXPECT_EQ(cache->getSpriteFrameByName("f3_alias.png"), frame);
}

TEST_F(SpriteFrameCacheTest, Format0WithoutMetadataUsesThePlistNameForTheTexture) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/nometa.plist"));
    SpriteFrame* frame = cache->getSpriteFrameByName("zero.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTexture()->getPath(), sheets + "nometa.png");
    EXPECT_EQ(frame->getRectInPixels(), Rect(4, 4, 4, 2));
    EXPECT_EQ(frame->getOffsetInPixels(), Vec2(0.5f, -1));
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(6, 4));  // negative width written by some packers
}

// Formats 1 and 2 without an offset key: the offset comes from where the
// trimmed picture sat in the original (sourceColorRect, top-left origin).
TEST_F(SpriteFrameCacheTest, OffsetDerivedFromSourceColorRect) {
    const std::string plist = sheets + "derived.plist";
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(
        "<plist><dict><key>frames</key><dict><key>d.png</key><dict>"
        "<key>frame</key><string>{{0,0},{2,2}}</string>"
        "<key>sourceColorRect</key><string>{{4,3},{2,2}}</string>"
        "<key>sourceSize</key><string>{8,6}</string></dict></dict>"
        "<key>metadata</key><dict><key>format</key><integer>1</integer>"
        "<key>textureFileName</key><string>fixture_sheet.png</string></dict></dict></plist>",
        plist));
    ASSERT_TRUE(cache->addSpriteFramesWithFile(plist));
    SpriteFrame* frame = cache->getSpriteFrameByName("d.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getOffsetInPixels(), Vec2(1, -1));
    EXPECT_FALSE(frame->isRotated());
}

// End to end with the sprite: each corner of a rotated frame's quad must
// sample the texel where that corner of the picture is stored (turned 90
// degrees clockwise: picture pixel (px, py) of a w x h picture lies at
// sheet (x + h - 1 - py, y + px)).
TEST_F(SpriteFrameCacheTest, RotatedFrameCornersSampleThePictureCorners) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    auto* renderer = new RecordingRenderer();
    Director::getInstance()->setRenderer(renderer);
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithSpriteFrameName("rotated.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(2, 1));  // 4 x 2 pixels at scale 2
    sprite->setPosition(Vec2(100, 100));
    scene->addChild(sprite);
    Director::getInstance()->runWithScene(scene);
    step(1);
    std::vector<Quad> quads = renderer->allQuads();
    ASSERT_EQ(quads.size(), 1u);
    const Quad& q = quads[0];
    EXPECT_LT(q.tl.x, q.tr.x);
    EXPECT_GT(q.tl.y, q.bl.y);

    const float cu = (q.tl.u + q.tr.u + q.bl.u + q.br.u) / 4, cv = (q.tl.v + q.tr.v + q.bl.v + q.br.v) / 4;
    auto texelAt = [&](const V3F_C4B_T2F& corner) {
        // The texel just inside the corner, towards the frame's centre.
        float x = corner.u * 16 + (cu * 16 > corner.u * 16 ? 0.5f : -0.5f);
        float y = corner.v * 16 + (cv * 16 > corner.v * 16 ? 0.5f : -0.5f);
        return Vec2(std::floor(x), std::floor(y));
    };
    const int w = 4, h = 2, x0 = 8, y0 = 0;
    auto stored = [&](int px, int py) { return Vec2(float(x0 + h - 1 - py), float(y0 + px)); };
    EXPECT_EQ(texelAt(q.tl), stored(0, 0));
    EXPECT_EQ(texelAt(q.tr), stored(w - 1, 0));
    EXPECT_EQ(texelAt(q.bl), stored(0, h - 1));
    EXPECT_EQ(texelAt(q.br), stored(w - 1, h - 1));
}

TEST_F(SpriteFrameCacheTest, UnloadingOneSheetKeepsTheOthersAndFramesInUse) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture3.plist"));
    AutoreleasePool::getInstance()->clear();  // the frames' creation references
    // The later sheet's frame of the same name wins.
    ASSERT_NE(cache->getSpriteFrameByName("shared.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("shared.png")->getRectInPixels(), Rect(14, 14, 2, 2));

    SpriteFrame* plain = cache->getSpriteFrameByName("plain.png");
    RefPtr<SpriteFrame> held(plain);
    cache->removeSpriteFramesFromFile("sheets/fixture2.plist");

    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("sheets/fixture2.plist"));
    EXPECT_FALSE(cache->hasSpriteFrame("plain.png"));
    EXPECT_FALSE(cache->hasSpriteFrame("rotated.png"));
    // Not the first sheet's any more, so it stays.
    ASSERT_TRUE(cache->hasSpriteFrame("shared.png"));
    EXPECT_EQ(cache->getSpriteFrameByName("shared.png")->getRectInPixels(), Rect(14, 14, 2, 2));
    EXPECT_TRUE(cache->hasSpriteFrame("f3_rotated.png"));
    // A frame someone holds outlives the unload, texture included.
    EXPECT_EQ(held->getReferenceCount(), 1u);
    EXPECT_EQ(held->getTexture()->getPixelsWide(), 16);

    // Loading again after the unload reads the file again.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    EXPECT_NE(cache->getSpriteFrameByName("plain.png"), held.get());
    cache->removeSpriteFramesFromFile("sheets/fixture3.plist");
    EXPECT_FALSE(cache->hasSpriteFrame("f3_alias.png"));
    EXPECT_TRUE(cache->hasSpriteFrame("plain.png"));
}

TEST_F(SpriteFrameCacheTest, LoadingASheetTwiceDoesNotReplaceItsFrames) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    SpriteFrame* first = cache->getSpriteFrameByName("plain.png");
    // By another name for the same file.
    ASSERT_TRUE(cache->addSpriteFramesWithFile(sheets + "fixture2.plist"));
    EXPECT_EQ(cache->getSpriteFrameByName("plain.png"), first);
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, BadSheetsLogOneLineAndAddNothing) {
    struct Case {
        const char* plist;
        const char* logged;
    } cases[] = {
        {"sheets/missing.plist", "cannot read sprite sheet"},
        {"sheets/malformed.plist", "cannot parse sprite sheet"},
        {"sheets/missingtexture.plist", "did not load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plist);
        LogCapture log;
        size_t before = cache->getSpriteFrameCount();
        EXPECT_FALSE(cache->addSpriteFramesWithFile(c.plist));
        EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(c.plist));
        EXPECT_EQ(cache->getSpriteFrameCount(), before);
        EXPECT_EQ(log.count(c.logged), 1u);
        EXPECT_GE(log.lines().size(), 1u);
        EXPECT_LE(log.lines().size(), 2u);  // the image's own reason may come first
    }
}

TEST_F(SpriteFrameCacheTest, MalformedFramesAreSkippedWithOneLine) {
    LogCapture log;
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/badframes.plist"));
    EXPECT_TRUE(cache->hasSpriteFrame("good.png"));
    EXPECT_FALSE(cache->hasSpriteFrame("garbled.png"));
    EXPECT_FALSE(cache->hasSpriteFrame("outside.png"));
    // It would fit unrotated; turned, it covers 2 x 6 pixels and leaves the sheet.
    EXPECT_FALSE(cache->hasSpriteFrame("rotated_outside.png"));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.count("skipped 3 malformed"), 1u);
}

// Each number of a frame may be finite and in range while what the sprite
// makes of them is not: a frame whose sums overflow, whose picture leaves
// its untrimmed box or whose size is negative is refused; a rotated frame is
// held against the sheet as it lies there, turned.
TEST_F(SpriteFrameCacheTest, FramesWhoseNumbersAddUpBeyondTheSheetAreRefused) {
    const struct {
        const char* name;
        const char* keys;
        bool kept;
    } cases[] = {
        {"trimmed",
         "<key>frame</key><string>{{0,0},{4,4}}</string><key>offset</key><string>{-2,1.5}</string>"
         "<key>sourceSize</key><string>{8,8}</string>",
         true},
        {"color-rect-3e38",
         "<key>frame</key><string>{{0,0},{2,2}}</string><key>sourceColorRect</key>"
         "<string>{{3e38,0},{3e38,2}}</string><key>sourceSize</key><string>{8,8}</string>",
         false},
        {"offset-1e30",
         "<key>frame</key><string>{{0,0},{2,2}}</string><key>offset</key><string>{1e30,0}</string>", false},
        {"offset-past-the-box",
         "<key>frame</key><string>{{0,0},{2,2}}</string><key>offset</key>"
         "<string>{0,9}</string><key>sourceSize</key><string>{8,8}</string>",
         false},
        {"source-3e38",
         "<key>frame</key><string>{{0,0},{2,2}}</string><key>sourceSize</key>"
         "<string>{3e38,3e38}</string>",
         false},
        {"negative-width", "<key>frame</key><string>{{4,4},{-2,2}}</string>", false},
        {"negative-height", "<key>frame</key><string>{{4,4},{2,-2}}</string>", false},
        {"format3-negative-size",
         "<key>textureRect</key><string>{{4,4},{2,2}}</string>"
         "<key>spriteSize</key><string>{2,-2}</string>",
         false},
        // 6 wide and 2 high as a picture: turned it covers 2 x 6 pixels of the sheet.
        {"turned-fits", "<key>frame</key><string>{{14,0},{6,2}}</string><key>rotated</key><true/>", true},
        {"turned-leaves", "<key>frame</key><string>{{0,12},{6,2}}</string><key>rotated</key><true/>", false},
    };
    std::string plist = "<plist><dict><key>frames</key><dict>";
    for (const auto& c : cases) plist += std::string("<key>") + c.name + "</key><dict>" + c.keys + "</dict>";
    plist +=
        "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
        "<key>textureFileName</key><string>fixture_sheet.png</string></dict></dict></plist>";
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(plist, sheets + "sums.plist"));
    LogCapture log;
    ASSERT_TRUE(cache->addSpriteFramesWithFile(sheets + "sums.plist"));
    for (const auto& c : cases) EXPECT_EQ(cache->hasSpriteFrame(c.name), c.kept) << c.name;
    EXPECT_EQ(log.count("skipped 8 malformed"), 1u);

    // The same sums for a frame made in code, at a content scale that divides.
    Director::getInstance()->setContentScaleFactor(0.5f);
    Texture2D* texture = cache->getSpriteFrameByName("trimmed")->getTexture();
    EXPECT_NE(SpriteFrame::createWithTexture(texture, Rect(0, 0, 2, 2), false, Vec2(1, 0), Size(4, 2)),
              nullptr);
    EXPECT_EQ(SpriteFrame::createWithTexture(texture, Rect(0, 0, 2, 2), false, Vec2(3e38f, 0), Size(4, 2)),
              nullptr);
    EXPECT_EQ(
        SpriteFrame::createWithTexture(texture, Rect(2e38f, 0, 2e38f, 2), false, Vec2::ZERO, Size(4, 2)),
        nullptr);
}

TEST_F(SpriteFrameCacheTest, UnknownFrameIsNullWithOneLogLine) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    LogCapture log;
    EXPECT_EQ(cache->getSpriteFrameByName("no_such_frame.png"), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no_such_frame.png"), std::string::npos);
    // hasSpriteFrame asks without logging.
    EXPECT_FALSE(cache->hasSpriteFrame("no_such_frame.png"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SpriteFrameCacheTest, FramesAddedByHandAndRemovedByName) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist"));
    SpriteFrame* custom = SpriteFrame::createWithTexture(
        cache->getSpriteFrameByName("plain.png")->getTexture(), Rect(1, 1, 2, 2));
    ASSERT_NE(custom, nullptr);
    cache->addSpriteFrame(custom, "plain.png");  // replaces the sheet's
    EXPECT_EQ(cache->getSpriteFrameByName("plain.png"), custom);
    // It belongs to no sheet now, so unloading the sheet leaves it.
    cache->removeSpriteFramesFromFile("sheets/fixture2.plist");
    EXPECT_EQ(cache->getSpriteFrameByName("plain.png"), custom);
    cache->removeSpriteFrameByName("plain.png");
    EXPECT_FALSE(cache->hasSpriteFrame("plain.png"));
}

TEST_F(SpriteFrameCacheTest, ExplicitTextureFileOverridesTheMetadata) {
    writeCoordinateTexture(sheets + "other.png", 32);
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/fixture2.plist", "sheets/other.png"));
    EXPECT_EQ(cache->getSpriteFrameByName("plain.png")->getTexture()->getPixelsWide(), 32);
}

}  // namespace
}  // namespace ke::test
