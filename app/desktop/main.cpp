// The `kettle` desktop runner: the game in an SDL2 window, or headless at
// fixed 1/60 s frames (null renderer; GL on the offscreen driver with
// --screenshot). Either way a session (GameSession) decides who plays and
// what is reported; the last line printed is its JSON.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "DesktopHost.h"
#include "GameSession.h"
#include "Graphics.h"
#include "Options.h"
#include "VerifyCommand.h"
#include "Scenes/GameApplication.h"
#include "Services/RunProofRecorder.h"
#include "Utils/Tuning.h"
#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "audio/openal/OpenALAudio.h"
#include "base/StartupTrace.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Random.h"

namespace {

constexpr float kFrameSeconds = 1.0f / 60;

// The window plays through the machine's sound device; without one the game
// runs silent (the factory has said so in one line).
void installDeviceAudio() {
    ke::StartupTrace::Scope step("sound_device");
    if (ke::OpenALAudio* device = ke::createOpenALAudioEngine()) {
        ke::AudioEngine::setInstance(device);
        return;
    }
    ke::AudioEngine::installSilent();
}

int runHeadless(const DesktopOptions& options, ke::Application& app, GameSession& session) {
    ke::Director* director = ke::Director::getInstance();
    director->setOpenGLView(ke::GLView::createWithFrameSize(
        "KettleRockGlide", ke::Size(float(options.deviceWidth), float(options.deviceHeight))));
    ke::AudioEngine::installSilent();
    HeadlessGraphics graphics;
    if (!graphics.install(options)) return 1;
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "kettle: launch failed\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    bool more = session.beforeFrame();
    while (more) {
        Clock::time_point start = Clock::now();
        director->mainLoop(kFrameSeconds);
        session.afterFrame(std::chrono::duration<double>(Clock::now() - start).count());
        more = session.beforeFrame();
    }
    if (!session.getFailure().empty()) {
        std::fprintf(stderr, "kettle: %s\n", session.getFailure().c_str());
        return 2;
    }
    bool ok = session.finish();
    // The screenshot is the last frame: drawn once more with dt 0, so the
    // picture is exactly the state the report describes.
    if (!options.screenshotPath.empty()) {
        graphics.captureNextFrame();
        director->mainLoop(0);
    }
    std::printf("%s\n", session.reportJson().c_str());
    std::fflush(stdout);
    ok = graphics.finish() && ok;
    return ok ? 0 : 1;
}

// The folder the game saves into can take a file: found out now, not when
// the first save fails at the end of a session.
bool probeWritable(const std::string& dir, std::string& error) {
    ke::FileUtils* files = ke::FileUtils::getInstance();
    if (!files->isDirectoryExist(dir) && !files->createDirectory(dir)) {
        error = "cannot make the writable folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    const std::string probe = dir + ".kettle-write-test";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write in the writable folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Without --seed one is drawn here, so that the report names the seed
// that plays the same session again.
void seedRandom(DesktopOptions& options) {
    if (!options.hasSeed) {
        std::random_device entropy;
        options.seed = (uint64_t(entropy()) << 32) ^ uint64_t(entropy());
        options.hasSeed = true;
    }
    ke::RandomSource::seed(options.seed);
}

// The game's assets and the folder it saves into, each checked before
// anything reads from or writes to it.
bool setUpFolders(const DesktopOptions& options, std::string& error) {
    ke::FileUtils* files = ke::FileUtils::getInstance();
    const std::string resources =
        options.resourcesDir.empty() ? std::string(KE_RESOURCE_DIR) : options.resourcesDir;
    if (!files->isDirectoryExist(resources)) {
        error = "--resources: " + resources + " is not a folder";
        return false;
    }
    files->setDefaultResourceRootPath(resources + "/");
    std::string writable = options.writableDir;
    if (writable.empty()) {
        writable = files->getWritablePath();
    } else if (writable.back() != '/') {
        writable += '/';
    }
    if (!probeWritable(writable, error)) return false;
    files->setWritablePath(writable);
    return true;
}

int runWindowed(const DesktopOptions& options, ke::Application& app, GameSession& session) {
    // The sound device opens beside the window and its context; the launch, which preloads
    // the sounds through it, waits for it.
    std::thread deviceAudio(installDeviceAudio);
    auto joinAudio = [&deviceAudio] {
        if (!deviceAudio.joinable()) return;
        ke::StartupTrace::Scope step("sound_wait");
        deviceAudio.join();
    };
    const int status = runWindowFromOptions(options, app, session, joinAudio);
    joinAudio();  // the window may have failed before the launch
    // The device closes before the process's exit tears the library down.
    ke::AudioEngine::installSilent();
    if (!session.getFailure().empty()) {
        std::fprintf(stderr, "kettle: %s\n", session.getFailure().c_str());
        return 2;
    }
    const bool saved = session.finish();
    std::printf("%s\n", session.reportJson().c_str());
    std::fflush(stdout);
    return status != 0 ? status : saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], "verify")) return runVerifyCommand(argc - 2, argv + 2, KE_RESOURCE_DIR);
    ke::StartupTrace::record("before_main", 0, ke::StartupTrace::nowMs());
    DesktopOptions options;
    std::string error;
    if (!parseDesktopOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kettle: %s\n%s", error.c_str(), desktopUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(desktopUsage(), stdout);
        return 0;
    }
    seedRandom(options);
    if (!setUpFolders(options, error)) {
        std::fprintf(stderr, "kettle: %s\n", error.c_str());
        return 2;
    }
    // A balance study's rules are in force before the first scene is made; the shipped game
    // never reads a tuning file.
    if (!options.tuningFile.empty()) {
        Tuning tuning;
        if (!Tuning::load(options.tuningFile, tuning, error)) {
            std::fprintf(stderr, "kettle: --tuning: %s\n", error.c_str());
            return 2;
        }
        Tuning::use(tuning);
        // Runs under other rules prove nothing about the game's.
        RunProofRecorder::getInstance()->setEnabled(false);
    }
    installDesktopHost();

    GameSession session(options, !options.headless);
    if (!session.prepare(error)) {
        std::fprintf(stderr, "kettle: %s\n", error.c_str());
        return 2;
    }
    // A proof is played on the frame it was made on, whatever --device says.
    session.proofFrame(options.deviceWidth, options.deviceHeight);

    static GameApplication app;  // registers itself; lives to the end
    // The sheets decode beside the sound device, the window and the context being made.
    {
        ke::StartupTrace::Scope step("prefetch");
        app.applicationWillLaunch();
    }
    if (options.headless) return runHeadless(options, app, session);
    return runWindowed(options, app, session);
}
