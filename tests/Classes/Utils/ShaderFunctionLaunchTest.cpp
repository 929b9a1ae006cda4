// The grey shader as the game finds it after its own start-up, not with the
// test fixture's wider search paths.
#include <gtest/gtest.h>

#include "Scenes/GameApplication.h"
#include "Utils/ShaderFunction.h"
#include "assets/FileUtils.h"
#include "render/GLProgram.h"
#include "scene/Sprite.h"
#include "support/GameView.h"
#include "support/WidgetFixtures.h"

namespace {

class ShaderFunctionAfterLaunchTest : public ke::test::EngineTest {
protected:
    ShaderFunctionAfterLaunchTest() : EngineTest(gametest::gameView()) {}
};

TEST_F(ShaderFunctionAfterLaunchTest, FindsTheGameShadersWithTheLaunchSearchPaths) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    // The launch leaves the resources' shader folder off the search paths.
    ASSERT_FALSE(ke::FileUtils::getInstance()->isFileExist("gray.vsh"));

    ke::Sprite* sprite = ke::Sprite::createWithTexture(ke::test::solidTexture(8, 8));
    ShaderFunction::graySprite(sprite);
    ke::GLProgram* program = sprite->getGLProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getFragmentSource().find("gl_FragColor"), std::string::npos);
}

}  // namespace
