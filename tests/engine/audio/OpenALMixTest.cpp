// The game's sound as mixed: the sound switches heard through the real mixer,
// and the headroom of the mix at its busiest.
#include <iostream>
#include <memory>

#include "AutoPlayer.h"
#include "LoopbackMix.h"
#include "Scenes/GameApplication.h"
#include "Scenes/GameScene.h"
#include "Services/SoundManager.h"
#include "core/Director.h"
#include "core/GLView.h"

namespace ke::test {
namespace {

class SoundSwitchMixTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        SoundManager::destroyInstance();
    }
    void TearDown() override {
        SoundManager::destroyInstance();
        LoopbackTest::TearDown();
    }
    // Music is mono and centred, so it is what the right channel hears; the
    // looping effect is panned hard left, so it is what sets the channels apart.
    static float music(const Mix& mix) { return mix.peak(1); }
    static float effect(const Mix& mix) {
        float p = 0;
        for (size_t i = 0; i < mix.frames(); ++i) p = std::max(p, std::fabs(mix.samples[2 * i] - mix.samples[2 * i + 1]));
        return p;
    }
    void startBoth(SoundManager* sound) {
        sound->playBackgroundMusic("BGM_InGame.mp3", true);
        sound->playSound("SE_Jump2.mp3", true, 1, -1, 1);
    }
};

TEST_F(SoundSwitchMixTest, PauseAllIsSilenceAndResumeAllBringsBackWhatTheSwitchesAllow) {
    struct Case {
        bool effects, music;
    };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "effects " << c.effects << ", music " << c.music);
        SoundManager* sound = SoundManager::getInstance();
        sound->setSoundEnable(true);
        sound->setBackgroundMusicEnable(true);
        startBoth(sound);
        Mix mix = renderSeconds(0.3f);
        ASSERT_GT(music(mix), 0.05f);
        ASSERT_GT(effect(mix), 0.05f);

        // The player sets the switches, the app goes to the background and
        // comes back.
        sound->setSoundEnable(c.effects);
        sound->setBackgroundMusicEnable(c.music);
        sound->pauseAll();
        fadeFrame();
        EXPECT_TRUE(renderSeconds(0.5f).silent());
        sound->resumeAll();
        mix = renderSeconds(0.3f);
        EXPECT_EQ(music(mix) > 0.05f, c.music);
        EXPECT_EQ(effect(mix) > 0.05f, c.effects);
        sound->stopAll();
        fadeFrame();
        EXPECT_TRUE(render().silent());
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

// One tap ripples down the row: five jumps 0.15 s apart, over the in-game
// music, wherever in the track they fall. At the old gains (everything at
// full level) this mix peaked at 1.01 of full scale with the jumps at the
// track's start and at 1.15 at the worst place (2.9 s in).
TEST_F(MixHeadroomTest, FiveJumpsOverTheMusicStayUnderFullScale) {
    EXPECT_FALSE(mixer->isOutputLimiterOn());
    mixer->preloadEffect("SE_Jump2.mp3");
    float worst = 0, atStart = 0;
    int worstFrame = 0;
    for (int offset = 0; offset < 8 * 60 - 60; offset += 6) {  // every 0.1 s of the 8 s track
        mixer->playBackgroundMusic("BGM_InGame.mp3", true);
        render(offset);
        Mix mix;
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 9 == 0 && frame < 45) mixer->playEffect("SE_Jump2.mp3");  // 9 frames = 0.15 s
            mix.append(render());
        }
        const float peak = mix.peak();
        if (offset == 0) atStart = peak;
        if (peak > worst) worst = peak, worstFrame = offset;
        mixer->stopAllEffects();
        mixer->stopBackgroundMusic();
        fadeFrame();
    }
    std::cout << "five jumps over the music: peak " << atStart << " at the start, " << worst << " at "
              << worstFrame / 60.0 << " s\n";
    EXPECT_LT(worst, 1.0f);
}

// The first ten seconds of autoplayed runs, from the tap that starts them,
// rendered frame by frame through the mixer as shipped and with the limiter
// off: no sample reaches full scale, and the run was not silent. The seeds
// are the loudest of the first twelve at the old gains (1.96 of full scale
// for seed 7, limiter off).
struct RunMix {
    uint64_t seed;
    bool limiter;
};

class RunMixTest : public LoopbackTest, public ::testing::WithParamInterface<RunMix> {
protected:
    void SetUp() override {
        openMixer(GetParam().limiter);
        SoundManager::destroyInstance();
    }
    void TearDown() override {
        LoopbackTest::TearDown();
        SoundManager::destroyInstance();
    }
};

TEST_P(RunMixTest, TheFirstTenSecondsOfARunNeverReachFullScale) {
    Director::getInstance()->setOpenGLView(GLView::createWithFrameSize("test", Size(640, 960)));
    LogCapture quiet;  // the game's own lines
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    AutoPlayer player(GetParam().seed, 1);
    long runFrames = -1;
    float peak = 0;
    int busiest = 0;
    double energy = 0;
    for (int frame = 0; frame < 60 * 60 && runFrames < 600; ++frame) {
        player.beforeFrame();
        step(1);
        const Mix mix = render();
        auto* scene = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
        if (runFrames < 0 && scene && scene->getIsGameStart()) runFrames = 0;
        if (runFrames < 0) continue;
        ++runFrames;
        peak = std::max(peak, mix.peak());
        busiest = std::max(busiest, mixer->getVoicesInUse());
        for (float s : mix.samples) energy += double(s) * s;
    }
    ASSERT_EQ(runFrames, 600) << "the autoplayer never started a run";
    std::cout << "first 10 s of run " << GetParam().seed << " (limiter " << (GetParam().limiter ? "on" : "off")
              << "): peak " << peak
              << ", at most " << busiest << " effects at once\n";
    EXPECT_LT(peak, 1.0f);
    EXPECT_GE(busiest, 5) << "no tap rippled down the row";
    EXPECT_GT(std::sqrt(energy / (600.0 * kMixFrame * 2)), 0.02) << "a silent run";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunMixTest,
                         ::testing::Values(RunMix{7, true}, RunMix{7, false}, RunMix{5, false}, RunMix{11, false}),
                         [](const ::testing::TestParamInfo<RunMix>& info) {
                             return "Seed" + std::to_string(info.param.seed) + (info.param.limiter ? "LimiterOn" : "LimiterOff");
                         });

}  // namespace
}  // namespace ke::test
