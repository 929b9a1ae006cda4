#pragma once

#include <string>
#include <vector>

namespace ke {
class Animation;
class Animate;
}  // namespace ke

// Frame animations built from sprite-frame names in the frame cache. Every animation is played once
// (loop count 1) and leaves the sprite on its last frame when it ends. All results are autoreleased.
class AnimateCreator {
public:
    // Frames format(first) .. format(last), both included; counts down when first > last.
    // `format` holds one integer placeholder, filled as XMLAnimationParser::formatName fills it;
    // delay is seconds per frame. Every creation answers nullptr (and logs) for a delay that
    // isUsableDelay refuses.
    static ke::Animation* createAnimation(const char* format, int first, int last, float delay);
    // Frames in list order.
    static ke::Animation* createAnimation(const std::vector<std::string>& names, float delay);

    static ke::Animate* createAnimate(const char* format, int first, int last, float delay);
    static ke::Animate* createAnimate(const std::vector<std::string>& names, float delay);

    // Seconds per frame that an animation can be timed with: finite and 0 to kMaxDelay (an
    // hour per frame is no animation; infinity or NaN would turn frame times into NaN).
    static bool isUsableDelay(float delay) { return delay >= 0 && delay <= kMaxDelay; }
    static constexpr float kMaxDelay = 3600;

    AnimateCreator() = delete;
};
