// The frames where the game changes screens: the game launched on a 640 x 960 device and played
// by touches through title -> game, tap-to-start, a run's death -> result, retry, and pause ->
// title. For each change the worst frame of its stretch (from the frame that hears the touch,
// or the run's own frames up to its end, to a second after the new screen runs): the game
// thread's CPU time, the wall time and the heap allocations made on the game thread. A frame is
// what the host's frame holds: the touches handed over before it and its mainLoop. Watched
// frames start 1/60 s apart, as a display's do.
//
// Arguments: decoding on workers (0: on the game thread, as the phone host does; 1: as the
// desktop runner does) and the renderer (0: null; 1: GL ES 2 on the offscreen driver, so
// uploads are in the frame). The sound is the silent engine: opening the device and starting
// music are not timed here; nor are the store's fsyncs (the save's writes still are), which
// belong to the store's writer thread, not to a frame.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BenchEngine.h"
#include "Scenes/ClearLayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "assets/FileUtils.h"
#include "assets/TextureCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/Renderer.h"
#include "render/gles/GLRenderer.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "storage/UserDefault.h"
#include "support/AllocationCounter.h"
#include "support/RunPilot.h"

#ifndef KE_RESOURCE_DIR
#define KE_RESOURCE_DIR "Resources"
#endif

namespace {

constexpr float kFrame = 1.0f / 60;
const ke::Vec2 kMiddle(160, 240);

ke::Director* director() {
    return ke::Director::getInstance();
}
ke::Scene* running() {
    return director()->getRunningScene();
}

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The worst frame of one stretch of frames.
struct Worst {
    double cpuUs = 0, wallUs = 0;
    size_t allocs = 0;
    void add(const Worst& f) {
        cpuUs = std::max(cpuUs, f.cpuUs);
        wallUs = std::max(wallUs, f.wallUs);
        allocs = std::max(allocs, f.allocs);
    }
};

// Plays frames, each one optionally preceded by a touch, and keeps the worst of the stretch
// being watched.
class Player {
public:
    Worst* watching = nullptr;

    // One frame; `before` runs first, as the host hands touches over before the frame.
    void frame(const std::function<void()>& before = nullptr) {
        const double cpu0 = threadCpuUs();
        const auto wall0 = std::chrono::steady_clock::now();
        Worst f;
        {
            ke::test::AllocationCounter allocations;
            if (before) before();
            director()->mainLoop(kFrame);
            f.allocs = allocations.count();
        }
        f.cpuUs = threadCpuUs() - cpu0;
        f.wallUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0).count();
        if (!watching) return;
        watching->add(f);
        // Watched frames come at the display's pace, so that work handed to other threads has
        // the time it would have on a phone.
        std::this_thread::sleep_until(wall0 + std::chrono::microseconds(16667));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    template <typename Pred>
    bool until(Pred done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) frame();
        return done();
    }

    static void touch(bool down, const ke::Vec2& points) {
        ke::GLView* view = director()->getOpenGLView();
        const ke::Vec2 px = view->convertPointsToFramePixels(points);
        const intptr_t ids[1] = {0};
        const float xs[1] = {px.x}, ys[1] = {px.y};
        if (down)
            view->handleTouchesBegin(1, ids, xs, ys);
        else
            view->handleTouchesEnd(1, ids, xs, ys);
    }
    // A press, two frames, and the release handed over before the third.
    void tap(const ke::Vec2& points) {
        frame([&] { touch(true, points); });
        frame();
        frame([&] { touch(false, points); });
    }
    void tapNode(const ke::Node* node) {
        if (!node) return;
        const ke::Size s = node->getContentSize();
        tap(node->convertToWorldSpace(ke::Vec2(s.width / 2, s.height / 2)));
    }
};

bool isResult(ke::Scene* scene) {
    return scene && dynamic_cast<ClearLayer*>(scene->getChildByTag(1)) != nullptr;
}

