// The game scene during a run, headless with the null renderer: the cost of one full frame
// (update + visit + batching), its heap allocations once the run is going, its draw calls, and
// the simulation of a whole 60-second run. The run is played by the test pilot, so the frames
// include jumps, relays, landings, rail recycling and both scenery changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchEngine.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Services/SoundManager.h"
#include "Sprites/ObjectManager.h"
#include "Sprites/PlayerSprite.h"
#include "Utils/GameViewHelper.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "render/Renderer.h"
#include "storage/UserDefault.h"
#include "support/AllocationCounter.h"
#include "support/RunPilot.h"

#ifndef KE_RESOURCE_DIR
#define KE_RESOURCE_DIR "Resources"
#endif

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kRunFrames = 60 * 60;

// The engine as the game's start-up leaves it, headless, with a private save file.
void setUpEngine() {
    static std::string writable;
    if (writable.empty()) {
        char pattern[] = "/tmp/ke_bench_XXXXXX";
        const char* dir = mkdtemp(pattern);
        writable = std::string(dir ? dir : "/tmp") + "/";
    }
    // The world's touch diagnostics would otherwise be timed as terminal output.
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    resetBenchEngine();
    ke::FileUtils* files = ke::FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(KE_RESOURCE_DIR) + "/");
    files->setSearchPaths({"particle", "images", "data", "fonts", "sounds"});
    files->setWritablePath(writable);
    ke::UserDefault::setStoragePath(writable + "UserDefault.kvs");
    ke::AudioEngine::installSilent();
    ke::RandomSource::seed(1);
    for (const char* sheet : {"main_gameimage.plist", "main_gameimage1.plist", "main_gameimage2.plist",
                              "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist"}) {
        ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }
}

void touch(bool down) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    const ke::Vec2 px = view->convertPointsToFramePixels(ke::Vec2(160, 240));
    const intptr_t ids[1] = {0};
    const float xs[1] = {px.x}, ys[1] = {px.y};
    if (down) {
        view->handleTouchesBegin(1, ids, xs, ys);
    } else {
        view->handleTouchesEnd(1, ids, xs, ys);
    }
}

// A game scene on stage with its run started (the first release).
GameScene* startRun() {
    GameScene* scene = GameScene::createWithGameMode(GameMode::Normal);
    ke::Director* director = ke::Director::getInstance();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
    director->mainLoop(kFrame);
    director->mainLoop(kFrame);
    touch(true);
    touch(false);
    return scene;
}

void pilotFrame(gametest::RunPilot& pilot) {
    pilot.applyNext([&] { touch(true); }, [&] { touch(false); });
    ke::Director::getInstance()->mainLoop(kFrame);
}

// One frame of a piloted run per iteration; a run that ends is replaced, off the clock.
void BM_GameSceneFrame(benchmark::State& state) {
    setUpEngine();
    GameScene* scene = startRun();
    auto pilot = std::make_unique<gametest::RunPilot>(scene->getGameLayer());
    // Two seconds in: pools, queues and label buffers have their working size.
    for (int i = 0; i < 120; ++i) pilotFrame(*pilot);

    ke::Director* director = ke::Director::getInstance();
    uint64_t frames = 0, allocations = 0, allocatingFrames = 0, maxAllocations = 0;
    uint64_t quietFrames = 0, quietAllocations = 0, drawCalls = 0, maxDrawCalls = 0, quads = 0, over8 = 0;
    for (auto _ : state) {
        if (scene->getIsGameOver()) {
            state.PauseTiming();
            scene = startRun();
            pilot = std::make_unique<gametest::RunPilot>(scene->getGameLayer());
            for (int i = 0; i < 120; ++i) pilotFrame(*pilot);
            state.ResumeTiming();
        }
        const gametest::RunPilot::Input input = pilot->next();
        // A frame is quiet when no rider changes state in it: no press or release, no
        // relay, no landing. Judged from the riders before and after the frame.
        uint32_t before = 0;
        for (PlayerSprite* p : scene->getGameLayer()->getPlayers()) {
            before = before * 4 + (p->IsRunning() ? 0 : p->IsJumpingUp() ? 1 : 2);
        }
        ke::test::AllocationCounter scope;
        if (input == gametest::RunPilot::Input::Press) touch(true);
        if (input == gametest::RunPilot::Input::Release) touch(false);
        director->mainLoop(kFrame);
        const uint64_t n = scope.count();
        uint32_t after = 0;
        for (PlayerSprite* p : scene->getGameLayer()->getPlayers()) {
            after = after * 4 + (p->IsRunning() ? 0 : p->IsJumpingUp() ? 1 : 2);
        }
        ++frames;
        allocations += n;
        allocatingFrames += n > 0;
        maxAllocations = std::max(maxAllocations, n);
        if (input == gametest::RunPilot::Input::None && before == after) {
            ++quietFrames;
            quietAllocations += n;
        }
        const ke::RendererStats& stats = director->getRenderer()->getLastFrameStats();
        drawCalls += stats.drawCalls;
        maxDrawCalls = std::max<uint64_t>(maxDrawCalls, stats.drawCalls);
        over8 += stats.drawCalls > 8;
        quads += stats.quads;
    }
    const double f = frames ? double(frames) : 1.0;
    state.counters["allocs_per_frame"] = double(allocations) / f;
    state.counters["allocs_per_quiet_frame"] =
        quietFrames ? double(quietAllocations) / double(quietFrames) : 0.0;
    state.counters["allocating_frames_pct"] = 100.0 * double(allocatingFrames) / f;
    state.counters["max_allocs_in_a_frame"] = double(maxAllocations);
    state.counters["draw_calls_per_frame"] = double(drawCalls) / f;
    state.counters["max_draw_calls"] = double(maxDrawCalls);
    // Only while two scenery sets are on screen (from 380 to 404 m and 680 to 704 m).
    state.counters["frames_over_8_draw_calls_pct"] = 100.0 * double(over8) / f;
    state.counters["quads_per_frame"] = double(quads) / f;
    resetBenchEngine();
}

