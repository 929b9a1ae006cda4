#include "Sprites/RiderMotion.h"

#include <algorithm>
#include <cmath>

namespace {
// The turn upright (and back) lasts this share of a rise: half.
constexpr float kTurnsPerRise = 2.0f;
// A time that is a whole number of frames up to rounding has passed in that frame.
constexpr float kWholeFrameTolerance = 0.001f;
}  // namespace

// The fall's step function squares its progress instead of calling pow.
static_assert(RiderMotion::kFallEase == 2.0f, "fallHeight squares t: rewrite it for another ease");

float RiderMotion::jumpHeight(float visibleHeight) {
    return visibleHeight * Tuning::current().jumpHeightShare;
}

float RiderMotion::jumpTime(float jumpHeight) {
    return jumpHeight / Tuning::current().riseRate;
}

float RiderMotion::fallDistance(float visibleHeight) {
    return visibleHeight;
}

float RiderMotion::turnTime(float jumpTime) {
    return jumpTime / kTurnsPerRise;
}

int RiderMotion::relayFrames(float dt) {
    return int(std::ceil(relayDelay() / dt - kWholeFrameTolerance));
}

RiderMotion::Flight RiderMotion::flight(float jumpHeight, float jumpTime, float fallDistance, float dt) {
    Flight f;
    f.height = jumpHeight;
    f.frames = jumpTime / dt;
    f.drop = fallDistance;
    return f;
}

int RiderMotion::fullRiseSteps(const Flight& f) {
    return int(std::ceil(f.frames - kWholeFrameTolerance));
}

float RiderMotion::riseHeight(const Flight& f, int step) {
    return f.height * std::pow(std::min(1.0f, float(step) / f.frames), 1.0f / kRiseEase);
}

float RiderMotion::fallHeight(const Flight& f, float top, int step) {
    const float t = std::min(1.0f, float(step) / f.frames);
    return top - f.drop * t * t;
}

float RiderMotion::heightAfter(const Flight& f, int n, int hold) {
    const int released = std::min(hold, fullRiseSteps(f));
    if (n <= released) return riseHeight(f, n);
    return fallHeight(f, riseHeight(f, released), n - released);
}

float RiderMotion::turnDone(const Flight& f, int step) {
    return std::min(1.0f, kTurnsPerRise * float(step) / f.frames);
}

float RiderMotion::riseAngle(const Flight& f, int step) {
    return kRidingAngle * (1.0f - turnDone(f, step));
}

float RiderMotion::fallAngle(const Flight& f, float topAngle, int step) {
    return topAngle + (kRidingAngle - topAngle) * turnDone(f, step);
}
