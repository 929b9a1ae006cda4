#include <string>

#include "Scenes/ClearLayer.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "Services/PrivateUserDefault.h"
#include "Sprites/MenuItemSpriteFrame.h"
#include "audio/RecordingAudioEngine.h"
#include "core/GLView.h"
#include "core/Transition.h"
#include "platform/RecordingHostCall.h"
#include "scene/Label.h"
#include "scene/Layer.h"
#include "scene/Menu.h"
#include "storage/UserDefault.h"
#include "support/GameRunTest.h"

namespace {

using gametest::GameRunTest;
using ke::Vec2;

class GameSceneTest : public GameRunTest {
protected:
    size_t hostCalls(const std::string& method) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : host()->getCalls()) n += c.method == method;
        return n;
    }
    // The integer arguments of the last call of a host method.
    std::vector<int64_t> lastArgs(const std::string& method) const {
        std::vector<int64_t> out;
        for (const auto& c : host()->getCalls()) {
            if (c.method != method) continue;
            // Cleared at each match so that just the latest call's arguments remain. A method that
            // was not called gives an empty list, which fails a comparison with a list such as
            // {0}.
            out.clear();
            for (const auto& a : c.args) out.push_back(a.i);
        }
        return out;
    }
    // Gives the first argument of the latest matching call that has arguments; calls without any
    // are passed over. The result is empty when there is none.
    std::string lastString(const std::string& method) const {
        std::string out;
        for (const auto& c : host()->getCalls()) {
            if (c.method == method && !c.args.empty()) out = c.args[0].s;
        }
        return out;
    }
    ke::Label* label() const { return scene->getScoreLabel(); }
    // Ranks count from 1, with a the highest. Nothing here sorts the values, so pass them in
    // descending order.
    void setBest(long long a, long long b, long long c) {
        GameScene::setBestPoint(GameMode::Normal, 1, a);
        GameScene::setBestPoint(GameMode::Normal, 2, b);
        GameScene::setBestPoint(GameMode::Normal, 3, c);
    }
    std::vector<long long> best(GameMode mode = GameMode::Normal) const {
        return {GameScene::getBestPoint(mode, 1), GameScene::getBestPoint(mode, 2),
                GameScene::getBestPoint(mode, 3)};
    }
};

TEST_F(GameSceneTest, BuildsTheReadOutAndTellsTheHost) {
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    EXPECT_EQ(scene->getGameMode(), GameMode::Normal);
    EXPECT_EQ(scene->getScore(), 0);
    EXPECT_FALSE(scene->getIsGameStart());
    EXPECT_FALSE(scene->getIsGameOver());
    EXPECT_EQ(scene->getClassName(), "GameScene");

    // Tag equals z for every child.
    for (ke::Node* child : scene->getChildren()) EXPECT_EQ(child->getTag(), child->getLocalZOrder());
    EXPECT_EQ(scene->getChildByTag(1), world);

    auto* frame = dynamic_cast<ke::Sprite*>(scene->getChildByTag(6));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(shows(frame, "main_frame_distance.png"));
    EXPECT_EQ(frame->getAnchorPoint(), Vec2(1.0f, 0.5f));
    EXPECT_FLOAT_EQ(frame->getPositionX(), win.width - 10);
    // The anchor is the middle of the right edge, so 0.65 of the height down from the top leaves a
    // gap of 0.15 of the height above the frame.
    EXPECT_FLOAT_EQ(frame->getPositionY(), win.height - 0.65f * frame->getBoundingBox().size.height);
    // The label and the pause button are both placed from this box, so moving the frame moves them
    // too.
    const ke::Rect box = frame->getBoundingBox();

    ASSERT_NE(label(), nullptr);
    EXPECT_EQ(label()->getString(), "0m");
    EXPECT_EQ(label()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(label()->getPositionX(), box.getMidX());
    EXPECT_FLOAT_EQ(label()->getPositionY(), box.getMinY() + 0.85f * label()->getBoundingBox().size.height);

    ke::Menu* menu = scene->getPauseMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), Vec2(30.0f, box.getMidY()));
    // The button stays disabled until the run starts; a pause makes no sense under the start
    // prompt.
    EXPECT_FALSE(menu->isEnabled());
    ASSERT_EQ(menu->getChildrenCount(), 1u);
    auto* button = dynamic_cast<MenuItemSpriteFrame*>(menu->getChildren().at(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getSelectedColor(), ke::Color3B(166, 166, 166));

    EXPECT_EQ(lastArgs("onSceneEnter"), (std::vector<int64_t>{0}));
    EXPECT_EQ(audio()->getMusicFile(), "BGM_InGame.mp3");
    EXPECT_TRUE(audio()->isMusicLooping());
}

