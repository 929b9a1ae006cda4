#pragma once
// The game's screen sizes, written once: the frame its art is drawn for, and
// the design resolution and content scale the launch gives a device frame.
// The engine has no sizes of its own; tests take the game's from here.
#include "base/Types.h"

// The frame the art is drawn for, in pixels, upright. A launch that finds no
// view makes one of this frame.
inline constexpr ke::Size kArtFramePixels{640, 960};

struct DesignResolution {
    // Points, installed with the fixed-width policy.
    ke::Size design;
    // Pixels of the pictures per point.
    float contentScale = 1;

    // Upright frames (width strictly below height) get a 320-point-wide
    // design, landscape and square ones 480; the scale is the art's long
    // side over the design height upright and its short side otherwise, so
    // one point is two pixels of the pictures either way.
    static DesignResolution forFrame(const ke::Size& framePixels) {
        const bool portrait = framePixels.width < framePixels.height;
        const ke::Size design = portrait ? ke::Size(320, 480) : ke::Size(480, 320);
        return {design, (portrait ? kArtFramePixels.height : kArtFramePixels.width) / design.height};
    }
};
