// Decoding on worker threads (the launch): textures are in the cache at
// their size when addImage returns, their pixels arrive before anything is
// drawn, and they are the pixels a load on the game thread gives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

const char* const kSheets[] = {"main_gameimage",  "main_gameimage1", "main_gameimage2",
                               "main_gameimage3", "title_gameimage", "help_gameimage"};

class TextureCacheWorkerDecodeTest : public EngineTest {
protected:
    // The launch's sheets, as the game loads them; their textures by name.
    std::map<std::string, Texture2D*> loadSheets() {
        std::map<std::string, Texture2D*> textures;
        for (const char* sheet : kSheets) {
            EXPECT_TRUE(
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(sheet) + ".plist"));
            textures[sheet] = TextureCache::getInstance()->getTextureForKey(std::string(sheet) + ".png");
        }
        return textures;
    }
};

TEST_F(TextureCacheWorkerDecodeTest, TheLaunchSheetsGetTheSamePixelsAsOnTheGameThread) {
    TextureCache* cache = TextureCache::getInstance();
    std::map<std::string, std::vector<uint8_t>> reference;
    std::map<std::string, std::pair<int, int>> sizes;
    for (auto& [name, texture] : loadSheets()) {
        ASSERT_NE(texture, nullptr) << name;
        ASSERT_TRUE(texture->hasPixelData()) << name;
        reference[name] = texture->getData();
        sizes[name] = {texture->getPixelsWide(), texture->getPixelsHigh()};
    }
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    cache->removeAllTextures();

    cache->setDecodeOnWorkers(true);
    std::map<std::string, Texture2D*> textures = loadSheets();
    // In the cache, at their size, before any pixels came.
    EXPECT_TRUE(cache->hasPendingDecodes());
    for (auto& [name, texture] : textures) {
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->getPixelsWide(), sizes[name].first) << name;
        EXPECT_EQ(texture->getPixelsHigh(), sizes[name].second) << name;
        EXPECT_TRUE(texture->hasPremultipliedAlpha()) << name;
    }
    cache->finishDecodes();
    EXPECT_FALSE(cache->hasPendingDecodes());
    for (auto& [name, texture] : textures) {
        EXPECT_TRUE(texture->getData() == reference[name]) << name;
        EXPECT_TRUE(texture->isReloadable()) << name;  // its copy may go after the upload
    }
    int onWorkers = 0;
    for (const auto& record : cache->getLoadRecords()) onWorkers += record.onWorker;
    EXPECT_EQ(onWorkers, 6);
}

TEST_F(TextureCacheWorkerDecodeTest, TheFirstFrameCollectsThePixelsBeforeItDraws) {
    TextureCache* cache = TextureCache::getInstance();
    cache->setDecodeOnWorkers(true);
    std::map<std::string, Texture2D*> textures = loadSheets();
    Director::getInstance()->setRenderer(new NullRenderer());
    Director::getInstance()->runWithScene(Scene::create());
    step(1);
    EXPECT_FALSE(cache->hasPendingDecodes());
    for (auto& [name, texture] : textures) EXPECT_TRUE(texture->hasPixelData()) << name;
}

TEST_F(TextureCacheWorkerDecodeTest, ATextureThatLeavesTheCacheOrDoesNotDecodeIsStillWhole) {
    TextureCache* cache = TextureCache::getInstance();
    // Files under the writable folder are always read at once; these stand elsewhere.
    FileUtils::getInstance()->setWritablePath(tempDir() + "writable/");
    std::filesystem::create_directories(tempDir() + "images");
    FileUtils::getInstance()->setSearchPaths({tempDir() + "images"});
    std::vector<uint8_t> rgba(8 * 4 * 4, 200);
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), 8, 4));
    ASSERT_TRUE(image.saveToFile(tempDir() + "images/good.png"));
    // A PNG's header and then nothing it can decode.
    std::vector<uint8_t> png = image.encodePng();
    png.resize(40);
    std::ofstream(tempDir() + "images/cut.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(tempDir() + "images/text.png") << "not a picture";

    cache->setDecodeOnWorkers(true);
    Texture2D* good = cache->addImage("good.png");
    ASSERT_NE(good, nullptr);
    good->retain();
    cache->removeTexture(good);  // gone from the cache while its decode runs
    Texture2D* cut = cache->addImage("cut.png");
    ASSERT_NE(cut, nullptr);
    LogCapture logs;
    EXPECT_EQ(cache->addImage("text.png"), nullptr);  // no size to promise: decoded at once, and fails
    cache->finishDecodes();
    std::vector<uint8_t> premultiplied;
    for (int i = 0; i < 8 * 4; ++i)
        premultiplied.insert(premultiplied.end(), {157, 157, 157, 200});  // 200 * 200 / 255
    EXPECT_EQ(good->getData(), premultiplied);
    good->release();
    ASSERT_EQ(cut->getPixelsWide(), 8);
    EXPECT_EQ(cut->getData(), std::vector<uint8_t>(8 * 4 * 4, 0));  // transparent
    bool cutLogged = false;
    for (const std::string& line : logs.lines())
        cutLogged = cutLogged || line.find("cut.png") != std::string::npos;
    EXPECT_TRUE(cutLogged);
}