// The plate, the score and the pause button keep their distances from the
// edges of the safe area; the world and the tap-to-start screen still cover
// the whole window.
TEST_F(GameSceneTest, ReadOutAndPauseButtonKeepClearOfTheSafeInsets) {
    struct Case {
        const char* name;
        ke::SafeAreaInsets pixels;
    };
    const Case cases[] = {
        {"status bar and cutout, gesture bar", {100, 60, 0, 0}},
        {"rounded corners on both sides", {40, 40, 36, 36}},
        {"a cutout on the right in landscape-style insets", {0, 0, 0, 90}},
    };
    ke::Director* director = ke::Director::getInstance();
    director->getOpenGLView()->setFrameSize(1080, 2400);
    const ke::Size win = director->getWinSize();
    auto build = [] {
        GameScene* s = GameScene::createWithGameMode(GameMode::Normal);
        EXPECT_NE(s, nullptr);
        return s;
    };
    GameScene* plain = build();
    ASSERT_NE(plain, nullptr);
    const ke::Rect plainFrame = plain->getChildByTag(GameScene::kTagDistanceFrame)->getBoundingBox();
    const ke::Vec2 plainPause = plain->getPauseMenu()->getPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(director->setSafeAreaInsets(c.pixels));
        const ke::EdgeInsets in = director->getSafeAreaInsetsInPoints();
        const ke::Rect safe = director->getSafeVisibleRect();
        GameScene* inset = build();
        ASSERT_NE(inset, nullptr);
        const ke::Rect frame = inset->getChildByTag(GameScene::kTagDistanceFrame)->getBoundingBox();
        EXPECT_NEAR(frame.getMaxX(), plainFrame.getMaxX() - in.right, 1e-3);
        EXPECT_NEAR(frame.getMaxY(), plainFrame.getMaxY() - in.top, 1e-3);
        EXPECT_LE(frame.getMaxY(), safe.getMaxY());
        EXPECT_LE(frame.getMaxX(), safe.getMaxX());
        const ke::Rect score = inset->getScoreLabel()->getBoundingBox();
        EXPECT_NEAR(score.getMidX(), frame.getMidX(), 1e-3);
        EXPECT_LE(score.getMaxY(), safe.getMaxY());
        ke::Menu* menu = inset->getPauseMenu();
        EXPECT_NEAR(menu->getPositionX(), plainPause.x + in.left, 1e-3);
        EXPECT_NEAR(menu->getPositionY(), frame.getMidY(), 1e-3);
        const ke::Node* button = menu->getChildren().at(0);
        const ke::Rect pause = button->getBoundingBox();
        EXPECT_GE(menu->getPositionX() + pause.getMinX(), safe.getMinX());
        EXPECT_LE(menu->getPositionY() + pause.getMaxY(), safe.getMaxY());
        // The world layer is not moved.
        EXPECT_EQ(inset->getGameLayer()->getPosition(), ke::Vec2::ZERO);
    }
    EXPECT_FLOAT_EQ(plainFrame.getMaxX(), win.width - 10);
}

