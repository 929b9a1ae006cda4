// The application as a whole: start-up to the first frame (the launch with
// its sheet loading and the title scene, then one frame, null renderer), and
// the windowed game's memory: the real `kettle` in its SDL window on the
// offscreen video driver, drawing with GL while the autoplayer starts a run
// and plays it for a few hundred frames; its report gives the peak resident
// memory (VmHWM) and the bytes of texture it uploaded. And the first windowed
// frame as the user waits for it: `kettle` started as a process, from its
// start to its first frame on screen, step by step, beside a bare SDL program
// that only opens the same window and context and swaps once.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchEngine.h"
#include "Scenes/GameApplication.h"
#include "Scenes/TitleLayer.h"
#include "Services/SoundManager.h"
#include "Sprites/ObjectManager.h"
#include "Utils/GameViewHelper.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TextureCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/Renderer.h"
#include "render/gles/GLRenderer.h"
#include "scene/Scene.h"
#include "storage/UserDefault.h"

#ifndef KE_RESOURCE_DIR
#define KE_RESOURCE_DIR "Resources"
#endif

namespace {

std::string benchDir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/ke_bench_app_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = std::string(made ? made : "/tmp") + "/";
    }
    return dir;
}

// A process as fresh as the process reset makes it: no scenes, no sheets,
// no textures, default services.
void freshProcess() {
    resetBenchEngine();
    ke::FileUtils* files = ke::FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(KE_RESOURCE_DIR) + "/");
    files->setWritablePath(benchDir());
    ke::UserDefault::setStoragePath(benchDir() + "UserDefault.kvs");
    ke::AudioEngine::installSilent();
    ke::RandomSource::seed(1);
}

