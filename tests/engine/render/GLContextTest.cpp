// A lost GL context (Android drops it when the app pauses): textures and
// programs forget their GL names and are made again in the next context.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/GLProgram.h"
#include "render/RenderTarget.h"
#include "render/RenderTexture.h"
#include "render/gles/GLRenderer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GLTest.h"
#include "support/PhoneEGL.h"

namespace ke::test {
namespace {

class GLContextTest : public GLTest {};

TEST_F(GLContextTest, AfterALostContextTexturesAndProgramsAreMadeAgain) {
    FileUtils::getInstance()->addSearchPath(std::string(KE_SOURCE_DIR) + "/tests/data/render", true);
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    RefPtr<Texture2D> texture(new Texture2D());
    texture->release();  // the RefPtr's reference is the one left
    ASSERT_TRUE(texture->initWithRGBA(rgba, 2, 1));
    texture->setAntiAlias(false);
    RefPtr<GLProgram> grey = GLProgram::createWithFilenames("grey_test.vsh", "grey_test.fsh");
    ASSERT_TRUE(grey);

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255)), -1);
    Sprite* plain = Sprite::createWithTexture(texture);
    plain->setScale(40);
    plain->setPosition(100, 100);
    scene->addChild(plain);
    Sprite* greyed = Sprite::createWithTexture(texture);
    greyed->setScale(40);
    greyed->setPosition(200, 100);
    greyed->setGLProgram(grey);
    scene->addChild(greyed);
    Director::getInstance()->runWithScene(scene);
    Picture before = drawFrame();
    ASSERT_NE(texture->getBackendId(), 0u);
    ASSERT_TRUE(grey->isBuilt());
    RefPtr<RenderTexture> target = RenderTexture::create(8, 8);
    ASSERT_TRUE(target);

    // The renderer goes with its context; a new one comes with the next.
    Director::getInstance()->setRenderer(nullptr);
    GLRenderer::contextWillBeDestroyed();
    EXPECT_EQ(texture->getBackendId(), 0u);
    EXPECT_FALSE(grey->isBuilt());
    GLRenderer::contextCreated();
    GLRenderer* renderer = sharedOffscreenGL()->createRenderer();
    ASSERT_NE(renderer, nullptr);
    Director::getInstance()->setRenderer(renderer);

    Picture after = drawFrame();
    EXPECT_NE(texture->getBackendId(), 0u);
    EXPECT_TRUE(grey->isBuilt());
    EXPECT_EQ(countDifferingPixels(before, after, 0), 0u);
    // A target of the old context is made again in the new one.
    EXPECT_TRUE(target->getRenderTarget()->clear(Color4F(1, 1, 1, 1)));
}

// A render target's pixels live only in the context. Read back when the app
// goes to the background, they come back in the next context; a context lost
// without that warning gives the target back transparent, as a new one.
TEST(GLRenderTargetContextTest, KeptPixelsComeBackInANewContextElseTheTargetIsTransparent) {
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        resetProcessState();
        std::unique_ptr<PhoneEGL> phone = PhoneEGL::create(64, 64);
        ASSERT_NE(phone, nullptr);
        GLRenderer::contextCreated();
        Director::getInstance()->setRenderer(GLRenderer::create());
        RefPtr<RenderTexture> target = RenderTexture::create(8, 4);
        ASSERT_TRUE(target);
        target->clear(0.8f, 0.2f, 0.4f, 1.0f);
        Image* before = target->newImage();
        ASSERT_NE(before, nullptr);
        if (kept) GLRenderer::keepRenderTargetPixels();

        phone->destroyContext();
        ASSERT_TRUE(phone->makeContext());
        GLRenderer::contextWillBeDestroyed();
        GLRenderer::contextCreated();
        Image* after = target->newImage();
        ASSERT_NE(after, nullptr);
        const uint8_t* b = before->getData();
        const uint8_t* a = after->getData();
        EXPECT_EQ(before->getWidth(), after->getWidth());
        if (kept) {
            EXPECT_TRUE(std::equal(b, b + size_t(before->getWidth()) * before->getHeight() * 4, a));
        } else {
            EXPECT_EQ(a[3], 0);
        }
        // A kept copy is memory for nothing once the GL holds the pixels again.
        EXPECT_FALSE(target->getRenderTarget()->getTexture()->hasPixelData());
        EXPECT_EQ(PhoneEGL::drainGLErrors(), 0u);
        before->release();
        after->release();
        target = nullptr;
        resetProcessState();
    }
}

}  // namespace
}  // namespace ke::test
