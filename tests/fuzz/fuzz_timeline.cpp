// Touch timelines (--taps): the text through the same reader the runner uses,
// then the window check the session makes once the game has its window. What
// is accepted is within the reader's bounds, and written out and read back it
// is the same timeline, frame for frame and bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "TouchTimeline.h"

namespace {

[[noreturn]] void broken() {
    std::abort();
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TouchTimeline timeline;
    std::string error;
    if (!timeline.read(in, "taps.txt", error)) {
        if (error.compare(0, 9, "taps.txt:") != 0) broken();
        return 0;
    }
    if (timeline.events.size() > kMaxTimelineEvents || timeline.endFrame > kMaxFrames) broken();
    long previous = 0;
    for (const TouchEvent& e : timeline.events) {
        if (e.frame < previous || e.frame > kMaxFrames) broken();
        if (!std::isfinite(e.points.x) || !std::isfinite(e.points.y)) broken();
        previous = e.frame;
    }
    if (timeline.lastFrame() < 0 || timeline.lastFrame() > kMaxFrames) broken();
    // The default device's window.
    timeline.checkInside(ke::Vec2(0, 0), ke::Size(320, 480), error);

    std::ostringstream out;
    timeline.write(out);
    std::istringstream again(out.str());
    TouchTimeline back;
    if (!back.read(again, "written.txt", error)) broken();
    if (back.events.size() != timeline.events.size() || back.endFrame != timeline.endFrame) broken();
    for (size_t i = 0; i < back.events.size(); ++i) {
        const TouchEvent& a = timeline.events[i];
        const TouchEvent& b = back.events[i];
        if (a.frame != b.frame || a.kind != b.kind || a.finger != b.finger ||
            !sameBits(a.points.x, b.points.x) || !sameBits(a.points.y, b.points.y))
            broken();
    }
    return 0;
}
