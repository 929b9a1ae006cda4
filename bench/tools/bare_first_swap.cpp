// The platform's share of the first windowed frame: a program that does
// only what the game's window must do before its first frame is on screen
// (SDL video, the GL library, a window of the phone's size, an OpenGL ES 2
// context with the game's attributes and swap interval, one clear, one swap),
// with none of the game's code. kettle_bench starts it the way it starts
// `kettle` and compares the two. It logs the same "first frame on screen"
// line and prints its steps, in ms since its statics were built, as one JSON
// line. With --draw the first frame also does the GL work the title's first
// frame asks of the driver, with none of the game's code: one textured
// program compiled and linked, three textures of the sizes of the sheets the
// title's first frame uploads, one quad drawn from each: the driver's first
// use of a fresh context (its shader variants, its texture memory).
// --no-vsync asks for swap interval 0 instead of the game's 1.
#include <GLES2/gl2.h>
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// A textured, vertex-coloured program, as a 2D renderer's default one is.
GLuint buildProgram() {
    const GLuint vs =
        compile(GL_VERTEX_SHADER,
                "attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord;\n"
                "varying vec4 v_color; varying vec2 v_texCoord;\n"
                "void main() { gl_Position = a_position; v_color = a_color; v_texCoord = a_texCoord; }\n");
    const GLuint fs = compile(GL_FRAGMENT_SHADER,
                              "precision mediump float; varying vec4 v_color; varying vec2 v_texCoord;\n"
                              "uniform sampler2D u_texture;\n"
                              "void main() { gl_FragColor = v_color * texture2D(u_texture, v_texCoord); }\n");
    if (!vs || !fs) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

// Three sheets' worth of texture, each drawn once as a quad with premultiplied blending.
bool drawSheets(GLuint program) {
    const int sizes[3][2] = {{1371, 568}, {1288, 964}, {612, 453}};
    std::vector<uint8_t> pixels(size_t(1371) * 964 * 4, 0x80);
    glUseProgram(program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    const uint8_t colours[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                 255, 255, 255, 255, 255, 255, 255, 255};
    const float uv[] = {0, 1, 1, 1, 0, 0, 1, 0};
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, quad);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, uv);
    for (const auto& size : sizes) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size[0], size[1], 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFlush();
    return glGetError() == GL_NO_ERROR;
}

int fail(const char* what) {
    std::fprintf(stderr, "bare_first_swap: %s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool draw = false, vsync = true;
    for (int i = 1; i < argc; ++i) {
        draw = draw || std::strcmp(argv[i], "--draw") == 0;
        vsync = vsync && std::strcmp(argv[i], "--no-vsync") != 0;
    }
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
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    end("swap_interval");
    GLuint program = 0;
    if (draw) {
        begin();
        program = buildProgram();
        if (!program) return fail("program");
        end("programs");
    }
    begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (draw && !drawSheets(program)) return fail("draw");
    end("first_frame");
    begin();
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
