// The OpenAL backend heard through its loopback device: when effects and
// music start and stop, how they loop, how ids and voices behave, and what
// broken sound files do.
#include <fstream>
#include <string>

#include "assets/FileUtils.h"
#include "support/LoopbackMix.h"

namespace ke::test {
namespace {

using OpenALAudioEngineTest = LoopbackTest;

// The jump, the effect most of these tests play: its length as decoded.
float jumpSeconds() {
    static const float seconds = float(decodeSound("SE_Jump2.mp3").seconds());
    return seconds;
}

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

// Centred, each channel of an effect reaches its speaker with only the
// effects bus gain in between; a mono file is heard equally on both. Panned
// fully, the whole effect is on one side, as loud as a centred channel.
TEST_F(OpenALAudioEngineTest, ACentredEffectIsHeardAsRecordedAndPanMovesIt) {
    for (const std::string& file : {std::string("SE_Jump2.mp3"), testSound("mono_tone.mp3")}) {
        SCOPED_TRACE(file);
        const Decoded sound = decodeSound(file);
        ASSERT_GT(sound.frames, 0u);
        mixer->preloadEffect(file);
        mixer->playEffect(file, false, 1, 0, 1);
        const Mix centred = renderSeconds(float(sound.seconds()) + 0.1f);
        for (int c : {0, 1}) {
            const float recorded = sound.peak[c] * OpenALAudio::kEffectsBusGain;
            EXPECT_NEAR(centred.peak(c), recorded, 0.05f * recorded) << "channel " << c;
        }
        struct Case {
            float pan;
            int near, far;
        };
        for (const Case& c : {Case{-1, 0, 1}, Case{1, 1, 0}}) {
            SCOPED_TRACE(c.pan);
            mixer->playEffect(file, false, 1, c.pan, 1);
            const Mix panned = renderSeconds(float(sound.seconds()) + 0.1f);
            EXPECT_GT(panned.peak(c.near), 0.5f * centred.peak());
            EXPECT_LT(panned.peak(c.far), 0.01f * centred.peak());
            // Both channels on one speaker, with the gain brought down so the
            // effect is as loud as centred (uncompensated it is +6 dB).
            const double gainDb = 20 * std::log10(panned.peak(c.near) / centred.peak());
            EXPECT_NEAR(gainDb, 0.0, 1.5) << "a panned effect is louder or softer than a centred one";
        }
    }
}

// Over two passes of the shortest track. The music is stereo, so the effect
// is told apart from it by rendering the same music again alone: the mixer
// is deterministic, so what differs is the effect.
TEST_F(OpenALAudioEngineTest, ALoopingEffectAndLoopingMusicKeepSounding) {
    const Decoded track = decodeSound("BGM_Result.mp3");
    ASSERT_GT(track.frames, 0u);
    const float seconds = float(track.seconds()) * 2 + 1;
    mixer->playBackgroundMusic("BGM_Result.mp3", true);
    const unsigned loop = mixer->playEffect("SE_Jump2.mp3", true, 1, -1, 1);  // left only
    const Mix mix = renderSeconds(seconds);
    EXPECT_TRUE(mixer->isEffectActive(loop));
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    // The second pass starts from silence, as the first did: the limiter's
    // look-ahead must not carry the first one's end into it.
    mixer->stopAllEffects();
    mixer->stopBackgroundMusic();
    fadeFrame();
    ASSERT_TRUE(render(2).silent());
    mixer->playBackgroundMusic("BGM_Result.mp3", true);
    const Mix music = renderSeconds(seconds);
    ASSERT_EQ(music.frames(), mix.frames());

    // The effect sounds in every stretch of its own length.
    const size_t stretch = size_t(jumpSeconds() * kMixRate);
    for (size_t from = 0; from + stretch <= mix.frames(); from += stretch) {
        float effect = 0;
        for (size_t i = 2 * from; i < 2 * (from + stretch); ++i)
            effect = std::max(effect, std::fabs(mix.samples[i] - music.samples[i]));
        ASSERT_GT(effect, 0.1f) << "the looping effect went quiet at " << double(from) / kMixRate << " s";
    }
    // The right channel is the music alone, and it is there after its second pass.
    EXPECT_GT(mix.peak(1, 2 * track.mixFrames()), 0.05f) << "music after its second loop";
    float leak = 0;
    for (size_t i = 1; i < mix.samples.size(); i += 2)
        leak = std::max(leak, std::fabs(mix.samples[i] - music.samples[i]));
    EXPECT_LT(leak, kSilence) << "the hard-left effect on the right";
}

// Gapless: the second pass of the in-game music is the first pass again right
// after the decoded track's length. (The resampler's step is not exactly the
// ratio of the rates, so the pass may come some output samples early after a
// minute; without gapless decoding the encoder's delay and padding put it
// some 2500 late, after a gap.)
TEST_F(OpenALAudioEngineTest, MusicLoopsWithoutAGap) {
    const Decoded track = decodeSound("BGM_InGame.mp3");
    ASSERT_GT(track.frames, size_t(track.rate));
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    const Mix mix = renderSeconds(float(track.seconds()) + 1);
    const long period = long(track.mixFrames());
    const size_t from = 2000, length = size_t(0.25f * kMixRate);
    auto mismatch = [&](long shift) {  // rms of the difference over rms of the sound, both channels
        double diff = 0, sound = 0;
        for (size_t i = 2 * from; i < 2 * (from + length); ++i) {
            const float first = mix.samples[i], again = mix.samples[size_t(long(i) + 2 * (period + shift))];
            diff += double(again - first) * (again - first);
            sound += double(first) * first;
        }
        return std::sqrt(diff / sound);
    };
    double best = 1e9;
    long bestShift = 0;
    for (long shift = -600; shift <= 600; ++shift) {
        const double m = mismatch(shift);
        if (m < best) best = m, bestShift = shift;
    }
    EXPECT_LT(best, 0.05) << "at a shift of " << bestShift << " samples";
    for (size_t at = size_t(period) - 4800; at < size_t(period) + 4800; at += 480)
        EXPECT_GT(mix.peak(-1, at, at + 480), 0.01f) << "a gap at " << double(at) / kMixRate << " s";
}

// A track short enough to hear to its end: it sounds until its last tenth
// of a second, pausing holds its place, and then it is over.
TEST_F(OpenALAudioEngineTest, MusicWithoutLoopEndsAndPauseResumeStopAct) {
    const std::string file = testSound("short_music.mp3");
    const Decoded track = decodeSound(file);
    ASSERT_EQ(track.channels, 2);
    mixer->preloadBackgroundMusic(file);
    mixer->playBackgroundMusic(file, false);
    EXPECT_FALSE(render().silent());
    mixer->pauseBackgroundMusic();
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());
    fadeFrame();
    EXPECT_TRUE(render(3).silent());
    mixer->resumeBackgroundMusic();
    EXPECT_FALSE(render().silent());
    // Two frames have played; the track fades out over its last 10 ms.
    renderSeconds(float(track.seconds()) - 2.0f / 60 - 0.2f);
    EXPECT_FALSE(renderSeconds(0.1f).silent()) << "ended early";
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    renderSeconds(0.2f);
    EXPECT_TRUE(render(2).silent());
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());

