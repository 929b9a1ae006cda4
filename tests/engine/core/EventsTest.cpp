// Event dispatch: touch order by draw order and fixed priority, claiming and
// swallowing, listeners of nodes that are not running, changes during a
// dispatch, custom events; touches arriving through the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Value.h"
#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "core/GLView.h"
#include "core/Touch.h"
#include "core/Transition.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/TestSupport.h"

namespace ke {
namespace {

using test::EngineTest;

// Drives the dispatcher of a running scene with made-up input and checks who heard it, in what
// order. Tests hang nodes on the scene and register listeners whose handlers write short lines
// through note(). They then send touches through the inherited helpers or the view, or dispatch
// custom events directly. take() returns the lines gathered since the last call and empties the
// journal, so each expectation covers only the input sent since then. Tests of custom events and
// of the view keep local logs instead.
class EventsTest : public EngineTest {
protected:
    // The base fixture comes first because the director is used right after it. The single step
    // puts the scene through a frame, so nodes added by a test join a running tree and their
    // listeners can hear touches at once.
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        step(1);
        dispatcher = Director::getInstance()->getEventDispatcher();
    }

    Node* addNode(Node* parent, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }

    // A one-by-one listener that notes "name:began" etc. and answers `claim`.
    EventListenerTouchOneByOne* touchListener(const std::string& name, bool claim, bool swallow) {
        // The listener is not owned by the caller. It has to be registered before the next step
        // drains the pool, since from then on only the dispatcher's reference keeps it.
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // The handlers capture name and claim by value because they run long after this call has
        // returned. The result of onTouchBegan decides the rest: with claim false the listener
        // writes its began line and hears nothing more of that touch.
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            note(name + ":began" + std::to_string(t->getID()));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            note(name + ":moved" + std::to_string(t->getID()));
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            note(name + ":ended" + std::to_string(t->getID()));
        };
        l->onTouchCancelled = [this, name](Touch* t, Event*) {
            note(name + ":cancelled" + std::to_string(t->getID()));
        };
        return l;
    }
    EventListenerTouchAllAtOnce* allListener(const std::string& name) {
        auto* l = EventListenerTouchAllAtOnce::create();
        // A handler factory: the outer lambda takes the phase word, the inner one is the handler
        // itself. The inner lambda copies name again because record is gone when the handler runs;
        // what may stay a bare pointer since it points to a string literal.
        auto record = [this, name](const char* what) {
            return [this, name, what](const std::vector<Touch*>& touches, Event*) {
                std::string ids;
                // Ids are joined without a separator, so one call with touches 0 and 1 gives
                // "began01". That tells a single call with two touches from two calls with one
                // each.
                for (Touch* t : touches) ids += std::to_string(t->getID());
                note(name + ":" + what + ids);
            };
        };
        l->onTouchesBegan = record("began");
        l->onTouchesMoved = record("moved");
        l->onTouchesEnded = record("ended");
        l->onTouchesCancelled = record("cancelled");
        return l;
    }
    void note(const std::string& s) { journal.push_back(s); }
    // Swapping with an empty vector hands over the lines and leaves the journal empty in one step.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(journal);
        return out;
    }

    // A plain pointer without a reference of its own. It is good only while the director keeps the
    // scene, so a test that replaces the scene must not use it afterwards.
    Scene* scene = nullptr;
    EventDispatcher* dispatcher = nullptr;
    std::vector<std::string> journal;
};

using Lines = std::vector<std::string>;