// Which rectangles of a file's texture are fully opaque, pixel for pixel, on
// either way of decoding: a 130-pixel-wide picture spans three words of the
// mask, with one see-through pixel at the edge of the second.
TEST_F(TextureCacheWorkerDecodeTest, OpaquenessIsKnownPixelByPixelForFileTextures) {
    FileUtils::getInstance()->setWritablePath(tempDir() + "writable/");
    std::filesystem::create_directories(tempDir() + "images");
    FileUtils::getInstance()->setSearchPaths({tempDir() + "images"});
    const int w = 130, h = 3;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
    rgba[(size_t(1) * w + 64) * 4 + 3] = 254;  // row 1, column 64
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), w, h));
    ASSERT_TRUE(image.saveToFile(tempDir() + "images/wall.png"));
    for (bool onWorkers : {false, true}) {
        SCOPED_TRACE(onWorkers ? "on workers" : "on the game thread");
        TextureCache* cache = TextureCache::getInstance();
        cache->removeAllTextures();
        cache->setDecodeOnWorkers(onWorkers);
        Texture2D* t = cache->addImage("wall.png");
        ASSERT_NE(t, nullptr);
        cache->finishDecodes();
        EXPECT_TRUE(cache->isOpaque(t, 0, 0, 64, 3));
        EXPECT_TRUE(cache->isOpaque(t, 65, 0, 65, 3));
        EXPECT_TRUE(cache->isOpaque(t, 0, 0, 130, 1));
        EXPECT_TRUE(cache->isOpaque(t, 0, 2, 130, 1));
        EXPECT_FALSE(cache->isOpaque(t, 0, 0, 130, 3));
        EXPECT_FALSE(cache->isOpaque(t, 64, 1, 1, 1));
        EXPECT_FALSE(cache->isOpaque(t, 10, 0, 120, 2));
        EXPECT_FALSE(cache->isOpaque(t, 0, 0, 131, 1));  // beyond the picture: not known
        // Pixels that do not come from a file are not known either.
        Texture2D* loose = cache->addImage(&image, "loose");
        EXPECT_FALSE(cache->isOpaque(loose, 0, 0, 10, 1));
        cache->removeTexture(t);
        EXPECT_FALSE(cache->isOpaque(t, 0, 0, 1, 1));
    }
}

// A sheet a later screen needs, prepared while another one runs: it decodes on a worker even
// with the cache decoding on the game thread, frames go on without it until it is asked for,
// and then it has the pixels a load on the game thread gives.
TEST_F(TextureCacheWorkerDecodeTest, APreparedSheetDecodesBesideTheFramesUntilItIsLoaded) {
    TextureCache* cache = TextureCache::getInstance();
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ending_gameimage.plist"));
    const std::vector<uint8_t> reference = cache->getTextureForKey("ending_gameimage.png")->getData();
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("ending_gameimage.plist");
    cache->removeTextureForKey("ending_gameimage.png");
    cache->clearLoadRecords();

    ASSERT_FALSE(cache->isDecodeOnWorkers());
    EXPECT_TRUE(SpriteFrameCache::getInstance()->prefetchTextureInBackground("ending_gameimage.plist"));
    ASSERT_EQ(cache->getLoadRecords().size(), 1u);
    EXPECT_TRUE(cache->getLoadRecords()[0].onWorker);
    const Texture2D* texture = cache->getLoadRecords()[0].texture;
    EXPECT_FALSE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("ending_gameimage.plist"));
    // Asked again, it is the same decode.
    EXPECT_TRUE(SpriteFrameCache::getInstance()->prefetchTextureInBackground("ending_gameimage.plist"));
    EXPECT_EQ(cache->getLoadRecords().size(), 1u);

    // Frames hand it over once it is done, whenever that is.
    Director::getInstance()->setRenderer(new NullRenderer());
    Director::getInstance()->runWithScene(Scene::create());
    for (int i = 0; i < 10000 && cache->isDecodePending(texture); ++i) {
        step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(cache->isDecodePending(texture));

    // Loaded later, the sheet reads nothing more and cuts its frames from that texture.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ending_gameimage.plist"));
    EXPECT_EQ(cache->getLoadRecords().size(), 1u);
    Texture2D* loaded = cache->getTextureForKey("ending_gameimage.png");
    EXPECT_EQ(loaded, texture);
    EXPECT_TRUE(loaded->getData() == reference);
}

TEST_F(TextureCacheWorkerDecodeTest, APreparedPictureAskedForIsThereBeforeTheNextDraw) {
    TextureCache* cache = TextureCache::getInstance();
    cache->removeAllTextures();
    ASSERT_TRUE(cache->prefetchImage("title_gameimage.png"));
    EXPECT_TRUE(cache->hasPendingDecodes());
    // Asked for at once (a screen made in the same frame): the frame waits for it.
    Texture2D* texture = cache->addImage("title_gameimage.png");
    ASSERT_NE(texture, nullptr);
    Director::getInstance()->setRenderer(new NullRenderer());
    Director::getInstance()->runWithScene(Scene::create());
    step(1);
    EXPECT_FALSE(cache->isDecodePending(texture));
    EXPECT_TRUE(texture->hasPixelData());
    // A picture it cannot size, or cannot read, is left to the load that asks for it.
    EXPECT_FALSE(cache->prefetchImage("no_such_picture.png"));
    EXPECT_FALSE(cache->prefetchImage("main_gameimage.plist"));
    EXPECT_FALSE(cache->hasPendingDecodes());
}

}  // namespace
}  // namespace ke::test