    // The volume, heard on the same passage.
    mixer->setBackgroundMusicVolume(0.5f);
    mixer->rewindBackgroundMusic();
    const float half = renderSeconds(1).peak();
    mixer->setBackgroundMusicVolume(1);
    mixer->rewindBackgroundMusic();
    EXPECT_NEAR(renderSeconds(1).peak(), 2 * half, 0.02f * half);

    mixer->playBackgroundMusic(file, true);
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
    renderSeconds(jumpSeconds() + 0.1f);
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
    const float full = renderSeconds(jumpSeconds()).peak();
    mixer->setEffectsVolume(0.25f);
    mixer->playEffect("SE_Jump2.mp3");
    EXPECT_NEAR(renderSeconds(jumpSeconds()).peak(), full / 4, 0.05f * full);
    EXPECT_EQ(mixer->getEffectsVolume(), 0.25f);
    (void)b, (void)c;
}

// Pitch is a playback rate: an octave up plays twice as fast.
// A low-memory request frees what is decoded and idle; what plays or waits paused keeps playing,
// and a freed effect plays again (decoded anew) when it is next asked for.
TEST_F(OpenALAudioEngineTest, ALowMemoryRequestFreesOnlyIdleEffects) {
    for (const char* file : {"SE_Jump2.mp3", "SE_Land2.mp3", "SE_Enter.mp3"}) mixer->preloadEffect(file);
    const size_t before = mixer->getDecodedEffectBytes();
    const unsigned land = mixer->playEffect("SE_Land2.mp3", true);
    const unsigned enter = mixer->playEffect("SE_Enter.mp3", true);
    mixer->pauseEffect(enter);
    const size_t freed = mixer->releaseIdleEffects();
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(mixer->getDecodedEffectBytes(), before - freed);
    EXPECT_TRUE(mixer->isEffectActive(land));
    EXPECT_TRUE(mixer->isEffectActive(enter));
    EXPECT_FALSE(render(2).silent());
    EXPECT_EQ(mixer->releaseIdleEffects(), 0u);
    mixer->stopAllEffects();
    fadeFrame();
    const unsigned again = mixer->playEffect("SE_Jump2.mp3");
    EXPECT_FALSE(render(2).silent());
    EXPECT_TRUE(mixer->isEffectActive(again));
}

