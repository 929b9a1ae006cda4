// The game's sound as mixed: the sound switches heard through the real mixer,
// and the headroom of the mix at its busiest.
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AutoPlayer.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameScene.h"
#include "Services/SoundManager.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "support/LoopbackMix.h"
#include "support/Loudness.h"

namespace ke::test {
namespace {

class SoundSwitchMixTest : public LoopbackTest {
protected:
    // What one source adds to a mix: the largest difference from the same
    // calls rendered without it (the mixer is deterministic). Both music and
    // effects are stereo, so no channel belongs to either alone.
    static float added(const Mix& with, const Mix& without) {
        float p = 0;
        for (size_t i = 0; i < std::min(with.samples.size(), without.samples.size()); ++i)
            p = std::max(p, std::fabs(with.samples[i] - without.samples[i]));
        return p;
    }
    struct Heard {
        Mix before, after;  // the switches set, the app paused and resumed
    };
    // The player sets the switches, the app goes to the background and
    // comes back; the looping jump is panned hard left.
    Heard pauseAndResume(bool effectsOn, bool musicOn, bool withMusic, bool withEffect) {
        SoundManager* sound = SoundManager::getInstance();
        sound->setSoundEnable(true);
        sound->setBackgroundMusicEnable(true);
        if (withMusic) sound->playBackgroundMusic("BGM_InGame.mp3", true);
        if (withEffect) sound->playSound("SE_Jump2.mp3", true, 1, -1, 1);
        Heard heard;
        heard.before = renderSeconds(0.3f);
        sound->setSoundEnable(effectsOn);
        sound->setBackgroundMusicEnable(musicOn);
        sound->pauseAll();
        fadeFrame();
        EXPECT_TRUE(renderSeconds(0.5f).silent());
        sound->resumeAll();
        heard.after = renderSeconds(0.3f);
        sound->stopAll();
        fadeFrame();
        EXPECT_TRUE(render(2).silent());  // the next pass starts from silence too
        return heard;
    }
};

TEST_F(SoundSwitchMixTest, PauseAllIsSilenceAndResumeAllBringsBackWhatTheSwitchesAllow) {
    struct Case {
        bool effects, music;
    };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "effects " << c.effects << ", music " << c.music);
        const Heard both = pauseAndResume(c.effects, c.music, true, true);
        const Heard musicAlone = pauseAndResume(c.effects, c.music, true, false);
        const Heard effectAlone = pauseAndResume(c.effects, c.music, false, true);
        ASSERT_GT(added(both.before, effectAlone.before), 0.05f) << "music before the switches";
        ASSERT_GT(added(both.before, musicAlone.before), 0.05f) << "effect before the switches";
        EXPECT_EQ(added(both.after, effectAlone.after) > 0.05f, c.music);
        EXPECT_EQ(added(both.after, musicAlone.after) > 0.05f, c.effects);
    }
}

TEST_F(SoundSwitchMixTest, EffectsOffIsSilence) {
    SoundManager* sound = SoundManager::getInstance();
    sound->playSound("SE_Jump2.mp3", true, 1, 0, 1);
    EXPECT_FALSE(render().silent());
    sound->setSoundEnable(false);  // stops what plays
    fadeFrame();
    EXPECT_TRUE(render().silent());
    EXPECT_EQ(sound->playSound("SE_Land2.mp3", false, 1, 0, 1), 0);
    sound->resumeAllSound();
    EXPECT_TRUE(renderSeconds(0.5f).silent());
    EXPECT_EQ(mixer->getVoicesInUse(), 0);
}

// The peak of the mix: the gains alone (limiter off) must keep it under
// full scale, so the limiter is a safety net and not a sound of the game.
class MixHeadroomTest : public LoopbackTest {
protected:
    void SetUp() override { openMixer(false); }
};

