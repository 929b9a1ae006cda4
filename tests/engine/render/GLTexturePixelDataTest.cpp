// Which textures give up their CPU copy once the GL has them, and how a
// texture whose copy went comes back after a lost context: from its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/gles/GLRenderer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GLTest.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

// 2 x 1 pixels, straight RGBA: the left one half transparent, so that a copy
// read back must be premultiplied again to match.
std::vector<uint8_t> redAndHalfBlue() {
    return {255, 0, 0, 255, 0, 0, 255, 128};
}
std::vector<uint8_t> greenPair() {
    return {0, 255, 0, 255, 0, 255, 0, 255};
}

class GLTexturePixelDataTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Assets and user data apart, as on a device.
        _assets = tempDir() + "assets/";
        FileUtils* files = FileUtils::getInstance();
        ASSERT_TRUE(files->createDirectory(_assets));
        files->setWritablePath(tempDir() + "save/");
    }

    static bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
        Image image;
        return image.initWithRawData(rgba.data(), w, h) && image.saveToFile(path);
    }

    // The texture 2 x 1 pixels drawn as a large sprite over black, on its own.
    Picture show(Texture2D* texture) {
        texture->setAntiAlias(false);
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255)), -1);
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setScale(60);
        sprite->setPosition(160, 240);
        scene->addChild(sprite);
        Director* director = Director::getInstance();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        return drawFrame();
    }
    // Frame pixels at the middle of the left and right texel (the sprite is
    // 2 x 1 pixels = 1 x 0.5 points at the content scale of 2, times 60).
    static const uint8_t* left(const Picture& p) { return pixelAt(p, Vec2(160 - 15, 240)); }
    static const uint8_t* right(const Picture& p) { return pixelAt(p, Vec2(160 + 15, 240)); }
    static const uint8_t* pixelAt(const Picture& p, const Vec2& points) {
        int x = 0, y = 0;
        pointToPixel(points, x, y);
        return p.at(x, y);
    }

    // What Android does on pause and resume; the renderer goes with the context.
    static void loseContext() {
        Director::getInstance()->setRenderer(nullptr);
        GLRenderer::contextWillBeDestroyed();
        GLRenderer::contextCreated();
        Director::getInstance()->setRenderer(sharedOffscreenGL()->createRenderer());
    }

    std::string _assets;
};

TEST_F(GLTexturePixelDataTest, AnAssetTextureDropsItsCopyOnUploadAndIsReadAgainAfterAContextLoss) {
    const std::string path = _assets + "pair.png";
    ASSERT_TRUE(writePng(path, redAndHalfBlue(), 2, 1));
    RefPtr<Texture2D> texture(TextureCache::getInstance()->addImage(path));
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->isReloadable());
    ASSERT_TRUE(texture->hasPixelData());
    const std::vector<uint8_t> loaded = texture->getData();

    const Picture before = show(texture);
    EXPECT_NE(texture->getBackendId(), 0u);
    EXPECT_FALSE(texture->hasPixelData());
    EXPECT_GT(left(before)[0], 200);
    EXPECT_GT(right(before)[2], 100);

    loseContext();
    // Made again with the new context, from the file: no copy is left.
    EXPECT_NE(texture->getBackendId(), 0u);
    EXPECT_FALSE(texture->hasPixelData());
    const Picture after = show(texture);
    EXPECT_NE(texture->getBackendId(), 0u);
    EXPECT_EQ(countDifferingPixels(before, after, 0), 0u);
    // Uploaded again, the copy read for it goes again.
    EXPECT_FALSE(texture->hasPixelData());

    // A reader that needs the pixels gets them back as they were loaded.
    ASSERT_TRUE(texture->restorePixelData());
    EXPECT_EQ(texture->getData(), loaded);
}

TEST_F(GLTexturePixelDataTest, TexturesNoFileCanGiveAgainKeepTheirCopy) {
    // In memory only.
    RefPtr<Texture2D> raw(new Texture2D());
    raw->release();
    ASSERT_TRUE(raw->initWithRGBA(redAndHalfBlue().data(), 2, 1));
    // Decoded by the caller: the key names no file.
    Image image;
    ASSERT_TRUE(image.initWithRawData(redAndHalfBlue().data(), 2, 1));
    RefPtr<Texture2D> keyed(TextureCache::getInstance()->addImage(&image, _assets + "keyed.png"));
    // A file of the writable folder, which the game rewrites (screenshots).
    const std::string shot = FileUtils::getInstance()->getWritablePath() + "shot.png";
    ASSERT_TRUE(writePng(shot, redAndHalfBlue(), 2, 1));
    RefPtr<Texture2D> saved(TextureCache::getInstance()->addImage(shot));

    for (Texture2D* texture : {raw.get(), keyed.get(), saved.get()}) {
        ASSERT_NE(texture, nullptr);
        SCOPED_TRACE(texture == raw ? "raw" : texture == keyed ? "keyed" : "saved");
        const std::vector<uint8_t> copy = texture->getData();
        show(texture);
        EXPECT_NE(texture->getBackendId(), 0u);
        EXPECT_FALSE(texture->isReloadable());
        EXPECT_TRUE(texture->hasPixelData());
        EXPECT_EQ(texture->getData(), copy);
    }

    // The screenshot's texture keeps showing the pixels it was made of.
    ASSERT_TRUE(writePng(shot, greenPair(), 2, 1));
    loseContext();
    const Picture after = show(saved);
    EXPECT_GT(left(after)[0], 200);
    EXPECT_LT(left(after)[1], 50);
}

TEST_F(GLTexturePixelDataTest, AnAssetThatWentOrChangedSizeIsNotUploadedFromAfterAContextLoss) {
    struct Case {
        const char* name;
        bool remove;  // else rewritten at another size
    };
    for (const Case& c : {Case{"gone", true}, Case{"resized", false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = _assets + c.name + std::string(".png");
        ASSERT_TRUE(writePng(path, redAndHalfBlue(), 2, 1));
        RefPtr<Texture2D> texture(TextureCache::getInstance()->addImage(path));
        ASSERT_TRUE(texture);
        show(texture);
        ASSERT_FALSE(texture->hasPixelData());

        if (c.remove) {
            ASSERT_TRUE(FileUtils::getInstance()->removeFile(path));
        } else {
            // Larger than the texture: uploading it as 2 x 1 would be wrong,
            // reading a 2 x 1 upload from a smaller one out of bounds.
            ASSERT_TRUE(writePng(path, std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4));
        }
        LogCapture logs;
        loseContext();
        show(texture);
        EXPECT_GE(logs.lines().size(), 1u);
        EXPECT_NE(texture->getBackendId(), 0u);
        EXPECT_FALSE(texture->hasPixelData());
        EXPECT_FALSE(texture->restorePixelData());
        EXPECT_EQ(texture->getPixelsWide(), 2);
        EXPECT_EQ(texture->getPixelsHigh(), 1);
        TextureCache::getInstance()->removeTexture(texture);
    }
}

}  // namespace
}  // namespace ke::test
