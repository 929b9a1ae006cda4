/*
 * Checks that ShaderFunction::graySprite gives a sprite a program built from gray.vsh and
 * gray.fsh, and leaves the sprite's program alone when either file can't be found. The first two
 * tests control which files exist by writing them into a temporary directory, so each case starts
 * with neither. The last test writes no files and judges the result by pixels read back from a
 * drawn frame.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Utils/ShaderFunction.h"
#include "assets/FileUtils.h"
#include "core/Director.h"
#include "render/GLProgram.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GLTest.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

class ShaderFunctionTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Only the test's own directory is searched.
        FileUtils::getInstance()->setDefaultResourceRootPath(tempDir());
        FileUtils::getInstance()->setSearchPaths({});
        sprite = Sprite::createWithTexture(solidTexture(8, 8));
        // Keeps the sprite alive past the autorelease pool, which step() drains in the middle of a
        // test; TearDown gives this reference back.
        sprite->retain();
    }
    void TearDown() override {
        sprite->release();
        WidgetTest::TearDown();
    }
    // The name is appended to tempDir() with no separator, so that path has to end in one.
    void write(const char* name, const char* text) {
        FILE* f = std::fopen((tempDir() + name).c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
    }
    Sprite* sprite = nullptr;
};

const char* kVsh =
    "attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord;\n"
    "uniform mat4 u_MVPMatrix; varying vec4 v_color; varying vec2 v_uv;\n"
    "void main() { gl_Position = u_MVPMatrix * a_position; v_color = a_color; v_uv = a_texCoord; }\n";
// The weights add up to 1, so white stays white, and alpha passes through. A test below searches
// for the text "dot(c.rgb", so keep that spelling.
const char* kFsh =
    "uniform sampler2D u_texture; varying vec4 v_color; varying vec2 v_uv;\n"
    "void main() { vec4 c = texture2D(u_texture, v_uv) * v_color;"
    " float g = dot(c.rgb, vec3(0.299, 0.587, 0.114)); gl_FragColor = vec4(g, g, g, c.a); }\n";

TEST_F(ShaderFunctionTest, MissingShaderFilesLeaveTheSpriteUnchanged) {
    ShaderFunction::graySprite(sprite);
    EXPECT_EQ(sprite->getGLProgram(), nullptr);

    // With a program already set, a failed load that cleared it would show up, which the null
    // check above can't reveal.
    GLProgram* own = GLProgram::createWithByteArrays(kVsh, kFsh);
    ASSERT_NE(own, nullptr);
    sprite->setGLProgram(own);
    write("gray.vsh", kVsh);  // the fragment file is still missing
    ShaderFunction::graySprite(sprite);
    EXPECT_EQ(sprite->getGLProgram(), own);

    ShaderFunction::graySprite(nullptr);  // no sprite: nothing happens
}

TEST_F(ShaderFunctionTest, TheGreyProgramBecomesTheSpritesOwnedByItAlone) {
    write("gray.vsh", kVsh);
    write("gray.fsh", kFsh);
    ShaderFunction::graySprite(sprite);
    GLProgram* program = sprite->getGLProgram();
    ASSERT_NE(program, nullptr);
    step(1);  // the autorelease pool lets go of the program
    EXPECT_EQ(program->getReferenceCount(), 1u);
    EXPECT_NE(program->getFragmentSource().find("dot(c.rgb"), std::string::npos);
}

// ---- with the game's shader files, drawn for real -------------------------------

using ShaderFunctionGLTest = GLTest;

TEST_F(ShaderFunctionGLTest, TheGreySpriteDrawsTheLuminanceOfItsTexture) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255)), -1);
    Sprite* grey = Sprite::createWithTexture(solidTexture(40, 40, Color4B(255, 0, 0, 255)));
    grey->setPosition(Vec2(80, 240));
    ShaderFunction::graySprite(grey);
    ASSERT_NE(grey->getGLProgram(), nullptr);
    // The control: same texture but no grey program, so its pixel must stay pure red.
    Sprite* plain = Sprite::createWithTexture(solidTexture(40, 40, Color4B(255, 0, 0, 255)));
    plain->setPosition(Vec2(240, 240));
    scene->addChild(grey);
    scene->addChild(plain);
    Director::getInstance()->runWithScene(scene);
    Picture frame = drawFrame();
    ASSERT_FALSE(frame.empty());
    int x = 0, y = 0;
    pointToPixel(Vec2(80, 240), x, y);
    const uint8_t* g = frame.at(x, y);
    EXPECT_NEAR(g[0], 76, 2);  // 0.299 x 255
    // The shader writes one value to all three channels, so they match exactly even where rounding
    // shifts the level.
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
    pointToPixel(Vec2(240, 240), x, y);
    const uint8_t* r = frame.at(x, y);
    EXPECT_EQ(r[0], 255);
    EXPECT_EQ(r[1], 0);
}

}  // namespace
}  // namespace ke::test
