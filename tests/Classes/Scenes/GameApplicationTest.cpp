// The application object: what the launch sets up, and what going to the
// background and coming back do to the title, a run and the result screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "Services/SoundManager.h"
#include "Sprites/RailSprite.h"
#include "Utils/GameViewHelper.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TextureCache.h"
#include "audio/RecordingAudioEngine.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/VisibleRect.h"
#include "platform/RecordingHostCall.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "storage/UserDefault.h"
#include "support/GameView.h"
#include "support/TestSupport.h"

namespace {

using ke::test::LogCapture;

class GameApplicationTest : public ke::test::EngineTest {
protected:
    GameApplicationTest() : EngineTest(gametest::gameView()) {}

    // A fresh view of that frame, then the launch and its first frame.
    void launchOn(const ke::Size& frame) {
        ke::Director::getInstance()->setOpenGLView(ke::GLView::createWithFrameSize("test", frame));
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        step(1);
    }

    // From the title to the tap-to-start screen of a new run (as the start
    // button does, without its fade).
    GameScene* openRun() {
        GameScene* scene = GameScene::sceneWithGameMode(GameMode::Normal);
        ke::Director::getInstance()->replaceScene(scene);
        step(2);
        return scene;
    }

    void startRun(GameScene* scene) {
        ASSERT_NE(scene->getChildByTag(GameScene::kTagTapToStart), nullptr);
        tap(ke::VisibleRect::center());
        ASSERT_TRUE(scene->getIsGameStart());
        step(10);
    }

    static size_t overlays(ke::Scene* scene) {
        size_t n = 0;
        for (ke::Node* child : scene->getChildren()) n += child->getTag() == GameScene::kTagPauseLayer;
        return n;
    }

    // A rail's place: the world has moved when it has.
    static ke::Vec2 firstRail(GameScene* scene) {
        return scene->getGameLayer()->getRails().at(0)->getPosition();
    }

    bool musicPlaying() const {
        return audio()->getMusicState() == ke::RecordingAudioEngine::MusicState::Playing;
    }

