// The Android renderer entry as a phone drives it: real time in uneven
// slices (60, 90 and 120 Hz displays, slow frames, stalls), touches in surface
// pixels between two onDrawFrame calls. The run it plays, recorded as a touch
// timeline with its seed, must replay to the same scores through the desktop
// runner (`kettle --headless --taps FILE --seed S`).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "AndroidHost.h"
#include "Scenes/ClearLayer.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/TitleLayer.h"
#include "TouchTimeline.h"
#include "assets/FolderFileSource.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "scene/MenuItem.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GameView.h"
#include "support/RunPilot.h"
#include "support/TestSupport.h"

namespace {

constexpr uint64_t kSeed = 20240611;
constexpr int64_t kMs = 1000000;

// The last line `kettle` prints, from the arguments given.
std::string kettleJson(const std::string& args) {
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                                std::string(KE_KETTLE_EXE) + "' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::string();
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const size_t nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

// The text after "key": in a flat JSON object, up to the next ',' or '}' (or its ']').
std::string field(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size() + 3;
    const size_t end = json[start] == '[' ? json.find(']', start) + 1 : json.find_first_of(",}", start);
    return json.substr(start, end - start);
}

class AndroidHostTest : public ke::test::EngineTest {
protected:
    AndroidHostTest() : EngineTest(gametest::gameView()) {}

    // A finger on the glass: points of the window, handed over in surface pixels.
    void press(const ke::Vec2& points) {
        _at = ke::Director::getInstance()->getOpenGLView()->convertPointsToFramePixels(points);
        host.touchesBegin(0, _at.x, _at.y);
        _down = true;
    }
    void release() {
        if (_down) host.touchesEnd(0, _at.x, _at.y);
        _down = false;
    }

    static ke::Vec2 centre(const ke::Node* node) {
        if (!node) return ke::Vec2(-100, -100);  // off the screen: a tap that does nothing
        const ke::Size s = node->getContentSize();
        return node->convertToWorldSpace(ke::Vec2(s.width / 2, s.height / 2));
    }

    AndroidHost host;
    bool _down = false;
    ke::Vec2 _at;
};

// The UI thread hears of the insets and of low memory: what it passes on
// reaches the engine on the game thread, at the next frame once the game has
// launched, and insets sent before the launch are laid out by the first screen.
TEST_F(AndroidHostTest, SafeInsetsAndMemoryTrimsFromTheUiThreadTakeEffectOnTheGameThread) {
    ke::Director* director = ke::Director::getInstance();
    host.createApplication();
    std::thread early([&] { host.setSafeInsets(100, 60, 0, 0); });
    early.join();
    {
        ke::test::LogCapture quiet;
        host.surfaceChanged(1080, 2400, tempDir() + "files",
                            std::make_unique<ke::FolderFileSource>(KE_RESOURCE_DIR));
    }
    ASSERT_TRUE(host.isLaunched());
    EXPECT_EQ(director->getSafeAreaInsets(), (ke::SafeAreaInsets{100, 60, 0, 0}));
    int64_t now = 1000 * kMs;
    host.drawFrame(now);

    std::thread later([&] { host.setSafeInsets(120, 80, 0, 0); });
    later.join();
    EXPECT_EQ(director->getSafeAreaInsets(), (ke::SafeAreaInsets{100, 60, 0, 0})) << "not before a frame";
    host.drawFrame(now += 17 * kMs);
    EXPECT_EQ(director->getSafeAreaInsets(), (ke::SafeAreaInsets{120, 80, 0, 0}));

    // A picture nobody shows any more: dropped by the trim, with one line.
    ke::TextureCache* textures = ke::TextureCache::getInstance();
    ke::Texture2D* idle = textures->addImage("images/ending_gameimage.png");
    ASSERT_NE(idle, nullptr);
    const size_t idleBytes = size_t(idle->getPixelsWide()) * size_t(idle->getPixelsHigh()) * 4;
    const size_t kept = textures->getTextureCount() - 1;
    ke::test::LogCapture log;
    std::thread trim([&] { host.trimMemory(60); });
    trim.join();
    EXPECT_EQ(log.count("main: trim memory"), 0u);
    host.drawFrame(now += 17 * kMs);
    // The sounds' share is whatever the device decoded (none without one): the line adds up.
    ASSERT_EQ(log.count("main: trim memory (level 60): freed "), 1u);
    int read = 0;
    for (const std::string& line : log.lines()) {
        unsigned long total = 0, pictures = 0, sounds = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: trim memory (level 60): freed %lu bytes (%lu of textures, %lu of sounds)",
                        &total, &pictures, &sounds) != 3)
            continue;
        // The idle picture, and whatever else only the cache holds (a font the title prepared).
        EXPECT_GE(pictures, idleBytes);
        EXPECT_EQ(total, pictures + sounds);
        ++read;
    }
    EXPECT_EQ(read, 1);
    EXPECT_EQ(textures->getTextureForKey("images/ending_gameimage.png"), nullptr);
    EXPECT_LE(textures->getTextureCount(), kept);
    EXPECT_NE(textures->getTextureForKey("images/title_gameimage.png"), nullptr) << "what the title's sprites use stays";
}

