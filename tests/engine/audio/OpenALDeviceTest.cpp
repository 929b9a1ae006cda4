// The window runner on a real OpenAL device: OpenAL Soft's "wave" driver
// mixes in real time and writes what a sound card would play to a WAV file.
// Each run is a child process: OpenAL reads its drivers and configuration
// once per process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/FileUtils.h"
#include "audio/openal/OpenALAudio.h"
#include "support/TestSupport.h"
#include "support/ThreadSwitches.h"

#ifndef KE_KETTLE_EXE
#define KE_KETTLE_EXE "kettle"
#endif

namespace ke::test {
namespace {

class OpenALDeviceTest : public EngineTest {
protected:
    int runKettle(const std::string& environment, const std::string& arguments) {
        const std::string command = "env SDL_VIDEODRIVER=offscreen " + environment + " '" + KE_KETTLE_EXE +
                                    "' --writable-dir '" + tempDir() + "' " + arguments + " > '" + tempDir() +
                                    "out.txt' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const {
        std::ifstream in(tempDir() + "out.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static size_t countLines(const std::string& text, const std::string& what) {
        std::istringstream lines(text);
        size_t n = 0;
        for (std::string line; std::getline(lines, line);) n += line.find(what) != std::string::npos;
        return n;
    }
};

// A WAV of 16-bit or float samples, as floats.
bool readWav(const std::string& path, std::vector<float>& samples, int& rate, int& channels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return false;
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    int format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const size_t size = u32(at + 4), body = at + 8;
        if (!std::memcmp(&b[at], "fmt ", 4) && body + 16 <= b.size()) {
            format = int(u16(body));
            channels = int(u16(body + 2));
            rate = int(u32(body + 4));
            bits = int(u16(body + 14));
            if (format == 0xFFFE && body + 26 <= b.size()) format = int(u16(body + 24));  // extensible
        } else if (!std::memcmp(&b[at], "data", 4)) {
            const size_t end = std::min(b.size(), body + size);
            if (format == 1 && bits == 16) {
                for (size_t i = body; i + 2 <= end; i += 2)
                    samples.push_back(float(int16_t(u16(i))) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (size_t i = body; i + 4 <= end; i += 4) {
                    float f;
                    std::memcpy(&f, &b[i], 4);
                    samples.push_back(f);
                }
            } else {
                return false;
            }
            return channels > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

TEST_F(OpenALDeviceTest, TheWindowPlaysThroughTheDevice) {
    const std::string wav = tempDir() + "mix.wav", conf = tempDir() + "alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << wav << "\n";
    // 3 s of real time: the title's music, the start button, the run's music.
    ASSERT_EQ(runKettle("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave", "--frames 180 --autoplay --seed 3"),
              0)
        << output();
    EXPECT_EQ(countLines(output(), "silent"), 0u) << output();
    std::vector<float> samples;
    int rate = 0, channels = 0;
    ASSERT_TRUE(readWav(wav, samples, rate, channels)) << "no WAV from the wave driver";
    const double seconds = double(samples.size()) / channels / rate;
    EXPECT_GT(seconds, 2.5);
    double energy = 0;
    size_t clipped = 0;
    for (float s : samples) energy += double(s) * s, clipped += std::fabs(s) >= 0.999f;
    EXPECT_GT(std::sqrt(energy / double(samples.size())), 0.02) << "the device got silence";
    // A mix that is too loud clips all the time. On a loaded machine a late frame can start two
    // effects in the same instant and clip a handful of samples; that is timing, not gain.
    EXPECT_LT(double(clipped), 1e-4 * double(samples.size())) << clipped << " clipped samples";
}

// The device engine itself, in a child process of this test program whose
// OpenAL mixes for the wave driver (it reads its drivers once per process).
// `body` answers 0 when all held, else a code it has explained on stderr;
// it is told the threads there were before the device opened.
using ThreadMap = std::map<long, std::pair<std::string, long>>;
void onTheWaveDevice(const std::string& dir,
                     int (*body)(OpenALAudio& device, const std::string& wav, const ThreadMap& before)) {
    const std::string wav = dir + "device.wav", conf = dir + "device.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << wav << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    GTEST_FLAG_SET(death_test_style, ke::test::freshProcessDeathTestStyle());
    EXPECT_EXIT(
        {
            const ThreadMap before = threadSwitches();
            std::unique_ptr<OpenALAudio> device(createOpenALAudioEngine());
            std::_Exit(device ? body(*device, wav, before) : 90);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("ALSOFT_CONF");
    unsetenv("ALSOFT_DRIVERS");
}

long fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Until `done` holds, for at most a minute (a slow machine is given time;
// nothing is measured by it).
template <typename Done>
bool eventually(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_F(OpenALDeviceTest, TheDeviceMixesThroughItsOutputLimiter) {
    onTheWaveDevice(tempDir(), [](OpenALAudio& device, const std::string&, const ThreadMap&) {
        if (device.isOutputLimiterOn()) return 0;
        std::fprintf(stderr, "the device's output limiter is off\n");
        return 1;
    });
}

// In the background the device's mixer and the music stream do not wake at
// all (counted by the kernel, so the length of the wait does not matter);
// back in the foreground both work again and the device plays.
TEST_F(OpenALDeviceTest, TheBackgroundWakesNoAudioThreadAndTheForegroundPlaysAgain) {
    onTheWaveDevice(tempDir(), [](OpenALAudio& device, const std::string& wav, const ThreadMap& before) {
        FileUtils::getInstance()->setSearchPaths({"sounds"});
        device.playBackgroundMusic("BGM_InGame.mp3", true);
        device.playEffect("SE_Fall.mp3", true);
        if (!eventually([&] { return device.getStreamThreadId() != 0 && fileSize(wav) > 200000; })) {
            std::fprintf(stderr, "the device never played\n");
            return 1;
        }
        // The library's threads and the stream: what the device added.
        std::set<long> audioThreads;
        for (const auto& thread : threadSwitches())
            if (!before.count(thread.first)) audioThreads.insert(thread.first);
        // What the app does, then what its host does.
        device.pauseBackgroundMusic();
        device.pauseAllEffects();
        device.enterBackground();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last wake-ups settle
        const auto asleep = threadSwitches();
        const long written = fileSize(wav);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto later = threadSwitches();
        int woke = 0;
        for (long tid : audioThreads) {
            const auto a = asleep.find(tid), b = later.find(tid);
            if (a == asleep.end() || b == later.end()) continue;  // gone while the device sleeps
            if (b->second.second != a->second.second) {
                std::fprintf(stderr, "%s (%ld) woke %ld times in the background\n", b->second.first.c_str(),
                             tid, b->second.second - a->second.second);
                ++woke;
            }
        }
        if (audioThreads.size() < 2 || !asleep.count(device.getStreamThreadId())) {
            std::fprintf(stderr, "the mixer or the stream is missing\n");  // neither may hide
            ++woke;
        }
        if (fileSize(wav) != written) std::fprintf(stderr, "the device mixed in the background\n"), ++woke;
        if (woke) return 2;
        const long pumped = voluntarySwitches(device.getStreamThreadId());
        device.enterForeground();
        device.resumeBackgroundMusic();
        device.resumeAllEffects();
        if (!eventually([&] {
                return fileSize(wav) > written + 200000 &&
                       voluntarySwitches(device.getStreamThreadId()) > pumped;
            })) {
            std::fprintf(stderr, "no sound after the foreground\n");
            return 3;
        }
        return device.isBackgroundMusicPlaying() ? 0 : 4;
    });
}

TEST_F(OpenALDeviceTest, WithoutADeviceTheWindowSaysOnceThatItIsSilent) {
    ASSERT_EQ(runKettle("ALSOFT_DRIVERS=no_such_driver", "--frames 10"), 0) << output();
    EXPECT_EQ(countLines(output(), "silent"), 1u) << output();
}

}  // namespace
}  // namespace ke::test