// Bursts denser than a run makes: a tap's five jumps 0.15 s apart, and the
// same with the landings of the tap before sounding on each jump, over the
// in-game music at the worst place in the whole track. Effects start on
// game frames, so each frame of the track is a place a burst can start.
// With the limiter off the mix is the sum of its sources, so the burst and
// the track are rendered apart, every start summed, and the worst start
// rendered for real. (At the old gains, everything at full level, the five
// jumps alone peaked at 1.15 of full scale over the old files.)
TEST_F(MixHeadroomTest, DenseBurstsOverTheMusicStayUnderFullScale) {
    EXPECT_FALSE(mixer->isOutputLimiterOn());
    for (const char* file : {"SE_Jump2.mp3", "SE_Land2.mp3"}) mixer->preloadEffect(file);
    const Decoded track = decodeSound("BGM_InGame.mp3");
    ASSERT_GT(track.frames, 0u);
    const int trackFrames = int(track.mixFrames() / kMixFrame);
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    const Mix music = render(trackFrames);
    mixer->stopBackgroundMusic();
    fadeFrame();
    ASSERT_TRUE(render(2).silent());

    struct Burst {
        const char* name;
        bool landings;
    };
    for (const Burst& b : {Burst{"five jumps", false}, Burst{"five jumps on five landings", true}}) {
        SCOPED_TRACE(b.name);
        constexpr int kBurstFrames = 90;
        auto burst = [&] {
            Mix mix;
            for (int frame = 0; frame < kBurstFrames; ++frame) {
                if (frame % 9 == 0 && frame < 45) {  // 9 frames = 0.15 s
                    mixer->playEffect("SE_Jump2.mp3");
                    if (b.landings) mixer->playEffect("SE_Land2.mp3");
                }
                mix.append(render());
            }
            return mix;
        };
        const Mix alone = burst();
        fadeFrame();
        ASSERT_TRUE(render(2).silent());
        float worst = 0;
        int worstStart = 0;
        for (int start = 0; start + kBurstFrames <= trackFrames; ++start) {
            const float* m = music.samples.data() + size_t(start) * kMixFrame * 2;
            float peak = 0;
            for (size_t i = 0; i < alone.samples.size(); ++i)
                peak = std::max(peak, std::fabs(m[i] + alone.samples[i]));
            if (peak > worst) worst = peak, worstStart = start;
        }
        mixer->playBackgroundMusic("BGM_InGame.mp3", true);
        render(worstStart);
        const float heard = burst().peak();
        mixer->stopAllEffects();
        mixer->stopBackgroundMusic();
        fadeFrame();
        ASSERT_TRUE(render(2).silent());
        std::cout << b.name << " over the music: peak " << heard << " at " << worstStart / 60.0
                  << " s, alone " << alone.peak() << "\n";
        EXPECT_NEAR(heard, worst, 0.01f * worst) << "the mix is not the sum of its sources";
        EXPECT_LT(heard, 1.0f);
    }
}

// Plays of each effect, passed on to the mixer that renders them.
class CountingAudio : public AudioEngine {
public:
    explicit CountingAudio(OpenALAudio* inner) : _inner(inner) {}
    int plays(const std::string& file) const {
        auto found = _plays.find(file);
        return found == _plays.end() ? 0 : found->second;
    }
    // Every play from now on is kept with the frame the caller says it is.
    struct Onset {
        long frame;
        std::string file;
        bool operator==(const Onset& o) const { return frame == o.frame && file == o.file; }
    };
    void setFrame(long frame) { _frame = frame; }
    const std::vector<Onset>& onsets() const { return _onsets; }
    // One side of the mix alone: the other's volume held at 0.
    void mute(bool music, bool effects) {
        _mutedMusic = music;
        _mutedEffects = effects;
        if (music) _inner->setBackgroundMusicVolume(0);
        if (effects) _inner->setEffectsVolume(0);
    }
    void preloadBackgroundMusic(const std::string& f) override { _inner->preloadBackgroundMusic(f); }
    void playBackgroundMusic(const std::string& f, bool loop) override {
        _inner->playBackgroundMusic(f, loop);
    }
    void stopBackgroundMusic(bool release) override { _inner->stopBackgroundMusic(release); }
    void pauseBackgroundMusic() override { _inner->pauseBackgroundMusic(); }
    void resumeBackgroundMusic() override { _inner->resumeBackgroundMusic(); }
    void rewindBackgroundMusic() override { _inner->rewindBackgroundMusic(); }
    bool isBackgroundMusicPlaying() override { return _inner->isBackgroundMusicPlaying(); }
    float getBackgroundMusicVolume() override { return _inner->getBackgroundMusicVolume(); }
    void setBackgroundMusicVolume(float v) override {
        if (!_mutedMusic) _inner->setBackgroundMusicVolume(v);
    }
    float getEffectsVolume() override { return _inner->getEffectsVolume(); }
    void setEffectsVolume(float v) override {
        if (!_mutedEffects) _inner->setEffectsVolume(v);
    }
    unsigned playEffect(const std::string& f, bool loop, float pitch, float pan, float gain) override {
        ++_plays[f];
        if (_frame >= 0) _onsets.push_back({_frame, f});
        return _inner->playEffect(f, loop, pitch, pan, gain);
    }
    void pauseEffect(unsigned id) override { _inner->pauseEffect(id); }
    void pauseAllEffects() override { _inner->pauseAllEffects(); }
    void resumeEffect(unsigned id) override { _inner->resumeEffect(id); }
    void resumeAllEffects() override { _inner->resumeAllEffects(); }
    void stopEffect(unsigned id) override { _inner->stopEffect(id); }
    void stopAllEffects() override { _inner->stopAllEffects(); }
    void preloadEffect(const std::string& f) override { _inner->preloadEffect(f); }
    void unloadEffect(const std::string& f) override { _inner->unloadEffect(f); }

private:
    std::unique_ptr<OpenALAudio> _inner;
    std::map<std::string, int> _plays;
    long _frame = -1;
    std::vector<Onset> _onsets;
    bool _mutedMusic = false, _mutedEffects = false;
};

