// A balance study's tuning file: what it may say, what it refuses, and that what it says reaches
// the world, the jump and the landing rules while the defaults stay the game's own numbers.
#include "Utils/Tuning.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Sprites/RiderMotion.h"
#include "base/ProcessReset.h"
#include "support/GameRunTest.h"

namespace {

// Field by field: the struct has padding (after scrollSpeed), whose bytes no copy promises.
bool same(const Tuning& a, const Tuning& b) {
    return a.scrollSpeed == b.scrollSpeed && !std::memcmp(a.bandTops, b.bandTops, sizeof a.bandTops) &&
           !std::memcmp(a.gapChoices, b.gapChoices, sizeof a.gapChoices) &&
           !std::memcmp(a.gapDivisors, b.gapDivisors, sizeof a.gapDivisors) &&
           a.jumpHeightShare == b.jumpHeightShare && a.riseRate == b.riseRate &&
           a.relayDelay == b.relayDelay && a.landBelow == b.landBelow && a.landAbove == b.landAbove &&
           a.landLeftSlack == b.landLeftSlack;
}

// Every key, written out with the game's own values.
const char* const kDefaultsFile =
    "# the game's own numbers\n"
    "scroll_speed 312\n"
    "band_tops 100 200 300 400 500\n"
    "gaps.0 30 20\r\n"
    "gaps.1 30 20\n"
    "gaps.2 30 20 15   # three choices: the word mod 3\n"
    "gaps.3 25 15\n"
    "gaps.4 25 15\n"
    "gaps.5 20 15\n"
    "\n"
    "jump_height 0.25\n"
    "rise_rate 180\n"
    "relay_delay 0.15\n"
    "land_below 40\n"
    "land_above 20\n"
    "\tland_left_slack   20\n";

TEST(TuningTest, AFileOfTheDefaultsIsTheDefaultsAndAnEmptyOneToo) {
    Tuning t;
    t.scrollSpeed = 1;
    std::string error;
    ASSERT_TRUE(Tuning::parse(kDefaultsFile, t, error)) << error;
    EXPECT_TRUE(same(t, Tuning()));
    ASSERT_TRUE(Tuning::parse("", t, error));
    EXPECT_TRUE(same(t, Tuning()));

    ASSERT_TRUE(Tuning::parse("scroll_speed 249.6\ngaps.3 40\nband_tops 50 60 70 80 90000\n", t, error)) << error;
    EXPECT_FLOAT_EQ(t.scrollSpeed, 249.6f);
    EXPECT_EQ(t.gapChoices[3], 1);
    EXPECT_EQ(t.gapDivisors[3][0], 40);
    EXPECT_EQ(t.bandTops[4], 90000);
    EXPECT_FLOAT_EQ(t.riseRate, 180.0f);  // what the file does not say keeps the default
}

TEST(TuningTest, RefusesAnythingButPlainKnownValuesNamingTheLine) {
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"speed 300\n", "line 1: unknown key 'speed'"},
        {"\n\nscroll_speed 300\nscroll_speed 300\n", "line 4: scroll_speed is given twice"},
        {"scroll_speed\n", "scroll_speed wants one value"},
        {"scroll_speed 300 301\n", "scroll_speed wants one value"},
        {"scroll_speed 49\n", "from 50 to 2000"},
        {"scroll_speed 2000.5\n", "from 50 to 2000"},
        {"scroll_speed +300\n", "scroll_speed wants"},
        {"scroll_speed -300\n", "scroll_speed wants"},
        {"scroll_speed 3e2\n", "scroll_speed wants"},
        {"scroll_speed nan\n", "scroll_speed wants"},
        {"scroll_speed inf\n", "scroll_speed wants"},
        {"scroll_speed .5\n", "scroll_speed wants"},
        {"scroll_speed 5.\n", "scroll_speed wants"},
        {"scroll_speed 300,5\n", "scroll_speed wants"},
        {"jump_height 0\n", "from 0.01 to 1"},
        {"land_below 1001\n", "from 0 to 1000"},
        {"band_tops 100 200 300 400\n", "band_tops wants 5 values"},
        {"band_tops 100 200 200 400 500\n", "must rise"},
        {"band_tops 0 200 300 400 500\n", "band_tops wants a whole number"},
        {"band_tops 100 200.5 300 400 500\n", "band_tops wants a whole number"},
        {"gaps.6 30\n", "unknown key 'gaps.6'"},
        {"gaps. 30\n", "unknown key"},
        {"gaps.0\n", "gaps.0 wants 1 to 3 gap divisors"},
        {"gaps.0 30 20 15 10\n", "gaps.0 wants 1 to 3 gap divisors"},
        {"gaps.0 0\n", "from 1 to 1000"},
        {"gaps.0 30\ngaps.0 20\n", "line 2: gaps.0 is given twice"},
        {std::string("scroll_speed 300\n\0\n", 19), "NUL"},
        {std::string(Tuning::kMaxFileBytes + 1, '#'), "longer than"},
    };
    for (const Case& c : cases) {
        Tuning t;
        t.scrollSpeed = 77;
        std::string error;
        EXPECT_FALSE(Tuning::parse(c.text, t, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        EXPECT_FLOAT_EQ(t.scrollSpeed, 77.0f) << "a refused file changes nothing: " << c.text;
    }
}

TEST(TuningTest, TheRulesReadTheValuesInForceUntilAReset) {
    Tuning t;
    std::string error;
    ASSERT_TRUE(Tuning::parse("gaps.0 17\ngaps.2 11 12 13\nband_tops 10 20 30 40 50\n"
                              "jump_height 0.5\nrise_rate 90\nrelay_delay 0.5\n"
                              "land_below 5\nland_above 6\nland_left_slack 7\n",
                              t, error))
        << error;
    Tuning::use(t);
    EXPECT_EQ(GameLayer::scoreBand(10), 0);
    EXPECT_EQ(GameLayer::scoreBand(11), 1);
    EXPECT_EQ(GameLayer::scoreBand(51), 5);
    EXPECT_EQ(GameLayer::chooseRail(5, 0, 1).divisor, 17);  // one choice: the word is not used
    EXPECT_EQ(GameLayer::chooseRail(25, 0, 5).divisor, 13);  // three: 5 mod 3
    EXPECT_FLOAT_EQ(RiderMotion::jumpHeight(480), 240);
    EXPECT_FLOAT_EQ(RiderMotion::jumpTime(90), 1);
    EXPECT_EQ(RiderMotion::relayFrames(1.0f / 60), 30);
    EXPECT_TRUE(RiderMotion::inLandingWindow(95, 100));
    EXPECT_FALSE(RiderMotion::inLandingWindow(94, 100));
    EXPECT_FALSE(RiderMotion::inLandingWindow(106.5f, 100));
    EXPECT_TRUE(RiderMotion::overRail(3, 50, 10, 60));
    EXPECT_FALSE(RiderMotion::overRail(2.5f, 50, 10, 60));

    ke::resetProcessState();
    EXPECT_TRUE(same(Tuning::current(), Tuning()));
    EXPECT_EQ(GameLayer::chooseRail(5, 0, 1).divisor, 20);
    EXPECT_FLOAT_EQ(RiderMotion::jumpHeight(480), 120);
}

class TunedWorldTest : public gametest::GameRunTest {};

// The world made while a tuning is in force scrolls at its speed and spaces its first rails by
// its visible width rule; the one made after a reset is the game's again.
TEST_F(TunedWorldTest, AWorldMadeUnderATuningScrollsAtItsSpeed) {
    Tuning t;
    t.scrollSpeed = 250;
    Tuning::use(t);
    GameLayer* tuned = GameLayer::create();
    ASSERT_NE(tuned, nullptr);
    EXPECT_FLOAT_EQ(tuned->getSpeed(), 250.0f);
    Tuning::use(Tuning());
    GameLayer* plain = GameLayer::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->getSpeed(), 312.0f);
}

}  // namespace
