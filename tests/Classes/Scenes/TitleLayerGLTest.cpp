#include <string>

#include "Scenes/TitleLayer.h"
#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "support/ScreenTest.h"

namespace {

using TitleLayerGLTest = gametest::ScreenGLTest;

// With a renderer that reads its pixels back, a granted permission shares the
// captured screen: the indicator shows, "result.png" is written after the next
// drawn frame, the indicator hides and the text goes out with the picture.
TEST_F(TitleLayerGLTest, GrantedShareCapturesTheScreenAndSharesItWithTheText) {
    TitleLayer* title = TitleLayer::create();
    ASSERT_NE(title, nullptr);
    ke::Director::getInstance()->runWithScene(title);
    step(10);
    host()->clearCalls();

    title->tweetWithPermission(true);
    ASSERT_EQ(calls("showIndicator").size(), 1u);
    EXPECT_TRUE(calls("hideIndicator").empty());
    const ke::test::Picture drawn = drawFrame();  // the frame that is captured
    step(1);                                      // its answer comes on the game thread
    ASSERT_EQ(calls("hideIndicator").size(), 1u);
    EXPECT_TRUE(calls("launchTwitterWithMessage").empty());
    const auto shares = calls("launchTwitterWithImage");
    ASSERT_EQ(shares.size(), 1u);
    const std::string path = ke::FileUtils::getInstance()->getWritablePath() + "result.png";
    EXPECT_EQ(shares[0].signature, "(Ljava/lang/String;Ljava/lang/String;)V");
    EXPECT_EQ(shares[0].args.at(0).s, TitleLayer::shareText());
    EXPECT_EQ(shares[0].args.at(1).s, path);

    // The file is the screen as drawn.
    ke::test::Picture saved;
    ASSERT_TRUE(ke::test::loadPng(path, saved));
    EXPECT_EQ(saved.width, 640);
    EXPECT_EQ(saved.height, 960);
    EXPECT_LE(ke::test::countDifferingPixels(saved, drawn, 3), 0u);

    // The host calls come in this order.
    std::vector<std::string> order;
    for (const auto& c : host()->getCalls()) order.push_back(c.method);
    EXPECT_EQ(order, (std::vector<std::string>{"showIndicator", "hideIndicator", "launchTwitterWithImage"}));
}

TEST_F(TitleLayerGLTest, TheIndicatorIsHiddenEvenIfTheTitleWasLeftBeforeTheCapture) {
    TitleLayer* title = TitleLayer::create();
    ASSERT_NE(title, nullptr);
    ke::Director::getInstance()->runWithScene(title);
    step(2);
    host()->clearCalls();
    title->tweetWithPermission(true);
    ke::Director::getInstance()->replaceScene(ke::Scene::create());
    step(1);  // the title leaves; this frame is captured
    auto* frames = ke::SpriteFrameCache::getInstance();
    EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded("title_gameimage.plist")) << "kept until the answer";
    step(1);
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("title_gameimage.plist")) << "let go after the answer";
    EXPECT_EQ(calls("showIndicator").size(), 1u);
    EXPECT_EQ(calls("hideIndicator").size(), 1u);
    EXPECT_EQ(calls("launchTwitterWithImage").size(), 1u);
}

}  // namespace
