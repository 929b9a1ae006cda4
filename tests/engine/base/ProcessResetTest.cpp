// The process reset: every stage in its order, each singleton back to what a
// fresh process holds, and a fixture on the view it chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "audio/AudioEngine.h"
#include "audio/RecordingAudioEngine.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/HostCall.h"
#include "platform/Random.h"
#include "platform/RecordingHostCall.h"
#include "storage/UserDefault.h"
#include "support/TestSupport.h"

namespace ke {
namespace {

using test::EngineTest;
using test::LogCapture;

// What the probe hooks below saw, while a test listens.
bool g_listening = false;
std::vector<ResetStage> g_heard;

void hear(ResetStage stage) {
    if (g_listening) g_heard.push_back(stage);
}

// Registered in reverse order, so that the order heard is the stages' own.
const ProcessResetHook kPlatform(ResetStage::Platform, [] { hear(ResetStage::Platform); });
const ProcessResetHook kStores(ResetStage::Stores, [] { hear(ResetStage::Stores); });
const ProcessResetHook kDisplay(ResetStage::Display, [] { hear(ResetStage::Display); });
const ProcessResetHook kCaches(ResetStage::Caches, [] { hear(ResetStage::Caches); });
const ProcessResetHook kGame(ResetStage::Game, [] { hear(ResetStage::Game); });
const ProcessResetHook kScenes(ResetStage::Scenes, [] {
    hear(ResetStage::Scenes);
    if (g_listening) resetProcessState();  // refused: the reset is under way
});

class ProcessResetTest : public EngineTest {
protected:
    void TearDown() override {
        g_listening = false;
        EngineTest::TearDown();
    }
};

TEST_F(ProcessResetTest, StagesRunInTheirOrderAndAResetInsideAResetIsRefused) {
    LogCapture log;
    g_heard.clear();
    g_listening = true;
    resetProcessState();
    g_listening = false;
    EXPECT_EQ(g_heard,
              (std::vector<ResetStage>{ResetStage::Scenes, ResetStage::Game, ResetStage::Caches,
                                       ResetStage::Display, ResetStage::Stores, ResetStage::Platform}));
    EXPECT_EQ(log.count("a reset asked for from inside a reset"), 1u);
}

TEST_F(ProcessResetTest, CachesStoresAndBackendsComeBackAsInAFreshProcess) {
    auto* texture = new Texture2D();
    const uint8_t pixels[4 * 4 * 4] = {};
    texture->initWithRGBA(pixels, 4, 4);
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)),
                                                    "probe.png");
    texture->release();
    ASSERT_NE(TextureCache::getInstance()->addImage("title_gameimage.png"), nullptr);
    UserDefault::getInstance()->setIntegerForKey("probe", 7);  // not flushed
    const std::string store = tempDir() + "UserDefault.kvs";
    RandomSource::seed(5);
    AudioEngine::getInstance()->preloadEffect("SE_Enter.mp3");
    host()->setAllMethodsExist(true);

    resetProcessState();

    {
        LogCapture quiet;  // the missing frame is reported
        EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("probe.png"), nullptr);
    }
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);
    // The store wrote what it held to its file before it forgot the file.
    UserDefault::setStoragePath(store);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("probe", 0), 7);
    EXPECT_TRUE(FileUtils::getInstance()->getSearchPaths().empty());
    EXPECT_EQ(FileUtils::getInstance()->getDefaultResourceRootPath(), "");
    // A new recording engine that heard nothing, and the host where nothing is found.
    auto* recording = dynamic_cast<RecordingAudioEngine*>(AudioEngine::getInstance());
    ASSERT_NE(recording, nullptr);
    EXPECT_TRUE(recording->getCalls().empty());
    EXPECT_FALSE(HostCallService::getInstance()->hasStaticMethod("a/B", "c", "()V"));
    // Unseeded: the next draw seeds itself from entropy, not from the test's 5.
    RandomSource::next();
    EXPECT_NE(RandomSource::getSeed(), 5u);
}

// The engine has no frame: each fixture installs the one it names.
class TallViewTest : public EngineTest {
protected:
    TallViewTest()
        : EngineTest(test::ViewSetup{Size(750, 1334), Size(320, 480), ResolutionPolicy::FIXED_WIDTH, 3}) {}
};

TEST_F(TallViewTest, TheFixtureShowsTheViewItChose) {
    Director* director = Director::getInstance();
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getFrameSize(), Size(750, 1334));
    EXPECT_FLOAT_EQ(director->getWinSize().width, 320);
    EXPECT_NEAR(director->getWinSize().height, 569.17f, 0.01f);
    EXPECT_EQ(director->getContentScaleFactor(), 3);
    EXPECT_EQ(viewSetup().framePixels, Size(750, 1334));
}

}  // namespace
}  // namespace ke
