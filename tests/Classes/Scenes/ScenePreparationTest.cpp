// The screens a run leads to load their sheets before the frame that shows them: the result's
// sheet and fonts decode on workers while the run's end plays out, the pause overlay's with the
// tap-to-start screen, the title's while the overlay shows; a way to the title that is not
// taken drops what was prepared for it.
#include <chrono>
#include <string>
#include <thread>

#include "Scenes/ClearLayer.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/ScenePreparation.h"
#include "Scenes/TitleLayer.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/Transition.h"
#include "support/GameRunTest.h"

namespace {

using gametest::GameRunTest;

class ScenePreparationTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        // As after the launch's title has gone: its sheet with it.
        ke::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(ScenePreparation::kTitleSheet);
        ke::TextureCache::getInstance()->removeTextureForKey(ScenePreparation::kTitleSheetTexture);
        ke::TextureCache::getInstance()->clearLoadRecords();
    }
    // Loads of files whose path ends in `name`: how many, and how many decoded on a worker.
    static std::pair<int, int> loads(const std::string& name) {
        std::pair<int, int> n{0, 0};
        for (const auto& r : ke::TextureCache::getInstance()->getLoadRecords()) {
            if (r.path.size() < name.size() || r.path.compare(r.path.size() - name.size(), name.size(), name))
                continue;
            ++n.first;
            n.second += r.onWorker;
        }
        return n;
    }
    static bool cached(const char* file) {
        return ke::TextureCache::getInstance()->getTextureForKey(file) != nullptr;
    }
    static ke::Scene* running() { return ke::Director::getInstance()->getRunningScene(); }
};

TEST_F(ScenePreparationTest, TheResultsPicturesDecodeOnWorkersDuringTheTwoSecondsAfterARun) {
    startRun();
    step(10);
    world->gameEnd();
    step(10);
    const char* const pictures[] = {ScenePreparation::kResultSheetTexture, "ending_font_score-export.png",
                                    "ending_font_best-export.png"};
    for (const char* picture : pictures) EXPECT_EQ(loads(picture), std::make_pair(1, 1)) << picture;

    // Once the sheet's picture is there its frames come too, still in the run's end.
    ke::TextureCache* textures = ke::TextureCache::getInstance();
    for (int i = 0; i < 10000 && textures->isDecodeRunning(ScenePreparation::kResultSheetTexture); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    step(10);
    EXPECT_TRUE(
        ke::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(ScenePreparation::kResultSheet));
    EXPECT_EQ(dynamic_cast<GameScene*>(running()), scene);

    step(100 + 19);
    ASSERT_NE(dynamic_cast<ClearLayer*>(running()->getChildByTag(1)), nullptr);
    // The result screen found them: nothing was read or decoded again on the game thread.
    for (const char* picture : pictures) EXPECT_EQ(loads(picture), std::make_pair(1, 1)) << picture;
    ke::Texture2D* sheet =
        ke::TextureCache::getInstance()->getTextureForKey(ScenePreparation::kResultSheetTexture);
    ASSERT_NE(sheet, nullptr);
    step(1);
    EXPECT_TRUE(sheet->hasPixelData());
}

TEST_F(ScenePreparationTest, ThePauseOverlayAndTheTitleItOffersComeDecodedOnWorkers) {
    // The overlay's sheet was prepared with the tap-to-start screen, before the records began.
    startRun();
    EXPECT_TRUE(cached("main_gameimage_loading.png"));
    step(5);

    // Paused and resumed: the title prepared meanwhile is dropped again.
    scene->pauseTouched(nullptr);
    EXPECT_EQ(loads(ScenePreparation::kTitleSheetTexture), std::make_pair(1, 1));
    step(10);
    scene->restartTouched();
    EXPECT_FALSE(cached(ScenePreparation::kTitleSheetTexture));

    scene->pauseTouched(nullptr);
    step(10);
    scene->titleTouched();
    step(49);
    ASSERT_NE(dynamic_cast<TitleLayer*>(running()), nullptr);
    // Twice prepared, never loaded on the game thread; the overlay's sheet not read again.
    EXPECT_EQ(loads(ScenePreparation::kTitleSheetTexture), std::make_pair(2, 2));
    EXPECT_EQ(loads("main_gameimage_loading.png"), std::make_pair(0, 0));
    EXPECT_TRUE(ke::TextureCache::getInstance()
                    ->getTextureForKey(ScenePreparation::kTitleSheetTexture)
                    ->hasPixelData());
}

}  // namespace
