// A finger whose release never arrived (lifted outside the window, a host
// that reuses a pointer id), cancels, transitions and trips to the background:
// whatever the touches did before, the screens' buttons answer the next tap.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "core/Director.h"
#include "core/VisibleRect.h"
#include "platform/RecordingHostCall.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "support/GameView.h"
#include "support/ParamName.h"
#include "support/TestSupport.h"

namespace {

enum class Screen { Title, TapToStart, Running, Paused, Over, Result, Other };

class LostTouchTest : public ke::test::EngineTest {
protected:
    LostTouchTest() : EngineTest(gametest::gameView()) {}

    void launch() {
        host()->setAllMethodsExist(true);
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        step(10);
    }

    static ke::Scene* running() { return ke::Director::getInstance()->getRunningScene(); }

    static Screen screen() {
        ke::Director* director = ke::Director::getInstance();
        ke::Scene* scene = running();
        if (!scene || director->isInTransition()) return Screen::Other;
        if (dynamic_cast<TitleLayer*>(scene)) return Screen::Title;
        if (auto* game = dynamic_cast<GameScene*>(scene)) {
            if (game->getChildByTag(GameScene::kTagPauseLayer)) return Screen::Paused;
            if (game->getIsGameOver()) return Screen::Over;
            if (game->getIsGameStart()) return Screen::Running;
            return game->getChildByTag(GameScene::kTagTapToStart) ? Screen::TapToStart : Screen::Other;
        }
        if (dynamic_cast<ClearLayer*>(scene->getChildByTag(1))) return Screen::Result;
        return Screen::Other;
    }

    static ke::Vec2 centreOf(const ke::Node* node) {
        const ke::Size size = node->getContentSize();
        return node->convertToWorldSpace(ke::Vec2(size.width * 0.5f, size.height * 0.5f));
    }
    static const ke::Node* child(const ke::Node* parent, int menuTag, int itemTag) {
        const ke::Node* menu = parent ? parent->getChildByTag(menuTag) : nullptr;
        return menu ? menu->getChildByTag(itemTag) : nullptr;
    }
    static const ke::Node* startButton() {
        return child(running(), TitleLayer::kTagStartMenu, TitleLayer::kTagStart);
    }
    static const ke::Node* overlay() {
        return running() ? running()->getChildByTag(GameScene::kTagPauseLayer) : nullptr;
    }
    static const ke::Node* overlayItem(int tag) { return child(overlay(), PauseLayer::kTagMainMenu, tag); }
    static const ke::Node* pauseButton() {
        auto* game = dynamic_cast<GameScene*>(running());
        ke::Menu* menu = game ? game->getPauseMenu() : nullptr;
        return menu && !menu->getChildren().empty() ? menu->getChildren().at(0) : nullptr;
    }
    static const ke::Node* retryButton() {
        auto* result = running() ? dynamic_cast<ClearLayer*>(running()->getChildByTag(1)) : nullptr;
        return result ? result->getRetryButton() : nullptr;
    }

    // A finger's tap: down, two frames, up.
    void fingerTap(const ke::Vec2& at, intptr_t finger = 0) {
        touchBegin(finger, at);
        step(2);
        touchEnd(finger, at);
    }
    template <typename Pred>
    bool stepUntil(Pred done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step(1);
        return done();
    }

    // Taps the button up to five times, a second apart, until `answered`.
    template <typename Find, typename Pred>
    bool answers(Find find, Pred answered) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ke::Node* button = find();
            if (!button) return false;
            fingerTap(centreOf(button));
            if (stepUntil(answered, 90)) return true;
        }
        return false;
    }

    GameApplication app;
};

// ---- the reproductions ---------------------------------------------------------------------------

struct PressAgainCase {
    const char* name;
    const char* button;   // "start", "backToGame", "backToTitle", "retry"
    bool secondOnButton;  // the second press lands on the button too, or beside it
};

