#pragma once
// Delivers touch and custom events to registered listeners, synchronously.
//
// Order for every event: fixed priority < 0 (ascending), then scene-graph
// listeners in the draw order of the running scene with the node drawn on top
// first, then fixed priority > 0 (ascending); equal places keep registration
// order. The draw order is computed by walking the running scene the way
// Node::visit draws it (children with z < 0, the node, the other children),
// at each dispatch that has two or more scene-graph listeners to order.
//
// Listeners of nodes that are not running, paused or disabled listeners hear
// nothing, with one exception: a one-by-one listener on stage always hears
// the end of a touch it claimed, as a cancel when it is paused or disabled by
// then, or when the touch object begins again before its end arrived (a node
// that leaves the stage lets go of its touches in onExit, as Menu does). During a dispatch (including nested
// ones) listeners may be added and removed: a removed listener hears nothing from then on, an added one first
// hears the next dispatch, and removed listeners are let go when the outermost dispatch returns. Dispatching
// allocates nothing once the scratch lists have reached their size.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Ref.h"
#include "core/Event.h"
#include "core/EventListener.h"

namespace ke {

class Node;
class Touch;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The listener hears events while `node` is running. A listener can be
    // registered once; a second registration is refused with a log line.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    // A custom listener at fixed priority 1.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);
    void removeEventListener(EventListener* listener);
    // Every listener tied to the node (and, if recursive, to its descendants).
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    // Changes a fixed-priority listener's priority (not to 0).
    void setPriority(EventListener* listener, int fixedPriority);

    void dispatchEvent(Event* event);
    // userData is not owned and only valid during the call.
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // While disabled, nothing is dispatched.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // Registered listeners (removed ones excluded).
    size_t getListenerCount() const;
    bool hasEventListener(const std::string& listenerID) const;

private:
    struct Group {
        EventListener::Type type;
        std::string id;
        std::vector<EventListener*> listeners;  // retained, in registration order
    };
    // Scratch lists of one dispatch level; nested dispatches use the next one.
    struct Frame {
        std::vector<EventListener*> order;
        std::vector<Touch*> unswallowed;
        std::vector<std::pair<const Node*, int>> nodeOrder;  // sorted by node
    };

    Group* findGroup(EventListener::Type type, const std::string& id) const;
    Group* obtainGroup(EventListener::Type type, const std::string& id);
    bool addListener(EventListener* listener);
    void markRemoved(EventListener* listener);
    // Lets removed listeners go, unless a dispatch is under way.
    void sweep();
    bool deliverable(const EventListener* listener) const;
    // Fills frame.order with the group's live listeners in dispatch order.
    void sortListeners(const Group* group, Frame& frame);
    void walkDrawOrder(const Node* node, int& counter, Frame& frame) const;
    Frame& enterFrame();
    void leaveFrame();
    void dispatchTouchEvent(EventTouch* event, Frame& frame);
    // Claimers hear their touches; leaves in frame.unswallowed what no claimer swallowed.
    void dispatchOneByOne(EventTouch* event, EventTouch::EventCode code, Frame& frame);
    void endStaleClaims(Touch* touch, EventTouch* event, const Frame& frame);
    // The end (or cancel) of a claimed touch, heard by its claimer whatever its state.
    void hearEnd(EventListenerTouchOneByOne* listener, Touch* touch, EventTouch* event,
                 EventTouch::EventCode code);
    // Each returns whether the listener swallowed the touch.
    bool offerTouch(EventListenerTouchOneByOne* listener, Touch* touch, EventTouch* event);
    bool followTouch(EventListenerTouchOneByOne* listener, Touch* touch, EventTouch* event,
                     EventTouch::EventCode code);
    // Hears the touches nobody swallowed.
    void dispatchAllAtOnce(EventTouch* event, EventTouch::EventCode code, Frame& frame);
    void dispatchToGroup(Group* group, Event* event, Frame& frame);
    template <class F>
    void forTarget(Node* node, bool recursive, const F& f);

    std::vector<Group*> _groups;
    std::vector<Frame*> _frames;              // one per nesting depth, kept
    std::vector<EventCustom*> _customEvents;  // reused by dispatchCustomEvent, one per depth
    std::vector<EventListener*> _releaseQueue;
    int _depth = 0;  // dispatch nesting, indexes _frames
    int _busy = 0;   // dispatches and removal loops under way; sweeping waits for 0
    bool _needsSweep = false;
    bool _enabled = true;
    uint64_t _nextSequence = 1;
};

}  // namespace ke
