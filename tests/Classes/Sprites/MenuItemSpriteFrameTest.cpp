/*
 * Checks a menu button built from named sprite frames, whose press feedback is a tint and, when a
 * ratio is set, a short scale animation. The fixture registers three frames and runs a scene;
 * tests then send touches through a Menu or call selected(), unselected() and activate() directly.
 * A press inside the item tints and scales it, sliding off undoes both without a click, and a
 * release inside runs the callback. The animation lasts 0.1 s, which is 6 calls' worth of step(1).
 */
#include <gtest/gtest.h>

#include "Sprites/MenuItemSpriteFrame.h"
#include "actions/Action.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

const Color3B kGrey(166, 166, 166);
const Vec2 kCentre(160, 240);  // the menu's item: 40 x 20 points around it
// The item covers y from 230 to 250 at scale 1, so this point is well outside it.
const Vec2 kOff(160, 400);

class MenuItemSpriteFrameTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The 80 x 40 pixels come out as 40 x 20 points, the content size the tests expect.
        addFrame("btn.png", solidTexture(80, 40, Color4B(200, 0, 0, 255)));
        addFrame("btn_on.png", solidTexture(80, 40, Color4B(0, 200, 0, 255)));
        addFrame("btn_off.png", solidTexture(80, 40, Color4B(0, 0, 200, 255)));
        scene = runScene();
    }
    // A grey-pressing button in a menu at the window centre.
    MenuItemSpriteFrame* button(int* fired) {
        // The callback keeps the pointer to the caller's counter, so that variable has to live as
        // long as the button can be clicked. Normal and selected share one frame, which leaves
        // colour and scale as the signs of a press.
        MenuItemSpriteFrame* item =
            MenuItemSpriteFrame::create("btn.png", "btn.png", [fired](Ref*) { ++*fired; });
        item->setSelectedColor(kGrey);
        scene->addChild(Menu::createWithItem(item));
        step(1);
        return item;
    }
    Scene* scene = nullptr;
};

// Target for the selector forms of create(). It records the sender, so a test can check which item
// made the call.
struct Receiver : Ref {
    int calls = 0;
    Ref* sender = nullptr;
    void onClick(Ref* s) {
        ++calls;
        sender = s;
    }
};

TEST_F(MenuItemSpriteFrameTest, CreateVariantsBuildTheNamedImagesAndCallbacks) {
    int fired = 0;
    auto count = [&fired](Ref*) { ++fired; };
    RefPtr<Receiver> receiver(new Receiver());
    // The object starts with one reference and the RefPtr adds its own. This drops the first and
    // leaves the RefPtr as sole owner.
    receiver->release();
    // The last two fields are running totals, not counts per row, so the order of the rows
    // matters. The callback total goes 1, 2, 2, 2, 2 and the receiver's 0, 0, 0, 1, 2.
    struct Case {
        const char* what;
        MenuItemSpriteFrame* item;
        bool normal, selected, disabled;
        int firedAfter, receiverAfter;
    } cases[] = {
        {"normal, selected, callback", MenuItemSpriteFrame::create("btn.png", "btn_on.png", count), true,
         true, false, 1, 0},
        {"three images, callback", MenuItemSpriteFrame::create("btn.png", "btn_on.png", "btn_off.png", count),
         true, true, true, 2, 0},
        {"three images, no callback", MenuItemSpriteFrame::create("btn.png", "", ""), true, false, false, 2,
         0},
        {"target and selector",
         MenuItemSpriteFrame::create("btn.png", "btn_on.png", receiver.get(),
                                     menu_selector(Receiver::onClick)),
         true, true, false, 2, 1},
        {"three images, target and selector",
         MenuItemSpriteFrame::create("btn.png", "btn_on.png", "btn_off.png", receiver.get(),
                                     menu_selector(Receiver::onClick)),
         true, true, true, 2, 2},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.item, nullptr) << c.what;
        EXPECT_EQ(c.item->getNormalImage() != nullptr, c.normal) << c.what;
        EXPECT_EQ(c.item->getSelectedImage() != nullptr, c.selected) << c.what;
        EXPECT_EQ(c.item->getDisabledImage() != nullptr, c.disabled) << c.what;
        EXPECT_EQ(c.item->getContentSize(), Size(40, 20)) << c.what;
        c.item->activate();
        EXPECT_EQ(fired, c.firedAfter) << c.what;
        EXPECT_EQ(receiver->calls, c.receiverAfter) << c.what;
    }
    // The last row was activated last, so its item must be the recorded sender.
    EXPECT_EQ(receiver->sender, cases[4].item);
}

TEST_F(MenuItemSpriteFrameTest, AnUnknownFrameNameLeavesThatImageOut) {
    LogCapture logs;
    MenuItemSpriteFrame* item =
        MenuItemSpriteFrame::create("btn.png", "no_such_frame.png", "btn_off.png", nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->getNormalImage(), nullptr);
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    EXPECT_NE(item->getDisabledImage(), nullptr);
    // A frame that is not found adds no child: three names were given and two images exist.
    EXPECT_EQ(item->getChildrenCount(), 2u);
    EXPECT_GE(logs.count("no_such_frame.png"), 1u);
}