TEST_F(EventsTest, TouchGoesToFixedNegativeThenTopmostNodeFirstThenFixedPositive) {
    // Draw order: back (z -1), a2 (child of a, z -1), a, a1, b (z 1), b0 (added
    // after a with the same z 0), so the touch order is the reverse.
    Node* a = addNode(scene, 0);
    Node* back = addNode(scene, -1);
    Node* b = addNode(scene, 1);
    Node* b0 = addNode(scene, 0);
    Node* a1 = addNode(a, 0);
    Node* a2 = addNode(a, -1);
    // Registration is deliberately out of step with the expected result, so only priority and draw
    // order can produce it. Fixed priorities run in ascending order, -10 before -1, and the
    // positive 5 comes after all the node listeners.
    dispatcher->addEventListenerWithFixedPriority(touchListener("late", false, false), 5);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("a", false, false), a);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("a1", false, false), a1);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("back", false, false), back);
    dispatcher->addEventListenerWithFixedPriority(touchListener("first", false, false), -10);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("b", false, false), b);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("a2", false, false), a2);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("b0", false, false), b0);
    dispatcher->addEventListenerWithFixedPriority(touchListener("early", false, false), -1);
    // Two listeners on one node keep their registration order, "a" before "a-again", although the
    // nodes themselves are visited in reverse draw order.
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("a-again", false, false), a);
    touchBegin(0, Vec2(10, 10));
    EXPECT_EQ(take(), (Lines{"first:began0", "early:began0", "b:began0", "b0:began0", "a1:began0", "a:began0",
                             "a-again:began0", "a2:began0", "back:began0", "late:began0"}));

    // Reordering the tree changes the order at the next touch.
    b->setLocalZOrder(-2);
    touchEnd(0, Vec2(10, 10));
    touchBegin(0, Vec2(10, 10));
    // The touchEnd above added no line because nobody had claimed the touch, so the journal holds
    // just the ten began lines of the second touch.
    Lines order = take();
    ASSERT_EQ(order.size(), 10u);
    // With z -2, b is now drawn even before back at -1 and hears the touch last among the nodes.
    // Slots 0 and 1 belong to the fixed negatives, b0 moves up to 2, back is at 7, b at 8 and
    // "late" at 9.
    EXPECT_EQ(order[8], "b:began0");
    EXPECT_EQ(order[2], "b0:began0");
}

TEST_F(EventsTest, ClaimedTouchIsRoutedToItsClaimerOnly) {
    Node* top = addNode(scene, 2);
    Node* bottom = addNode(scene, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("top", false, false), top);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false), bottom);
    // The all-at-once listener needs no claim. It hears every phase here because the claimer does
    // not swallow.
    dispatcher->addEventListenerWithSceneGraphPriority(allListener("all"), scene);
    // 7 is the platform's finger id. The journal shows 0, the slot given to the first finger that
    // is down, which is what getID() returns.
    touchBegin(7, Vec2(1, 1));
    touchMove(7, Vec2(2, 2));
    touchEnd(7, Vec2(3, 3));
    touchMove(7, Vec2(4, 4));  // after its end: an unknown finger
    EXPECT_EQ(take(), (Lines{"top:began0", "bottom:began0", "all:began0", "bottom:moved0", "all:moved0",
                             "bottom:ended0", "all:ended0"}));
}

// A swallowing listener gone by the end of its own began handler swallows
// nothing: the touch goes on to the listener below, and so does its end.
TEST_F(EventsTest, ASwallowingListenerThatRemovesItselfInBeganPassesTheTouchOn) {
    Node* top = addNode(scene, 2);
    Node* bottom = addNode(scene, 1);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this, l](Touch* t, Event*) {
        note("top:began" + std::to_string(t->getID()));
        dispatcher->removeEventListener(l);
        // Returning true would claim and swallow the touch if the listener were still registered.
        // Here the removal wins over the result.
        return true;
    };
    // Must stay silent: the removal ends the claim along with the registration, so no "top:ended0"
    // appears.
    l->onTouchEnded = [this](Touch* t, Event*) { note("top:ended" + std::to_string(t->getID())); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, top);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false), bottom);
    touchBegin(0, Vec2(10, 10));
    touchEnd(0, Vec2(10, 10));
    EXPECT_EQ(take(), (Lines{"top:began0", "bottom:began0", "bottom:ended0"}));
}

