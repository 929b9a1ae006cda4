#pragma once
// A running scene with one node in it, stepped frame by frame at 1/60 s.
#include <functional>

#include "core/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/TestSupport.h"

namespace ke::test {

class ActionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        step(1);  // the scene enters at the end of this frame
        node = Node::create();
        scene->addChild(node);
        frame = 0;
    }

    // One frame; `frame` counts the frames since the test body started.
    void next(float dt = kFrame) {
        step(1, dt);
        ++frame;
    }
    // Steps until pred holds (checked after each frame); the frame number, or -1.
    int stepUntil(const std::function<bool()>& pred, int maxFrames, float dt = kFrame) {
        for (int i = 0; i < maxFrames; ++i) {
            next(dt);
            if (pred()) return frame;
        }
        return -1;
    }

    Scene* scene = nullptr;
    Node* node = nullptr;
    int frame = 0;
};

}  // namespace ke::test
