#pragma once
// The GL fixture for tests that launch the game and drive it by touches as a
// player would: frames between pictures are stepped with the null renderer,
// and the GL renderer comes in only for a picture.
#include "core/Director.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/Renderer.h"
#include "render/gles/GLRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/GLTest.h"
#include "support/GameView.h"
#include "support/RunPilot.h"

namespace gametest {

class LaunchedGameGLTest : public ke::test::GLTest {
protected:
    LaunchedGameGLTest() : GLTest(gameView()) {}

    static ke::Scene* running() { return ke::Director::getInstance()->getRunningScene(); }

    static void useGL(bool on) {
        ke::Director* director = ke::Director::getInstance();
        if (on) {
            director->setRenderer(ke::test::sharedOffscreenGL()->createRenderer());
        } else {
            director->setRenderer(new ke::NullRenderer());
        }
    }

    // A press and release, two frames apart, as a finger taps.
    void fingerTap(const ke::Vec2& at) {
        touchBegin(0, at);
        step(2);
        touchEnd(0, at);
    }
    // The same on the node's centre.
    void tapNode(const ke::Node* node) {
        ASSERT_NE(node, nullptr);
        const ke::Size s = node->getContentSize();
        fingerTap(node->convertToWorldSpace(ke::Vec2(s.width / 2, s.height / 2)));
    }
    // `frames` frames of a run played by the test pilot, its presses and releases at `at`.
    void pilotFrames(GameLayer* layer, int frames, const ke::Vec2& at) {
        RunPilot pilot(layer);
        for (int f = 0; f < frames; ++f) {
            pilot.applyNext([&] { touchBegin(0, at); }, [&] { touchEnd(0, at); });
            step(1);
        }
    }

    // Steps until `done` holds (at most `frames`), then `settle` frames more.
    template <typename Pred>
    bool stepUntil(Pred done, int frames, int settle = 0) {
        for (int i = 0; i < frames && !done(); ++i) step(1);
        if (!done()) return false;
        step(settle);
        return true;
    }
};

}  // namespace gametest
