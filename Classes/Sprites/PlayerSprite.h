#pragma once

#include "Sprites/GameObjectSprite.h"
#include "base/Ref.h"

class PlayerDelegate;
class SpraySprite;

namespace ke {
class Action;
class Animation;
}  // namespace ke

// One rider. Its position is the bottom-left corner of its picture (anchor (0, 0)); it rides
// rotated by `angle`. The owner decides landings and deaths (run / die); the rider shapes its
// jump and, a relay delay after it starts to rise or fall, tells the owner so that the rider
// behind it can follow (the numbers of all three are RiderMotion's). The actions of a jump and the running
// spray are made once and re-run, so riding, jumping and landing allocate nothing.
class PlayerSprite : public GameObjectSprite {
public:
    // Action tags.
    enum {
        kTagJumpAnimation = 1,
        kTagRunAnimation = 3,
        kTagRise = 4,
        kTagFall = 5,
        kTagTurnUpright = 6,
        kTagTurnToSlope = 7,
    };
    // Child tag of the spray shown while running.
    static constexpr int kTagSpray = 1;

    // index 1 to 5 names the catalogue object "player<index>".
    static PlayerSprite* create(int index);

    virtual int getIndex() const { return index; }
    virtual void setIndex(int i) { index = i; }
    virtual PlayerDelegate* getDelegate() const { return delegate; }
    virtual void setDelegate(PlayerDelegate* d) { delegate = d; }
    // Bounding-box width x cos(angle) and height x sin(angle), measured unrotated at creation.
    virtual float getWidth() const { return width; }
    virtual float getHeight() const { return height; }
    virtual float getAngle() const { return angle; }
    // Seconds of a full rise.
    virtual float getJumpTime() const { return jumpTime; }
    virtual ke::Vec2 getPreviousPosition() const { return previousPosition; }
    virtual void setPreviousPosition(const ke::Vec2& p) { previousPosition = p; }
    virtual float getMaxPositionY() const { return maxPositionY; }
    virtual void setMaxPositionY(float y) { maxPositionY = y; }
    virtual float getDeltaTime() const { return deltaTime; }
    virtual void setDeltaTime(float t) { deltaTime = t; }

    bool initWithObjectName(const char* objectName) override;

    // Starts (or resumes) riding: run animation, slope pose and the spray.
    void run();
    // Press: start a jump if running.
    void up();
    // Release: start the fall if rising.
    void down();
    void playerUp(float unused);
    void playerDown(float unused);
    // Glide down the slope at `speed` points per second by itself (the world has stopped).
    void runForward(float speed);
    void jumpForward(float speed);
    // Makes the glide at `speed` ahead of time, so that the frame the world stops in creates
    // nothing (a glide at another speed is still made when asked for).
    void prepareGlide(float speed);
    // first: this is the first death of the run (fall sound, music stops).
    void die(bool first);

    bool IsJumping() const { return state == kStateJumping; }
    bool IsDie() const { return state == kStateDead; }
    bool IsRunning() const { return state == kStateRunning; }
    bool IsRunningForward() const { return runningForward; }
    bool IsJumpingForward() const { return jumpingForward; }
    bool IsJumpingUp() const { return jumpingUp; }
    // Visible height / 4, points.
    float getJumpHeight() const { return jumpHeight; }

protected:
    PlayerSprite() = default;

private:
    enum { kStateJumping = 0, kStateDead = 1, kStateRunning = 2 };

    void afterUp(float);
    void afterDown(float);
    void afterDie();
    void glide(float speed);
    void makeGlide(float speed);
    // Runs the endless loop of a catalogue animation, rebuilding the cached loop only when the
    // catalogue hands out a different animation.
    void runCatalogueLoop(const char* name, int tag, ke::RefPtr<ke::Animation>& shown,
                          ke::RefPtr<ke::Action>& loop);
    void restart(ke::Action* action);

    int index = 0;
    PlayerDelegate* delegate = nullptr;  // not owned
    int state = kStateRunning;
    bool jumpingUp = true;
    bool runningForward = false;
    bool jumpingForward = false;
    float angle = 30.0f;  // degrees: the riding pose and the slope
    float jumpHeight = 0;
    float jumpTime = 0;
    float width = 0;
    float height = 0;
    ke::Vec2 previousPosition;
    float maxPositionY = 0;
    float deltaTime = 0;
    char objectName[16] = {};

    // Made at initialisation (the loops on first use, the glide when prepared or first used),
    // re-run on every jump and on death.
    ke::RefPtr<ke::Animation> runAnimation, jumpAnimation;
    ke::RefPtr<ke::Action> runLoop, jumpLoop;
    ke::RefPtr<ke::Action> turnUpright, rise, turnToSlope, fall;
    ke::RefPtr<ke::Action> death;
    ke::RefPtr<ke::Action> glideLoop;
    float glideSpeed = 0;
    ke::RefPtr<SpraySprite> spray;  // the running spray, kept while it is off the rider
};
