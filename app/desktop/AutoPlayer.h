#pragma once
// A scripted player that plays the way a person does, through touches only:
// on the title it presses the start button, on the tap-to-start screen it
// taps, during the run it presses and releases to jump the gaps, and on the
// result screen it presses retry until it has played the runs it was asked
// for. It reads the screens and the world through the game classes' public
// accessors and touches through the view, like the platform does.
//
// Jumps: once the front rider rides, it plans the next gap, simulating the
// five riders frame by frame (the rise, fall, relay and landing window of
// RiderMotion, the deaths of the world, and the jump still rippling down the
// row) for every press time and hold within a second, and
// picks the most forgiving pair. Then it misses that pair by a seeded human
// error (its skill: about 2 frames on the press, 2.5 on the hold for a
// regular player), so runs end: about half pass 100 m, one in five passes
// 300 m. Same seed, same skill, same touches.
#include <cstdint>
#include <string>

#include "base/Types.h"

namespace ke {
class Scene;
}
class GameLayer;
class GameScene;

// How well the autoplayer plays: the seeded human error laid over its best
// jump. Times in frames of 1/60 s.
struct AutoPlayerSkill {
    // A jump is never pressed sooner than this after the front rider is seen
    // riding towards the gap (it lands, or the gap comes within a second):
    // the time to see it and react.
    int reactionFrames = 0;
    // Standard deviations of the miss on the press moment and on the hold.
    float pressError = 2.0f;
    float holdError = 2.5f;

    // "beginner", "regular" or "expert"; false for any other name.
    static bool fromName(const std::string& name, AutoPlayerSkill& out);
    static const char* names();  // for messages: the accepted names
};

class AutoPlayer {
public:
    // runs >= 1: after that many results it presses nothing more.
    AutoPlayer(uint64_t seed, int runs, const AutoPlayerSkill& skill = AutoPlayerSkill());

    // Between two frames: looks at the running scene and may press or
    // release. Does nothing while the loop is paused or a transition runs.
    void beforeFrame();

    // The last wanted result is on screen.
    bool isDone() const { return _done; }
    // Presses made so far, on every screen.
    long getPresses() const { return _presses; }
    // Game-thread CPU time spent planning jumps so far, nanoseconds: the player's thinking,
    // which the session's frame figures leave out (its touches count).
    long long getPlanningCpuNs() const { return _planningNs; }

private:
    enum class Screen { Other, Title, TapToStart, Running, Over, Result };
    struct Plan {
        bool found = false;
        int delay = 0;                 // frames from now to the press
        int hold = 0;                  // frames between press and release
        const void* target = nullptr;  // the rail whose end it jumps from
    };

    Screen classify(ke::Scene* scene) const;
    void onNewScreen(Screen screen);
    void tapAt(const ke::Vec2& points, int holdFrames);
    void press(const ke::Vec2& points);
    void release();
    void playRun(GameScene* scene);
    Plan planJump(GameLayer* world) const;

    // Deterministic human noise.
    uint64_t nextBits();
    float uniform();  // [0, 1)
    float gaussian();
    int humanDelay(int minFrames, int maxFrames);

    uint64_t _rng;
    int _runsWanted;
    int _results = 0;
    bool _done = false;
    AutoPlayerSkill _skill;
    long _presses = 0;
    long long _planningNs = 0;

    ke::Scene* _scene = nullptr;  // not retained: compared, never used once gone
    Screen _screen = Screen::Other;
    long _screenFrames = 0;  // frames this screen has been running
    long _actAt = -1;        // _screenFrames at which to act on a menu screen

    bool _fingerDown = false;
    ke::Vec2 _fingerAt;
    int _releaseIn = 0;  // frames until the held finger lifts (0: not counting)

    // The jump about to be made: frames until the press, the hold to use.
    bool _planned = false;
    int _pressIn = 0;
    int _plannedHold = 0;
    // The last jump made, which may still be rippling down the row: the
    // _screenFrames before which it was pressed, its hold, and the rail
    // whose end it jumps from (not retained: compared only).
    long _lastPressAt = -1;
    int _lastHold = 0;
    const void* _lastTarget = nullptr;
    const void* _plannedTarget = nullptr;
};
