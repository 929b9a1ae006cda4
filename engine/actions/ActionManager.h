#pragma once
// Owns the running actions of every node and steps them once per frame. The
// director schedules update() at Scheduler::PRIORITY_SYSTEM so that actions
// step before any other per-frame call.
//
// Ownership: each running action is retained, and so is each node that has
// running actions. During a step both are retained again, so an action's
// callback may remove its own node (with clean-up), stop or run actions or
// replace the scene. Removal during an update only clears the slot; slots and
// nodes are let go after the update. Actions run during an update are first
// stepped in the next one. Nothing is allocated per frame once the number of
// nodes with actions and their action counts have been reached once.
#include <cstddef>
#include <vector>

#include "base/Ref.h"

namespace ke {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Starts the action on the target (calls startWithTarget). `paused` only
    // applies when the target has no running action yet; otherwise the new
    // action shares the target's paused state.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    // The first running action with the tag.
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    // The first running action with the tag, or nullptr.
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // Number of nodes with running actions.
    size_t getNumberOfTargets() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;        // retained while the element is in use
        std::vector<Action*> actions;  // retained; nullptr = removed, swept later
        size_t live = 0;               // non-null entries
        size_t stepped = 0;            // entries there when the running update began
        bool paused = false;
    };

    Element* find(const Node* target) const;
    Element* obtain(Node* target, bool paused);
    void removeSlot(Element* e, size_t index);
    // Sweeps now unless an update or a removal loop is under way.
    void finishChange();
    // Drops cleared slots and empty elements; releaseNow is false outside update().
    void sweep(bool releaseNow);

    std::vector<Element*> _elements;  // in order of first action, stepped in this order
    std::vector<Element*> _byTarget;  // same elements sorted by target address, for lookup
    std::vector<Element*> _pool;      // spare elements, keeping their vectors' capacity
    std::vector<Node*> _releaseQueue;
    int _updating = 0;
    bool _needsSweep = false;
};

}  // namespace ke
