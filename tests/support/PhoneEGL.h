#pragma once
// The EGL side of an Android GLSurfaceView, on the desktop's Mesa: a window
// surface (a pbuffer here) and a GLES2 context that come and go the way a
// phone makes them come and go: a context destroyed while the app is away and
// a new one made on its return, a new surface of another size, a new view for
// a new activity. It tells the engine nothing: telling it is the host's job,
// and what the tests check.
//
// The shared offscreen context of the other GL tests (GLTest.h) stays as it
// is; while a PhoneEGL lives its context is the current one, and on
// destruction the shared one, if any, is made current again (the engine told).
#include <cstdint>
#include <memory>
#include <string>

namespace ke::test {

class PhoneEGL {
public:
    // nullptr (logged) when Mesa's EGL gives no pbuffer context. The engine
    // is told that the context it knew (another test's) has gone.
    static std::unique_ptr<PhoneEGL> create(int width, int height);
    ~PhoneEGL();
    PhoneEGL(const PhoneEGL&) = delete;
    PhoneEGL& operator=(const PhoneEGL&) = delete;

    // The context goes (what pausing does where the context is not kept):
    // nothing is current afterwards.
    void destroyContext();
    // A new context, current on the surface (the surface made again when it was destroyed).
    bool makeContext();
    // A new surface of the size, current with the context if there is one (a
    // resized view, or the view of a new activity).
    bool resizeSurface(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    // glGetError until it answers no error: how many were pending.
    static unsigned drainGLErrors();

private:
    PhoneEGL() = default;
    bool makeSurface(int width, int height);
    bool fail(const char* what);

    void* _display = nullptr;
    void* _config = nullptr;
    void* _surface = nullptr;
    void* _context = nullptr;
    int _width = 0, _height = 0;
};

}  // namespace ke::test
