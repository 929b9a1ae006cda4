// Event dispatch and scheduler costs: a tap (began + ended) through the view
// into a scene whose listeners are ordered by draw order, a custom event, and
// a frame of timers and per-frame updates; with heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchEngine.h"
#include "ke.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// `nodes` nodes in a tree three levels deep, every `every`-th with a
// one-by-one listener that does not claim; the bottom layer claims.
ke::Scene* buildTouchScene(int nodes, int every, int* claims) {
    ke::Scene* scene = ke::Scene::create();
    ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher();
    ke::Layer* bottom = ke::Layer::create();
    scene->addChild(bottom, -1);
    auto* claim = ke::EventListenerTouchOneByOne::create();
    claim->onTouchBegan = [claims](ke::Touch*, ke::Event*) {
        ++*claims;
        return true;
    };
    claim->onTouchEnded = [](ke::Touch*, ke::Event*) {};
    dispatcher->addEventListenerWithSceneGraphPriority(claim, bottom);
    ke::Node* parent = scene;
    for (int i = 0; i < nodes; ++i) {
        ke::Node* n = ke::Node::create();
        (i % 10 == 0 ? scene : parent)->addChild(n, (i % 5) - 2);
        if (i % 10 == 0) parent = n;
        if (i % every == 0) {
            auto* l = ke::EventListenerTouchOneByOne::create();
            l->onTouchBegan = [](ke::Touch*, ke::Event*) { return false; };
            dispatcher->addEventListenerWithSceneGraphPriority(l, n);
        }
    }
    return scene;
}

void BM_TapThroughSceneGraph(benchmark::State& state) {
    ke::Director* director = ke::Director::getInstance();
    resetBenchEngine();
    int claims = 0;
    director->runWithScene(buildTouchScene(int(state.range(0)), int(state.range(1)), &claims));
    director->mainLoop(kFrame);
    ke::GLView* view = director->getOpenGLView();
    intptr_t id = 1;
    float x = 100, y = 100;
    // Warm-up: the dispatcher's scratch lists reach their size.
    view->handleTouchesBegin(1, &id, &x, &y);
    view->handleTouchesEnd(1, &id, &x, &y);
    uint64_t allocations = 0, taps = 0;
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
        allocations += scope.count();
        ++taps;
    }
    state.counters["allocs_per_tap"] = double(allocations) / double(taps ? taps : 1);
    state.counters["listeners"] = double(director->getEventDispatcher()->getListenerCount());
    if (claims == 0) state.SkipWithError("the bottom layer never got the touch");
    resetBenchEngine();
}

void BM_CustomEvent(benchmark::State& state) {
    ke::Director* director = ke::Director::getInstance();
    resetBenchEngine();
    ke::Scene* scene = ke::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(kFrame);
    ke::EventDispatcher* dispatcher = director->getEventDispatcher();
    int heard = 0;
    for (int i = 0; i < state.range(0); ++i) {
        dispatcher->addCustomEventListener("PermissionsResultExternalStorage", [&heard](ke::EventCustom* e) {
            heard += static_cast<ke::Value*>(e->getUserData())->asBool() ? 1 : 0;
        });
        dispatcher->addCustomEventListener("Other" + std::to_string(i), [](ke::EventCustom*) {});
    }
    const std::string name = "PermissionsResultExternalStorage";
    ke::Value granted(true);
    dispatcher->dispatchCustomEvent(name, &granted);
    uint64_t allocations = 0, events = 0;
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        dispatcher->dispatchCustomEvent(name, &granted);
        allocations += scope.count();
        ++events;
    }
    state.counters["allocs_per_event"] = double(allocations) / double(events ? events : 1);
    benchmark::DoNotOptimize(heard);
    resetBenchEngine();
}

// A frame of the scheduler alone: `timers` interval timers and a quarter as
// many per-frame updates, some firing every frame, others now and then.
void BM_SchedulerFrame(benchmark::State& state) {
    auto* scheduler = new ke::Scheduler();
    const int timers = int(state.range(0));
    static int targets[4096];
    int calls = 0;
    for (int i = 0; i < timers; ++i) {
        float interval = (i % 3 == 0) ? 0 : 0.1f * float(i % 7);
        scheduler->schedule([&calls](float) { ++calls; }, &targets[i], interval, false, "tick");
        if (i % 4 == 0)
            scheduler->scheduleUpdate([&calls](float) { ++calls; }, &targets[i], i % 5 - 2, false);
    }
    for (int i = 0; i < 60; ++i) scheduler->update(kFrame);
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        scheduler->update(kFrame);
        allocations += scope.count();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
    benchmark::DoNotOptimize(calls);
    scheduler->release();
}

}  // namespace

// Arguments: nodes in the scene, one listener every n nodes.
BENCHMARK(BM_TapThroughSceneGraph)
    ->Args({50, 5})
    ->Args({500, 5})
    ->Args({500, 50})
    ->Unit(benchmark::kMicrosecond);
// Argument: listeners of the event (plus as many of other events).
BENCHMARK(BM_CustomEvent)->Arg(1)->Arg(20);
BENCHMARK(BM_SchedulerFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
