#pragma once

#include <vector>

#include "Sprites/ChildFades.h"
#include "base/Ref.h"
#include "base/Vector.h"
#include "scene/Layer.h"

class BigTreeSprite;

namespace ke {
class Action;
}

// A row of five large trees in front of the track, sliding up and to the left and wrapping
// around. Not scheduled: the owner calls update(dt) every frame for each set, shown or not, and
// cross-fades sets with fadeIn/fadeOut.
class TreeLayer : public ke::Layer {
public:
    // Set 1 starts opaque; sets 2 and 3 start transparent.
    static TreeLayer* create(int index);
    virtual bool initWithIndex(int index);
    // Seconds the cross-fade takes: 4.
    virtual float getFadeTime() const { return fadeTime; }
    void update(float dt) override;

    // Every child fades to opaque / transparent over getFadeTime() seconds; the layer itself
    // keeps its opacity. A fade replaces one still running. The fade actions are made at
    // initialisation, so a scenery change allocates nothing.
    void fadeIn();
    void fadeOut();

    int getIndex() const { return index; }
    const ke::Vector<BigTreeSprite*>& getTreeSprites() const { return treeSprites; }

protected:
    TreeLayer() = default;

private:
    int index = 0;
    float treeSpeed = 480.0f;  // points per second, split by the row's two factors below
    float fadeTime = 4.0f;
    ke::Vector<BigTreeSprite*> treeSprites;
    ChildFades fades;
};
