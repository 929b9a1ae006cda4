// Every screen of the game as a player meets it, drawn by the GLES2 renderer:
// the application launched on a device frame, then driven by touches only
// from the title through help, the tap-to-start screen, a run, its pause
// overlay and its result. Each screen is compared with its reference in
// tests/golden/screens/ at five device sizes, and on a tall phone drawn edge to
// edge, whose status bar, cutout and gesture bar no button or text may lie under.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/HelpLayer.h"
#include "Scenes/PauseLayer.h"
#include "Scenes/TitleLayer.h"
#include "Services/SoundManager.h"
#include "Sprites/ObjectManager.h"
#include "Utils/GameViewHelper.h"
#include "assets/Image.h"
#include "assets/SpriteFrame.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/RenderTexture.h"
#include "render/Renderer.h"
#include "render/gles/GLRenderer.h"
#include "scene/Label.h"
#include "scene/Menu.h"
#include "scene/MenuItem.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/LaunchedGameGLTest.h"
#include "support/RunPilot.h"

namespace {

using ke::test::Picture;

struct Device {
    int w, h;
    int insetTop = 0, insetBottom = 0;  // safe insets, pixels
    // The case's name, and the end of its golden files' names.
    std::string name() const {
        std::string n = std::to_string(w) + "x" + std::to_string(h);
        if (insetTop || insetBottom)
            n += "_insets" + std::to_string(insetTop) + "_" + std::to_string(insetBottom);
        return n;
    }
};
void PrintTo(const Device& d, std::ostream* os) {
    *os << d.name();
}

class ScreensGoldenTest : public gametest::LaunchedGameGLTest, public testing::WithParamInterface<Device> {
protected:
    std::string size() const { return GetParam().name(); }

    // The running scene drawn off screen at the window's size (whole points,
    // two pixels each), as the device would show it.
    Picture capture() {
        useGL(true);
        Picture picture = drawRunningScene();
        useGL(false);
        return picture;
    }

    Picture drawRunningScene() {
        ke::Director* director = ke::Director::getInstance();
        const ke::Size win = director->getWinSize();
        Picture picture;
        ke::RenderTexture* target =
            ke::RenderTexture::create(int(std::ceil(win.width)), int(std::ceil(win.height)));
        EXPECT_NE(target, nullptr);
        if (!target || !running()) return picture;
        target->beginWithClear(0, 0, 0, 1);
        running()->visit(director->getRenderer(), ke::AffineTransform::IDENTITY);
        target->end();
        const std::string path = tempDir() + "screen.png";
        std::filesystem::remove(path);
        EXPECT_TRUE(target->saveToFile("screen.png", true));
        EXPECT_TRUE(ke::test::loadPng(path, picture)) << path;
        return picture;
    }

    void expectScreen(const std::string& name) {
        SCOPED_TRACE(name);
        expectClearOfTheInsets();
        const Picture picture = capture();
        const ke::Size win = ke::Director::getInstance()->getWinSize();
        ASSERT_EQ(picture.width, 2 * int(std::ceil(win.width)));
        ASSERT_EQ(picture.height, 2 * int(std::ceil(win.height)));
        EXPECT_TRUE(ke::test::matchesGolden("screens/" + name + "_" + size(), picture));
    }

    // World y of the topmost row of a sprite's picture that is drawn
    // solidly (alpha above a half; a soft glow is not): where its visible art
    // begins, not its frame.
    static float topOfVisibleArt(const ke::Sprite* sprite) {
        const ke::SpriteFrame* frame = sprite->getSpriteFrame();
        ke::Image img;
        if (!frame || !img.initWithImageFile(frame->getTexture()->getPath())) return 1e9f;
        const ke::Rect r = frame->getRectInPixels();
        for (int row = 0; row < int(r.size.height); ++row)
            for (int x = 0; x < int(r.size.width); ++x) {
                const uint8_t* p =
                    img.getData() + ((size_t(r.origin.y) + size_t(row)) * size_t(img.getWidth()) +
                                     size_t(r.origin.x) + size_t(x)) *
                                        4;
                if (p[3] > 128) {
                    // The sheet keeps the picture trimmed: the kept part begins `top` rows down.
                    const ke::Size whole = frame->getOriginalSizeInPixels();
                    const float top = (whole.height - r.size.height) / 2 - frame->getOffsetInPixels().y;
                    const float y =
                        sprite->getContentSize().height * (1.0f - (top + float(row)) / whole.height);
                    return sprite->convertToWorldSpace(ke::Vec2(0, y)).y;
                }
            }
        return -1e9f;
    }

    // A node's box in world points.
    static ke::Rect worldBox(const ke::Node* node) {
        const ke::Rect box = node->getBoundingBox();
        const ke::Node* parent = node->getParent();
        if (!parent) return box;
        const ke::Vec2 a = parent->convertToWorldSpace(ke::Vec2(box.getMinX(), box.getMinY()));
        const ke::Vec2 b = parent->convertToWorldSpace(ke::Vec2(box.getMaxX(), box.getMaxY()));
        return ke::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }

    // What a player presses or reads near an edge: every shown button and
    // text, the distance plate, the logo, the results panel and its mark.
    static bool isPressedOrRead(const ke::Node* node) {
        if (dynamic_cast<const ke::MenuItem*>(node) || dynamic_cast<const ke::Label*>(node)) return true;
        const ke::Node* parent = node->getParent();
        const int tag = node->getTag();
        if (dynamic_cast<const GameScene*>(parent)) return tag == GameScene::kTagDistanceFrame;
        if (dynamic_cast<const TitleLayer*>(parent)) return tag == TitleLayer::kTagLogo;
        if (dynamic_cast<const ClearLayer*>(parent))
            return tag == ClearLayer::kTagPanel || tag == ClearLayer::kTagNewRecord;
        return false;
    }