TEST_F(GameSceneTest, TapToStartScreenDimsAndBlinks) {
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    auto* dim = dynamic_cast<ke::LayerColor*>(scene->getChildByTag(9));
    auto* help = dynamic_cast<ke::Sprite*>(scene->getChildByTag(302));
    auto* prompt = dynamic_cast<ke::Sprite*>(scene->getChildByTag(200));
    // Stop here if a node is missing, as the lines below dereference all three.
    ASSERT_TRUE(dim && help && prompt);
    EXPECT_EQ(dim->getColor(), ke::Color3B(0, 0, 0));
    EXPECT_EQ(dim->getOpacity(), 128);
    EXPECT_EQ(dim->getContentSize(), win);
    EXPECT_TRUE(shows(help, "help_help.png"));
    EXPECT_EQ(help->getPosition(), Vec2(win.width / 2, win.height / 2));
    EXPECT_FLOAT_EQ(help->getScale(), 1.0f);
    EXPECT_TRUE(shows(prompt, "main_taptostart.png"));
    EXPECT_EQ(prompt->getAnchorPoint(), Vec2(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(prompt->getPositionX(), win.width / 2);
    // The prompt is anchored at its bottom centre, so it stands on the top edge of the help
    // picture, whatever that picture's scale.
    EXPECT_FLOAT_EQ(prompt->getPositionY(), help->getBoundingBox().getMaxY());

    // Fade in 0.5 s (already opaque), hold 1 s, fade out 0.5 s, hold 1 s, forever. The blink
    // is run by the scene's first action, in frame 2, so it is first stepped in frame 3: its
    // frame n is frame n + 2 of the scene.
    auto at = [&](int blinkFrame) {
        // Steps by the difference from the frames already done, so calls must come in ascending
        // order. The cast to int keeps the subtraction signed.
        step(blinkFrame + 2 - int(framesDone()));
        return int(prompt->getOpacity());
    };
    EXPECT_EQ(at(30), 255);
    EXPECT_EQ(at(90), 255);
    // The fade out runs from frame 90 to 120. Frame 105 is halfway, 255 * 15 / 30 = 127.5; frame
    // 119 has one thirtieth left, 8.5, which is cut to 8.
    EXPECT_NEAR(at(105), 128, 2);
    EXPECT_EQ(at(119), 8);
    EXPECT_EQ(at(120), 0);
    EXPECT_EQ(at(180), 0);
    // One cycle is 180 frames, so this is frame 15 of the second fade in, and frame 330 is frame
    // 150 of that cycle, inside the dark hold.
    EXPECT_NEAR(at(195), 128, 2);
    EXPECT_EQ(at(210), 255);
    EXPECT_EQ(at(330), 0);
}

TEST_F(GameSceneTest, WidePortraitScreensShrinkThePromptAndHelp) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    // The ratio 768 / 1024 = 0.75 is wider than 2:3. The view is changed before the scene is
    // created because the fixture's own scene was laid out for the old size.
    view->setFrameSize(768, 1024);
    view->setDesignResolutionSize(320, 480, ke::ResolutionPolicy::FIXED_WIDTH);
    GameViewHelper::resetCachesForTests();
    GameScene* wide = GameScene::createWithGameMode(GameMode::Normal);
    ASSERT_NE(wide, nullptr);
    // This scene is not handed to the director, so the start screen is requested directly instead
    // of by stepping frames.
    wide->gameTapStart();
    EXPECT_FLOAT_EQ(wide->getChildByTag(302)->getScale(), 0.9f);
    EXPECT_FLOAT_EQ(wide->getChildByTag(200)->getScale(), 0.9f);
}

TEST_F(GameSceneTest, FirstReleaseStartsTheRunWithoutAJump) {
    startRun();
    EXPECT_TRUE(scene->getIsGameStart());
    for (int tag : {9, 200, 302}) EXPECT_EQ(scene->getChildByTag(tag), nullptr) << tag;
    EXPECT_TRUE(scene->getPauseMenu()->isEnabled());
    for (PlayerSprite* p : world->getPlayers()) EXPECT_TRUE(p->IsRunning());
    // The release that starts the run must not also count as a jump, and the jump sound would give
    // that away.
    EXPECT_EQ(audio()->countCalls("playEffect", "SE_Jump2.mp3"), 0u);
    // The world starts moving in the next frame.
    EXPECT_EQ(world->getDistance(), 0.0f);
    step(1);
    // The world runs at 312 points a second, so one frame covers 5.2 points.
    EXPECT_NEAR(world->getDistance(), 312.0f / 60, 1e-4);
}

TEST_F(GameSceneTest, ScoreRisesOnlyAndShowsInMetres) {
    scene->addScore(5);  // before the start: ignored
    EXPECT_EQ(scene->getScore(), 0);
    EXPECT_EQ(label()->getString(), "0m");
    // Unlike addScore, updateScore takes effect before the start too. It sets a total and ignores
    // a lower one, as the 41 below shows.
    scene->updateScore(42);
    EXPECT_EQ(scene->getScore(), 42);
    EXPECT_EQ(label()->getString(), "42m");
    scene->updateScore(41);
    EXPECT_EQ(scene->getScore(), 42);
    EXPECT_EQ(label()->getString(), "42m");
    startRun();
    scene->addScore(8);
    EXPECT_EQ(scene->getScore(), 50);
    EXPECT_EQ(label()->getString(), "50m");
    // 64-bit all the way.
    scene->updateScore(5000000000LL);
    // This value is beyond the 32-bit limit of 4,294,967,295, so a narrower type on the way to the
    // label would show as other digits.
    EXPECT_EQ(label()->getString(), "5000000000m");
}

TEST_F(GameSceneTest, BestListInsertsBelowEqualScores) {
    struct Case {
        std::vector<long long> before;
        long long score;
        std::vector<long long> after;
        // The place the score took, from 1 to 3, or 0 when it did not enter the table.
        int rank;
    };
    // A tie goes below its equal: 300 lands third and pushes out 100. A tie with the last entry
    // would be fourth, so 100 gets rank 0 and changes nothing.
    const Case cases[] = {
        {{500, 300, 100}, 300, {500, 300, 300}, 3}, {{500, 300, 100}, 600, {600, 500, 300}, 1},
        {{500, 300, 100}, 400, {500, 400, 300}, 2}, {{500, 300, 100}, 100, {500, 300, 100}, 0},
        {{500, 300, 100}, 50, {500, 300, 100}, 0},
    };
    for (const Case& c : cases) {
        // Inserting writes to storage, so the table is filled again for each case.
        setBest(c.before[0], c.before[1], c.before[2]);
        EXPECT_EQ(GameScene::insertBestPoint(GameMode::Normal, c.score), c.rank) << c.score;
        EXPECT_EQ(best(), c.after) << c.score;
    }
    // The modes keep separate tables; other modes have none.
    setBest(9, 8, 7);
    EXPECT_EQ(GameScene::insertBestPoint(GameMode::Premium, 20), 1);
    EXPECT_EQ(best(GameMode::Premium), (std::vector<long long>{20, 0, 0}));
    EXPECT_EQ(best(), (std::vector<long long>{9, 8, 7}));
    // A mode without a table reads as zeros and drops writes. Inserting 99 still returns rank 1,
    // because it beats the zero read back, yet nothing is kept.
    const GameMode other = static_cast<GameMode>(5);
    GameScene::setBestPoint(other, 1, 99);
    EXPECT_EQ(GameScene::getBestPoint(other, 1), 0);
    EXPECT_EQ(GameScene::insertBestPoint(other, 99), 1);
    EXPECT_EQ(GameScene::getBestPoint(other, 1), 0);
}

TEST_F(GameSceneTest, AZeroScoreAgainstAnEmptyTableWritesNothing) {
    EXPECT_EQ(GameScene::insertBestPoint(GameMode::Normal, 0), 0);
    const std::string key = PrivateUserDefault::getKeyName("BestScore_Point_%d", 1);
    // The default of -7 comes back just when the key is absent. A stored zero would return 0,
    // which is how the test tells "not written" from "written as zero".
    EXPECT_EQ(ke::UserDefault::getInstance()->getIntegerForKey(key.c_str(), -7), -7);
}

TEST_F(GameSceneTest, EndingWaitsTwoSecondsThenReportsStoresAndShowsTheResult) {
    // The run will score 300, a tie with second place, so the stored table changes in its last
    // entry alone.
    setBest(500, 300, 100);
    startRun();
    step(10);
    scene->updateScore(300);
    world->gameEnd();
    EXPECT_TRUE(scene->getIsGameOver());
    EXPECT_FALSE(scene->getPauseMenu()->isEnabled());
    EXPECT_EQ(audio()->getMusicState(), ke::RecordingAudioEngine::MusicState::Stopped);
    // A second end must not start another wait or report; the counts of one further down depend on
    // this.
    scene->gameEnd(false);  // once only
    const uint64_t ended = framesDone();

    // Two seconds are 120 frames. After 119 nothing may be stored or reported yet, and the next
    // frame does both.
    step(119);
    EXPECT_EQ(best(), (std::vector<long long>{500, 300, 100}));
    EXPECT_EQ(hostCalls("rankingReportScore"), 0u);
    step(1);
    ASSERT_EQ(framesDone(), ended + 120);
    EXPECT_EQ(best(), (std::vector<long long>{500, 300, 300}));
    EXPECT_EQ(lastArgs("rankingReportScore"), (std::vector<int64_t>{300, 1}));
    EXPECT_EQ(hostCalls("rankingReportScore"), 1u);
    EXPECT_FALSE(input->isTouchEnabled());

    // A 0.3 s fade to the result scene, shown once.
    step(1);
    EXPECT_NE(dynamic_cast<ke::TransitionScene*>(ke::Director::getInstance()->getRunningScene()), nullptr);
    // 0.3 s is 18 frames; after them the director runs the result scene itself instead of the
    // transition.
    step(18);
    ke::Scene* running = ke::Director::getInstance()->getRunningScene();
    ASSERT_EQ(dynamic_cast<ke::TransitionScene*>(running), nullptr);
    auto* result = dynamic_cast<ClearLayer*>(running->getChildByTag(1));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getScorePoint(), 300);
    // Long enough for a second wait of 120 frames to run out, so a repeated report would be
    // counted below.
    step(200);
    EXPECT_EQ(hostCalls("rankingReportScore"), 1u);
}

