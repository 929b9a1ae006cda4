#include "Scenes/GameApplication.h"

#include <string>
#include <vector>

#include "Scenes/GameScene.h"
#include "Scenes/TitleLayer.h"
#include "Services/NativeBridge.h"
#include "Services/SoundManager.h"
#include "Utils/DesignResolution.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/StartupTrace.h"
#include "core/Director.h"
#include "core/GLView.h"

namespace {

constexpr const char* kTag = "GameApplication";

// A run counts as in progress from its first tap until it is over; only then
// does leaving the app put it into its paused state.
GameScene* runInProgress() {
    auto* scene = dynamic_cast<GameScene*>(ke::Director::getInstance()->getRunningScene());
    if (scene && scene->getIsGameStart() && !scene->getIsGameOver()) return scene;
    return nullptr;
}

const std::vector<std::string> kSearchPaths = {"particle", "images", "data", "fonts", "sounds"};
// Every one is in the cache before the title scene is built.
const char* const kLaunchSheets[] = {"main_gameimage.plist",  "main_gameimage1.plist",
                                     "main_gameimage2.plist", "main_gameimage3.plist",
                                     "title_gameimage.plist", "help_gameimage.plist"};

}  // namespace

GameApplication::GameApplication() = default;
GameApplication::~GameApplication() = default;

void GameApplication::applicationWillLaunch() {
    ke::FileUtils::getInstance()->setSearchPaths(kSearchPaths);
    if (auto* frames = ke::SpriteFrameCache::getInstance())
        for (const char* sheet : kLaunchSheets) frames->prefetchTexture(sheet);
}

bool GameApplication::applicationDidFinishLaunching() {
    auto* director = ke::Director::getInstance();
    ke::GLView* view = director->getOpenGLView();
    if (!view) {
        view = ke::GLView::createWithFrameSize("Game", kArtFramePixels);
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60);

    const DesignResolution resolution = DesignResolution::forFrame(view->getFrameSize());
    view->setDesignResolutionSize(resolution.design.width, resolution.design.height,
                                  ke::ResolutionPolicy::FIXED_WIDTH);
    director->setContentScaleFactor(resolution.contentScale);

    ke::FileUtils::getInstance()->setSearchPaths(kSearchPaths);

    const ke::Size win = director->getWinSize();
    ke::log("windowSize %f x %f", win.width, win.height);
    setWindowSize(win.width, win.height);

    if (auto* audio = ke::AudioEngine::getInstance()) {
        ke::StartupTrace::Scope step("sound_preload");
        for (const char* music : {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3"})
            audio->preloadBackgroundMusic(music);
        for (const char* effect : {"SE_Enter.mp3", "SE_Fall.mp3", "SE_Jump2.mp3", "SE_Land2.mp3"})
            audio->preloadEffect(effect);
    }

    if (auto* frames = ke::SpriteFrameCache::getInstance()) {
        ke::StartupTrace::Scope step("sheets");
        // Every screen is cut from these: without one the title cannot start a run, and would
        // try again every few seconds for as long as it is left on.
        for (const char* sheet : kLaunchSheets) {
            if (!frames->addSpriteFramesWithFile(sheet)) {
                ke::logTagged(ke::LogPriority::Error, kTag,
                              "sprite sheet %s did not load; the game cannot start", sheet);
                return false;
            }
        }
    }

    const double titleStart = ke::StartupTrace::nowMs();
    director->runWithScene(TitleLayer::scene());
    ke::StartupTrace::record("title_build", titleStart, ke::StartupTrace::nowMs());
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    if (GameScene* scene = runInProgress()) scene->pauseGame(false);
    auto* director = ke::Director::getInstance();
    director->pause();
    director->stopAnimation();
    SoundManager::getInstance()->pauseAll();
}

void GameApplication::applicationWillEnterForeground() {
    auto* director = ke::Director::getInstance();
    if (GameScene* scene = runInProgress()) {
        // The run waits for the player on its pause overlay; sound stays paused.
        // A host may come back without having said it left: without its
        // overlay the run would stand still with no way out, so it pauses
        // the way leaving the app would have.
        if (!scene->getChildByTag(GameScene::kTagPauseLayer)) {
            scene->pauseGame(false);
            SoundManager::getInstance()->pauseAll();
        }
        director->pause();
    } else {
        director->resume();
        SoundManager::getInstance()->resumeAll();
    }
    director->startAnimation();
}
