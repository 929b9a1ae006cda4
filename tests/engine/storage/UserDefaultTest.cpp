#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "assets/FileUtils.h"
#include "storage/UserDefault.h"
#include "support/PowerCutFiles.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FileUtils::getInstance()->getDataFromFile(path, out);
    return out;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

size_t countFilesContaining(const std::string& folder, const std::string& text) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename().string().find(text) != std::string::npos;
    return n;
}

// A store file with a good envelope around `payload` (the entries), so the
// checks behind the checksum are the ones that answer.
std::vector<uint8_t> envelope(uint32_t count, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes = {'K', 'R', 'G', 'K', 'V', 'S', '0', '1'};
    auto put32 = [&bytes](uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
    };
    put32(count);
    put32(uint32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    put32(crc ^ 0xFFFFFFFFu);
    return bytes;
}

// One int entry as the file lays it out.
std::vector<uint8_t> intEntry(const std::string& key, int32_t value) {
    std::vector<uint8_t> out = {uint8_t(UserDefault::Type::Int)};
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(key.size()) >> (8 * k)));
    out.insert(out.end(), key.begin(), key.end());
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(value) >> (8 * k)));
    return out;
}

class UserDefaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        path = tempDir() + "store/UserDefault.kvs";
        UserDefault::setStoragePath(path);
    }
    // Drops the instance (flushing it) and opens the file afresh.
    UserDefault* reopen() {
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }
    // Two generations on disk: the backup holds generation 1, the file 2.
    void writeTwoGenerations() {
        UserDefault* store = UserDefault::getInstance();
        store->setIntegerForKey("generation", 1);
        store->setStringForKey("name", "first");
        ASSERT_TRUE(store->flush());
        store->setIntegerForKey("generation", 2);
        store->setStringForKey("name", "second");
        ASSERT_TRUE(store->flush());
        UserDefault::destroyInstance();
        ASSERT_TRUE(fs::exists(path + ".bak"));
    }
    std::string path;
};

TEST_F(UserDefaultTest, ValuesOfEveryTypeSurviveAReopen) {
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getFilePath(), path);
    const std::string binary("with\0nul and \xe6\x97\xa5\xe6\x9c\xac", 18);
    store->setBoolForKey("bool", true);
    store->setIntegerForKey("int", -2147483647 - 1);
    store->setFloatForKey("float", 0.1f);
    store->setDoubleForKey("double", 1.0 / 3.0);
    store->setStringForKey("string", binary);
    store->setStringForKey("empty", "");
    store->setStringForKey("", "empty key");
    ASSERT_TRUE(store->flush());

    store = reopen();
    EXPECT_TRUE(store->getBoolForKey("bool"));
    EXPECT_EQ(store->getIntegerForKey("int"), -2147483647 - 1);
    EXPECT_EQ(store->getFloatForKey("float"), 0.1f);
    EXPECT_EQ(store->getDoubleForKey("double"), 1.0 / 3.0);
    EXPECT_EQ(store->getStringForKey("string"), binary);
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(store->getStringForKey("empty", "default"), "");
    EXPECT_EQ(store->getStringForKey(""), "empty key");
    // Absent keys answer the caller's default.
    EXPECT_EQ(store->getIntegerForKey("absent", 42), 42);
    EXPECT_TRUE(store->getBoolForKey("absent", true));
    EXPECT_EQ(store->getStringForKey("absent", "d"), "d");
    EXPECT_EQ(store->getIntegerForKey(nullptr, 7), 7);
}

TEST_F(UserDefaultTest, AValueReadAsAnotherTypeAnswersTheDefault) {
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("k", 5);
    EXPECT_EQ(store->getBoolForKey("k", true), true);
    EXPECT_EQ(store->getFloatForKey("k", 1.5f), 1.5f);
    EXPECT_EQ(store->getDoubleForKey("k", 2.5), 2.5);
    EXPECT_EQ(store->getStringForKey("k", "d"), "d");
    EXPECT_EQ(store->getIntegerForKey("k", 0), 5);
    store->setBoolForKey("k", false);  // a new type replaces the old
    EXPECT_EQ(store->getIntegerForKey("k", -1), -1);
    EXPECT_FALSE(store->getBoolForKey("k", true));
    store->setFloatForKey("f", 2);
    EXPECT_EQ(store->getDoubleForKey("f", 9), 9);  // float and double are distinct types
}

