// The hosts' fixed-step clock, fed real time the way displays and schedulers
// hand it out: in uneven slices, sometimes backwards, sometimes after a stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "core/FixedStepClock.h"

namespace ke {
namespace {

constexpr int64_t kMs = 1000000;

// Frames due after `ns` nanoseconds in all at 60 frames per second.
int64_t framesIn(int64_t ns) {
    return ns * 60 / FixedStepClock::kNanosecondsPerSecond;
}

TEST(FixedStepClockTest, FramesFallExactlyWhereTheRealTimeSaysHoweverItIsSliced) {
    struct Slicing {
        const char* name;
        int64_t minNs, maxNs;
    } slicings[] = {
        {"display at 60 Hz with jitter", 15 * kMs, 18 * kMs},
        {"display at 120 Hz", 8 * kMs, 9 * kMs},
        {"display at 90 Hz", 11 * kMs, 11 * kMs + 111111},
        {"uneven, up to the catch-up limit", 1, 5 * FixedStepClock::kNanosecondsPerSecond / 60},
        {"a nanosecond at a time, now and then", 1, 3},
    };
    for (const Slicing& s : slicings) {
        SCOPED_TRACE(s.name);
        std::mt19937_64 random(7);
        std::uniform_int_distribution<int64_t> slice(s.minNs, s.maxNs);
        FixedStepClock clock;
        const int64_t start = 123456789;  // the host's clock does not start at 0
        ASSERT_EQ(clock.advanceTo(start), 0);
        int64_t now = start, frames = 0;
        const int64_t end = start + (s.maxNs < 100 ? 2 * kMs : 20 * FixedStepClock::kNanosecondsPerSecond);
        while (now < end) {
            now += slice(random);
            const int due = clock.advanceTo(now);
            ASSERT_GE(due, 0);
            ASSERT_LE(due, clock.getMaxFramesPerCall());
            frames += due;
            ASSERT_EQ(frames, framesIn(now - start)) << "at " << now - start << " ns";
            ASSERT_EQ(clock.getNanosecondsToNextFrame(),
                      (frames + 1) * FixedStepClock::kNanosecondsPerSecond / 60 +
                          ((frames + 1) * FixedStepClock::kNanosecondsPerSecond % 60 != 0) - (now - start));
        }
    }
    EXPECT_EQ(FixedStepClock().getStepSeconds(), 1.0f / 60);
}

TEST(FixedStepClockTest, AStallRunsAtMostTheLimitAndTheRestIsDropped) {
    FixedStepClock clock(60, 5);
    clock.advanceTo(0);
    EXPECT_EQ(clock.advanceTo(2 * FixedStepClock::kNanosecondsPerSecond), 5);  // 120 frames due, 5 run
    EXPECT_EQ(clock.advanceTo(2 * FixedStepClock::kNanosecondsPerSecond), 0);  // nothing owed afterwards
    // A huge jump (a clock that wrapped, a debugger) does not overflow.
    EXPECT_EQ(clock.advanceTo(INT64_MAX / 2), 5);
    // Time that runs backwards counts as none, and the clock goes on from there.
    EXPECT_EQ(clock.advanceTo(INT64_MAX / 2 - kMs * 100), 0);
    EXPECT_EQ(clock.advanceTo(INT64_MAX / 2 - kMs * 100 + 17 * kMs), 1);
}

TEST(FixedStepClockTest, AfterAResetTheTimeAwayIsNotGameTime) {
    FixedStepClock clock;
    clock.advanceTo(0);
    EXPECT_EQ(clock.advanceTo(10 * kMs), 0);  // 0.6 of a frame gathered
    clock.reset();
    EXPECT_EQ(clock.advanceTo(60 * FixedStepClock::kNanosecondsPerSecond), 0);  // marks the start again
    EXPECT_EQ(clock.advanceTo(60 * FixedStepClock::kNanosecondsPerSecond + 10 * kMs), 0);  // the 0.6 is gone
    EXPECT_EQ(clock.advanceTo(60 * FixedStepClock::kNanosecondsPerSecond + 17 * kMs), 1);
}

}  // namespace
}  // namespace ke
