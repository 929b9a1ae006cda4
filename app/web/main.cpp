// The game in a browser page: main() reads the page's choices (index.html turns the URL's
// parameters into the desktop runner's options), makes the WebGL context on #canvas, launches
// through WebHost, and hands every browser event to it: the frame callback, touches and the
// mouse (as one more finger), the page's visibility, a lost and restored context, a resized
// window. Saves live in /save, a folder on IndexedDB that the page fills before main() and
// writes back after every save (index.html).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "DesktopHost.h"
#include "Options.h"
#include "WebHost.h"
#include "platform/Random.h"

namespace {

constexpr const char* kCanvas = "#canvas";
// The mouse is a finger of its own, beside any touch id the browser gives.
constexpr int kMouseId = 1 << 20;

WebHost* host = nullptr;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
int fixedWidth = 0, fixedHeight = 0;  // device=WxH: the canvas keeps exactly these pixels
int canvasWidth = 0, canvasHeight = 0;
bool mouseDown = false;
bool firstFrameSeen = false;

// The phone's upright shape, as large as the window allows, centred (index.html's CSS): sized
// in CSS pixels, drawn at CSS pixels x devicePixelRatio unless the page fixed the pixels.
void layOut() {
    const double windowW = EM_ASM_DOUBLE({ return window.innerWidth; });
    const double windowH = EM_ASM_DOUBLE({ return window.innerHeight; });
    const double aspect = fixedWidth > 0 ? double(fixedWidth) / fixedHeight : 640.0 / 960.0;
    double cssW = windowW, cssH = windowW / aspect;
    if (cssH > windowH) {
        cssH = windowH;
        cssW = windowH * aspect;
    }
    emscripten_set_element_css_size(kCanvas, cssW, cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    int w = fixedWidth > 0 ? fixedWidth : int(std::lround(cssW * ratio));
    int h = fixedHeight > 0 ? fixedHeight : int(std::lround(cssH * ratio));
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w == canvasWidth && h == canvasHeight) return;
    canvasWidth = w;
    canvasHeight = h;
    emscripten_set_canvas_element_size(kCanvas, w, h);
    if (host) host->resize(w, h);
}

// CSS pixels from the canvas's top-left to canvas pixels.
void toCanvas(double cssX, double cssY, float& x, float& y) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    x = float(cssW > 0 ? cssX * canvasWidth / cssW : cssX);
    y = float(cssH > 0 ? cssY * canvasHeight / cssH : cssY);
}

EM_BOOL onFrame(double nowMs, void*) {
    host->frame(nowMs);
    if (!firstFrameSeen && host->getFrames() > 0) {
        firstFrameSeen = true;
        EM_ASM({ Module.firstFrameMs = performance.now(); });
    }
    return EM_TRUE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
    int ids[WebHost::kMaxTouches];
    float xs[WebHost::kMaxTouches], ys[WebHost::kMaxTouches];
    int n = 0;
    for (int i = 0; i < e->numTouches && n < WebHost::kMaxTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        ids[n] = int(t.identifier & 0xfffff);
        toCanvas(double(t.targetX), double(t.targetY), xs[n], ys[n]);
        ++n;
    }
    switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
            for (int i = 0; i < n; ++i) host->touchesBegin(ids[i], xs[i], ys[i]);
            break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
            for (int i = 0; i < n; ++i) host->touchesEnd(ids[i], xs[i], ys[i]);
            break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
            host->touchesMove(n, ids, xs, ys);
            break;
        default:
            host->touchesCancel(n, ids, xs, ys);
            break;
    }
    return EM_TRUE;  // no mouse events made up from the touch, no scrolling
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    // Registered on the window, so a press that leaves the canvas still ends.
    const double left = EM_ASM_DOUBLE({ return Module.canvas.getBoundingClientRect().left; });
    const double top = EM_ASM_DOUBLE({ return Module.canvas.getBoundingClientRect().top; });
    float x = 0, y = 0;
    toCanvas(double(e->clientX) - left, double(e->clientY) - top, x, y);
    const int id = kMouseId;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        if (x < 0 || y < 0 || x >= float(canvasWidth) || y >= float(canvasHeight)) return EM_FALSE;
        mouseDown = true;
        host->touchesBegin(id, x, y);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && mouseDown) {
        mouseDown = false;
        host->touchesEnd(id, x, y);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && mouseDown) {
        host->touchesMove(1, &id, &x, &y);
    }
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden) {
        host->hidden();
    } else {
        host->shown();
    }
    return EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    layOut();
    return EM_FALSE;
}

bool makeContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // The game's pixels as drawn: opaque, no depth, no smoothing the phone does not do.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    context = emscripten_webgl_create_context(kCanvas, &attributes);
    return context > 0 && emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS;
}

EM_BOOL onContextLost(int, const void*, void*) {
    host->contextLost();
    return EM_TRUE;  // the browser is then allowed to give a new one
}

EM_BOOL onContextRestored(int, const void*, void*) {
    // A new handle over the canvas's new context: the old one's tables name objects that went.
    if (context > 0) emscripten_webgl_destroy_context(context);
    if (!makeContext()) {
        std::fprintf(stderr, "web: the restored WebGL context cannot be made current\n");
        return EM_TRUE;
    }
    host->contextRestored();
    return EM_TRUE;
}

// device=WxH fixes the canvas's pixels (tests compare them with the desktop's); without it the
// canvas follows the window.
void fixPixelsIfAsked(const DesktopOptions& options, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--device") continue;
        fixedWidth = options.deviceWidth;
        fixedHeight = options.deviceHeight;
    }
}

}  // namespace

int main(int argc, char** argv) {
    DesktopOptions options;
    std::string error;
    if (!parseDesktopOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kettle: %s\n", error.c_str());
        return 2;
    }
    // What a page can ask for; the rest writes files or needs the desktop.
    if (options.headless || !options.screenshotPath.empty() || !options.recordFile.empty() ||
        !options.detailFile.empty() || !options.proofsDir.empty() || !options.proofFile.empty() ||
        !options.tuningFile.empty() || !options.writableDir.empty() || !options.resourcesDir.empty()) {
        std::fprintf(stderr,
                     "kettle: a page takes seed, autoplay, runs, skill, frames, taps and device only\n");
        return 2;
    }
    fixPixelsIfAsked(options, argc, argv);
    if (!options.hasSeed) {
        std::random_device entropy;
        options.seed = (uint64_t(entropy()) << 32) ^ uint64_t(entropy());
        options.hasSeed = true;
    }
    ke::RandomSource::seed(options.seed);
    installDesktopHost();

    if (!makeContext()) {
        std::fprintf(stderr, "kettle: this browser gives no WebGL context\n");
        return 1;
    }
    layOut();
    static WebHost webHost;
    host = &webHost;
    if (!webHost.launch(options, canvasWidth, canvasHeight, "/Resources/", "/save/", error)) {
        std::fprintf(stderr, "kettle: %s\n", error.c_str());
        return 1;
    }
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, onContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, onContextRestored);
    emscripten_request_animation_frame_loop(onFrame, nullptr);
    return 0;
}
