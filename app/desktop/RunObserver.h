#pragma once
// Watches each run of a session from the outside, through the game classes'
// public accessors, and writes down what a designer wants to know about it:
// how far it got, how long it lasted, and what ended it (the first death:
// which rider, why, and the gap, rail and score band at that moment). It
// changes nothing in the game; call afterFrame() once a frame.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GameScene;

struct RunDetail {
    long long distance = 0;  // the run's score in metres (what the result screen shows)
    long frames = 0;         // frames from the first frame of the run to its first death
    // What ended the run: "gap" (a rider riding into a gap), "fall" (a rider
    // dropping off the bottom of the screen after a jump), "none" (the run was
    // left without a death, e.g. through the pause overlay).
    const char* cause = "none";
    int rider = 0;        // 1 = the front rider ... 5 = the last; 0 with "none"
    long long metre = 0;  // the score when the first death happened
    float gap = 0;        // points along the slope: the gap that rider was crossing
    int railType = 0;     // the type of the rail the rider left for that gap
    int band = 0;         // GameLayer::scoreBand of `metre`
    int presses = 0;      // presses heard during the run (from its first frame to its result)
};

class RunObserver {
public:
    // After a frame. `presses`: presses made so far in the whole session.
    void afterFrame(GameScene* running, long presses);
    // The run on screen ended with this score: adds its detail.
    void finishRun(long long distance);

    // The finished runs' detail: all of them, or, when they are written out
    // as they finish (setKeepAll(false)), only the last, so that a long
    // session holds no history it was not asked for.
    const std::vector<RunDetail>& getRuns() const { return _runs; }
    void setKeepAll(bool keep) { _keepAll = keep; }
    size_t getFinishedCount() const { return _finished; }
    // One run as a JSON object, no newline.
    static std::string toJson(const RunDetail& run, size_t number);
    // The run still on screen when a session stops (its result not reached): the score and the
    // frames it had come to, and whether its first death had happened. A balance study counts
    // it as cut short at that distance, not as missing. Null when no run is under way.
    std::string unfinishedJson() const;

private:
    struct RiderSeen {
        bool jumping = false;
        float takeoffGap = 0;  // the gap ahead when it last left a rail
        int takeoffType = 0;
    };
    void startRun(long presses);
    void watch(GameScene* scene, long presses);

    std::vector<RunDetail> _runs;
    bool _keepAll = true;
    size_t _finished = 0;
    GameScene* _scene = nullptr;  // not retained: compared only
    bool _inRun = false;
    bool _deathSeen = false;
    long _startPresses = 0;
    long _lastPresses = 0;
    RunDetail _current;
    long long _liveScore = 0;  // the run's score at the last frame watched
    RiderSeen _riders[8];
};
