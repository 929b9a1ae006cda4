#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "base/Ref.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

// Repeatable bytes that differ between channels: the first pixel is 11, 48, 85, 122. Each alpha is
// 122 plus a multiple of 4, modulo 256, so it is never 0 or 255; a lost or premultiplied alpha
// therefore shows up in a comparison.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 11);
    return rgba;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, so the
// calling test carries on.
void writePng(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgba = pattern(w, h);
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), w, h));
    ASSERT_TRUE(image.saveToFile(path));
}

class TextureCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The folder has to exist before a test writes its pictures into it.
        std::filesystem::create_directories(tempDir() + "images");
        FileUtils::getInstance()->setSearchPaths({tempDir() + "images"});
        cache = TextureCache::getInstance();
    }
    TextureCache* cache = nullptr;
};

// A screen that brings its sheet and takes it away again loads it once a visit: an endless
// session keeps the launch's figures, not a record of every visit.
TEST_F(TextureCacheTest, LoadFiguresKeepTheFirstLoadsOnly) {
    writePng(tempDir() + "images/visit.png", 2, 2);
    for (size_t i = 0; i < TextureCache::kMaxLoadRecords + 40; ++i) {
        ASSERT_NE(cache->addImage("visit.png"), nullptr);
        cache->removeTextureForKey("visit.png");
    }
    EXPECT_EQ(cache->getLoadRecords().size(), TextureCache::kMaxLoadRecords);
}

TEST_F(TextureCacheTest, PngRoundTripKeepsStraightRgba) {
    std::vector<uint8_t> rgba = pattern(5, 3);
    Image out;
    ASSERT_TRUE(out.initWithRawData(rgba.data(), 5, 3));
    ASSERT_TRUE(out.saveToFile(tempDir() + "round.png"));

    Image in;
    ASSERT_TRUE(in.initWithImageFile(tempDir() + "round.png"));
    ASSERT_EQ(in.getWidth(), 5);
    ASSERT_EQ(in.getHeight(), 3);
    EXPECT_TRUE(in.hasAlpha());
    // Compares all 60 bytes (5 * 3 * 4), so a change in any channel or in the row order fails.
    EXPECT_EQ(std::vector<uint8_t>(in.getData(), in.getData() + in.getDataLen()), rgba);

    // Without alpha the file has three channels and reads back opaque.
    ASSERT_TRUE(out.saveToFile(tempDir() + "rgb.png", false));
    Image rgb;
    ASSERT_TRUE(rgb.initWithImageFile(tempDir() + "rgb.png"));
    EXPECT_FALSE(rgb.hasAlpha());
    // Steps one pixel at a time, comparing red and alpha; the loaded data has four bytes per pixel
    // although the file has three channels.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(rgb.getData()[i], rgba[i]);
        ASSERT_EQ(rgb.getData()[i + 3], 255);
    }
}

TEST_F(TextureCacheTest, OneTexturePerFileWhateverTheName) {
    writePng(tempDir() + "images/a.png", 4, 2);
    writePng(tempDir() + "images/b.png", 8, 8);
    Texture2D* a = cache->addImage("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 4);
    EXPECT_EQ(a->getContentSize(), Size(2, 1));  // points at content scale 2
    EXPECT_EQ(a->getPath(), tempDir() + "images/a.png");
    EXPECT_EQ(cache->addImage("a.png"), a);
    EXPECT_EQ(cache->addImage(tempDir() + "images/a.png"), a);
    EXPECT_EQ(cache->getTextureForKey("a.png"), a);
    ASSERT_NE(cache->addImage("b.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 2u);
    // 32 + 256 bytes: the repeated requests for a.png add nothing.
    EXPECT_EQ(cache->getTotalBytes(), size_t(4 * 2 * 4 + 8 * 8 * 4));
}

TEST_F(TextureCacheTest, RemovalDropsTheCacheReferenceOnly) {
    writePng(tempDir() + "images/a.png", 4, 4);
    writePng(tempDir() + "images/b.png", 4, 4);
    Texture2D* a = cache->addImage("a.png");
    Texture2D* b = cache->addImage("b.png");
    ASSERT_TRUE(a && b);
    // Keeps the first texture alive past its removal, so its count can still be read and its
    // address cannot be reused by the later load, which makes the pointer comparison below
    // meaningful.
    RefPtr<Texture2D> user(a);
    EXPECT_EQ(a->getReferenceCount(), 2u);

    cache->removeTextureForKey("a.png");  // by the short name
    EXPECT_EQ(cache->getTextureForKey("a.png"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);  // the user's
    cache->removeTexture(b);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(cache->getTotalBytes(), 0u);

    // Loading after a removal reads the file afresh (a rewritten capture).
    writePng(tempDir() + "images/a.png", 6, 2);
    Texture2D* again = cache->addImage("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    EXPECT_EQ(again->getPixelsWide(), 6);
}

// A low-memory request drops only what nobody holds and the file can give
// again: a texture a sprite uses, one made from pixels in memory and a capture
// in the writable folder stay.
TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsWhatIsHeldOrCannotBeReadAgain) {
    FileUtils::getInstance()->setWritablePath(tempDir() + "save/");
    std::filesystem::create_directories(tempDir() + "save");
    writePng(tempDir() + "images/idle.png", 8, 4);
    writePng(tempDir() + "images/held.png", 2, 2);
    writePng(tempDir() + "save/capture.png", 3, 3);
    Texture2D* idle = cache->addImage("idle.png");
    RefPtr<Texture2D> held(cache->addImage("held.png"));
    ASSERT_TRUE(idle && held && cache->addImage(tempDir() + "save/capture.png"));
    std::vector<uint8_t> rgba = pattern(5, 5);
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), 5, 5));
    ASSERT_NE(cache->addImage(&image, "in memory"), nullptr);
    ASSERT_EQ(cache->getTextureCount(), 4u);

    EXPECT_EQ(cache->removeUnusedTextures(), size_t(8 * 4 * 4));
    EXPECT_EQ(cache->getTextureForKey("idle.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("held.png"), held.get());
    EXPECT_NE(cache->getTextureForKey("in memory"), nullptr);
    EXPECT_NE(cache->getTextureForKey(tempDir() + "save/capture.png"), nullptr);
    EXPECT_EQ(cache->removeUnusedTextures(), 0u);
    // Asked for again, the file is read anew.
    Texture2D* again = cache->addImage("idle.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPixelsWide(), 8);
}

TEST_F(TextureCacheTest, ImagesUnderAKey) {
    std::vector<uint8_t> rgba = pattern(2, 2);
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), 2, 2));
    Texture2D* t = cache->addImage(&image, "generated");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache->addImage(&image, "generated"), t);
    EXPECT_EQ(cache->getTextureForKey("generated"), t);
    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureForKey("generated"), nullptr);
}

