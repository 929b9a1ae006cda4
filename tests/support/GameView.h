#pragma once
// The view of the game's fixtures: the frame its art is drawn for, with the
// design size and content scale its launch gives that frame.
#include "Utils/DesignResolution.h"
#include "support/HeadlessView.h"

namespace gametest {

inline ke::test::ViewSetup gameView() {
    const DesignResolution resolution = DesignResolution::forFrame(kArtFramePixels);
    return {kArtFramePixels, resolution.design, ke::ResolutionPolicy::FIXED_WIDTH, resolution.contentScale};
}

}  // namespace gametest
