#include "platform/desktop/DesktopWindow.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "assets/Image.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/StartupTrace.h"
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
constexpr Uint32 kVideoSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

std::string screenshotName() {
    char name[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(name, sizeof(name), "screenshot-%Y%m%d-%H%M%S.png", &local);
    return name;
}

void takeScreenshot() {
    utils::captureScreen(
        [](bool ok, const std::string& path) {
            if (ok)
                logTagged(LogPriority::Info, kTag, "screenshot saved: %s", path.c_str());
            else
                logTagged(LogPriority::Warn, kTag, "screenshot failed: %s", path.c_str());
        },
        screenshotName());
}

// One run of the window: what it opens, in the order it opens it, and one
// teardown for every way out.
class WindowRun {
public:
    WindowRun(const DesktopWindowOptions& options, Application& app)
        : _options(options), _app(app), _director(Director::getInstance()) {}
    ~WindowRun() { close(); }

    // SDL video, the window with its context and the GL renderer, installed
    // in the director. false (logged) when one of them cannot be made.
    bool open();
    // Input and the statistics overlay, then the application's launch.
    bool launch();
    // Until a quit: events, the frames the clock asks for, a wait when none is due.
    void loop();

private:
    void connectInput();
    bool pollEvents();
    // The frames of one pass; false when the session or the frame limit says stop.
    bool stepFrames(int steps);
    void captureIfLastFrame();
    void waitForNextFrame(int steps);
    int64_t nowNs() const;
    double nowSeconds() const { return double(nowNs()) / double(FixedStepClock::kNanosecondsPerSecond); }
    void close();

    const DesktopWindowOptions& _options;
    Application& _app;
    Director* _director;
    bool _videoUp = false;
    bool _launched = false;
    RefPtr<SdlGLView> _view;
    GLRenderer* _renderer = nullptr;  // the director's once installed
    std::optional<DesktopInput> _input;
    DebugOverlay _overlay;
    std::optional<FixedStepClock> _clock;
    uint64_t _frequency = 0;
    uint64_t _origin = 0;
};

bool WindowRun::open() {
    {
        StartupTrace::Scope step("sdl_init");
        if (SDL_InitSubSystem(kVideoSubsystems) != 0) {
            logTagged(LogPriority::Error, kTag, "SDL video: %s", SDL_GetError());
            return false;
        }
    }
    _videoUp = true;
    _view = SdlGLView::create(_options.title, Size(float(_options.frameWidth), float(_options.frameHeight)),
                              _options.vsync);
    if (!_view) return false;
    GLRenderer* renderer = nullptr;
    {
        StartupTrace::Scope step("renderer");
        renderer = GLRenderer::create();
    }
    if (!renderer) return false;
    int dw = 0, dh = 0;
    _view->getDrawableSize(dw, dh);
    renderer->setFramebufferSize(dw, dh);
    _director->setOpenGLView(_view);
    _director->setRenderer(renderer);
    _renderer = renderer;
    return true;
}

void WindowRun::connectInput() {
    DesktopInput::Hooks hooks;
    // The device sleeps after the app has paused its sounds, and wakes before
    // the app resumes them.
    hooks.enterBackground = [this] {
        _app.applicationDidEnterBackground();
        AudioEngine::getInstance()->enterBackground();
    };
    hooks.enterForeground = [this] {
        AudioEngine::getInstance()->enterForeground();
        _app.applicationWillEnterForeground();
    };
    hooks.toggleStats = [this] { _director->setDisplayStats(!_director->isDisplayStats()); };
    hooks.screenshot = takeScreenshot;
    _input.emplace(_view.get(), hooks);
    int ww = 0, wh = 0;
    _view->getWindowSize(ww, wh);
    _input->setWindowSize(ww, wh);

    _renderer->setOverlay([this](Renderer* r, const RendererStats& scene) {
        if (!_director->isDisplayStats()) return;
        Scene* running = _director->getRunningScene();
        _overlay.setLastTouch(_input->getLastTouchId(), _input->isLastTouchDown(),
                              _input->getLastTouchPoints());
        _overlay.draw(r, scene, running ? running->countNodes() : 0);
    });
}

bool WindowRun::launch() {
    connectInput();
    if (_options.beforeLaunch) _options.beforeLaunch();
    const double start = StartupTrace::nowMs();
    const bool launched = _app.applicationDidFinishLaunching();
    StartupTrace::record("launch", start, StartupTrace::nowMs());
    if (!launched) {
        logTagged(LogPriority::Error, kTag, "the application did not launch");
        return false;
    }
    _launched = true;
    return true;
}

// Nanoseconds since the loop began; split so that the product cannot overflow.
int64_t WindowRun::nowNs() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - _origin;
    return int64_t(ticks / _frequency) * FixedStepClock::kNanosecondsPerSecond +
           int64_t((ticks % _frequency) * uint64_t(FixedStepClock::kNanosecondsPerSecond) / _frequency);
}

