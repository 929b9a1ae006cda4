// The object catalogue (ObjectManager, XMLAnimationParser), the frame-animation builders
// (AnimateCreator) and catalogue sprites (GameObjectSprite).
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Sprites/GameObjectSprite.h"
#include "Sprites/ObjectManager.h"
#include "Utils/AnimateCreator.h"
#include "Utils/XMLAnimationParser.h"
#include "actions/ActionInterval.h"
#include "actions/Animation.h"
#include "assets/FileUtils.h"
#include "support/GameSheetsTest.h"

namespace {

using gametest::GameSheetsTest;

// ObjectManager is one shared object that outlives a test, and a name it already knows is not read
// from file again. A test that supplies its own catalogue therefore has to ask for object names no
// other test has loaded, such as kit1 or ghost, or its file would be left unread.
class ObjectCatalogueTest : public GameSheetsTest {
protected:
    // Puts a catalogue with this text first on the search paths.
    void useCatalogue(const std::string& dirName, const std::string& xml) {
        const std::string dir = tempDir() + dirName + "/";
        ke::FileUtils::getInstance()->createDirectory(dir);
        // The temporary stream is destroyed at the end of the statement, which closes and flushes
        // the file before its directory joins the search paths.
        std::ofstream(dir + "Object.xml") << xml;
        ke::FileUtils::getInstance()->addSearchPath(dir, true);
    }

    // Frames compared by their place in the sheet: the catalogue keeps frames made under an
    // earlier test's cache, which are equal in all but address.
    static std::vector<ke::Rect> framesOf(ke::Animation* animation) {
        std::vector<ke::Rect> out;
        // A null animation gives an empty list, so a missing animation shows up as a failed
        // comparison with the expected frames instead of a crash.
        if (animation) {
            for (ke::SpriteFrame* f : animation->getFrames()) out.push_back(f->getRectInPixels());
        }
        return out;
    }
    static std::vector<ke::Rect> rectsOf(const std::vector<std::string>& names) {
        std::vector<ke::Rect> out;
        for (const std::string& n : names) {
            ke::SpriteFrame* f = frame(n);
            // An unknown name leaves an empty rectangle in its place, so the list keeps its length
            // and a mistyped expectation cannot quietly shorten it to match.
            out.push_back(f ? f->getRectInPixels() : ke::Rect());
        }
        return out;
    }
};

TEST_F(ObjectCatalogueTest, RidersComeFromTheShippedCatalogue) {
    ObjectManager* catalogue = ObjectManager::sharedManager();
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "player" + std::to_string(i);
        ASSERT_TRUE(catalogue->loadObject(name.c_str()));
        const char* frameName = catalogue->spriteFrameNameForObject(name.c_str());
        ASSERT_NE(frameName, nullptr) << name;
        EXPECT_NE(frame(frameName), nullptr) << frameName;
        // The frame name must contain the rider's own number, which catches a catalogue that gives
        // one rider another's picture.
        EXPECT_NE(std::string(frameName).find(std::to_string(i)), std::string::npos) << frameName;
        for (const char* animation : {"run", "jump"}) {
            ke::Animation* a = catalogue->animationByName(animation, name.c_str());
            ASSERT_NE(a, nullptr) << name << "-" << animation;
            EXPECT_GT(a->getFrames().size(), 0u);
            // One loop without restoring the original frame means that the sprite is left on the
            // animation's last picture.
            EXPECT_EQ(a->getLoops(), 1u);
            EXPECT_FALSE(a->getRestoreOriginalFrame());
            // The same shared object on every request.
            EXPECT_EQ(a, catalogue->animationByName(animation, name.c_str()));
        }
    }
    // Animation first, object second.
    EXPECT_EQ(catalogue->animationByName("player1", "run"), nullptr);
    EXPECT_EQ(catalogue->spriteFrameNameForObject("no-such-object"), nullptr);
    EXPECT_EQ(catalogue->animationByName("run", "no-such-object"), nullptr);
}