TEST_F(UserDefaultTest, FlushWritesOnlyWhatChanged) {
    UserDefault* store = UserDefault::getInstance();
    EXPECT_TRUE(store->flush());
    EXPECT_FALSE(fs::exists(path));  // nothing to keep yet
    store->setIntegerForKey("a", 1);
    EXPECT_TRUE(store->isDirty());
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(store->isDirty());
    auto written = fs::last_write_time(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    store->setIntegerForKey("a", 1);  // same value
    EXPECT_FALSE(store->isDirty());
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(fs::last_write_time(path), written);
    store->deleteValueForKey("a");
    EXPECT_TRUE(store->isDirty());
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(reopen()->hasKey("a"));
    // No temporary files are left behind.
    EXPECT_EQ(countFilesContaining(tempDir() + "store", ".tmp"), 0u);
}

TEST_F(UserDefaultTest, UnsavedChangesAreFlushedWhenTheStoreCloses) {
    UserDefault::getInstance()->setIntegerForKey("late", 3);
    EXPECT_EQ(reopen()->getIntegerForKey("late"), 3);
}

// Every single-byte change and every truncation of a store file is refused.
TEST(UserDefaultFormatTest, EveryDamagedFileIsRefused) {
    UserDefault::Map values;
    UserDefault::Entry e;
    e.type = UserDefault::Type::Int, e.i = 1234;
    values["KettleRockGlide_BestScore_Point_1"] = e;
    e = {}, e.type = UserDefault::Type::Bool, e.i = 1;
    values["sound_state"] = e;
    e = {}, e.type = UserDefault::Type::String, e.s = "text";
    values["s"] = e;
    e = {}, e.type = UserDefault::Type::Float, e.d = 0.5;
    values["f"] = e;
    e = {}, e.type = UserDefault::Type::Double, e.d = -7.25;
    values["d"] = e;
    const std::vector<uint8_t> good = UserDefault::serialize(values);

    UserDefault::Map parsed;
    std::string why;
    ASSERT_TRUE(UserDefault::parse(good, parsed, why)) << why;
    EXPECT_EQ(parsed, values);

    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xff)}) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= flip;
            EXPECT_FALSE(UserDefault::parse(bad, parsed, why)) << "byte " << i << " ^ " << int(flip);
        }
    }
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> torn(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(UserDefault::parse(torn, parsed, why)) << "first " << n << " bytes";
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(UserDefault::parse(longer, parsed, why));
    EXPECT_TRUE(parsed.empty());
}

TEST_F(UserDefaultTest, ACorruptFileIsKeptAsideAndTheBackupUsed) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
    } cases[] = {
        {"torn in the middle",
         [](std::vector<uint8_t> b) {
             b.resize(b.size() / 2);
             return b;
         }},
        {"one byte changed",
         [](std::vector<uint8_t> b) {
             b[b.size() / 2] ^= 0x20;
             return b;
         }},
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }},
        {"another file",
         [](std::vector<uint8_t>) {
             std::string t = "<?xml version=\"1.0\"?><map/>";
             return std::vector<uint8_t>(t.begin(), t.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tempDir() + "store");
        writeTwoGenerations();
        const std::vector<uint8_t> damaged = c.damage(readBytes(path));
        writeBytes(path, damaged);

        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_EQ(store->getIntegerForKey("generation"), 1);
        EXPECT_EQ(store->getStringForKey("name"), "first");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("corrupt-1"), std::string::npos);
        // Kept aside byte for byte.
        EXPECT_EQ(readBytes(path + ".corrupt-1"), damaged);
        EXPECT_FALSE(fs::exists(path));

        // The next save makes a good file again and leaves the kept one alone.
        store->setIntegerForKey("generation", 3);
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(reopen()->getIntegerForKey("generation"), 3);
        EXPECT_EQ(readBytes(path + ".corrupt-1"), damaged);
        UserDefault::destroyInstance();
    }
}

