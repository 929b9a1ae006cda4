// The APK's asset source, compiled here against the declarations of the NDK
// calls it makes (app/android/AssetManagerNdk.h), which this file implements
// over a folder: open, length, read in pieces, close, and the failures a
// damaged or truncated APK gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AssetManagerFileSource.h"
#include "AssetManagerNdk.h"
#include "support/TestSupport.h"

// A folder standing in for the APK's assets, with the faults a test asks for.
struct AAssetManager {
    std::string root;
    size_t chunk = 4096;        // the most one AAsset_read returns
    bool lengthFails = false;   // AAsset_getLength64 answers -1
    off64_t claimedLength = -1;  // >= 0: the length reported instead of the file's
    bool readFails = false;     // AAsset_read answers -1 after the first piece
    int openAssets = 0;
};

struct AAsset {
    AAssetManager* manager;
    int fd;
    off64_t length;
    int reads = 0;
};

extern "C" {
// Only a JVM hands out a manager; without one the source is refused before this is asked.
AAssetManager* AAssetManager_fromJava(JNIEnv*, jobject) {
    return nullptr;
}

AAsset* AAssetManager_open(AAssetManager* manager, const char* filename, int) {
    const std::string path = manager->root + filename;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;  // folders do not open
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    ++manager->openAssets;
    return new AAsset{manager, fd, off64_t(st.st_size)};
}

off64_t AAsset_getLength64(AAsset* asset) {
    if (asset->manager->lengthFails) return -1;
    return asset->manager->claimedLength >= 0 ? asset->manager->claimedLength : asset->length;
}

int AAsset_read(AAsset* asset, void* buf, size_t count) {
    if (asset->manager->readFails && asset->reads > 0) return -1;
    ++asset->reads;
    return int(::read(asset->fd, buf, std::min(count, asset->manager->chunk)));
}

void AAsset_close(AAsset* asset) {
    ::close(asset->fd);
    --asset->manager->openAssets;
    delete asset;
}
}

namespace ke::test {
namespace {

namespace fs = std::filesystem;

class AssetManagerFileSourceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        manager.root = tempDir() + "assets/";
        put("top.txt", "top");
        put("images/a.png", std::string("\x89PNG\0a", 6));
        put("empty.txt", "");
        for (int i = 0; i < 100000; ++i) large.push_back(char('a' + (i * 7919) % 26));
        put("sounds/large.bin", large);
        fs::create_directories(manager.root + "images/deep");
    }
    void TearDown() override {
        EXPECT_EQ(manager.openAssets, 0) << "an asset was left open";
        EngineTest::TearDown();
    }
    void put(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(manager.root + name).parent_path());
        std::ofstream(manager.root + name, std::ios::binary) << text;
    }
    static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

    AAssetManager manager;
    AssetManagerFileSource source{&manager};
    std::string large;
};

TEST_F(AssetManagerFileSourceTest, ReadsAssetsWholeUnderTheirOwnNames) {
    EXPECT_EQ(source.getRoot(), "");
    std::vector<uint8_t> out{1, 2};
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : {Case{"top.txt", "top"}, Case{"images/a.png", std::string("\x89PNG\0a", 6)},
                          Case{"empty.txt", ""}, Case{"sounds/large.bin", large}}) {
        EXPECT_TRUE(source.isFile(c.name)) << c.name;
        ASSERT_TRUE(source.read(c.name, out)) << c.name;
        EXPECT_EQ(out, bytes(c.content)) << c.name;
    }
    // The asset manager hands out a large asset in pieces, as small as it likes.
    manager.chunk = 1;
    ASSERT_TRUE(source.read("top.txt", out));
    EXPECT_EQ(out, bytes("top"));
    manager.chunk = 999;
    ASSERT_TRUE(source.read("sounds/large.bin", out));
    EXPECT_EQ(out, bytes(large));
}

TEST_F(AssetManagerFileSourceTest, MissingAssetsAndFoldersAreQuietlyAbsentAndUnsafeNamesNeverOpen) {
    std::vector<uint8_t> out{9};
    {
        LogCapture log;
        for (const char* name : {"nothing.png", "images", "images/deep", "top.txt/x"}) {
            EXPECT_FALSE(source.isFile(name)) << name;
            EXPECT_FALSE(source.read(name, out)) << name;
            EXPECT_TRUE(out.empty()) << name;
        }
        EXPECT_TRUE(log.lines().empty());
    }
    for (const char* name : {"../top.txt", "/etc/passwd", "images//a.png", ""}) {
        LogCapture log;
        EXPECT_FALSE(source.read(name, out)) << name;
        EXPECT_EQ(log.lines().size(), 1u) << name;
    }
}

TEST_F(AssetManagerFileSourceTest, ABadLengthATruncatedOrFailingReadAndAnOversizedAssetAreRefused) {
    struct Case {
        const char* what;
        bool lengthFails;
        off64_t claimedLength;
        bool readFails;
        const char* logged;
    };
    const Case cases[] = {
        {"no length", true, -1, false, "no length"},
        {"shorter than its length", false, 20, false, "3 of 20 bytes"},
        {"a read error", false, -1, true, "cannot read asset sounds/large.bin"},
        // Refused on its length alone: nothing that large is allocated.
        {"over the cap", false, off64_t(FileSource::kMaxFileBytes) + 1, false, "larger than"},
    };
    for (const Case& c : cases) {
        manager.lengthFails = c.lengthFails;
        manager.claimedLength = c.claimedLength;
        manager.readFails = c.readFails;
        const char* name = c.readFails ? "sounds/large.bin" : "top.txt";
        LogCapture log;
        std::vector<uint8_t> out{1};
        EXPECT_FALSE(source.read(name, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_EQ(log.count(c.logged), 1u) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_EQ(manager.openAssets, 0) << c.what;
    }
}

TEST_F(AssetManagerFileSourceTest, NoHostManagerGivesNoSourceAndSaysSo) {
    LogCapture log;
    EXPECT_EQ(AssetManagerFileSource::fromJava(nullptr, nullptr), nullptr);
    EXPECT_EQ(log.count("no asset manager"), 1u);
}

}  // namespace
}  // namespace ke::test