TEST_F(ObjectCatalogueTest, NumberedFamiliesAndLiteralNames) {
    // In a family the object's number goes into each %d of its entry: kit2 rests on
    // main_effect_2.png and spins through main_effect_2.png and main_effect_8.png, the second name
    // being literal and so the same for all three. The other entries cover numbers that do not
    // make a family, an object with no number, and a name with a conversion that is not for
    // integers.
    useCatalogue("families", R"(<?xml version="1.0"?>
<anything>
  <object name="kit%d" number="3">
    <sprite frame="main_effect_%d.png"/>
    <animation name="spin" delay="0.05">
      <frame name="main_effect_%d.png"/>
      <frame name="main_effect_8.png"/>
    </animation>
    <animation name=""><frame name="main_effect_1.png"/></animation>
    <later name="late" delay="0.2"><frame name="main_effect_%d.png"/></later>
  </object>
  <object name="one%d" number="1"><sprite frame="main_effect_%d.png"/></object>
  <thing name="zero%d" number="0"><sprite frame="main_effect_%d.png"/></thing>
  <object name="negative%d" number="-4"><sprite frame="main_effect_%d.png"/></object>
  <object name="word%d" number="many"><sprite frame="main_effect_%d.png"/></object>
  <object name="plain"><sprite frame="main_effect_2.png"/>
    <animation name="blink" delay="0.1"><frame name="main_effect_1.png"/><frame name="main_effect_2.png"/></animation>
  </object>
  <object name="odd%s%d" number="2"><sprite frame="main_effect_%d.png"/></object>
</anything>)");
    ObjectManager* catalogue = ObjectManager::sharedManager();
    ASSERT_TRUE(catalogue->loadObject("kit1"));

    for (int i = 1; i <= 3; ++i) {
        const std::string name = "kit" + std::to_string(i);
        EXPECT_STREQ(catalogue->spriteFrameNameForObject(name.c_str()),
                     ("main_effect_" + std::to_string(i) + ".png").c_str());
        ke::Animation* spin = catalogue->animationByName("spin", name.c_str());
        ASSERT_NE(spin, nullptr);
        EXPECT_FLOAT_EQ(spin->getDelayPerUnit(), 0.05f);
        EXPECT_EQ(framesOf(spin),
                  rectsOf({"main_effect_" + std::to_string(i) + ".png", "main_effect_8.png"}));
        // Every sibling after the first "animation" is an animation, whatever its name.
        ke::Animation* late = catalogue->animationByName("late", name.c_str());
        ASSERT_NE(late, nullptr);
        EXPECT_FLOAT_EQ(late->getDelayPerUnit(), 0.2f);
        // The empty-named animation is skipped.
        EXPECT_EQ(catalogue->animationByName("", name.c_str()), nullptr);
    }
    // Numbering runs from 1 to the given number inclusive, so a family of 3 ends at kit3.
    EXPECT_EQ(catalogue->spriteFrameNameForObject("kit4"), nullptr);

    // number 1, 0, negative or not a number: one object, names used exactly as written.
    for (const char* literal : {"one%d", "zero%d", "negative%d", "word%d"}) {
        EXPECT_STREQ(catalogue->spriteFrameNameForObject(literal), "main_effect_%d.png") << literal;
        // Cutting the last two characters drops the %d, so "one%d" becomes "one1", the name the
        // object would have had if it had been numbered.
        EXPECT_EQ(catalogue->spriteFrameNameForObject(
                      (std::string(literal, std::strlen(literal) - 2) + "1").c_str()),
                  nullptr)
            << literal;
    }
    EXPECT_STREQ(catalogue->spriteFrameNameForObject("plain"), "main_effect_2.png");
    EXPECT_EQ(framesOf(catalogue->animationByName("blink", "plain")),
              rectsOf({"main_effect_1.png", "main_effect_2.png"}));
    // A name with a non-integer conversion keeps it literally instead of reading a missing
    // argument.
    EXPECT_STREQ(catalogue->spriteFrameNameForObject("odd%s2"), "main_effect_2.png");
}

