// The OpenAL backend heard through its loopback device: when effects and
// music start and stop, how they loop, how ids and voices behave, and what
// broken sound files do.
#include <fstream>
#include <string>

#include "LoopbackMix.h"
#include "assets/FileUtils.h"

namespace ke::test {
namespace {

using OpenALAudioEngineTest = LoopbackTest;

// The shipped files are 22.05 kHz mono: durations of the decoded sound.
constexpr float kJumpSeconds = 0.26f;
constexpr float kInGameSeconds = 8.0f;

TEST_F(OpenALAudioEngineTest, AnEffectSoundsFromTheFrameItStartsIn) {
    for (const char* file : {"SE_Jump2.mp3", "SE_Land2.mp3", "SE_Enter.mp3", "SE_Fall.mp3"}) {
        SCOPED_TRACE(file);
        mixer->preloadEffect(file);
        EXPECT_TRUE(render(5).silent());
        const unsigned id = mixer->playEffect(file);
        const Mix start = render();
        // Within the frame it was started in: one mixing period.
        EXPECT_GE(start.firstSound(), 0);
        EXPECT_LT(start.firstSound(), kMixFrame);
        EXPECT_TRUE(mixer->isEffectActive(id));
        // It plays once, then its voice is free again.
        renderSeconds(1.5f);
        EXPECT_TRUE(render(2).silent());
        EXPECT_FALSE(mixer->isEffectActive(id));
        EXPECT_EQ(mixer->getVoicesInUse(), 0);
    }
}

TEST_F(OpenALAudioEngineTest, ACentredEffectIsHeardAsRecordedAndPanMovesIt) {
    mixer->preloadEffect("SE_Jump2.mp3");
    struct Case {
        float pan;
        bool left, right;
    };
    float centredPeak = 0;
    for (const Case& c : {Case{0, true, true}, Case{-1, true, false}, Case{1, false, true}}) {
        SCOPED_TRACE(c.pan);
        mixer->playEffect("SE_Jump2.mp3", false, 1, c.pan, 1);
        const Mix mix = renderSeconds(kJumpSeconds + 0.1f);
        EXPECT_EQ(mix.peak(0) > 0.1f, c.left);
        EXPECT_EQ(mix.peak(1) > 0.1f, c.right);
        if (c.pan == 0) centredPeak = mix.peak();
    }
    // The file peaks at 0.757 of full scale; centred, only the effects bus
    // gain stands between it and the speakers.
    EXPECT_NEAR(centredPeak, 0.757f * OpenALAudio::kEffectsBusGain, 0.03f);
}

TEST_F(OpenALAudioEngineTest, ALoopingEffectAndLoopingMusicKeepSounding) {
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    const unsigned loop = mixer->playEffect("SE_Jump2.mp3", true, 1, -1, 1);  // left only
    const Mix mix = renderSeconds(kInGameSeconds * 2 + 1);
    // The effect is the difference of the channels (the music is mono and
    // centred): it sounds in every stretch of its own length.
    const size_t stretch = size_t(kJumpSeconds * kMixRate);
    for (size_t from = 0; from + stretch <= mix.frames(); from += stretch) {
        float effect = 0;
        for (size_t i = from; i < from + stretch; ++i)
            effect = std::max(effect, std::fabs(mix.samples[2 * i] - mix.samples[2 * i + 1]));
        ASSERT_GT(effect, 0.1f) << "the looping effect went quiet at " << double(from) / kMixRate << " s";
    }
    EXPECT_TRUE(mixer->isEffectActive(loop));
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    EXPECT_GT(mix.peak(1, size_t(kInGameSeconds * 2 * kMixRate)), 0.05f) << "music after its second loop";
}

// Gapless: the track is 8 s of samples, so its second pass is the first
// pass again right at 8 s. (The resampler's step is not exactly 22050/48000,
// so the pass may come a few dozen output samples early; without gapless
// decoding the encoder's delay and padding put it some 2500 late, after a
// gap.)
TEST_F(OpenALAudioEngineTest, MusicLoopsWithoutAGap) {
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    const Mix mix = renderSeconds(kInGameSeconds + 1);
    const long period = long(kInGameSeconds * kMixRate);
    const size_t from = 2000, length = size_t(0.25f * kMixRate);
    auto mismatch = [&](long shift) {  // rms of the difference over rms of the sound
        double diff = 0, sound = 0;
        for (size_t i = from; i < from + length; ++i) {
            const float first = mix.samples[2 * i], again = mix.samples[2 * size_t(long(i) + period + shift)];
            diff += double(again - first) * (again - first);
            sound += double(first) * first;
        }
        return std::sqrt(diff / sound);
    };
    double best = 1e9;
    long bestShift = 0;
    for (long shift = -300; shift <= 300; ++shift) {
        const double m = mismatch(shift);
        if (m < best) best = m, bestShift = shift;
    }
    EXPECT_LT(best, 0.05) << "at a shift of " << bestShift << " samples";
    for (size_t at = size_t(period) - 4800; at < size_t(period) + 4800; at += 480)
        EXPECT_GT(mix.peak(0, at, at + 480), 0.01f) << "a gap at " << double(at) / kMixRate << " s";
}

TEST_F(OpenALAudioEngineTest, MusicWithoutLoopEndsAndPauseResumeStopAct) {
    mixer->preloadBackgroundMusic("BGM_Result.mp3");
    mixer->playBackgroundMusic("BGM_Result.mp3", false);  // 5 s
    EXPECT_FALSE(render().silent());
    mixer->pauseBackgroundMusic();
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());
    fadeFrame();
    EXPECT_TRUE(render(3).silent());
    mixer->resumeBackgroundMusic();
    EXPECT_FALSE(render().silent());
    renderSeconds(5.2f);
    EXPECT_TRUE(render(2).silent());
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());

