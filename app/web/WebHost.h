#pragma once
// What the page asks of the game, in plain C++: main.cpp turns each browser
// event (html5.h) into one call here, on the page's one thread. Like the
// phone's host: one fixed-step clock driven by the browser's frame callback,
// visibility as background and foreground, a lost WebGL context made again
// through the renderer's recovery. Beside it, the desktop runner's session
// (GameSession), so that page parameters play the same seeded autoplayed
// runs and timelines as `kettle --headless` and report the same JSON line.
#include <cstdint>
#include <memory>
#include <string>

#include "Options.h"
#include "core/FixedStepClock.h"

class GameApplication;
class GameSession;

class WebHost {
public:
    static constexpr int kMaxTouches = 16;

    WebHost();
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // With the context current and the canvas width x height pixels: the
    // save folder (already filled from the browser's store), the resources
    // folder, the session's choices. false with a message.
    bool launch(const DesktopOptions& options, int width, int height, const std::string& resources,
                const std::string& writable, std::string& error);
    // The browser's frame callback: `nowMs` on its monotonic clock.
    void frame(double nowMs);
    void resize(int width, int height);
    void hidden();
    void shown();
    // webglcontextlost: nothing is drawn until contextRestored(), called with the new context
    // current, has the renderer make again everything the engine had in the old one.
    void contextLost();
    void contextRestored();

    void touchesBegin(int id, float x, float y);
    void touchesEnd(int id, float x, float y);
    void touchesMove(int count, const int ids[], const float xs[], const float ys[]);
    void touchesCancel(int count, const int ids[], const float xs[], const float ys[]);

    // The session ended (an autoplayed run's result shown, the frames given run out): the page
    // then holds its last frame, as a headless run stops there.
    bool isSessionOver() const { return _sessionOver; }
    long getFrames() const { return _frames; }

private:
    void endSession();

    std::unique_ptr<GameApplication> _app;
    std::unique_ptr<GameSession> _session;
    bool _launched = false;
    bool _hidden = false;
    bool _contextLost = false;
    bool _sessionOver = false;
    bool _holdsSession = false;  // the page asked for a session that ends (autoplay, timeline, frames)
    long _frames = 0;
    ke::FixedStepClock _clock;
};
