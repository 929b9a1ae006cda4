#pragma once
// How the desktop runner draws. Headless: the null renderer, or, with
// --screenshot FILE, the GLES2 renderer on an offscreen context (SDL's
// offscreen driver, no display needed) whose last frame goes to FILE. Window:
// the SDL2 window (engine/platform/desktop/DesktopWindow.h).
#include <functional>
#include <memory>
#include <string>

#include "Options.h"

namespace ke {
class Application;
class OffscreenGL;
}  // namespace ke
class GameSession;

class HeadlessGraphics {
public:
    HeadlessGraphics();
    ~HeadlessGraphics();
    // Installs the renderer. false (message on stderr) when a screenshot is
    // wanted and no GL context can be made.
    bool install(const DesktopOptions& options);
    // Before the last frame: that frame is written to the screenshot file.
    void captureNextFrame();
    // After the run, before the context goes: true unless a screenshot was
    // wanted and not written.
    bool finish();

private:
    std::unique_ptr<ke::OffscreenGL> _gl;
    std::string _path;
    bool _requested = false;
    bool _written = false;
};

// The window runner: the phone's frame from --device; with --screenshot FILE
// it runs --frames frames, writes the last one to FILE and quits (so does
// --frames alone, without the file). The session is stepped with the frames.
// beforeLaunch runs once the window and its context are made, just before the launch.
int runWindowFromOptions(const DesktopOptions& options, ke::Application& app, GameSession& session,
                         std::function<void()> beforeLaunch = {});