TEST_F(UserDefaultTest, WithNoGoodCopyTheStoreStartsFromDefaults) {
    writeTwoGenerations();
    writeBytes(path, {1, 2, 3});
    writeBytes(path + ".bak", {4, 5, 6});
    {
        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_FALSE(store->hasKey("generation"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("defaults"), 1u);
        EXPECT_EQ(readBytes(path + ".corrupt-1"), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(readBytes(path + ".bak.corrupt-1"), (std::vector<uint8_t>{4, 5, 6}));
        store->setIntegerForKey("generation", 9);
        ASSERT_TRUE(store->flush());
    }
    // A second bad file gets the next free name; the first stays as it was.
    UserDefault::destroyInstance();
    writeBytes(path, {7, 7});
    LogCapture log;
    EXPECT_FALSE(UserDefault::getInstance()->hasKey("generation"));  // no backup of generation 9 yet
    EXPECT_EQ(readBytes(path + ".corrupt-1"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(readBytes(path + ".corrupt-2"), (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(log.lines().size(), 1u);
}

// The checksum only says the bytes are the ones written: a file whose entries
// do not add up is refused whole, not taken as its first few entries.
TEST_F(UserDefaultTest, AFileRefusedAfterSomeEntriesGivesNoneOfThem) {
    UserDefault::Map values;
    UserDefault::Entry e;
    e.type = UserDefault::Type::Int, e.i = 7;
    values["a"] = e;
    values["b"] = e;
    std::vector<uint8_t> bytes = UserDefault::serialize(values);
    bytes[8] = 3;  // one entry more than the file holds
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + size_t(k)] = uint8_t(crc >> (8 * k));

    UserDefault::Map parsed;
    std::string why;
    EXPECT_FALSE(UserDefault::parse(bytes, parsed, why));
    EXPECT_EQ(why, "entry past the end");
    EXPECT_TRUE(parsed.empty());

    // With no backup to fall back on, the launch starts from defaults indeed.
    fs::create_directories(tempDir() + "store");
    writeBytes(path, bytes);
    LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(log.count("defaults"), 1u);
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_EQ(readBytes(path + ".corrupt-1"), bytes);
}

TEST_F(UserDefaultTest, AMissingFileIsRestoredFromTheBackup) {
    writeTwoGenerations();
    fs::remove(path);
    LogCapture log;
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

// A file system without hard links (a browser's answers EMLINK) still keeps a
// backup: a copy of the file being replaced, silently.
struct NoLinkCalls {
    static int& error() {
        static int e = EMLINK;
        return e;
    }
    static int link(const char*, const char*) {
        errno = error();
        return -1;
    }
};

TEST_F(UserDefaultTest, WithoutHardLinksTheBackupIsACopy) {
    for (int error : {EMLINK, EPERM, EXDEV}) {
        SCOPED_TRACE(std::strerror(error));
        fs::remove_all(tempDir() + "store");
        NoLinkCalls::error() = error;
        UserDefault::FileCalls calls = UserDefault::systemFileCalls();
        calls.link = NoLinkCalls::link;
        UserDefault::setFileCalls(&calls);
        LogCapture log;
        writeTwoGenerations();
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        UserDefault::setFileCalls(nullptr);
        EXPECT_FALSE(fs::exists(path + ".bak.tmp"));
        // The backup is the first generation: it answers when the file is gone.
        fs::remove(path);
        EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 1);
        EXPECT_EQ(UserDefault::getInstance()->getStringForKey("name"), "first");
        UserDefault::destroyInstance();
    }
}

TEST_F(UserDefaultTest, AFileChangedBehindTheStoreIsNotTakenAsTheBackup) {
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("generation", 1);
    ASSERT_TRUE(store->flush());
    store->setIntegerForKey("generation", 2);
    ASSERT_TRUE(store->flush());  // backup: generation 1
    writeBytes(path, {9, 9, 9});  // someone else damages the file
    store->setIntegerForKey("generation", 3);
    LogCapture log;
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(readBytes(path + ".corrupt-1"), (std::vector<uint8_t>{9, 9, 9}));
    UserDefault::destroyInstance();
    // The backup still holds the last good generation before the damage.
    fs::remove(path);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 1);
}

TEST_F(UserDefaultTest, AFailedFlushReportsFalseLogsOnceAndKeepsTheValues) {
    std::ofstream(tempDir() + "blocker") << "a file where the folder should be";
    UserDefault::setStoragePath(tempDir() + "blocker/UserDefault.kvs");
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("a", 1);
    LogCapture log;
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(store->isDirty());
    EXPECT_EQ(store->getIntegerForKey("a"), 1);
}

TEST_F(UserDefaultTest, LeftoversOfAnInterruptedFlushAreIgnored) {
    writeTwoGenerations();
    writeBytes(path + ".tmp", {1, 2});  // a temporary file cut short
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 2);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// A process saving in a loop is killed at random moments. Whatever the
// moment, reopening finds one complete generation: the last one or the one
// before, never a mix and never a file that has to be thrown away.
//
// The kills are paced by the saving process itself, not by a clock: it
// reports each save it completes (and how long that save took, on this
// machine, now), and the test kills it after 0 to 2 completed saves, a random
// part of one save's time later. A guess of the save time in wall-clock terms
// goes wrong on a loaded machine or under an emulator, where a save takes
// many times longer than at the test's start: kills then land before any save
// completes, and the test measures the scheduler instead of the store.
TEST_F(UserDefaultTest, KilledInTheMiddleOfASaveLeavesOldOrNewValues) {
    constexpr int kKeys = 60;
    constexpr int kIterations = 120;
    auto stringFor = [](int generation, int key) {
        // Lengths change with the generation, so files differ in size.
        return "g" + std::to_string(generation) + "k" + std::to_string(key) +
               std::string(size_t((generation * 7 + key) % 50), 'x');
    };
    UserDefault::destroyInstance();

    std::mt19937 rng(12345);
    int lastGeneration = 0, advanced = 0, interrupted = 0;
    int64_t saveMicros = 1000;  // the last save's time as the child reported it
    // Kills landing between writing and renaming depend on the scheduler:
    // keep killing (up to ten times the planned count) until enough did.
    int iteration = 0;
    for (; iteration < kIterations * 10 &&
           (iteration < kIterations || interrupted < kIterations / 4 || advanced < kIterations / 4);
         ++iteration) {
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves generation after generation until it is killed, saying
            // when it is ready and after every save how long it took.
            ::close(reports[0]);
            auto report = [&](int64_t micros) {
                if (::write(reports[1], &micros, sizeof micros) != ssize_t(sizeof micros)) _exit(4);
            };
            UserDefault* store = UserDefault::getInstance();
            int generation = store->getIntegerForKey("generation");
            report(0);
            for (int saves = 0; saves < 1000; ++saves) {
                const auto start = std::chrono::steady_clock::now();
                ++generation;
                store->setIntegerForKey("generation", generation);
                for (int k = 0; k < kKeys; ++k) {
                    std::string key = "key" + std::to_string(k);
                    store->setIntegerForKey((key + "i").c_str(), generation * 1000 + k);
                    store->setStringForKey((key + "s").c_str(), stringFor(generation, k));
                }
                store->setFloatForKey("half", float(generation) * 0.5f);
                if (!store->flush()) _exit(3);
                report(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
            }
            _exit(0);  // never killed: the parent has gone
        }
        ::close(reports[1]);
        // Ready, then 0 to 2 completed saves; the test waits for them however
        // long they take (a minute without a word is a hung child).
        const int savesBeforeKill = int(rng() % 3);
        for (int n = 0; n <= savesBeforeKill; ++n) {
            pollfd p{reports[0], POLLIN, 0};
            int64_t micros = 0;
            ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the saving process stopped reporting";
            ASSERT_EQ(::read(reports[0], &micros, sizeof micros), ssize_t(sizeof micros));
            if (micros > 0) saveMicros = micros;
        }
        ::close(reports[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(rng() % uint64_t(std::max<int64_t>(saveMicros, 1))));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own: " << WEXITSTATUS(status);
        interrupted += fs::exists(path + ".tmp");  // killed between writing and renaming

        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        const int generation = store->getIntegerForKey("generation");
        ASSERT_GE(generation, lastGeneration + (savesBeforeKill > 0 ? 1 : 0))
            << "a save the child reported complete is not on disk";
        if (generation > 0) {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "key" + std::to_string(k);
                ASSERT_EQ(store->getIntegerForKey((key + "i").c_str()), generation * 1000 + k);
                ASSERT_EQ(store->getStringForKey((key + "s").c_str()), stringFor(generation, k));
            }
            ASSERT_EQ(store->getFloatForKey("half"), float(generation) * 0.5f);
        }
        ASSERT_TRUE(log.lines().empty()) << log.lines()[0];
        advanced += generation > lastGeneration;
        lastGeneration = generation;
        UserDefault::destroyInstance();
    }
    EXPECT_EQ(countFilesContaining(tempDir() + "store", "corrupt"), 0u);
    // For the test to mean anything, many kills must land in the middle of a
    // save, and many saves must complete between kills.
    EXPECT_GE(interrupted, kIterations / 4);
    EXPECT_GE(advanced, kIterations / 4);
}

// ---- batches, the order of the file calls, power cuts ------------------------------

class UserDefaultPowerCutTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UserDefault::destroyInstance();
        files.reset(new PowerCutFiles());
        UserDefault::setStoragePath(kPath);
    }
    void TearDown() override {
        {
            LogCapture quiet;  // a store left behind a cut may still try to save
            UserDefault::destroyInstance();
        }
        files.reset();
        EngineTest::TearDown();
    }
    static std::map<std::string, int> intsIn(const std::vector<uint8_t>& bytes, bool& parsed) {
        UserDefault::Map values;
        std::string why;
        std::map<std::string, int> out;
        parsed = UserDefault::parse(bytes, values, why);
        for (const auto& kv : values) out[kv.first] = int(kv.second.i);
        return out;
    }
    static constexpr const char* kPath = "/UserDefault.kvs";
    std::unique_ptr<PowerCutFiles> files;
};

TEST_F(UserDefaultPowerCutTest, ABatchWritesOnceWhenTheOutermostScopeEnds) {
    UserDefault* store = UserDefault::getInstance();
    auto renames = [&] {
        const auto calls = files->calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const PowerCutFiles::Call& c) { return c.op == "rename" && c.to == kPath; });
    };
    {
        UserDefault::Batch outer;
        store->setIntegerForKey("a", 1);
        EXPECT_TRUE(store->flush());  // deferred to the batch's end
        {
            UserDefault::Batch inner;
            store->setIntegerForKey("b", 2);
        }
        EXPECT_TRUE(store->isInBatch());
        EXPECT_FALSE(files->exists(kPath));
        EXPECT_EQ(renames(), 0);
    }
    EXPECT_FALSE(store->isInBatch());
    EXPECT_FALSE(store->isDirty());
    ASSERT_TRUE(store->flush());  // waits for the write the batch's end handed over, adds none
    EXPECT_EQ(renames(), 1);
    // Outside a batch, flush() writes at once and waits for it.
    store->setIntegerForKey("c", 3);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(renames(), 2);
    store = nullptr;
    UserDefault::destroyInstance();
    UserDefault* again = UserDefault::getInstance();
    EXPECT_EQ(again->getIntegerForKey("a") + again->getIntegerForKey("b") + again->getIntegerForKey("c"), 6);
}

