// A 500-sprite scene with running actions: the per-frame cost of
// Director::mainLoop (action and timer updates, visit, batching into the null
// renderer, pool drain) and the heap allocations per frame once it runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEngine.h"
#include "ke.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60;

ke::Texture2D* makeTexture(uint8_t shade) {
    std::vector<uint8_t> rgba(32 * 32 * 4, shade);
    auto* t = new ke::Texture2D();
    t->initWithRGBA(rgba.data(), 32, 32);
    t->autorelease();
    return t;
}

// textures: how many sheets the sprites alternate between (1 = one batch).
ke::Scene* buildScene(int sprites, int textures) {
    ke::Scene* scene = ke::Scene::create();
    std::vector<ke::Texture2D*> sheets;
    for (int i = 0; i < textures; ++i) sheets.push_back(makeTexture(uint8_t(100 + 40 * i)));
    scene->addChild(ke::LayerColor::create(ke::Color4B(150, 190, 220, 255)), -1);
    for (int i = 0; i < sprites; ++i) {
        ke::Sprite* s = ke::Sprite::createWithTexture(sheets[size_t(i % textures)]);
        s->setPosition(float(i % 25) * 13, float(i / 25) * 24);
        float d = 0.5f + 0.01f * float(i % 50);
        s->runAction(ke::RepeatForever::create(ke::Sequence::create(
            ke::MoveBy::create(d, ke::Vec2(20, 10)), ke::MoveBy::create(d, ke::Vec2(-20, -10)), nullptr)));
        s->runAction(ke::RepeatForever::create(ke::RotateBy::create(2 * d, 360)));
        s->runAction(ke::RepeatForever::create(ke::Sequence::create(
            ke::FadeTo::create(d, 80), ke::EaseOut::create(ke::FadeTo::create(d, 255), 2), nullptr)));
        scene->addChild(s, i % 3);
    }
    return scene;
}

void runScene(benchmark::State& state, int textures) {
    ke::Director* director = ke::Director::getInstance();
    resetBenchEngine();
    director->runWithScene(buildScene(int(state.range(0)), textures));
    // Past the first frames, when pools and queues reach their working size.
    for (int i = 0; i < 240; ++i) director->mainLoop(kFrame);

    uint64_t allocations = 0, frames = 0, quads = 0, drawCalls = 0;
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        director->mainLoop(kFrame);
        allocations += scope.count();
        const ke::RendererStats& stats = director->getRenderer()->getLastFrameStats();
        quads += stats.quads;
        drawCalls += stats.drawCalls;
        ++frames;
    }
    double n = frames ? double(frames) : 1.0;
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["quads_per_frame"] = double(quads) / n;
    state.counters["draw_calls_per_frame"] = double(drawCalls) / n;
    resetBenchEngine();
}

void BM_SceneFrame_OneSheet(benchmark::State& state) {
    runScene(state, 1);
}
void BM_SceneFrame_TwoSheetsInterleaved(benchmark::State& state) {
    runScene(state, 2);
}

}  // namespace

BENCHMARK(BM_SceneFrame_OneSheet)->Arg(500)->Unit(benchmark::kMicrosecond);
// Worst case for batching: every sprite changes texture.
BENCHMARK(BM_SceneFrame_TwoSheetsInterleaved)->Arg(500)->Unit(benchmark::kMicrosecond);
