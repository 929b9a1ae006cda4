// The game read entirely from a file source in memory: every resource is
// copied from Resources/ into a MemoryFileSource whose root names an empty
// folder, so a reader that went to the disk by path behind the source's back
// would find nothing there and draw something else. The run from the title
// to the result screen must give the same pictures as the same run read from
// the Resources/ folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/TitleLayer.h"
#include "assets/FileUtils.h"
#include "assets/MemoryFileSource.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/desktop/OffscreenGL.h"
#include "render/Renderer.h"
#include "render/gles/GLRenderer.h"
#include "scene/Scene.h"
#include "storage/UserDefault.h"
#include "support/LaunchedGameGLTest.h"
#include "support/RunPilot.h"

namespace {

namespace fs = std::filesystem;
using ke::test::Picture;

// A memory source that notes every name read through it.
class NotingSource : public ke::FileSource {
public:
    explicit NotingSource(const std::string& root) : ke::FileSource(root), _files(root) {}
    bool add(const std::string& name, std::vector<uint8_t> bytes) {
        return _files.addFile(name, std::move(bytes));
    }
    const std::set<std::string>& namesRead() const { return _read; }

protected:
    bool isFileAt(const std::string& name) const override { return _files.isFile(name); }
    ReadStatus readAt(const std::string& name, std::vector<uint8_t>& out, size_t) const override {
        _read.insert(name);
        return _files.read(name, out) ? ReadStatus::Ok : ReadStatus::Missing;
    }

private:
    ke::MemoryFileSource _files;
    mutable std::set<std::string> _read;
};

class ResourcesInMemoryTest : public gametest::LaunchedGameGLTest {
protected:
    // One frame drawn by the GL renderer, read back.
    Picture shot() {
        useGL(true);
        step(1);
        Picture picture = readFrame();
        useGL(false);
        return picture;
    }

    // From a fresh start (scenes, caches, save, seed) reading its files from
    // `source` (nullptr: the resource folder) to the result screen; a picture
    // of the title, the tap-to-start screen, the run and the result.
    void playToResult(std::unique_ptr<ke::FileSource> source, const std::string& save,
                      std::vector<Picture>& shots) {
        restartFixture();
        if (source) ke::FileUtils::getInstance()->setFileSource(std::move(source));
        ke::UserDefault::setStoragePath(tempDir() + save);
        useGL(false);

        ASSERT_TRUE(app.applicationDidFinishLaunching());
        step(90);
        auto* title = dynamic_cast<TitleLayer*>(running());
        ASSERT_NE(title, nullptr);
        shots.push_back(shot());

        tapNode(title->getChildByTag(TitleLayer::kTagStartMenu)->getChildByTag(TitleLayer::kTagStart));
        GameScene* scene = nullptr;
        ASSERT_TRUE(stepUntil([&] { return (scene = dynamic_cast<GameScene*>(running())) != nullptr; }, 120));
        step(45);
        shots.push_back(shot());

        fingerTap(ke::Vec2(160, 240));
        ASSERT_TRUE(scene->getIsGameStart());
        pilotFrames(scene->getGameLayer(), 150, ke::Vec2(160, 240));
        shots.push_back(shot());

        // Nobody jumps any more: the run ends at the next gap, the result fades in.
        touchEnd(0, ke::Vec2(160, 240));
        ASSERT_TRUE(stepUntil([&] { return scene->getIsGameOver(); }, 600));
        ASSERT_TRUE(stepUntil(
            [&] {
                return !ke::Director::getInstance()->isInTransition() &&
                       dynamic_cast<ClearLayer*>(running()->getChildByTag(1));
            },
            400));
        step(90);
        shots.push_back(shot());
    }

    GameApplication app;
};

TEST_F(ResourcesInMemoryTest, TheGameRunsFromMemoryWithTheSamePicturesAsFromTheFolder) {
    // Every file of Resources/, by its name inside it.
    const std::string empty = tempDir() + "empty/";
    fs::create_directories(empty);
    auto memory = std::make_unique<NotingSource>(empty);
    for (const auto& entry : fs::recursive_directory_iterator(KE_RESOURCE_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(
            memory->add(fs::relative(entry.path(), KE_RESOURCE_DIR).generic_string(), std::move(bytes)));
    }
    const NotingSource* noted = memory.get();

    // From memory first, so that nothing the folder run loaded is still cached.
    std::vector<Picture> fromMemory;
    playToResult(std::move(memory), "memory.kvs", fromMemory);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(empty));
    // Every kind of file the game reads came through the source.
    for (const char* name : {"images/main_gameimage.plist", "images/main_gameimage.png", "data/Object.xml"}) {
        EXPECT_EQ(noted->namesRead().count(name), 1u) << name;
    }
    std::set<std::string> kinds;
    for (const std::string& name : noted->namesRead()) kinds.insert(fs::path(name).extension().string());
    for (const char* kind : {".png", ".plist", ".fnt", ".ttf", ".xml"})
        EXPECT_EQ(kinds.count(kind), 1u) << kind;

    std::vector<Picture> fromFolder;
    playToResult(nullptr, "folder.kvs", fromFolder);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(fromMemory.size(), fromFolder.size());
    const char* names[] = {"title", "taptostart", "midrun", "result"};
    for (size_t i = 0; i < fromFolder.size(); ++i) {
        ASSERT_FALSE(fromFolder[i].empty()) << names[i];
        EXPECT_EQ(fromMemory[i].width, fromFolder[i].width) << names[i];
        EXPECT_EQ(ke::test::countDifferingPixels(fromMemory[i], fromFolder[i], 0), 0u) << names[i];
    }
    // Real screens, not four empty frames: each one differs from the next.
    for (size_t i = 1; i < fromMemory.size(); ++i)
        EXPECT_GT(ke::test::countDifferingPixels(fromMemory[i - 1], fromMemory[i], 8), 10000u) << names[i];
}

}  // namespace