TEST_F(GameSceneTest, ARunOfNothingStillShowsTheResult) {
    startRun();
    world->gameEnd();  // as the world ends a run: its simulation stops, then the scene's wait begins
    // 120 frames of waiting, one that starts the transition and 18 of fade.
    step(120 + 19);
    ke::Scene* running = ke::Director::getInstance()->getRunningScene();
    ASSERT_NE(running, nullptr);
    auto* result = dynamic_cast<ClearLayer*>(running->getChildByTag(1));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getScorePoint(), 0);
    // A score of zero is still reported to the ranking, while the local table, checked next, stays
    // unwritten.
    EXPECT_EQ(lastArgs("rankingReportScore"), (std::vector<int64_t>{0, 1}));
    const std::string key = PrivateUserDefault::getKeyName("BestScore_Point_%d", 1);
    EXPECT_EQ(ke::UserDefault::getInstance()->getIntegerForKey(key.c_str(), -7), -7);
}

TEST_F(GameSceneTest, PauseShowsOneOverlayAndFreezesTheRun) {
    startRun();
    step(5);
    scene->pauseTouched(nullptr);
    EXPECT_EQ(lastArgs("onSceneEnter"), (std::vector<int64_t>{4}));
    auto* overlay = dynamic_cast<PauseLayer*>(scene->getChildByTag(303));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getLocalZOrder(), 303);
    // The cast picks the scene's PauseDelegate base, the type through which the overlay calls
    // back.
    EXPECT_EQ(overlay->getDelegate(), static_cast<PauseDelegate*>(scene));
    EXPECT_TRUE(ke::Director::getInstance()->isPaused());
    EXPECT_TRUE(audio()->isMusicPaused());
    EXPECT_FALSE(scene->getPauseMenu()->isEnabled());
    EXPECT_FALSE(input->isTouchEnabled());

    // Pausing while paused must not stack a second overlay, which would stay on screen after the
    // first is dismissed.
    scene->pauseGame(false);
    size_t overlays = 0;
    for (ke::Node* child : scene->getChildren()) overlays += dynamic_cast<PauseLayer*>(child) != nullptr;
    EXPECT_EQ(overlays, 1u);

    const float distance = world->getDistance();
    // Frames still pass while the director is paused, so an unchanged distance shows that the
    // world is frozen, not that no time was stepped.
    step(30);
    EXPECT_EQ(world->getDistance(), distance);

    scene->restartTouched();
    EXPECT_EQ(audio()->countCalls("playEffect", "SE_Enter.mp3"), 1u);
    EXPECT_FALSE(ke::Director::getInstance()->isPaused());
    EXPECT_FALSE(audio()->isMusicPaused());
    EXPECT_TRUE(scene->getPauseMenu()->isEnabled());
    EXPECT_TRUE(input->isTouchEnabled());
    // The first frame after a resume has dt = 0; then the run goes on where it stopped.
    step(1);
    EXPECT_EQ(world->getDistance(), distance);
    step(1);
    // One ordinary frame adds 5.2 points. A larger jump would mean the time spent paused had been
    // counted as part of the run.
    EXPECT_NEAR(world->getDistance(), distance + 312.0f / 60, 1e-3);
}

