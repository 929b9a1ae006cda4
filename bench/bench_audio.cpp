// The OpenAL backend: how long the launch's preload of every sound takes and
// what the decoded effects hold, what one frame of mixing costs, what the
// game thread allocates per play, and the audio threads' share of one core
// while a run's sound plays in real time.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/FileUtils.h"
#include "audio/openal/OpenALAudio.h"
#include "support/AllocationCounter.h"
#include "support/ThreadSwitches.h"

namespace {

// OpenAL reads its drivers once, at its first call: unless told otherwise,
// the device benchmark mixes for OpenAL's null device (real time, same
// mixing work, no speakers).
const bool kDriverChosen = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

const char* const kMusic[] = {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3"};
const char* const kEffects[] = {"SE_Enter.mp3", "SE_Fall.mp3", "SE_Jump2.mp3", "SE_Land2.mp3"};

void useGameFiles() {
    ke::FileUtils* files = ke::FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(KE_RESOURCE_DIR) + "/");
    files->setSearchPaths({"sounds"});
}

// Every sound the launch preloads, on a fresh mixer each time.
void BM_PreloadAllSounds(benchmark::State& state) {
    useGameFiles();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ke::OpenALAudio> mixer(ke::createOpenALLoopbackAudioEngine());
        state.ResumeTiming();
        for (const char* file : kMusic) mixer->preloadBackgroundMusic(file);
        for (const char* file : kEffects) mixer->preloadEffect(file);
        bytes = mixer->getDecodedEffectBytes();
        state.PauseTiming();
        mixer.reset();
        state.ResumeTiming();
    }
    state.counters["decoded_effect_bytes"] = double(bytes);
}
BENCHMARK(BM_PreloadAllSounds)->Unit(benchmark::kMillisecond);

// One game frame of sound (800 sample frames at 48 kHz): the music and a
// tap's five jumps, with the music's refills.
void BM_MixOneFrame(benchmark::State& state) {
    useGameFiles();
    std::unique_ptr<ke::OpenALAudio> mixer(ke::createOpenALLoopbackAudioEngine());
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    std::vector<float> out(800 * 2);
    long frame = 0;
    for (auto _ : state) {
        if (frame % 60 < 45 && frame % 9 == 0) mixer->playEffect("SE_Jump2.mp3");
        mixer->render(out.data(), 800);
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
}
BENCHMARK(BM_MixOneFrame)->Unit(benchmark::kMicrosecond);

// What the game thread does per play: a preloaded effect starts on a voice.
void BM_PlayEffect(benchmark::State& state) {
    useGameFiles();
    std::unique_ptr<ke::OpenALAudio> mixer(ke::createOpenALLoopbackAudioEngine());
    mixer->preloadEffect("SE_Jump2.mp3");
    const std::string file = "SE_Jump2.mp3";
    ke::test::AllocationCounter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(mixer->playEffect(file));
    state.counters["allocs_per_play"] =
        benchmark::Counter(double(allocations.count()) / double(state.iterations()));
}
BENCHMARK(BM_PlayEffect);

// CPU seconds of the process's threads named `name`, or (nullptr) of all
// threads but the calling one. OpenAL Soft's own threads carry no name.
double threadSeconds(const char* wanted) {
    const std::string self = std::to_string(gettid());
    double seconds = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        if (wanted ? name != wanted : self == entry->d_name) continue;
        // The first field: nanoseconds spent on a CPU (finer than stat's ticks).
        double ns = 0;
        std::ifstream(dir + "/schedstat") >> ns;
        seconds += ns * 1e-9;
    }
    closedir(tasks);
    return seconds;
}

// A run's sound in real time on the device: the music loops and a tap's
// five jumps and five landings ripple down the row every second, played
// from this thread at 60 frames a second as the game would.
void BM_AudioThreadsDuringARun(benchmark::State& state) {
    useGameFiles();
    (void)kDriverChosen;
    std::unique_ptr<ke::OpenALAudio> device(ke::createOpenALAudioEngine());
    if (!device) {
        state.SkipWithError("no OpenAL device (ALSOFT_DRIVERS)");
        return;
    }
    for (const char* file : kEffects) device->preloadEffect(file);
    device->playBackgroundMusic("BGM_InGame.mp3", true);
    double mixer = 0, stream = 0, wall = 0;
    for (auto _ : state) {
        const double others0 = threadSeconds(nullptr), stream0 = threadSeconds("ke-audio");
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 5 * 60; ++frame) {
            const int inSecond = frame % 60;
            if (inSecond < 45 && inSecond % 9 == 0) device->playEffect("SE_Jump2.mp3");
            if (inSecond >= 30 && inSecond % 9 == 3) device->playEffect("SE_Land2.mp3");
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frame + 1)));
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double streamed = threadSeconds("ke-audio") - stream0;
        stream += streamed;
        mixer += threadSeconds(nullptr) - others0 - streamed;
    }
    // OpenAL's mixer (and any other thread of the library).
    state.counters["mixer_thread_core_share"] = mixer / wall;
    state.counters["stream_thread_core_share"] = stream / wall;
}
BENCHMARK(BM_AudioThreadsDuringARun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Five seconds in the background after a run's sound: how often the device's
// threads (OpenAL's mixer, the music stream) wake. Argument 0: the app only
// pauses its sounds; 1: the host also puts the device to sleep.
void BM_BackgroundWakeUps(benchmark::State& state) {
    useGameFiles();
    (void)kDriverChosen;
    const auto before = ke::test::threadSwitches();
    std::unique_ptr<ke::OpenALAudio> device(ke::createOpenALAudioEngine());
    if (!device) {
        state.SkipWithError("no OpenAL device (ALSOFT_DRIVERS)");
        return;
    }
    device->playBackgroundMusic("BGM_InGame.mp3", true);
    device->playEffect("SE_Fall.mp3", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double mixer = 0, stream = 0;
    for (auto _ : state) {
        device->pauseBackgroundMusic();
        device->pauseAllEffects();
        if (state.range(0)) device->enterBackground();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = ke::test::threadSwitches();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto end = ke::test::threadSwitches();
        for (const auto& thread : end) {
            const auto from = start.find(thread.first);
            if (before.count(thread.first) || from == start.end()) continue;
            const double woke = double(thread.second.second - from->second.second);
            (thread.first == device->getStreamThreadId() ? stream : mixer) += woke;
        }
        device->enterForeground();
        device->resumeBackgroundMusic();
        device->resumeAllEffects();
    }
    state.counters["mixer_wakeups_in_5s"] = mixer / double(state.iterations());
    state.counters["stream_wakeups_in_5s"] = stream / double(state.iterations());
}
BENCHMARK(BM_BackgroundWakeUps)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
