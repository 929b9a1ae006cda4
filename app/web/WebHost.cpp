#include "WebHost.h"

#include <chrono>
#include <cstdio>

#include "GameSession.h"
#include "Scenes/GameApplication.h"
#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "audio/openal/OpenALAudio.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "render/gles/GLRenderer.h"

namespace {

constexpr const char* kTag = "web";

using TouchHandler = void (ke::GLView::*)(int, const intptr_t[], const float[], const float[]);

void forward(bool launched, int count, const int ids[], const float xs[], const float ys[],
             TouchHandler handler) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    if (!launched || !view || !ids || !xs || !ys || count <= 0) return;
    if (count > WebHost::kMaxTouches) count = WebHost::kMaxTouches;
    intptr_t platformIds[WebHost::kMaxTouches];
    for (int i = 0; i < count; ++i) platformIds[i] = ids[i];
    (view->*handler)(count, platformIds, xs, ys);
}

void installSound() {
    // The page's AudioContext starts locked; the browser's OpenAL resumes it on the first
    // click, touch or key, which is the first moment a page may sound.
    if (ke::AudioEngine* openal = ke::createOpenALAudioEngine()) {
        ke::AudioEngine::setInstance(openal);
        return;
    }
    ke::AudioEngine::installSilent();  // the factory said why, in one line
}

}  // namespace

WebHost::WebHost() = default;

WebHost::~WebHost() = default;

bool WebHost::launch(const DesktopOptions& options, int width, int height, const std::string& resources,
                     const std::string& writable, std::string& error) {
    if (_launched) return true;
    ke::FileUtils* files = ke::FileUtils::getInstance();
    files->setDefaultResourceRootPath(resources);
    files->setWritablePath(writable);
    _holdsSession = options.autoplay || !options.tapsFile.empty() || options.hasFrames;
    _session = std::make_unique<GameSession>(options, !_holdsSession);
    if (!_session->prepare(error)) return false;
    installSound();

    _app = std::make_unique<GameApplication>();
    _app->applicationWillLaunch();
    ke::Director* director = ke::Director::getInstance();
    director->setOpenGLView(
        ke::GLView::createWithFrameSize("KettleRockGlide", ke::Size(float(width), float(height))));
    if (ke::GLRenderer* renderer = ke::GLRenderer::create()) {
        renderer->setFramebufferSize(width, height);
        director->setRenderer(renderer);
    } else {
        ke::logTagged(ke::LogPriority::Error, kTag, "no WebGL renderer; nothing will be drawn");
    }
    _launched = true;
    _clock.reset();
    if (!_app->applicationDidFinishLaunching()) {
        error = "launch failed";
        return false;
    }
    return true;
}

void WebHost::frame(double nowMs) {
    if (!_launched || _hidden || _contextLost) return;
    ke::Director* director = ke::Director::getInstance();
    if (ke::AudioEngine* audio = ke::AudioEngine::getInstance()) {
        if (auto* openal = dynamic_cast<ke::OpenALAudio*>(audio)) openal->pumpMusic();
    }
    if (_sessionOver) {
        director->drawScene();  // held: the canvas is shown after every callback
        return;
    }
    const int due = _clock.advanceTo(int64_t(nowMs * 1e6));
    for (int i = 0; i < due; ++i) {
        if (!_session->beforeFrame()) {
            endSession();
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        director->mainLoop(_clock.getStepSeconds());
        _session->afterFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++_frames;
    }
    if (due == 0) director->drawScene();
}

void WebHost::endSession() {
    _sessionOver = true;
    if (!_session->getFailure().empty()) {
        ke::logTagged(ke::LogPriority::Error, kTag, "%s", _session->getFailure().c_str());
        return;
    }
    _session->finish();
    // The state the report describes, drawn once more with dt 0 (as a headless screenshot is).
    ke::Director::getInstance()->mainLoop(0);
    std::printf("%s\n", _session->reportJson().c_str());
    std::fflush(stdout);
}

void WebHost::resize(int width, int height) {
    if (!_launched) return;
    ke::Director* director = ke::Director::getInstance();
    ke::GLView* view = director->getOpenGLView();
    const bool resized =
        view && (view->getFrameSize().width != float(width) || view->getFrameSize().height != float(height));
    if (view) view->setFrameSize(float(width), float(height));
    if (auto* renderer = dynamic_cast<ke::GLRenderer*>(director->getRenderer()))
        renderer->setFramebufferSize(width, height);
    if (resized) _app->applicationDidChangeFrameSize();
}

void WebHost::hidden() {
    if (!_launched || _hidden) return;
    _hidden = true;
    _app->applicationDidEnterBackground();
    if (!_contextLost) ke::GLRenderer::keepRenderTargetPixels();
}

void WebHost::shown() {
    if (!_launched || !_hidden) return;
    _hidden = false;
    _clock.reset();  // the time away is not game time
    _app->applicationWillEnterForeground();
}

void WebHost::contextLost() {
    _contextLost = true;
    _clock.reset();
}

void WebHost::contextRestored() {
    if (!_contextLost) return;
    _contextLost = false;
    // The engine's names belong to the context that went: forgotten, then made again in this one.
    ke::GLRenderer::contextReplaced();
    _clock.reset();
}

void WebHost::touchesBegin(int id, float x, float y) {
    forward(_launched, 1, &id, &x, &y, &ke::GLView::handleTouchesBegin);
}

void WebHost::touchesEnd(int id, float x, float y) {
    forward(_launched, 1, &id, &x, &y, &ke::GLView::handleTouchesEnd);
}

void WebHost::touchesMove(int count, const int ids[], const float xs[], const float ys[]) {
    forward(_launched, count, ids, xs, ys, &ke::GLView::handleTouchesMove);
}

void WebHost::touchesCancel(int count, const int ids[], const float xs[], const float ys[]) {
    forward(_launched, count, ids, xs, ys, &ke::GLView::handleTouchesCancel);
}
