#include "Scenes/GameScene.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameLayer.h"
#include "Scenes/InputLayer.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/ScenePreparation.h"
#include "Scenes/TitleLayer.h"
#include "Services/NativeBridge.h"
#include "Services/PrivateUserDefault.h"
#include "Services/RunProofRecorder.h"
#include "Services/SoundManager.h"
#include "Sprites/MenuItemSpriteFrame.h"
#include "Utils/Fonts.h"
#include "Utils/GameViewHelper.h"
#include "actions/Action.h"
#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Transition.h"
#include "render/RenderTexture.h"
#include "scene/Label.h"
#include "scene/Layer.h"
#include "scene/Menu.h"
#include "scene/Sprite.h"
#include "storage/UserDefault.h"

using ke::Vec2;

namespace {
constexpr const char* kTag = "GameScene";
constexpr float kEndToClearDelay = 2.0f;  // seconds from the end of the run to the result
constexpr float kResultFade = 0.3f;
constexpr float kTitleFade = 0.8f;
// Ranks count from 1, the highest score, down to this one; insertBestPoint drops whatever falls
// below it.
constexpr int kBestRanks = 3;
const ke::Color3B kPressedGrey(166, 166, 166);

void playEnter() {
    SoundManager::getInstance()->playSound("SE_Enter.mp3", false, 1.0f, 0.0f, 1.0f);
}
}  // namespace

GameScene* GameScene::sceneWithGameMode(GameMode mode) {
    return createWithGameMode(mode);
}