    // The volume, heard on the same passage.
    mixer->setBackgroundMusicVolume(0.5f);
    mixer->rewindBackgroundMusic();
    const float half = renderSeconds(1).peak();
    mixer->setBackgroundMusicVolume(1);
    mixer->rewindBackgroundMusic();
    EXPECT_NEAR(renderSeconds(1).peak(), 2 * half, 0.02f * half);

    mixer->playBackgroundMusic("BGM_Result.mp3", true);
    mixer->stopBackgroundMusic();
    fadeFrame();
    EXPECT_TRUE(render().silent());
    mixer->resumeBackgroundMusic();  // a stopped track stays stopped
    EXPECT_TRUE(render().silent());
    mixer->rewindBackgroundMusic();
    EXPECT_FALSE(render().silent());
    mixer->stopBackgroundMusic(true);
    mixer->rewindBackgroundMusic();  // released: nothing to play
    fadeFrame();
    EXPECT_TRUE(render().silent());
}

TEST_F(OpenALAudioEngineTest, AStoppedIdFreesItsVoiceAndOldIdsTouchNothingElse) {
    mixer->preloadEffect("SE_Jump2.mp3");
    std::vector<unsigned> ids;
    for (int i = 0; i < OpenALAudio::kVoices; ++i) ids.push_back(mixer->playEffect("SE_Jump2.mp3", true));
    EXPECT_EQ(mixer->getVoicesInUse(), OpenALAudio::kVoices);

    // Stopping frees the voice: the next play takes it and nobody is pushed out.
    mixer->stopEffect(ids[5]);
    EXPECT_EQ(mixer->getVoicesInUse(), OpenALAudio::kVoices - 1);
    const unsigned reuser = mixer->playEffect("SE_Jump2.mp3", true);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(mixer->isEffectActive(ids[i]), i != 5) << i;
    // With every voice busy the oldest goes.
    const unsigned pusher = mixer->playEffect("SE_Jump2.mp3", true);
    EXPECT_FALSE(mixer->isEffectActive(ids[0]));
    for (unsigned old : {ids[0], ids[5]}) {
        mixer->stopEffect(old);
        mixer->pauseEffect(old);
    }
    EXPECT_TRUE(mixer->isEffectActive(reuser));
    EXPECT_TRUE(mixer->isEffectActive(pusher));
    EXPECT_EQ(mixer->getVoicesInUse(), OpenALAudio::kVoices);
    mixer->stopAllEffects();
    EXPECT_EQ(mixer->getVoicesInUse(), 0);
    fadeFrame();
    EXPECT_TRUE(render().silent());

    // An effect that ended by itself: its voice goes to the next play, and
    // its old id does not stop that one.
    const unsigned blip = mixer->playEffect("SE_Jump2.mp3");
    renderSeconds(kJumpSeconds + 0.1f);
    EXPECT_FALSE(mixer->isEffectActive(blip));
    const unsigned next = mixer->playEffect("SE_Jump2.mp3", true);
    mixer->stopEffect(blip);
    mixer->pauseEffect(blip);
    EXPECT_FALSE(render(2).silent());
    EXPECT_TRUE(mixer->isEffectActive(next));
}