// A long session loads the result screen's sheet again after every run: the
// start-up figures keep the first loads, not one record per run for ever.
TEST_F(TextureCacheTest, LoadRecordsAreTheFirstLoadsOnly) {
    writePng(tempDir() + "images/sheet.png", 4, 4);
    writePng(tempDir() + "images/first.png", 2, 2);
    ASSERT_NE(cache->addImage("first.png"), nullptr);
    for (int run = 0; run < 3 * int(TextureCache::kMaxLoadRecords); ++run) {
        ASSERT_NE(cache->addImage("sheet.png"), nullptr);
        cache->removeTextureForKey("sheet.png");
    }
    const auto& records = cache->getLoadRecords();
    ASSERT_EQ(records.size(), TextureCache::kMaxLoadRecords);
    EXPECT_EQ(records.front().path, tempDir() + "images/first.png");
}

TEST_F(TextureCacheTest, BadImagesGiveNullAndOneLine) {
    FileUtils* files = FileUtils::getInstance();
    std::vector<uint8_t> png;
    {
        std::vector<uint8_t> rgba = pattern(8, 8);
        Image image;
        ASSERT_TRUE(image.initWithRawData(rgba.data(), 8, 8));
        png = image.encodePng();
        // Half of more than 60 bytes is at least 30, enough for the PNG signature and the
        // dimensions, so the truncated file still looks like a picture at its start.
        ASSERT_GT(png.size(), 60u);
    }
    ASSERT_TRUE(files->writeDataToFile(png.data(), png.size() / 2, tempDir() + "images/truncated.png"));
    ASSERT_TRUE(files->writeStringToFile("this is not a picture", tempDir() + "images/text.png"));
    ASSERT_TRUE(files->writeStringToFile("", tempDir() + "images/empty.png"));

    for (const char* name : {"missing.png", "truncated.png", "text.png", "empty.png"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so the count of one belongs to that file alone.
        LogCapture log;
        EXPECT_EQ(cache->addImage(name), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(name), std::string::npos);
    }
    EXPECT_EQ(cache->getTextureCount(), 0u);

    LogCapture log;
    Image image;
    // 16 bytes end just before the width in a PNG header.
    EXPECT_FALSE(image.initWithImageData(png.data(), 16));
    EXPECT_FALSE(image.initWithRawData(nullptr, 4, 4));
    EXPECT_FALSE(image.saveToFile(tempDir() + "nothing.png"));  // still empty
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(ImageTest, FlipVerticalReversesTheRows) {
    // Rows are 4 bytes long, so offsets 0, 4 and 8 start the three rows; the middle one stays put.
    const uint8_t rgba[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};  // 1 x 3
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba, 1, 3));
    image.flipVertical();
    EXPECT_EQ(image.getData()[0], 3);
    EXPECT_EQ(image.getData()[4], 2);
    EXPECT_EQ(image.getData()[8], 1);
}

}  // namespace
}  // namespace ke::test
