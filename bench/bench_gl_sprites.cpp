// Sprites on the GLES2 path: frame time for 1,000 / 10,000 / 50,000 moving
// sprites of one sheet, with glFinish every frame so the time includes the
// GPU's work, and the draw calls and vertex buffer refills they take. By
// default the context is offscreen (Mesa llvmpipe here); KE_BENCH_WINDOW=1
// draws into a real SDL window and presents every frame (under X11 or
// `xvfb-run`), so the present path can be compared with other programs.
//
// The same scene on the null renderer gives the engine's own CPU cost per
// sprite (visit, quad build, batching): ns_per_sprite is the whole frame,
// engine_ns_per_sprite leaves out the scene's own callback that moves them.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchEngine.h"
#include "ke.h"
#include "platform/desktop/OffscreenGL.h"
#include "platform/desktop/SdlGLView.h"
#include "render/gles/GLRenderer.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60;

bool windowRequested() {
    const char* on = std::getenv("KE_BENCH_WINDOW");
    return on && std::strcmp(on, "0") != 0 && *on;
}

ke::OffscreenGL* offscreen() {
    // Made once, kept to the end: textures freed by static destructors still
    // need it.
    static ke::OffscreenGL* gl = ke::createOffscreenGL(ke::Size(640, 960)).release();
    return gl;
}

// A visible window with its context, made once and kept like the offscreen one.
ke::SdlGLView* window() {
    static ke::SdlGLView* view = []() -> ke::SdlGLView* {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
        ke::SdlGLView* v = ke::SdlGLView::create("kettle_bench", ke::Size(640, 960), false);
        if (v) v->retain();
        return v;
    }();
    return view;
}

// A 64 x 64 sheet of four 32 x 32 frames in different colours.
std::vector<ke::SpriteFrame*> makeSheet() {
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgba[(size_t(y) * 64 + x) * 4];
            int frame = (y / 32) * 2 + x / 32;
            p[0] = uint8_t(80 + 50 * frame), p[1] = uint8_t(200 - 40 * frame), p[2] = 120;
            // Round pictures: the corners are transparent, blending matters.
            float dx = float(x % 32) - 15.5f, dy = float(y % 32) - 15.5f;
            p[3] = dx * dx + dy * dy < 15.5f * 15.5f ? 255 : 0;
        }
    auto* texture = new ke::Texture2D();
    texture->initWithRGBA(rgba.data(), 64, 64);
    texture->autorelease();
    std::vector<ke::SpriteFrame*> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(ke::SpriteFrame::createWithTexture(
            texture, ke::Rect(float(i % 2) * 32, float(i / 2) * 32, 32, 32)));
    return frames;
}

struct SpriteScene {
    std::vector<ke::Sprite*> sprites;
    float t = 0;
    double moveSeconds = 0;  // spent in the moving callback
};

// Every sprite moves every frame, along its own circle, and turns.
void buildScene(SpriteScene& s, int count) {
    std::vector<ke::SpriteFrame*> frames = makeSheet();
    ke::Scene* scene = ke::Scene::create();
    s.sprites.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        ke::Sprite* sprite = ke::Sprite::createWithSpriteFrame(frames[size_t(i % 4)]);
        sprite->setScale(0.5f);
        scene->addChild(sprite);
        s.sprites.push_back(sprite);
    }
    scene->schedule(
        [&s](float dt) {
            auto start = std::chrono::steady_clock::now();
            s.t += dt;
            for (size_t i = 0; i < s.sprites.size(); ++i) {
                float phase = s.t * 2 + float(i) * 0.37f;
                s.sprites[i]->setPosition(160 + float(i % 97) * 1.5f - 72 + 20 * std::cos(phase),
                                          240 + float(i % 89) * 2.5f - 110 + 20 * std::sin(phase));
                s.sprites[i]->setRotation(float(i % 360) + s.t * 90);
            }
            s.moveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        "move");
    ke::Director::getInstance()->runWithScene(scene);
}

void BM_GLSprites(benchmark::State& state) {
    const bool windowed = windowRequested();
    ke::GLRenderer* renderer = nullptr;
    ke::Director* director = ke::Director::getInstance();
    resetBenchEngine();
    if (windowed) {
        ke::SdlGLView* view = window();
        if (!view) {
            state.SkipWithError("no SDL window with an OpenGL ES 2 context (KE_BENCH_WINDOW)");
            return;
        }
        director->setOpenGLView(view);
        renderer = ke::GLRenderer::create();
        int dw = 0, dh = 0;
        view->getDrawableSize(dw, dh);
        if (renderer) renderer->setFramebufferSize(dw, dh);
    } else {
        ke::OffscreenGL* gl = offscreen();
        if (!gl) {
            state.SkipWithError("no OpenGL ES 2 offscreen context");
            return;
        }
        renderer = gl->createRenderer();
    }
    if (!renderer) {
        state.SkipWithError("the GLES2 renderer did not start");
        return;
    }
    renderer->setFinishEachFrame(true);
    director->setRenderer(renderer);

    const int count = int(state.range(0));
    SpriteScene scene;
    buildScene(scene, count);
    for (int i = 0; i < 30; ++i) director->mainLoop(kFrame);

    uint64_t allocations = 0, frameCount = 0, drawCalls = 0, fills = 0;
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        director->mainLoop(kFrame);
        allocations += scope.count();
        drawCalls += renderer->getLastFrameStats().drawCalls;
        fills += renderer->getLastFrameBufferFills();
        ++frameCount;
    }
    double n = frameCount ? double(frameCount) : 1.0;
    state.counters["draw_calls"] = double(drawCalls) / n;
    state.counters["vbo_fills"] = double(fills) / n;
    state.counters["quads"] = double(count);
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["window"] = windowed ? 1 : 0;
    resetBenchEngine();  // the GL renderer goes while the context lives
}

BENCHMARK(BM_GLSprites)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpritePathNullRenderer(benchmark::State& state) {
    ke::Director* director = ke::Director::getInstance();
    resetBenchEngine();
    auto* renderer = new ke::NullRenderer();
    director->setRenderer(renderer);
    const int count = int(state.range(0));
    SpriteScene scene;
    buildScene(scene, count);
    for (int i = 0; i < 30; ++i) director->mainLoop(kFrame);

    uint64_t allocations = 0, frameCount = 0, drawCalls = 0;
    scene.moveSeconds = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ke::test::AllocationCounter scope;
        director->mainLoop(kFrame);
        allocations += scope.count();
        drawCalls += renderer->getLastFrameStats().drawCalls;
        ++frameCount;
    }
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double n = frameCount ? double(frameCount) : 1.0;
    state.counters["draw_calls"] = double(drawCalls) / n;
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["ns_per_sprite"] = total * 1e9 / n / count;
    state.counters["engine_ns_per_sprite"] = (total - scene.moveSeconds) * 1e9 / n / count;
    resetBenchEngine();
}

BENCHMARK(BM_SpritePathNullRenderer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
