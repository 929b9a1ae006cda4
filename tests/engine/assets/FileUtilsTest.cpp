#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/FileUtils.h"
#include "assets/MemoryFileSource.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete when the function returns.
void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class FileUtilsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = tempDir() + "res/";
        files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(root);
        // Relative entries are resolved below the root, and their order is the order of search.
        files->setSearchPaths({"first", "second"});
    }
    std::string root;
    // Fetched once in SetUp. After destroyInstance() it no longer refers to the current instance,
    // so the writable path test calls getInstance() afresh.
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsInOrderThenTheRoot) {
    put(root + "first/both.txt", "first");
    put(root + "second/both.txt", "second");
    put(root + "second/only2.txt", "2");
    put(root + "rooted.txt", "root");
    put(root + "first/sub/deep.txt", "deep");

    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"both.txt", root + "first/both.txt"}, {"only2.txt", root + "second/only2.txt"},
        {"rooted.txt", root + "rooted.txt"},   {"sub/deep.txt", root + "first/sub/deep.txt"},
        {"nowhere.txt", "nowhere.txt"},  // unchanged when not found
        {"/abs/olute.txt", "/abs/olute.txt"},  {"", ""},
    };
    // both.txt exists in both folders and must come from the first, while rooted.txt is in neither
    // and is found in the root itself. A name that cannot be resolved comes back unchanged, so the
    // result alone does not prove that a file exists.
    for (const Case& c : cases) EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;

    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"first", "second"}));
    // The true flag puts the entry at the front. both.txt was resolved to first/ a moment ago, so
    // that earlier answer must be dropped too.
    files->addSearchPath("second", true);
    EXPECT_EQ(files->fullPathForFilename("both.txt"), root + "second/both.txt");
    EXPECT_EQ(files->getStringFromFile("both.txt"), "second");

    // Absolute entries are used as they are.
    put(tempDir() + "elsewhere/both.txt", "abs");
    // Replaces the whole list. rooted.txt is still found below, because the root is searched
    // without being listed.
    files->setSearchPaths({tempDir() + "elsewhere", "first"});
    EXPECT_EQ(files->getStringFromFile("both.txt"), "abs");
    EXPECT_TRUE(files->isFileExist("rooted.txt"));
    EXPECT_FALSE(files->isFileExist("nowhere.txt"));
    EXPECT_FALSE(files->isFileExist("first"));  // a folder is not a file
}

TEST_F(FileUtilsTest, ChangingTheRootOrPathsForgetsEarlierAnswers) {
    put(root + "second/x.txt", "old");
    EXPECT_EQ(files->getStringFromFile("x.txt"), "old");
    put(root + "first/x.txt", "new");
    // The list is the same as before, yet setting it must discard the remembered second/x.txt, so
    // that the new file in first/ takes precedence.
    files->setSearchPaths({"first", "second"});
    EXPECT_EQ(files->getStringFromFile("x.txt"), "new");

    std::string other = tempDir() + "other/";
    put(other + "first/x.txt", "other root");
    // The search paths survive a change of root: x.txt is now found in first/ below the new root.
    // The missing slash is added, as the getter shows.
    files->setDefaultResourceRootPath(other.substr(0, other.size() - 1));  // no trailing slash
    EXPECT_EQ(files->getDefaultResourceRootPath(), other);
    EXPECT_EQ(files->getStringFromFile("x.txt"), "other root");
}

TEST_F(FileUtilsTest, WholeFileReadsAndWrites) {
    // The explicit length is needed because the text contains a zero byte, where a plain C string
    // would end after "a".
    const std::string binary("a\0b\xff\n", 5);
    const std::string path = tempDir() + "out/nested/data.bin";
    ASSERT_TRUE(files->writeStringToFile(binary, path));  // creates the folders
    EXPECT_EQ(files->getStringFromFile(path), binary);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(files->getDataFromFile(path, bytes));
    EXPECT_EQ(bytes.size(), 5u);

    ASSERT_TRUE(files->writeStringToFile("shorter", path));
    EXPECT_EQ(files->getStringFromFile(path), "shorter");
    EXPECT_FALSE(fs::exists(path + ".part"));

    EXPECT_TRUE(files->removeFile(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(files->removeFile(path));  // already gone
    // A missing file reads as an empty string, just as an empty file would; getDataFromFile tells
    // the two apart by its return value.
    EXPECT_EQ(files->getStringFromFile(path), "");
    EXPECT_FALSE(files->getDataFromFile(path, bytes));
    // The vector still held the five bytes of the earlier read, so a failed read has to clear it.
    EXPECT_TRUE(bytes.empty());

    // A file where a folder should be.
    put(tempDir() + "blocker", "x");
    EXPECT_FALSE(files->createDirectory(tempDir() + "blocker/sub"));
    // Starts after the createDirectory check, so the single line counted belongs to the failed
    // write.
    LogCapture log;
    EXPECT_FALSE(files->writeStringToFile("x", tempDir() + "blocker/sub/file"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(FileUtilsTest, WritablePathDefaultsToTheUserDataFolder) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied because setenv may invalidate the pointers that getenv returned. From here on the old
    // pointers serve only to tell whether a variable was set.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    // The default folder is worked out by a new instance, so the instance has to go before each
    // change of the environment.
    FileUtils::destroyInstance();
    setenv("XDG_DATA_HOME", (tempDir() + "xdg").c_str(), 1);
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), tempDir() + "xdg/kettlerockglide/");
    EXPECT_TRUE(fs::is_directory(tempDir() + "xdg/kettlerockglide"));

    FileUtils::destroyInstance();
    // Without XDG_DATA_HOME the path must fall back to .local/share below HOME.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (tempDir() + "home").c_str(), 1);
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), tempDir() + "home/.local/share/kettlerockglide/");
    EXPECT_TRUE(fs::is_directory(tempDir() + "home/.local/share/kettlerockglide"));

    FileUtils::getInstance()->setWritablePath(tempDir() + "chosen");
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), tempDir() + "chosen/");
    EXPECT_TRUE(fs::is_directory(tempDir() + "chosen"));

    // No else branch is needed, since the variable was already unset above; HOME was given a value
    // and may have to be unset again. The checks above are all EXPECTs, so a failing one does not
    // skip this clean-up.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    // Drops the instance that still points into this test's temporary folder.
    FileUtils::destroyInstance();
}