// What no real catalogue comes near leaves that object (or animation) out with one log line
// naming the file, and the rest of the file is read.
TEST_F(ObjectCatalogueTest, EntriesBeyondAnyRealCatalogueAreLeftOut) {
    useCatalogue("outsized", R"(<?xml version="1.0"?>
<objects>
  <object name="horde%d" number="300000000"><sprite frame="main_effect_%d.png"/></object>
  <object name="wide%d" number="5"><sprite frame="main_effect_%d.png"/>
    <animation name="spin" delay="0.1"><frame name="main_effect_%999999999d.png"/></animation>
  </object>
  <object name="slow"><sprite frame="main_effect_1.png"/>
    <animation name="never" delay="inf"><frame name="main_effect_1.png"/></animation>
    <animation name="nan" delay="nan"><frame name="main_effect_1.png"/></animation>
    <animation name="blink" delay="0.1"><frame name="main_effect_1.png"/></animation>
  </object>
  <object name="last%d" number="1000"><sprite frame="main_effect_%d.png"/></object>
</objects>)");
    const std::string path = tempDir() + "outsized/Object.xml";
    ke::test::LogCapture log;
    ObjectManager* catalogue = ObjectManager::sharedManager();
    ASSERT_TRUE(catalogue->loadObject("slow"));
    EXPECT_EQ(log.count(path + " line 3: object 'horde%d' has number 300000000"), 1u);
    EXPECT_EQ(log.count(path + " line 4: object 'wide%d': name \"main_effect_%999999999d.png\""), 1u);
    EXPECT_EQ(log.count("animation 'never' has delay \"inf\""), 1u);
    EXPECT_EQ(log.count("animation 'nan' has delay \"nan\""), 1u);
    EXPECT_EQ(log.lines().size(), 4u);
    // The rest of the file is read, but what was left out is missing from the screens: each line
    // is an error, which --strict counts.
    EXPECT_EQ(log.count(ke::LogPriority::Error), 4u);

    EXPECT_EQ(catalogue->animationByName("never", "slow"), nullptr);
    EXPECT_EQ(catalogue->animationByName("nan", "slow"), nullptr);
    EXPECT_NE(catalogue->animationByName("blink", "slow"), nullptr);
    EXPECT_STREQ(catalogue->spriteFrameNameForObject("last1000"), "main_effect_1000.png");
    // (Unknown names read the file again, as always.)
    EXPECT_EQ(catalogue->spriteFrameNameForObject("horde1"), nullptr);
    EXPECT_EQ(catalogue->spriteFrameNameForObject("wide1"), nullptr);
}

TEST(AnimateCreatorDelay, OnlyFiniteDelaysUpToAnHourMakeAnAnimation) {
    ke::test::LogCapture log;
    // The four values are both kinds of non-finite number, one just below the lower limit and one
    // a second above the upper limit of 3600.
    for (float delay :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -0.1f, 3601.0f}) {
        EXPECT_EQ(AnimateCreator::createAnimation("main_effect_%d.png", 1, 2, delay), nullptr) << delay;
        EXPECT_EQ(AnimateCreator::createAnimate(std::vector<std::string>{"main_effect_1.png"}, delay),
                  nullptr);
    }
    // Four delays, each refused once by createAnimation and once by createAnimate, make eight
    // messages.
    EXPECT_EQ(log.count("frame delay"), 8u);
    // Every line is an error: the refusals and the frames this test never loaded.
    EXPECT_EQ(log.count(ke::LogPriority::Error), log.lines().size());
    // Both limits are themselves allowed. The empty list of names keeps frame lookup out of the
    // check, and it also shows that having no frames is not a reason for returning null.
    EXPECT_NE(AnimateCreator::createAnimation(std::vector<std::string>{}, 3600.0f), nullptr);
    EXPECT_NE(AnimateCreator::createAnimation(std::vector<std::string>{}, 0.0f), nullptr);
}

TEST_F(ObjectCatalogueTest, UnreadableCatalogueRegistersNothing) {
    ke::test::LogCapture log;
    useCatalogue("empty", "");
    ObjectManager* catalogue = ObjectManager::sharedManager();
    EXPECT_FALSE(catalogue->loadObject("ghost"));
    EXPECT_EQ(catalogue->spriteFrameNameForObject("ghost"), nullptr);
    EXPECT_EQ(catalogue->animationByName("run", "ghost"), nullptr);
    // At least one is asked for, not exactly one, because each of the lookups above may read the
    // file again for a name it does not know.
    EXPECT_GE(log.count("Empty file: " + tempDir() + "empty/Object.xml"), 1u);

    // The new directory goes in front of the previous one, so this text is read in place of the
    // empty file. The object's opening tag is well formed and comes before the error, yet ghost
    // must not be registered from the part that could be read.
    useCatalogue("broken", "<objects><object name=\"ghost\"><sprite frame=\"x\"></objects>");
    log.clear();
    EXPECT_FALSE(catalogue->loadObject("ghost"));
    EXPECT_GE(log.count("Cannot parse file: " + tempDir() + "broken/Object.xml"), 1u);
    EXPECT_EQ(catalogue->spriteFrameNameForObject("ghost"), nullptr);
}

