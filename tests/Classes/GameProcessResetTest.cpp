// The game's process-wide helpers join the engine's process reset: after it,
// each answers as in a process that has just started.
#include <gtest/gtest.h>

#include "Services/SoundManager.h"
#include "Sprites/ObjectManager.h"
#include "Utils/GameViewHelper.h"
#include "actions/Animation.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/GLView.h"
#include "storage/UserDefault.h"
#include "support/GameSheetsTest.h"

namespace {

class GameProcessResetTest : public gametest::GameSheetsTest {};

TEST_F(GameProcessResetTest, TheSoundSwitchesAreReadAgain) {
    ASSERT_TRUE(SoundManager::getInstance()->isSoundEnable());
    // Written behind the manager's back: it reads the store at creation only.
    ke::UserDefault::getInstance()->setBoolForKey("sound_state", true);
    ke::UserDefault::getInstance()->flush();
    ASSERT_TRUE(SoundManager::getInstance()->isSoundEnable());
    restartFixture();  // the same files, a new process
    EXPECT_FALSE(SoundManager::getInstance()->isSoundEnable());
}

TEST_F(GameProcessResetTest, TheScreenCachesAreComputedAgain) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    view->setFrameSize(640, 1136);
    view->setDesignResolutionSize(320, 480, ke::ResolutionPolicy::FIXED_WIDTH);
    GameViewHelper::resetCachesForTests();
    ASSERT_NEAR(GameViewHelper::getBGScaleRate().y, 568.0f / 480, 1e-4);
    restartFixture();  // back on the fixture's 640 x 960
    EXPECT_EQ(GameViewHelper::getBGScaleRate(), ke::Vec2(1, 1));
    EXPECT_NEAR(GameViewHelper::getNativeScreenScale().y, 480.0f / 960, 1e-6);
}

TEST_F(GameProcessResetTest, TheCatalogueIsReadAgainWithTheFramesOfItsTime) {
    // Whether an animation's first frame draws from a texture the cache holds now.
    auto fresh = [] {
        ke::Animation* run = ObjectManager::sharedManager()->animationByName("run", "player1");
        if (!run || run->getFrames().empty()) return false;
        ke::Texture2D* texture = run->getFrames().at(0)->getTexture();
        return texture && ke::TextureCache::getInstance()->getTextureForKey(texture->getPath()) == texture;
    };
    ASSERT_TRUE(fresh());
    restartFixture();  // new sheets, new textures
    EXPECT_TRUE(fresh());
}

}  // namespace