// Data first, then its fsync, then the new name, then the folder's fsync: any
// other order loses the file to a power cut at the wrong moment.
TEST_F(UserDefaultPowerCutTest, AFlushSyncsTheDataBeforeTheRenameAndTheFolderAfterIt) {
    UserDefault* store = UserDefault::getInstance();
    for (int generation = 1; generation <= 2; ++generation) {  // the second one also keeps a backup
        SCOPED_TRACE(generation);
        const size_t from = files->callCount();
        store->setIntegerForKey("generation", generation);
        ASSERT_TRUE(store->flush());
        const std::string temp = std::string(kPath) + ".tmp";
        long lastWrite = -1, dataSync = -1, swap = -1, folderSync = -1;
        const auto calls = files->calls();
        for (size_t i = from; i < calls.size(); ++i) {
            const auto& c = calls[i];
            if (c.op == "write" && c.path == temp) lastWrite = long(i);
            if (c.op == "fsync" && c.path == temp) dataSync = long(i);
            if (c.op == "rename" && c.path == temp && c.to == kPath) swap = long(i);
            if (c.op == "fsync" && c.path == "/") folderSync = long(i);
        }
        EXPECT_GE(lastWrite, 0);
        EXPECT_GT(dataSync, lastWrite);
        EXPECT_GT(swap, dataSync);
        EXPECT_GT(folderSync, swap);
    }
}

