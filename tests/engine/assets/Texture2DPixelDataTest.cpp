// The CPU copy of a texture: who may let it go, and what reading it back
// from the file gives. The GL side is in tests/engine/render.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

using Texture2DPixelDataTest = EngineTest;

TEST_F(Texture2DPixelDataTest, OnlyPixelsFromAFileMayBeReleasedAndTheyComeBackPremultiplied) {
    const std::vector<uint8_t> straight = {200, 100, 50, 128, 10, 20, 30, 255};
    const std::string assets = tempDir() + "assets/";
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(assets));
    FileUtils::getInstance()->setWritablePath(tempDir() + "save/");
    Image png;
    ASSERT_TRUE(png.initWithRawData(straight.data(), 2, 1));
    ASSERT_TRUE(png.saveToFile(assets + "p.png"));

    Texture2D* texture = TextureCache::getInstance()->addImage(assets + "p.png");
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->isReloadable());
    const std::vector<uint8_t> loaded = texture->getData();
    EXPECT_EQ(loaded[0], (200 * 128 + 127) / 255);  // premultiplied at load
    ASSERT_TRUE(texture->releasePixelData());
    EXPECT_FALSE(texture->hasPixelData());
    EXPECT_FALSE(texture->releasePixelData());
    ASSERT_TRUE(texture->restorePixelData());
    EXPECT_EQ(texture->getData(), loaded);

    // New pixels are no longer the file's: they must stay.
    ASSERT_TRUE(texture->initWithRGBA(straight.data(), 2, 1));
    EXPECT_FALSE(texture->isReloadable());
    EXPECT_FALSE(texture->releasePixelData());
    EXPECT_TRUE(texture->hasPixelData());

    Texture2D plain;
    ASSERT_TRUE(plain.initWithRGBA(straight.data(), 2, 1, false));
    EXPECT_FALSE(plain.releasePixelData());
    EXPECT_TRUE(plain.restorePixelData());  // nothing to read: the pixels are there
    EXPECT_EQ(plain.getData(), straight);
}

TEST_F(Texture2DPixelDataTest, TakingABufferOverChecksItsSizeAndLeavesItOnFailure) {
    Texture2D texture;
    std::vector<uint8_t> shortBuffer(2 * 2 * 4 - 1, 255);
    LogCapture logs;
    EXPECT_FALSE(texture.initWithRGBA(std::move(shortBuffer), 2, 2));
    EXPECT_EQ(shortBuffer.size(), size_t(2 * 2 * 4 - 1));  // NOLINT: left as it was
    EXPECT_FALSE(texture.hasPixelData());
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.count(LogPriority::Error), 1u);

    std::vector<uint8_t> pixels(2 * 2 * 4, 255);
    const uint8_t* storage = pixels.data();
    ASSERT_TRUE(texture.initWithRGBA(std::move(pixels), 2, 2));
    // Taken over, not copied.
    EXPECT_EQ(texture.getData().data(), storage);
    EXPECT_EQ(texture.getPixelsWide(), 2);
}

}  // namespace
}  // namespace ke::test
