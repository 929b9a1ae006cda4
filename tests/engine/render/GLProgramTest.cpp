// Shader programs from files on the search paths, their failures, and the
// deferred build when no GL backend is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "render/GLProgram.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/GLTest.h"

namespace ke::test {
namespace {

// 2 x 1 pixels: pure red, pure green.
Texture2D* makeRedGreenTexture() {
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255};
    auto* t = new Texture2D();
    EXPECT_TRUE(t->initWithRGBA(rgba, 2, 1));
    t->setAntiAlias(false);
    t->autorelease();
    return t;
}

class GLProgramTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        FileUtils::getInstance()->addSearchPath(std::string(KE_SOURCE_DIR) + "/tests/data/render", true);
    }
    // A 2 x 1 pixel red/green sprite scaled to 40 x 20 points at (100, 100),
    // drawn with `program` (nullptr: the default).
    Picture drawRedGreen(GLProgram* program) {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255)), -1);
        Sprite* s = Sprite::createWithTexture(makeRedGreenTexture());
        s->setScale(40);
        s->setPosition(100, 100);
        if (program) s->setGLProgram(program);
        scene->addChild(s);
        Director::getInstance()->replaceScene(scene);
        return drawFrame();
    }
    // Left half (red) and right half (green) of the sprite.
    static const uint8_t* left(const Picture& p) { return p.at(2 * 90, 960 - 2 * 100); }
    static const uint8_t* right(const Picture& p) { return p.at(2 * 110, 960 - 2 * 100); }
};

TEST_F(GLProgramTest, ProgramFromFilesDrawsGrey) {
    GLProgram* grey = GLProgram::createWithFilenames("grey_test.vsh", "grey_test.fsh");
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->isBuilt());
    EXPECT_GE(grey->getMVPMatrixLocation(), 0);
    EXPECT_GE(grey->getSamplerLocation(), 0);
    // The fragment source had no precision line: the prefix supplied it.
    EXPECT_EQ(grey->getFragmentSource().rfind("#version 100\nprecision mediump float;\n", 0), 0u);

    Picture frame = drawRedGreen(grey);
    ASSERT_FALSE(frame.empty());
    // Luminance of red and of green, alpha kept opaque.
    EXPECT_NEAR(left(frame)[0], 76, 2);
    EXPECT_NEAR(left(frame)[1], 76, 2);
    EXPECT_NEAR(left(frame)[2], 76, 2);
    EXPECT_NEAR(right(frame)[1], 150, 2);
    EXPECT_NEAR(right(frame)[0], 150, 2);
}

TEST_F(GLProgramTest, GreySpriteStepsRelinkAndTheSpriteHoldsTheOnlyReference) {
    // What the grey-sprite helper does: create, bind the three, link, set up
    // the uniforms, hand the program to the sprite.
    GLProgram* program = GLProgram::createWithFilenames("gray.vsh", "gray.fsh");
    ASSERT_NE(program, nullptr) << "the game's grey shader files do not build";
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    Picture frame = drawRedGreen(program);
    EXPECT_NEAR(left(frame)[0], 76, 2);
    EXPECT_NEAR(left(frame)[2], 76, 2);
    // The autorelease pool has let go: the sprite's reference is the only one.
    EXPECT_EQ(program->getReferenceCount(), 1u);
}

TEST_F(GLProgramTest, MissingOrEmptyFilesGiveNullAndOneLogLine) {
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* named;
    } cases[] = {
        {"no_such.vsh", "grey_test.fsh", "no_such.vsh"},
        {"grey_test.vsh", "no_such.fsh", "no_such.fsh"},
        {"blank.vsh", "grey_test.fsh", "blank.vsh"},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        EXPECT_EQ(GLProgram::createWithFilenames(c.vertex, c.fragment), nullptr) << c.named;
        EXPECT_EQ(logs.lines().size(), 1u) << c.named;
        EXPECT_EQ(logs.count(c.named), 1u) << c.named;
        EXPECT_EQ(logs.count(LogPriority::Error), 1u) << c.named;
    }
}

TEST_F(GLProgramTest, CompileAndLinkErrorsAreLoggedWithTheDriversLog) {
    {
        LogCapture logs;
        EXPECT_EQ(GLProgram::createWithFilenames("grey_test.vsh", "broken_syntax.fsh"), nullptr);
        ASSERT_EQ(logs.count("fragment shader does not compile"), 1u);
        // The info log comes along (Mesa names the line and the error).
        EXPECT_EQ(logs.count("error"), 1u) << logs.lines()[0];
        EXPECT_EQ(logs.count(LogPriority::Error), 1u);
    }
    {
        LogCapture logs;
        EXPECT_EQ(GLProgram::createWithFilenames("colour_only.vsh", "needs_varying.fsh"), nullptr);
        ASSERT_EQ(logs.count("link failed"), 1u);
        EXPECT_EQ(logs.count("v_unfed"), 1u) << logs.lines()[0];
        EXPECT_EQ(logs.count(LogPriority::Error), 1u);
    }
}

TEST_F(GLProgramTest, WithoutABackendFilesAreCheckedAndTheBuildWaitsForFirstUse) {
    GLProgramBackend* backend = GLProgram::getBackend();
    ASSERT_NE(backend, nullptr);
    GLProgram::setBackend(nullptr);  // as with the null renderer, before any context
    LogCapture quiet;
    GLProgram* grey = GLProgram::createWithFilenames("grey_test.vsh", "grey_test.fsh");
    GLProgram* broken = GLProgram::createWithFilenames("grey_test.vsh", "broken_syntax.fsh");
    GLProgram* missing = GLProgram::createWithFilenames("grey_test.vsh", "no_such.fsh");
    if (grey) grey->retain();
    if (broken) broken->retain();
    GLProgram::setBackend(backend);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(broken, nullptr);  // nothing compiles without a backend
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(grey->isBuilt());

    Picture frame = drawRedGreen(grey);
    EXPECT_TRUE(grey->isBuilt());
    EXPECT_NEAR(left(frame)[0], 76, 2);

    // A program that fails at its first use is reported once and the sprite
    // draws with the default program meanwhile.
    quiet.clear();
    frame = drawRedGreen(broken);
    Director::getInstance()->mainLoop(0);
    EXPECT_TRUE(broken->hasFailed());
    EXPECT_EQ(quiet.count("does not compile"), 1u);
    EXPECT_EQ(left(frame)[0], 255);
    EXPECT_EQ(left(frame)[1], 0);
    grey->release();
    broken->release();
}

}  // namespace
}  // namespace ke::test
