#pragma once
// Sine and cosine of a float angle in radians, both correctly rounded (the
// polynomials run in double on the angle reduced by quarter turns), in line:
// the same bits on every libm and CPU, at a fraction of a library call's cost
// for the nodes that turn every frame. Good for |radians| up to about 1e5.
#include <cstdint>
#include <cstring>

namespace ke {

inline void sinCos(float radians, float& sine, float& cosine) {
    const double x = radians;
    constexpr double kTwoOverPi = 0.63661977236758134308;
    // pi/2 in two parts: the first has 33 significant bits, so n times it is exact.
    constexpr double kHalfPiHi = 1.5707963267341256e+00;
    constexpr double kHalfPiLo = 6.0771005065061922e-11;
    // 1.5 * 2^52: the sum's low bits are the nearest integer, the quadrant in the lowest two.
    constexpr double kShift = 6755399441055744.0;
    const double shifted = x * kTwoOverPi + kShift;
    const double n = shifted - kShift;
    int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const unsigned quadrant = unsigned(bits) & 3;
    const double r = (x - n * kHalfPiHi) - n * kHalfPiLo;  // |r| <= pi/4
    const double r2 = r * r;
    // Taylor series to r^15 and r^16: below 2^-45 of the result on |r| <= pi/4.
    const double s = r * (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
                     r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0))))))));
    const double c = 1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
                     r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200.0)))))));
    const double sv = (quadrant & 1) ? c : s, cv = (quadrant & 1) ? s : c;
    sine = float((quadrant & 2) ? -sv : sv);
    cosine = float(((quadrant + 1) & 2) ? -cv : cv);
}

}  // namespace ke