// The scene comes back autoreleased, so the caller has to retain it or hand it to the director
// before the pool drains. A failed initialisation deletes the half-built scene and gives nullptr.
GameScene* GameScene::createWithGameMode(GameMode mode) {
    GameScene* scene = new (std::nothrow) GameScene();
    if (scene && scene->initWithGameMode(mode)) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

GameScene::~GameScene() = default;

bool GameScene::initWithGameMode(GameMode mode) {
    if (!ke::Scene::init()) return false;
    // Before the world draws its first rail.
    RunProofRecorder::getInstance()->sceneMade(this, int(mode));
    gameMode = mode;
    score = 0;
    isGameStart = false;
    isGameOver = false;

    const ke::Size win = ke::Director::getInstance()->getWinSize();
    // The plate and the pause button keep their distances from the edges of
    // the safe area: below a status bar or a cutout, clear of a rounded corner.
    const ke::EdgeInsets safe = ke::Director::getInstance()->getSafeAreaInsetsInPoints();
    const float right = win.width - safe.right, top = win.height - safe.top;

    ke::Sprite* frame = ke::Sprite::createWithSpriteFrameName("main_frame_distance.png");
    ke::Rect frameBox(right - 10.0f, top, 0, 0);
    if (frame) {
        frame->setAnchorPoint(Vec2(1.0f, 0.5f));
        frame->setPosition(right - 10.0f, top - 0.65f * frame->getBoundingBox().size.height);
        addChild(frame, kTagDistanceFrame, kTagDistanceFrame);
        frameBox = frame->getBoundingBox();
    }

    char text[32];
    std::snprintf(text, sizeof(text), "0%s", "m");
    if (ke::Label* label =
            ke::Label::createWithBMFont(kFontMainScoreExport, text, ke::TextHAlignment::LEFT, 0)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(frameBox.getMidX(),
                           frameBox.getMinY() + 0.85f * label->getBoundingBox().size.height);
        addChild(label, kTagScoreLabel, kTagScoreLabel);
    }

    MenuItemSpriteFrame* pause = MenuItemSpriteFrame::create(
        "main_frame_pause.png", "main_frame_pause.png", [this](ke::Ref* sender) { pauseTouched(sender); });
    if (pause) pause->setSelectedColor(kPressedGrey);
    ke::Menu* menu = pause ? ke::Menu::create(pause, nullptr) : ke::Menu::create();
    if (!menu) return false;
    menu->setPosition(safe.left + 30.0f, frameBox.getMidY());
    addChild(menu, kTagPauseMenu, kTagPauseMenu);
    // No pause before the run has started.
    menu->setEnabled(false);

    GameLayer* world = GameLayer::create();
    if (!world) return false;
    addChild(world, kTagGameLayer, kTagGameLayer);

    endSequence = ke::Sequence::create(ke::DelayTime::create(kEndToClearDelay),
                                       ke::CallFunc::create([this]() { gameClear(); }), nullptr);

    // Built when the scene's actions first run, i.e. in its first frame on stage.
    runAction(ke::Sequence::create(ke::CallFunc::create([this]() { gameTapStart(); }), nullptr));
    return true;
}

void GameScene::onEnter() {
    ke::Scene::onEnter();
    RunProofRecorder::getInstance()->sceneEntered(this);
    onSceneEnter(kSceneCodeGame);
    SoundManager::getInstance()->playBackgroundMusic("BGM_InGame.mp3", true);
}

void GameScene::onEnterTransitionDidFinish() {
    ke::Scene::onEnterTransitionDidFinish();
    RunProofRecorder::getInstance()->sceneReady(this);
}

void GameScene::onExit() {
    RunProofRecorder::getInstance()->sceneLeft(this);
    ke::Scene::onExit();
}

// ---- phases -----------------------------------------------------------------------------------

void GameScene::gameTapStart() {
    // The run's pause overlay loads while the prompt waits for the first tap.
    ScenePreparation::preparePause();
    const float scale = GameViewHelper::isAspectRatioWidePortrait() ? 0.9f : 1.0f;
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    const Vec2 middle(win.width / 2.0f, win.height / 2.0f);

    if (ke::LayerColor* dim = ke::LayerColor::create(ke::Color4B(0, 0, 0, 128), win.width, win.height)) {
        addChild(dim, kTagDimLayer, kTagDimLayer);
    }

    float helpTop = middle.y;
    if (ke::Sprite* help = ke::Sprite::createWithSpriteFrameName("help_help.png")) {
        help->setPosition(middle);
        help->setScale(scale);
        addChild(help, kTagHelp, kTagHelp);
        helpTop = help->getBoundingBox().getMaxY();
    }

    if (ke::Sprite* prompt = ke::Sprite::createWithSpriteFrameName("main_taptostart.png")) {
        prompt->setAnchorPoint(Vec2(0.5f, 0.0f));
        prompt->setPosition(middle.x, helpTop);
        prompt->setScale(scale);
        addChild(prompt, kTagTapToStart, kTagTapToStart);
        prompt->runAction(ke::RepeatForever::create(
            ke::Sequence::create(ke::FadeIn::create(0.5f), ke::DelayTime::create(1.0f),
                                 ke::FadeOut::create(0.5f), ke::DelayTime::create(1.0f), nullptr)));
    }
}

// Leaves the tap phase. Tap screen children that were never created are skipped, and setting
// isGameStart is what lets addScore take effect.
void GameScene::gameStart() {
    const int tapScreen[3] = {kTagTapToStart, kTagHelp, kTagDimLayer};
    for (int tag : tapScreen) {
        if (ke::Node* child = getChildByTag(tag)) child->removeFromParentAndCleanup(true);
    }
    if (GameLayer* world = getGameLayer()) world->gameStart();
    setPauseMenuEnabled(true);
    isGameStart = true;
}

void GameScene::showScore() {
    ke::Label* label = getScoreLabel();
    if (!label) return;
    // Short enough for the string's inline buffer: no allocation on the per-frame path.
    char text[24];
    // The longest text fits: 20 characters for the lowest long long, the unit and the terminator
    // make 22 of the 24 bytes.
    std::snprintf(text, sizeof(text), "%lld%s", score, "m");
    label->setString(text);
}

// The score only rises here, and an unchanged distance leaves the label alone. Points from
// addScore count towards the same total: at 100, adding 50 gives 150, and distances are then
// ignored until 151.
void GameScene::updateScore(long long distance) {
    if (distance <= score) return;
    score = distance;
    showScore();
}

void GameScene::addScore(long long delta) {
    if (!isGameStart) return;
    score += delta;
    showScore();
}

void GameScene::gameEnd(bool) {
    if (isGameOver) return;
    isGameOver = true;
    RunProofRecorder::getInstance()->runEnded(this);
    setPauseMenuEnabled(false);
    SoundManager::getInstance()->stopBackgroundMusic();
    stopAction(endSequence.get());
    runAction(endSequence.get());
    // The result screen loads while the run's end plays out.
    ScenePreparation::prepareResult();
}

void GameScene::gameClear() {
    SoundManager::getInstance()->stopAllSound();
    unscheduleAllCallbacks();
    isGameOver = true;
    setPauseMenuEnabled(false);
    setTouchEnabled(false);

    rankingReportScore(score, 1);
    RunProofRecorder::getInstance()->runCleared(this, score, score > getBestPoint(gameMode, 1));
    insertBestPoint(gameMode, score);

    if (ke::Scene* result = ClearLayer::sceneWithResult(gameMode, score)) {
        ke::Director::getInstance()->replaceScene(ke::TransitionFade::create(kResultFade, result));
    }
}

// ---- pause ------------------------------------------------------------------------------------

void GameScene::pauseGame(bool loading) {
    onSceneEnter(kSceneCodePause);
    if (!getChildByTag(kTagPauseLayer)) {
        if (PauseLayer* overlay = PauseLayer::create(this, loading)) {
            addChild(overlay, kTagPauseLayer, kTagPauseLayer);
        }
    }
    setPauseMenuEnabled(false);
    setTouchEnabled(false);
    ke::Director::getInstance()->pause();
    SoundManager::getInstance()->pauseBackgroundMusic();
    // The overlay offers the title.
    ScenePreparation::prepareTitle();
}

void GameScene::pauseTouched(ke::Ref*) {
    pauseGame(false);
}

void GameScene::restartTouched() {
    playEnter();
    ke::Director::getInstance()->resume();
    SoundManager::getInstance()->resumeBackgroundMusic();
    setPauseMenuEnabled(true);
    setTouchEnabled(true);
    ScenePreparation::forgetTitle();
}

void GameScene::titleTouched() {
    playEnter();
    // Comes before the director resumes, so a pending end sequence cannot go on to call gameClear
    // and replace the title with the result.
    stopAllActions();
    unscheduleUpdate();
    // The world would otherwise run on through the fade: a rider dying there
    // stops the music, which by then is the title's.
    if (GameLayer* world = getGameLayer()) world->unscheduleUpdate();
    // Makes any later gameEnd return without effect.
    isGameOver = true;
    ke::Director::getInstance()->resume();
    if (ke::Scene* title = TitleLayer::scene()) {
        ke::Director::getInstance()->replaceScene(ke::TransitionFade::create(kTitleFade, title));
    }
}

void GameScene::moreAppsTouched() {
    playEnter();
    launchWebView("appinfo");
    reportFlurryWithEvent("P_HOUSEAD_APPS");
}

// ---- best scores ------------------------------------------------------------------------------

long long GameScene::getBestPoint(GameMode mode, int rank) {
    switch (mode) {
        case GameMode::Normal:
            return PrivateUserDefault::getNormalBestScore(rank);
        case GameMode::Premium:
            return PrivateUserDefault::getPremiumBestScore(rank);
    }
    return 0;
}

void GameScene::setBestPoint(GameMode mode, int rank, long long value) {
    switch (mode) {
        case GameMode::Normal:
            PrivateUserDefault::setNormalBestScore(rank, value);
            break;
        case GameMode::Premium:
            PrivateUserDefault::setPremiumBestScore(rank, value);
            break;
    }
}

// Returns the rank taken, or 0 if the value beats none of the three. With 300, 200 and 100 stored,
// 250 takes rank 2, 200 moves to rank 3 and 100 is dropped. A tie goes below the equal score: 200
// would take rank 3, while 100 would not be stored.
int GameScene::insertBestPoint(GameMode mode, long long value) {
    for (int rank = 1; rank <= kBestRanks; ++rank) {
        if (getBestPoint(mode, rank) >= value) continue;
        // One write for the whole shift: a file holding some ranks moved and
        // others not would lose one score and show another twice.
        ke::UserDefault::Batch batch;
        // Works from the bottom up, so each score is copied down before its own place is
        // overwritten.
        for (int lower = kBestRanks; lower > rank; --lower) {
            setBestPoint(mode, lower, getBestPoint(mode, lower - 1));
        }
        setBestPoint(mode, rank, value);
        batch.end();
        return rank;
    }
    return 0;
}

// ---- utilities --------------------------------------------------------------------------------

bool GameScene::takeScreenCapture() {
    ke::Director* director = ke::Director::getInstance();
    const ke::Size win = director->getWinSize();
    // Whole points covering the window (a 768 x 1024 screen is 426.67 points high).
    ke::RenderTexture* target =
        ke::RenderTexture::create(int(std::ceil(win.width)), int(std::ceil(win.height)));
    ke::Scene* running = director->getRunningScene();
    if (!target || !running) {
        ke::logTagged(ke::LogPriority::Error, kTag, "takeScreenCapture: no off-screen target");
        return false;
    }
    // What is visited between begin and end is drawn into the target, so the file is saved only
    // after end. The picture shows the director's running scene, which need not be this one.
    target->begin();
    running->visit(director->getRenderer(), ke::AffineTransform::IDENTITY);
    target->end();
    return target->saveToFile("screenshot.png", true);
}

void GameScene::nodeRemoveFromParent(ke::Node* node) {
    if (node) node->removeFromParentAndCleanup(true);
}

// Null when no child has the tag or when that child is of another type, as with the two lookups
// below.
GameLayer* GameScene::getGameLayer() const {
    return dynamic_cast<GameLayer*>(getChildByTag(kTagGameLayer));
}

ke::Label* GameScene::getScoreLabel() const {
    return dynamic_cast<ke::Label*>(getChildByTag(kTagScoreLabel));
}

ke::Menu* GameScene::getPauseMenu() const {
    return dynamic_cast<ke::Menu*>(getChildByTag(kTagPauseMenu));
}

InputLayer* GameScene::getInputLayer() const {
    GameLayer* world = getGameLayer();
    return world ? world->getInputLayer() : nullptr;
}

void GameScene::setPauseMenuEnabled(bool enabled) {
    if (ke::Menu* menu = getPauseMenu()) menu->setEnabled(enabled);
}

void GameScene::setTouchEnabled(bool enabled) {
    if (InputLayer* input = getInputLayer()) input->setTouchEnabled(enabled);
}