// A change of several keys in one batch, cut off at every file call of its
// save and at every order in which the journal may have kept the new names:
// the file and its backup hold the old values or the new ones, each whole.
TEST_F(UserDefaultPowerCutTest, APowerCutAtAnyStepOfASaveLeavesOldOrNewValues) {
    const std::map<std::string, int> before{{"a", 1}, {"b", 2}, {"c", 3}};
    const std::map<std::string, int> after{{"a", 10}, {"b", 20}, {"c", 30}};
    auto setAll = [](const std::map<std::string, int>& values) {
        UserDefault::Batch batch;
        for (const auto& kv : values)
            UserDefault::getInstance()->setIntegerForKey(kv.first.c_str(), kv.second);
    };
    UserDefault::Map file;
    for (const auto& kv : before) file[kv.first].i = kv.second;
    files->put(kPath, UserDefault::serialize(file));
    files->put(std::string(kPath) + ".bak", UserDefault::serialize(file));
    const PowerCutFiles::Disk start = files->disksAfterCut().front();

    int disksChecked = 0;
    const bool finished = files->cutAtEveryStep(
        start, [&] { setAll(after); },
        [&](size_t cut) {
            SCOPED_TRACE("cut before call " + std::to_string(cut) + " of the save");
            bool parsed = false;
            const auto main = intsIn(files->contents(kPath), parsed);
            ASSERT_TRUE(parsed);
            EXPECT_TRUE(main == before || main == after);
            const auto backup = intsIn(files->contents(std::string(kPath) + ".bak"), parsed);
            ASSERT_TRUE(parsed);
            EXPECT_TRUE(backup == before || backup == after);
            ++disksChecked;
        });
    ASSERT_TRUE(finished) << "the save never completes";
    bool parsed = false;
    EXPECT_EQ(intsIn(files->contents(kPath), parsed), after);
    EXPECT_GT(disksChecked, 10);
}

// A fresh install: the first save makes the save folder too. A cut at any
// step leaves no file or the new one, and once the save has said it is done,
// no cut can lose it: the new folder's name is on the disk with the file's.
TEST_F(UserDefaultPowerCutTest, TheFirstSaveOfAFreshInstallKeepsItsFolderThroughAPowerCut) {
    const std::string path = "/save/UserDefault.kvs";
    UserDefault::setStoragePath(path);
    const PowerCutFiles::Disk start = files->disksAfterCut().front();
    bool saved = false;
    int disksAfterTheSave = 0;
    const bool finished = files->cutAtEveryStep(
        start,
        [&] {
            UserDefault* store = UserDefault::getInstance();
            store->setIntegerForKey("a", 1);
            store->setIntegerForKey("b", 2);
            saved = store->flush();
        },
        [&](size_t cut) {
            SCOPED_TRACE("cut before call " + std::to_string(cut) + " of the save");
            bool parsed = false;
            const auto values = intsIn(files->contents(path), parsed);
            if (saved) {
                ++disksAfterTheSave;
                ASSERT_TRUE(files->exists(path)) << "a save reported done is lost";
            }
            if (files->exists(path)) {
                EXPECT_TRUE(parsed);
                EXPECT_EQ(values, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
            }
        });
    ASSERT_TRUE(finished) << "the save never completes";
    EXPECT_GT(disksAfterTheSave, 0);
}

// ---- files the store cannot read --------------------------------------------------

// The system's calls, except that opening or reading the chosen file fails.
struct FailingCalls {
    static std::string& path() {
        static std::string p;
        return p;
    }
    static int& error() {
        static int e = 0;
        return e;
    }
    static bool& onRead() {
        static bool r = false;
        return r;
    }
    static int& readFd() {
        static int fd = -1;
        return fd;
    }
    static int open(const char* p, int flags, mode_t mode) {
        if (p == path() && !onRead()) {
            errno = error();
            return -1;
        }
        int fd = ::open(p, flags, mode);
        if (p == path()) {
            readFd() = fd;
        } else if (fd == readFd()) {
            readFd() = -1;  // the number is reused for another file
        }
        return fd;
    }
    static ssize_t read(int fd, void* buffer, size_t size) {
        if (fd == readFd() && onRead()) {
            errno = error();
            return -1;
        }
        return ::read(fd, buffer, size);
    }
    static UserDefault::FileCalls table() {
        UserDefault::FileCalls calls = UserDefault::systemFileCalls();
        calls.open = open;
        calls.read = read;
        return calls;
    }
};

TEST_F(UserDefaultTest, AFileThatCannotBeReadIsLeftAsItIsAndNotWrittenOver) {
    struct Case {
        const char* what;
        int error;
        bool onRead;
    } cases[] = {{"permission denied", EACCES, false},
                 {"I/O error on open", EIO, false},
                 {"I/O error on read", EIO, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tempDir() + "store");
        writeTwoGenerations();
        const std::vector<uint8_t> saved = readBytes(path);

        FailingCalls::path() = path;
        FailingCalls::error() = c.error;
        FailingCalls::onRead() = c.onRead;
        FailingCalls::readFd() = -1;
        const UserDefault::FileCalls calls = FailingCalls::table();
        UserDefault::setFileCalls(&calls);
        {
            LogCapture log;
            UserDefault* store = UserDefault::getInstance();
            EXPECT_EQ(store->getIntegerForKey("generation"), 1);  // the backup's
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("cannot be read"), std::string::npos) << log.lines()[0];
            log.clear();
            store->setIntegerForKey("generation", 5);
            EXPECT_FALSE(store->flush());
            EXPECT_FALSE(store->flush());
            EXPECT_EQ(log.lines().size(), 1u);
            UserDefault::destroyInstance();
        }
        UserDefault::setFileCalls(nullptr);
        EXPECT_EQ(readBytes(path), saved);
        EXPECT_EQ(countFilesContaining(tempDir() + "store", "corrupt"), 0u);
        // The next launch, able to read it, finds the player's values.
        EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 2);
        UserDefault::destroyInstance();
    }
}

