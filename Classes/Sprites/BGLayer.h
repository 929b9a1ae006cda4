#pragma once

#include <vector>

#include "Sprites/ChildFades.h"
#include "base/Ref.h"
#include "base/Vector.h"
#include "scene/Layer.h"

namespace ke {
class Action;
class Sprite;
}  // namespace ke

// One set of far scenery behind the track: backdrop, far / ground / near strips of three tiles
// each, three set pieces and (sets 1 and 2) two clouds. Not scheduled: the owner calls
// update(dt) every frame for every set, shown or not. Nothing is created after init; tiles that
// leave on the left are moved back to the right end.
class BGLayer : public ke::Layer {
public:
    // Set 1 starts opaque, sets 2 and 3 transparent until fadeIn.
    static BGLayer* create(int index);
    // Seconds a cross-fade takes: 4.
    virtual float getFadeTime() const { return fadeTime; }
    virtual bool initWithIndex(int index);
    // dt in seconds. dt <= 0 (the first frame after a resume) leaves the smoothed strips where
    // they are instead of dividing by zero.
    void update(float dt) override;

    // Every child fades to opaque / transparent over getFadeTime() seconds; the layer itself
    // keeps its opacity. A fade replaces one still running. The fade actions are made at
    // initialisation, so a scenery change allocates nothing.
    void fadeIn();
    void fadeOut();

    int getIndex() const { return index; }
    const ke::Vector<ke::Sprite*>& getGroundSprites() const { return groundSprites; }
    const ke::Vector<ke::Sprite*>& getFarSprites() const { return farSprites; }
    const ke::Vector<ke::Sprite*>& getNearSprites() const { return nearSprites; }
    const ke::Vector<ke::Sprite*>& getObjectSprites() const { return objectSprites; }
    ke::Sprite* getCloudLeft() const { return cloudLeft; }
    ke::Sprite* getCloudRight() const { return cloudRight; }

protected:
    BGLayer() = default;

private:
    // The steps of initWithIndex, in the order the children are added. The ground strip answers
    // its top edge, on which the far and near strips stand.
    void addBackdrop(int n);
    float addGroundStrip(int n);
    void addFarStrip(int n, float groundTop);
    void addNearStrip(int n, float groundTop);
    void addSetPieces();
    // Sets 1 and 2 only.
    void addClouds(int n);

    // Ten eased steps that together move a tile speed / 60 points left per call.
    static void smoothScroll(ke::Sprite* sprite, float speed, float dt);

    int index = 0;
    // Points per second.
    float cloudSpeed = 52.0f;
    float farSpeed = 78.0f;
    float groundSpeed = 130.0f;
    float fadeTime = 4.0f;
    ke::Vector<ke::Sprite*> groundSprites;
    ke::Vector<ke::Sprite*> farSprites;
    ke::Vector<ke::Sprite*> nearSprites;
    ke::Vector<ke::Sprite*> objectSprites;
    ke::Sprite* cloudLeft = nullptr;   // child; absent in set 3
    ke::Sprite* cloudRight = nullptr;  // child; absent in set 3
    ChildFades fades;
};
