// The Android renderer entry through what a phone does to its GL: the context
// destroyed while the app is away and a new one on its return, a new activity
// (a new view, a new context) in a process that lives on, a surface that
// changes size under a live context. Each picture after such an event is
// compared with the same screen drawn by a phone to which nothing happened.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AndroidHost.h"
#include "Scenes/ClearLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "assets/FolderFileSource.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/VisibleRect.h"
#include "platform/Random.h"
#include "platform/RecordingHostCall.h"
#include "render/gles/GLRenderer.h"
#include "scene/Scene.h"
#include "support/GameView.h"
#include "support/Golden.h"
#include "support/PhoneEGL.h"
#include "support/TestSupport.h"

namespace {

using ke::test::Picture;

constexpr uint64_t kSeed = 777;

enum class Screen { Title, PausedRun, Result };

const char* nameOf(Screen s) {
    return s == Screen::Title ? "Title" : s == Screen::PausedRun ? "PausedRun" : "Result";
}

class AndroidLifecycleGLTest : public ke::test::EngineTest {
protected:
    AndroidLifecycleGLTest() : EngineTest(gametest::gameView()) {}

    void TearDown() override {
        EngineTest::TearDown();  // the renderer goes while its context is current
        _host.reset();
        _egl.reset();
    }

    // A fresh process: its first view, context and surface, then the launch.
    void launch(int width, int height) {
        restartFixture();
        ke::RandomSource::seed(kSeed);
        _host.reset();
        _egl.reset();
        _egl = ke::test::PhoneEGL::create(width, height);
        ASSERT_NE(_egl, nullptr) << "no EGL pbuffer context on this machine";
        _host = std::make_unique<AndroidHost>();
        _host->createApplication();
        _host->surfaceCreated();
        {
            ke::test::LogCapture quiet;
            _host->surfaceChanged(width, height, tempDir() + "files",
                                  std::make_unique<ke::FolderFileSource>(KE_RESOURCE_DIR));
        }
        ASSERT_TRUE(_host->isLaunched());
        _now = 5000000000;
        _host->drawFrame(_now);
    }

    // Calls of onDrawFrame, one 60 Hz frame apart.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            _now += ke::FixedStepClock::kNanosecondsPerSecond / 60 + 1;
            _host->drawFrame(_now);
        }
    }

    // A finger's tap on the point (window points), two frames long.
    void tap(const ke::Vec2& points) {
        const ke::Vec2 px = ke::Director::getInstance()->getOpenGLView()->convertPointsToFramePixels(points);
        _host->touchesBegin(0, px.x, px.y);
        frames(2);
        _host->touchesEnd(0, px.x, px.y);
        frames(1);
    }
    void tapNode(const ke::Node* node) {
        ASSERT_NE(node, nullptr);
        const ke::Size s = node->getContentSize();
        tap(node->convertToWorldSpace(ke::Vec2(s.width / 2, s.height / 2)));
    }

    static ke::Scene* running() { return ke::Director::getInstance()->getRunningScene(); }
    static ke::Node* findTag(ke::Node* node, int tag) {
        if (!node || node->getTag() == tag) return node;
        for (ke::Node* child : node->getChildren())
            if (ke::Node* found = findTag(child, tag)) return found;
        return nullptr;
    }

    // From the title that the launch shows to the screen asked for.
    void reach(Screen screen) {
        frames(90);
        if (screen == Screen::Title) return;
        auto* title = dynamic_cast<TitleLayer*>(running());
        ASSERT_NE(title, nullptr);
        tapNode(title->getChildByTag(TitleLayer::kTagStartMenu)->getChildByTag(TitleLayer::kTagStart));
        frames(70);
        auto* game = dynamic_cast<GameScene*>(running());
        ASSERT_NE(game, nullptr);
        tap(ke::VisibleRect::center());
        frames(30);
        ASSERT_TRUE(game->getIsGameStart());
        if (screen == Screen::PausedRun) {
            tap(ke::VisibleRect::center());
            frames(20);
            ASSERT_FALSE(game->getIsGameOver());
            return;
        }
        // Nobody presses: the front rider falls into the first gap and the result follows.
        for (int i = 0; i < 60 * 30 && !resultShown(); ++i) frames(1);
        ASSERT_TRUE(resultShown());
        frames(60);
    }
    static bool resultShown() {
        ke::Scene* s = running();
        return s && !ke::Director::getInstance()->isInTransition() &&
               dynamic_cast<ClearLayer*>(s->getChildByTag(1)) != nullptr;
    }

    // The activity's onPause and onResume around whatever happens to the GL meanwhile.
    template <typename Meanwhile>
    void awayAndBack(Meanwhile meanwhile) {
        _host->pause();
        frames(0);
        meanwhile();
        _host->resume();
    }

    Picture picture() {
        Picture p;
        auto* gl = dynamic_cast<ke::GLRenderer*>(ke::Director::getInstance()->getRenderer());
        std::vector<uint8_t> raw;
        int w = 0, h = 0;
        if (!gl || !gl->readFramebuffer(raw, w, h)) return p;
        p.width = w;
        p.height = h;
        p.rgba.resize(raw.size());
        const size_t row = size_t(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(&raw[size_t(h - 1 - y) * row], row, &p.rgba[size_t(y) * row]);
        return p;
    }

    static ::testing::AssertionResult same(const Picture& expected, const Picture& actual) {
        if (expected.empty() || actual.empty()) return ::testing::AssertionFailure() << "no picture";
        const ke::test::GoldenTolerance tolerance;
        int worst = 0;
        const size_t differing = ke::test::countDifferingPixels(expected, actual, tolerance.channel, &worst);
        if (differing <= tolerance.maxDifferingPixels) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differing << " pixels differ (by up to " << worst << ")";
    }

    std::unique_ptr<ke::test::PhoneEGL> _egl;
    std::unique_ptr<AndroidHost> _host;
    int64_t _now = 0;
};