// Nothing but a regular file of a sane size is read; nothing blocks.
TEST_F(UserDefaultTest, OnlyARegularFileOfASaneSizeIsRead) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool keptAsCorrupt;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"a symlink to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, false},
        {"a symlink to /dev/null",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }, false},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, false},
        {"a 1 GiB sparse file",
         [](const std::string& p) {
             int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
             ::close(fd);
         },
         true},
        {"one byte over the cap",
         [](const std::string& p) {
             writeBytes(p, std::vector<uint8_t>(UserDefault::kMaxFileBytes + 1, 'x'));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tempDir() + "store");
        writeTwoGenerations();
        fs::remove(path);
        c.make(path);
        const auto type = fs::symlink_status(path).type();

        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_EQ(store->getIntegerForKey("generation"), 1);  // from the backup
        EXPECT_EQ(log.lines().size(), 1u);
        if (c.keptAsCorrupt) {
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(fs::exists(path + ".corrupt-1"));
            store->setIntegerForKey("generation", 3);
            EXPECT_TRUE(store->flush());
        } else {
            EXPECT_EQ(fs::symlink_status(path).type(), type);
            store->setIntegerForKey("generation", 3);
            EXPECT_FALSE(store->flush());
            EXPECT_EQ(fs::symlink_status(path).type(), type);
        }
        UserDefault::destroyInstance();
    }
}

TEST_F(UserDefaultTest, ABackupThatIsNotARegularFileIsSaidOnceAndTheSaveStillSucceeds) {
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("generation", 1);
    ASSERT_TRUE(store->flush());
    fs::create_directories(path + ".bak/inside");
    LogCapture log;
    for (int generation = 2; generation <= 4; ++generation) {
        store->setIntegerForKey("generation", generation);
        EXPECT_TRUE(store->flush());
    }
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(countFilesContaining(tempDir() + "store", ".tmp"), 0u);
    EXPECT_TRUE(fs::is_directory(path + ".bak/inside"));
    EXPECT_EQ(reopen()->getIntegerForKey("generation"), 4);
}

// An unreadable backup that the store fell back to may hold the player's
// last good values: this run saves, but keeps that backup as it is.
TEST_F(UserDefaultTest, AnUnreadableBackupIsNotReplacedEither) {
    writeTwoGenerations();
    const std::vector<uint8_t> backup = readBytes(path + ".bak");
    fs::remove(path);
    FailingCalls::path() = path + ".bak";
    FailingCalls::error() = EACCES;
    FailingCalls::onRead() = false;
    const UserDefault::FileCalls calls = FailingCalls::table();
    UserDefault::setFileCalls(&calls);
    {
        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_FALSE(store->hasKey("generation"));
        EXPECT_EQ(log.lines().size(), 1u);
        for (int generation = 7; generation <= 8; ++generation) {
            store->setIntegerForKey("generation", generation);
            EXPECT_TRUE(store->flush());
        }
        UserDefault::destroyInstance();
    }
    UserDefault::setFileCalls(nullptr);
    EXPECT_EQ(readBytes(path + ".bak"), backup);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), 8);
}

// ---- the writer thread ---------------------------------------------------------

// The system's calls, noting the thread of each; writes of the store's temp
// file wait at a gate while it is closed. A gate left closed opens by itself
// after a minute (and says so), so a store that waits for the disk where it
// must not fails the test instead of hanging it.
struct GatedCalls {
    static GatedCalls*& current() {
        static GatedCalls* c = nullptr;
        return c;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false, writerWaiting = false, timedOut = false;
    std::thread::id gameThread = std::this_thread::get_id();
    std::atomic<int> gameThreadCalls{0};
    std::atomic<bool> counting{false};

    void note() {
        if (counting && std::this_thread::get_id() == gameThread) ++gameThreadCalls;
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        changed.notify_all();
    }
    // Until the writer waits at the gate (or a minute has passed).
    bool awaitWriter() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return writerWaiting; });
    }
    static int open(const char* p, int flags, mode_t mode) {
        current()->note();
        return ::open(p, flags, mode);
    }
    static ssize_t write(int fd, const void* data, size_t size) {
        GatedCalls& g = *current();
        g.note();
        std::unique_lock<std::mutex> lock(g.mutex);
        if (g.closed) {
            g.writerWaiting = true;
            g.changed.notify_all();
            if (!g.changed.wait_for(lock, std::chrono::seconds(60), [&g] { return !g.closed; }))
                g.timedOut = true;
            g.writerWaiting = false;
        }
        lock.unlock();
        return ::write(fd, data, size);
    }
    static int fsync(int fd) {
        current()->note();
        return ::fsync(fd);
    }
    static int rename(const char* from, const char* to) {
        current()->note();
        return ::rename(from, to);
    }
    static int unlink(const char* p) {
        current()->note();
        return ::unlink(p);
    }
    static int link(const char* from, const char* to) {
        current()->note();
        return ::link(from, to);
    }
    UserDefault::FileCalls table() {
        current() = this;
        UserDefault::FileCalls calls = UserDefault::systemFileCalls();
        calls.open = open;
        calls.write = write;
        calls.fsync = fsync;
        calls.rename = rename;
        calls.unlink = unlink;
        calls.link = link;
        return calls;
    }
};

