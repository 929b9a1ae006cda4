#pragma once
// The scene-graph node. A parent owns its children (one reference each).
// Children are kept sorted by local z-order; equal z keeps insertion order.
// Transforms: position of the anchor point in the parent's space, scale x/y,
// rotation in degrees clockwise (a positive angle turns +x towards -y).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Float4.h"
#include "base/Ref.h"
#include "base/SinCos.h"
#include "base/Types.h"
#include "base/Vector.h"

namespace ke {

class Action;
class ActionManager;
class Scheduler;
class EventDispatcher;
class Renderer;
class GLProgram;
class Scene;

// The walk reads a transform's a, b, c, d as one vector.
static_assert(offsetof(AffineTransform, d) == offsetof(AffineTransform, a) + 3 * sizeof(float),
              "a, b, c, d lie together");

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // ---- hierarchy -------------------------------------------------------
    // The tree stays a tree: a child that already has a parent, or that is this node or one of
    // its ancestors, stops a debug build and is refused with a log line in release (a null
    // child is refused with a log line).
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    // First child (in z order) with the tag, or nullptr.
    virtual Node* getChildByTag(int tag) const;
    const Vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }

    // cleanup: stop the node's actions and scheduled calls (recursively).
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Moves the child behind the others of the same z (as if newly added).
    virtual void reorderChild(Node* child, int localZOrder);

    int getLocalZOrder() const { return _localZOrder; }
    virtual void setLocalZOrder(int z);
    int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    void* getUserData() const { return _userData; }
    void setUserData(void* data) { _userData = data; }

    // ---- call-ins ------------------------------------------------------
    // onEnter: the node (and its subtree) joins the running scene; its
    // actions and timers resume. onExit: it leaves; they pause.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and scheduled calls of this node and its subtree.
    virtual void cleanup();
    bool isRunning() const { return _running; }
    // The scene this node is in, or nullptr.
    Scene* getScene() const;

    // ---- geometry ------------------------------------------------------
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    // Normalised: (0,0) lower-left, (1,1) upper-right of the content.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    // Scenes and layers are placed by their lower-left corner whatever the anchor.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }
    virtual void setScale(float s);
    virtual void setScale(float sx, float sy);
    virtual void setScaleX(float sx);
    virtual void setScaleY(float sy);
    // getScale() is the x scale.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degreesClockwise);
    float getRotation() const { return _rotation; }
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    // Axis-aligned box of the transformed content rectangle, in the parent's space.
    virtual Rect getBoundingBox() const;
    Rect boundingBox() const { return getBoundingBox(); }
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;

    // ---- colour and opacity --------------------------------------------
    // Displayed = own value combined with the parent's displayed value when
    // the parent cascades. Cascading is off by default; menus, menu items
    // and sprite menu items switch it on.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // ---- actions (through the director's action manager) ---------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- scheduling (through the director's scheduler) -----------------
    // update(dt) every frame, dt in seconds. Lower priority runs first.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    // interval 0 = every frame; repeat = extra calls after the first
    // (REPEAT_FOREVER for endless); delay before the first call, in seconds.
    // Scheduling an existing key replaces it.
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                  float delay, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    // All timers and the update of this node.
    void unscheduleAllCallbacks();
    // Pauses/resumes this node's actions, timers and update (not the listeners).
    virtual void pause();
    virtual void resume();

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

    // ---- drawing --------------------------------------------------------
    // Walks the subtree in draw order: children with z < 0, this node, the
    // rest. Invisible nodes skip their subtree. draw() leaves every tree as it
    // is: while a visit runs, adding, removing or reordering children stops a
    // debug build and is refused with a log line in release.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform);
    // Emits this node's quads in world coordinates (points).
    virtual void draw(Renderer* renderer, const AffineTransform& transform);
    // The program used by draw(); nullptr means the class's default.
    virtual void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const { return _glProgram; }

    // Counts this node and its descendants (for the debug overlay).
    size_t countNodes() const;

    // The dynamic class name without namespace ("Sprite", "GameScene"), for
    // diagnostics and the headless report. Classes may override it.
    virtual std::string getClassName() const;

