// The game scene as the GLES2 renderer draws it, captured through GameScene::takeScreenCapture
// at three device sizes: the tap-to-start screen and a frame in the middle of a played run.
#include <cmath>
#include <filesystem>
#include <string>

#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "support/GLTest.h"
#include "support/GameSheetsTest.h"
#include "support/RunPilot.h"

namespace {

using ke::test::Picture;

class GameSceneGoldenTest : public ke::test::GLTest {
protected:
    GameSceneGoldenTest() : GLTest(gametest::gameView()) {}
    void SetUp() override {
        // A fatal assertion in the base SetUp returns from that function alone, so the failure is
        // checked here before any sheet is loaded.
        ke::test::GLTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* sheet : gametest::kGameSheets) {
            ASSERT_TRUE(ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) << sheet;
        }
    }

    // Call this before creating a scene, since layout reads the window size. The fixed width keeps
    // 320 points across and the height follows the frame's shape: 640x1136 gives 568 points.
    void useFrame(float w, float h) {
        ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
        view->setFrameSize(w, h);
        view->setDesignResolutionSize(320, 480, ke::ResolutionPolicy::FIXED_WIDTH);
        GameViewHelper::resetCachesForTests();
    }

    Picture capture(GameScene* scene) {
        Picture picture;
        const std::string path = tempDir() + "screenshot.png";
        // Removing the old picture makes a capture that writes nothing fail at the load, instead
        // of passing on the previous picture.
        std::filesystem::remove(path);
        EXPECT_TRUE(scene->takeScreenCapture());
        EXPECT_TRUE(ke::test::loadPng(path, picture)) << path;
        return picture;
    }

    void touch(bool down) {
        if (down) {
            touchBegin(0, ke::Vec2(160, 240));
        } else {
            touchEnd(0, ke::Vec2(160, 240));
        }
    }
};

TEST_F(GameSceneGoldenTest, CaptureIsTheDrawnFrame) {
    ke::RandomSource::seed(1);
    GameScene* scene = GameScene::createWithGameMode(GameMode::Normal);
    ke::Director::getInstance()->runWithScene(scene);
    step(2);
    const Picture drawn = drawFrame();
    const Picture captured = capture(scene);
    ASSERT_EQ(captured.width, 640);
    ASSERT_EQ(captured.height, 960);
    // Up to 16 of the 614,400 pixels may differ, so small rounding between the two draws doesn't
    // fail the test.
    EXPECT_LE(ke::test::countDifferingPixels(captured, drawn, 2), 16u);
}

TEST_F(GameSceneGoldenTest, TapToStartAndMidRunAtThreeSizes) {
    struct Device {
        float w, h;
    };
    for (const Device d : {Device{640, 960}, Device{640, 1136}, Device{768, 1024}}) {
        const std::string size = std::to_string(int(d.w)) + "x" + std::to_string(int(d.h));
        SCOPED_TRACE(size);
        useFrame(d.w, d.h);
        // Seeded again for each device, so the random choices of one pass don't depend on how many
        // numbers the pass before drew.
        ke::RandomSource::seed(1);
        GameScene* scene = GameScene::createWithGameMode(GameMode::Normal);
        ASSERT_NE(scene, nullptr);
        ke::Director::getInstance()->replaceScene(scene);
        step(2);

        // The window in whole points, at two pixels a point.
        const ke::Size win = ke::Director::getInstance()->getWinSize();
        Picture start = capture(scene);
        // 768x1024 is 320 by about 426.7 points; the height rounds up to 427, so the picture is
        // 640x854.
        ASSERT_EQ(start.width, 2 * int(std::ceil(win.width)));
        ASSERT_EQ(start.height, 2 * int(std::ceil(win.height)));
        EXPECT_TRUE(ke::test::matchesGolden("game_taptostart_" + size, start));

        tap(ke::Vec2(160, 240));
        gametest::RunPilot pilot(scene->getGameLayer());
        for (int f = 0; f < 150; ++f) {
            // The pilot decides before each frame is stepped, so a press or release takes effect
            // in that same frame.
            pilot.applyNext([&] { touch(true); }, [&] { touch(false); });
            step(1);
        }
        // A run that ended early would put the wrong picture against the golden, so stop here
        // first.
        ASSERT_FALSE(scene->getIsGameOver());
        const Picture run = capture(scene);
        EXPECT_TRUE(ke::test::matchesGolden("game_midrun_" + size, run));

        // Probe: the top-left corner is darker under the tap-to-start dimming than in the run.
        auto brightness = [](const Picture& p) {
            long sum = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const uint8_t* px = p.at(x, y);
                    sum += px[0] + px[1] + px[2];
                }
            }
            return double(sum) / (40 * 40 * 3);
        };
        // A half-black layer over a corner of brightness 200 leaves about 100, well below the
        // limit of 140. The 0.7 leaves room for scenery that differs between the two moments.
        EXPECT_LT(brightness(start), 0.7 * brightness(run));
    }
}

}  // namespace
