#include "actions/ActionManager.h"

#include <algorithm>
#include <functional>

#include "actions/Action.h"
#include "base/Log.h"
#include "scene/Node.h"

namespace ke {

namespace {
constexpr const char* kTag = "ActionManager";
constexpr size_t kInitialTargets = 256;
// Room in each element for a node's usual number of simultaneous actions.
constexpr size_t kActionsPerTarget = 8;

bool targetLess(const void* a, const void* b) {
    return std::less<const void*>()(a, b);
}
}  // namespace

ActionManager::ActionManager() {
    _elements.reserve(kInitialTargets);
    _byTarget.reserve(kInitialTargets);
    _pool.reserve(kInitialTargets);
    _releaseQueue.reserve(kInitialTargets);
    // Nodes gain and lose their element as their actions start and end (a cross-fade gives
    // dozens of idle nodes one action each): made here, the elements are only ever recycled.
    for (size_t i = 0; i < kInitialTargets; ++i) {
        Element* e = new Element();
        e->actions.reserve(kActionsPerTarget);
        _pool.push_back(e);
    }
}

ActionManager::~ActionManager() {
    ++_updating;
    std::vector<Element*> elements;
    elements.swap(_elements);
    _byTarget.clear();
    for (Element* e : elements) {
        for (Action* a : e->actions) {
            if (a) {
                a->stop();
                a->release();
            }
        }
        e->actions.clear();
        e->live = 0;
    }
    for (Element* e : elements) {
        e->target->release();
        delete e;
    }
    for (Element* e : _pool) delete e;
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = std::lower_bound(_byTarget.begin(), _byTarget.end(), target,
                               [](const Element* e, const Node* t) { return targetLess(e->target, t); });
    return (it != _byTarget.end() && (*it)->target == target) ? *it : nullptr;
}

ActionManager::Element* ActionManager::obtain(Node* target, bool paused) {
    if (Element* e = find(target)) {
        // An element emptied during this update is still listed; it starts afresh.
        if (e->live == 0) e->paused = paused;
        return e;
    }
    Element* e;
    if (!_pool.empty()) {
        e = _pool.back();
        _pool.pop_back();
    } else {
        e = new Element();
        e->actions.reserve(kActionsPerTarget);
    }
    e->target = target;
    e->paused = paused;
    e->live = 0;
    target->retain();
    _elements.push_back(e);
    auto it = std::lower_bound(_byTarget.begin(), _byTarget.end(), target,
                               [](const Element* x, const Node* t) { return targetLess(x->target, t); });
    _byTarget.insert(it, e);
    return e;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    if (Element* e = find(target)) {
        if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) {
            logTagged(LogPriority::Warn, kTag, "action %p already runs on node %p",
                      static_cast<void*>(action), static_cast<void*>(target));
            return;
        }
    }
    Element* e = obtain(target, paused);
    action->retain();
    e->actions.push_back(action);
    ++e->live;
    action->startWithTarget(target);
}

void ActionManager::removeSlot(Element* e, size_t index) {
    Action* a = e->actions[index];
    e->actions[index] = nullptr;
    --e->live;
    _needsSweep = true;
    ++_updating;  // stop() may call back in; keep slots in place meanwhile
    a->stop();
    --_updating;
    a->release();
}

void ActionManager::finishChange() {
    if (_updating == 0 && _needsSweep) sweep(false);
}

void ActionManager::removeAllActions() {
    ++_updating;
    for (size_t i = 0; i < _elements.size(); ++i) {
        Element* e = _elements[i];
        for (size_t j = 0; j < e->actions.size(); ++j) {
            if (e->actions[j]) removeSlot(e, j);
        }
    }
    --_updating;
    finishChange();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    ++_updating;
    for (size_t j = 0; j < e->actions.size(); ++j) {
        if (e->actions[j]) removeSlot(e, j);
    }
    --_updating;
    finishChange();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* e = find(action->getOriginalTarget());
    if (!e) return;
    auto it = std::find(e->actions.begin(), e->actions.end(), action);
    if (it == e->actions.end()) return;
    removeSlot(e, size_t(it - e->actions.begin()));
    finishChange();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (size_t j = 0; j < e->actions.size(); ++j) {
        Action* a = e->actions[j];
        if (a && a->getTag() == tag) {
            removeSlot(e, j);
            break;
        }
    }
    finishChange();
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    ++_updating;
    for (size_t j = 0; j < e->actions.size(); ++j) {
        Action* a = e->actions[j];
        if (a && a->getTag() == tag) removeSlot(e, j);
    }
    --_updating;
    finishChange();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (Action* a : e->actions) {
        if (a && a->getTag() == tag) return a;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    return e ? e->live : 0;
}

size_t ActionManager::getNumberOfTargets() const {
    size_t n = 0;
    for (const Element* e : _elements) n += e->live > 0 ? 1 : 0;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->live > 0 && e->paused;
}

void ActionManager::update(float dt) {
    RefPtr<ActionManager> self(this);  // a callback may reset the director
    ++_updating;
    // Elements and actions added during this loop lie beyond these counts, whether they were
    // added to a node already stepped or to one whose turn is still to come.
    const size_t n = _elements.size();
    for (size_t i = 0; i < n; ++i) _elements[i]->stepped = _elements[i]->actions.size();
    for (size_t i = 0; i < n; ++i) {
        Element* e = _elements[i];
        if (e->paused || e->live == 0) continue;
        Node* target = e->target;
        target->retain();
        const size_t count = e->stepped;
        for (size_t j = 0; j < count && !e->paused; ++j) {
            Action* a = e->actions[j];
            if (!a) continue;
            a->retain();
            a->step(dt);
            // The step may have removed this action (slot cleared) or its node's actions.
            if (e->actions[j] == a && a->isDone()) removeSlot(e, j);
            a->release();
        }
        target->release();
    }
    --_updating;
    if (_updating == 0 && _needsSweep) sweep(true);
}

void ActionManager::sweep(bool releaseNow) {
    _needsSweep = false;
    // Stable in-place compaction: stepping order is the order of first action.
    size_t kept = 0;
    for (size_t i = 0; i < _elements.size(); ++i) {
        Element* e = _elements[i];
        if (e->live != e->actions.size()) {
            e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
        }
        if (e->live > 0) {
            _elements[kept++] = e;
        } else {
            _releaseQueue.push_back(e->target);
            e->target = nullptr;
            e->paused = false;
            _pool.push_back(e);
        }
    }
    _elements.resize(kept);
    _byTarget.erase(std::remove_if(_byTarget.begin(), _byTarget.end(),
                                   [](const Element* e) { return e->target == nullptr; }),
                    _byTarget.end());
    // Letting a node go may destroy it, and its destructor may call back in:
    // the lists are consistent before the first release.
    ++_updating;
    for (size_t i = 0; i < _releaseQueue.size(); ++i) {
        Node* target = _releaseQueue[i];
        if (releaseNow) {
            target->release();
        } else {
            // Outside the update the node may be inside one of its own methods
            // (stopAllActions): the pool lets it go at the end of the frame.
            target->autorelease();
        }
    }
    _releaseQueue.clear();
    --_updating;
}

}  // namespace ke
