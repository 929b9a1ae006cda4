#pragma once
// What the Android host's GLSurfaceView renderer asks of the game, in plain
// C++: main.cpp turns each native's JNI arguments into one call here. None of
// it needs a JVM, so tests drive it as a phone would, with irregular real time.
//
// Threads: every call comes on the GL thread, which is the game thread (the
// host hands touches and lifecycle calls over with GLSurfaceView.queueEvent).
#include <cstdint>
#include <memory>
#include <string>

#include "core/FixedStepClock.h"

class GameApplication;

namespace ke {
class FileSource;
}

class AndroidHost {
public:
    // Fingers beyond this many in one move or cancel are dropped.
    static constexpr int kMaxTouches = 16;

    AndroidHost();
    // Deletes the application. The library's own host lives to the process's end.
    ~AndroidHost();
    AndroidHost(const AndroidHost&) = delete;
    AndroidHost& operator=(const AndroidHost&) = delete;

    // nativeAppInit: creates the application, once (later calls change nothing).
    void createApplication();

    // nativeSurfaceCreated, from onSurfaceCreated, which GLSurfaceView calls
    // only with a context it has just made current: on a first start, after
    // the context was dropped in the background, and for the view of a new
    // activity. The first call prepares the launch; every later one has the
    // engine forget the names of the context that went and make again, in
    // this one, everything it owns, so the running scene comes back as it
    // was (a Back and a relaunch in the same process included: the player
    // finds the screen they left, a run paused on its overlay).
    void surfaceCreated();

    // nativeInit, from onSurfaceChanged with the context current. The first
    // call launches: resources from `assets` (the APK's assets, read in place;
    // nullptr keeps FileUtils' current source), the save file and captures in
    // `filesDir`, a view of width x height pixels with the GL renderer, the
    // sound, then the game. Later calls give the view and the renderer the
    // new frame size; a size that differs has the game laid out for it.
    void surfaceChanged(int width, int height, const std::string& filesDir,
                        std::unique_ptr<ke::FileSource> assets);

    // nativeRender, from onDrawFrame: runs the frames the clock says are due
    // at `nowNanoseconds` (CLOCK_MONOTONIC), each with the fixed step; when
    // none is due, the scene is drawn again as it stands, because the
    // surface is shown after every call.
    void drawFrame(int64_t nowNanoseconds);

    // nativeOnPause / nativeOnResume: background and foreground. The time
    // away is not game time. Pausing keeps what only the context holds (the
    // render targets' pixels): the context may not survive the pause.
    void pause();
    void resume();

    // Touches in surface pixels from the top-left, as MotionEvent gives them.
    void touchesBegin(int id, float x, float y);
    void touchesEnd(int id, float x, float y);
    void touchesMove(int count, const int ids[], const float xs[], const float ys[]);
    void touchesCancel(int count, const int ids[], const float xs[], const float ys[]);

    bool isLaunched() const { return _launched; }
    const ke::FixedStepClock& getClock() const { return _clock; }

private:
    std::unique_ptr<GameApplication> _app;
    bool _launched = false;
    ke::FixedStepClock _clock;
};