TEST_F(OpenALAudioEngineTest, PitchChangesTheRate) {
    const float half = float(decodeSound("SE_Fall.mp3").seconds()) / 2;
    ASSERT_GT(half, 0.3f);
    mixer->playEffect("SE_Fall.mp3", false, 2.0f);
    renderSeconds(half - 0.2f);
    EXPECT_FALSE(renderSeconds(0.1f).silent()) << "ended early";
    renderSeconds(0.2f);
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
    // A real stream's first frames (enough for a buffer that decodes), then noise.
    const std::vector<uint8_t> title = shipped("BGM_Title.mp3");
    std::vector<uint8_t> noisy(title.begin(), title.begin() + 8192);
    noisy.insert(noisy.end(), garbage.begin(), garbage.end());
    for (int i = 0; i < 5; ++i) noisy.insert(noisy.end(), garbage.begin(), garbage.end());
    const std::vector<Case> cases = {
        {"empty.mp3", {}},
        {"garbage.mp3", garbage},
        {"mp3_then_noise.mp3", noisy},
        {"text.mp3", std::vector<uint8_t>(text.begin(), text.end())},
        {"header_only.mp3", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) write(c.name, c.bytes);
    write("truncated.mp3", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    write("cut_in_a_frame.mp3", std::vector<uint8_t>(good.begin(), good.end() - 100));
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
    for (const char* name : {"truncated.mp3", "holed.mp3", "cut_in_a_frame.mp3"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        mixer->playEffect(dir + name);
        EXPECT_FALSE(renderSeconds(0.2f).silent());
        mixer->playBackgroundMusic(dir + name, true);
        renderSeconds(3);
        EXPECT_LE(log.count(name), 2u);
        // A file cut inside a frame plays what it holds, and says so once as
        // effect and once as music (one cut between frames is just shorter).
        EXPECT_EQ(log.count("file is cut"), std::string(name) == "cut_in_a_frame.mp3" ? 2u : 0u);
        mixer->stopAllEffects();
        mixer->stopBackgroundMusic(true);
    }
    // A missing file, too.
    LogCapture log;
    mixer->playEffect("no_such_effect.mp3");
    mixer->playEffect("no_such_effect.mp3");
    EXPECT_EQ(log.count("no_such_effect.mp3"), 1u);
}

// An effect is decoded whole, so its length is capped: a file longer than
// the cap loads as its first kMaxEffectSeconds, with one line; shorter ones
// load whole and quietly. Every effect is held as 16-bit stereo.
TEST_F(BrokenSoundTest, AnOverlongEffectIsCutWithOneLine) {
    struct Case {
        std::string file;
        bool cut;
    };
    for (const Case& c : {Case{testSound("overlong_hum.mp3"), true}, Case{testSound("mono_tone.mp3"), false},
                          Case{"SE_Fall.mp3", false}}) {
        SCOPED_TRACE(c.file);
        const Decoded sound = decodeSound(c.file);
        ASSERT_GT(sound.frames, 0u);
        ASSERT_EQ(sound.seconds() > double(OpenALAudio::kMaxEffectSeconds), c.cut);
        const size_t frames =
            c.cut ? size_t(OpenALAudio::kMaxEffectSeconds * float(sound.rate)) : sound.frames;
        LogCapture log;
        mixer->preloadEffect(c.file);
        mixer->preloadEffect(c.file);
        EXPECT_EQ(log.count(c.file), c.cut ? 1u : 0u);
        EXPECT_EQ(mixer->getDecodedEffectBytes(), frames * 2 * sizeof(int16_t));
        mixer->unloadEffect(c.file);
        EXPECT_EQ(mixer->getDecodedEffectBytes(), 0u);
    }
}

TEST_F(OpenALAudioEngineTest, TheShippedMixerHasItsLimiterOn) {
    EXPECT_TRUE(mixer->isOutputLimiterOn());
}

}  // namespace
}  // namespace ke::test
