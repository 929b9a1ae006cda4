#include "Scenes/GameApplication.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/TitleLayer.h"
#include "Services/NativeBridge.h"
#include "Services/RunProofRecorder.h"
#include "Services/SoundManager.h"
#include "Utils/DesignResolution.h"
#include "Utils/GameViewHelper.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/StartupTrace.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/Transition.h"
#include "core/VisibleRect.h"
#include "scene/Scene.h"

namespace {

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

void installDesignResolution(ke::GLView* view) {
    const DesignResolution resolution = DesignResolution::forFrame(view->getFrameSize());
    view->setDesignResolutionSize(resolution.design.width, resolution.design.height,
                                  ke::ResolutionPolicy::FIXED_WIDTH);
    ke::Director::getInstance()->setContentScaleFactor(resolution.contentScale);
}

void reportWindowSize() {
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    ke::log("windowSize %f x %f", win.width, win.height);
    setWindowSize(win.width, win.height);
}

// The scene as it was laid out (its content size is the window it was built
// for), scaled to fit the visible rectangle and centred in it.
void fitWhole(ke::Scene* scene) {
    const ke::Size built = scene->getContentSize();
    const ke::Rect visible = ke::VisibleRect::getVisibleRect();
    if (built.width <= 0 || built.height <= 0) return;
    scene->setScale(std::min(visible.size.width / built.width, visible.size.height / built.height));
    const ke::Rect box = scene->getBoundingBox();
    scene->setPosition(scene->getPosition() +
                       ke::Vec2(visible.getMidX() - box.getMidX(), visible.getMidY() - box.getMidY()));
}

void showWhole(ke::Scene* running) {
    ke::Director* director = ke::Director::getInstance();
    ke::Scene* again = nullptr;
    if (dynamic_cast<TitleLayer*>(running)) {
        again = TitleLayer::scene();
    } else if (auto* game = dynamic_cast<GameScene*>(running)) {
        if (!game->getIsGameStart()) again = GameScene::sceneWithGameMode(game->getGameMode());
    } else if (auto* result = dynamic_cast<ClearLayer*>(running->getChildByTag(1))) {
        again = ClearLayer::sceneShownAgain(result->getGameMode(), result->getScorePoint());
    }
    if (again) {
        director->replaceScene(again);
    } else {
        fitWhole(running);
    }
}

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

    installDesignResolution(view);
    ke::FileUtils::getInstance()->setSearchPaths(kSearchPaths);
    reportWindowSize();

    if (auto* audio = ke::AudioEngine::getInstance()) {
        ke::StartupTrace::Scope step("sound_preload");
        for (const char* music : {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3"})
            audio->preloadBackgroundMusic(music);
        for (const char* effect : {"SE_Enter.mp3", "SE_Fall.mp3", "SE_Jump2.mp3", "SE_Land2.mp3"})
            audio->preloadEffect(effect);
    }

    if (auto* frames = ke::SpriteFrameCache::getInstance()) {
        ke::StartupTrace::Scope step("sheets");
        for (const char* sheet : kLaunchSheets) frames->addSpriteFramesWithFile(sheet);
    }

    const double titleStart = ke::StartupTrace::nowMs();
    director->runWithScene(TitleLayer::scene());
    ke::StartupTrace::record("title_build", titleStart, ke::StartupTrace::nowMs());
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    RunProofRecorder::getInstance()->lifecycle(true);
    if (GameScene* scene = runInProgress()) scene->pauseGame(false);
    auto* director = ke::Director::getInstance();
    director->pause();
    director->stopAnimation();
    SoundManager::getInstance()->pauseAll();
}

void GameApplication::applicationWillEnterForeground() {
    RunProofRecorder::getInstance()->lifecycle(false);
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

void GameApplication::applicationDidChangeFrameSize() {
    auto* director = ke::Director::getInstance();
    ke::GLView* view = director->getOpenGLView();
    if (!view) return;
    if (GameScene* scene = runInProgress()) {
        // Its overlay is laid out in the window the run was built for, which
        // the whole scene is fitted into below.
        if (!scene->getChildByTag(GameScene::kTagPauseLayer)) {
            const ke::Size built = scene->getContentSize();
            view->setDesignResolutionSize(built.width, built.height, ke::ResolutionPolicy::EXACT_FIT);
            scene->pauseGame(false);
        }
        director->pause();
        SoundManager::getInstance()->pauseAll();
    }
    installDesignResolution(view);
    GameViewHelper::frameChanged();
    reportWindowSize();
    ke::Scene* running = director->getRunningScene();
    if (!running) return;
    if (auto* fade = dynamic_cast<ke::TransitionScene*>(running)) {
        // Both screens of a fade were built for the old frame: fitted, and
        // the next one stays so until it is left.
        for (ke::Scene* scene : {fade->getOutScene(), fade->getInScene()})
            if (scene) fitWhole(scene);
        return;
    }
    showWhole(running);
}
