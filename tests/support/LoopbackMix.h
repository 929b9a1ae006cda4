#pragma once
// Tests that listen to the real mix: the OpenAL backend on a loopback device
// renders exactly one game frame of audio (800 stereo sample frames at
// 48 kHz) whenever a test asks, so sound can be checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "audio/openal/Mp3Decoder.h"
#include "audio/openal/OpenALAudio.h"
#include "support/TestSupport.h"

namespace ke::test {

constexpr int kMixRate = 48000;
constexpr int kMixFrame = kMixRate / 60;  // sample frames per game frame
// Below this a sample is silence (the resampler's and limiter's dust).
constexpr float kSilence = 1e-4f;

// Interleaved stereo floats.
struct Mix {
    std::vector<float> samples;

    size_t frames() const { return samples.size() / 2; }
    void append(const Mix& more) { samples.insert(samples.end(), more.samples.begin(), more.samples.end()); }
    // The largest |sample| of one channel (0 left, 1 right, -1 both) over
    // sample frames [from, to).
    float peak(int channel = -1, size_t from = 0, size_t to = size_t(-1)) const {
        float p = 0;
        to = std::min(to, frames());
        for (size_t i = from; i < to; ++i) {
            if (channel != 1) p = std::max(p, std::fabs(samples[2 * i]));
            if (channel != 0) p = std::max(p, std::fabs(samples[2 * i + 1]));
        }
        return p;
    }
    bool silent(size_t from = 0, size_t to = size_t(-1)) const { return peak(-1, from, to) < kSilence; }
    // The first sample frame that sounds, or -1.
    long firstSound() const {
        for (size_t i = 0; i < frames(); ++i) {
            if (std::fabs(samples[2 * i]) >= kSilence || std::fabs(samples[2 * i + 1]) >= kSilence)
                return long(i);
        }
        return -1;
    }
};

// A sound file as the backend's decoder gives it to the mixer, so that
// lengths and levels come from the files and not from what they used to be.
struct Decoded {
    int rate = 0, channels = 0;
    size_t frames = 0;
    float peak[2] = {0, 0};  // of each channel, full scale 1.0

    double seconds() const { return rate ? double(frames) / rate : 0; }
    // Sample frames of the mix that the sound lasts.
    size_t mixFrames() const { return size_t(std::lround(seconds() * kMixRate)); }
    float loudest() const { return std::max(peak[0], peak[1]); }
};

inline Decoded decodeSound(const std::string& file) {
    Decoded d;
    std::vector<uint8_t> bytes;
    Mp3Decoder decoder;
    if (!FileUtils::getInstance()->getDataFromFile(file, bytes) || !decoder.open(bytes.data(), bytes.size()))
        return d;
    std::vector<int16_t> block(4096 * Mp3Decoder::kMaxChannels);
    Mp3Decoder::Status status = Mp3Decoder::Status::Ok;
    while (status == Mp3Decoder::Status::Ok) {
        const size_t got = decoder.read(block.data(), 4096, status);
        d.channels = decoder.getChannels();
        for (size_t i = 0; i < got * size_t(d.channels); ++i) {
            float& p = d.peak[d.channels == 2 ? i % 2 : 0];
            p = std::max(p, std::fabs(float(block[i]) / 32768.0f));
        }
        d.frames += got;
    }
    if (status == Mp3Decoder::Status::Error) return Decoded{};
    d.rate = decoder.getRate();
    if (d.channels == 1) d.peak[1] = d.peak[0];
    return d;
}

// Test sounds made by tests/data/sounds/make_sounds.sh.
inline std::string testSound(const std::string& name) {
    return std::string(KE_SOURCE_DIR) + "/tests/data/sounds/" + name;
}

class LoopbackTest : public EngineTest {
protected:
    void SetUp() override { openMixer(true); }
    void TearDown() override {
        AudioEngine::setInstance(nullptr);
        EngineTest::TearDown();
    }
    // Installed as the game's audio unless the test installs its own
    // engine around it (which then owns it).
    void openMixer(bool limiter, bool install = true) {
        EngineTest::SetUp();
        mixer = createOpenALLoopbackAudioEngine(kMixRate, limiter);
        ASSERT_NE(mixer, nullptr);
        if (install) AudioEngine::setInstance(mixer);  // owned there
    }
    // The next `count` game frames of sound.
    Mix render(int count = 1) {
        Mix mix;
        mix.samples.resize(size_t(count) * kMixFrame * 2);
        for (int i = 0; i < count; ++i)
            mixer->render(mix.samples.data() + size_t(i) * kMixFrame * 2, kMixFrame);
        return mix;
    }
    Mix renderSeconds(float seconds) { return render(int(std::lround(seconds * 60))); }
    // OpenAL fades a voice that pauses or stops over the rest of the mixing
    // period it is in (here one frame), so that it does not click: silence
    // is checked from the frame after. The fade itself must not be louder
    // than the sound was.
    void fadeFrame() { render(); }

    OpenALAudio* mixer = nullptr;
};

}  // namespace ke::test
