#include "platform/desktop/DesktopWindow.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "assets/Image.h"
#include "base/Log.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/FixedStepClock.h"
#include "platform/desktop/DebugOverlay.h"
#include "platform/desktop/DesktopInput.h"
#include "platform/desktop/SdlGLView.h"
#include "render/Capture.h"
#include "render/gles/GLRenderer.h"
#include "scene/Scene.h"

namespace ke {

namespace {

constexpr const char* kTag = "DesktopWindow";
constexpr int64_t kMillisecond = 1000000;  // ns

std::string screenshotName() {
    char name[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(name, sizeof(name), "screenshot-%Y%m%d-%H%M%S.png", &local);
    return name;
}

}  // namespace

int runDesktopWindow(const DesktopWindowOptions& options, Application& app) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logTagged(LogPriority::Error, kTag, "SDL video: %s", SDL_GetError());
        return 1;
    }
    Director* director = Director::getInstance();
    RefPtr<SdlGLView> view = SdlGLView::create(
        options.title, Size(float(options.frameWidth), float(options.frameHeight)), options.vsync);
    if (!view) {
        AutoreleasePool::getInstance()->clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    GLRenderer* renderer = GLRenderer::create();
    if (!renderer) {
        AutoreleasePool::getInstance()->clear();
        view.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    int dw = 0, dh = 0;
    view->getDrawableSize(dw, dh);
    renderer->setFramebufferSize(dw, dh);
    director->setOpenGLView(view);
    director->setRenderer(renderer);

    DesktopInput::Hooks hooks;
    hooks.enterBackground = [&app] { app.applicationDidEnterBackground(); };
    hooks.enterForeground = [&app] { app.applicationWillEnterForeground(); };
    hooks.toggleStats = [director] { director->setDisplayStats(!director->isDisplayStats()); };
    hooks.screenshot = [] {
        utils::captureScreen(
            [](bool ok, const std::string& path) {
                if (ok)
                    logTagged(LogPriority::Info, kTag, "screenshot saved: %s", path.c_str());
                else
                    logTagged(LogPriority::Warn, kTag, "screenshot failed: %s", path.c_str());
            },
            screenshotName());
    };
    DesktopInput input(view.get(), hooks);
    int ww = 0, wh = 0;
    view->getWindowSize(ww, wh);
    input.setWindowSize(ww, wh);

    DebugOverlay overlay;
    renderer->setOverlay([&overlay, &input, director](Renderer* r, const RendererStats& scene) {
        if (!director->isDisplayStats()) return;
        Scene* running = director->getRunningScene();
        overlay.setLastTouch(input.getLastTouchId(), input.isLastTouchDown(), input.getLastTouchPoints());
        overlay.draw(r, scene, running ? running->countNodes() : 0);
    });

    if (options.beforeLaunch) options.beforeLaunch();
    if (!app.applicationDidFinishLaunching()) {
        logTagged(LogPriority::Error, kTag, "the application did not launch");
        director->setRenderer(nullptr);
        director->setOpenGLView(nullptr);
        AutoreleasePool::getInstance()->clear();
        view.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }

    // The game's step: the animation interval (1/60 s unless the game sets another).
    FixedStepClock clock(int(std::lround(1.0 / double(director->getAnimationInterval()))));
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t origin = SDL_GetPerformanceCounter();
    // Nanoseconds since the loop began; split so that the product cannot overflow.
    auto nowNs = [frequency, origin] {
        const uint64_t ticks = SDL_GetPerformanceCounter() - origin;
        return int64_t(ticks / frequency) * FixedStepClock::kNanosecondsPerSecond +
               int64_t((ticks % frequency) * uint64_t(FixedStepClock::kNanosecondsPerSecond) / frequency);
    };
    auto now = [&nowNs] { return double(nowNs()) / double(FixedStepClock::kNanosecondsPerSecond); };
    clock.advanceTo(nowNs());
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                view->getDrawableSize(dw, dh);
                renderer->setFramebufferSize(dw, dh);
            }
            if (!input.handleEvent(event)) running = false;
        }
        if (view->isEnded()) running = false;
        if (!running) break;

        const int steps = clock.advanceTo(nowNs());
        for (int i = 0; i < steps; ++i) {
            view->setPresenting(i + 1 == steps);
            bool finalFrame = options.quitAfterFrames > 0 &&
                              long(director->getTotalFrames()) + 1 >= options.quitAfterFrames;
            if (finalFrame && !options.screenshotOnQuit.empty()) {
                std::string path = options.screenshotOnQuit;
                renderer->captureNextFrame([path](const Image& frame) {
                    bool ok = frame.saveToFile(path);
                    logTagged(ok ? LogPriority::Info : LogPriority::Error, kTag, "%s %s",
                              ok ? "last frame written to" : "could not write", path.c_str());
                });
            }
            if (options.beforeFrame && !options.beforeFrame()) {
                running = false;
                break;
            }
            uint64_t presented = view->getPresentedFrames();
            double start = now();
            director->mainLoop(clock.getStepSeconds());
            if (options.afterFrame) options.afterFrame(now() - start);
            if (view->getPresentedFrames() != presented) overlay.recordFrame(now(), now() - start);
            if (options.quitAfterFrames > 0 && long(director->getTotalFrames()) >= options.quitAfterFrames) {
                running = false;
                break;
            }
        }
        view->setPresenting(true);
        if (!director->isAnimating()) {
            SDL_Delay(10);  // in the background: nothing is drawn
        } else if (steps == 0) {
            const int64_t wait = clock.getNanosecondsToNextFrame();  // no vsync to wait on
            if (wait > 2 * kMillisecond) SDL_Delay(Uint32((wait - kMillisecond) / kMillisecond));
        }
    }

    // The renderer goes while the context and SDL still exist.
    director->setRenderer(nullptr);
    director->setOpenGLView(nullptr);
    AutoreleasePool::getInstance()->clear();
    view.reset();
    // SDL video stays up to the process's end: quitting it unloads the GL
    // driver, whose module-level allocations then show as leaks with frames
    // in a module that is gone.
    return 0;
}

}  // namespace ke