// A catalogue missing, cut, of garbage or with an object the reader refuses
// is an error line, said once however often the game asks (the title asks
// for the riders forty times), and names the file.
TEST_F(ObjectCatalogueTest, CatalogueFaultsAreErrorsSaidOnce) {
    std::ifstream in(std::string(KE_RESOURCE_DIR) + "/data/Object.xml");
    const std::string shipped((std::istreambuf_iterator<char>(in)), {});
    const struct {
        const char* dir;
        std::string xml;
        bool written;
        const char* logged;
    } cases[] = {
        {"missing", "", false, "Empty file: "},
        {"cut", shipped.substr(0, shipped.size() / 2), true, "Cannot parse file: "},
        {"garbage", "\x89PNG\x01\x02 not xml at all <<", true, "Cannot parse file: "},
        {"nameless", "<o><object><sprite frame=\"main_effect_1.png\"/></object></o>", true,
         "an object without a name; left out"},
        {"no-sprite", "<o><object name=\"ghost\"><animation name=\"a\" delay=\"0.1\"/></object></o>", true,
         "object 'ghost' has no sprite frame; object left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        ke::FileUtils::getInstance()->setSearchPaths({tempDir() + c.dir});
        if (c.written) useCatalogue(c.dir, c.xml);
        ke::test::LogCapture log;
        ObjectManager* catalogue = ObjectManager::sharedManager();
        for (int i = 0; i < 40; ++i) catalogue->spriteFrameNameForObject("ghost");
        EXPECT_EQ(catalogue->spriteFrameNameForObject("ghost"), nullptr);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(ke::LogPriority::Error), 1u);
        EXPECT_EQ(log.count(c.logged), 1u);
        EXPECT_EQ(log.count(c.written ? tempDir() + c.dir + "/Object.xml" : "Object.xml"), 1u);
    }
}

TEST_F(ObjectCatalogueTest, KnownObjectsAreNotReadAgain) {
    ObjectManager* catalogue = ObjectManager::sharedManager();
    ASSERT_TRUE(catalogue->loadObject("player1"));
    // The pointer is kept so that the later check can tell the same animation object from an equal
    // one built anew.
    ke::Animation* run = catalogue->animationByName("run", "player1");
    // A broken file first on the path is never read for a known name.
    useCatalogue("broken-later", "<objects");
    EXPECT_TRUE(catalogue->loadObject("player1"));
    EXPECT_EQ(catalogue->animationByName("run", "player1"), run);
    // An unknown name reads the (now broken) file again.
    EXPECT_FALSE(catalogue->loadObject("player-unknown"));
}

