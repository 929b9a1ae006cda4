#pragma once
// The desktop host: an SDL2 window with the GLES2 renderer (sound is the
// caller's: it installs the audio engine), the application launched in it, and
// the game stepped by the hosts' fixed-step clock (core/FixedStepClock.h), as
// the Android renderer steps it. A pass of the loop runs at most the clock's
// catch-up limit of frames and shows only the last; a longer stall is
// dropped rather than caught up. Keys and pointer: see DesktopInput.h.
#include <functional>
#include <memory>
#include <string>

#include "base/Types.h"

namespace ke {

class Application;
class GLRenderer;
class OffscreenGL;

struct DesktopWindowOptions {
    std::string title = "KettleRockGlide";
    // The phone's frame in pixels (the window is this, scaled down to fit).
    // No default: the caller says which phone; 0 fails the window.
    int frameWidth = 0;
    int frameHeight = 0;
    bool vsync = true;
    // Quit after this many game frames (0: run until quit). Smoke runs.
    long quitAfterFrames = 0;
    // With quitAfterFrames: write the last frame there (PNG) before quitting.
    std::string screenshotOnQuit;
    // Called between game frames, just before each mainLoop (after the
    // launch): scripted input goes in here. false quits instead of the frame.
    std::function<bool()> beforeFrame;
    // Called after each game frame with the seconds mainLoop took.
    std::function<void(double seconds)> afterFrame;
    // Called once, after the window, the context and the renderer are made and just before the
    // launch: a host joins here what it ran beside them.
    std::function<void()> beforeLaunch;
};

// 0 on a normal quit; 1 when the window, the context or the launch fails.
int runDesktopWindow(const DesktopWindowOptions& options, Application& app);

}  // namespace ke