TEST_F(AndroidHostTest, ARunPlayedOnThePhoneReplaysToTheSameScoresOnTheDesktop) {
    ke::RandomSource::seed(kSeed);
    host.createApplication();
    {
        ke::test::LogCapture quiet;  // no GL context here: the null renderer stays
        host.surfaceChanged(640, 960, tempDir() + "files",
                            std::make_unique<ke::FolderFileSource>(KE_RESOURCE_DIR));
    }
    ASSERT_TRUE(host.isLaunched());
    TouchRecorder recorder;
    recorder.start();

    ke::Director* director = ke::Director::getInstance();
    std::mt19937_64 random(kSeed);
    auto slice = [&random] {
        const int kind = int(random() % 100);
        if (kind < 60) return 16 * kMs + int64_t(random() % (2 * kMs)) - kMs / 3;  // 60 Hz, jittery
        if (kind < 75) return 8 * kMs + int64_t(random() % kMs);                   // 120 Hz
        if (kind < 85) return 11 * kMs + int64_t(random() % kMs);                  // 90 Hz
        if (kind < 97) return 25 * kMs + int64_t(random() % (20 * kMs));           // slow frames
        return 120 * kMs + int64_t(random() % (200 * kMs));                        // a stall
    };

    int64_t now = 987654321;
    const int64_t started = now;
    host.drawFrame(now);
    int callsWithoutFrame = 0, callsCatchingUp = 0;
    std::vector<long long> scores;
    long titleSince = -1, resultSince = -1, runFrames = 0;
    uint64_t ranLast = 0;
    // Compared only, and forgotten when the screen changes: a new scene may
    // take the address of the one before.
    ke::Scene* lastResult = nullptr;
    GameScene* piloted = nullptr;
    std::unique_ptr<gametest::RunPilot> pilot;
    for (int call = 0; call < 60000; ++call) {
        // Between two onDrawFrame calls: what a player does on what shows.
        ke::Scene* running = director->getRunningScene();
        const long frame = long(director->getTotalFrames());
        auto* scene = dynamic_cast<GameScene*>(running);
        if (_down && !(scene && scene->getIsGameStart())) {
            release();  // a tap on a menu lifts on the next call
        } else if (director->isInTransition() || !running) {
        } else if (auto* title = dynamic_cast<TitleLayer*>(running)) {
            if (titleSince < 0) titleSince = frame;
            if (frame - titleSince > 60)
                press(centre(
                    title->getChildByTag(TitleLayer::kTagStartMenu)->getChildByTag(TitleLayer::kTagStart)));
        } else if (scene) {
            lastResult = nullptr;  // scenes come and go; the next may reuse an address
            if (!scene->getIsGameStart()) {
                if (scene->getChildByTag(GameScene::kTagTapToStart)) press(ke::Vec2(160, 240));
            } else if (!scene->getIsGameOver() && runFrames < 40 * 60) {
                if (piloted != scene) {
                    piloted = scene;
                    pilot = std::make_unique<gametest::RunPilot>(scene->getGameLayer());
                    runFrames = 0;
                }
                // The pilot thinks once a frame; here it catches up on the
                // frames the last call ran, as a player reacts to a late picture.
                for (uint64_t i = 0; i < std::max<uint64_t>(ranLast, 1); ++i) {
                    ++runFrames;
                    pilot->applyNext([&] { press(ke::Vec2(160, 240)); }, [&] { release(); });
                }
            } else {
                release();
            }
        } else if (auto* result = dynamic_cast<ClearLayer*>(running->getChildByTag(1))) {
            piloted = nullptr;
            if (running != lastResult) {
                lastResult = running;
                resultSince = frame;
                scores.push_back(result->getScorePoint());
            }
            if (scores.size() == 2 && frame > resultSince + 60) break;
            if (scores.size() < 2 && frame >= resultSince + 60) press(centre(result->getRetryButton()));
        }

        const uint64_t before = director->getTotalFrames();
        now += slice();
        host.drawFrame(now);
        ranLast = director->getTotalFrames() - before;
        callsWithoutFrame += ranLast == 0;
        callsCatchingUp += ranLast > 1;
    }
    ASSERT_EQ(scores.size(), 2u) << "the runs never reached their results; showing "
                                 << director->getRunningScene()->getClassName();
    EXPECT_GT(scores[0] + scores[1], 60);
    // The clock was made to work: displays faster than the game, catch-ups,
    // and stalls whose frames were dropped.
    EXPECT_GT(callsWithoutFrame, 20);
    EXPECT_GT(callsCatchingUp, 20);
    const long frames = long(director->getTotalFrames());
    EXPECT_LT(frames, (now - started) * 60 / ke::FixedStepClock::kNanosecondsPerSecond);

    const std::string taps = tempDir() + "phone.taps";
    ASSERT_TRUE(recorder.save(taps, frames));
    ASSERT_GT(recorder.getTimeline().events.size(), 10u);

    const std::string json = kettleJson("--headless --seed " + std::to_string(kSeed) + " --writable-dir '" +
                                        tempDir() + "desktop' --taps '" + taps + "'");
    ASSERT_FALSE(json.empty()) << "kettle failed";
    EXPECT_EQ(field(json, "scores"), "[" + std::to_string(scores[0]) + "," + std::to_string(scores[1]) + "]")
        << json;
    EXPECT_EQ(field(json, "frames"), std::to_string(frames)) << json;
    EXPECT_EQ(field(json, "scene"), "\"ClearLayer\"") << json;
}

}  // namespace
