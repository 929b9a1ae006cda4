#pragma once
// Fixture for the title, result, pause and help screens: the game's sheets
// loaded as at start-up, plus helpers to read the recorded host calls, to
// tap a node where it is drawn and to switch the device frame.
#include <cstdint>
#include <string>
#include <vector>

#include "Services/NativeBridge.h"
#include "Utils/GameViewHelper.h"
#include "audio/RecordingAudioEngine.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/RecordingHostCall.h"
#include "support/GameSheetsTest.h"

namespace gametest {

// The host's app class and the signatures of the calls the screens make.
inline const std::string kApp = "jp/quorvalent/KettleRockGlide/KettleRockGlide";

// An application object, so that the platform code can be read as the game
// reads it; the code is put back to the desktop's when it goes.
class TestApplication : public ke::Application {
public:
    explicit TestApplication(Platform platform) { setTargetPlatform(platform); }
    ~TestApplication() override { setTargetPlatform(Platform::OS_LINUX); }
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class ScreenTest : public GameSheetsTest {
protected:
    void SetUp() override {
        GameSheetsTest::SetUp();
        // The host has every method: calls are recorded without "not found" lines.
        if (host()) host()->setAllMethodsExist(true);
    }

    // A device frame in pixels with the game's 320-point fixed-width design.
    static void setFrame(float w, float h) {
        ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
        view->setFrameSize(w, h);
        view->setDesignResolutionSize(320, 480, ke::ResolutionPolicy::FIXED_WIDTH);
        GameViewHelper::resetCachesForTests();
    }

    // Makes `scene` the running scene (no transition) and steps the frame
    // that puts it on stage.
    void show(ke::Scene* scene) {
        ke::Director* director = ke::Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        step(1);
    }
    static ke::Scene* running() { return ke::Director::getInstance()->getRunningScene(); }

    // The centre of a node's box, in world points.
    static ke::Vec2 centreOf(const ke::Node* node) {
        const ke::Rect box = node->getBoundingBox();
        const ke::Vec2 mid(box.getMidX(), box.getMidY());
        return node->getParent() ? node->getParent()->convertToWorldSpace(mid) : mid;
    }
    void tapNode(const ke::Node* node) { tap(centreOf(node)); }

    // ---- host calls -----------------------------------------------------------
    std::vector<ke::RecordingHostCall::Call> calls(const std::string& method) const {
        std::vector<ke::RecordingHostCall::Call> out;
        for (const auto& c : host()->getCalls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    size_t count(const std::string& method) const { return calls(method).size(); }
    // The methods called, in order.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& c : host()->getCalls()) out.push_back(c.method);
        return out;
    }
    // Every integer argument of onSceneEnter, in order.
    std::vector<int64_t> sceneCodes() const {
        std::vector<int64_t> out;
        for (const auto& c : calls("onSceneEnter")) {
            EXPECT_EQ(c.classPath, kApp);
            EXPECT_EQ(c.signature, "(I)V");
            out.push_back(c.args.empty() ? -1 : c.args[0].i);
        }
        return out;
    }
    // Every analytics event name, in order.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& c : calls("reportFlurryWithEvent")) {
            EXPECT_EQ(c.classPath, kApp);
            EXPECT_EQ(c.signature, "(Ljava/lang/String;)V");
            out.push_back(c.args.empty() ? "" : c.args[0].s);
        }
        return out;
    }
    // Plays of an effect file; each must be a plain one (loop off, pitch 1, pan 0, gain 1).
    size_t effectPlays(const std::string& file) const {
        size_t n = 0;
        for (const auto& c : audio()->getCalls()) {
            if (c.op != "playEffect" || c.file != file) continue;
            EXPECT_FALSE(c.loop);
            EXPECT_EQ(c.pitch, 1.0f);
            EXPECT_EQ(c.pan, 0.0f);
            EXPECT_EQ(c.gain, 1.0f);
            ++n;
        }
        return n;
    }
    size_t audioCalls(const std::string& op) const { return audio()->countCalls(op, ""); }
};

}  // namespace gametest

// ---- with real pixels -------------------------------------------------------------------
#include "support/GLTest.h"

namespace gametest {

// The GL fixture on the game's view (the 640 x 960 offscreen frame) with the game's sheets loaded.
class ScreenGLTest : public ke::test::GLTest {
protected:
    ScreenGLTest() : GLTest(gameView()) {}
    void SetUp() override {
        ke::test::GLTest::SetUp();
        if (HasFatalFailure()) return;
        if (host()) host()->setAllMethodsExist(true);
        for (const char* sheet : kGameSheets)
            ASSERT_TRUE(ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) << sheet;
    }
    std::vector<ke::RecordingHostCall::Call> calls(const std::string& method) const {
        std::vector<ke::RecordingHostCall::Call> out;
        for (const auto& c : host()->getCalls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    static bool shows(const ke::Sprite* sprite, const std::string& name) {
        ke::SpriteFrame* f = ke::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        return sprite && f && sprite->getTextureRect() == f->getRect();
    }
};

}  // namespace gametest
