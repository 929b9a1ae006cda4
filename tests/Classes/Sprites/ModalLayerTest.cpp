/*
 * Checks that a modal layer swallows touches while it is on screen and lets them through once it
 * is gone. The fixture stacks three possible takers of a touch: the screen's button, a counting
 * listener beneath the nodes, and the layer with its own button. The tests read three counters to
 * see which one was reached. Leaving the screen is tried both through menuCloseCallBack and
 * through removeFromParent, and a timer left on the layer is followed across a close.
 */
#include <gtest/gtest.h>

#include "Sprites/MenuItemSpriteFrame.h"
#include "Sprites/ModalLayer.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

// A screen with a button at its centre, a listener below every node that
// counts the touches nothing claimed, and a modal layer with its own button
// at (160, 100) put over it.
class ModalLayerTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        addFrame("btn.png", solidTexture(80, 40));
        scene = runScene();
        scene->addChild(Menu::createWithItem(MenuItemSpriteFrame::create("btn.png", "btn.png",
                                                                         [this](Ref*) { ++screenPresses; })),
                        1);
        auto* below = EventListenerTouchOneByOne::create();
        below->onTouchBegan = [this](Touch*, Event*) {
            ++unclaimed;
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(below, 1);

        modal = ModalLayer::create();
        Menu* own = Menu::createWithItem(
            MenuItemSpriteFrame::create("btn.png", "btn.png", [this](Ref*) { ++modalPresses; }));
        own->setPosition(Vec2(160, 100));
        modal->addChild(own);
        // Order 2 against the screen menu's 1 is what puts the layer in front, so it is offered
        // touches first.
        scene->addChild(modal, 2);
        step(1);
    }
    Scene* scene = nullptr;
    ModalLayer* modal = nullptr;
    int screenPresses = 0, modalPresses = 0, unclaimed = 0;
};

TEST_F(ModalLayerTest, TouchesAroundItReachNothingUnderneathWhileItsOwnButtonsWork) {
    // The first point is on the screen's button and the last just above the layer's own, whose
    // 40-point height ends at y = 120. Each touch also ends over the screen's button, so a release
    // there must not press it either.
    for (Vec2 p : {Vec2(160, 240), Vec2(5, 5), Vec2(315, 475), Vec2(160, 130)}) {
        touchBegin(0, p);
        step(1);
        touchMove(0, Vec2(160, 240));
        touchEnd(0, Vec2(160, 240));
    }
    EXPECT_EQ(screenPresses, 0);
    EXPECT_EQ(unclaimed, 0);
    tap(Vec2(160, 100));
    EXPECT_EQ(modalPresses, 1);
    EXPECT_EQ(screenPresses, 0);
}

TEST_F(ModalLayerTest, AfterRemovalTouchesReachTheScreenAgain) {
    // Closing takes the layer off its parent, so this reference keeps it alive for the checks and
    // for being added again.
    RefPtr<ModalLayer> keep(modal);
    modal->menuCloseCallBack(nullptr);
    EXPECT_EQ(modal->getParent(), nullptr);
    EXPECT_FALSE(modal->isRunning());
    tap(Vec2(160, 240));
    EXPECT_EQ(screenPresses, 1);
    tap(Vec2(5, 5));
    EXPECT_EQ(unclaimed, 1);
    tap(Vec2(160, 100));  // where its button was
    EXPECT_EQ(modalPresses, 0);
    EXPECT_EQ(unclaimed, 2);

    // Shown again, it swallows again (a listener per stay on screen).
    const size_t listeners = Director::getInstance()->getEventDispatcher()->getListenerCount();
    scene->addChild(modal, 2);
    tap(Vec2(5, 5));
    EXPECT_EQ(unclaimed, 2);
    modal->removeFromParent();
    EXPECT_EQ(Director::getInstance()->getEventDispatcher()->getListenerCount(), listeners);
}

TEST_F(ModalLayerTest, CloseStopsTheLayersActionsAndTimers) {
    int ticks = 0;
    modal->schedule([&ticks](float) { ++ticks; }, "tick");
    step(2);
    const int before = ticks;
    // Without this the final comparison could pass on a timer that had never run.
    EXPECT_GT(before, 0);
    RefPtr<ModalLayer> keep(modal);
    modal->menuCloseCallBack(nullptr);
    EXPECT_FALSE(modal->isScheduled("tick"));
    // Back on screen, a timer that had only been paused would tick again; the count shows it was
    // removed.
    scene->addChild(modal, 2);
    step(2);
    EXPECT_EQ(ticks, before);
}

}  // namespace
}  // namespace ke::test
