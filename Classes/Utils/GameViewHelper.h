#pragma once
// Questions about the device screen, answered from the engine's view and
// director. Sizes: frame = drawing surface in pixels; visible = visible area
// in design points; window = the director's window size in points.
#include "base/Types.h"

namespace ke {
class Label;
}

class GameViewHelper {
public:
    GameViewHelper() = delete;

    // (visible width / frame width, visible height / frame height). Computed
    // on the first call and kept for the rest of the process.
    static ke::Vec2 getNativeScreenScale();
    // Factors that stretch a 320 x 480 (upright) or 480 x 320 (lying)
    // background over the window. Computed once, like getNativeScreenScale().
    static ke::Vec2 getBGScaleRate();
    // Height in points kept free for the advertisement band.
    static float getAdHeight();
    // Visible width < visible height (a square is not upright).
    static bool isOrientationPortrait();
    // Sets the TrueType size, truncated to a whole number, and re-renders.
    static void changeLabelTTFFontSize(ke::Label* label, float size);
    // Short side / long side of the frame above 2/3: a squat screen.
    static bool isAspectRatioWidePortrait();
    // Frame height / frame width exactly 1.5 (640 x 960 upright).
    static bool isIphone4s();
    // How far the window is from 320 x 568 points on each axis, each <= 1.
    static ke::Vec2 scaleRatio();

    // The two caches above are meant to live for the process; the process
    // reset (base/ProcessReset.h) empties them, and a test that changes the
    // view within a case starts from (0, 0) again with this.
    static void resetCachesForTests();
    // The view has a new frame (the host resized it): both caches are made
    // again from it on their next use.
    static void frameChanged() { resetCachesForTests(); }
};