    // No such element reaches into the bands the insets cover. A backdrop
    // that takes a tap anywhere (the help pages') spans the screen, as the
    // world does.
    void expectClearOfTheInsets() {
        if (GetParam().insetTop == 0 && GetParam().insetBottom == 0) return;
        const ke::Rect safe = ke::Director::getInstance()->getSafeVisibleRect();
        const float screenHeight = ke::Director::getInstance()->getVisibleSize().height;
        int checked = 0;
        std::function<void(const ke::Node*)> walk = [&](const ke::Node* node) {
            if (!node->isVisible()) return;
            if (isPressedOrRead(node) && node->getContentSize().height > 0 &&
                worldBox(node).size.height < screenHeight - 1) {
                ++checked;
                const ke::Rect box = worldBox(node);
                EXPECT_LE(box.getMaxY(), safe.getMaxY() + 1e-3f)
                    << "under the top band: tag " << node->getTag();
                EXPECT_GE(box.getMinY(), safe.getMinY() - 1e-3f)
                    << "over the bottom band: tag " << node->getTag();
            }
            for (const ke::Node* child : node->getChildren()) walk(child);
        };
        ASSERT_NE(running(), nullptr);
        walk(running());
        EXPECT_GT(checked, 0);
    }

    GameApplication app;
};

TEST_P(ScreensGoldenTest, FromTitleToResult) {
    ke::Director::getInstance()->getOpenGLView()->setFrameSize(float(GetParam().w), float(GetParam().h));
    ASSERT_TRUE(
        ke::Director::getInstance()->setSafeAreaInsets({GetParam().insetTop, GetParam().insetBottom, 0, 0}));
    useGL(false);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    step(1);

    // Title, with its demonstration under way.
    auto* title = dynamic_cast<TitleLayer*>(running());
    ASSERT_NE(title, nullptr);
    step(90);
    expectScreen("title");

    // Help over the title; a tap on the page closes it again.
    tapNode(title->getChildByTag(TitleLayer::kTagIconMenu)->getChildByTag(TitleLayer::kTagHelp));
    step(40);
    ASSERT_NE(title->getChildByTag(TitleLayer::kTagHelpLayer), nullptr);
    expectScreen("help");
    fingerTap(ke::Vec2(160, 240));
    ASSERT_TRUE(stepUntil([&] { return !title->getChildByTag(TitleLayer::kTagHelpLayer); }, 120, 10));

    // Start: a 0.8 s fade to the run's tap-to-start screen, its prompt shown.
    tapNode(title->getChildByTag(TitleLayer::kTagStartMenu)->getChildByTag(TitleLayer::kTagStart));
    GameScene* scene = nullptr;
    ASSERT_TRUE(stepUntil([&] { return (scene = dynamic_cast<GameScene*>(running())) != nullptr; }, 120, 45));
    ASSERT_NE(scene->getChildByTag(GameScene::kTagTapToStart), nullptr);
    expectScreen("taptostart");
    // The prompt's letters stay under the distance sign on every shape (on
    // 768 x 1024 the panel below pushes the prompt up to the sign).
    {
        auto* prompt = dynamic_cast<ke::Sprite*>(scene->getChildByTag(GameScene::kTagTapToStart));
        const ke::Node* sign = scene->getChildByTag(GameScene::kTagDistanceFrame);
        ASSERT_NE(prompt, nullptr);
        ASSERT_NE(sign, nullptr);
        EXPECT_LT(topOfVisibleArt(prompt), sign->getBoundingBox().getMinY() - 2.0f);
    }

    // The run, played for two and a half seconds.
    fingerTap(ke::Vec2(160, 240));
    ASSERT_TRUE(scene->getIsGameStart());
    pilotFrames(scene->getGameLayer(), 150, ke::Vec2(160, 240));
    ASSERT_FALSE(scene->getIsGameOver());
    expectScreen("midrun");

    // Pause by its button (lift any finger first), the overlay over the frozen run.
    touchEnd(0, ke::Vec2(160, 240));
    step(1);
    tapNode(scene->getChildByTag(GameScene::kTagPauseMenu)->getChildren().at(0));
    step(30);
    ASSERT_NE(scene->getChildByTag(GameScene::kTagPauseLayer), nullptr);
    expectScreen("pause");

    // Back to the run; nobody jumps, so it ends at the next gap, and 2 s
    // later the result fades in.
    auto* overlay = static_cast<PauseLayer*>(scene->getChildByTag(GameScene::kTagPauseLayer));
    ASSERT_NE(overlay->getMenu(), nullptr);
    tapNode(overlay->getMenu()->getChildByTag(PauseLayer::kTagItemBackToGame));
    ASSERT_TRUE(stepUntil([&] { return scene->getIsGameOver(); }, 600, 0));
    ASSERT_TRUE(stepUntil(
        [&] {
            return !ke::Director::getInstance()->isInTransition() &&
                   dynamic_cast<ClearLayer*>(running()->getChildByTag(1));
        },
        400, 90));
    expectScreen("result");
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreensGoldenTest,
                         testing::Values(Device{640, 960}, Device{640, 1136}, Device{750, 1334},
                                         Device{768, 1024}, Device{1080, 1920},
                                         // A status bar with a camera cutout, and a gesture bar.
                                         Device{1080, 2400, 100, 60}),
                         [](const testing::TestParamInfo<Device>& info) { return info.param.name(); });

}  // namespace
