// The `kettle` runner's drawing paths, run as a user would (a child process):
// headless screenshots through SDL's offscreen driver and through the direct
// EGL fallback, and the window loop itself on the offscreen driver, with the
// start-up steps it reports.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/Golden.h"
#include "support/TestSupport.h"

#ifndef KE_KETTLE_EXE
#define KE_KETTLE_EXE "kettle"
#endif

namespace ke::test {
namespace {

class DesktopRunnerTest : public EngineTest {
protected:
    // The exit status of kettle with the arguments, under the environment.
    int runKettle(const std::string& environment, const std::string& arguments) {
        std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + environment + " '" +
                              KE_KETTLE_EXE + "' --writable-dir '" + tempDir() + "' " + arguments + " > '" +
                              tempDir() + "out.txt' 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static size_t distinctColours(const Picture& p) {
        std::set<uint32_t> colours;
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            colours.insert(uint32_t(p.rgba[i]) << 16 | uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2]);
        return colours.size();
    }
};

TEST_F(DesktopRunnerTest, HeadlessScreenshotIsTheSameThroughSdlAndThroughEgl) {
    const std::string sdlShot = tempDir() + "sdl.png", eglShot = tempDir() + "egl.png";
    ASSERT_EQ(runKettle("", "--headless --frames 30 --seed 1 --screenshot '" + sdlShot + "'"), 0);
    ASSERT_EQ(
        runKettle("KE_OFFSCREEN_GL=egl", "--headless --frames 30 --seed 1 --screenshot '" + eglShot + "'"),
        0);
    Picture viaSdl, viaEgl;
    ASSERT_TRUE(loadPng(sdlShot, viaSdl));
    ASSERT_TRUE(loadPng(eglShot, viaEgl));
    EXPECT_EQ(viaSdl.width, 640);
    EXPECT_EQ(viaSdl.height, 960);
    EXPECT_GT(distinctColours(viaSdl), 4u) << "a blank frame";
    EXPECT_EQ(countDifferingPixels(viaSdl, viaEgl, 0), 0u);
}

TEST_F(DesktopRunnerTest, WindowLoopRunsAndWritesItsLastFrame) {
    const std::string shot = tempDir() + "window.png";
    ASSERT_EQ(runKettle("", "--frames 20 --screenshot '" + shot + "'"), 0);
    Picture frame;
    ASSERT_TRUE(loadPng(shot, frame));
    // The window keeps the phone's shape when it is scaled to the display.
    EXPECT_NEAR(double(frame.height) / frame.width, 960.0 / 640.0, 0.01);
    EXPECT_GT(distinctColours(frame), 4u) << "a blank frame";
}

// The report's start-up steps of a windowed run: every step of the window's path is there, in
// the order the runner takes them, and the sound device opens beside them: no step waits for it.
TEST_F(DesktopRunnerTest, WindowedStartupReportsEveryStepInItsOrder) {
    ASSERT_EQ(runKettle("", "--frames 2"), 0);
    const std::string out = readFile(tempDir() + "out.txt");
    const size_t steps = out.rfind("\"steps\":{");
    ASSERT_NE(steps, std::string::npos) << out;
    // Each step's [start, end] in ms from the program's start.
    auto step = [&](const char* name, double& start, double& end) {
        const std::string tag = std::string("\"") + name + "\":[";
        const size_t at = out.find(tag, steps);
        if (at == std::string::npos) return false;
        char* next = nullptr;
        start = std::strtod(out.c_str() + at + tag.size(), &next);
        end = std::strtod(next + 1, nullptr);
        return start <= end;
    };
    const char* inOrder[] = {"prefetch",      "sdl_init", "gl_library", "window",     "context",
                             "swap_interval", "renderer", "launch",     "first_frame"};
    double lastEnd = 0;
    for (const char* name : inOrder) {
        double start = 0, end = 0;
        ASSERT_TRUE(step(name, start, end)) << name << " missing in " << out.substr(steps);
        EXPECT_GE(start, lastEnd) << name << " began before the step before it ended";
        lastEnd = end;
    }
    double launchStart = 0, launchEnd = 0, start = 0, end = 0;
    ASSERT_TRUE(step("launch", launchStart, launchEnd));
    for (const char* part : {"sound_preload", "sheets", "title_build"}) {
        ASSERT_TRUE(step(part, start, end)) << part;
        EXPECT_GE(start, launchStart) << part;
        EXPECT_LE(end, launchEnd) << part;
    }
    ASSERT_TRUE(step("sound_device", start, end));
    EXPECT_LE(start, launchStart) << "the sound device opens from the start, beside the window";
    EXPECT_EQ(out.find("\"sound_wait\"", steps), std::string::npos) << "a step waits for the sound device";
    double frameStart = 0, frameEnd = 0;
    ASSERT_TRUE(step("first_frame", frameStart, frameEnd));
    ASSERT_TRUE(step("first_swap", start, end));
    EXPECT_GE(start, frameStart);
    EXPECT_LE(end, frameEnd);
    EXPECT_NE(out.find("first frame on screen"), std::string::npos);
}

}  // namespace
}  // namespace ke::test