void PrintTo(const PressAgainCase& c, std::ostream* os) {
    *os << c.name;
}

class LostTouchPressAgainTest : public LostTouchTest, public testing::WithParamInterface<PressAgainCase> {};

// A press on the button, then the same finger pressed again with no release
// between: the button answers the release of the second press (or, when that
// one landed beside it, the next tap).
TEST_P(LostTouchPressAgainTest, TheButtonAnswersAfterASecondPressOfTheSameFinger) {
    const PressAgainCase c = GetParam();
    launch();
    const std::string button = c.button;
    if (button == "retry") {
        ke::Director::getInstance()->replaceScene(ClearLayer::sceneWithResult(GameMode::Normal, 42));
        ASSERT_TRUE(stepUntil([] { return screen() == Screen::Result && retryButton(); }, 120));
        step(10);
    } else if (button != "start") {
        ASSERT_TRUE(answers(startButton, [] { return screen() == Screen::TapToStart; }));
        fingerTap(ke::VisibleRect::center());
        ASSERT_TRUE(stepUntil([] { return screen() == Screen::Running; }, 10));
        step(10);
        ASSERT_TRUE(answers(pauseButton, [] { return screen() == Screen::Paused; }));
    }
    auto find = [&button]() -> const ke::Node* {
        if (button == "start") return startButton();
        if (button == "retry") return retryButton();
        return overlayItem(button == "backToGame" ? PauseLayer::kTagItemBackToGame
                                                  : PauseLayer::kTagItemBackToTitle);
    };
    auto answered = [&button] {
        if (button == "backToGame") return screen() == Screen::Running;
        if (button == "backToTitle") return screen() == Screen::Title;
        return screen() == Screen::TapToStart;
    };
    const ke::Node* target = find();
    ASSERT_NE(target, nullptr);
    const ke::Vec2 at = centreOf(target);
    const ke::Vec2 beside(at.x, at.y + 120);
    touchBegin(0, at);
    step(2);
    touchBegin(0, c.secondOnButton ? at : beside);
    step(2);
    touchEnd(0, c.secondOnButton ? at : beside);
    if (c.secondOnButton) {
        EXPECT_TRUE(stepUntil(answered, 60)) << "the second press's release";
    } else {
        step(30);
        EXPECT_FALSE(answered()) << "a release beside the button";
        EXPECT_TRUE(answers(find, answered)) << "the next taps";
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, LostTouchPressAgainTest,
                         testing::Values(PressAgainCase{"BackToTitle", "backToTitle", true},
                                         PressAgainCase{"BackToTitleThenBeside", "backToTitle", false},
                                         PressAgainCase{"BackToGameThenBeside", "backToGame", false},
                                         PressAgainCase{"Start", "start", true},
                                         PressAgainCase{"StartThenBeside", "start", false},
                                         PressAgainCase{"Retry", "retry", true},
                                         PressAgainCase{"RetryThenBeside", "retry", false}),
                         ke::test::CaseNameOf());

// ---- random sequences ----------------------------------------------------------------------------

// Seeded random sequences of what hosts and players do to touches: presses,
// presses of a finger that is already down, releases that never arrive,
// cancels, a second finger, taps that change the screen (so presses land in
// transitions), waits, and trips to the background. After each one the player
// comes back and taps: the pause overlay's back-to-game, then back-to-title,
// then START, and RETRY when a run ended, must each answer.
TEST_F(LostTouchTest, AfterAnyRandomSequenceTheOverlayAndStartAnswer) {
    constexpr int kSequences = 200;
    constexpr int kEventsPerSequence = 12;
    launch();
    std::mt19937 rng(21);
    auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    std::vector<std::string> deaf;
    bool background = false;

    // Mostly a button of the screen on show, else a point anywhere.
    auto somewhere = [&]() -> ke::Vec2 {
        const ke::Node* buttons[] = {startButton(),
                                     pauseButton(),
                                     retryButton(),
                                     overlayItem(PauseLayer::kTagItemBackToGame),
                                     overlayItem(PauseLayer::kTagItemBackToTitle),
                                     overlayItem(PauseLayer::kTagItemMoreApps)};
        std::vector<ke::Vec2> points;
        for (const ke::Node* b : buttons)
            if (b) points.push_back(centreOf(b));
        const ke::Size win = ke::Director::getInstance()->getWinSize();
        const ke::Vec2 anywhere(float(pick(320)) * win.width / 320, float(pick(480)) * win.height / 480);
        if (points.empty() || pick(4) == 0) return anywhere;
        return points[pick(uint32_t(points.size()))];
    };

    for (int sequence = 0; sequence < kSequences; ++sequence) {
        for (int event = 0; event < kEventsPerSequence; ++event) {
            switch (pick(12)) {
                case 0:
                case 1:
                    touchBegin(0, somewhere());  // again, if the finger is down
                    break;
                case 2:
                    touchEnd(0, somewhere());
                    break;
                case 3:
                    touchCancel(0, somewhere());
                    break;
                case 4:
                case 5:
                    fingerTap(somewhere());
                    break;
                case 6:
                    touchBegin(1, somewhere());
                    break;
                case 7:
                    touchEnd(1, somewhere());
                    break;
                case 8:
                    fingerTap(somewhere(), 1);
                    break;
                case 9:
                    step(1 + int(pick(300)));
                    break;
                case 10:
                    if (background) {
                        app.applicationWillEnterForeground();
                    } else {
                        app.applicationDidEnterBackground();
                    }
                    background = !background;
                    break;
                default:
                    break;  // finger 0's release never arrives
            }
            step(1);
        }
        if (background) app.applicationWillEnterForeground();
        background = false;
        // The second finger lifts; the first one's last release may still be lost.
        touchEnd(1, ke::VisibleRect::center());

        // The player comes back and taps. Each screen leads on to the overlay and the title.
        bool overlayAnswered = false, titleAnswered = false, startAnswered = false;
        std::string failed;
        for (int leg = 0; leg < 24 && failed.empty() && !startAnswered; ++leg) {
            switch (screen()) {
                case Screen::Title:
                    if (!answers(startButton, [] { return screen() == Screen::TapToStart; }))
                        failed = "START";
                    startAnswered = overlayAnswered && titleAnswered;
                    break;
                case Screen::TapToStart:
                    fingerTap(ke::VisibleRect::center());
                    step(5);
                    break;
                case Screen::Running:
                    if (!answers(pauseButton, [] { return screen() != Screen::Running; })) failed = "pause";
                    break;
                case Screen::Paused:
                    if (!overlayAnswered) {
                        overlayAnswered = answers([] { return overlayItem(PauseLayer::kTagItemBackToGame); },
                                                  [] { return screen() != Screen::Paused; });
                        if (!overlayAnswered) failed = "back to game";
                    } else {
                        titleAnswered = answers([] { return overlayItem(PauseLayer::kTagItemBackToTitle); },
                                                [] { return screen() == Screen::Title; });
                        if (!titleAnswered) failed = "back to title";
                    }
                    break;
                case Screen::Result:
                    if (!answers(retryButton, [] { return screen() == Screen::TapToStart; }))
                        failed = "RETRY";
                    break;
                case Screen::Over:
                case Screen::Other:
                    step(30);
                    break;
            }
        }
        if (failed.empty() && !startAnswered) failed = "never reached the title";
        if (!failed.empty()) {
            deaf.push_back("sequence " + std::to_string(sequence) + ": " + failed);
            // The player kills the app and starts it again.
            restartFixture();
            launch();
        }
    }
    EXPECT_TRUE(deaf.empty()) << deaf.size() << " of " << kSequences << " deaf, first: " << deaf[0];
}

}  // namespace