// The frame only hands the new values over: while the writer is held at the
// disk, the game thread's changes return at once, are read back at once and
// queue up into one more write; flush() waits for it; and after the launch
// the game thread makes no file call of its own.
TEST_F(UserDefaultTest, TheGameThreadHandsChangesOverAndOnlyFlushWaits) {
    GatedCalls gate;
    const UserDefault::FileCalls calls = gate.table();
    UserDefault::setFileCalls(&calls);
    UserDefault* store = UserDefault::getInstance();
    gate.counting = true;

    gate.close();
    store->setIntegerForKey("a", 1);
    EXPECT_TRUE(store->apply());
    ASSERT_TRUE(gate.awaitWriter()) << "the first change never reached the writer";
    for (int value = 2; value <= 4; ++value) {
        store->setIntegerForKey("a", value);
        EXPECT_TRUE(store->apply());
        EXPECT_EQ(store->getIntegerForKey("a"), value);
    }
    {
        UserDefault::Batch batch;
        store->setIntegerForKey("b", 5);
    }  // the batch's end hands over too
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(gate.gameThreadCalls, 0);
    gate.open();
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(gate.timedOut) << "a hand-over waited for the disk";
    EXPECT_EQ(gate.gameThreadCalls, 0);
    UserDefault::setFileCalls(nullptr);

    // Two writes: the first change, then everything that queued behind it.
    UserDefault::Map values;
    std::string why;
    ASSERT_TRUE(UserDefault::parse(readBytes(path), values, why)) << why;
    EXPECT_EQ(values["a"].i, 4);
    EXPECT_EQ(values["b"].i, 5);
    ASSERT_TRUE(UserDefault::parse(readBytes(path + ".bak"), values, why)) << why;
    EXPECT_EQ(values["a"].i, 1);
    EXPECT_FALSE(values.count("b"));
}

// The store is the game thread's: a second thread calling while another is
// inside it is refused and said once, not let loose on the same values.
TEST_F(UserDefaultTest, ACallFromASecondThreadWhileTheFirstIsInsideIsRefused) {
    GatedCalls gate;
    const UserDefault::FileCalls calls = gate.table();
    UserDefault::setFileCalls(&calls);
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("a", 1);
    gate.close();
    bool flushed = false;
    std::thread first([&] { flushed = store->flush(); });  // held inside flush() by the gate
    ASSERT_TRUE(gate.awaitWriter());
    {
        LogCapture log;
        EXPECT_EQ(store->getIntegerForKey("a", -1), -1);
        store->setIntegerForKey("a", 2);
        EXPECT_FALSE(store->flush());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(LogPriority::Error), 1u);
        EXPECT_NE(log.lines()[0].find("another thread"), std::string::npos) << log.lines()[0];
    }
    gate.open();
    first.join();
    EXPECT_TRUE(flushed);
    UserDefault::setFileCalls(nullptr);
    EXPECT_EQ(store->getIntegerForKey("a"), 1);
    EXPECT_EQ(reopen()->getIntegerForKey("a"), 1);
}

// The process's exit waits for the writer too: a change handed over just
// before exit() is in the file afterwards, even with a slow disk.
TEST_F(UserDefaultTest, ChangesHandedOverAreOnDiskWhenTheProcessExits) {
    UserDefault::destroyInstance();
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static UserDefault::FileCalls slow = UserDefault::systemFileCalls();
        slow.rename = [](const char* from, const char* to) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return ::rename(from, to);
        };
        UserDefault::setFileCalls(&slow);
        UserDefault::getInstance()->setIntegerForKey("late", 9);
        UserDefault::getInstance()->apply();
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("late"), 9);
}

// ---- faults behind the checksum, the lock, odd answers of the system ----------------