    GameApplication app;
};

// ---- launch ------------------------------------------------------------------------------------

TEST_F(GameApplicationTest, LaunchSetsTheDesignResolutionFromTheFrame) {
    struct Case {
        ke::Size frame;
        ke::Size win;  // points
    };
    const Case cases[] = {
        {{640, 960}, {320, 480}},
        {{640, 1136}, {320, 568}},
        {{750, 1334}, {320, 569.17334f}},
        {{768, 1024}, {320, 426.66667f}},
        {{1080, 1920}, {320, 568.88892f}},
        // Landscape and square frames take the 480-point-wide design.
        {{960, 640}, {480, 320}},
        {{800, 800}, {480, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        restartFixture();
        launchOn(c.frame);
        ke::Director* director = ke::Director::getInstance();
        ke::GLView* view = director->getOpenGLView();
        const bool portrait = c.frame.width < c.frame.height;
        EXPECT_EQ(view->getResolutionPolicy(), ke::ResolutionPolicy::FIXED_WIDTH);
        EXPECT_FLOAT_EQ(director->getWinSize().width, portrait ? 320.0f : 480.0f);
        EXPECT_NEAR(director->getWinSize().height, c.win.height, 0.01f);
        // 960 / 480 in portrait, 640 / 320 otherwise: two picture pixels a point.
        EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 2.0f);
    }
}

// A square frame is lying, whatever its size: the window is exactly
// 480 x 480 points, the title lays itself out lying, and the host is told
// exactly that. Portrait frames of common phones report the nearest float to
// 320 x (320 x height / width).
TEST_F(GameApplicationTest, SquareFramesAreLyingAndEveryReportedWindowIsExact) {
    const ke::Size frames[] = {{808, 808},   {1000, 1000}, {1008, 1008}, {1128, 1128}, {1003, 1003},
                               {640, 960},   {720, 1280},  {750, 1334},  {768, 1024},  {1080, 1920},
                               {1080, 2340}, {1170, 2532}, {1440, 3040}};
    for (const ke::Size& frame : frames) {
        SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height);
        restartFixture();
        launchOn(frame);
        const bool square = frame.width == frame.height;
        const double width = square ? 480 : 320;
        const float height = float(width * double(frame.height) / double(frame.width));
        const ke::Size win = ke::Director::getInstance()->getWinSize();
        EXPECT_EQ(win.width, float(width));
        EXPECT_EQ(win.height, height);
        EXPECT_EQ(GameViewHelper::isOrientationPortrait(), !square);
        std::vector<float> reported;
        for (const auto& call : host()->getCalls())
            if (call.method == "setWindowSize")
                for (const auto& arg : call.args) reported.push_back(arg.f);
        EXPECT_EQ(reported, (std::vector<float>{float(width), height}));
    }
}

TEST_F(GameApplicationTest, LaunchConfiguresTheEngineAndShowsTheTitle) {
    ke::Director* director = ke::Director::getInstance();
    director->setOpenGLView(nullptr);
    director->setDisplayStats(true);
    director->setAnimationInterval(1.0f / 30);
    LogCapture log;

    ASSERT_TRUE(app.applicationDidFinishLaunching());
    step(1);

    // No view yet: one named "Game" of the default frame.
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getViewName(), "Game");
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);

    const std::vector<std::string> paths = ke::FileUtils::getInstance()->getSearchPaths();
    ASSERT_EQ(paths.size(), 5u);
    const char* const expected[] = {"particle", "images", "data", "fonts", "sounds"};
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_NE(paths[i].find(expected[i]), std::string::npos) << paths[i];

    EXPECT_EQ(log.count("windowSize 320.000000 x 480.000000"), 1u);
    const ke::RecordingHostCall::Call* size = host()->lastCall("setWindowSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->signature, "(FF)V");
    ASSERT_EQ(size->args.size(), 2u);
    EXPECT_FLOAT_EQ(size->args[0].f, 320.0f);
    EXPECT_FLOAT_EQ(size->args[1].f, 480.0f);

    // Preloads straight through the audio engine, music first, in order.
    std::vector<std::string> preloads;
    for (const auto& call : audio()->getCalls())
        if (call.op == "preloadBackgroundMusic" || call.op == "preloadEffect") preloads.push_back(call.file);
    const std::vector<std::string> wanted = {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3",
                                             "SE_Enter.mp3",   "SE_Fall.mp3",    "SE_Jump2.mp3",
                                             "SE_Land2.mp3"};
    ASSERT_GE(preloads.size(), wanted.size());
    EXPECT_EQ(std::vector<std::string>(preloads.begin(), preloads.begin() + long(wanted.size())), wanted);

    for (const char* sheet : {"main_gameimage.plist", "main_gameimage1.plist", "main_gameimage2.plist",
                              "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist"})
        EXPECT_TRUE(ke::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(sheet)) << sheet;
    // A frame of each kind of sheet is found by name alone.
    for (const char* frame : {"main_frame_distance.png", "title_btn_start.png", "help_help.png"})
        EXPECT_NE(ke::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame), nullptr) << frame;

    // The title is the first scene, without a transition.
    EXPECT_NE(dynamic_cast<TitleLayer*>(director->getRunningScene()), nullptr);
}

