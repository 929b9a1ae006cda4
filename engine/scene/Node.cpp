#include "scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <deque>
#include <typeinfo>

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/Scheduler.h"
#include "render/GLProgram.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

// Call-in order: onEnter and onEnterTransitionDidFinish run on the node first
// and then on its children (in z order); onExitTransitionDidStart and onExit
// run on the children first and then on the node, so a subtree is entered top
// down and left bottom up. Children are walked over a retained snapshot, so a
// call-in may add or remove nodes; a child removed meanwhile is skipped.
//
// Removal keeps a removed child alive until the end of the frame (its
// parent's reference goes to the autorelease pool), so a node may remove
// itself, with cleanup, from inside its own update, action or touch handler.

namespace ke {

namespace {
constexpr const char* kTag = "Node";

// The snapshot walk of the call-ins. Each nesting level of the walk has its own buffer that
// keeps its capacity, so entering or leaving an already-built subtree allocates nothing once a
// level has held that many children. The walk holds a reference on every child it visits.
class ChildSnapshots {
public:
    static ChildSnapshots& instance() {
        static ChildSnapshots* s = new ChildSnapshots();  // call-ins may run during static destruction
        return *s;
    }
    // The buffer for the next level; deque elements never move, so a deeper level may be added
    // while this one is in use.
    std::vector<Node*>& push() {
        if (_depth == _levels.size()) {
            _levels.emplace_back();
            _levels.back().reserve(kChildren);
        }
        return _levels[_depth++];
    }
    void pop() { --_depth; }

private:
    static constexpr size_t kLevels = 16;
    static constexpr size_t kChildren = 64;
    ChildSnapshots() {
        for (size_t i = 0; i < kLevels; ++i) {
            _levels.emplace_back();
            _levels.back().reserve(kChildren);
        }
    }
    std::deque<std::vector<Node*>> _levels;
    size_t _depth = 0;
};

template <class F>
void forEachChild(const Vector<Node*>& children, Node* parent, F&& f) {
    if (children.empty()) return;
    ChildSnapshots& snapshots = ChildSnapshots::instance();
    std::vector<Node*>& snapshot = snapshots.push();
    snapshot.assign(children.begin(), children.end());
    for (Node* child : snapshot) child->retain();
    for (Node* child : snapshot)
        if (child->getParent() == parent) f(child);
    // Still at this level: a release that ends a node cannot reuse this buffer.
    for (Node* child : snapshot) child->release();
    snapshot.clear();
    snapshots.pop();
}

// Visits in progress; nested when a draw renders another tree (a capture does).
int gVisiting = 0;

struct VisitGuard {
    VisitGuard() { ++gVisiting; }
    ~VisitGuard() { --gVisiting; }
};

// A visit walks the child lists as they are: a change under it would skip or repeat nodes, or
// free one that is being drawn. Release builds refuse the change and say so.
bool refusedDuringVisit(const char* call) {
    if (gVisiting == 0) return false;
    assert(!"the node tree must not change during a visit");
    logTagged(LogPriority::Error, kTag, "%s: refused, the tree is being visited", call);
    return true;
}

}  // namespace

Node::Node() = default;

Node* Node::create() {
    Node* n = new (std::nothrow) Node();
    if (n && n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

bool Node::init() {
    return true;
}

Node::~Node() {
    // Nothing may keep calling into a destroyed node.
    Director* director = Director::getInstance();
    if (ActionManager* am = director->getActionManager()) am->removeAllActionsFromTarget(this);
    if (Scheduler* s = director->getScheduler()) s->unscheduleAllForTarget(this);
    if (EventDispatcher* d = director->getEventDispatcher()) d->removeEventListenersForTarget(this);
    for (Node* child : _children) child->_parent = nullptr;
    _children.clear();
    if (_glProgram) _glProgram->release();
}

std::string Node::getClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Drop namespaces ("ke::", "(anonymous namespace)::") outside template arguments.
    size_t angle = name.find('<');
    size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return name;
}

// ---- hierarchy -------------------------------------------------------------

void Node::addChild(Node* child) {
    addChild(child, child ? child->_localZOrder : 0, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder) {
    addChild(child, localZOrder, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) {
        logTagged(LogPriority::Error, kTag, "addChild: null child");
        return;
    }
    if (refusedDuringVisit("addChild")) return;
    // The tree would become a cycle, and a visit would never end.
    for (const Node* n = this; n; n = n->_parent) {
        if (n == child) {
            assert(!"Node::addChild: the child is this node or one of its ancestors");
            logTagged(LogPriority::Error, kTag, "addChild: the child is this node or one of its ancestors");
            return;
        }
    }
    if (child->_parent) {
        assert(!"Node::addChild: the child already has a parent");
        logTagged(LogPriority::Error, kTag, "addChild: the child already has a parent");
        return;
    }
    insertChild(child, localZOrder);
    child->_tag = tag;
    child->setParent(this);
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::WHITE);
    if (_running) {
        RefPtr<Node> keep(child);
        child->onEnter();
        if (_transitionFinished && child->_parent == this) child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int z) {
    child->_localZOrder = z;
    // Behind every child of the same z: equal z keeps arrival order.
    auto it = std::upper_bound(_children.raw().begin(), _children.raw().end(), z,
                               [](int zz, const Node* n) { return zz < n->_localZOrder; });
    _children.insert(size_t(it - _children.raw().begin()), child);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children)
        if (child->_tag == tag) return child;
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    if (refusedDuringVisit("removeChild")) return;
    long index = _children.getIndex(child);
    if (index < 0) return;
    detachChild(child, size_t(index), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::detachChild(Node* child, size_t, bool cleanup) {
    RefPtr<Node> keep(child);
    if (child->_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The call-ins may have moved or removed the child already.
    if (child->_parent != this) return;
    long index = _children.getIndex(child);
    if (index < 0) return;
    child->setParent(nullptr);
    // The parent's reference lives on until the frame ends.
    child->retain();
    child->autorelease();
    _children.erase(size_t(index));
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    if (_children.empty()) return;
    if (refusedDuringVisit("removeAllChildren")) return;
    // The call-ins see every child gone at once; the list keeps its storage for the next ones.
    ChildSnapshots& snapshots = ChildSnapshots::instance();
    std::vector<Node*>& old = snapshots.push();
    old.assign(_children.begin(), _children.end());
    for (Node* child : old) child->retain();
    _children.clear();
    for (Node* child : old) {
        if (child->_parent != this) continue;
        if (child->_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        if (child->_parent == this) child->setParent(nullptr);
        child->retain();
        child->autorelease();
    }
    for (Node* child : old) child->release();
    old.clear();
    snapshots.pop();
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) return;
    if (refusedDuringVisit("reorderChild")) return;
    long index = _children.getIndex(child);
    if (index < 0) return;
    RefPtr<Node> keep(child);
    _children.erase(size_t(index));
    insertChild(child, localZOrder);
}

void Node::setLocalZOrder(int z) {
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

// ---- call-ins --------------------------------------------------------------

void Node::onEnter() {
    _running = true;
    _transitionFinished = false;
    resume();
    if (EventDispatcher* d = getEventDispatcher()) d->resumeEventListenersForTarget(this);
    forEachChild(_children, this, [](Node* c) {
        if (!c->_running) c->onEnter();
    });
}

void Node::onEnterTransitionDidFinish() {
    _transitionFinished = true;
    forEachChild(_children, this, [](Node* c) { c->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChild(_children, this, [](Node* c) { c->onExitTransitionDidStart(); });
    _transitionFinished = false;
}

void Node::onExit() {
    forEachChild(_children, this, [](Node* c) {
        if (c->_running) c->onExit();
    });
    pause();
    if (EventDispatcher* d = getEventDispatcher()) d->pauseEventListenersForTarget(this);
    _running = false;
    _transitionFinished = false;
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChild(_children, this, [](Node* c) { c->cleanup(); });
}

// ---- geometry --------------------------------------------------------------

void Node::setPosition(const Vec2& p) {
    _position = p;
    markTransformDirty();
}
void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
    markTransformDirty();
}

Vec2 Node::getAnchorPointInPoints() const {
    return Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}
void Node::setContentSize(const Size& size) {
    _contentSize = size;
    markTransformDirty();
}
void Node::setScale(float s) {
    _scaleX = _scaleY = s;
    markTransformDirty();
}
void Node::setScale(float sx, float sy) {
    _scaleX = sx;
    _scaleY = sy;
    markTransformDirty();
}
void Node::setScaleX(float sx) {
    _scaleX = sx;
    markTransformDirty();
}
void Node::setScaleY(float sy) {
    _scaleY = sy;
    markTransformDirty();
}
void Node::setRotation(float degreesClockwise) {
    _rotation = degreesClockwise;
    markTransformDirty();
}

AffineTransform Node::getNodeToParentTransform() const {
    if (_transformDirty) updateTransform();
    return _transform;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().invert();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// ---- colour and opacity ----------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    updateDisplayedOpacity((_parent && _parent->_cascadeOpacity) ? _parent->_displayedOpacity : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = uint8_t(unsigned(_realOpacity) * parentOpacity / 255);
    if (_cascadeOpacity)
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    updateDisplayedColor((_parent && _parent->_cascadeColor) ? _parent->_displayedColor : Color3B::WHITE);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = uint8_t(unsigned(_realColor.r) * parentColor.r / 255);
    _displayedColor.g = uint8_t(unsigned(_realColor.g) * parentColor.g / 255);
    _displayedColor.b = uint8_t(unsigned(_realColor.b) * parentColor.b / 255);
    if (_cascadeColor)
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacity == enabled) return;
    _cascadeOpacity = enabled;
    uint8_t passed = enabled ? _displayedOpacity : 255;
    for (Node* child : _children) child->updateDisplayedOpacity(passed);
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColor == enabled) return;
    _cascadeColor = enabled;
    Color3B passed = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children) child->updateDisplayedColor(passed);
}

// ---- actions ---------------------------------------------------------------

Scheduler* Node::getScheduler() const {
    return Director::getInstance()->getScheduler();
}
ActionManager* Node::getActionManager() const {
    return Director::getInstance()->getActionManager();
}
EventDispatcher* Node::getEventDispatcher() const {
    return Director::getInstance()->getEventDispatcher();
}

Action* Node::runAction(Action* action) {
    if (!action) {
        logTagged(LogPriority::Error, kTag, "runAction: null action");
        return nullptr;
    }
    getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    if (action) getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag) {
    getActionManager()->removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag) {
    getActionManager()->removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return getActionManager()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- scheduling ------------------------------------------------------------

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    getScheduler()->scheduleUpdate(
        // The scheduler retains the node while it runs the call.
        [this](float dt) { update(dt); }, this, priority, !_running);
}

void Node::unscheduleUpdate() {
    getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0, Scheduler::REPEAT_FOREVER, 0, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    schedule(callback, interval, Scheduler::REPEAT_FOREVER, 0, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key) {
    if (!callback) return;
    getScheduler()->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    schedule(callback, 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    getScheduler()->unschedule(key, this);
}
bool Node::isScheduled(const std::string& key) const {
    return getScheduler()->isScheduled(key, this);
}
void Node::unscheduleAllCallbacks() {
    getScheduler()->unscheduleAllForTarget(this);
}

void Node::pause() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void Node::resume() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

// ---- drawing ---------------------------------------------------------------

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!_visible) return;
    VisitGuard guard;
    if (_transformDirty) updateTransform();
    AffineTransform world;
    composeTransforms(parentTransform, _transform, world);
    makeChildTransforms();
    // Indexed walk: draw() must not change the tree, but a bad child must not
    // take the frame down either.
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children[i];
        if (child->_localZOrder >= 0) break;
        child->visit(renderer, world);
    }
    draw(renderer, world);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, world);
}

void Node::makeChildTransforms() const {
    // In a loop of their own before any child is drawn: a turned child's sine and cosine then
    // run alongside the next ones' instead of at the head of its draw, which waits for them. A
    // child moved by a sibling's draw makes its transform again in its visit. Four children
    // that all moved (the usual run) go straight from the list; others are gathered by four.
    const Node* dirty[4];
    int dirtyCount = 0;
    auto gather = [&](const Node* child) {
        if (!child->_transformDirty) return;
        dirty[dirtyCount++] = child;
        if (dirtyCount == 4) {
            updateTransforms(dirty, 4);
            dirtyCount = 0;
        }
    };
    const size_t childCount = _children.size();
    Node* const* children = childCount ? &*_children.begin() : nullptr;
    size_t c = 0;
    for (; c + 4 <= childCount; c += 4) {
        Node* const* four = children + c;
        if (four[0]->_transformDirty & four[1]->_transformDirty & four[2]->_transformDirty &
            four[3]->_transformDirty) {
            updateTransforms(four, 4);
            continue;
        }
        for (int k = 0; k < 4; ++k) gather(four[k]);
    }
    for (; c < childCount; ++c) gather(children[c]);
    if (dirtyCount) updateTransforms(dirty, dirtyCount);
}

void Node::updateTransforms(const Node* const* nodes, int count) {
    // Lanes past count stand as unturned.
    auto degreesOf = [&](int i) { return i < count ? nodes[i]->_rotation : 0.0f; };
    const Float4 degrees{degreesOf(0), degreesOf(1), degreesOf(2), degreesOf(3)};
    Float4 sines, cosines;
    sinCosDegrees4(degrees, sines, cosines);
    for (int i = 0; i < count; ++i) nodes[i]->makeTransform(sines[i], cosines[i]);
}

void Node::draw(Renderer*, const AffineTransform&) {}

void Node::setGLProgram(GLProgram* program) {
    if (program == _glProgram) return;
    if (program) program->retain();
    if (_glProgram) _glProgram->release();
    _glProgram = program;
}

size_t Node::countNodes() const {
    size_t n = 1;
    for (const Node* child : _children) n += child->countNodes();
    return n;
}

}  // namespace ke