// Files whose checksum is right but whose entries are not what the store
// writes: each is refused whole, gives nothing and is kept aside.
TEST_F(UserDefaultTest, AFileWithAGoodChecksumButBadEntriesIsKeptAside) {
    const std::vector<uint8_t> a = intEntry("a", 1), b = intEntry("b", 2);
    auto join = [](std::vector<uint8_t> x, const std::vector<uint8_t>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {"one entry more than it holds", envelope(3, join(a, b)), "entry past the end"},
        {"bytes after its last entry", envelope(1, join(a, b)), "bytes after the last entry"},
        {"a few stray bytes at the end", envelope(2, join(join(a, b), {0, 0, 0})),
         "bytes after the last entry"},
        {"a key with a NUL byte", envelope(2, join(a, intEntry(std::string("b\0c", 3), 2))),
         "key holds a NUL byte"},
        {"the same key twice", envelope(2, join(a, a)), "duplicate key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefault::Map parsed;
        std::string why;
        EXPECT_FALSE(UserDefault::parse(c.file, parsed, why));
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(parsed.empty());

        fs::remove_all(tempDir() + "store");
        fs::create_directories(tempDir() + "store");
        writeBytes(path, c.file);
        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_EQ(log.count("defaults"), 1u);
        EXPECT_FALSE(store->hasKey("a"));
        EXPECT_EQ(readBytes(path + ".corrupt-1"), c.file);
        UserDefault::destroyInstance();
    }
}

// A well-formed file whose value has another type than the game reads is not
// the game's file: it is kept aside before the first write that replaces it,
// with one line. A value this run set itself is the caller's business.
TEST_F(UserDefaultTest, AFileValueOfAnotherTypeKeepsTheFileAsideBeforeItIsReplaced) {
    struct Case {
        const char* what;
        std::function<void(UserDefault*)> use;
        bool keptAside;
    } cases[] = {
        {"read as another type, then written",
         [](UserDefault* s) {
             EXPECT_EQ(s->getIntegerForKey("count", 7), 7);
             s->setIntegerForKey("count", 8);
         },
         true},
        {"written over with another type", [](UserDefault* s) { s->setIntegerForKey("count", 8); }, true},
        {"read with its own type, then written",
         [](UserDefault* s) {
             EXPECT_EQ(s->getStringForKey("count"), "many");
             s->setStringForKey("count", "more");
         },
         false},
        {"set in this run, then read as another type",
         [](UserDefault* s) {
             s->setIntegerForKey("fresh", 1);
             EXPECT_EQ(s->getStringForKey("fresh", "d"), "d");
             s->setIntegerForKey("fresh", 2);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tempDir() + "store");
        fs::create_directories(tempDir() + "store");
        UserDefault::Map values;
        values["count"].type = UserDefault::Type::String;
        values["count"].s = "many";
        const std::vector<uint8_t> file = UserDefault::serialize(values);
        writeBytes(path, file);

        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        c.use(store);
        ASSERT_TRUE(store->flush());
        store->setIntegerForKey("later", 1);
        ASSERT_TRUE(store->flush());  // one copy, not one per write
        EXPECT_EQ(countFilesContaining(tempDir() + "store", "corrupt"), c.keptAside ? 1u : 0u);
        EXPECT_EQ(log.lines().size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(readBytes(path + ".corrupt-1"), file);
            EXPECT_NE(log.lines()[0].find("kept as"), std::string::npos) << log.lines()[0];
        }
        UserDefault::destroyInstance();
    }
}

// Two games on one save folder (two desktop windows): the second finds the
// folder taken, says so once and saves nothing, leaving the first one's file
// and its save in progress alone.
TEST_F(UserDefaultTest, ASecondProcessOnTheSaveFolderRunsWithoutSaving) {
    writeTwoGenerations();
    const std::vector<uint8_t> saved = readBytes(path);
    writeBytes(path + ".tmp", {1, 2, 3});  // the other process's save, under way
    // A lock taken through another open file is another owner, as another process is.
    const int other = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    {
        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_EQ(store->getIntegerForKey("generation"), 2);
        store->setIntegerForKey("generation", 3);
        EXPECT_FALSE(store->flush());
        EXPECT_FALSE(store->flush());
        UserDefault::destroyInstance();
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("another process"), std::string::npos) << log.lines()[0];
    }
    EXPECT_EQ(readBytes(path), saved);
    EXPECT_EQ(readBytes(path + ".tmp"), (std::vector<uint8_t>{1, 2, 3}));
    ::close(other);
    // Once the other has gone, this one saves again.
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("generation", 4);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(reopen()->getIntegerForKey("generation"), 4);
}

// write() answering 0 (nothing written, no error) fails the write instead of
// being asked again for ever.
struct ZeroWrites {
    static std::atomic<int>& calls() {
        static std::atomic<int> n{0};
        return n;
    }
    static ssize_t write(int fd, const void* data, size_t size) {
        // Zero a thousand times, then real writes: a loop that asks again
        // would end up "succeeding" after a thousand and one calls.
        if (++calls() <= 1000) return 0;
        return ::write(fd, data, size);
    }
};

TEST_F(UserDefaultTest, AWriteThatAnswersZeroFailsTheFlush) {
    ZeroWrites::calls() = 0;
    UserDefault::FileCalls calls = UserDefault::systemFileCalls();
    calls.write = ZeroWrites::write;
    UserDefault::setFileCalls(&calls);
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("a", 1);
    LogCapture log;
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(ZeroWrites::calls(), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(store->isDirty());
    EXPECT_EQ(store->getIntegerForKey("a"), 1);
    UserDefault::setFileCalls(nullptr);
    EXPECT_TRUE(store->flush());  // the next flush tries again
    EXPECT_EQ(reopen()->getIntegerForKey("a"), 1);
}

// Batch::end answers for the instance it began on, whatever became of it: a
// dropped instance's answer is the flush that dropping it made, and a new
// instance (maybe at the same address) is not touched.
TEST_F(UserDefaultTest, ABatchWhoseInstanceWasDroppedAnswersThatInstancesLastFlush) {
    std::ofstream(tempDir() + "blocker") << "a file where the folder should be";
    struct Case {
        const char* what;
        std::string path;
        bool answer;
    } cases[] = {{"the last flush failed", tempDir() + "blocker/UserDefault.kvs", false},
                 {"the last flush succeeded", path, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefault::setStoragePath(c.path);
        LogCapture quiet;
        UserDefault::Batch batch;
        UserDefault::getInstance()->setIntegerForKey("a", 1);
        UserDefault::destroyInstance();
        UserDefault* next = UserDefault::getInstance();
        EXPECT_EQ(batch.end(), c.answer);
        EXPECT_FALSE(next->isInBatch());
        EXPECT_TRUE(batch.end());  // ended already
        UserDefault::destroyInstance();
    }
}

}  // namespace
}  // namespace ke::test