void WindowRun::loop() {
    // The game's step: the animation interval (1/60 s unless the game sets another).
    _clock.emplace(int(std::lround(1.0 / double(_director->getAnimationInterval()))));
    _frequency = SDL_GetPerformanceFrequency();
    _origin = SDL_GetPerformanceCounter();
    // The clock starts one step back: the first frame is due at once, not a step after the
    // launch (the player has waited for the launch already).
    _clock->advanceTo(nowNs() - FixedStepClock::kNanosecondsPerSecond / _clock->getFramesPerSecond());
    while (pollEvents()) {
        const int steps = _clock->advanceTo(nowNs());
        const bool more = stepFrames(steps);
        _view->setPresenting(true);
        if (!more) break;
        waitForNextFrame(steps);
    }
}

bool WindowRun::pollEvents() {
    bool running = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int dw = 0, dh = 0;
            _view->getDrawableSize(dw, dh);
            _renderer->setFramebufferSize(dw, dh);
        }
        if (!_input->handleEvent(event)) running = false;
    }
    return running && !_view->isEnded();
}

void WindowRun::captureIfLastFrame() {
    const bool finalFrame =
        _options.quitAfterFrames > 0 && long(_director->getTotalFrames()) + 1 >= _options.quitAfterFrames;
    if (!finalFrame || _options.screenshotOnQuit.empty()) return;
    std::string path = _options.screenshotOnQuit;
    _renderer->captureNextFrame([path](const Image& frame) {
        bool ok = frame.saveToFile(path);
        logTagged(ok ? LogPriority::Info : LogPriority::Error, kTag, "%s %s",
                  ok ? "last frame written to" : "could not write", path.c_str());
    });
}

bool WindowRun::stepFrames(int steps) {
    for (int i = 0; i < steps; ++i) {
        _view->setPresenting(i + 1 == steps);
        captureIfLastFrame();
        if (_options.beforeFrame && !_options.beforeFrame()) return false;
        const uint64_t presented = _view->getPresentedFrames();
        const double start = nowSeconds();
        const double startMs = StartupTrace::nowMs();
        _director->mainLoop(_clock->getStepSeconds());
        if (_director->getTotalFrames() == 1)
            StartupTrace::record("first_frame", startMs, StartupTrace::nowMs());
        if (_options.afterFrame) _options.afterFrame(nowSeconds() - start);
        if (_view->getPresentedFrames() != presented)
            _overlay.recordFrame(nowSeconds(), nowSeconds() - start);
        if (_options.quitAfterFrames > 0 && long(_director->getTotalFrames()) >= _options.quitAfterFrames)
            return false;
    }
    return true;
}

void WindowRun::waitForNextFrame(int steps) {
    if (!_director->isAnimating()) {
        SDL_Delay(10);  // in the background: nothing is drawn
    } else if (steps == 0) {
        const int64_t wait = _clock->getNanosecondsToNextFrame();  // no vsync to wait on
        if (wait > 2 * kMillisecond) SDL_Delay(Uint32((wait - kMillisecond) / kMillisecond));
    }
}

void WindowRun::close() {
    if (!_videoUp) return;
    // The renderer goes while the context and SDL still exist.
    if (_renderer) {
        _director->setRenderer(nullptr);
        _director->setOpenGLView(nullptr);
        _renderer = nullptr;
    }
    AutoreleasePool::getInstance()->clear();
    _view.reset();
    // Once the game has launched SDL video stays up to the process's end:
    // quitting it unloads the GL driver, whose module-level allocations then
    // show as leaks with frames in a module that is gone.
    if (!_launched) SDL_QuitSubSystem(kVideoSubsystems);
    _videoUp = false;
}

}  // namespace

int runDesktopWindow(const DesktopWindowOptions& options, Application& app) {
    WindowRun run(options, app);
    if (!run.open() || !run.launch()) return 1;
    run.loop();
    return 0;
}

}  // namespace ke
