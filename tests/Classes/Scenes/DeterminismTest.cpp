// The game's behaviour pinned: fixed seeds and fixed input play the same world, frame for frame.
// A failure here means the game plays differently. If that was meant (a new rule, a retuned
// table), print the new hashes with KE_PRINT_PINS=1 and write them into the table below in the
// same commit, so the change of behaviour is reviewed as such.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Services/RunProof.h"
#include "Sprites/BGLayer.h"
#include "platform/Random.h"
#include "support/GameRunTest.h"
#include "support/RunPilot.h"

namespace {

enum class Driver { Nothing, Rhythm, Pilot };

struct Pin {
    const char* name;
    uint64_t seed;
    Driver driver;
    // The world's hash after these frames of the run (frame 0: the start tap's frame).
    std::vector<std::pair<int, uint64_t>> hashes;
    long long finalScore;
};

class DeterminismTest : public gametest::GameRunTest, public ::testing::WithParamInterface<Pin> {
protected:
    // The same hash a run proof holds of the world at the run's end.
    uint64_t worldHash() const { return RunProof::worldHash(scene); }
};

TEST_P(DeterminismTest, SameSeedSameInputSameWorld) {
    const Pin& pin = GetParam();
    const bool print = std::getenv("KE_PRINT_PINS") != nullptr;
    // The fixture built the world on its own fixed seed; from the start tap on, every rail
    // recycled and every puff of smoke draws from the pin's seed.
    ke::RandomSource::seed(pin.seed);
    startRun();
    gametest::RunPilot pilot(world);
    const int last = pin.hashes.back().first;
    size_t next = 0;
    std::string printed;
    // Once the result screen has replaced the run, the world is gone: later pins compare the
    // world as it was in the run's last frame on screen.
    uint64_t lastOnScreen = 0;
    long long scoreOnScreen = 0;
    for (int f = 0; f <= last; ++f) {
        const bool onScreen = ke::Director::getInstance()->getRunningScene() == scene;
        if (onScreen) {
            lastOnScreen = worldHash();
            scoreOnScreen = scene->getScore();
        }
        if (next < pin.hashes.size() && pin.hashes[next].first == f) {
            const uint64_t h = lastOnScreen;
            char buf[64];
            std::snprintf(buf, sizeof buf, "{%d, 0x%016llxull}, ", f, static_cast<unsigned long long>(h));
            printed += buf;
            if (!print) {
                EXPECT_EQ(h, pin.hashes[next].second) << pin.name << " at frame " << f;
            }
            ++next;
        }
        switch (pin.driver) {
            case Driver::Nothing:
                break;
            case Driver::Rhythm:
                // A press every 40 frames, held 8: a clumsy player who clears a gap now and then.
                if (f % 40 == 22) press();
                if (f % 40 == 30) release();
                break;
            case Driver::Pilot:
                pilot.applyNext([&] { press(); }, [&] { release(); });
                break;
        }
        step(1);
    }
    if (print) {
        std::printf("%s: %s score %lld\n", pin.name, printed.c_str(), scoreOnScreen);
    } else {
        EXPECT_EQ(scoreOnScreen, pin.finalScore) << pin.name;
    }
    // Run proofs name the build's behaviour by these pins: a new pin here is a new one there,
    // so that proofs of the old behaviour are refused as another build's.
    bool named = false;
    for (const BehaviourPin& known : kBehaviourPins) {
        if (known.seed != pin.seed) continue;
        named = true;
        EXPECT_EQ(known.finalHash, pin.hashes.back().second) << pin.name << ": update kBehaviourPins too";
        EXPECT_EQ(known.finalScore, pin.finalScore) << pin.name << ": update kBehaviourPins too";
    }
    EXPECT_TRUE(named) << pin.name << " is not among kBehaviourPins";
}

INSTANTIATE_TEST_SUITE_P(Pins, DeterminismTest,
                         ::testing::Values(Pin{"NoInput",
                                               11,
                                               Driver::Nothing,
                                               {{0, 0x295f520ab9b7648full},
                                                {30, 0x43279cadc02e8063ull},
                                                {120, 0x136d9eb13ed0dc92ull},
                                                {240, 0x11cc28f86cf2d1f7ull}},
                                               5},
                                           Pin{"Rhythm",
                                               22,
                                               Driver::Rhythm,
                                               {{0, 0x295f520ab9b7648full},
                                                {30, 0x03706a3526119ab6ull},
                                                {60, 0x1d4803a4a25180edull},
                                                {120, 0x8f89c0a37efd11b4ull},
                                                {240, 0xc26685335a68b7fcull}},
                                               10},
                                           Pin{"Pilot",
                                               33,
                                               Driver::Pilot,
                                               {{0, 0x295f520ab9b7648full},
                                                {300, 0x64478aa39cd32a5full},
                                                {1200, 0xcdc66b94b5dd7c36ull},
                                                {3000, 0xccc9c41345a00522ull},
                                                {6000, 0xd3552678a95f8ea9ull},
                                                {9000, 0x7ee84a74ec66d9a1ull}},
                                               1559}),
                         [](const ::testing::TestParamInfo<Pin>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The autoplayer's strength pinned the same way: the balance report and the tests that lean
// on long autoplayed runs measure the game through it, so a weaker (or stronger) player must
// be a deliberate, reviewed edit of these scores.
// kettle's summary line for these options, in a fresh writable folder.
std::string kettleSummary(const std::string& options) {
    char dir[] = "/tmp/ke_pin_XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") +
                                KE_KETTLE_EXE + "' " + options + " --writable-dir " + dir + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    return out;
}

// The text between `"key":` and the next ']' or ',' of a summary (the whole summary when absent).
std::string summaryField(const std::string& summary, const std::string& key) {
    const std::string head = "\"" + key + "\":";
    const size_t at = summary.find(head);
    if (at == std::string::npos) return summary;
    size_t start = at + head.size();
    if (summary[start] == '[') return summary.substr(start + 1, summary.find(']', start) - start - 1);
    return summary.substr(start, summary.find_first_of(",}", start) - start);
}

std::string autoplayedScores(const char* skill) {
    return summaryField(
        kettleSummary(std::string("--headless --autoplay --runs 15 --seed 1 --skill ") + skill), "scores");
}

TEST(AutoPlayerStrength, FixedSeedScoresPerSkill) {
    // Medians 105 m (regular) and 768 m (expert).
    EXPECT_EQ(autoplayedScores("regular"), "675,88,688,120,104,139,89,37,105,144,87,267,89,286,20");
    EXPECT_EQ(autoplayedScores("expert"), "1863,85,914,289,185,2204,134,768,1034,511,6114,1009,323,1427,290");
}

// Touches recorded on x86-64 replay to the runs they were recorded with on every build and
// processor (the ARM builds run this too): a timeline from a phone and a bug report from the
// desktop describe the same game. The sixth run is long enough to part ways at the first
// differently rounded step (a build that fuses multiply-adds ends it at 1557 m).
TEST(RecordedTimeline, ReplaysToTheRunsItWasRecordedWith) {
    const std::string summary = kettleSummary(std::string("--headless --seed 1 --taps '") + KE_SOURCE_DIR +
                                              "/tests/data/timelines/x86_64_expert_seed1.txt'");
    EXPECT_EQ(summaryField(summary, "scores"), "1863,85,914,289,185,2204");
    EXPECT_EQ(summaryField(summary, "frames"), "34077");
    EXPECT_EQ(summaryField(summary, "presses"), "473");
}

}  // namespace
