// The `kettle` runner's drawing paths, run as a user would (a child process):
// headless screenshots through SDL's offscreen driver and through the direct
// EGL fallback, and the window loop itself on the offscreen driver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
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

}  // namespace
}  // namespace ke::test