TEST(XMLAnimationParserFormat, FillsOnlyIntegerConversions) {
    struct Case {
        const char* pattern;
        int i;
        const char* expected;
    };
    // The same number fills each integer conversion in a pattern. "%i-%-3d|" with 4 gives "4-4
    // |", the second 4 being left-aligned in three columns. Other conversions and a lone percent
    // sign at the end are copied as they stand, while a doubled one becomes a single sign. In
    // "%-0000033d" the zeros do not hide the width, which is 33 and so one too many.
    const Case cases[] = {
        {"player%d", 3, "player3"},
        {"main_player%d_run_%d.png", 2, "main_player2_run_2.png"},
        {"p%02d", 7, "p07"},
        {"100%%", 1, "100%"},
        {"%s%d", 2, "%s2"},
        {"plain", 5, "plain"},
        {"%i-%-3d|", 4, "4-4  |"},
        {"trailing%", 1, "trailing%"},
        // Widths up to 32 are filled; wider ones are copied, not formatted to a billion spaces.
        {"n%032d", 5, "n00000000000000000000000000000005"},
        {"n%999999999d.png", 5, "n%999999999d.png"},
        {"n%-0000033d", 5, "n%-0000033d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLAnimationParser::formatName(c.pattern, c.i), c.expected) << c.pattern;
}

TEST_F(ObjectCatalogueTest, AnimateCreatorCountsBothWays) {
    struct Case {
        int first, last;
        std::vector<int> frames;
    };
    // The direction follows from the order of the two ends, and both ends are included: 3 to 1
    // gives three frames counting down, and 5 to 5 gives a single frame.
    const Case cases[] = {{1, 3, {1, 2, 3}}, {3, 1, {3, 2, 1}}, {5, 5, {5}}};
    for (const Case& c : cases) {
        ke::Animation* a = AnimateCreator::createAnimation("main_effect_%d.png", c.first, c.last, 0.1f);
        ASSERT_NE(a, nullptr);
        std::vector<std::string> expected;
        for (int n : c.frames) expected.push_back("main_effect_" + std::to_string(n) + ".png");
        EXPECT_EQ(framesOf(a), rectsOf(expected)) << c.first << ".." << c.last;
        EXPECT_FLOAT_EQ(a->getDelayPerUnit(), 0.1f);
        EXPECT_EQ(a->getLoops(), 1u);
        EXPECT_FALSE(a->getRestoreOriginalFrame());
    }

    // One unknown name and one repeat, so four names should yield three frames.
    const std::vector<std::string> names = {"main_effect_4.png", "main_effect_2.png", "not_a_frame.png",
                                            "main_effect_4.png"};
    ke::Animation* listed = AnimateCreator::createAnimation(names, 0.25f);
    ASSERT_NE(listed, nullptr);
    // Unknown names are left out; order and repeats are kept.
    EXPECT_EQ(framesOf(listed), rectsOf({"main_effect_4.png", "main_effect_2.png", "main_effect_4.png"}));

    ke::Animate* animate = AnimateCreator::createAnimate("main_effect_%d.png", 2, 1, 0.1f);
    ASSERT_NE(animate, nullptr);
    EXPECT_EQ(framesOf(animate->getAnimation()), rectsOf({"main_effect_2.png", "main_effect_1.png"}));
    // Two frames of 0.1 seconds each.
    EXPECT_NEAR(animate->getDuration(), 0.2f, 1e-6);
    EXPECT_NE(AnimateCreator::createAnimate(names, 0.1f), nullptr);
}

TEST_F(ObjectCatalogueTest, AnimationEndsOnItsLastFrame) {
    stage();
    ke::Sprite* sprite = ke::Sprite::createWithSpriteFrameName("main_effect_1.png");
    ASSERT_NE(sprite, nullptr);
    stage()->addChild(sprite);
    sprite->runAction(AnimateCreator::createAnimate("main_effect_%d.png", 3, 5, 0.1f));
    // Three frames of 0.1 seconds last 18 steps. After 3 steps the first picture is still showing,
    // and the 30 that follow go well past the end, so the last picture must have stayed by itself
    // with no action left to hold it.
    step(3);
    EXPECT_TRUE(shows(sprite, "main_effect_3.png"));
    step(30);
    EXPECT_TRUE(shows(sprite, "main_effect_5.png"));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(ObjectCatalogueTest, CatalogueSpriteShowsItsRestingFrame) {
    GameObjectSprite* sprite = GameObjectSprite::create("player2");
    ASSERT_NE(sprite, nullptr);
    const char* frameName = ObjectManager::sharedManager()->spriteFrameNameForObject("player2");
    ASSERT_NE(frameName, nullptr);
    EXPECT_TRUE(shows(sprite, frameName));
    // The sprite takes its size from the frame, so layout can rely on it without setting a size.
    EXPECT_EQ(sprite->getContentSize(), frameSize(frameName));

    // An object the catalogue lacks gives an empty sprite, not a failure.
    GameObjectSprite* empty = GameObjectSprite::create("no-such-object");
    // Callers get a usable sprite of zero size here, so a null check does not tell them that the
    // object is unknown.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), ke::Size());
}

}  // namespace