// The end of a run, from the first death to the frame before the result scene is built: the
// death animations, the riders gliding on, the world stopping and the 2-second wait. Two ways to
// die: running into a gap (no input after the warm-up), and jumping at every chance until a
// rider falls off the bottom or runs into a gap. The time includes the frame that builds the
// result scene (and saves the scores); the counters leave that frame out.
struct EndOfRun {
    uint64_t frames = 0, allocations = 0, maxAllocations = 0;
};

// The scene's building and the warm-up are off the clock when `state` is given.
EndOfRun playToResult(bool jumping, benchmark::State* state) {
    ke::Director* director = ke::Director::getInstance();
    if (state) state->PauseTiming();
    GameScene* scene = startRun();
    {
        gametest::RunPilot pilot(scene->getGameLayer());
        for (int i = 0; i < 120; ++i) pilotFrame(pilot);
    }
    if (state) state->ResumeTiming();
    GameLayer* world = scene->getGameLayer();
    EndOfRun end;
    bool held = false;
    // A seeded run always ends; the bound only keeps a broken game from hanging the bench.
    for (int i = 0; i < 60 * 60 && director->getRunningScene() == scene; ++i) {
        ke::test::AllocationCounter scope;
        if (jumping && !world->getIsStopped()) {
            PlayerSprite* front = world->getPlayers().at(0);
            if (!held && front->IsRunning()) {
                touch(true);
                held = true;
            } else if (held && !front->IsJumpingUp()) {
                touch(false);
                held = false;
            }
        }
        const bool deadBefore = world->getIsStopped();
        director->mainLoop(kFrame);
        const uint64_t n = scope.count();
        // The frame that replaced the scene built the result screen: not a game-scene frame.
        if (director->getRunningScene() != scene) break;
        if (!deadBefore && !world->getIsStopped()) continue;
        ++end.frames;
        end.allocations += n;
        end.maxAllocations = std::max(end.maxAllocations, n);
    }
    return end;
}

void BM_GameSceneDeathFrames(benchmark::State& state) {
    setUpEngine();
    const bool jumping = state.range(0) != 0;
    // One end off the record: the first plays of the death's sounds and the pools' first use.
    playToResult(jumping, nullptr);
    EndOfRun total;
    uint64_t runs = 0;
    for (auto _ : state) {
        const EndOfRun end = playToResult(jumping, &state);
        total.frames += end.frames;
        total.allocations += end.allocations;
        total.maxAllocations = std::max(total.maxAllocations, end.maxAllocations);
        ++runs;
    }
    state.counters["frames_per_end"] = runs ? double(total.frames) / double(runs) : 0.0;
    state.counters["allocs_per_frame"] =
        total.frames ? double(total.allocations) / double(total.frames) : 0.0;
    state.counters["max_allocs_in_a_frame"] = double(total.maxAllocations);
    resetBenchEngine();
}

// A whole 60-second run, simulated headless at 1/60 s (scene building off the clock).
void BM_Simulate60SecondRun(benchmark::State& state) {
    setUpEngine();
    long long metres = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GameScene* scene = startRun();
        gametest::RunPilot pilot(scene->getGameLayer());
        state.ResumeTiming();
        for (int i = 0; i < kRunFrames; ++i) pilotFrame(pilot);
        metres = scene->getScore();
    }
    state.counters["metres"] = double(metres);
    resetBenchEngine();
}

}  // namespace

BENCHMARK(BM_GameSceneFrame)->Iterations(kRunFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameSceneDeathFrames)->Arg(0)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulate60SecondRun)->Unit(benchmark::kMillisecond);
