// The music stream heard through the loopback device: a track preloaded
// beside the playing one, a starved stream, the background and an engine
// that replaces another.
#include <iostream>
#include <random>
#include <string>

#include "support/LoopbackMix.h"

namespace ke::test {
namespace {

using OpenALStreamTest = LoopbackTest;

// The largest difference of two mixes over their common length.
float difference(const Mix& a, const Mix& b) {
    float d = 0;
    for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i)
        d = std::max(d, std::fabs(a.samples[i] - b.samples[i]));
    return d;
}

// What the in-game music sounds like for `seconds`, pumped as the mixer
// always does: the reference the other mixes are held to.
Mix musicAlone(float seconds) {
    std::unique_ptr<OpenALAudio> reference(createOpenALLoopbackAudioEngine(kMixRate));
    reference->playBackgroundMusic("BGM_InGame.mp3", true);
    Mix mix;
    mix.samples.resize(size_t(std::lround(seconds * 60)) * kMixFrame * 2);
    for (size_t at = 0; at < mix.samples.size(); at += kMixFrame * 2)
        reference->render(&mix.samples[at], kMixFrame);
    return mix;
}

TEST_F(OpenALStreamTest, PreloadingAnotherTrackLeavesThePlayingOneAlone) {
    const Mix reference = musicAlone(4);
    mixer->playBackgroundMusic("BGM_InGame.mp3", true);
    Mix mix = renderSeconds(0.5f);
    LogCapture log;
    for (const char* other : {"BGM_Result.mp3", "BGM_Title.mp3"}) mixer->preloadBackgroundMusic(other);
    mix.append(renderSeconds(3.5f));
    EXPECT_GT(mix.peak(-1, size_t(3.5 * kMixRate)), 0.1f) << "the music stopped";
    EXPECT_LT(difference(mix, reference), kSilence);
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    EXPECT_EQ(log.count("music"), 0u);
}

// The game's thread is starved at random: the stream is refilled only at
// each frame, and a frame is now and then 300 ms late (10 s of play, a
// fixed seed). More than a second is queued, so the mix is the same, sample
// for sample, as that of a stream refilled in time.
TEST_F(OpenALStreamTest, AStarvedStreamIsNotHeard) {
    const float seconds = 10;
    const Mix reference = musicAlone(seconds);
    std::unique_ptr<OpenALAudio> starved(createOpenALLoopbackAudioEngine(kMixRate, true, false));
    ASSERT_NE(starved, nullptr);
    starved->playBackgroundMusic("BGM_InGame.mp3", true);
    std::mt19937 random(7);
    Mix mix;
    mix.samples.resize(reference.samples.size());
    const int frames = int(mix.frames() / kMixFrame);
    int late = 0;
    double leastAhead = 1e9;
    for (int frame = 0, nextPump = 0; frame < frames; ++frame) {
        if (frame >= nextPump) {
            starved->pumpMusic();
            leastAhead = std::min(leastAhead, starved->getMusicSecondsAhead());
            const bool delayed = random() % 4 == 0;
            late += delayed;
            nextPump = frame + (delayed ? 18 : 1);  // 300 ms of frames
        }
        starved->render(&mix.samples[size_t(frame) * kMixFrame * 2], kMixFrame);
    }
    ASSERT_GT(late, 20);
    std::cout << late << " refills 300 ms late; at least " << leastAhead << " s queued after a refill\n";
    EXPECT_GE(leastAhead, 1.0) << "seconds queued after a refill";
    EXPECT_GT(mix.peak(-1, mix.frames() - kMixRate), 0.1f);
    EXPECT_LT(difference(mix, reference), kSilence) << "a gap in the music";
}

// In the background nothing mixes; back in the foreground every sound
// carries on from the sample it had reached, whether or not the app paused
// it, as if the background had never been.
TEST_F(OpenALStreamTest, TheBackgroundStopsTheMixAndTheForegroundCarriesOn) {
    auto play = [](OpenALAudio* engine) {
        engine->playBackgroundMusic("BGM_InGame.mp3", true);
        engine->playEffect("SE_Fall.mp3");
    };
    std::unique_ptr<OpenALAudio> reference(createOpenALLoopbackAudioEngine(kMixRate));
    play(reference.get());
    play(mixer);
    Mix expected, heard;
    for (int frame = 0; frame < 60; ++frame) {
        Mix one = render();
        heard.append(one);
        expected.samples.resize(expected.samples.size() + kMixFrame * 2);
        reference->render(&expected.samples[expected.samples.size() - kMixFrame * 2], kMixFrame);
        if (frame == 20) {
            mixer->enterBackground();
            mixer->enterBackground();
            EXPECT_TRUE(renderSeconds(2).silent()) << "the background mixes";
            EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
            mixer->enterForeground();
            mixer->enterForeground();
        }
    }
    EXPECT_FALSE(heard.silent(40 * kMixFrame));
    EXPECT_LT(difference(heard, expected), kSilence);
}

// A new engine replaces the installed one (a host that opens its device
// again): the old one's end leaves the new one's sound alone.
TEST_F(OpenALStreamTest, AnEngineThatReplacesAnotherKeepsItsSound) {
    mixer->playBackgroundMusic("BGM_Result.mp3", true);
    mixer->playEffect("SE_Fall.mp3", true);
    render(5);
    OpenALAudio* next = createOpenALLoopbackAudioEngine(kMixRate);
    ASSERT_NE(next, nullptr);
    next->playBackgroundMusic("BGM_InGame.mp3", true);
    AudioEngine::setInstance(next);  // deletes the first
    mixer = next;
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    const Mix mix = renderSeconds(1);
    EXPECT_GT(mix.peak(-1, kMixRate / 2), 0.1f) << "silence after the old engine's end";
    EXPECT_LT(difference(mix, musicAlone(1)), kSilence);
    EXPECT_EQ(mixer->getVoicesInUse(), 0) << "the old engine's effect";
}

}  // namespace
}  // namespace ke::test