TEST_F(EventsTest, SwallowingClaimerStopsLowerListenersForThatTouchOnly) {
    Node* top = addNode(scene, 2);
    Node* bottom = addNode(scene, 1);
    // Claims touch 0 (the first finger) only, and swallows it.
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this](Touch* t, Event*) {
        note("top:began" + std::to_string(t->getID()));
        return t->getID() == 0;
    };
    l->onTouchMoved = [this](Touch* t, Event*) { note("top:moved" + std::to_string(t->getID())); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, top);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false), bottom);
    dispatcher->addEventListenerWithFixedPriority(allListener("all"), 1);

    GLView* view = Director::getInstance()->getOpenGLView();
    // Finger ids 100 and 200 become touches 0 and 1 by order of arrival, so the claim test on id 0
    // picks the first of them.
    intptr_t ids[2] = {100, 200};
    float xs[2] = {10, 20}, ys[2] = {10, 20};
    // Both fingers arrive in one call. The one-by-one listeners take the touches singly, so touch
    // 0 stops at top while touch 1 goes on to bottom. The all-at-once listener is then called once
    // with what is left, giving "all:began1" rather than "all:began01".
    view->handleTouchesBegin(2, ids, xs, ys);
    view->handleTouchesMove(2, ids, xs, ys);
    EXPECT_EQ(take(), (Lines{"top:began0", "top:began1", "bottom:began1", "all:began1", "top:moved0",
                             "bottom:moved1", "all:moved1"}));
    // The top listener has no cancel handler, so touch 0 leaves no line, yet being swallowed it is
    // still kept from bottom and all.
    view->handleTouchesCancel(2, ids, xs, ys);
    EXPECT_EQ(take(), (Lines{"bottom:cancelled1", "all:cancelled1"}));
}

TEST_F(EventsTest, ListenersOfNodesThatAreNotRunningHearNothing) {
    // The RefPtr keeps the node alive while it has no parent.
    RefPtr<Node> loose(Node::create());
    Node* inside = addNode(scene);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("loose", true, false), loose);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("inside", true, false), inside);
    tap(Vec2(5, 5));
    EXPECT_EQ(take(), (Lines{"inside:began0", "inside:ended0"}));

    // loose joins after inside with the same z, so it is drawn later and hears touches first. Both
    // claim and neither swallows, so both also get the end, in the same order.
    scene->addChild(loose);
    tap(Vec2(5, 5));
    EXPECT_EQ(take(), (Lines{"loose:began0", "inside:began0", "loose:ended0", "inside:ended0"}));

    // A node that leaves mid-touch hears neither the rest of it nor later touches.
    touchBegin(0, Vec2(5, 5));
    inside->removeFromParentAndCleanup(false);
    touchEnd(0, Vec2(5, 5));
    tap(Vec2(5, 5));
    // The first three lines are the broken touch: both began, only loose ended. The last two are
    // the tap after it, which only loose hears.
    EXPECT_EQ(take(),
              (Lines{"loose:began0", "inside:began0", "loose:ended0", "loose:began0", "loose:ended0"}));
}

TEST_F(EventsTest, PausedDisabledAndSwitchedOffListenersHearNothing) {
    Node* parent = addNode(scene);
    Node* child = addNode(parent);
    EventListenerTouchOneByOne* p = touchListener("parent", true, false);
    dispatcher->addEventListenerWithSceneGraphPriority(p, parent);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("child", true, false), child);
    // The second argument extends the pause to descendants, so child falls silent as well.
    dispatcher->pauseEventListenersForTarget(parent, true);
    tap(Vec2(1, 1));
    EXPECT_TRUE(take().empty());
    // Without that argument only parent resumes; child stays paused until it is resumed by name
    // below.
    dispatcher->resumeEventListenersForTarget(parent);
    tap(Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"parent:began0", "parent:ended0"}));
    dispatcher->resumeEventListenersForTarget(child);
    p->setEnabled(false);
    tap(Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"child:began0", "child:ended0"}));
    dispatcher->setEnabled(false);
    tap(Vec2(1, 1));
    dispatcher->dispatchCustomEvent("anything");
    EXPECT_TRUE(take().empty());
    dispatcher->setEnabled(true);
    // Disabling is not removing: the switched-off parent listener still counts, together with the
    // child's.
    EXPECT_EQ(dispatcher->getListenerCount(), 2u);
    // Passing true takes in descendants here too, which brings the count from 2 to 0.
    dispatcher->removeEventListenersForTarget(parent, true);
    EXPECT_EQ(dispatcher->getListenerCount(), 0u);
}

