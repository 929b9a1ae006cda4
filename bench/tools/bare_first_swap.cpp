// The platform's share of the first windowed frame: a program that does
// only what the game's window must do before its first frame is on screen
// (SDL video, the GL library, a window of the phone's size, an OpenGL ES 2
// context with the game's attributes and swap interval, one clear, one swap),
// with none of the game's code. kettle_bench starts it the way it starts
// `kettle` and compares the two. It logs the same "first frame on screen"
// line and prints its steps, in ms since its statics were built, as one JSON
// line.
#include <GLES2/gl2.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kOrigin = Clock::now();

double nowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now() - kOrigin).count();
}

std::string g_steps;
double g_start = 0;

void begin() {
    g_start = nowMs();
}

void end(const char* name) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s\"%s\":[%.2f,%.2f]", g_steps.empty() ? "" : ",", name, g_start,
                  nowMs());
    g_steps += buf;
}

int fail(const char* what) {
    std::fprintf(stderr, "bare_first_swap: %s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int, char**) {
    begin();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");
    end("sdl_init");
    begin();
    if (SDL_GL_LoadLibrary(nullptr) != 0) return fail("GL library");
    end("gl_library");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    begin();
    SDL_Window* window = SDL_CreateWindow("first swap", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                          960, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) return fail("window");
    end("window");
    begin();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) return fail("context");
    end("context");
    begin();
    SDL_GL_SetSwapInterval(1);
    end("swap_interval");
    begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    end("first_swap");
    std::fprintf(stderr, "first frame on screen %.1f ms after start\n", nowMs());
    std::printf("{\"steps\":{%s}}\n", g_steps.c_str());
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
