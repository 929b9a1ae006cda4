/*
 * Exercises the pause overlay in its two modes: the three-button pause screen, and the loading
 * screen whose gauge must fill before the start button works. A noting delegate takes a snapshot
 * at the moment of each report, so tests can tell what the overlay had done before calling out
 * from what it did afterwards. The loading tests seed the random source, draw the same numbers as
 * the gauge animation and then check the gauge frame by frame against the timetable worked out
 * from them. The last test uses a real game run and follows the buttons back to the game and on to
 * the title.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "Sprites/MenuItemSpriteFrame.h"
#include "Sprites/MeterSprite.h"
#include "Utils/RandomHelper.h"
#include "core/Transition.h"
#include "core/VisibleRect.h"
#include "platform/Random.h"
#include "scene/Layer.h"
#include "scene/Menu.h"
#include "scene/Sprite.h"
#include "support/GameRunTest.h"
#include "support/ScreenTest.h"

namespace {

using gametest::ScreenTest;
using ke::Vec2;

// Declared ahead because the delegate points to the fixture while the fixture contains the
// delegate. Both are structs, so the delegate can call the fixture's members.
struct PauseLayerTest;

// Notes every report, with what the overlay had done by then.
struct NotingDelegate : PauseDelegate {
    // State copied at the moment of a report. Reading it after the test step would also include
    // what the overlay did once the delegate had returned.
    struct Note {
        std::string what;
        // Names of the host methods called up to the report, oldest first.
        std::vector<std::string> hostSoFar;
        size_t stopAllEffectsSoFar;
        // Also false when the overlay has no title item, as in loading mode, so it means something
        // only in pause mode.
        bool titleItemEnabled;
    };
    // Defined below the fixture, because its body needs the fixture's full type.
    void note(const std::string& what);
    void restartTouched() override { note("restart"); }
    void titleTouched() override { note("title"); }
    void moreAppsTouched() override { note("moreApps"); }
    void playTouched() override { note("play"); }
    // Each comparison yields 0 or 1, so the sum is the number of matching reports.
    size_t countOf(const std::string& what) const {
        size_t n = 0;
        for (const Note& note : notes) n += note.what == what;
        return n;
    }

    PauseLayerTest* test = nullptr;
    // Null until put() runs; note() allows for that and then records the title item as not
    // enabled.
    PauseLayer* overlay = nullptr;
    std::vector<Note> notes;
};

struct PauseLayerTest : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        delegate.test = this;
    }
    // The overlay goes in with 303 as both z-order and tag. The delegate gets the same pointer, so
    // that note() can look at the overlay's buttons.
    PauseLayer* put(PauseLayer* layer) {
        EXPECT_NE(layer, nullptr);
        stage()->addChild(layer, 303, 303);
        delegate.overlay = layer;
        overlay = layer;
        return layer;
    }
    std::vector<std::string> hostCallsNow() const { return methods(); }
    ke::Node* item(int menuTag, int itemTag) const {
        ke::Node* menu = overlay->getChildByTag(menuTag);
        return menu ? menu->getChildByTag(itemTag) : nullptr;
    }
    // Reads the overlay after it may have been removed, so tests that close it hold a reference
    // first.
    bool onStage() const { return overlay->getParent() && overlay->getParent() == running(); }
    using ScreenTest::audioCalls;

    NotingDelegate delegate;
    PauseLayer* overlay = nullptr;
};

void NotingDelegate::note(const std::string& what) {
    // The snapshot is taken before anything else, and the enabled flag starts as false until the
    // title item has been found.
    Note n{what, test->hostCallsNow(), test->audioCalls("stopAllEffects"), false};
    if (ke::Menu* menu = overlay ? overlay->getMenu() : nullptr) {
        if (auto* item = dynamic_cast<ke::MenuItem*>(menu->getChildByTag(5)))
            n.titleItemEnabled = item->isEnabled();
    }
    notes.push_back(n);
}

TEST_F(PauseLayerTest, PauseModeDimsAndOffersThreeButtons) {
    stage();
    put(PauseLayer::create(&delegate, false));
    step(1);
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    EXPECT_EQ(overlay->getDelegate(), &delegate);
    // Tags double as z-orders, so the tags used throughout these tests also tell which part is
    // drawn above which.
    for (ke::Node* child : overlay->getChildren()) EXPECT_EQ(child->getTag(), child->getLocalZOrder());

    auto* dim = dynamic_cast<ke::LayerColor*>(overlay->getChildByTag(1));
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->getColor(), ke::Color3B(0, 0, 0));
    EXPECT_EQ(dim->getOpacity(), 128);
    EXPECT_EQ(dim->getContentSize(), win);

    ke::Menu* menu = overlay->getMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, overlay->getChildByTag(7));
    EXPECT_EQ(menu->getPosition(), Vec2(ke::VisibleRect::center().x, 0.3f * win.height));
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    // Back to title on the left, back to game on the right, 15 points apart.
    ke::Node* title = menu->getChildren().at(0);
    ke::Node* game = menu->getChildren().at(1);
    EXPECT_EQ(title->getTag(), 5);
    EXPECT_EQ(game->getTag(), 4);
    EXPECT_NEAR(game->getBoundingBox().getMinX() - title->getBoundingBox().getMaxX(), 15, 1e-3);
    // The pair is centred on the menu's origin: its left and right ends are equally far from 0.
    // Two buttons 100 wide with the gap of 15 would span from -107.5 to 107.5.
    EXPECT_NEAR(title->getBoundingBox().getMinX() + game->getBoundingBox().getMaxX(), 0, 1e-3);

    ke::Node* more = item(8, 6);
    ASSERT_NE(more, nullptr);
    // The third button has a menu of its own, placed below the first by the button's height plus
    // 10 points.
    ke::Node* moreMenu = overlay->getChildByTag(8);
    EXPECT_EQ(moreMenu->getPosition(),
              Vec2(menu->getPositionX(), menu->getPositionY() - more->getBoundingBox().size.height - 10));

    const struct {
        ke::Node* node;
        const char* frame;
    } buttons[] = {{game, "main_btn_backgame.png"},
                   {title, "main_btn_backtitle.png"},
                   {more, "main_btn_quorvalent.png"}};
    for (const auto& b : buttons) {
        auto* button = dynamic_cast<MenuItemSpriteFrame*>(b.node);
        ASSERT_NE(button, nullptr) << b.frame;
        EXPECT_EQ(button->getSelectedColor(), ke::Color3B(166, 166, 166)) << b.frame;
        EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(button->getNormalImage()), b.frame));
        // Normal and selected images use the same frame; a pressed button differs only by the
        // dimming colour checked above.
        EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(button->getSelectedImage()), b.frame));
    }
    // No loading parts.
    for (int tag : {2, 9, 10, 11, 12, 13}) EXPECT_EQ(overlay->getChildByTag(tag), nullptr) << tag;
}

TEST_F(PauseLayerTest, BackToGameSilencesReportsThenCloses) {
    stage();
    put(PauseLayer::create(&delegate, false));
    step(1);
    ke::RefPtr<PauseLayer> keep(overlay);
    tapNode(item(7, 4));
    ASSERT_EQ(delegate.notes.size(), 1u);
    const auto& n = delegate.notes[0];
    EXPECT_EQ(n.what, "restart");
    EXPECT_EQ(n.stopAllEffectsSoFar, 1u);
    // The host had seen nothing but the scene report when the delegate was told, so a delegate may
    // count on the effects being stopped and the scene code being sent.
    EXPECT_EQ(n.hostSoFar, (std::vector<std::string>{"onSceneEnter"}));
    EXPECT_EQ(sceneCodes(), (std::vector<int64_t>{0}));
    // The overlay removes itself in the same call, with no frame stepped, and only `keep` still
    // holds it here.
    EXPECT_FALSE(onStage());
    EXPECT_FALSE(overlay->isRunning());
}

TEST_F(PauseLayerTest, BackToTitleDisablesItselfBeforeTheDelegateHearsOfIt) {
    stage();
    put(PauseLayer::create(&delegate, false));
    step(1);
    ke::RefPtr<PauseLayer> keep(overlay);
    // The spot is worked out once, up front, because the first tap takes the overlay off the stage
    // and the button can no longer be located through it.
    const Vec2 where = centreOf(item(7, 5));
    auto* button = dynamic_cast<ke::MenuItem*>(item(7, 5));
    tap(where);
    tap(where);  // a second press in the same moment
    ASSERT_EQ(delegate.countOf("title"), 1u);
    const auto& n = delegate.notes[0];
    // The button was already disabled when the report went out, so a delegate that handles another
    // touch inside its handler cannot set it off again.
    EXPECT_FALSE(n.titleItemEnabled);
    EXPECT_EQ(n.stopAllEffectsSoFar, 1u);
    EXPECT_EQ(n.hostSoFar, (std::vector<std::string>{"onSceneEnter"}));
    EXPECT_EQ(sceneCodes(), (std::vector<int64_t>{1}));
    // The snapshot above held only the first of these two calls, so the rank request is made after
    // the delegate has returned.
    ASSERT_EQ(methods(), (std::vector<std::string>{"onSceneEnter", "showOptionalAdRank"}));
    // A JNI descriptor for a method that takes no arguments and returns nothing.
    EXPECT_EQ(calls("showOptionalAdRank")[0].signature, "()V");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(onStage());
}

// However a handler is reached twice in one frame (two listeners, a host
// replaying a touch), the overlay's scene-changing buttons act once.
TEST_F(PauseLayerTest, BackToGameAndBackToTitleActOncePerFrame) {
    struct Case {
        const char* what;
        bool toTitle;
        const char* note;
        int64_t code;
    } cases[] = {{"back to game", false, "restart", 0}, {"back to title", true, "title", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the notes and the host's calls pile up across passes, so they are cleared before
        // each case.
        delegate.notes.clear();
        host()->clearCalls();
        stage();
        put(PauseLayer::create(&delegate, false));
        step(1);
        ke::RefPtr<PauseLayer> keep(overlay);
        // The handlers are called directly on the layer. Taps would not do, since after the first
        // press the overlay is gone and a second tap would never reach it.
        PauseLayer* layer = overlay;
        for (int press = 0; press < 2; ++press) {
            if (c.toTitle) {
                layer->titleTouched(nullptr);
            } else {
                layer->restartTouched(nullptr);
            }
        }
        // One more call to the other handler in the title case shows that the two buttons share a
        // single guard: whichever acts first shuts out both.
        layer->restartTouched(nullptr);
        EXPECT_EQ(delegate.notes.size(), 1u);
        EXPECT_EQ(delegate.countOf(c.note), 1u);
        EXPECT_EQ(sceneCodes(), (std::vector<int64_t>{c.code}));
    }
}

// Unlike the other two buttons this one may be pressed again and again: every press is reported,
// and it neither closes the overlay, nor calls the host, nor stops the effects.
TEST_F(PauseLayerTest, MoreAppsOnlyTellsTheDelegateAndStaysUp) {
    stage();
    put(PauseLayer::create(&delegate, false));
    step(1);
    tapNode(item(8, 6));
    step(1);
    tapNode(item(8, 6));
    EXPECT_EQ(delegate.countOf("moreApps"), 2u);
    EXPECT_TRUE(onStage());
    EXPECT_TRUE(host()->getCalls().empty());
    EXPECT_EQ(audioCalls("stopAllEffects"), 0u);
}

TEST_F(PauseLayerTest, WithoutADelegateTheButtonsDoTheirOwnPart) {
    stage();
    // create() accepts either a delegate or a call-back, and a bare nullptr would fit both, so the
    // cast picks the delegate version.
    put(PauseLayer::create(static_cast<PauseDelegate*>(nullptr), false));
    step(1);
    EXPECT_EQ(overlay->getDelegate(), nullptr);
    tapNode(item(8, 6));
    EXPECT_TRUE(onStage());
    tapNode(item(7, 4));
    EXPECT_FALSE(onStage());
    EXPECT_EQ(sceneCodes(), (std::vector<int64_t>{0}));
}

TEST_F(PauseLayerTest, TouchesAroundTheButtonsReachNothingBelow) {
    stage();
    // Counts presses on a full-size item placed under the overlay; any touch that slips through
    // would raise it.
    int below = 0;
    stage()->addChild(ke::Menu::createWithItem(MenuItemSpriteFrame::create("help_back.png", "help_back.png",
                                                                           [&below](ke::Ref*) { ++below; })),
                      1);
    put(PauseLayer::create(&delegate, false));
    step(1);
    for (Vec2 p : {Vec2(5, 5), Vec2(160, 400), Vec2(315, 475)}) tap(p);
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(delegate.notes.empty());
}

TEST_F(PauseLayerTest, DestroyingTheOverlayUnloadsTheLoadingSheet) {
    auto* frames = ke::SpriteFrameCache::getInstance();
    {
        // The scope ends this reference, but the autorelease pool still holds one, so the overlay
        // is destroyed only when the next frame drains the pool.
        ke::RefPtr<PauseLayer> layer(PauseLayer::create(&delegate, false));
        ASSERT_NE(layer.get(), nullptr);
        EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded("loading/main_gameimage_loading.plist"));
    }
    step(1);  // the autorelease pool lets go of it
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("loading/main_gameimage_loading.plist"));
    // The frames themselves must be gone too, not just the record that the sheet was loaded.
    EXPECT_EQ(ke::SpriteFrameCache::getInstance()->getSpriteFrameByName("loading_gage_empty.png"), nullptr);
}

// ---- loading mode ---------------------------------------------------------------------------

// What the gauge animation draws from the random source for a seed, in its order.
struct Draws {
    // `total` is the length of the animation in seconds. a, b and c are the shares of time spent
    // rising, d, e and f those spent waiting, and p, q and r the shares of the gauge's height
    // gained in each rise.
    float total;
    int a, b, c, d, e, f, p, q, r;
    // Sums of the shares: one time share lasts total / S() seconds, and one height share is worth
    // 100 / P() percent.
    float S() const { return float(a + b + c + d + e + f); }
    float P() const { return float(p + q + r); }
};
// Draws the numbers and then seeds again, so the overlay created next receives the very same
// sequence. The order and the ranges of the draws must match the overlay's, or every value after
// the first mismatch would differ.
Draws drawsFor(uint64_t seed) {
    ke::RandomSource::seed(seed);
    Draws w{};
    // Whole tenths of a second, from 4.0 to 5.0.
    w.total = RandomHelper::getRandInt(40, 50) * 0.1f;
    w.a = RandomHelper::getRandInt(5, 20);
    w.b = RandomHelper::getRandInt(20, 40);
    w.c = RandomHelper::getRandInt(5, 20);
    w.d = RandomHelper::getRandInt(5, 20);
    w.e = RandomHelper::getRandInt(5, 20);
    w.f = RandomHelper::getRandInt(20, 40);
    w.p = RandomHelper::getRandInt(40, 60);
    w.q = RandomHelper::getRandInt(40, 60);
    w.r = RandomHelper::getRandInt(20, 30);
    ke::RandomSource::seed(seed);
    return w;
}

TEST_F(PauseLayerTest, LoadingModeLayout) {
    stage();
    int played = 0;
    put(PauseLayer::create([&played] { ++played; }, true));
    step(1);
    EXPECT_EQ(overlay->getDelegate(), nullptr);
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    const Vec2 anchor(ke::VisibleRect::center().x, 0.3f * win.height);

    auto* dim = dynamic_cast<ke::LayerColor*>(overlay->getChildByTag(1));
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->getOpacity(), 208);
    EXPECT_EQ(dim->getContentSize(), win);

    auto* box = dynamic_cast<ke::LayerColor*>(overlay->getChildByTag(2));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getColor(), ke::Color3B(0, 255, 0));
    // Fully transparent, so the box is never seen; it serves as the frame against which the gauge,
    // the button and the text are placed.
    EXPECT_EQ(box->getOpacity(), 0);
    const ke::Rect B = box->getBoundingBox();
    EXPECT_EQ(B.size, ke::Size(250, 150));  // 500 x 300 pixels at content scale 2
    EXPECT_FLOAT_EQ(B.getMidX(), anchor.x);
    EXPECT_FLOAT_EQ(B.getMidY(), anchor.y);

    auto* meter = dynamic_cast<MeterSprite*>(overlay->getChildByTag(11));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getPosition(), Vec2(B.getMidX(), B.getMidY()));
    EXPECT_TRUE(shows(meter, "loading_gage_empty.png"));
    const ke::Rect G = meter->getBoundingBox();

    auto* start = dynamic_cast<ke::MenuItemSprite*>(item(9, 10));
    ASSERT_NE(start, nullptr);
    // The start button is locked from the beginning, and its disabled image is dimmed like the
    // pressed one.
    EXPECT_FALSE(start->isEnabled());
    for (ke::Node* image : {start->getNormalImage(), start->getSelectedImage(), start->getDisabledImage()})
        EXPECT_TRUE(shows(dynamic_cast<ke::Sprite*>(image), "loading_btn_gamestart.png"));
    EXPECT_EQ(start->getNormalImage()->getColor(), ke::Color3B(255, 255, 255));
    EXPECT_EQ(start->getSelectedImage()->getColor(), ke::Color3B(166, 166, 166));
    EXPECT_EQ(start->getDisabledImage()->getColor(), ke::Color3B(166, 166, 166));
    const ke::Size button = start->getBoundingBox().size;
    ke::Node* startMenu = overlay->getChildByTag(9);
    EXPECT_FLOAT_EQ(startMenu->getPositionX(), G.getMaxX() - 0.5f * button.width);
    // The button sits 1.3 of its own heights below the middle of the box: 40 points high would put
    // it 52 points lower.
    EXPECT_FLOAT_EQ(startMenu->getPositionY(), B.getMidY() - 1.3f * button.height);
    // The start button's right edge is flush with the gauge's.
    EXPECT_NEAR(centreOf(start).x + button.width / 2, G.getMaxX(), 1e-3);

    auto* text = dynamic_cast<ke::Sprite*>(overlay->getChildByTag(12));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(shows(text, "loading_text.png"));
    EXPECT_TRUE(text->isVisible());
    EXPECT_FLOAT_EQ(text->getPositionX(), G.getMinX() + (G.getMaxX() - button.width) * 0.5f);
    EXPECT_FLOAT_EQ(text->getPositionY(), B.getMidY() - 1.3f * button.height);

    // A plain layer whose height is what gets animated; the gauge copies its y position as a
    // percentage, as the frame-by-frame test below checks.
    ke::Node* driver = overlay->getChildByTag(13);
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(dynamic_cast<ke::Layer*>(driver), nullptr);
    for (int tag : {7, 8}) EXPECT_EQ(overlay->getChildByTag(tag), nullptr) << tag;
}

// Several seeds give different timetables, and each is followed one frame at a time from an empty
// gauge to a full one.
TEST_F(PauseLayerTest, GaugeRisesInThreeStepsAndIsReadyExactlyAtT) {
    for (uint64_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        SCOPED_TRACE(seed);
        stage();
        // This has to come before the overlay is created, since it leaves the random source
        // rewound to the seed.
        const Draws w = drawsFor(seed);
        int played = 0;
        put(PauseLayer::create([&played] { ++played; }, true));
        auto* meter = dynamic_cast<MeterSprite*>(overlay->getChildByTag(11));
        auto* start = dynamic_cast<ke::MenuItem*>(item(9, 10));
        ke::Node* text = overlay->getChildByTag(12);
        ASSERT_TRUE(meter && start && text);
        EXPECT_FLOAT_EQ(meter->getPercentage(), 0);

        const float unit = w.total / w.S();
        const float level1 = 100.0f * float(w.p) / w.P(), level2 = 100.0f * float(w.p + w.q) / w.P();
        // The extremes of p / P: 40 / (40 + 60 + 30) is about 30.77 percent and 60 / (60 + 40 +
        // 20) is 50.
        EXPECT_GE(level1, 30.76f);
        EXPECT_LE(level1, 50.0f);
        // The extremes of (p + q) / P: 80 / (80 + 30) is about 72.73 percent and 120 / (120 + 20)
        // about 85.71.
        EXPECT_GE(level2, 72.72f);
        EXPECT_LE(level2, 85.72f);
        // Phase ends in seconds: wait d, rise a, wait e, rise b, wait f, rise c.
        const float ends[6] = {w.d * unit,
                               (w.d + w.a) * unit,
                               (w.d + w.a + w.e) * unit,
                               (w.d + w.a + w.e + w.b) * unit,
                               (w.d + w.a + w.e + w.b + w.f) * unit,
                               w.total};
        // Rounded, not cut: 4.3 s must give 258 frames even if the float product falls slightly
        // below that. Totals of 4 to 5 s explain the limits of 240 and 300.
        const int last = int(std::lround(w.total * 60));
        ASSERT_GE(last, 240);
        ASSERT_LE(last, 300);

        float previous = 0;
        for (int frame = 1; frame <= last; ++frame) {
            step(1);
            const float t = frame / 60.0f;
            // The expected value below comes from the driver while it exists; once it has been
            // removed the gauge must read a full 100.
            const float shown = meter->getPercentage();
            // The gauge shows the driver's height of the same frame.
            EXPECT_FLOAT_EQ(shown,
                            overlay->getChildByTag(13) ? overlay->getChildByTag(13)->getPositionY() : 100);
            // The small allowance covers float rounding; apart from that the gauge may pause but
            // never fall.
            EXPECT_GE(shown, previous - 1e-4f);
            previous = shown;
            const float margin = 1.5f / 60;  // away from a phase boundary by more than a frame
            if (t < ends[0] - margin) {
                EXPECT_FLOAT_EQ(shown, 0) << frame;
            }
            // During a wait the gauge has to hold the level reached by the rise before it.
            if (t > ends[1] + margin && t < ends[2] - margin) {
                EXPECT_NEAR(shown, level1, 1e-3) << frame;
            }
            if (t > ends[3] + margin && t < ends[4] - margin) {
                EXPECT_NEAR(shown, level2, 1e-3) << frame;
            }
            if (t > ends[0] + margin && t < ends[1] - margin) {
                // Rises are linear: a quarter of the way through the first one, the gauge stands
                // at a quarter of level1.
                EXPECT_NEAR(shown, level1 * (t - ends[0]) / (ends[1] - ends[0]), 0.02f) << frame;
            }
            if (frame < last) {
                ASSERT_FALSE(start->isEnabled()) << "ready early, frame " << frame;
                ASSERT_TRUE(text->isVisible());
                // The button is pressed on every frame before the last, to show that a locked
                // button never fires the call-back.
                tapNode(start);
                ASSERT_EQ(played, 0);
            }
        }
        EXPECT_TRUE(start->isEnabled()) << "not ready at T";
        EXPECT_FALSE(text->isVisible());
        EXPECT_FLOAT_EQ(meter->getPercentage(), 100);
        // Once ready, the overlay stops its own repeating update, so the gauge is no longer
        // rewritten each frame.
        EXPECT_FALSE(overlay->isScheduled("meterUpdate"));

        tapNode(start);
        EXPECT_EQ(played, 1);
        EXPECT_TRUE(onStage()) << "the overlay leaves it to whoever handles the press";
        EXPECT_TRUE(host()->getCalls().empty());
        // The call-back refers to this pass's local counter, so the overlay has to go before the
        // counter does; the frame after it lets pending references drop.
        overlay->removeFromParent();
        step(1);
    }
}

TEST_F(PauseLayerTest, LoadingStartTellsTheDelegateThenTheCallback) {
    stage();
    put(PauseLayer::create(&delegate, true));
    // No seed is set here. 330 frames are 5.5 s, longer than the longest possible animation of 5
    // s, so the button is ready whatever was drawn.
    step(330);
    tapNode(item(9, 10));
    EXPECT_EQ(delegate.countOf("play"), 1u);
}

TEST_F(PauseLayerTest, PrepareDoneWithoutAGaugeStillEnablesTheStart) {
    stage();
    put(PauseLayer::create(&delegate, true));
    // With the gauge gone, both the frame update and the final step have to cope with finding
    // none, and the button and the text must still switch over.
    overlay->removeChildByTag(11);
    step(1);
    overlay->meterUpdate(ke::test::kFrame);
    overlay->prepareDone();
    EXPECT_TRUE(dynamic_cast<ke::MenuItem*>(item(9, 10))->isEnabled());
    EXPECT_FALSE(overlay->getChildByTag(12)->isVisible());
}

// ---- over a real run ---------------------------------------------------------------------

using PauseOverRunTest = gametest::GameRunTest;

// Here the game scene is the delegate, so the presses have real effects: the first overlay resumes
// the run and the second ends it and leads to the title.
TEST_F(PauseOverRunTest, TheOverlayButtonsDriveTheRun) {
    startRun();
    step(5);
    scene->pauseTouched(nullptr);
    // The second request comes while the overlay is already up and must not add another one, which
    // the count below confirms.
    scene->pauseTouched(nullptr);
    size_t overlays = 0;
    for (ke::Node* child : scene->getChildren()) overlays += dynamic_cast<PauseLayer*>(child) != nullptr;
    ASSERT_EQ(overlays, 1u);
    auto* overlay = dynamic_cast<PauseLayer*>(scene->getChildByTag(303));
    ASSERT_NE(overlay, nullptr);
    step(3);  // drawn, frozen

    // Back to the game.
    ke::Node* game = overlay->getMenu()->getChildByTag(4);
    const ke::Rect box = game->getBoundingBox();
    // The bounding box is in the menu's space while taps are in world space, so its middle is
    // converted first.
    tap(overlay->getMenu()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
    EXPECT_EQ(scene->getChildByTag(303), nullptr);
    EXPECT_FALSE(ke::Director::getInstance()->isPaused());

    // Pause again and leave for the title: the title shows after the 0.8 s fade.
    scene->pauseTouched(nullptr);
    // A new overlay is made for each pause; the earlier pointer belongs to one already removed, so
    // it is fetched again by tag.
    overlay = dynamic_cast<PauseLayer*>(scene->getChildByTag(303));
    ASSERT_NE(overlay, nullptr);
    ke::Node* title = overlay->getMenu()->getChildByTag(5);
    const ke::Rect titleBox = title->getBoundingBox();
    tap(overlay->getMenu()->convertToWorldSpace(Vec2(titleBox.getMidX(), titleBox.getMidY())));
    EXPECT_EQ(scene->getChildByTag(303), nullptr);
    EXPECT_TRUE(scene->getIsGameOver());
    // Fifty frames are about 0.83 s, just past the end of the 0.8 s fade.
    step(50);
    EXPECT_NE(dynamic_cast<TitleLayer*>(ke::Director::getInstance()->getRunningScene()), nullptr);
}

}  // namespace
