// The best list against a power cut (or a kill) at every file call of its
// insertion: after the reboot the file and its backup each hold the whole old
// list or the whole new one, never a score lost and another shown twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scenes/GameScene.h"
#include "Services/PrivateUserDefault.h"
#include "storage/UserDefault.h"
#include "support/GameView.h"
#include "support/PowerCutFiles.h"
#include "support/TestSupport.h"

namespace {

using ke::UserDefault;
using ke::test::LogCapture;
using ke::test::PowerCutFiles;
using List = std::vector<long long>;

constexpr const char* kPath = "/UserDefault.kvs";

class BestListPowerCutTest : public ke::test::EngineTest {
protected:
    BestListPowerCutTest() : EngineTest(gametest::gameView()) {}
    void SetUp() override {
        EngineTest::SetUp();
        files.reset(new PowerCutFiles());
        UserDefault::setStoragePath(kPath);
    }
    void TearDown() override {
        {
            LogCapture quiet;
            UserDefault::destroyInstance();
        }
        files.reset();
        EngineTest::TearDown();
    }
    // The normal list as a file holds it; empty when the file does not parse.
    static List listIn(const std::vector<uint8_t>& bytes) {
        UserDefault::Map values;
        std::string why;
        if (!UserDefault::parse(bytes, values, why)) return {};
        List out;
        for (int rank = 1; rank <= 3; ++rank) {
            auto it = values.find(PrivateUserDefault::getKeyName("BestScore_Point_%d", rank));
            out.push_back(it == values.end() ? 0 : it->second.i);
        }
        return out;
    }
    std::unique_ptr<PowerCutFiles> files;
};

TEST_F(BestListPowerCutTest, EveryCutDuringAnInsertionLeavesTheOldOrTheNewList) {
    const List before{500, 300, 100};
    struct Case {
        long long score;
        List after;
    } cases[] = {{600, {600, 500, 300}}, {400, {500, 400, 300}}, {200, {500, 300, 200}}};

    // The old list on disk, in the file and in its backup.
    // Two writes, so that the backup holds the list too (the writer
    // coalesces changes that queue up).
    for (int rank = 1; rank <= 3; ++rank) GameScene::setBestPoint(GameMode::Normal, rank, before[rank - 1]);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    PrivateUserDefault::setPlayCount(1);
    UserDefault::destroyInstance();
    const PowerCutFiles::Disk start = files->disksAfterCut().front();
    ASSERT_EQ(listIn(files->contents(kPath)), before);
    ASSERT_EQ(listIn(files->contents(std::string(kPath) + ".bak")), before);

    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        const bool finished = files->cutAtEveryStep(
            start, [&] { GameScene::insertBestPoint(GameMode::Normal, c.score); },
            [&](size_t cut) {
                SCOPED_TRACE("cut before call " + std::to_string(cut));
                const List main = listIn(files->contents(kPath));
                const List backup = listIn(files->contents(std::string(kPath) + ".bak"));
                EXPECT_TRUE(main == before || main == c.after) << main.size();
                EXPECT_TRUE(backup == before || backup == c.after) << backup.size();
                // And the game, reopening, reads that list without a word.
                LogCapture log;
                const List seen{GameScene::getBestPoint(GameMode::Normal, 1),
                                GameScene::getBestPoint(GameMode::Normal, 2),
                                GameScene::getBestPoint(GameMode::Normal, 3)};
                EXPECT_EQ(seen, main);
                EXPECT_TRUE(log.lines().empty());
                UserDefault::destroyInstance();
            });
        ASSERT_TRUE(finished) << "the insertion never completes";
        EXPECT_EQ(listIn(files->contents(kPath)), c.after);
    }
}

}  // namespace