TEST_F(GameApplicationTest, TheSheetsStartBeforeTheViewAndLoadOnceWithTheirFrames) {
    ke::Director::getInstance()->setOpenGLView(nullptr);
    ke::TextureCache* textures = ke::TextureCache::getInstance();
    textures->clearLoadRecords();
    textures->setDecodeOnWorkers(true);
    app.applicationWillLaunch();

    // Before any view: the six sheet textures are loading on workers, none of their frames is in.
    const char* const sheets[] = {"main_gameimage.plist",  "main_gameimage1.plist", "main_gameimage2.plist",
                                  "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist"};
    EXPECT_EQ(ke::Director::getInstance()->getOpenGLView(), nullptr);
    ASSERT_EQ(textures->getLoadRecords().size(), 6u);
    std::vector<const ke::Texture2D*> early;
    std::vector<std::string> paths;
    for (size_t i = 0; i < 6; ++i) {
        const auto& r = textures->getLoadRecords()[i];
        EXPECT_TRUE(r.onWorker) << r.path;
        std::string png = sheets[i];
        png.replace(png.size() - 6, 6, ".png");
        EXPECT_NE(r.path.find(png), std::string::npos) << r.path;
        early.push_back(r.texture);
        paths.push_back(r.path);
    }
    EXPECT_TRUE(textures->hasPendingDecodes());
    for (const char* sheet : sheets)
        EXPECT_FALSE(ke::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(sheet)) << sheet;

    launchOn(ke::Size(640, 960));
    // The launch found them in the cache: not one read again, each sheet's frames on its texture.
    for (size_t i = 0; i < 6; ++i) {
        size_t loads = 0;
        for (const auto& r : textures->getLoadRecords()) loads += r.path == paths[i];
        EXPECT_EQ(loads, 1u) << sheets[i];
        EXPECT_TRUE(ke::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(sheets[i]))
            << sheets[i];
    }
    const ke::SpriteFrame* start =
        ke::SpriteFrameCache::getInstance()->getSpriteFrameByName("title_btn_start.png");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->getTexture(), early[4]);
    EXPECT_FALSE(textures->hasPendingDecodes());
    EXPECT_NE(dynamic_cast<TitleLayer*>(ke::Director::getInstance()->getRunningScene()), nullptr);
    textures->setDecodeOnWorkers(false);
}

// ---- background and foreground ----------------------------------------------------------------

// The store's writer, held at its rename for half a second: a hook that does
// not wait for it is back long before (at any machine speed, a hook that
// waits is back only after it).
struct HeldRenames {
    static std::atomic<bool>& renamed() {
        static std::atomic<bool> r{false};
        return r;
    }
    static int rename(const char* from, const char* to) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int result = ::rename(from, to);
        renamed() = true;
        return result;
    }
};

// The process may be killed once it is in the background: going there waits
// until every change the game handed to the store is on the disk.
TEST_F(GameApplicationTest, GoingToTheBackgroundWaitsForTheSavesHandedOver) {
    launchOn({640, 960});
    ke::UserDefault::getInstance()->flush();
    HeldRenames::renamed() = false;
    ke::UserDefault::FileCalls calls = ke::UserDefault::systemFileCalls();
    calls.rename = HeldRenames::rename;
    ke::UserDefault::setFileCalls(&calls);
    GameScene::setBestPoint(GameMode::Normal, 1, 777);  // handed over at once
    app.applicationDidEnterBackground();
    EXPECT_TRUE(HeldRenames::renamed()) << "in the background before the save was on disk";
    ke::UserDefault::getInstance()->flush();
    ke::UserDefault::setFileCalls(nullptr);
    app.applicationWillEnterForeground();
}

TEST_F(GameApplicationTest, TapToStartPromptIsNotPausedAndResumesAtOnce) {
    launchOn({640, 960});
    GameScene* scene = openRun();
    ASSERT_NE(scene->getChildByTag(GameScene::kTagTapToStart), nullptr);
    ASSERT_TRUE(musicPlaying());
    ke::Director* director = ke::Director::getInstance();

    app.applicationDidEnterBackground();
    EXPECT_EQ(overlays(scene), 0u);
    EXPECT_TRUE(director->isPaused());
    EXPECT_FALSE(director->isAnimating());
    EXPECT_TRUE(audio()->isMusicPaused());

    app.applicationWillEnterForeground();
    EXPECT_FALSE(director->isPaused());
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(musicPlaying());
    // The prompt still starts the run.
    step(2);
    startRun(scene);
    EXPECT_EQ(overlays(scene), 0u);
}