TEST_F(GameSceneTest, MoreAppsKeepsThePauseAndTitleLeavesWithoutSaving) {
    setBest(7, 6, 5);
    startRun();
    step(5);
    scene->updateScore(50);
    scene->pauseGame(false);
    scene->moreAppsTouched();
    EXPECT_EQ(lastString("launchWebView"), "appinfo");
    EXPECT_EQ(lastString("reportFlurryWithEvent"), "P_HOUSEAD_APPS");
    EXPECT_TRUE(ke::Director::getInstance()->isPaused());

    scene->titleTouched();
    EXPECT_TRUE(scene->getIsGameOver());
    EXPECT_FALSE(ke::Director::getInstance()->isPaused());
    EXPECT_EQ(audio()->countCalls("playEffect", "SE_Enter.mp3"), 2u);
    // A fade of 0.8 s takes 48 frames, and the first frame after the resume counts no time, so 50
    // steps are enough to finish it.
    step(49);
    step(1);  // 0.8 s
    ke::Scene* running = ke::Director::getInstance()->getRunningScene();
    EXPECT_EQ(dynamic_cast<ke::TransitionScene*>(running), nullptr);
    // Accepts the title either as the running scene itself or as a child of it.
    bool title = running->getClassName() == "TitleLayer";
    for (ke::Node* child : running->getChildren())
        title = title || dynamic_cast<TitleLayer*>(child) != nullptr;
    EXPECT_TRUE(title) << running->getClassName();
    // The score of 50 would have topped this table, so unchanged values show that an abandoned run
    // is not entered.
    EXPECT_EQ(best(), (std::vector<long long>{7, 6, 5}));
    EXPECT_EQ(hostCalls("rankingReportScore"), 0u);
}

