// Balance tuning files (--tuning): whatever the text, the reader answers, a refusal names a line
// or the whole file, and what it accepts stays inside the ranges the game can play with.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Utils/Tuning.h"

namespace {

[[noreturn]] void broken() {
    std::abort();
}

bool within(float v, float lo, float hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tuning t;
    std::string error;
    if (!Tuning::parse(text, t, error)) {
        if (error.empty()) broken();
        return 0;
    }
    if (!within(t.scrollSpeed, 50, 2000) || !within(t.jumpHeightShare, 0.01f, 1) || !within(t.riseRate, 10, 5000) ||
        !within(t.relayDelay, 0, 2) || !within(t.landBelow, 0, 1000) || !within(t.landAbove, 0, 1000) ||
        !within(t.landLeftSlack, 0, 1000))
        broken();
    for (int b = 0; b < Tuning::kBands - 1; ++b) {
        if (t.bandTops[b] < 1 || (b > 0 && t.bandTops[b] <= t.bandTops[b - 1])) broken();
    }
    for (int b = 0; b < Tuning::kBands; ++b) {
        if (t.gapChoices[b] < 1 || t.gapChoices[b] > Tuning::kMaxChoices) broken();
        for (int c = 0; c < t.gapChoices[b]; ++c) {
            if (t.gapDivisors[b][c] < 1 || t.gapDivisors[b][c] > 1000) broken();
        }
    }
    return 0;
}
