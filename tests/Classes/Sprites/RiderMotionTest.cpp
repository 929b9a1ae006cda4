#include <gtest/gtest.h>

#include "Sprites/RiderMotion.h"

namespace {

// The jump on a 480-point-high screen at 60 frames per second: 120 points in 40 frames, a fall
// of 480 points over the next 40.
RiderMotion::Flight phoneFlight() {
    const float height = RiderMotion::jumpHeight(480.0f);
    return RiderMotion::flight(height, RiderMotion::jumpTime(height), RiderMotion::fallDistance(480.0f),
                               1.0f / 60);
}

TEST(RiderMotion, JumpOfAPhoneScreenInFrames) {
    const RiderMotion::Flight f = phoneFlight();
    EXPECT_FLOAT_EQ(f.height, 120.0f);
    EXPECT_FLOAT_EQ(f.frames, 40.0f);
    EXPECT_FLOAT_EQ(f.drop, 480.0f);
    EXPECT_EQ(RiderMotion::fullRiseSteps(f), 40);
    EXPECT_EQ(RiderMotion::relayFrames(1.0f / 60), 9);
    EXPECT_EQ(RiderMotion::relayFrames(1.0f / 30), 5);  // 4.5 frames: the fifth reaches it
    EXPECT_EQ(RiderMotion::relayFrames(1.0f / 50), 8);
    // A rise of 40 frames up to rounding still ends in its 40th frame, one of 40.5 in its 41st.
    EXPECT_EQ(RiderMotion::fullRiseSteps({120.0f, 40.0004f, 480.0f}), 40);
    EXPECT_EQ(RiderMotion::fullRiseSteps({120.0f, 40.5f, 480.0f}), 41);
}

TEST(RiderMotion, HeightAfterFramesOfAPressAndARelease) {
    const RiderMotion::Flight f = phoneFlight();
    struct Case {
        int n, hold;
        float height;
    };
    const Case cases[] = {
        {0, 40, 0.0f},
        // The ease-out rise: a quarter of the time gives 14% of the height, half gives 37%.
        {10, 40, 16.5613f},
        {20, 40, 44.5798f},
        {30, 40, 79.5605f},
        {40, 40, 120.0f},
        // Holding longer than the rise changes nothing.
        {40, 90, 120.0f},
        {41, 90, 119.7f},
        // The fall from the top: 480 x (m / 40)^2 below it after m frames, back at the take-off
        // height after 20 and stopping at its full distance after 40.
        {41, 40, 119.7f},
        {60, 40, 0.0f},
        {80, 40, -360.0f},
        {100, 40, -360.0f},
        // An early release falls from where the rise was cut off.
        {10, 10, 16.5613f},
        {11, 10, 16.2613f},
        {30, 10, -103.4387f},
        {1, 1, 0.6173f},
        {2, 1, 0.3173f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(RiderMotion::heightAfter(f, c.n, c.hold), c.height, 1e-3)
            << "n " << c.n << " hold " << c.hold;
    }
}

TEST(RiderMotion, TurnsUprightInHalfARiseAndBackInHalfAFall) {
    const RiderMotion::Flight f = phoneFlight();
    EXPECT_FLOAT_EQ(RiderMotion::turnTime(RiderMotion::jumpTime(120.0f)), RiderMotion::jumpTime(120.0f) / 2);
    EXPECT_FLOAT_EQ(RiderMotion::riseAngle(f, 0), RiderMotion::kRidingAngle);
    EXPECT_FLOAT_EQ(RiderMotion::riseAngle(f, 10), 15.0f);
    EXPECT_FLOAT_EQ(RiderMotion::riseAngle(f, 20), 0.0f);
    EXPECT_FLOAT_EQ(RiderMotion::riseAngle(f, 35), 0.0f);
    // A fall begun half turned finishes the turn in half a rise's frames.
    EXPECT_FLOAT_EQ(RiderMotion::fallAngle(f, 15.0f, 10), 22.5f);
    EXPECT_FLOAT_EQ(RiderMotion::fallAngle(f, 15.0f, 20), RiderMotion::kRidingAngle);
    EXPECT_FLOAT_EQ(RiderMotion::fallAngle(f, 0.0f, 60), RiderMotion::kRidingAngle);
}

// A rail box from x = 100 to 200 with its surface at y = 50.
TEST(RiderMotion, LandingWindowEdges) {
    struct Box {
        float left, right;
        bool over;
    };
    const Box boxes[] = {
        {80.0f, 200.0f, true},     // 20 left of the rail's box, flush with its right edge
        {79.99f, 150.0f, false},   // a little more than the slack
        {120.0f, 200.01f, false},  // past the right edge
        {100.0f, 180.0f, true},
    };
    for (const Box& b : boxes) {
        EXPECT_EQ(RiderMotion::overRail(b.left, b.right, 100.0f, 200.0f), b.over) << b.left << " " << b.right;
    }
    // A planner's inset narrows both sides.
    EXPECT_TRUE(RiderMotion::overRail(83.0f, 197.0f, 100.0f, 200.0f, 3.0f));
    EXPECT_FALSE(RiderMotion::overRail(82.99f, 150.0f, 100.0f, 200.0f, 3.0f));
    EXPECT_FALSE(RiderMotion::overRail(120.0f, 197.01f, 100.0f, 200.0f, 3.0f));

    struct Height {
        float y;
        bool below, in, above;
    };
    const Height heights[] = {
        {10.0f, false, true, false},   // 40 below the surface
        {9.99f, true, false, false},   // further below
        {50.0f, false, true, false},   // on it
        {70.0f, false, true, false},   // 20 above
        {70.01f, false, false, true},  // higher
    };
    for (const Height& h : heights) {
        EXPECT_EQ(RiderMotion::belowLandingWindow(h.y, 50.0f), h.below) << h.y;
        EXPECT_EQ(RiderMotion::inLandingWindow(h.y, 50.0f), h.in) << h.y;
        EXPECT_EQ(RiderMotion::aboveLandingWindow(h.y, 50.0f), h.above) << h.y;
    }
}

}  // namespace
