/*
 * Drives a help layer through simulated taps and frame steps and checks its layout, its closing
 * sequence and its paging. The base fixture opens the layer on a stage, counts close call-backs
 * and notes whether the layer still had a parent at that moment. A derived fixture opens three
 * pages and records their starting positions, so that later checks measure how far all of them
 * have slid. Time advances only through step(), at 60 frames a second, so frame counts in the
 * tests stand for exact durations. Tests that look at a layer after it has closed hold their own
 * reference to it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Scenes/HelpLayer.h"
#include "Sprites/MenuItemSpriteFrame.h"
#include "core/VisibleRect.h"
#include "scene/Menu.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/ScreenTest.h"

namespace {

using gametest::ScreenTest;
using ke::Vec2;

// A help layer on a plain stage; `closes` counts the close call-backs and
// `parentAtClose` notes whether the layer was still in the scene then.
class HelpLayerTest : public ScreenTest {
protected:
    // The call-back reads `help`, which is assigned only when createWithPages returns; it must
    // therefore not fire during creation. The default argument gives the single-page layer, and
    // the paging fixture passes three frame names instead.
    HelpLayer* open(const std::vector<std::string>& pages = HelpLayer::defaultPages()) {
        help = HelpLayer::createWithPages(
            [this] {
                ++closes;
                parentAtClose = help->getParent() != nullptr;
            },
            pages);
        EXPECT_NE(help, nullptr);
        stage()->addChild(help, 29, 29);
        return help;
    }
    ke::Menu* backdropMenu() const { return dynamic_cast<ke::Menu*>(help->getChildByTag(1)); }
    // Gives null when the menu is missing, when it holds more or fewer than one item, or when the
    // item has another type, so one ASSERT_NE on the result covers all three.
    MenuItemSpriteFrame* backdrop() const {
        ke::Menu* menu = backdropMenu();
        return menu && menu->getChildrenCount() == 1
                   ? dynamic_cast<MenuItemSpriteFrame*>(menu->getChildren().at(0))
                   : nullptr;
    }
    // Children of the help layer by kind.
    std::vector<ke::Menu*> menus() const {
        // The result keeps the order of the layer's child list, and it includes the backdrop's
        // menu along with any paging menus.
        std::vector<ke::Menu*> out;
        for (ke::Node* child : help->getChildren())
            if (auto* m = dynamic_cast<ke::Menu*>(child)) out.push_back(m);
        return out;
    }
    // After a close this still reads `help`, so the test must hold a reference to the layer or
    // have set the pointer to null first.
    bool inStage() const { return help && help->getParent() && help->getParent() == running(); }

    HelpLayer* help = nullptr;
    int closes = 0;
    bool parentAtClose = false;
};

TEST_F(HelpLayerTest, OnePageIsTheBackdropAndThePageWithNoPaging) {
    stage();
    open();
    step(1);
    const Vec2 middle = ke::VisibleRect::center();
    const Vec2 bgScale = GameViewHelper::getBGScaleRate();

    EXPECT_EQ(help->getContentSize(), ke::Director::getInstance()->getWinSize());
    EXPECT_EQ(help->getPageCount(), 1);
    EXPECT_EQ(help->getCurrentPage(), 0);

    ASSERT_NE(backdropMenu(), nullptr);
    EXPECT_EQ(backdropMenu()->getLocalZOrder(), 1);
    EXPECT_EQ(backdropMenu()->getPosition(), middle);
    ASSERT_NE(backdrop(), nullptr);
    EXPECT_EQ(backdrop()->getOpacity(), 180);
    // The backdrop is stretched separately on each axis, which lets it fill a window of any
    // proportion.
    EXPECT_FLOAT_EQ(backdrop()->getScaleX(), bgScale.x);
    EXPECT_FLOAT_EQ(backdrop()->getScaleY(), bgScale.y);
    EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(backdrop()->getNormalImage()), "help_back.png"));
    EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(backdrop()->getSelectedImage()), "help_back.png"));
    // The backdrop covers the whole window.
    const ke::Rect cover = backdrop()->getBoundingBox();
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    EXPECT_NEAR(cover.size.width, win.width, 0.01);
    EXPECT_NEAR(cover.size.height, win.height, 0.01);

    ASSERT_EQ(help->getPages().size(), 1u);
    ke::Sprite* page = help->getPages().at(0);
    EXPECT_TRUE(shows(page, "help_help.png"));
    EXPECT_EQ(page->getParent(), help);
    EXPECT_EQ(page->getLocalZOrder(), 2);
    EXPECT_EQ(page->getTag(), 2);
    EXPECT_EQ(page->getPosition(), middle);
    // The page takes the smaller of the two rates on both axes, so it keeps its proportions. With
    // rates of 1.2 and 1.0 it would be drawn at 1.0 while the backdrop stretches to 1.2 by 1.0.
    EXPECT_FLOAT_EQ(page->getScale(), std::min(bgScale.x, bgScale.y));

    // No arrows, no dots, no marker: the backdrop's menu and the page are all there is.
    EXPECT_EQ(menus().size(), 1u);
    EXPECT_EQ(help->getChildrenCount(), 2u);
    EXPECT_EQ(help->getPageDotsMenu(), nullptr);
    EXPECT_EQ(help->getPageMarker(), nullptr);

    // Opening the layer has reported exactly one scene code, 3.
    EXPECT_EQ(sceneCodes(), (std::vector<int64_t>{3}));
}

// Closing runs on a fixed timetable: the fades end after 12 frames (0.2 s), and the call-back and
// the removal come together at frame 18 (0.3 s). The gap between the two is where the second tap
// is tried.
TEST_F(HelpLayerTest, ATapAnywhereFadesOutAndClosesAtThreeTenths) {
    // Corners, the page itself and the middle all close it.
    for (Vec2 where : {Vec2(2, 2), Vec2(318, 478), ke::VisibleRect::center(), Vec2(160, 300)}) {
        // All four taps share one fixture object, so the count has to be cleared for each fresh
        // layer.
        closes = 0;
        stage();
        open();
        step(1);
        ke::Sprite* page = help->getPages().at(0);
        MenuItemSpriteFrame* item = backdrop();
        ASSERT_NE(item, nullptr);
        // Removal drops the scene's reference to the layer. This one keeps the object alive so
        // that its parent and running state can still be read afterwards.
        ke::RefPtr<HelpLayer> keep(help);

        tap(where);  // frame 0: the sequence and the fades start with the next frame
        EXPECT_FALSE(item->isEnabled()) << where.x << "," << where.y;
        // Eleven frames are about 0.183 s, one frame short of the end of the fade, so both
        // opacities must still be above zero.
        step(11);
        EXPECT_GT(item->getOpacity(), 0);
        EXPECT_GT(page->getOpacity(), 0);
        step(1);  // 0.2 s
        EXPECT_EQ(item->getOpacity(), 0);
        EXPECT_EQ(page->getOpacity(), 0);

        // A second tap while closing does nothing: the backdrop is disabled and the layer still
        // swallows it.
        tap(where);
        step(5);  // 0.283 s
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(inStage());
        step(1);  // 0.3 s
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(parentAtClose) << "the call-back runs before the layer goes";
        EXPECT_FALSE(inStage());
        EXPECT_FALSE(help->isRunning());
        // Waiting another half second shows that the tap made during the fade did not queue a
        // second close.
        step(30);
        EXPECT_EQ(closes, 1);
        // `keep` lets go at the end of this pass, so the fixture's raw pointer must not outlive
        // it.
        help = nullptr;
    }
}

// No frame runs between the two calls, so the guard against a second close has to take effect
// inside the first call and not when its sequence starts.
TEST_F(HelpLayerTest, CloseAskedTwiceInOneFrameClosesOnce) {
    stage();
    open();
    step(1);
    ke::RefPtr<HelpLayer> keep(help);
    help->closeHelp(nullptr);
    help->closeHelp(nullptr);
    step(30);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(inStage());
    help = nullptr;
}

TEST_F(HelpLayerTest, AnEmptyCloseCallbackStillRemovesTheLayer) {
    stage();
    // Built directly and not through open(), because open() always supplies a call-back. `help`
    // stays null in this test, so the fixture's helpers cannot be used here.
    HelpLayer* layer = HelpLayer::create(nullptr);
    ASSERT_NE(layer, nullptr);
    stage()->addChild(layer, 29, 29);
    step(1);
    tap(Vec2(100, 100));
    step(18);
    // No reference was kept, so the layer may already be destroyed; it is looked up by its tag and
    // the old pointer is left alone.
    EXPECT_EQ(stage()->getChildByTag(29), nullptr);
}

// Three pages: the paging machinery.
class HelpPagingTest : public HelpLayerTest {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked before
    // anything here uses the stage. The x positions stored at the end are the zero point for
    // shift().
    void SetUp() override {
        HelpLayerTest::SetUp();
        if (HasFatalFailure()) return;
        stage();
        open({"help_help.png", "help_help.png", "help_help.png"});
        step(1);
        width = ke::Director::getInstance()->getVisibleSize().width;
        for (ke::Sprite* page : help->getPages()) start.push_back(page->getPositionX());
    }
    // Found by elimination, because tag 2 is shared by the page, the arrows' menu, the dots' menu
    // and the marker, and a lookup by tag could not tell them apart.
    ke::Menu* arrows() const {
        for (ke::Menu* m : menus())
            if (m != backdropMenu() && m != help->getPageDotsMenu()) return m;
        return nullptr;
    }
    // Each dot carries its page index, counted from 0, as its tag.
    ke::Node* dot(int i) const { return help->getPageDotsMenu()->getChildByTag(i); }
    // A dot's position is relative to its menu, while the marker is a child of the layer itself.
    // Adding the menu's position brings the dot into the marker's space.
    Vec2 dotAt(int i) const { return help->getPageDotsMenu()->getPosition() + dot(i)->getPosition(); }
    // How far every page has moved since the start (checked equal for all pages).
    float shift() const {
        // Negative values mean the pages have moved left, towards later ones: page 1 is showing at
        // -width and page 2 at -2 * width.
        const float s = help->getPages().at(0)->getPositionX() - start[0];
        for (size_t i = 1; i < start.size(); ++i)
            EXPECT_NEAR(help->getPages().at(i)->getPositionX() - start[i], s, 1e-3);
        return s;
    }

    float width = 0;
    std::vector<float> start;
};

TEST_F(HelpPagingTest, PagesLieOneWindowApartWithArrowsDotsAndMarker) {
    const Vec2 middle = ke::VisibleRect::center();
    ASSERT_EQ(help->getPages().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // With a window 320 points wide and its middle at 160, the three pages would stand at x =
        // 160, 480 and 800, so just one is in view at a time.
        EXPECT_FLOAT_EQ(help->getPages().at(size_t(i))->getPositionX(), middle.x + width * float(i));
        EXPECT_FLOAT_EQ(help->getPages().at(size_t(i))->getPositionY(), middle.y);
    }
    const ke::Rect first = help->getPages().at(0)->getBoundingBox();

    ke::Menu* menu = arrows();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), middle);
    EXPECT_EQ(menu->getTag(), 2);
    EXPECT_EQ(menu->getLocalZOrder(), 2);
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    auto* left = dynamic_cast<MenuItemSpriteFrame*>(menu->getChildren().at(0));
    auto* right = dynamic_cast<MenuItemSpriteFrame*>(menu->getChildren().at(1));
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(left->getNormalImage()), "help_btn_left.png"));
    EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(right->getNormalImage()), "help_btn_right.png"));
    for (MenuItemSpriteFrame* arrow : {left, right}) {
        EXPECT_EQ(arrow->getTag(), 2);
        EXPECT_EQ(arrow->getSelectedColor(), ke::Color3B(166, 166, 166));
    }
    // The arrows' centres sit on the page's left and right edges.
    EXPECT_NEAR(centreOf(left).x, first.getMinX(), 1e-3);
    EXPECT_NEAR(centreOf(right).x, first.getMaxX(), 1e-3);

    ke::Menu* dots = help->getPageDotsMenu();
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->getParent(), help);
    EXPECT_EQ(dots->getTag(), 2);
    ASSERT_EQ(dots->getChildrenCount(), 3u);
    const float dotHeight = dot(0)->getBoundingBox().size.height;
    EXPECT_FLOAT_EQ(dots->getPositionX(), first.getMidX());
    // The dots are centred half their own height below the page, so their top edges touch its
    // bottom edge.
    EXPECT_FLOAT_EQ(dots->getPositionY(), first.getMinY() - dotHeight / 2);
    for (int i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<MenuItemSpriteFrame*>(dot(i));
        ASSERT_NE(item, nullptr) << i;
        // Dots are dimmed whether pressed or not. The current page is shown by the white marker
        // lying on its dot, not by a change to the dot.
        EXPECT_EQ(item->getColor(), ke::Color3B(166, 166, 166));
        EXPECT_EQ(item->getSelectedColor(), ke::Color3B(166, 166, 166));
    }
    // Side by side with no gap.
    EXPECT_NEAR(dot(1)->getBoundingBox().getMinX(), dot(0)->getBoundingBox().getMaxX(), 1e-3);

    ke::Sprite* marker = help->getPageMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->getParent(), help);
    EXPECT_EQ(marker->getTag(), 2);
    EXPECT_EQ(marker->getColor(), ke::Color3B(255, 255, 255));
    EXPECT_TRUE(shows(marker, "help_point.png"));
    EXPECT_EQ(marker->getPosition(), dotAt(0));
}

TEST_F(HelpPagingTest, MovesThatLeadNowhereDoNothing) {
    help->moveLeft(nullptr);         // before the first page
    help->moveByNavigation(dot(0));  // the current page
    // Valid indexes run from 0 to 2, so 3 and -1 are the nearest values outside on either side.
    help->moveHelpTo(3);
    help->moveHelpTo(-1);
    // Forty frames outlast the 30 frames of a slide, so a move wrongly started by one of these
    // calls would have finished and would show in shift().
    step(40);
    EXPECT_EQ(help->getCurrentPage(), 0);
    EXPECT_FLOAT_EQ(shift(), 0);
    EXPECT_EQ(help->getPageMarker()->getPosition(), dotAt(0));

    help->moveHelpTo(2);
    step(30);
    help->moveRight(nullptr);  // past the last page
    step(30);
    EXPECT_EQ(help->getCurrentPage(), 2);
    EXPECT_NEAR(shift(), -2 * width, 1e-3);
}

TEST_F(HelpPagingTest, TappingTheThirdDotSlidesTwoWidthsInHalfASecond) {
    tapNode(dot(2));
    // The page index changes with the tap itself, before a single frame of the slide has run.
    EXPECT_EQ(help->getCurrentPage(), 2);
    step(15);
    EXPECT_NEAR(shift(), -width, 1e-2);  // linear: half way at 0.25 s
    step(14);
    // After 29 of 30 frames the slide is still 1/15 of a width short: with a width of 320 it
    // stands near -618.7 on its way to -640. This shows that it does not arrive early.
    EXPECT_GT(shift(), -2 * width + 0.1f);
    step(1);  // 0.5 s
    EXPECT_NEAR(shift(), -2 * width, 1e-3);
    EXPECT_NEAR(help->getPageMarker()->getPositionX(), dotAt(2).x, 1e-3);
    EXPECT_NEAR(help->getPageMarker()->getPositionY(), dotAt(2).y, 1e-3);
    // Ten idle frames confirm that the pages stay where they stopped.
    step(10);
    EXPECT_NEAR(shift(), -2 * width, 1e-3);

    // The arrows page one at a time.
    ke::Node* left = arrows()->getChildren().at(0);
    tapNode(left);
    step(30);
    EXPECT_EQ(help->getCurrentPage(), 1);
    EXPECT_NEAR(shift(), -width, 1e-3);
    EXPECT_NEAR(help->getPageMarker()->getPositionX(), dotAt(1).x, 1e-3);
}

// Slides are relative, so overlapping ones add up: right, right and left give -1 - 1 + 1 = -1
// width. The page index goes 1, 2, 1 at the moment of each call, and the marker must end on the
// dot of the last target.
TEST_F(HelpPagingTest, AMoveStartedMidwayAddsUpAndTheMarkerFollowsTheLatest) {
    help->moveRight(nullptr);
    step(10);
    help->moveRight(nullptr);
    step(10);
    help->moveLeft(nullptr);
    step(30);  // every move has ended
    EXPECT_EQ(help->getCurrentPage(), 1);
    EXPECT_NEAR(shift(), -width, 1e-3);
    EXPECT_NEAR(help->getPageMarker()->getPositionX(), dotAt(1).x, 1e-3);
}

TEST_F(HelpPagingTest, ClosingFadesTheFirstPageOnly) {
    // A point near the corner misses the arrows and the dots and lands on the backdrop, which
    // closes the layer with several pages too.
    tap(Vec2(5, 5));
    step(12);
    EXPECT_EQ(help->getPages().at(0)->getOpacity(), 0);
    EXPECT_EQ(help->getPages().at(1)->getOpacity(), 255);
    step(6);
    EXPECT_EQ(closes, 1);
}

}  // namespace
