// GLView's touch input: platform touches (frame pixels, any id the platform
// likes) become Touch objects with small slot ids and locations in points, and
// go out as one EventTouch through the director's event dispatcher.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/GLView.h"
#include "core/Touch.h"

namespace ke {

// Everything a touch needs is made once, with the first touch: no allocation
// per event afterwards.
struct GLView::TouchState {
    static constexpr int kSlots = EventTouch::MAX_TOUCHES;

    Touch* touches[kSlots] = {};  // owned
    intptr_t platformIds[kSlots] = {};
    bool used[kSlots] = {};
    int pendingFree[kSlots] = {};
    EventTouch event;
    bool warnedFull = false;

    TouchState() {
        for (Touch*& t : touches) t = new Touch();
    }
    ~TouchState() {
        for (Touch* t : touches) t->release();
    }
    TouchState(const TouchState&) = delete;
    TouchState& operator=(const TouchState&) = delete;

    int find(intptr_t platformId) const {
        for (int i = 0; i < kSlots; ++i) {
            if (used[i] && platformIds[i] == platformId) return i;
        }
        return -1;
    }
    // Ends (or cancels) the fingers; their slots are free once the event is out.
    void finish(const GLView& view, int num, const intptr_t ids[], const float xs[], const float ys[],
                EventTouch::EventCode code);

    // Whether the event being built already carries the slot's touch.
    bool holds(int slot) const {
        const std::vector<Touch*>& list = event.getTouches();
        return std::find(list.begin(), list.end(), touches[slot]) != list.end();
    }

    // The lowest free slot, so the first finger is always 0.
    int take(intptr_t platformId) {
        for (int i = 0; i < kSlots; ++i) {
            if (!used[i]) {
                used[i] = true;
                platformIds[i] = platformId;
                return i;
            }
        }
        return -1;
    }
};

GLView::TouchState& GLView::touchState() {
    if (!_touchState) _touchState = std::make_shared<TouchState>();
    return *_touchState;
}

namespace {
constexpr const char* kTag = "GLView";

void dispatch(EventTouch& event, EventTouch::EventCode code) {
    if (event.getTouches().empty()) return;
    Director* director = Director::getInstance();
    // The scene under a transition is on its way out or not yet in: no taps. A finger
    // claimed before the transition still ends for its claimer, as a cancel, so that
    // nothing fires and nobody is left following a touch whose slot is free again.
    if (director->isInTransition()) {
        if (code == EventTouch::EventCode::BEGAN || code == EventTouch::EventCode::MOVED) return;
        code = EventTouch::EventCode::CANCELLED;
    }
    EventDispatcher* dispatcher = director->getEventDispatcher();
    if (!dispatcher) return;
    event.setEventCode(code);
    event.resetStopped();
    event.setCurrentTarget(nullptr);
    dispatcher->dispatchEvent(&event);
}

}  // namespace

void GLView::TouchState::finish(const GLView& view, int num, const intptr_t ids[], const float xs[],
                                const float ys[], EventTouch::EventCode code) {
    event.clearTouches();
    int freed = 0;
    for (int i = 0; i < num; ++i) {
        int slot = find(ids[i]);
        if (slot < 0) continue;
        Vec2 p = view.convertFramePixelsToPoints(xs[i], ys[i]);
        Touch* t = touches[slot];
        t->setTouchInfo(slot, p.x, p.y);
        event.addTouch(t);
        pendingFree[freed++] = slot;
    }
    dispatch(event, code);
    for (int i = 0; i < freed; ++i) used[pendingFree[i]] = false;
}

void GLView::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    TouchState& s = touchState();
    // A finger that begins while it is down (its end was lost, or the platform
    // reused its id) first ends where it last was: whoever claimed it hears a
    // cancel, then the new touch begins like any other.
    s.event.clearTouches();
    int restarted = 0;
    for (int i = 0; i < num; ++i) {
        const int slot = s.find(ids[i]);
        if (slot < 0 || s.holds(slot)) continue;
        s.event.addTouch(s.touches[slot]);
        s.pendingFree[restarted++] = slot;
    }
    if (restarted > 0) {
        dispatch(s.event, EventTouch::EventCode::CANCELLED);
        for (int i = 0; i < restarted; ++i) s.used[s.pendingFree[i]] = false;
    }

    s.event.clearTouches();
    for (int i = 0; i < num; ++i) {
        if (s.find(ids[i]) >= 0) continue;  // named twice in this call
        const int slot = s.take(ids[i]);
        if (slot < 0) {
            if (!s.warnedFull)
                logTagged(LogPriority::Warn, kTag, "more than %d fingers; extra touches ignored",
                          TouchState::kSlots);
            s.warnedFull = true;
            continue;
        }
        Vec2 p = convertFramePixelsToPoints(xs[i], ys[i]);
        Touch* t = s.touches[slot];
        t->resetTouchInfo();
        t->setTouchInfo(slot, p.x, p.y);
        s.event.addTouch(t);
    }
    dispatch(s.event, EventTouch::EventCode::BEGAN);
}

void GLView::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    TouchState& s = touchState();
    s.event.clearTouches();
    for (int i = 0; i < num; ++i) {
        int slot = s.find(ids[i]);
        if (slot < 0) continue;  // a finger we never saw go down
        Vec2 p = convertFramePixelsToPoints(xs[i], ys[i]);
        Touch* t = s.touches[slot];
        t->setTouchInfo(slot, p.x, p.y);
        s.event.addTouch(t);
    }
    dispatch(s.event, EventTouch::EventCode::MOVED);
}

void GLView::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    touchState().finish(*this, num, ids, xs, ys, EventTouch::EventCode::ENDED);
}

void GLView::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    touchState().finish(*this, num, ids, xs, ys, EventTouch::EventCode::CANCELLED);
}

}  // namespace ke