TEST_F(OpenALAudioEngineTest, PauseAndResumeByIdAndAllAndTheEffectsVolume) {
    const unsigned a = mixer->playEffect("SE_Jump2.mp3", true, 1, -1, 1);  // left
    const unsigned b = mixer->playEffect("SE_Jump2.mp3", true, 1, 1, 1);   // right
    render();
    mixer->pauseEffect(a);
    fadeFrame();
    Mix mix = render();
    EXPECT_LT(mix.peak(0), kSilence);
    EXPECT_GT(mix.peak(1), 0.01f);
    mixer->pauseAllEffects();
    fadeFrame();
    EXPECT_TRUE(render(3).silent());
    mixer->resumeAllEffects();
    mix = render(3);
    EXPECT_GT(mix.peak(0), 0.01f);
    EXPECT_GT(mix.peak(1), 0.01f);

    // The volume scales the playing effects too.
    mixer->stopAllEffects();
    const unsigned c = mixer->playEffect("SE_Jump2.mp3");
    const float full = renderSeconds(kJumpSeconds).peak();
    mixer->setEffectsVolume(0.25f);
    mixer->playEffect("SE_Jump2.mp3");
    EXPECT_NEAR(renderSeconds(kJumpSeconds).peak(), full / 4, 0.05f * full);
    EXPECT_EQ(mixer->getEffectsVolume(), 0.25f);
    (void)b, (void)c;
}

// Pitch is a playback rate: an octave up plays twice as fast.
TEST_F(OpenALAudioEngineTest, PitchChangesTheRate) {
    mixer->playEffect("SE_Fall.mp3", false, 2.0f);  // 1.3 s at pitch 1
    EXPECT_FALSE(renderSeconds(0.6f).silent());
    renderSeconds(0.1f);
    EXPECT_TRUE(renderSeconds(0.2f).silent());
}

class BrokenSoundTest : public LoopbackTest {
protected:
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(FileUtils::getInstance()->writeDataToFile(bytes.data(), bytes.size(), tempDir() + name));
    }
    static std::vector<uint8_t> shipped(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(FileUtils::getInstance()->getDataFromFile(name, bytes));
        return bytes;
    }
};

// Each broken file gives one log line, as effect and as music, however
// often it is asked for; it plays as silence and nothing else is disturbed.
TEST_F(BrokenSoundTest, BrokenFilesLogOnceAndStaySilent) {
    const std::vector<uint8_t> good = shipped("SE_Fall.mp3");
    std::vector<uint8_t> garbage(20000);
    uint32_t x = 12345;
    for (uint8_t& b : garbage) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    const std::string text = "<plist>not a sound</plist>";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty.mp3", {}},
        {"garbage.mp3", garbage},
        {"text.mp3", std::vector<uint8_t>(text.begin(), text.end())},
        {"header_only.mp3", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) write(c.name, c.bytes);
    write("truncated.mp3", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    std::vector<uint8_t> holed = good;
    for (size_t i = holed.size() / 3; i < holed.size() / 3 + 2000; ++i) holed[i] = garbage[i];
    write("holed.mp3", holed);

    const std::string dir = tempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        mixer->preloadEffect(dir + c.name);
        mixer->playEffect(dir + c.name);
        mixer->playEffect(dir + c.name);
        mixer->preloadBackgroundMusic(dir + c.name);
        mixer->playBackgroundMusic(dir + c.name, true);
        mixer->playBackgroundMusic(dir + c.name, true);
        EXPECT_FALSE(mixer->isBackgroundMusicPlaying());
        EXPECT_TRUE(render(2).silent());
        EXPECT_EQ(log.count(c.name), 2u) << "one line as effect, one as music";
        EXPECT_EQ(mixer->getDecodedEffectBytes(), 0u);
    }
    // Damaged but mostly sound: what decodes plays, at most one line each.
    for (const char* name : {"truncated.mp3", "holed.mp3"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        mixer->playEffect(dir + name);
        EXPECT_FALSE(renderSeconds(0.2f).silent());
        mixer->playBackgroundMusic(dir + name, true);
        renderSeconds(3);
        EXPECT_LE(log.count(name), 2u);
        mixer->stopAllEffects();
        mixer->stopBackgroundMusic(true);
    }
    // A missing file, too.
    LogCapture log;
    mixer->playEffect("no_such_effect.mp3");
    mixer->playEffect("no_such_effect.mp3");
    EXPECT_EQ(log.count("no_such_effect.mp3"), 1u);
}

// An effect is decoded whole, so its length is capped: 24 s of music (three
// files back to back are one valid stream) loads as the first 20 s.
TEST_F(BrokenSoundTest, AnOverlongEffectIsCutWithOneLine) {
    std::vector<uint8_t> longer;
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> part = shipped("BGM_InGame.mp3");
        longer.insert(longer.end(), part.begin(), part.end());
    }
    write("long.mp3", longer);
    LogCapture log;
    mixer->preloadEffect(tempDir() + "long.mp3");
    EXPECT_EQ(log.count("long.mp3"), 1u);
    const size_t bytesPerSecond = 22050 * 2 * sizeof(int16_t);
    EXPECT_EQ(mixer->getDecodedEffectBytes(), size_t(OpenALAudio::kMaxEffectSeconds) * bytesPerSecond);
}

TEST_F(OpenALAudioEngineTest, TheShippedMixerHasItsLimiterOn) { EXPECT_TRUE(mixer->isOutputLimiterOn()); }

}  // namespace
}  // namespace ke::test