TEST_F(FileUtilsTest, ResourcesComeFromTheSourceAloneAndUserFilesFromDisk) {
    // A memory source labelled with a real folder that also holds files on
    // disk: under the label, only the source answers.
    put(root + "first/disk.txt", "on disk");
    auto memory = std::make_unique<MemoryFileSource>(root);
    memory->addFile("second/mem.txt", {'m'});
    memory->addFile("top.txt", {'t'});
    // Ownership passes to FileUtils, and the source's label becomes the resource root.
    files->setFileSource(std::move(memory));
    EXPECT_EQ(files->getDefaultResourceRootPath(), root);

    EXPECT_EQ(files->fullPathForFilename("mem.txt"), root + "second/mem.txt");
    EXPECT_EQ(files->getStringFromFile("mem.txt"), "m");
    EXPECT_EQ(files->getStringFromFile(root + "second/mem.txt"), "m");  // a resolved name reads back
    EXPECT_EQ(files->getStringFromFile("top.txt"), "t");
    EXPECT_TRUE(files->isFileExist(root + "top.txt"));
    // disk.txt does exist in first/ below the labelled folder, but the memory source does not have
    // it. The absolute path to it must fail in the same way.
    EXPECT_FALSE(files->isFileExist("disk.txt"));
    EXPECT_EQ(files->getStringFromFile(root + "first/disk.txt"), "");
    // Names are refused, not resolved, when they climb out of a search path.
    EXPECT_EQ(files->getStringFromFile("../res/top.txt"), "");

    // Outside the root: the user's own files, on disk.
    put(tempDir() + "save/result.png", "capture");
    EXPECT_TRUE(files->isFileExist(tempDir() + "save/result.png"));
    EXPECT_EQ(files->getStringFromFile(tempDir() + "save/result.png"), "capture");

    // Back to a folder: the disk file is found, the memory ones are gone.
    files->setDefaultResourceRootPath(root);
    EXPECT_EQ(files->getStringFromFile("disk.txt"), "on disk");
    EXPECT_FALSE(files->isFileExist("mem.txt"));
}

TEST_F(FileUtilsTest, DataNamesCannotReachFilesBesideTheRoot) {
    put(tempDir() + "secret.txt", "secret");
    put(root + "first/ok.txt", "ok");
    LogCapture log;
    // Each name would lead to secret.txt if it were simply appended: the first and third from the
    // root, the second from a search path such as first/.
    for (const char* name : {"../secret.txt", "../../secret.txt", "first/../../secret.txt"}) {
        EXPECT_FALSE(files->isFileExist(name)) << name;
        EXPECT_EQ(files->getStringFromFile(name), "") << name;
    }
    // Two calls are made for each name, but there are only three lines in all, one for each name.
    EXPECT_EQ(log.count("refused"), 3u);
    // A relative name is never looked for in the current directory either.
    EXPECT_EQ(files->getStringFromFile("CMakeCache.txt"), "");
    // An ordinary name must still resolve after the refusals.
    EXPECT_EQ(files->getStringFromFile("ok.txt"), "ok");
}

// The trailing slash is kept, so a file name can be appended directly. A bare name gives an empty
// string, which leaves the appended name relative.
TEST(FileUtilsPathTest, DirectoryOf) {
    EXPECT_EQ(FileUtils::directoryOf("/a/b/c.plist"), "/a/b/");
    EXPECT_EQ(FileUtils::directoryOf("sheets/c.plist"), "sheets/");
    EXPECT_EQ(FileUtils::directoryOf("c.plist"), "");
}

// A disk that takes no byte (write answering 0) ends the write with an error
// instead of asking again for ever; short writes and interruptions go on.
TEST(WriteAll, EndsWhenTheDiskTakesNothingAndGoesOnAfterShortWrites) {
    static int calls;
    static std::string written;
    const struct {
        const char* what;
        WriteCall call;
        bool ok;
        int error;
    } cases[] = {
        {"takes nothing", [](int, const void*, size_t) -> ssize_t { return ++calls > 1000 ? -1 : 0; }, false,
         EIO},
        {"one byte a call",
         [](int, const void* p, size_t) -> ssize_t {
             ++calls;
             written += *static_cast<const char*>(p);
             return 1;
         },
         true, 0},
        {"interrupted first",
         [](int, const void* p, size_t n) -> ssize_t {
             if (++calls == 1) return errno = EINTR, -1;
             written.append(static_cast<const char*>(p), n);
             return ssize_t(n);
         },
         true, 0},
        {"disk full", [](int, const void*, size_t) -> ssize_t { return ++calls, errno = ENOSPC, -1; }, false,
         ENOSPC},
    };
    const std::string data = "kettle";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls = 0;
        written.clear();
        errno = 0;
        EXPECT_EQ(writeAll(3, reinterpret_cast<const uint8_t*>(data.data()), data.size(), c.call), c.ok);
        EXPECT_LT(calls, 10);
        EXPECT_EQ(written, c.ok ? data : std::string());
        if (!c.ok) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

}  // namespace
}  // namespace ke::test