// The first ten seconds of autoplayed runs, from the tap that starts them,
// rendered frame by frame through the mixer as shipped and with the limiter
// off: no sample reaches full scale, the player tapped (a tap's five jumps
// at least) and the run was not silent. The seeds are the loudest of the
// first twelve with the limiter off.
struct RunMix {
    uint64_t seed;
    bool limiter;
};
void PrintTo(const RunMix& m, std::ostream* os) {
    *os << "seed " << m.seed << (m.limiter ? ", limiter on" : ", limiter off");
}

class RunMixTest : public LoopbackTest, public ::testing::WithParamInterface<RunMix> {
protected:
    void SetUp() override {
        openMixer(GetParam().limiter, false);
        counter = new CountingAudio(mixer);
        AudioEngine::setInstance(counter);  // owns the mixer
    }
    CountingAudio* counter = nullptr;
};

TEST_P(RunMixTest, TheFirstTenSecondsOfARunNeverReachFullScale) {
    Director::getInstance()->setOpenGLView(GLView::createWithFrameSize("test", Size(640, 960)));
    LogCapture quiet;  // the game's own lines
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    AutoPlayer player(GetParam().seed, 1);
    long runFrames = -1;
    float peak = 0;
    int busiest = 0, jumpsBefore = 0;
    double energy = 0;
    for (int frame = 0; frame < 60 * 60 && runFrames < 600; ++frame) {
        player.beforeFrame();
        step(1);
        const Mix mix = render();
        auto* scene = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
        if (runFrames < 0 && scene && scene->getIsGameStart())
            runFrames = 0, jumpsBefore = counter->plays("SE_Jump2.mp3");
        if (runFrames < 0) continue;
        ++runFrames;
        peak = std::max(peak, mix.peak());
        busiest = std::max(busiest, mixer->getVoicesInUse());
        for (float s : mix.samples) energy += double(s) * s;
    }
    ASSERT_EQ(runFrames, 600) << "the autoplayer never started a run";
    const int jumps = counter->plays("SE_Jump2.mp3") - jumpsBefore;
    std::cout << "first 10 s of run " << GetParam().seed << " (limiter "
              << (GetParam().limiter ? "on" : "off") << "): peak " << peak << ", " << jumps
              << " jumps, at most " << busiest << " effects at once\n";
    EXPECT_LT(peak, 1.0f);
    EXPECT_GE(jumps, 5) << "no tap made the row jump";
    EXPECT_GT(std::sqrt(energy / (600.0 * kMixFrame * 2)), 0.02) << "a silent run";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunMixTest,
                         ::testing::Values(RunMix{10, true}, RunMix{10, false}, RunMix{4, false},
                                           RunMix{5, false}),
                         [](const ::testing::TestParamInfo<RunMix>& info) {
                             return "Seed" + std::to_string(info.param.seed) +
                                    (info.param.limiter ? "LimiterOn" : "LimiterOff");
                         });

