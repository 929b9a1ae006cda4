#pragma once
// Fixture for the game scene: a normal-mode scene on stage with its tap-to-start screen built.
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/InputLayer.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"
#include "core/VisibleRect.h"
#include "support/GameSheetsTest.h"

namespace gametest {

class GameRunTest : public GameSheetsTest {
protected:
    void SetUp() override {
        GameSheetsTest::SetUp();
        if (HasFatalFailure()) return;
        scene = GameScene::createWithGameMode(GameMode::Normal);
        ASSERT_NE(scene, nullptr);
        ke::Director::getInstance()->runWithScene(scene);
        // Frame 1 puts the scene on stage; in frame 2 its first action builds the tap-to-start screen.
        step(2);
        world = scene->getGameLayer();
        ASSERT_NE(world, nullptr);
        input = scene->getInputLayer();
        ASSERT_NE(input, nullptr);
    }

    // The released tap that starts the run.
    void startRun() { tap(ke::VisibleRect::center()); }
    void press() { touchBegin(0, ke::VisibleRect::center()); }
    void release() { touchEnd(0, ke::VisibleRect::center()); }

    PlayerSprite* rider(int index) const { return world->getPlayers().at(size_t(index - 1)); }
    uint64_t framesDone() const { return ke::Director::getInstance()->getTotalFrames(); }

    // Riders that cannot end the run: the world runs on by itself, for tests of the track,
    // the score and the scenery.
    void removeRiders() {
        for (PlayerSprite* p : world->getPlayers()) {
            p->setDelegate(nullptr);
            p->die(false);
        }
    }

    GameScene* scene = nullptr;
    GameLayer* world = nullptr;
    InputLayer* input = nullptr;
};

}  // namespace gametest
