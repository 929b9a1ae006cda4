// The phone's sound device as the Android host drives it: opened on a worker
// while the first screen is prepared, asleep from onPause to onResume. In a
// child process of this test program whose OpenAL mixes for its null driver
// (it reads its drivers once per process), as a phone's device would, in
// real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AndroidHost.h"
#include "assets/FolderFileSource.h"
#include "audio/DeferredAudioEngine.h"
#include "audio/openal/OpenALAudio.h"
#include "support/GameView.h"
#include "support/TestSupport.h"
#include "support/ThreadSwitches.h"

namespace {

constexpr int64_t kMs = 1000000;

class AndroidHostSoundTest : public ke::test::EngineTest {
protected:
    AndroidHostSoundTest() : EngineTest(gametest::gameView()) {}
};

// What the phone's threads did, as an exit code with its reason on stderr.
int launchPauseAndResume(const std::string& filesDir) {
    const auto before = ke::test::threadSwitches();
    AndroidHost host;
    host.surfaceChanged(640, 960, filesDir, std::make_unique<ke::FolderFileSource>(KE_RESOURCE_DIR));
    auto* deferred = dynamic_cast<ke::DeferredAudioEngine*>(ke::AudioEngine::getInstance());
    if (!host.isLaunched() || !deferred) return std::fprintf(stderr, "no launch or no deferred device\n"), 1;
    deferred->waitUntilOpen();
    auto* device = dynamic_cast<ke::OpenALAudio*>(deferred->getBackend());
    if (!device) return std::fprintf(stderr, "no OpenAL device behind the host\n"), 2;
    int64_t now = 0;
    for (int frame = 0; frame < 30; ++frame) host.drawFrame(now += 16 * kMs);
    if (!device->isBackgroundMusicPlaying()) return std::fprintf(stderr, "no title music\n"), 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the stream is queued up

    host.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last wake-ups settle
    const auto asleep = ke::test::threadSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto later = ke::test::threadSwitches();
    int audioThreads = 0, woke = 0;
    for (const auto& thread : later) {
        const auto at = asleep.find(thread.first);
        // Every thread the launch added (the device's mixer, the music
        // stream, any other): none has work while the app is away.
        if (before.count(thread.first) || at == asleep.end() || thread.first == long(gettid())) continue;
        ++audioThreads;
        if (thread.second.second != at->second.second) {
            std::fprintf(stderr, "%s (%ld) woke %ld times in the background\n", thread.second.first.c_str(),
                         thread.first, thread.second.second - at->second.second);
            ++woke;
        }
    }
    if (!asleep.count(device->getStreamThreadId())) return std::fprintf(stderr, "no music stream\n"), 4;
    if (woke) return 5;

    const long pumped = ke::test::voluntarySwitches(device->getStreamThreadId());
    host.resume();
    for (int frame = 0; frame < 30; ++frame) host.drawFrame(now += 16 * kMs);
    if (!device->isBackgroundMusicPlaying())
        return std::fprintf(stderr, "the title music did not resume\n"), 6;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ke::test::voluntarySwitches(device->getStreamThreadId()) == pumped) {
        if (std::chrono::steady_clock::now() > end) return std::fprintf(stderr, "the stream never woke\n"), 7;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return audioThreads > 0 ? 0 : 8;
}

TEST_F(AndroidHostSoundTest, TheBackgroundPutsTheDeviceToSleepAndTheForegroundWakesIt) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    GTEST_FLAG_SET(death_test_style, ke::test::freshProcessDeathTestStyle());
    EXPECT_EXIT(std::_Exit(launchPauseAndResume(tempDir() + "files")), ::testing::ExitedWithCode(0), "");
    unsetenv("ALSOFT_DRIVERS");
}

}  // namespace