TEST_F(EventsTest, RemovalDuringDispatchTakesEffectAtOnceAndFreesAfterwards) {
    Node* top = addNode(scene, 2);
    Node* mid = addNode(scene, 1);
    Node* low = addNode(scene, 0);
    EventListenerTouchOneByOne* lowListener = touchListener("low", true, false);
    EventListenerTouchOneByOne* midListener = touchListener("mid", true, false);
    auto* topListener = EventListenerTouchOneByOne::create();
    int refsDuring = 0;
    topListener->onTouchBegan = [&](Touch*, Event*) {
        note("top:began");
        // lowListener is still waiting for its turn in this very touch, and it must not get it.
        dispatcher->removeEventListener(lowListener);
        // The handler goes on using its captures after this line, so the dispatcher has to keep a
        // removed listener, and the closure inside it, until the dispatch is over.
        dispatcher->removeEventListener(topListener);  // itself
        refsDuring = int(lowListener->getReferenceCount());
        // Added now: hears the next touch, not this one.
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener("new", true, false), top);
        return true;
    };
    // Never called, although the began handler returned true: a removed listener loses its claim.
    topListener->onTouchEnded = [&](Touch*, Event*) { note("top:ended"); };
    dispatcher->addEventListenerWithSceneGraphPriority(topListener, top);
    dispatcher->addEventListenerWithSceneGraphPriority(midListener, mid);
    dispatcher->addEventListenerWithSceneGraphPriority(lowListener, low);
    lowListener->retain();  // to watch it being let go
    step(1);                // drain the pool: the dispatcher's references remain
    // One reference is the dispatcher's, the other the retain above. The same two are counted
    // inside the handler, and one remains after the dispatch.
    EXPECT_EQ(lowListener->getReferenceCount(), 2u);

    touchBegin(0, Vec2(1, 1));
    EXPECT_EQ(refsDuring, 2) << "still held during the dispatch";
    EXPECT_EQ(lowListener->getReferenceCount(), 1u) << "let go when it ended";
    EXPECT_FALSE(lowListener->isRegistered());
    touchEnd(0, Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"top:began", "mid:began0", "mid:ended0"}));
    // The listener added during the first touch sits on top, z 2, so it now comes before mid.
    tap(Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"new:began0", "mid:began0", "new:ended0", "mid:ended0"}));
    // Balances the retain above and gives up the last reference; the pointer must not be used
    // after this.
    lowListener->release();
}

TEST_F(EventsTest, HandlerMayRemoveItsOwnNodeAndItsNeighbours) {
    // A button that closes the layer it sits in; the tree holds the only references.
    Node* layer = addNode(scene, 5);
    Node* button = addNode(layer);
    button->setTag(77);
    Node* under = addNode(scene, 1);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event* e) {
        EXPECT_EQ(e->getCurrentTarget(), button);
        // Takes layer, button and both their listeners out in the middle of the dispatch. Only
        // "under", which has not had its turn yet, may still hear this touch.
        layer->removeFromParentAndCleanup(true);
        note("closed");
        EXPECT_EQ(button->getTag(), 77) << "the listener's node lives until the handler returns";
        return true;
    };
    l->onTouchEnded = [&](Touch*, Event*) { note("button:ended"); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, button);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("layer", true, false), layer);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("under", true, false), under);
    // Until the pool is drained it also holds the nodes, and reading button after the removal
    // would then prove nothing about the dispatcher keeping it alive.
    step(1);  // drain the pool
    tap(Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"closed", "under:began0", "under:ended0"}));
    step(1);  // removed nodes go at the end of the frame
    EXPECT_EQ(dispatcher->getListenerCount(), 1u) << "destroyed nodes took their listeners along";
}

