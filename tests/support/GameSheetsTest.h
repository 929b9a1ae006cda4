#pragma once
// Fixture for the game's sprites and scenes: the engine fixture on the game's view plus the six
// sprite sheets the game loads at start-up.
#include <string>

#include "Services/SoundManager.h"
#include "Sprites/ObjectManager.h"
#include "Utils/GameViewHelper.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "core/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GameView.h"
#include "support/TestSupport.h"

namespace gametest {

inline const char* const kGameSheets[] = {
    "main_gameimage.plist",  "main_gameimage1.plist", "main_gameimage2.plist",
    "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist",
};

class GameSheetsTest : public ke::test::EngineTest {
protected:
    GameSheetsTest() : EngineTest(gameView()) {}
    void SetUp() override {
        ke::test::EngineTest::SetUp();
        for (const char* sheet : kGameSheets) {
            ASSERT_TRUE(ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) << sheet;
        }
    }

    static ke::SpriteFrame* frame(const std::string& name) {
        return ke::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }
    // Unscaled, unrotated size of a frame's picture, points.
    static ke::Size frameSize(const std::string& name) {
        ke::SpriteFrame* f = frame(name);
        return f ? f->getOriginalSize() : ke::Size();
    }
    // Whether the sprite shows the named frame (by texture rectangle, so frames kept by
    // animations made under an earlier test's cache still compare equal).
    static bool shows(const ke::Sprite* sprite, const std::string& name) {
        ke::SpriteFrame* f = frame(name);
        return sprite && f && sprite->getTextureRect() == f->getRect();
    }

    // A running scene to hold nodes whose actions and timers must run. The first call steps a
    // frame (which drains the autorelease pool): make it before creating the nodes.
    ke::Scene* stage() {
        if (!_stage) {
            _stage = ke::Scene::create();
            ke::Director::getInstance()->runWithScene(_stage);
            step(1);
        }
        return _stage;
    }

private:
    ke::Scene* _stage = nullptr;
};

}  // namespace gametest