// After the screen is reached: background, whatever the event does to the GL,
// foreground, then the surface as GLSurfaceView reports it, and 30 frames.
struct LossCase {
    Screen screen;
    bool newActivity;  // Back ended the activity; the launcher starts a new one in the same process
};

class AndroidContextLossTest : public AndroidLifecycleGLTest,
                               public ::testing::WithParamInterface<LossCase> {};

TEST_P(AndroidContextLossTest, TheNextFramesAreThePicturesDrawnWithoutTheLoss) {
    const LossCase c = GetParam();
    auto play = [&](bool lose) {
        launch(640, 960);
        reach(c.screen);
        awayAndBack([&] {
            if (!lose) return;
            _egl->destroyContext();
            // A new activity's view has a surface of its own as well.
            if (c.newActivity) {
                ASSERT_TRUE(_egl->resizeSurface(640, 960));
            }
            ASSERT_TRUE(_egl->makeContext());
        });
        if (lose) {
            if (c.newActivity)
                _host->createApplication();  // a host that calls the entry again changes nothing
            _host->surfaceCreated();
        }
        _host->surfaceChanged(640, 960, tempDir() + "files", nullptr);
        ke::test::LogCapture log;
        frames(30);
        const unsigned errors = ke::test::PhoneEGL::drainGLErrors();
        EXPECT_EQ(log.count("GL error"), 0u);
        EXPECT_EQ(errors, 0u);
        return picture();
    };
    const Picture kept = play(false);
    const Picture lost = play(true);
    EXPECT_TRUE(same(kept, lost)) << nameOf(c.screen);
    if (c.screen == Screen::PausedRun) {
        auto* game = dynamic_cast<GameScene*>(running());
        ASSERT_NE(game, nullptr);
        EXPECT_NE(game->getChildByTag(GameScene::kTagPauseLayer), nullptr);
        EXPECT_FALSE(game->getIsGameOver());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AndroidContextLossTest,
                         ::testing::Values(LossCase{Screen::Title, false}, LossCase{Screen::PausedRun, false},
                                           LossCase{Screen::Result, false}, LossCase{Screen::Title, true},
                                           LossCase{Screen::PausedRun, true}, LossCase{Screen::Result, true}),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(nameOf(info.param.screen)) +
                                    (info.param.newActivity ? "AfterBackAndRelaunch" : "AfterContextLoss");
                         });

// A surface resized under a live context (split screen, a folding phone, a
// pop-up window): each size in turn shows the screen as a launch at that size
// shows it, and a run in progress pauses and is shown whole.
struct Frame {
    int width, height;
};
const Frame kResizes[] = {{640, 480}, {1080, 2400}};