// From the title on: start, tap to start, a run left to die, its result; retry, tap to start,
// pause and back to the title. false when a screen was not reached.
bool playTransitions(Player& p, Worst worst[5]) {
    auto settled = [] { return !director()->isInTransition(); };
    auto* title = dynamic_cast<TitleLayer*>(running());
    if (!title) return false;

    p.watching = &worst[0];  // title -> game
    p.tapNode(title->getChildByTag(TitleLayer::kTagStartMenu)->getChildByTag(TitleLayer::kTagStart));
    GameScene* game = nullptr;
    if (!p.until([&] { return settled() && (game = dynamic_cast<GameScene*>(running())); }, 120))
        return false;
    p.frames(60);

    p.watching = &worst[1];  // tap-to-start
    p.tap(kMiddle);
    p.frames(60);

    // The run ends at the first gap (nobody presses): from its frames on to the result.
    p.watching = &worst[2];  // game over -> result
    if (!p.until([&] { return game->getIsGameOver(); }, 1200)) return false;
    if (!p.until([&] { return settled() && isResult(running()); }, 400)) return false;
    p.frames(60);

    ClearLayer* result = dynamic_cast<ClearLayer*>(running()->getChildByTag(1));
    ke::Node* menu = result->getChildByTag(ClearLayer::kTagMenu);
    ke::Node* retry = menu && menu->getChildren().size() >= 2 ? menu->getChildren().at(1) : nullptr;
    p.watching = &worst[3];  // retry
    p.tapNode(retry);
    if (!p.until([&] { return settled() && (game = dynamic_cast<GameScene*>(running())); }, 120))
        return false;
    p.frames(60);

    p.watching = nullptr;
    p.tap(kMiddle);
    p.frames(30);
    p.watching = &worst[4];  // pause -> title
    p.tapNode(game->getChildByTag(GameScene::kTagPauseMenu)->getChildren().at(0));
    p.frames(20);
    auto* overlay = dynamic_cast<PauseLayer*>(game->getChildByTag(GameScene::kTagPauseLayer));
    if (!overlay || !overlay->getMenu()) return false;
    p.tapNode(overlay->getMenu()->getChildByTag(PauseLayer::kTagItemBackToTitle));
    if (!p.until([&] { return settled() && dynamic_cast<TitleLayer*>(running()); }, 120)) return false;
    p.frames(60);
    p.watching = nullptr;
    return true;
}

int noFsync(int) {
    return 0;
}

void BM_SceneChangeWorstFrame(benchmark::State& state) {
    const bool onWorkers = state.range(0) != 0;
    const bool gl = state.range(1) != 0;
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    char pattern[] = "/tmp/ke_bench_transitions_XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string writable = std::string(made ? made : "/tmp") + "/";
    static GameApplication app;
    // Kept to the process's end: SDL goes first at exit.
    static ke::OffscreenGL* offscreen = nullptr;
    if (gl && !offscreen) offscreen = ke::createOffscreenGL(ke::Size(640, 960)).release();
    if (gl && !offscreen) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const char* names[5] = {"title_to_game", "tap_to_start", "game_over_to_result", "retry",
                            "pause_to_title"};
    Worst worst[5];
    bool complete = true;
    static ke::UserDefault::FileCalls calls = ke::UserDefault::systemFileCalls();
    calls.fsync = &noFsync;
    ke::UserDefault::setFileCalls(&calls);
    for (auto _ : state) {
        resetBenchEngine();
        ke::FileUtils* files = ke::FileUtils::getInstance();
        files->setDefaultResourceRootPath(std::string(KE_RESOURCE_DIR) + "/");
        files->setWritablePath(writable);
        ke::UserDefault::setStoragePath(writable + "UserDefault.kvs");
        ke::AudioEngine::installSilent();
        ke::RandomSource::seed(1);
        ke::TextureCache::getInstance()->setDecodeOnWorkers(onWorkers);
        director()->getOpenGLView()->setFrameSize(640, 960);
        if (gl) {
            director()->setRenderer(offscreen->createRenderer());
        } else {
            director()->setRenderer(new ke::NullRenderer());
        }
        app.applicationWillLaunch();
        app.applicationDidFinishLaunching();
        Player p;
        p.frames(91);
        complete = playTransitions(p, worst) && complete;
        ke::TextureCache::getInstance()->setDecodeOnWorkers(false);
        director()->setRenderer(new ke::NullRenderer());
    }
    resetBenchEngine();
    ke::UserDefault::setFileCalls(nullptr);
    ke::setLogSink(nullptr);
    for (int i = 0; i < 5; ++i) {
        state.counters[std::string(names[i]) + "_cpu_us"] = worst[i].cpuUs;
        state.counters[std::string(names[i]) + "_wall_us"] = worst[i].wallUs;
        state.counters[std::string(names[i]) + "_allocs"] = double(worst[i].allocs);
    }
    if (!complete) state.SkipWithError("the screens were not all reached");
}
BENCHMARK(BM_SceneChangeWorstFrame)
    ->ArgNames({"workers", "gl"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
