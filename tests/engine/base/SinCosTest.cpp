// A node's sine and cosine, four at a time: against std::sin / std::cos of the
// same float radians, bit for bit where the pixels care (no turn, quarter
// turns) and where the fast way does not reach, within two ulp elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "base/SinCos.h"
#include "base/Types.h"

namespace ke {
namespace {

// Floats in order as integers, so that a difference counts the floats between.
int64_t ordered(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? -int64_t(i & 0x7fffffff) : int64_t(i);
}
int64_t ulpsApart(float a, float b) {
    return std::llabs(ordered(a) - ordered(b));
}
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// What a node's transform took before: no turn for 0, otherwise std's of the float radians.
void reference(float degrees, float& sine, float& cosine) {
    if (degrees == 0) {
        sine = 0, cosine = 1;
        return;
    }
    const float r = degrees * kDegToRad;
    sine = std::sin(r);
    cosine = std::cos(r);
}

TEST(SinCosTest, NoTurnQuarterTurnsAndWhatTheFastWayDoesNotReachAreStdsBits) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[] = {0,
                           -0.0f,
                           90,
                           -90,
                           180,
                           -180,
                           270,
                           -270,
                           360,
                           -360,
                           450,
                           720,
                           -810,
                           3330,
                           6660,
                           -6660,
                           36000,
                           8600130,
                           -17815590,
                           45000000,
                           5e7f,
                           5.0000004e7f,
                           -5.0000004e7f,
                           1e8f,
                           -1e8f,
                           1e30f,
                           -1e30f,
                           std::numeric_limits<float>::max(),
                           inf,
                           -inf,
                           nan,
                           -nan};
    for (float degrees : cases) {
        SCOPED_TRACE(degrees);
        float wantSine, wantCosine;
        reference(degrees, wantSine, wantCosine);
        // In every lane, beside turned neighbours that take the fast way.
        for (int lane = 0; lane < 4; ++lane) {
            Float4 in{30, -123.25f, 1000.5f, 7};
            in[lane] = degrees;
            Float4 s, c;
            sinCosDegrees4(in, s, c);
            if (std::isnan(wantSine)) {
                EXPECT_TRUE(std::isnan(s[lane]) && std::isnan(c[lane])) << "lane " << lane;
            } else {
                EXPECT_EQ(bits(s[lane]), bits(wantSine)) << "lane " << lane;
                EXPECT_EQ(bits(c[lane]), bits(wantCosine)) << "lane " << lane;
            }
            for (int other = 0; other < 4; ++other) {
                if (other == lane) continue;
                float os, oc;
                reference(in[other], os, oc);
                EXPECT_LE(ulpsApart(s[other], os), 2) << "lane " << other;
                EXPECT_LE(ulpsApart(c[other], oc), 2) << "lane " << other;
            }
        }
        float s1, c1;
        sinCosDegrees(degrees, s1, c1);
        Float4 s4, c4;
        sinCosDegrees4(splat4(degrees), s4, c4);
        EXPECT_EQ(bits(s1), bits(s4[0]));
        EXPECT_EQ(bits(c1), bits(c4[0]));
    }
}

// Every other angle within two ulp of std's, most of them the same bits; the one-lane form is
// lane 0 of the four-lane one, so a transform does not depend on which way it was made.
TEST(SinCosTest, EveryOtherAngleIsWithinTwoUlpOfStds) {
    struct Range {
        const char* name;
        double lo, hi;
    };
    const Range ranges[] = {{"a turn either way", -360, 360},
                            {"ten thousand degrees", -1e4, 1e4},
                            {"up to the fast way's reach", -5e7, 5e7},
                            {"tiny", -1e-6, 1e-6}};
    std::mt19937 random(15);
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.name);
        std::uniform_real_distribution<double> pick(range.lo, range.hi);
        int same = 0, total = 0, worst = 0;
        for (int i = 0; i < 50000; ++i) {
            const Float4 in{float(pick(random)), float(pick(random)), float(pick(random)),
                            float(pick(random))};
            Float4 s, c;
            sinCosDegrees4(in, s, c);
            for (int lane = 0; lane < 4; ++lane) {
                float ws, wc;
                reference(in[lane], ws, wc);
                const int64_t ds = ulpsApart(s[lane], ws), dc = ulpsApart(c[lane], wc);
                worst = int(std::max<int64_t>(worst, std::max(ds, dc)));
                same += (ds == 0) + (dc == 0);
                total += 2;
                float s1, c1;
                sinCosDegrees(in[lane], s1, c1);
                ASSERT_EQ(bits(s1), bits(s[lane]));
                ASSERT_EQ(bits(c1), bits(c[lane]));
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(same, total * 3 / 4);
    }
}

}  // namespace
}  // namespace ke
