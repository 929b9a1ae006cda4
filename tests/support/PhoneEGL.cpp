#include "support/PhoneEGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "base/Log.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/gles/GLRenderer.h"
#include "support/GLTest.h"

namespace ke::test {

namespace {
constexpr const char* kTag = "PhoneEGL";

}  // namespace

std::unique_ptr<PhoneEGL> PhoneEGL::create(int width, int height) {
    std::unique_ptr<PhoneEGL> phone(new PhoneEGL());
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay && clientExtensions &&
        std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        phone->fail("eglInitialize");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        phone->fail("eglBindAPI");
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        phone->fail("eglChooseConfig");
        return nullptr;
    }
    phone->_display = display;
    phone->_config = config;
    // Whatever another test left uploaded belongs to the context being left.
    GLRenderer::contextWillBeDestroyed();
    if (!phone->makeSurface(width, height) || !phone->makeContext()) return nullptr;
    return phone;
}

PhoneEGL::~PhoneEGL() {
    if (!_display) return;
    // The engine forgets this context's names before it goes, as a platform tells it.
    GLRenderer::contextWillBeDestroyed();
    destroyContext();
    if (_surface) eglDestroySurface(_display, _surface);
    // The display stays initialised: it may serve the shared context too.
    if (OffscreenGL* shared = sharedOffscreenGL()) {
        if (shared->makeCurrent()) GLRenderer::contextCreated();
    }
}

bool PhoneEGL::fail(const char* what) {
    logTagged(LogPriority::Error, kTag, "%s failed (0x%x)", what, unsigned(eglGetError()));
    return false;
}

bool PhoneEGL::makeSurface(int width, int height) {
    const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(_display, _config, attribs);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
    _surface = surface;
    _width = width;
    _height = height;
    return true;
}

void PhoneEGL::destroyContext() {
    if (!_context) return;
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(_display, _context);
    _context = nullptr;
}

bool PhoneEGL::makeContext() {
    destroyContext();
    const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(_display, _config, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    _context = context;
    if (!eglMakeCurrent(_display, _surface, _surface, _context)) return fail("eglMakeCurrent");
    return true;
}

bool PhoneEGL::resizeSurface(int width, int height) {
    EGLSurface old = _surface;
    if (!makeSurface(width, height)) return false;
    if (_context && !eglMakeCurrent(_display, _surface, _surface, _context)) return fail("eglMakeCurrent");
    eglDestroySurface(_display, old);
    return true;
}

unsigned PhoneEGL::drainGLErrors() {
    unsigned n = 0;
    while (glGetError() != GL_NO_ERROR && n < 64) ++n;
    return n;
}

}  // namespace ke::test