TEST_F(GameApplicationTest, RunThatHasEndedOpensNoOverlay) {
    launchOn({640, 960});
    GameScene* scene = openRun();
    startRun(scene);
    // Nobody jumps: the front rider runs into the first gap.
    for (int i = 0; i < 600 && !scene->getIsGameOver(); ++i) step(1);
    ASSERT_TRUE(scene->getIsGameOver());
    ASSERT_EQ(ke::Director::getInstance()->getRunningScene(), scene) << "the result came too soon";

    app.applicationDidEnterBackground();
    EXPECT_EQ(overlays(scene), 0u);
    app.applicationWillEnterForeground();
    EXPECT_FALSE(ke::Director::getInstance()->isPaused());
    EXPECT_EQ(overlays(scene), 0u);
    // The run goes on to its result: 2 s, then a 0.3 s fade.
    stepSeconds(2.5f);
    ke::Scene* now = ke::Director::getInstance()->getRunningScene();
    EXPECT_NE(dynamic_cast<ClearLayer*>(now->getChildByTag(1)), nullptr);
}

TEST_F(GameApplicationTest, RunInBackgroundComesBackPausedSilentAndFrozenWithOneOverlay) {
    launchOn({640, 960});
    GameScene* scene = openRun();
    startRun(scene);
    ke::Director* director = ke::Director::getInstance();
    ASSERT_TRUE(musicPlaying());

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        app.applicationDidEnterBackground();
        EXPECT_EQ(overlays(scene), 1u);
        EXPECT_TRUE(director->isPaused());
        EXPECT_FALSE(director->isAnimating());
        EXPECT_TRUE(audio()->isMusicPaused());
        EXPECT_TRUE(audio()->getPlayingEffects().empty());

        app.applicationWillEnterForeground();
        // The run waits on its overlay: drawn, but frozen and silent.
        EXPECT_TRUE(director->isAnimating());
        EXPECT_TRUE(director->isPaused());
        EXPECT_TRUE(audio()->isMusicPaused());
        EXPECT_EQ(overlays(scene), 1u);
        const ke::Vec2 rail = firstRail(scene);
        const float distance = scene->getGameLayer()->getDistance();
        step(30);
        EXPECT_EQ(firstRail(scene), rail);
        EXPECT_EQ(scene->getGameLayer()->getDistance(), distance);
        EXPECT_TRUE(scene->getIsGameStart());
        EXPECT_FALSE(scene->getIsGameOver());
    }
}

// A host may send "foreground" with no "background" before it. During a run
// that must still end in a state the player can leave: the paused run with
// its one overlay, silent, from which back-to-game carries on.
TEST_F(GameApplicationTest, AnUnpairedForegroundDuringARunShowsThePausedRunWithItsOverlay) {
    launchOn({640, 960});
    GameScene* scene = openRun();
    startRun(scene);
    ke::Director* director = ke::Director::getInstance();
    for (int repeat = 1; repeat <= 2; ++repeat) {
        SCOPED_TRACE(testing::Message() << "foreground " << repeat);
        app.applicationWillEnterForeground();
        EXPECT_TRUE(director->isPaused());
        EXPECT_TRUE(director->isAnimating());
        EXPECT_EQ(overlays(scene), 1u);
        EXPECT_TRUE(audio()->isMusicPaused());
        step(5);
    }
    auto* overlay = dynamic_cast<PauseLayer*>(scene->getChildByTag(GameScene::kTagPauseLayer));
    ASSERT_NE(overlay, nullptr);
    auto* menu = dynamic_cast<ke::Menu*>(overlay->getChildByTag(PauseLayer::kTagMainMenu));
    ASSERT_NE(menu, nullptr);
    auto* backToGame = menu->getChildByTag(PauseLayer::kTagItemBackToGame);
    ASSERT_NE(backToGame, nullptr);
    const ke::Rect box = backToGame->getBoundingBox();
    tap(menu->convertToWorldSpace(ke::Vec2(box.getMidX(), box.getMidY())));
    EXPECT_EQ(overlays(scene), 0u);
    EXPECT_FALSE(director->isPaused());
    const float distance = scene->getGameLayer()->getDistance();
    step(3);
    EXPECT_GT(scene->getGameLayer()->getDistance(), distance);
}