TEST_F(EventsTest, CustomEventsAreSynchronousOrderedAndCarryUserData) {
    Node* n = addNode(scene);
    std::vector<std::string> got;
    // Listeners added this way run after the node listeners, in the place of a positive fixed
    // priority. The expected order below shows it: "early" at -1, then "node", then "p1".
    dispatcher->addCustomEventListener("Video_Completed", [&](EventCustom* e) {
        // User data is an untyped pointer, so the handler must cast to the very type the sender
        // passed. The null check makes an event without data read as "false".
        auto* v = static_cast<Value*>(e->getUserData());
        got.push_back(std::string("p1:") + (v && v->asBool() ? "true" : "false"));
    });
    auto* early = EventListenerCustom::create(
        "Video_Completed", [&](EventCustom* e) { got.push_back("early:" + e->getEventName()); });
    dispatcher->addEventListenerWithFixedPriority(early, -1);
    auto* graph =
        EventListenerCustom::create("Video_Completed", [&](EventCustom*) { got.push_back("node"); });
    dispatcher->addEventListenerWithSceneGraphPriority(graph, n);
    dispatcher->addCustomEventListener("Other", [&](EventCustom*) { got.push_back("other"); });

    for (bool flag : {false, true}) {
        // The value lives only for one turn of the loop. Passing its address works because every
        // handler has run by the time dispatchCustomEvent returns.
        Value value(flag);
        dispatcher->dispatchCustomEvent("Video_Completed", &value);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"early:Video_Completed", "node", "p1:false",
                                             "early:Video_Completed", "node", "p1:true"}));
    got.clear();
    dispatcher->dispatchCustomEvent("Nobody listens");
    // An event built by the caller goes the same way as one made by name, and it stays the
    // caller's own: here it is on the stack.
    EventCustom own("Other");
    dispatcher->dispatchEvent(&own);
    EXPECT_EQ(got, (std::vector<std::string>{"other"}));

    // Removes all three listeners of that name, whether fixed or tied to a node, and leaves only
    // the one for "Other".
    dispatcher->removeCustomEventListeners("Video_Completed");
    got.clear();
    dispatcher->dispatchCustomEvent("Video_Completed");
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(dispatcher->getListenerCount(), 1u);
}

TEST_F(EventsTest, CustomListenersMayDispatchStopAndRemoveDuringADispatch) {
    std::vector<std::string> got;
    // Declared ahead and captured by reference, because the first handler is created before the
    // listener it has to remove exists.
    EventListenerCustom* second = nullptr;
    dispatcher->addCustomEventListener("outer", [&](EventCustom* e) {
        got.push_back("outer1");
        // The nested dispatch runs to its end before this call returns, so "inner:42" lands
        // between "outer1" and whatever follows. The user data pointer is simply passed on.
        dispatcher->dispatchCustomEvent("inner", e->getUserData());
        dispatcher->removeEventListener(second);
    });
    second = dispatcher->addCustomEventListener("outer", [&](EventCustom*) { got.push_back("outer2"); });
    dispatcher->addCustomEventListener("inner", [&](EventCustom* e) {
        got.push_back("inner:" + std::to_string(*static_cast<int*>(e->getUserData())));
        // Stops only this event, so the second "inner" listener is skipped. "outer2" is missing
        // for another reason: its listener was removed before its turn.
        e->stopPropagation();
    });
    dispatcher->addCustomEventListener("inner", [&](EventCustom*) { got.push_back("inner-stopped"); });
    int payload = 42;
    dispatcher->dispatchCustomEvent("outer", &payload);
    dispatcher->dispatchCustomEvent("outer", &payload);
    EXPECT_EQ(got, (std::vector<std::string>{"outer1", "inner:42", "outer1", "inner:42"}));
}

