#pragma once
// Sines and cosines of a node's rotation, four nodes at a time. The angle in
// degrees becomes radians as one float product (deg * kDegToRad), and the
// sine and cosine of that float are those of std::sin / std::cos within two
// ulp (most of them the same bits, nearly all the others one ulp off). Every node's transform
// takes its sine and cosine from here, whether made four at a time in the
// walk or alone, so a transform is the same bits whichever way it was made.
#include <cmath>
#include <cstdint>

#include "base/Float4.h"
#include "base/Types.h"

namespace ke {
namespace sincos_detail {

using Double4 = double __attribute__((vector_size(32)));

// Beyond this the reduction below runs out of bits (n stays under 2^20).
constexpr float kLargestReduced = 5e7f;

// pi/2 in two parts: the first has 33 significant bits, so n * kHalfPiHigh is exact for n < 2^20
// and the float radians minus it too; the second is the next 53 bits.
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Added and taken away again, rounds a double to an integer (ties to even).
constexpr double kRoundingShift = 0x1.8p52;
// The same for a float up to 2^22.
constexpr float kQuarterRoundingShift = 0x1.8p23f;
// (A scalar operand below counts as four equal lanes.)

// Taylor coefficients to y^9 / y^10, in float: on |y| <= pi/4 they leave out less than 2^-28 of
// the value, so what a result misses is float rounding, an ulp at most.
constexpr float kS3 = -1.0f / 6, kS5 = 1.0f / 120, kS7 = -1.0f / 5040, kS9 = 1.0f / 362880;
constexpr float kC2 = -0.5f, kC4 = 1.0f / 24, kC6 = -1.0f / 720, kC8 = 1.0f / 40320, kC10 = -1.0f / 3628800;

}  // namespace sincos_detail

// Exact where the pixels care: 0 and -0 give sine +0 and cosine 1 (a node
// that is not turned); multiples of 90, angles beyond 5e7 degrees,
// infinities and NaNs take std::sin / std::cos themselves, lane by lane.
// In line: the walk makes four transforms from one call, with no trip through memory.
inline __attribute__((always_inline)) void sinCosDegrees4(Float4 degrees, Float4& sines, Float4& cosines) {
    using namespace sincos_detail;
    const Float4 radiansF = degrees * splat4(kDegToRad);
    // |degrees| beyond the reduction's reach, infinities and NaNs (the comparison is false) take
    // the long way at the end; until then they stand as 0.
    const Int4 reduced = (degrees <= splat4(kLargestReduced)) & (degrees >= splat4(-kLargestReduced));
    const Double4 r = __builtin_convertvector(reduced ? radiansF : splat4(0), Double4);

    // r = n pi/2 + y with |y| <= pi/4 (a hair more where n rounds a tie).
    const Double4 n = (r * kTwoOverPi + kRoundingShift) - kRoundingShift;
    const Double4 y = (r - n * kHalfPiHigh) - n * kHalfPiLow;
    const Int4 quadrant = __builtin_convertvector(n, Int4) & 3;

    const Float4 yf = __builtin_convertvector(y, Float4);
    const Float4 y2 = yf * yf;
    const Float4 sinY = yf + (yf * y2) * (((y2 * kS9 + kS7) * y2 + kS5) * y2 + kS3);
    const Float4 cosY = ((((y2 * kC10 + kC8) * y2 + kC6) * y2 + kC4) * y2 + kC2) * y2 + 1.0f;

    // Quadrants 0..3: sine sinY, cosY, -sinY, -cosY; cosine cosY, -sinY, -cosY, sinY.
    const Int4 odd = (quadrant & 1) != 0;
    Float4 sf = odd ? cosY : sinY;
    Float4 cf = odd ? sinY : cosY;
    sf = (quadrant & 2) != 0 ? -sf : sf;
    cf = ((quadrant + 1) & 2) != 0 ? -cf : cf;

    // A node that is not turned, -0 too: exactly no turn.
    const Int4 zero = degrees == splat4(0);
    sf = zero ? splat4(0) : sf;
    cf = zero ? splat4(1) : cf;

    // A quarter turn's multiples, and the rest named above, as std::sin / std::cos have them:
    // k is the nearest whole number of quarter turns, and k * 90 is exact where degrees is one.
    const Float4 k = (degrees * (1.0f / 90) + kQuarterRoundingShift) - kQuarterRoundingShift;
    const Int4 quarter = (k * 90.0f == degrees) & ~zero;
    const Int4 own = quarter | ~reduced;
    if (__builtin_expect(!allOf(~own), 0)) {
        for (int i = 0; i < 4; ++i) {
            if (!own[i]) continue;
            sf[i] = std::sin(radiansF[i]);
            cf[i] = std::cos(radiansF[i]);
        }
    }
    sines = sf;
    cosines = cf;
}

// One node alone: lane 0 of the same work, so its bits are those the walk makes.
inline void sinCosDegrees(float degrees, float& sine, float& cosine) {
    Float4 s, c;
    sinCosDegrees4(Float4{degrees, 0, 0, 0}, s, c);
    sine = s[0];
    cosine = c[0];
}

}  // namespace ke