TEST_F(GameSceneTest, LeavingForTheTitleStopsTheWorldSoNoLateDeathSilencesTheTitle) {
    // Left alone, the riders run into the first gap. Find the frame of that
    // death, then leave for the title shortly before it: the title starts its
    // music when the fade begins, and a death in the abandoned run during the
    // fade would stop it.
    int deathFrame = 0;
    {
        startRun();
        // Looks for the fall sound after each frame and stops at the first one, giving up after
        // 240 frames, or four seconds.
        for (int frame = 1; frame <= 240 && !deathFrame; ++frame) {
            step(1);
            if (audio()->countCalls("playEffect", "SE_Fall.mp3") > 0) deathFrame = frame;
        }
        // The second run leaves 10 frames before this death, so the count must be large enough to
        // leave some frames of play.
        ASSERT_GT(deathFrame, 12) << "the riders must survive a few frames unaided";
    }
    // The second run must repeat the first for deathFrame to hold, so everything is rebuilt and
    // the scene gets its two frames before the start.
    restartFixture();
    scene = GameScene::createWithGameMode(GameMode::Normal);
    ke::Director::getInstance()->runWithScene(scene);
    step(2);
    world = scene->getGameLayer();
    ke::RefPtr<GameLayer> keep(world);  // outlives the scene for the checks below

    startRun();
    // If the death is at frame 100, the run is left at frame 90, and the 60 frames stepped below
    // would carry an unstopped world well past it.
    step(deathFrame - 10);
    scene->pauseGame(false);
    const float distance = world->getDistance();
    scene->titleTouched();
    step(60);
    EXPECT_EQ(world->getDistance(), distance);
    // The first run's fall is not counted here, since the restart gave the audio engine a fresh
    // log.
    EXPECT_EQ(audio()->countCalls("playEffect", "SE_Fall.mp3"), 0u);
    EXPECT_EQ(audio()->getMusicFile(), "BGM_Title.mp3");
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST_F(GameSceneTest, ScreenCaptureNeedsAnOffscreenTarget) {
    // The null renderer has no off-screen targets: the capture reports failure.
    EXPECT_FALSE(scene->takeScreenCapture());
    ke::Node* node = ke::Node::create();
    scene->addChild(node);
    scene->nodeRemoveFromParent(node);
    EXPECT_EQ(node->getParent(), nullptr);
    // A null node is accepted and ignored; the check is that the call returns.
    scene->nodeRemoveFromParent(nullptr);
}

}  // namespace
