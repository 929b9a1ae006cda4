// The shipped sounds as a player hears them: decoded by libmpg123 with
// gapless trimming (as the audio backend decodes them), then measured, not
// listened to. The loops must join without a step or a burst of broadband
// noise, be as long as they were composed, and sit with the effects in one
// mix: music at -18 LUFS under a -6 dBFS ceiling, effects at -21 .. -15 LUFS
// under -3 dBFS, so that the music and the five jumps of a tap stay below
// full scale at gain 1.0.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/openal/OpenALAudio.h"
#include "support/Loudness.h"

namespace {

const std::string kSounds = std::string(KE_RESOURCE_DIR) + "/sounds/";

struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    std::vector<float> channel(int c) const {
        std::vector<float> out(frames());
        for (size_t i = 0; i < out.size(); ++i) out[i] = samples[i * size_t(channels) + size_t(c)];
        return out;
    }
};

// The whole file as 32-bit float samples, encoder delay and padding dropped
// as the file's LAME info frame declares them.
bool decode(const std::string& path, Decoded& out) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return false;
    bool ok = mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) == MPG123_OK &&
              mpg123_format_none(mh) == MPG123_OK &&
              mpg123_format(mh, 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK &&
              mpg123_format(mh, 22050, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK &&
              mpg123_open(mh, path.c_str()) == MPG123_OK;
    if (ok) {
        int encoding = 0;
        ok = mpg123_getformat(mh, &out.rate, &out.channels, &encoding) == MPG123_OK;
        std::vector<unsigned char> buf(1 << 16);
        while (ok) {
            size_t got = 0;
            const int r = mpg123_read(mh, buf.data(), buf.size(), &got);
            const float* f = reinterpret_cast<const float*>(buf.data());
            out.samples.insert(out.samples.end(), f, f + got / sizeof(float));
            if (r == MPG123_DONE) break;
            if (r == MPG123_NEW_FORMAT)
                mpg123_getformat(mh, &out.rate, &out.channels, &encoding);
            else if (r != MPG123_OK)
                ok = false;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return ok && out.channels > 0;
}

long fileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

double dbfs(double v) {
    return 20.0 * std::log10(std::max(v, 1e-9));
}

double peak(const Decoded& d) {
    double p = 0;
    for (float v : d.samples) p = std::max(p, double(std::fabs(v)));
    return p;
}

double percentile(std::vector<double> v, double q) {
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

// Each channel K-weighted (ITU-R BS.1770), with `tail` samples of silence after it.
std::vector<std::vector<double>> kWeighted(const Decoded& d, size_t tail) {
    std::vector<std::vector<double>> out;
    for (int c = 0; c < d.channels; ++c) out.push_back(ke::test::kWeight(d.channel(c), double(d.rate), tail));
    return out;
}

// Gated loudness (400 ms blocks, 75 % overlap, -70 LUFS and -10 LU gates).
double integratedLufs(const Decoded& d) {
    const auto y = kWeighted(d, 0);
    const size_t block = size_t(0.4 * double(d.rate)), hop = size_t(0.1 * double(d.rate));
    std::vector<double> z;
    for (size_t s = 0; s + block <= d.frames(); s += hop) {
        double sum = 0;
        for (const auto& ch : y)
            for (size_t i = s; i < s + block; ++i) sum += ch[i] * ch[i];
        z.push_back(sum / double(block));
    }
    auto loud = [](double v) { return -0.691 + 10.0 * std::log10(std::max(v, 1e-20)); };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double v : z)
            if (loud(v) > gate) sum += v, ++n;
        return n ? sum / n : 0.0;
    };
    return loud(gatedMean(loud(gatedMean(-70.0)) - 10.0));
}

// A short sound's loudness over its own length (its filter ring included).
double lengthLufs(const Decoded& d) {
    double sum = 0;
    for (const auto& ch : kWeighted(d, size_t(d.rate)))
        for (double v : ch) sum += v * v;
    return -0.691 + 10.0 * std::log10(std::max(sum / double(d.frames()), 1e-20));
}

// Broadband energy (squared second difference) of the 256-sample window
// centred on sample `at` of a loop, over the mean of the four windows on
// either side: a click stands out from its neighbourhood at every pitch.
double localBroadband(const std::vector<float>& x, size_t at) {
    const size_t w = 256, n = x.size();
    auto window = [&](long k) {
        double e = 0;
        const size_t start = (at + n * 16 + size_t(k * long(w)) - w / 2) % n;
        for (size_t i = 0; i < w; ++i) {
            const double d2 =
                double(x[(start + i + 2) % n]) - 2.0 * x[(start + i + 1) % n] + x[(start + i) % n];
            e += d2 * d2;
        }
        return e;
    };
    double around = 0;
    for (long k : {-4, -3, -2, -1, 1, 2, 3, 4}) around += window(k);
    return window(0) / std::max(around / 8.0, 1e-20);
}

struct Music {
    const char* file;
    double minSeconds;
    size_t frames;  // as composed: bars x beats x samples per beat
};
const Music kMusic[] = {
    {"BGM_Title.mp3", 30.0, 12 * 4 * 31500},   // 12 bars at 84 bpm
    {"BGM_InGame.mp3", 60.0, 32 * 4 * 22050},  // 32 bars at 120 bpm
    {"BGM_Result.mp3", 20.0, 10 * 4 * 25200},  // 10 bars at 105 bpm
};
const char* const kEffects[] = {"SE_Enter.mp3", "SE_Jump2.mp3", "SE_Land2.mp3", "SE_Fall.mp3"};

TEST(SoundsTest, MusicIsLongStereoAndDecodesToItsComposedLength) {
    for (const Music& m : kMusic) {
        SCOPED_TRACE(m.file);
        Decoded d;
        ASSERT_TRUE(decode(kSounds + m.file, d));
        EXPECT_EQ(d.rate, 44100);
        EXPECT_EQ(d.channels, 2);
        // Encoder padding left in (or samples cut) would shift every later join.
        EXPECT_EQ(d.frames(), m.frames);
        const double seconds = double(d.frames()) / double(std::max(d.rate, 1L));
        EXPECT_GE(seconds, m.minSeconds);
        EXPECT_GE(double(fileBytes(kSounds + m.file)) * 8.0 / seconds, 128000.0 * 0.99) << "bits per second";
        // The two channels differ: a real stereo image, not a copy.
        double diff = 0;
        for (size_t i = 0; i + 1 < d.samples.size(); i += 2)
            diff = std::max(diff, double(std::fabs(d.samples[i] - d.samples[i + 1])));
        EXPECT_GT(diff, 0.01);
    }
}

TEST(SoundsTest, MusicLoopsJoinWithoutAStepOrAClick) {
    for (const Music& m : kMusic) {
        SCOPED_TRACE(m.file);
        Decoded d;
        ASSERT_TRUE(decode(kSounds + m.file, d));
        ASSERT_GT(d.frames(), 4096u);
        for (int c = 0; c < d.channels; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const std::vector<float> x = d.channel(c);
            std::vector<double> steps(x.size() - 1);
            for (size_t i = 1; i < x.size(); ++i) steps[i - 1] = std::fabs(double(x[i]) - x[i - 1]);
            // The step from the last sample to the first is one the music
            // takes all the time (95 % of its steps are at least as large).
            const double join = std::fabs(double(x.front()) - x.back());
            EXPECT_LE(join, percentile(steps, 0.95)) << "join step " << join;
            // And the join is no brighter than its surroundings more than
            // the music itself ever is (1 % of places, onsets, are).
            std::vector<double> elsewhere;
            for (size_t at = 4096; at + 4096 < x.size(); at += 256)
                elsewhere.push_back(localBroadband(x, at));
            const double atJoin = localBroadband(x, 0);
            EXPECT_LE(atJoin, percentile(elsewhere, 0.99)) << "broadband at the join " << atJoin;
        }
    }
}

TEST(SoundsTest, MusicAndEffectsMeetTheirLoudnessAndPeakTargets) {
    for (const Music& m : kMusic) {
        SCOPED_TRACE(m.file);
        Decoded d;
        ASSERT_TRUE(decode(kSounds + m.file, d));
        EXPECT_NEAR(integratedLufs(d), -18.0, 1.0);
        EXPECT_LE(dbfs(peak(d)), -6.0);
    }
    for (const char* e : kEffects) {
        SCOPED_TRACE(e);
        Decoded d;
        ASSERT_TRUE(decode(kSounds + e, d));
        EXPECT_EQ(d.rate, 44100);
        const double lufs = lengthLufs(d);
        EXPECT_GE(lufs, -21.0);
        EXPECT_LE(lufs, -15.0);
        EXPECT_LE(dbfs(peak(d)), -3.0);
        EXPECT_GE(dbfs(peak(d)), -12.0) << "audible at all";
    }
}

// A mono file as the mixer plays it: the same samples on both speakers.
Decoded asHeard(const Decoded& d) {
    if (d.channels != 1) return d;
    Decoded out;
    out.rate = d.rate;
    out.channels = 2;
    for (float v : d.samples) out.samples.insert(out.samples.end(), {v, v});
    return out;
}

// The short-term loudness (3 s, K-weighted, ungated) of a loop around each
// point, every 100 ms, the window wrapping round as the loop does.
std::vector<double> shortTermLufs(const Decoded& d) {
    const auto y = kWeighted(d, 0);
    const size_t n = d.frames(), window = size_t(3 * d.rate), hop = size_t(d.rate / 10);
    std::vector<double> energy(3 * n + 1, 0.0);  // running sum over three passes
    for (size_t i = 0; i < 3 * n; ++i) {
        double e = 0;
        for (const auto& ch : y) e += ch[i % n] * ch[i % n];
        energy[i + 1] = energy[i] + e;
    }
    std::vector<double> out;
    for (size_t at = 0; at < n; at += hop) {
        const size_t from = n + at - window / 2;
        const double mean = (energy[from + window] - energy[from]) / double(window);
        out.push_back(-0.691 + 10.0 * std::log10(std::max(mean, 1e-20)));
    }
    return out;
}

// The game's timing cues stand clear of the music wherever in the loop they
// come, as mixed (each through its bus gain): every jump, landing and fall
// at least 6 dB above the music's short-term loudness around its onset.
TEST(SoundsTest, TheCuesStandSixDecibelsAboveTheMusicAtEveryOnset) {
    const double busDb =
        20.0 * std::log10(double(ke::OpenALAudio::kEffectsBusGain) / double(ke::OpenALAudio::kMusicBusGain));
    struct Case {
        const char* music;
        const char* effect;
    };
    const Case cases[] = {{"BGM_InGame.mp3", "SE_Jump2.mp3"},
                          {"BGM_InGame.mp3", "SE_Land2.mp3"},
                          {"BGM_InGame.mp3", "SE_Fall.mp3"},
                          {"BGM_Title.mp3", "SE_Land2.mp3"}};  // the title's riders land too
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " over " + c.music);
        Decoded music, effect;
        ASSERT_TRUE(decode(kSounds + c.music, music));
        ASSERT_TRUE(decode(kSounds + c.effect, effect));
        const std::vector<double> around = shortTermLufs(music);
        const double cue = lengthLufs(asHeard(effect)) + busDb;
        const double loudest = *std::max_element(around.begin(), around.end());
        std::printf("%s over %s: %.1f dB above the loudest 3 s of the music, %.1f dB above its median\n",
                    c.effect, c.music, cue - loudest, cue - percentile(around, 0.5));
        EXPECT_GE(cue - loudest, 6.0);
    }
}

// A tap makes the five riders jump 0.15 s apart, each playing the jump at
// gain 1.0 over the in-game music at gain 1.0. Bound: the music's peak plus
// the peak of the five jumps summed at their offsets.
TEST(SoundsTest, FiveJumpsOverTheMusicStayBelowFullScale) {
    Decoded music, jump;
    ASSERT_TRUE(decode(kSounds + "BGM_InGame.mp3", music));
    ASSERT_TRUE(decode(kSounds + "SE_Jump2.mp3", jump));
    ASSERT_EQ(jump.rate, music.rate);
    const std::vector<float> one = jump.channel(0);
    const size_t apart = size_t(0.15 * double(music.rate));
    std::vector<double> train(one.size() + 4 * apart, 0.0);
    for (size_t k = 0; k < 5; ++k)
        for (size_t i = 0; i < one.size(); ++i) train[k * apart + i] += one[i];
    double trainPeak = 0;
    for (double v : train) trainPeak = std::max(trainPeak, std::fabs(v));
    EXPECT_LT(peak(music) + trainPeak, 1.0) << "music " << peak(music) << " + jumps " << trainPeak;
}

}  // namespace
