/*
 * Chooses what the game draws on and gets a chosen frame saved as an image, headless or in a
 * window. Headless, install() comes first and sets the Director's renderer; captureNextFrame()
 * then arms a callback that saves the frame and notes success in _written, and finish() frees the
 * renderer and context and reports that result. In window mode the options become window settings,
 * and the session is stepped through hooks called around the frames.
 */
#include "Graphics.h"

#include <cstdio>
#include <utility>

#include "GameSession.h"
#include "assets/Image.h"
#include "core/Director.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/gles/GLRenderer.h"

HeadlessGraphics::HeadlessGraphics() = default;

HeadlessGraphics::~HeadlessGraphics() {
    // Harmless after an explicit finish(): with _gl already reset it returns at once, so the
    // message is not printed twice.
    finish();
}

bool HeadlessGraphics::install(const DesktopOptions& options) {
    ke::Director* director = ke::Director::getInstance();
    _path = options.screenshotPath;
    if (_path.empty()) {
        director->setRenderer(new ke::NullRenderer());
        return true;
    }
    _gl = ke::createOffscreenGL(ke::Size(float(options.deviceWidth), float(options.deviceHeight)));
    ke::GLRenderer* renderer = _gl ? _gl->createRenderer() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "kettle: --screenshot needs an OpenGL ES 2 context and none could be made\n");
        _gl.reset();
        return false;
    }
    director->setRenderer(renderer);
    return true;
}

void HeadlessGraphics::captureNextFrame() {
    // No context means no screenshot was asked for. _requested keeps later calls from arming a
    // second capture.
    if (!_gl || _requested) return;
    auto* renderer = dynamic_cast<ke::GLRenderer*>(ke::Director::getInstance()->getRenderer());
    if (!renderer) return;
    _requested = true;
    // The callback writes into this object, so the object must outlive the captured frame.
    renderer->captureNextFrame([this](const ke::Image& frame) { _written = frame.saveToFile(_path); });
}

bool HeadlessGraphics::finish() {
    if (!_gl) return true;
    // The renderer's buffers belong to the context: free them first.
    ke::Director::getInstance()->setRenderer(nullptr);
    _gl.reset();
    if (!_written) std::fprintf(stderr, "kettle: no frame was written to %s\n", _path.c_str());
    return _written;
}

int runWindowFromOptions(const DesktopOptions& options, ke::Application& app, GameSession& session,
                         std::function<void()> beforeLaunch) {
    ke::DesktopWindowOptions window;
    window.frameWidth = options.deviceWidth;
    window.frameHeight = options.deviceHeight;
    // A screenshot needs a last frame, so options.frames counts here even without --frames: the
    // default 600 then applies.
    if (!options.screenshotPath.empty()) {
        window.quitAfterFrames = options.frames;
        window.screenshotOnQuit = options.screenshotPath;
    } else if (options.hasFrames) {
        window.quitAfterFrames = options.frames;
    }
    window.beforeFrame = [&session] { return session.beforeFrame(); };
    window.afterFrame = [&session](double seconds) { session.afterFrame(seconds); };
    window.beforeLaunch = std::move(beforeLaunch);
    return ke::runDesktopWindow(window, app);
}
