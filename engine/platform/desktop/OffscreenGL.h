#pragma once
// An OpenGL ES 2 context with no window and no display server, for headless
// screenshots, golden-image tests and GL benchmarks. First choice: SDL's
// offscreen video driver (an EGL pbuffer on Mesa llvmpipe). If SDL cannot make
// a context there, a direct EGL pbuffer on Mesa's surfaceless platform (or the
// default EGL display). The framebuffer is the pbuffer, framePixels in size.
//
// The context is current on the creating thread from creation to destruction,
// and the GL renderer's backends are installed for that time.
#include <memory>
#include <string>

#include "base/Types.h"

namespace ke {

class GLRenderer;

class OffscreenGL {
public:
    virtual ~OffscreenGL() = default;
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // "SDL offscreen" or "EGL pbuffer", for log lines and reports.
    const std::string& getBackendName() const { return _backendName; }
    // "OpenGL ES 3.2 Mesa ... | llvmpipe ..."
    const std::string& getDescription() const { return _description; }

    // A renderer drawing into this context's framebuffer; the caller owns it
    // (Director::setRenderer takes it). nullptr (logged) on failure.
    GLRenderer* createRenderer() const;
    // Makes this context current again on the creating thread after another
    // one was (tests of a phone's contexts). The engine is not told.
    virtual bool makeCurrent() = 0;

protected:
    OffscreenGL() = default;
    void describe(const std::string& backend);

    int _width = 0, _height = 0;
    std::string _backendName, _description;
};

// nullptr, with the reasons logged, when neither way gives a context.
// KE_OFFSCREEN_GL=egl skips SDL (to exercise the fallback).
std::unique_ptr<OffscreenGL> createOffscreenGL(Size framePixels);

}  // namespace ke