// Coming back decides afresh: a run in progress is paused again on return even
// when its loop was set going while the app was away (a resume from the host
// or an in-call), and the world stays frozen under its overlay.
TEST_F(GameApplicationTest, ComingBackMidRunPausesTheLoopAgainWhateverRanMeanwhile) {
    launchOn({640, 960});
    GameScene* scene = openRun();
    startRun(scene);
    ke::Director* director = ke::Director::getInstance();
    app.applicationDidEnterBackground();
    director->resume();
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(overlays(scene), 1u);
    const float distance = scene->getGameLayer()->getDistance();
    step(10);
    EXPECT_EQ(scene->getGameLayer()->getDistance(), distance);
}

// Random orders of the host's lifecycle calls and the player's pause and
// back-to-game: whenever the game loop stands still during a run, the run's
// overlay is there to leave it by.
TEST_F(GameApplicationTest, NoOrderOfLifecycleCallsFreezesARunWithoutItsOverlay) {
    launchOn({640, 960});
    ke::Director* director = ke::Director::getInstance();
    std::mt19937 rng(9);
    for (int sequence = 0; sequence < 60; ++sequence) {
        SCOPED_TRACE(testing::Message() << "sequence " << sequence);
        GameScene* scene = openRun();
        startRun(scene);
        bool background = false;
        for (int event = 0; event < 10 && !scene->getIsGameOver(); ++event) {
            switch (rng() % 4) {
                case 0:
                    app.applicationDidEnterBackground();
                    background = true;
                    break;
                case 1:
                    app.applicationWillEnterForeground();
                    background = false;
                    break;
                case 2:
                    if (!background && scene->getPauseMenu()->isEnabled()) scene->pauseTouched(nullptr);
                    break;
                case 3:
                    if (!background && overlays(scene) == 1) {
                        auto* overlay =
                            dynamic_cast<PauseLayer*>(scene->getChildByTag(GameScene::kTagPauseLayer));
                        overlay->restartTouched(nullptr);
                    }
                    break;
            }
            if (background) continue;
            step(2);
            if (scene->getIsGameStart() && !scene->getIsGameOver() && director->isPaused()) {
                ASSERT_EQ(overlays(scene), 1u) << "event " << event;
            }
        }
        if (background) app.applicationWillEnterForeground();
        director->resume();  // as leaving the run for the title does
    }
}

// Title and result: the music comes back with the app only when it is on.
struct MenuMusicCase {
    bool resultScreen;
    bool musicOn;
};
void PrintTo(const MenuMusicCase& c, std::ostream* os) {
    *os << (c.resultScreen ? "result" : "title") << ", music " << (c.musicOn ? "on" : "off");
}

class GameApplicationMenuMusicTest : public GameApplicationTest,
                                     public testing::WithParamInterface<MenuMusicCase> {};

TEST_P(GameApplicationMenuMusicTest, ResumesOnlyWhenEnabled) {
    const MenuMusicCase c = GetParam();
    launchOn({640, 960});
    if (c.resultScreen) {
        ke::Director::getInstance()->replaceScene(ClearLayer::sceneWithResult(GameMode::Normal, 42));
        step(2);
    }
    step(10);
    ASSERT_TRUE(musicPlaying());
    if (!c.musicOn) SoundManager::getInstance()->setBackgroundMusicEnable(false);

    app.applicationDidEnterBackground();
    EXPECT_FALSE(musicPlaying());
    app.applicationWillEnterForeground();
    EXPECT_EQ(musicPlaying(), c.musicOn);
    EXPECT_FALSE(ke::Director::getInstance()->isPaused());
    EXPECT_TRUE(ke::Director::getInstance()->isAnimating());
}

INSTANTIATE_TEST_SUITE_P(TitleAndResult, GameApplicationMenuMusicTest,
                         testing::Values(MenuMusicCase{false, true}, MenuMusicCase{false, false},
                                         MenuMusicCase{true, true}, MenuMusicCase{true, false}),
                         [](const testing::TestParamInfo<MenuMusicCase>& info) {
                             return std::string(info.param.resultScreen ? "Result" : "Title") +
                                    (info.param.musicOn ? "MusicOn" : "MusicOff");
                         });

}  // namespace
