// What the runner writes down about a run's end, checked against the world at the moment it
// happened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RunObserver.h"
#include "support/GameRunTest.h"

namespace {

class RunObserverTest : public gametest::GameRunTest {
protected:
    // Frames until a rider dies (or `limit`), the observer watching each.
    void runUntilDeath(int limit = 60 * 30) {
        for (int i = 0; i < limit && !anyDead(); ++i) frame();
    }
    void frame() {
        step(1);
        observer.afterFrame(scene, presses);
    }
    bool anyDead() const {
        for (PlayerSprite* p : world->getPlayers())
            if (p->IsDie()) return true;
        return false;
    }
    RunObserver observer;
    // The session's presses so far: the title's START and the tap-to-start
    // count in it, and a run counts only its own.
    long presses = 7;
};

TEST_F(RunObserverTest, ARunWithoutAJumpEndsWithTheFrontRiderInTheFirstGap) {
    startRun();
    frame();
    runUntilDeath();
    ASSERT_TRUE(rider(1)->IsDie());
    // The world froze at that death: the rails are where they were when it happened.
    const float gap = GameLayer::gapBetween(world->getRails().at(0), world->getRails().at(1));
    const int type = world->getRails().at(0)->getType();
    observer.finishRun(scene->getScore());
    ASSERT_EQ(observer.getRuns().size(), 1u);
    const RunDetail& run = observer.getRuns()[0];
    EXPECT_STREQ(run.cause, "gap");
    EXPECT_EQ(run.rider, 1);
    EXPECT_EQ(run.metre, scene->getScore());
    EXPECT_EQ(run.distance, scene->getScore());
    EXPECT_FLOAT_EQ(run.gap, gap);
    EXPECT_EQ(run.railType, type);
    EXPECT_EQ(run.band, 0);
    EXPECT_EQ(run.presses, 0);
    EXPECT_GT(run.frames, 0);
    const std::string json = RunObserver::toJson(run, 1);
    EXPECT_NE(json.find("\"cause\":\"gap\",\"rider\":1,"), std::string::npos) << json;
}

TEST_F(RunObserverTest, AJumpThatFallsShortIsAFallOverTheGapItLeftFrom) {
    startRun();
    frame();
    // Wait until the front rider is a few points before the end of the start rail, then the
    // shortest hop: it cannot reach the next rail.
    float gap = 0;
    int type = 0;
    for (int i = 0; i < 600; ++i) {
        const RailSprite* first = world->getRails().at(0);
        if (rider(1)->getBoundingBox().getMaxX() > GameLayer::railLowerEnd(first) - 4) {
            gap = GameLayer::gapBetween(first, world->getRails().at(1));
            type = first->getType();
            break;
        }
        frame();
    }
    ASSERT_GT(gap, 0);
    press();
    ++presses;
    frame();
    release();
    frame();
    runUntilDeath();
    ASSERT_TRUE(rider(1)->IsDie());
    observer.finishRun(scene->getScore());
    ASSERT_EQ(observer.getRuns().size(), 1u);
    const RunDetail& run = observer.getRuns()[0];
    EXPECT_STREQ(run.cause, "fall");
    EXPECT_EQ(run.rider, 1);
    EXPECT_FLOAT_EQ(run.gap, gap);
    EXPECT_EQ(run.railType, type);
    EXPECT_EQ(run.presses, 1);
}

TEST(ScoreBand, EdgesAreTheRailTableEdges) {
    struct Case {
        long long metre;
        int band;
    } cases[] = {{0, 0},   {100, 0}, {101, 1}, {200, 1}, {201, 2}, {300, 2},
                 {301, 3}, {400, 3}, {401, 4}, {500, 4}, {501, 5}, {100000, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameLayer::scoreBand(c.metre), c.band) << c.metre;
        // The same band picks the same row of the rail table: the divisors agree with it.
        const int divisor = GameLayer::chooseRail(c.metre, 0, 0).divisor;
        const int expected[GameLayer::kBands] = {30, 30, 30, 25, 25, 20};
        EXPECT_EQ(divisor, expected[c.band]) << c.metre;
    }
}

}  // namespace
