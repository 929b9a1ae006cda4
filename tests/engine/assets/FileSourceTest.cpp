// The file sources behind FileUtils, each through the same interface: a
// folder on disk and bytes in memory (the Android asset source is the third:
// tests/app/AssetManagerFileSourceTest.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>

#include "assets/FolderFileSource.h"
#include "assets/MemoryFileSource.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct SourceKind {
    const char* name;
    // A source holding "top.txt", "images/a.png" and "images/deep/b.plist",
    // with "secret.txt" beside its root (a sibling the names must not reach).
    std::function<std::unique_ptr<FileSource>(const std::string& dir)> make;
};

std::unique_ptr<FileSource> makeFolder(const std::string& dir) {
    put(dir + "root/top.txt", "top");
    put(dir + "root/images/a.png", std::string("\x89PNG\0a", 6));
    put(dir + "root/images/deep/b.plist", "<plist/>");
    put(dir + "secret.txt", "secret");
    return std::make_unique<FolderFileSource>(dir + "root");
}

std::unique_ptr<FileSource> makeMemory(const std::string& dir) {
    put(dir + "secret.txt", "secret");
    auto source = std::make_unique<MemoryFileSource>(dir + "root/");
    source->addFile("top.txt", bytes("top"));
    source->addFile("images/a.png", bytes(std::string("\x89PNG\0a", 6)));
    source->addFile("images/deep/b.plist", bytes("<plist/>"));
    return source;
}

void PrintTo(const SourceKind& k, std::ostream* os) {
    *os << k.name;
}

class FileSourceTest : public EngineTest, public testing::WithParamInterface<SourceKind> {};

TEST_P(FileSourceTest, ReadsItsFilesWholeAndNothingOutsideItsRoot) {
    std::unique_ptr<FileSource> source = GetParam().make(tempDir());
    EXPECT_EQ(source->getRoot(), tempDir() + "root/");

    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_TRUE(source->read("images/a.png", out));
    EXPECT_EQ(out, bytes(std::string("\x89PNG\0a", 6)));
    EXPECT_TRUE(source->read("images/deep/b.plist", out));
    EXPECT_EQ(out, bytes("<plist/>"));
    EXPECT_TRUE(source->isFile("top.txt"));

    // Missing files and folders: false, quietly (the reader that asked says what it missed).
    {
        LogCapture log;
        for (const char* name : {"nothing.png", "images", "images/deep", "images/a.png/x"}) {
            EXPECT_FALSE(source->isFile(name)) << name;
            out = {9};
            EXPECT_FALSE(source->read(name, out)) << name;
            EXPECT_TRUE(out.empty()) << name;
        }
        EXPECT_TRUE(log.lines().empty());
    }

    // Names that could leave the root, as a data file might give them: refused
    // before the source looks, one line for each read.
    const std::string refused[] = {
        "../secret.txt",
        "images/../../secret.txt",
        "images/..",
        "./top.txt",
        "images/./a.png",
        "/etc/passwd",
        tempDir() + "secret.txt",
        "images//a.png",
        "images/",
        "images\\a.png",
        std::string("top.txt\0x", 9),
        "",
    };
    for (const std::string& name : refused) {
        LogCapture log;
        EXPECT_FALSE(FileSource::isSafeName(name)) << name;
        EXPECT_FALSE(source->isFile(name)) << name;
        EXPECT_FALSE(source->read(name, out)) << name;
        EXPECT_TRUE(out.empty()) << name;
        EXPECT_EQ(log.lines().size(), 1u) << name;
    }
    // Dots inside a part are ordinary characters.
    EXPECT_TRUE(FileSource::isSafeName("images/..a.png"));
    EXPECT_TRUE(FileSource::isSafeName(".hidden"));
}

INSTANTIATE_TEST_SUITE_P(Sources, FileSourceTest,
                         testing::Values(SourceKind{"Folder", makeFolder}, SourceKind{"Memory", makeMemory}),
                         [](const testing::TestParamInfo<SourceKind>& info) { return info.param.name; });

using FileSourceLimitsTest = EngineTest;

TEST_F(FileSourceLimitsTest, FilesOverTheCapAreRefusedWithoutBeingRead) {
    // A sparse file: as large as it says, without using the disk.
    const std::string big = tempDir() + "root/huge.bin";
    put(big, "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(FileSource::kMaxFileBytes) + 1), 0);
    put(tempDir() + "root/small.bin", "ok");
    FolderFileSource folder(tempDir() + "root");
    std::vector<uint8_t> out;
    {
        LogCapture log;
        EXPECT_TRUE(folder.isFile("huge.bin"));
        EXPECT_FALSE(folder.read("huge.bin", out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.count("larger than"), 1u);
    }
    EXPECT_TRUE(folder.read("small.bin", out));

    MemoryFileSource memory;
    ASSERT_TRUE(memory.addFile("huge.bin", std::vector<uint8_t>(FileSource::kMaxFileBytes + 1)));
    LogCapture log;
    EXPECT_FALSE(memory.read("huge.bin", out));
    EXPECT_EQ(log.count("larger than"), 1u);
    EXPECT_FALSE(memory.addFile("../up.bin", {}));
}

TEST_F(FileSourceLimitsTest, FolderSourceDoesNotWaitOnAPipeNamedLikeAnAsset) {
    fs::create_directories(tempDir() + "root/sounds");
    ASSERT_EQ(::mkfifo((tempDir() + "root/sounds/SE_Jump2.mp3").c_str(), 0600), 0);
    FolderFileSource folder(tempDir() + "root");
    std::vector<uint8_t> out;
    EXPECT_FALSE(folder.isFile("sounds/SE_Jump2.mp3"));
    EXPECT_FALSE(folder.read("sounds/SE_Jump2.mp3", out));  // returns: nobody writes to the pipe
}

// Links inside the folder are the folder's; a link that leads out of it, to
// a file or through a linked sub-folder, is refused with one line, as is
// everything behind it. The folder itself may be reached through a link.
TEST_F(FileSourceLimitsTest, FolderSourceRefusesLinksThatLeadOutOfTheFolder) {
    put(tempDir() + "root/images/a.png", "inside");
    put(tempDir() + "secret/key.txt", "outside");
    fs::create_symlink(tempDir() + "root/images/a.png", tempDir() + "root/images/b.png");
    fs::create_symlink(tempDir() + "secret/key.txt", tempDir() + "root/images/c.png");
    fs::create_symlink("../../secret/key.txt", tempDir() + "root/images/d.png");
    fs::create_directory_symlink(tempDir() + "secret", tempDir() + "root/fonts");
    fs::create_directory_symlink(tempDir() + "root", tempDir() + "linked-root");
    const struct {
        const char* name;
        bool read;
    } cases[] = {
        {"images/a.png", true},  {"images/b.png", true},   {"images/c.png", false},
        {"images/d.png", false}, {"fonts/key.txt", false},
    };
    for (const char* root : {"root", "linked-root"}) {
        FolderFileSource folder(tempDir() + root);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(root) + "/" + c.name);
            LogCapture log;
            std::vector<uint8_t> out;
            EXPECT_EQ(folder.isFile(c.name), c.read);
            EXPECT_EQ(folder.read(c.name, out), c.read);
            EXPECT_EQ(std::string(out.begin(), out.end()), c.read ? "inside" : "");
            EXPECT_EQ(log.count("leads outside"), c.read ? 0u : 1u);
        }
    }
}

}  // namespace
}  // namespace ke::test