TEST_F(EventsTest, ViewConvertsPixelsToPointsAndNumbersFingersBySlot) {
    std::vector<Touch*> seen;
    auto* l = EventListenerTouchAllAtOnce::create();
    std::vector<std::string> log;
    auto describe = [&](const char* what) {
        // log and seen are captured by reference and gather the lines of all three phases in one
        // sequence, while each handler keeps its own copy of what.
        return [&log, &seen, what](const std::vector<Touch*>& touches, Event* e) {
            auto* te = static_cast<EventTouch*>(e);
            for (Touch* t : touches) {
                char line[128];
                snprintf(line, sizeof line, "%s %d (%g,%g) prev (%g,%g) start (%g,%g) code %d", what,
                         t->getID(), double(t->getLocation().x), double(t->getLocation().y),
                         double(t->getPreviousLocation().x), double(t->getPreviousLocation().y),
                         double(t->getStartLocation().x), double(t->getStartLocation().y),
                         int(te->getEventCode()));
                log.push_back(line);
                // Kept only to compare addresses at the end. The same object may serve another
                // finger later, so its contents belong to the moment of the call.
                seen.push_back(t);
            }
        };
    };
    l->onTouchesBegan = describe("began");
    l->onTouchesMoved = describe("moved");
    l->onTouchesEnded = describe("ended");
    dispatcher->addEventListenerWithFixedPriority(l, 1);
    GLView* view = Director::getInstance()->getOpenGLView();
    // 640 x 960 pixels for 320 x 480 points: (100, 200) px from the top-left is (50, 380) pt.
    intptr_t first = 0x7001, second = 0x7002;
    float x1 = 100, y1 = 200, x2 = 640, y2 = 960;
    view->handleTouchesBegin(1, &first, &x1, &y1);
    view->handleTouchesBegin(1, &second, &x2, &y2);
    // The scale is 2 and y is flipped: 120 / 2 = 60 and 480 - 180 / 2 = 390. The end comes at the
    // same place, so by then the previous location has caught up with (60,390), while the start
    // stays at (50,380).
    float mx = 120, my = 180;
    view->handleTouchesMove(1, &first, &mx, &my);
    view->handleTouchesEnd(1, &first, &mx, &my);
    // Becomes (1,1): 2 / 2 = 1 and 480 - 958 / 2 = 1. Slot 0 is free again since the first finger
    // ended, while the second finger still holds slot 1.
    float x3 = 2, y3 = 958;
    intptr_t third = 0x7003;
    view->handleTouchesBegin(1, &third, &x3, &y3);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "began 0 (50,380) prev (50,380) start (50,380) code 0",
                       "began 1 (320,0) prev (320,0) start (320,0) code 0",
                       "moved 0 (60,390) prev (50,380) start (50,380) code 1",
                       "ended 0 (60,390) prev (60,390) start (50,380) code 2",
                       "began 0 (1,1) prev (1,1) start (1,1) code 0",
                   }))
        << "a freed slot is reused by the next finger";
    // Entries 0 and 4 are the began calls of the first and third fingers, which both used slot 0.
    EXPECT_EQ(seen[0], seen[4]) << "touch objects are pooled";
}

TEST_F(EventsTest, TouchesAreIgnoredDuringATransition) {
    // A fixed priority ties the listener to no node, so its silence below cannot come from the old
    // scene leaving.
    dispatcher->addEventListenerWithFixedPriority(touchListener("fixed", true, false), -1);
    Director::getInstance()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
    step(1);
    ASSERT_TRUE(Director::getInstance()->isInTransition());
    tap(Vec2(1, 1));
    EXPECT_TRUE(take().empty());
    // The fade lasts 0.5 s, 30 frames of 1/60 s, so 40 frames carry it past its end.
    step(40);
    ASSERT_FALSE(Director::getInstance()->isInTransition());
    tap(Vec2(1, 1));
    EXPECT_EQ(take(), (Lines{"fixed:began0", "fixed:ended0"}));
}

