#include "core/FixedStepClock.h"

#include <algorithm>

namespace ke {

namespace {
constexpr int64_t kUnitsPerFrame = FixedStepClock::kNanosecondsPerSecond;
}

FixedStepClock::FixedStepClock(int framesPerSecond, int maxFramesPerCall)
    : _framesPerSecond(std::max(1, framesPerSecond)), _maxFramesPerCall(std::max(1, maxFramesPerCall)) {}

int FixedStepClock::advanceTo(int64_t nowNanoseconds) {
    if (!_started) {
        _started = true;
        _last = nowNanoseconds;
        return 0;
    }
    int64_t elapsed = nowNanoseconds - _last;
    _last = nowNanoseconds;
    if (elapsed <= 0) return 0;
    // Anything past one more frame than a call may run is dropped anyway;
    // bounding it here keeps the product far from overflowing.
    const int64_t useful = (int64_t(_maxFramesPerCall) + 1) * kNanosecondsPerSecond / _framesPerSecond + 1;
    elapsed = std::min(elapsed, useful);
    _accumulated += elapsed * _framesPerSecond;
    const int64_t due = _accumulated / kUnitsPerFrame;
    _accumulated %= kUnitsPerFrame;
    return int(std::min<int64_t>(due, _maxFramesPerCall));
}

void FixedStepClock::reset() {
    _started = false;
    _accumulated = 0;
}

int64_t FixedStepClock::getNanosecondsToNextFrame() const {
    // Rounded up: after that long, a frame is due.
    return (kUnitsPerFrame - _accumulated + _framesPerSecond - 1) / _framesPerSecond;
}

}  // namespace ke