TEST_F(MenuItemSpriteFrameTest, WithTheDefaultRatioAPressOnlyChangesTheColour) {
    int fired = 0;
    MenuItemSpriteFrame* item = button(&fired);
    EXPECT_FLOAT_EQ(item->getSelectedScaleRatio(), 1.0f);
    touchBegin(0, kCentre);
    EXPECT_EQ(item->getColor(), kGrey);
    EXPECT_EQ(item->getNormalImage()->getDisplayedColor(), kGrey);  // tinted through the images
    // Ten frames outlast the 0.1 s animation, so a scale change during it would be seen.
    for (int f = 0; f < 10; ++f) {
        step(1);
        EXPECT_FLOAT_EQ(item->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(item->getScaleY(), 1.0f);
    }
    touchMove(0, kOff);  // release without a click
    EXPECT_EQ(item->getColor(), Color3B::WHITE);
    // Coming back without lifting the finger counts as a new press.
    touchMove(0, kCentre);
    EXPECT_EQ(item->getColor(), kGrey);
    touchEnd(0, kCentre);  // click
    EXPECT_EQ(item->getColor(), Color3B::WHITE);
    EXPECT_EQ(fired, 1);
    step(10);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
}

TEST_F(MenuItemSpriteFrameTest, ARatioScalesOverATenthOfASecondAndBack) {
    int fired = 0;
    MenuItemSpriteFrame* item = button(&fired);
    // A resting scale other than 1 shows that the ratio multiplies it: the pressed scale is 0.9 *
    // 1.2 = 1.08, not 1.2.
    item->setScale(0.9f);
    item->setSelectedScaleRatio(1.2f);
    touchBegin(0, kCentre);
    Action* press = item->getActionByTag(MenuItemSpriteFrame::kPressActionTag);
    ASSERT_NE(press, nullptr);
    // The literal lies above the int range, so it is cast before the comparison with the signed
    // tag.
    EXPECT_EQ(press->getTag(), int(0xC0C05002u));
    step(3);
    EXPECT_GT(item->getScaleX(), 0.9f);
    EXPECT_LT(item->getScaleX(), 1.08f);
    step(3);  // 0.1 s
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f * 1.2f);
    EXPECT_FLOAT_EQ(item->getScaleY(), 0.9f * 1.2f);
    touchMove(0, Vec2(160, 480));  // slide off: back to rest
    step(6);
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f);
    EXPECT_EQ(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);
    touchEnd(0, Vec2(160, 480));
    EXPECT_EQ(fired, 0);

    // A click puts the resting scale back at once.
    touchBegin(0, kCentre);
    step(6);
    touchEnd(0, kCentre);
    // No step() lies between the release and this check, so a click sets the scale directly, while
    // sliding off animates it back.
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f);
    EXPECT_EQ(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);
    EXPECT_EQ(fired, 1);
}

TEST_F(MenuItemSpriteFrameTest, PressSlideOffAndPressAgainWithinATenthRestoresTheFirstRestingScale) {
    int fired = 0;
    MenuItemSpriteFrame* item = button(&fired);
    // Different x and y scales show that each axis keeps its own resting value.
    item->setScale(1.0f, 0.8f);
    item->setSelectedScaleRatio(1.5f);
    touchBegin(0, kCentre);
    step(3);                       // half-way up
    touchMove(0, Vec2(160, 470));  // release: heading back
    step(2);
    const float midway = item->getScaleX();
    EXPECT_GT(midway, 1.0f);
    touchMove(0, kCentre);  // pressed again mid-animation
    // The resting scale is still the one from before the first press. If a half-way value such as
    // 1.1 were taken instead, the press would grow to 1.65 rather than 1.5 and the item would not
    // return to 1.
    EXPECT_EQ(item->getRestingScale(), Vec2(1.0f, 0.8f));
    step(6);
    EXPECT_FLOAT_EQ(item->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(item->getScaleY(), 1.2f);
    touchMove(0, Vec2(160, 470));
    step(6);
    // Compared exactly, because the way back has to end on the stored values themselves; small
    // errors would add up over repeated presses.
    EXPECT_EQ(item->getScaleX(), 1.0f);
    EXPECT_EQ(item->getScaleY(), 0.8f);
    EXPECT_EQ(item->getColor(), Color3B::WHITE);
    touchEnd(0, Vec2(160, 470));
}

TEST_F(MenuItemSpriteFrameTest, ADisabledItemNeitherScalesNorTintsAndAClickDoesNothing) {
    int fired = 0;
    MenuItemSpriteFrame* item =
        MenuItemSpriteFrame::create("btn.png", "btn_on.png", "btn_off.png", [&fired](Ref*) { ++fired; });
    item->setSelectedColor(kGrey);
    item->setSelectedScaleRatio(2.0f);
    item->setEnabled(false);
    scene->addChild(Menu::createWithItem(item));
    step(1);

    // The menu's touch handling is bypassed here, so the item has to check its enabled state
    // itself.
    item->selected();  // even when called directly
    EXPECT_EQ(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);
    EXPECT_EQ(item->getColor(), Color3B::WHITE);
    item->unselected();
    item->activate();
    EXPECT_EQ(fired, 0);
    tap(kCentre);
    step(6);
    EXPECT_EQ(fired, 0);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
}

TEST_F(MenuItemSpriteFrameTest, AClickWithoutAPressLeavesScaleAndColourAlone) {
    int fired = 0;
    MenuItemSpriteFrame* item =
        MenuItemSpriteFrame::create("btn.png", "btn.png", [&fired](Ref*) { ++fired; });
    item->setScale(0.9f);
    item->setColor(Color3B(10, 20, 30));
    // No press came first, so there is nothing to undo. Restoring a scale or colour anyway would
    // overwrite the values set just above.
    item->activate();
    item->unselected();
    EXPECT_EQ(fired, 1);
    EXPECT_FLOAT_EQ(item->getScale(), 0.9f);
    EXPECT_EQ(item->getColor(), Color3B(10, 20, 30));
}

}  // namespace
}  // namespace ke::test