class AndroidResizeTest : public AndroidLifecycleGLTest, public ::testing::WithParamInterface<Screen> {
protected:
    void resize(const Frame& f) {
        ASSERT_TRUE(_egl->resizeSurface(f.width, f.height));
        _host->surfaceChanged(f.width, f.height, tempDir() + "files", nullptr);
    }
};

TEST_P(AndroidResizeTest, EachSizeShowsTheScreenAsALaunchAtThatSizeDoes) {
    const Screen screen = GetParam();
    long long score = -1;
    std::vector<Picture> resized;
    launch(640, 960);
    reach(screen);
    const size_t adverts = host()->countCalls("showOptionalAd");
    if (screen == Screen::Result)
        score = dynamic_cast<ClearLayer*>(running()->getChildByTag(1))->getScorePoint();
    for (const Frame& f : kResizes) {
        SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height));
        ke::RandomSource::seed(kSeed);
        ke::test::LogCapture log;
        const size_t told = host()->countCalls("setWindowSize");
        resize(f);
        EXPECT_EQ(host()->countCalls("setWindowSize"), told + 1);
        frames(40);
        EXPECT_EQ(log.count("GL error"), 0u);
        EXPECT_EQ(ke::test::PhoneEGL::drainGLErrors(), 0u);
        const ke::Size win = ke::Director::getInstance()->getWinSize();
        EXPECT_EQ(log.count("windowSize " + std::to_string(win.width) + " x " + std::to_string(win.height)),
                  1u);
        if (screen == Screen::PausedRun) {
            // Not lost: paused on its overlay, and drawn whole inside the new frame.
            auto* game = dynamic_cast<GameScene*>(running());
            ASSERT_NE(game, nullptr);
            EXPECT_TRUE(game->getIsGameStart());
            EXPECT_FALSE(game->getIsGameOver());
            EXPECT_NE(game->getChildByTag(GameScene::kTagPauseLayer), nullptr);
            EXPECT_TRUE(ke::Director::getInstance()->isPaused());
            const ke::Rect box = game->getBoundingBox();
            const ke::Rect visible = ke::VisibleRect::getVisibleRect();
            EXPECT_GE(box.getMinX(), visible.getMinX() - 0.01f);
            EXPECT_GE(box.getMinY(), visible.getMinY() - 0.01f);
            EXPECT_LE(box.getMaxX(), visible.getMaxX() + 0.01f);
            EXPECT_LE(box.getMaxY(), visible.getMaxY() + 0.01f);
            EXPECT_TRUE(std::abs(box.size.width - visible.size.width) < 0.01f ||
                        std::abs(box.size.height - visible.size.height) < 0.01f)
                << "fills its frame one way";
        } else {
            resized.push_back(picture());
        }
    }
    if (screen == Screen::PausedRun) {
        // The player goes on with the run in its fitted frame.
        auto* game = dynamic_cast<GameScene*>(running());
        ASSERT_NE(game, nullptr);
        tapNode(findTag(game->getChildByTag(GameScene::kTagPauseLayer), PauseLayer::kTagItemBackToGame));
        frames(30);
        EXPECT_FALSE(ke::Director::getInstance()->isPaused());
        EXPECT_EQ(game->getChildByTag(GameScene::kTagPauseLayer), nullptr);
        return;
    }

    // Laid out again, a result is not a new play: no count, no advert, no review prompt.
    EXPECT_EQ(host()->countCalls("showOptionalAd"), adverts);

    // The same screens, each launched at its size and drawn as many frames.
    for (size_t i = 0; i < resized.size(); ++i) {
        const Frame& f = kResizes[i];
        SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height));
        launch(f.width, f.height);  // the title, after the same seed
        if (screen == Screen::Result) {
            ke::RandomSource::seed(kSeed);
            ke::Director::getInstance()->replaceScene(ClearLayer::sceneWithResult(GameMode::Normal, score));
        }
        frames(40);
        EXPECT_TRUE(same(picture(), resized[i])) << nameOf(screen);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AndroidResizeTest,
                         ::testing::Values(Screen::Title, Screen::PausedRun, Screen::Result),
                         [](const ::testing::TestParamInfo<Screen>& info) { return nameOf(info.param); });

}  // namespace
