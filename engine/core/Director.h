#pragma once
// The director: owns the view, the renderer, the scheduler, the action manager
// and the event dispatcher, holds the running scene and drives one frame per
// mainLoop(dt). Frame order: (0) the functions handed over with
// runOnGameThread, (1) scheduler update unless paused (the action manager
// first), (2) a pending scene change, (3) the visit into the renderer when
// animating, (4) the autorelease pool drain.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "base/ProcessReset.h"
#include "base/Types.h"

namespace ke {

class GLView;
class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class Renderer;
class TransitionScene;

// The bands along the frame's edges that the system covers or cuts away
// (status bar, camera cutout, rounded corners, gesture bar), in frame pixels.
struct SafeAreaInsets {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool isZero() const { return top == 0 && bottom == 0 && left == 0 && right == 0; }
    bool operator==(const SafeAreaInsets& o) const {
        return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
    }
};

// The same bands in points: how far the safe rectangle lies inside the
// visible one on each side.
struct EdgeInsets {
    float top = 0, bottom = 0, left = 0, right = 0;
};

class Director {
public:
    static Director* getInstance();

    GLView* getOpenGLView() const { return _view; }
    // Retains the view. The projection follows its design size.
    void setOpenGLView(GLView* view);

    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    // Seconds per frame that the host loop aims for (1/60 by default).
    void setAnimationInterval(float seconds);
    float getAnimationInterval() const { return _animationInterval; }
    // Pixels of the pictures per point (2 for art drawn at twice the design size).
    void setContentScaleFactor(float scale);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // The design size after the view's policy, in points.
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // The safe area: the world still draws over the whole frame; what a
    // player reads or presses near an edge keeps out of these bands. Screens
    // read them when they are laid out. Negative sides count as 0; insets
    // that leave no frame between them are refused (one log line) and the
    // earlier ones stay. Zero by default and after the process reset.
    bool setSafeAreaInsets(const SafeAreaInsets& pixels);
    const SafeAreaInsets& getSafeAreaInsets() const { return _safeInsets; }
    // The bands in points for the view as it is now; exactly 0 on every side
    // without insets, so every layout is then what it is without them.
    EdgeInsets getSafeAreaInsetsInPoints() const;
    // The visible rectangle less the bands, in points.
    Rect getSafeVisibleRect() const;

    // Both take effect in step (2) of the next mainLoop; the later request wins.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // The requested scene not yet applied, or nullptr.
    Scene* getNextScene() const { return _nextScene; }
    bool isInTransition() const;
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }

    // Pause: actions, timers and per-frame updates stand still; drawing goes on.
    void pause();
    // The next mainLoop after a resume runs with dt = 0.
    void resume();
    bool isPaused() const { return _paused; }
    // Stopped: mainLoop neither updates nor draws (the pool is still drained).
    void stopAnimation();
    // The next mainLoop runs with dt = 0.
    void startAnimation();
    bool isAnimating() const { return _animating; }

    // One frame of dt seconds. The desktop loop, Android and tests all call
    // this; the calling thread is the game thread from then on.
    void mainLoop(float dt);
    // Draws the running scene as it stands, without a game step and without
    // counting a frame: for a display that asks for a picture when no frame
    // is due (a 120 Hz phone between two 1/60 s frames), whose buffer would
    // otherwise show whatever it held. Does nothing while not animating.
    void drawScene();

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer; }
    // Takes ownership; nullptr installs a null renderer.
    void setRenderer(Renderer* renderer);

    // ---- threads ----
    // The game thread is the one that runs the frames (mainLoop, drawScene)
    // or that a host names with claimGameThread before the first frame (a
    // launch). Until then every thread counts as the game thread.
    bool isGameThread() const;
    void claimGameThread();
    // On the game thread: runs `function` now. On any other thread, or while
    // no thread has run a frame or claimed the game: hands it to the game
    // thread (Scheduler::runOnGameThread), where it runs at the start of the
    // next frame, paused or not (a host's launch may run the queue itself
    // after claiming). What a host calls in from its UI thread goes through here.
    void runOnGameThread(std::function<void()> function);
    // The window size in points as of the last frame drawn (or the last view
    // installed): the one answer another thread may read without a race.
    Size getPublishedWinSize() const;

    uint64_t getTotalFrames() const { return _totalFrames; }
    // The dt the last mainLoop used (0 after a resume).
    float getDeltaTime() const { return _deltaTime; }

    // Called by a transition when it has run its course: makes its incoming
    // scene the running scene at step (2) of this frame.
    void finishTransition(TransitionScene* transition);

private:
    Director();
    ~Director() = delete;  // lives for the whole process
    // The director's part of the process reset (base/ProcessReset.h). At the
    // Scenes stage the pending and running scenes leave (exiting), the pool is
    // drained and the scheduler, actions and listeners start afresh; at the
    // Display stage, after the caches, the renderer goes back to the null one,
    // the view goes (none until the caller installs one) and the settings,
    // content scale and counters take their first values.
    void resetScenes();
    void resetDisplay();
    static const ProcessResetHook _resetScenesHook;
    static const ProcessResetHook _resetDisplayHook;
    void createServices();
    void destroyServices();
    void applyPendingScene();
    // Step (3): the visit into the renderer and the swap.
    void render();
    // Exits and cleans up a scene that is leaving (a transition tears down
    // what it entered), except the kept ones, which stay entered.
    void exitScene(Scene* scene, Scene* keep, Scene* keep2 = nullptr);
    void updateProjection();
    void publishWinSize();

    GLView* _view = nullptr;                      // retained
    Renderer* _renderer = nullptr;                // owned
    Scheduler* _scheduler = nullptr;              // retained
    ActionManager* _actionManager = nullptr;      // retained
    EventDispatcher* _eventDispatcher = nullptr;  // retained
    Scene* _runningScene = nullptr;               // retained
    Scene* _nextScene = nullptr;                  // retained

    bool _displayStats = false;
    bool _paused = false;
    bool _animating = true;
    bool _nextDeltaZero = false;
    bool _sendCleanupToScene = true;
    float _animationInterval = 1.0f / 60;
    float _contentScaleFactor = 1;
    float _deltaTime = 0;
    uint64_t _totalFrames = 0;
    SafeAreaInsets _safeInsets;

    std::atomic<std::thread::id> _gameThread{std::thread::id()};
    // Guards the scheduler pointer against a reset swapping it while another
    // thread hands a function over.
    mutable std::mutex _handOverMutex;
    std::atomic<float> _publishedWinWidth{0}, _publishedWinHeight{0};
};

}  // namespace ke