// A session as a player hears it: the title's demonstration and the first
// 20 s of an autoplayed run, captured from the mixer (limiter off, so the
// mix is the sum of its sources) once with the music alone and once with
// the effects alone, the game being the same both times. Every jump, landing
// and fall stands 6 dB or more above the music's short-term loudness (3 s)
// around its onset, and the two together never reach full scale.
class CueMixTest : public LoopbackTest {
protected:
    void SetUp() override {
        openMixer(false, false);
        counter = new CountingAudio(mixer);
        AudioEngine::setInstance(counter);  // owns the mixer
    }
    struct Capture {
        Mix mix;
        std::vector<CountingAudio::Onset> onsets;
    };
    Capture capture(bool music, uint64_t seed) {
        restartFixture();
        counter->mute(!music, music);
        Director::getInstance()->setOpenGLView(GLView::createWithFrameSize("test", Size(640, 960)));
        LogCapture quiet;  // the game's own lines
        GameApplication app;
        EXPECT_TRUE(app.applicationDidFinishLaunching());
        AutoPlayer player(seed, 1);
        Capture out;
        long runFrames = -1;
        for (long frame = 0; frame < 60 * 60 && runFrames < 20 * 60; ++frame) {
            counter->setFrame(frame);
            player.beforeFrame();
            step(1);
            out.mix.append(render());
            auto* scene = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
            if (runFrames < 0 && scene && scene->getIsGameStart()) runFrames = 0;
            if (runFrames >= 0) ++runFrames;
        }
        EXPECT_EQ(runFrames, 20 * 60) << "the autoplayer never started a run";
        out.onsets = counter->onsets();
        return out;
    }
    static std::vector<std::vector<double>> weighted(const Mix& mix) {
        std::vector<std::vector<double>> out;
        for (int c = 0; c < 2; ++c) {
            std::vector<float> x(mix.frames());
            for (size_t i = 0; i < x.size(); ++i) x[i] = mix.samples[2 * i + size_t(c)];
            out.push_back(kWeight(x, kMixRate));
        }
        return out;
    }
    CountingAudio* counter = nullptr;
};

TEST_F(CueMixTest, EveryCueStandsSixDecibelsAboveTheMusicAroundIt) {
    const Capture music = capture(true, 10), effects = capture(false, 10);
    ASSERT_EQ(music.onsets, effects.onsets) << "the two passes played different games";
    ASSERT_EQ(music.mix.frames(), effects.mix.frames());
    const auto m = weighted(music.mix), e = weighted(effects.mix);
    std::map<std::string, size_t> length;
    for (const char* cue : {"SE_Jump2.mp3", "SE_Land2.mp3", "SE_Fall.mp3"})
        length[cue] = decodeSound(cue).mixFrames();
    std::vector<double> margins;
    for (const CountingAudio::Onset& onset : effects.onsets) {
        if (!length.count(onset.file)) continue;  // the button chime is no timing cue
        const size_t at = size_t(onset.frame) * kMixFrame, half = size_t(1.5 * kMixRate);
        const double cue = lufs(e, at, at + length[onset.file]);
        const double around = lufs(m, at > half ? at - half : 0, at + half);
        margins.push_back(cue - around);
        EXPECT_GE(cue - around, 6.0) << onset.file << " at frame " << onset.frame;
    }
    ASSERT_GT(margins.size(), 20u);
    float peak = 0;
    for (size_t i = 0; i < music.mix.samples.size(); ++i)
        peak = std::max(peak, std::fabs(music.mix.samples[i] + effects.mix.samples[i]));
    std::sort(margins.begin(), margins.end());
    std::cout << margins.size() << " cues over the music: at least " << margins.front() << " dB, median "
              << margins[margins.size() / 2] << " dB; peak of the mix " << peak << "\n";
    EXPECT_LT(peak, 1.0f);
}

}  // namespace
}  // namespace ke::test
