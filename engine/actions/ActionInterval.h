#pragma once
// Interval actions: composites (sequence, spawn), property tweens, delay and
// frame animation. Durations in seconds, positions in points, angles in
// degrees clockwise, opacity 0..255.
#include <cstdint>
#include <vector>

#include "actions/Action.h"
#include "base/Types.h"
#include "base/Vector.h"

namespace ke {

class Animation;
class SpriteFrame;
class Sprite;

// The create family of the composites (Sequence, Spawn): from a
// nullptr-terminated list, from two actions, or from a Vector. Each hands back
// the group autoreleased, or nullptr.
template <class Group>
class ActionGroupCreate {
public:
    static Group* create(FiniteTimeAction* action, ...) __attribute__((sentinel));
    static Group* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    static Group* create(const Vector<FiniteTimeAction*>& actions);
};

// Runs its children one after another. A child's start time is the sum of the
// durations before it; it finishes in the frame where its end time is reached
// and the next child starts in that same frame with the rest of the frame's
// time. An instant child runs in the frame where its start time is reached.
class Sequence : public ActionInterval, public ActionGroupCreate<Sequence> {
public:
    ~Sequence() override;

    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    const Vector<FiniteTimeAction*>& getActions() const { return _actions; }

protected:
    friend class ActionGroupCreate<Sequence>;
    Sequence() = default;
    bool initWithActions(const Vector<FiniteTimeAction*>& actions);
    void advanceTo(double time);

    Vector<FiniteTimeAction*> _actions;
    std::vector<double> _starts;  // start time of each child, seconds
    size_t _current = 0;          // first child not yet finished
    bool _currentStarted = false;
};

// Runs its children at the same time; lasts as long as the longest child.
class Spawn : public ActionInterval, public ActionGroupCreate<Spawn> {
public:
    ~Spawn() override;

    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    const Vector<FiniteTimeAction*>& getActions() const { return _actions; }

protected:
    friend class ActionGroupCreate<Spawn>;
    Spawn() = default;
    bool initWithActions(const Vector<FiniteTimeAction*>& actions);
    void advanceTo(double time);

    Vector<FiniteTimeAction*> _actions;
    std::vector<uint8_t> _finished;  // per child, reset at start
};

// Moves by a distance. Stackable: each update adds only its own change since
// its previous update to the node's current position, so moves run together
// (and setPosition calls in between) add up.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;
    Vec2 _delta;
    Vec2 _startPosition;
    Vec2 _shift;             // moves made by others since start
    Vec2 _previousPosition;  // where our previous update put the node
    Vec2 _endPosition;       // MoveTo only: lands here exactly (plus _shift) at t = 1
    bool _absolute = false;
};

// Moves to a point: a MoveBy whose distance is taken at start.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;
    float _endX = 1, _endY = 1;
    float _startX = 1, _startY = 1;
};

// Multiplies the scale at start by the factor.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
    float _byX = 1, _byY = 1;
};

// Turns the short way round to the angle and ends on it exactly.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo() = default;
    float _end = 0;
    float _start = 0;
    float _diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;
    float _delta = 0;
    float _start = 0;
};

// Opacity from its value at start to a target value.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo() = default;
    uint8_t _to = 255;
    uint8_t _from = 255;
};

// Fade to 255.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;

protected:
    FadeIn() = default;
};

// Fade to 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;

protected:
    FadeOut() = default;
};

// Colour from its value at start to a target colour.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintTo() = default;
    Color3B _to;
    Color3B _from;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    void update(float) override {}

protected:
    DelayTime() = default;
};

// Plays an Animation on a Sprite: frame i of a loop shows for local time in
// [i·delay, (i+1)·delay). When it ends the last frame stays, unless the
// animation restores the original frame: then the frame the sprite showed at
// start is put back whenever the action stops (ended or removed).
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;

    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Animation* getAnimation() const { return _animation; }
    // Index of the frame shown last by this action, or -1.
    int getCurrentFrameIndex() const { return _frameShown; }

protected:
    Animate() = default;
    void showFrameAt(double local, bool ended);

    Animation* _animation = nullptr;        // retained
    Sprite* _sprite = nullptr;              // the target when it is a sprite
    SpriteFrame* _originalFrame = nullptr;  // retained between start and stop
    int _frameShown = -1;
};

}  // namespace ke
