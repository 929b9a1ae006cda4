#pragma once
// The view a test or a harness runs on: the engine has no frame of its own,
// so each one says which it wants and installs it after a process reset.
#include "base/Types.h"
#include "core/Director.h"
#include "core/GLView.h"

namespace ke::test {

// The frame in pixels, the design size and its policy, and the director's
// content scale.
struct ViewSetup {
    Size framePixels;
    Size designSize;
    ResolutionPolicy policy = ResolutionPolicy::FIXED_WIDTH;
    float contentScale = 1;
};

// The engine tests' phone: 640 x 960 pixels upright showing 320 x 480 points,
// two pixels a point. (The game's fixtures take the game's own sizes.)
inline constexpr ViewSetup kPhoneView{Size(640, 960), Size(320, 480), ResolutionPolicy::FIXED_WIDTH, 2};

// A headless view of `view` made the director's, with its content scale.
inline void installHeadlessView(const ViewSetup& view) {
    GLView* headless = GLView::createWithFrameSize("headless", view.framePixels);
    if (!headless) return;  // the view logged why
    headless->setDesignResolutionSize(view.designSize.width, view.designSize.height, view.policy);
    Director* director = Director::getInstance();
    director->setOpenGLView(headless);
    director->setContentScaleFactor(view.contentScale);
}

}  // namespace ke::test