// A platform that loses a release (outside the window) or reuses a pointer id
// begins a finger that is still down: the old touch ends first, as a cancel,
// for the claimer and the all-at-once listeners alike.
TEST_F(EventsTest, AFingerThatBeginsAgainWhileDownIsCancelledFirst) {
    dispatcher->addEventListenerWithFixedPriority(touchListener("claimer", true, false), -1);
    dispatcher->addEventListenerWithFixedPriority(allListener("all"), 1);
    touchBegin(0, Vec2(5, 5));
    touchBegin(0, Vec2(7, 7));
    touchEnd(0, Vec2(7, 7));
    EXPECT_EQ(take(), (Lines{"claimer:began0", "all:began0", "claimer:cancelled0", "all:cancelled0",
                             "claimer:began0", "all:began0", "claimer:ended0", "all:ended0"}));
    // One finger named twice in one call is one touch.
    GLView* view = Director::getInstance()->getOpenGLView();
    const intptr_t ids[2] = {9, 9};
    const float xs[2] = {10, 10}, ys[2] = {10, 10};
    view->handleTouchesBegin(2, ids, xs, ys);
    view->handleTouchesEnd(1, ids, xs, ys);
    EXPECT_EQ(take(), (Lines{"claimer:began0", "all:began0", "claimer:ended0", "all:ended0"}));
}

// Whatever happened between its press and its end, a claimer hears the end of
// what it claimed: as a cancel when it may not act on it (a transition, paused
// or disabled), so nothing fires, and never not at all.
TEST_F(EventsTest, AClaimerAlwaysHearsTheEndOfItsTouch) {
    enum class Between { Nothing, Transition, Paused, Disabled };
    struct Case {
        const char* name;
        Between between;
        const char* heard;  // by the claimer after its began
    };
    const Case cases[] = {
        {"nothing", Between::Nothing, "node:ended0"},
        {"transition", Between::Transition, "node:cancelled0"},
        {"paused", Between::Paused, "node:cancelled0"},
        {"disabled", Between::Disabled, "node:cancelled0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartFixture();
        Node* node = addNode(scene);
        EventListenerTouchOneByOne* l = touchListener("node", true, true);
        dispatcher->addEventListenerWithSceneGraphPriority(l, node);
        touchBegin(0, Vec2(5, 5));
        switch (c.between) {
            case Between::Nothing:
                break;
            case Between::Transition:
                Director::getInstance()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
                step(1);
                ASSERT_TRUE(Director::getInstance()->isInTransition());
                break;
            case Between::Paused:
                dispatcher->pauseEventListenersForTarget(node);
                break;
            case Between::Disabled:
                l->setEnabled(false);
                break;
        }
        touchEnd(0, Vec2(5, 5));
        EXPECT_EQ(take(), (Lines{"node:began0", c.heard}));
        // The finger is free again; a listener that may not hear gets nothing of a new touch.
        touchBegin(0, Vec2(5, 5));
        touchEnd(0, Vec2(5, 5));
        const bool hears = c.between == Between::Nothing;
        EXPECT_EQ(take(), hears ? (Lines{"node:began0", "node:ended0"}) : Lines{});
    }
}

// The dispatcher keeps the rule itself for a caller that hands it the same
// touch object twice without its end.
TEST_F(EventsTest, ATouchObjectDispatchedAgainWithoutItsEndCancelsTheOldClaim) {
    dispatcher->addEventListenerWithFixedPriority(touchListener("claimer", true, true), -1);
    RefPtr<Touch> touch(new Touch());
    touch->release();
    touch->setTouchInfo(3, 1, 1);
    EventTouch event;
    event.addTouch(touch.get());
    for (int i = 0; i < 2; ++i) {
        event.setEventCode(EventTouch::EventCode::BEGAN);
        event.resetStopped();
        dispatcher->dispatchEvent(&event);
    }
    EXPECT_EQ(take(), (Lines{"claimer:began3", "claimer:cancelled3", "claimer:began3"}));
}

}  // namespace
}  // namespace ke
