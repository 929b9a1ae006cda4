#pragma once
// A node that counts its live instances, so a test sees the frame in which
// the engine lets one go, and keeps the delta of every update it is given.
#include <vector>

#include "scene/Node.h"

namespace ke::test {

class CountedNode : public Node {
public:
    // Set it to 0 before creating the nodes a test counts.
    inline static int alive = 0;

    static CountedNode* create() {
        auto* n = new CountedNode();
        n->init();
        n->autorelease();
        return n;
    }
    CountedNode() { ++alive; }
    ~CountedNode() override { --alive; }
    void update(float dt) override { updates.push_back(dt); }

    std::vector<float> updates;
};

}  // namespace ke::test
