#pragma once
// Engine tests that draw real pixels: the EngineTest fixture plus the GLES2
// renderer on an offscreen context (SDL's offscreen driver, else a direct EGL
// pbuffer) of 640 x 960 pixels, the frame of kPhoneView. The context is made
// once per process and kept; every test gets a fresh renderer. When no
// context can be made the test fails: these tests are never skipped.
#include "support/Golden.h"
#include "support/TestSupport.h"

namespace ke {
class GLRenderer;
class OffscreenGL;
}  // namespace ke

namespace ke::test {

// The process's offscreen context (640 x 960), or nullptr when none can be made.
OffscreenGL* sharedOffscreenGL();

class GLTest : public EngineTest {
protected:
    GLTest() = default;
    explicit GLTest(const ViewSetup& view) : EngineTest(view) {}

    void SetUp() override;

    // The director's renderer (a test may install another one).
    GLRenderer* renderer() const;
    // One frame with dt 0 (mainLoop), then the framebuffer as a picture.
    Picture drawFrame();
    // The framebuffer as it stands (after a frame was drawn).
    Picture readFrame();

    // Frame-pixel coordinates (top-left origin) of a point in the window.
    static void pointToPixel(const Vec2& points, int& x, int& y);
};

}  // namespace ke::test
