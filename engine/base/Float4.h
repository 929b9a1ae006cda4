#pragma once
// Four floats in one register (SSE on x86, NEON on ARM) through the vector
// extensions GCC (12 and later) and Clang share, for the sprite path's
// corners, boxes and transforms. Each lane is rounded as the scalar
// expression written in the same order would be, so a result is the same bits
// as its one-float-at-a-time form.
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace ke {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline Float4 splat4(float x) {
    return Float4{x, x, x, x};
}
// Lanes picked from a (0-3) and b (4-7).
template <int i0, int i1, int i2, int i3>
inline Float4 shuffle4(Float4 a, Float4 b) {
    return __builtin_shufflevector(a, b, i0, i1, i2, i3);
}
// Lane by lane a < b ? a : b, and a > b ? a : b (the second operand when either is a NaN).
inline Float4 min4(Float4 a, Float4 b) {
    return a < b ? a : b;
}
inline Float4 max4(Float4 a, Float4 b) {
    return a > b ? a : b;
}
// Whether every lane of a comparison's result is true.
inline bool allOf(Int4 mask) {
#if defined(__SSE__)
    return _mm_movemask_ps(__m128(mask)) == 0xf;
#else
    uint64_t half[2];
    std::memcpy(half, &mask, sizeof half);
    return (half[0] & half[1]) == ~uint64_t(0);
#endif
}

}  // namespace ke
