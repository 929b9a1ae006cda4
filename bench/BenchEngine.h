#pragma once
// A fresh engine for a benchmark: every process-wide singleton reset
// (base/ProcessReset.h), then a headless view of the game's frame with the
// design size and content scale its launch gives that frame.
#include "Utils/DesignResolution.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "core/GLView.h"

inline void resetBenchEngine() {
    ke::resetProcessState();
    const DesignResolution resolution = DesignResolution::forFrame(kArtFramePixels);
    ke::GLView* view = ke::GLView::createWithFrameSize("headless", kArtFramePixels);
    view->setDesignResolutionSize(resolution.design.width, resolution.design.height,
                                  ke::ResolutionPolicy::FIXED_WIDTH);
    ke::Director* director = ke::Director::getInstance();
    director->setOpenGLView(view);
    director->setContentScaleFactor(resolution.contentScale);
}
