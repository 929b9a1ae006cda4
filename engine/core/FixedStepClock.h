#pragma once
// The one clock every host steps the game with. Real time goes into an
// accumulator and comes out as whole frames of a fixed step (1/60 s), so the
// same touches on the same frame numbers give the same run on a phone, in the
// desktop window and in a headless replay, whatever the display's rate.
//
// Time is counted in integer units of nanoseconds x frames per second (one
// frame is 1e9 units), so frames fall exactly where the real time says,
// however it is sliced: after T ns in total, floor(T * fps / 1e9) frames have
// been answered, unless the catch-up limit dropped some. One call answers at
// most getMaxFramesPerCall() frames; the frames beyond that are dropped (a
// stall slows the game down instead of replaying it in a burst).
//
// Headless runs and tests do not use it: they step frames directly.
#include <cstdint>

namespace ke {

class FixedStepClock {
public:
    static constexpr int64_t kNanosecondsPerSecond = 1000000000;
    static constexpr int kDefaultFramesPerSecond = 60;
    // A twelfth of a second of catch-up: a late frame or two is made good,
    // a stall is not.
    static constexpr int kDefaultMaxFramesPerCall = 5;

    // framesPerSecond and maxFramesPerCall are at least 1.
    explicit FixedStepClock(int framesPerSecond = kDefaultFramesPerSecond,
                            int maxFramesPerCall = kDefaultMaxFramesPerCall);

    // The host's monotonic time now, in nanoseconds; answers how many frames
    // to run before showing one (0 .. getMaxFramesPerCall()). The first call,
    // and the first after reset(), only marks the start and answers 0. Time
    // that runs backwards counts as none.
    int advanceTo(int64_t nowNanoseconds);
    // Forgets the time gathered and the last mark: after a pause, the time
    // away is not game time.
    void reset();

    // The dt each frame is run with: exactly 1.0f / framesPerSecond, the
    // same float a headless run steps with.
    float getStepSeconds() const { return 1.0f / float(_framesPerSecond); }
    int getFramesPerSecond() const { return _framesPerSecond; }
    int getMaxFramesPerCall() const { return _maxFramesPerCall; }
    // Real time until the next frame is due (0 when one is), for a host that
    // sleeps between frames.
    int64_t getNanosecondsToNextFrame() const;

private:
    int _framesPerSecond;
    int _maxFramesPerCall;
    bool _started = false;
    int64_t _last = 0;         // nanoseconds, the host's clock
    int64_t _accumulated = 0;  // units (ns x fps); always below one frame between calls
};

}  // namespace ke