protected:
    Node();
    // Keeps _children sorted by z then arrival. Called by addChild.
    void insertChild(Node* child, int z);
    void setParent(Node* parent) { _parent = parent; }
    void detachChild(Node* child, size_t index, bool cleanup);

    Vector<Node*> _children;
    Node* _parent = nullptr;
    int _localZOrder = 0;
    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    bool _running = false;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    // Between onEnterTransitionDidFinish and onExitTransitionDidStart: a child
    // added meanwhile gets its own onEnterTransitionDidFinish at once.
    bool _transitionFinished = false;

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1, _scaleY = 1;
    float _rotation = 0;
    // Every change to the geometry above goes through a setter that calls
    // this: the node-to-parent transform is made again only after one.
    void markTransformDirty() { _transformDirty = true; }
    // In line: a node that moves every frame makes it again every frame.
    void updateTransform() const {
        float cs = 1, sn = 0;
        if (_rotation != 0) sinCosDegrees(_rotation, sn, cs);
        makeTransform(sn, cs);
    }
    // Up to four nodes' transforms, their sines and cosines made together (Node.cpp).
    static void updateTransforms(const Node* const* nodes, int count);
    // The transforms of the children that moved, made before the first is drawn (Node.cpp).
    void makeChildTransforms() const;
    // translate(position) * rotate(-rotation) * scale * translate(-anchor), from the rotation's
    // sine and cosine.
    void makeTransform(float sn, float cs) const {
        // {a, b, c, d} = {cs * sx, -sn * sx, sn * sy, cs * sy}
        const Float4 abcd = Float4{cs, -sn, sn, cs} * Float4{_scaleX, _scaleX, _scaleY, _scaleY};
        Float4 txy{_position.x, _position.y, 0, 0};
        if (!_ignoreAnchorPointForPosition) {
            const float apx = _anchorPoint.x * _contentSize.width, apy = _anchorPoint.y * _contentSize.height;
            // tx -= a * apx + c * apy, ty -= b * apx + d * apy
            txy -= abcd * splat4(apx) + shuffle4<2, 3, 2, 3>(abcd, abcd) * splat4(apy);
        }
        store4(&_transform.a, abcd);
        _transform.tx = txy[0];
        _transform.ty = txy[1];
        _transformDirty = false;
    }
    // world = parent.concat(local) as {a, b, c, d} and {tx, ty, -, -}, in line in the walk.
    static void composeTransforms(const AffineTransform& p, const AffineTransform& l, Float4& abcd,
                                  Float4& txy) {
        const Float4 pm = load4(&p.a), lm = load4(&l.a);
        // a = pa la + pc lb, b = pb la + pd lb, c = pa lc + pc ld, d = pb lc + pd ld
        abcd = shuffle4<0, 1, 0, 1>(pm, pm) * shuffle4<0, 0, 2, 2>(lm, lm) +
               shuffle4<2, 3, 2, 3>(pm, pm) * shuffle4<1, 1, 3, 3>(lm, lm);
        // tx = pa ltx + pc lty + ptx, ty = pb ltx + pd lty + pty
        txy = pm * splat4(l.tx) + shuffle4<2, 3, 2, 3>(pm, pm) * splat4(l.ty) + Float4{p.tx, p.ty, 0, 0};
    }
    static void composeTransforms(const AffineTransform& p, const AffineTransform& l,
                                  AffineTransform& world) {
        Float4 abcd, txy;
        composeTransforms(p, l, abcd, txy);
        store4(&world.a, abcd);
        world.tx = txy[0];
        world.ty = txy[1];
    }
    mutable AffineTransform _transform;
    mutable bool _transformDirty = true;

    uint8_t _realOpacity = 255, _displayedOpacity = 255;
    Color3B _realColor, _displayedColor;
    bool _cascadeOpacity = false, _cascadeColor = false;

    GLProgram* _glProgram = nullptr;  // retained
};

}  // namespace ke