// Arg 0: the sheets decoded one after another; 1: on worker threads, as the
// desktop host launches.
void BM_StartupToFirstFrame(benchmark::State& state) {
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    static GameApplication app;
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess();
        ke::TextureCache::getInstance()->setDecodeOnWorkers(state.range(0) != 0);
        state.ResumeTiming();
        app.applicationDidFinishLaunching();
        ke::Director::getInstance()->mainLoop(1.0f / 60);
    }
    ke::TextureCache::getInstance()->setDecodeOnWorkers(false);
    freshProcess();
    ke::setLogSink(nullptr);
}
BENCHMARK(BM_StartupToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Where start-up goes: the launch's steps taken one by one in the order the
// application takes them (view, search paths, sound preload, each sheet,
// the title scene), then the first frame, drawn by the GLES2 renderer on an
// offscreen context so that it includes the sheets' uploads. Per sheet: its
// whole load, and of that the file read and the decode; the upload comes
// from the first frame. Arg 1 decodes on worker threads: a sheet's load is
// then the read and the hand-over, the decode runs beside the rest, and
// wait_ms is what the first frame still waits for them. Median of the
// iterations, so the figures add up to one launch.
void BM_StartupSplit(benchmark::State& state) {
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    static ke::OffscreenGL* gl = ke::createOffscreenGL(ke::Size(640, 960)).release();
    if (!gl) {
        state.SkipWithError("no OpenGL ES 2 offscreen context");
        return;
    }
    const char* sheets[] = {"main_gameimage.plist",  "main_gameimage1.plist", "main_gameimage2.plist",
                            "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist"};
    const char* names[] = {"main", "main1", "main2", "main3", "title", "help"};
    std::map<std::string, std::vector<double>> samples;
    auto sample = [&samples](const std::string& key, double ms) { samples[key].push_back(ms); };
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess();
        ke::TextureCache* textures = ke::TextureCache::getInstance();
        textures->clearLoadRecords();
        textures->setDecodeOnWorkers(state.range(0) != 0);
        ke::Director* director = ke::Director::getInstance();
        director->setRenderer(gl->createRenderer());
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        auto t = start;
        ke::GLView* view = director->getOpenGLView();
        director->setDisplayStats(false);
        director->setAnimationInterval(1.0f / 60);
        const ke::Size frame = view->getFrameSize();
        const bool portrait = frame.width < frame.height;
        view->setDesignResolutionSize(portrait ? 320 : 480, portrait ? 480 : 320,
                                      ke::ResolutionPolicy::FIXED_WIDTH);
        director->setContentScaleFactor(2);
        sample("view_ms", msSince(t));
        t = std::chrono::steady_clock::now();
        ke::FileUtils::getInstance()->setSearchPaths({"particle", "images", "data", "fonts", "sounds"});
        sample("search_paths_ms", msSince(t));
        t = std::chrono::steady_clock::now();
        if (auto* audio = ke::AudioEngine::getInstance()) {
            for (const char* music : {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3"})
                audio->preloadBackgroundMusic(music);
            for (const char* effect : {"SE_Enter.mp3", "SE_Fall.mp3", "SE_Jump2.mp3", "SE_Land2.mp3"})
                audio->preloadEffect(effect);
        }
        sample("sound_preload_ms", msSince(t));
        for (size_t i = 0; i < 6; ++i) {
            t = std::chrono::steady_clock::now();
            ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheets[i]);
            sample(std::string(names[i]) + "_load_ms", msSince(t));
        }
        t = std::chrono::steady_clock::now();
        director->runWithScene(TitleLayer::scene());
        sample("title_build_ms", msSince(t));
        t = std::chrono::steady_clock::now();
        director->mainLoop(1.0f / 60);
        sample("first_frame_ms", msSince(t));
        sample("total_ms", msSince(start));

        // Per sheet (the sheets are the first six loads; the title's own images follow).
        const auto& records = textures->getLoadRecords();
        double decodeSum = 0, uploadSum = 0, waitSum = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            if (i < 6) {
                sample(std::string(names[i]) + "_read_ms", r.readMs);
                sample(std::string(names[i]) + "_decode_ms", r.decodeMs);
                sample(std::string(names[i]) + "_upload_ms", r.uploadMs);
            }
            decodeSum += r.decodeMs;
            uploadSum += r.uploadMs;
            waitSum += r.waitMs;
        }
        sample("all_decode_ms", decodeSum);
        sample("all_upload_ms", uploadSum);
        sample("wait_ms", waitSum);
        state.PauseTiming();
        textures->setDecodeOnWorkers(false);
        resetBenchEngine();  // the GL renderer goes while the context lives
        state.ResumeTiming();
    }
    for (auto& entry : samples) {
        std::vector<double>& v = entry.second;
        std::sort(v.begin(), v.end());
        state.counters[entry.first] = v[v.size() / 2];
    }
    freshProcess();
    ke::setLogSink(nullptr);
}
BENCHMARK(BM_StartupSplit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

#if defined(KE_KETTLE_EXE) && defined(KE_BARE_FIRST_SWAP_EXE)
// A program started as a user starts it, timed from outside: from just before the spawn to the
// arrival of its "first frame on screen" line on stderr. Its stdout is kept (the JSON line).
struct TimedStart {
    bool ok = false;
    double firstFrameMs = -1;
    std::string out;
};

TimedStart startTimed(const std::vector<std::string>& args, const std::string& videoDriver) {
    TimedStart result;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env.push_back(*e);
    env.push_back("SDL_VIDEODRIVER=" + videoDriver);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0) return result;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    std::string errText;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0 && poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            if (i == 0) {
                result.out.append(buf, size_t(n));
            } else {
                errText.append(buf, size_t(n));
                if (result.firstFrameMs < 0 && errText.find("first frame on screen") != std::string::npos)
                    result.firstFrameMs = msSince(start);
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.firstFrameMs >= 0;
    return result;
}

// The "steps" object of a JSON line: each step's length in ms, and when it ended.
void readSteps(const std::string& json, std::map<std::string, std::pair<double, double>>& steps) {
    size_t at = json.find("\"steps\":{");
    if (at == std::string::npos) return;
    at += 9;
    while (at < json.size() && json[at] != '}') {
        const size_t nameStart = json.find('"', at);
        const size_t nameEnd = json.find('"', nameStart + 1);
        const size_t open = json.find('[', nameEnd);
        if (nameStart == std::string::npos || nameEnd == std::string::npos || open == std::string::npos)
            return;
        char* next = nullptr;
        const double from = std::strtod(json.c_str() + open + 1, &next);
        const double to = std::strtod(next + 1, &next);
        steps[json.substr(nameStart + 1, nameEnd - nameStart - 1)] = {to - from, to};
        at = size_t(next - json.c_str()) + 2;
    }
}

double sumOf(const std::string& json, const char* key) {
    const std::string tag = std::string("\"") + key + "\":";
    double sum = 0;
    for (size_t at = json.find(tag); at != std::string::npos; at = json.find(tag, at + 1))
        sum += std::atof(json.c_str() + at + tag.size());
    return sum;
}

// From the process's start to its first frame on screen (SDL_GL_SwapWindow returned), as the
// user sees it: arg 0 on SDL's offscreen driver, arg 1 in an X11 window (run the bench under
// `xvfb-run -a`, or on a desktop). first_frame_ms is timed from outside, over the spawn, the
// loader and everything before main; the rest are medians of the program's own steps (each
// step's length; *_end the ms at which it ended). Bare: a program with none of the game, only
// SDL video, the GL library, the window, the context and one swap: what the platform costs by
// itself; BareDrawing adds the driver's share of the title's first frame (a program, three
// sheet-sized textures, three quads). The child gets this process's environment, in which
// bench_audio has chosen OpenAL's null driver: kettle opens a sound device and preloads into
// it, as on a player's machine.
// KE_BENCH_KETTLE=PATH measures another build's kettle (a before/after pair on the same machine).
std::string kettleUnderTest() {
    const char* other = std::getenv("KE_BENCH_KETTLE");
    return other && *other ? other : KE_KETTLE_EXE;
}

enum class Program { Kettle, Bare, BareDrawing };

void firstWindowedFrame(benchmark::State& state, Program program) {
    const bool bare = program != Program::Kettle;
    const bool x11 = state.range(0) != 0;
    if (x11 && !std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run -a");
        return;
    }
    const std::string save = benchDir() + "first-frame/";
    std::filesystem::create_directories(save);
    const std::vector<std::string> args =
        program == Program::Bare ? std::vector<std::string>{KE_BARE_FIRST_SWAP_EXE}
        : program == Program::BareDrawing
            ? std::vector<std::string>{KE_BARE_FIRST_SWAP_EXE, "--draw"}
            : std::vector<std::string>{kettleUnderTest(), "--frames", "1", "--seed", "1",
                                       "--writable-dir",  save};
    std::vector<double> firstFrame;
    std::map<std::string, std::vector<double>> lengths, ends;
    std::vector<double> uploads;
    for (auto _ : state) {
        const TimedStart run = startTimed(args, x11 ? "x11" : "offscreen");
        if (!run.ok) {
            state.SkipWithError("the program failed or showed no frame");
            return;
        }
        firstFrame.push_back(run.firstFrameMs);
        std::map<std::string, std::pair<double, double>> steps;
        readSteps(run.out, steps);
        for (const auto& step : steps) {
            lengths[step.first].push_back(step.second.first);
            ends[step.first].push_back(step.second.second);
        }
        if (!bare) uploads.push_back(sumOf(run.out, "upload_ms"));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1 : v[v.size() / 2];
    };
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["first_frame_min_ms"] = *std::min_element(firstFrame.begin(), firstFrame.end());
    for (const auto& entry : lengths) state.counters[entry.first] = median(entry.second);
    for (const char* step : {"launch", "gl_library", "first_swap"})
        if (ends.count(step)) state.counters[std::string(step) + "_end"] = median(ends[step]);
    if (!uploads.empty()) state.counters["sheet_uploads"] = median(uploads);
}

void BM_FirstWindowedFrame(benchmark::State& state) {
    firstWindowedFrame(state, Program::Kettle);
}
BENCHMARK(BM_FirstWindowedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_BareFirstWindowedFrame(benchmark::State& state) {
    firstWindowedFrame(state, Program::Bare);
}
BENCHMARK(BM_BareFirstWindowedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_BareFirstWindowedFrameDrawing(benchmark::State& state) {
    firstWindowedFrame(state, Program::BareDrawing);
}
BENCHMARK(BM_BareFirstWindowedFrameDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);
#endif

#ifdef KE_KETTLE_EXE
// A number of the report's JSON line, or -1.
double jsonNumber(const std::string& json, const char* key) {
    const std::string tag = std::string("\"") + key + "\":";
    const size_t at = json.find(tag);
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + tag.size());
}

void BM_WindowedGameMemory(benchmark::State& state) {
    const int frames = int(state.range(0));
    std::string json;
    for (auto _ : state) {
        const std::string save = benchDir() + "windowed";
        std::filesystem::remove_all(save);
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                                    std::string(KE_KETTLE_EXE) + "' --autoplay --seed 1 --frames " +
                                    std::to_string(frames) + " --writable-dir '" + save + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot start kettle");
            return;
        }
        std::array<char, 4096> buf;
        std::string out;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
        const int status = pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("kettle failed (no GL on the offscreen driver?)");
            return;
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        json = out.substr(out.rfind('\n') + 1);
    }
    const double peakMB = jsonNumber(json, "peak_rss_kb") / 1024.0;
    const double anonMB = jsonNumber(json, "rss_anon_kb") / 1024.0;
    const double textureMB = jsonNumber(json, "texture_bytes") / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakMB;
    // Resident and not mapped from files: the game's own heap, its texture
    // copies and the GL driver's buffers, without the driver's code.
    state.counters["rss_anon_MB"] = anonMB;
    state.counters["texture_MB"] = textureMB;
    state.counters["startup_ms"] = jsonNumber(json, "startup_ms");
    state.counters["frame_us"] = jsonNumber(json, "update_us_per_frame");
    state.counters["under_100MB"] = peakMB > 0 && peakMB < 100 ? 1 : 0;
}
BENCHMARK(BM_WindowedGameMemory)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
