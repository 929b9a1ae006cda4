#pragma once
#include "Utils/Tuning.h"

// How a rider moves through a jump and when it lands, as plain numbers: the one place these rules
// are written. PlayerSprite builds its rise, fall and relay from them, GameLayer lands riders by
// them, and whatever plans jumps ahead of the game (the desktop autoplayer, the tests' pilot)
// predicts with the same functions, so a retuned rule reaches every one of them at once.
//
// Heights are points above the take-off point; steps are frames of one length dt, step 1 being
// the first frame the rider moves. The game moves the rider with the engine's eased actions over
// real time; the step functions here sample the same curves at whole frames.

class RiderMotion {
public:
    RiderMotion() = delete;

    // The riding pose on the slope, degrees; a jump turns upright and back to it.
    static constexpr float kRidingAngle = 30.0f;
    // Seconds from a rider starting to rise (or to fall) to the rider behind it doing the same.
    static float relayDelay() { return Tuning::current().relayDelay; }
    // The rise is eased out at this rate (progress t^(1 / rate)): it starts slowly and speeds up,
    // so an early release cuts off most of the height.
    static constexpr float kRiseEase = 0.7f;
    // The fall is eased in at this rate (progress t^rate).
    static constexpr float kFallEase = 2.0f;

    // A full rise climbs a share of the visible height (a quarter), at a rate that fixes its
    // duration (Tuning: jump_height, rise_rate).
    static float jumpHeight(float visibleHeight);
    static float jumpTime(float jumpHeight);
    // The fall covers this distance over one jump time, and never ends by itself.
    static float fallDistance(float visibleHeight);
    // Turning upright during the rise, and back during the fall, takes this long.
    static float turnTime(float jumpTime);
    // Frames of dt until the relay delay has passed: the rider behind follows in that frame.
    static int relayFrames(float dt);

    // One jump measured in frames of dt.
    struct Flight {
        float height = 0;  // of a full rise, points
        float frames = 0;  // a full rise's duration, frames (not necessarily whole)
        float drop = 0;    // the fall's distance over `frames` frames, points
    };
    static Flight flight(float jumpHeight, float jumpTime, float fallDistance, float dt);
    // Steps of a full rise: a hold this long or longer gives the whole height.
    static int fullRiseSteps(const Flight& f);
    // Height after rise step `step` (1 ... fullRiseSteps).
    static float riseHeight(const Flight& f, int step);
    // Height after fall step `step` (1, 2, ...) of a fall begun at height `top`.
    static float fallHeight(const Flight& f, float top, int step);
    // Height after `n` steps of a jump whose press is held `hold` steps (at most a full rise).
    static float heightAfter(const Flight& f, int n, int hold);
    // Share of the turn (upright, or back to the slope) done after `step` steps of it, 0 ... 1.
    static float turnDone(const Flight& f, int step);
    // The pose after rise step `step`, and after fall step `step` of a fall begun at `topAngle`.
    static float riseAngle(const Flight& f, int step);
    static float fallAngle(const Flight& f, float topAngle, int step);

    // Landing. A falling rider whose box spans riderLeft ... riderRight is over a rail whose box
    // spans railLeft ... railRight if it starts at most a slack left of the rail's box and ends
    // inside it; `inset` narrows that on both sides (a planner's safety margin; 0 in the game).
    // Inline: the autoplayer's planner asks these millions of times a run.
    static bool overRail(float riderLeft, float riderRight, float railLeft, float railRight,
                         float inset = 0) {
        return riderLeft >= railLeft - Tuning::current().landLeftSlack + inset && riderRight <= railRight - inset;
    }
    // Over a rail, a rider whose position y is within the window around the rail's surface
    // (below the surface by more, above it by less) is put onto it.
    static bool inLandingWindow(float y, float surface) {
        return !belowLandingWindow(y, surface) && !aboveLandingWindow(y, surface);
    }
    // The window and the slack are Tuning's (land_below, land_above, land_left_slack).
    static bool aboveLandingWindow(float y, float surface) { return y > surface + Tuning::current().landAbove; }
    static bool belowLandingWindow(float y, float surface) { return y < surface - Tuning::current().landBelow; }
};
