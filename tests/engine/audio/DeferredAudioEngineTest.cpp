// The sound device opening on a worker: the game's calls never wait for it,
// what was asked for before it opened is heard once it is (the music at
// once, from its beginning), and an effect of a frame that has passed is not.
#include <condition_variable>
#include <mutex>

#include "audio/DeferredAudioEngine.h"
#include "support/LoopbackMix.h"

namespace ke::test {
namespace {

class DeferredAudioEngineTest : public LoopbackTest {
protected:
    void SetUp() override { EngineTest::SetUp(); }
    // The deferred engine, installed; its device opens when open() is called.
    DeferredAudioEngine* install(bool withDevice = true) {
        auto* engine = new DeferredAudioEngine([this, withDevice]() -> AudioEngine* {
            std::unique_lock<std::mutex> lock(_gate);
            _opened.wait(lock, [this] { return _open; });
            if (!withDevice) return nullptr;
            mixer = createOpenALLoopbackAudioEngine(kMixRate);
            return mixer;
        });
        AudioEngine::setInstance(engine);
        return engine;
    }
    void open(DeferredAudioEngine* engine) {
        {
            std::lock_guard<std::mutex> lock(_gate);
            _open = true;
        }
        _opened.notify_all();
        engine->waitUntilOpen();
    }
    static Mix reference(float musicVolume, float seconds) {
        std::unique_ptr<OpenALAudio> direct(createOpenALLoopbackAudioEngine(kMixRate));
        direct->setBackgroundMusicVolume(musicVolume);
        direct->playBackgroundMusic("BGM_Title.mp3", true);
        Mix mix;
        mix.samples.resize(size_t(std::lround(seconds * 60)) * kMixFrame * 2);
        for (size_t at = 0; at < mix.samples.size(); at += kMixFrame * 2)
            direct->render(&mix.samples[at], kMixFrame);
        return mix;
    }

private:
    std::mutex _gate;
    std::condition_variable _opened;
    bool _open = false;
};

TEST_F(DeferredAudioEngineTest, WhatWasAskedForBeforeTheDeviceOpenedIsHeardWhenItDoes) {
    DeferredAudioEngine* engine = install();
    // The device is not open and nothing here waits for it.
    engine->preloadEffect("SE_Jump2.mp3");
    engine->preloadBackgroundMusic("BGM_InGame.mp3");
    engine->setBackgroundMusicVolume(0.5f);
    engine->playBackgroundMusic("BGM_Title.mp3", true);
    const unsigned dropped = engine->playEffect("SE_Land2.mp3");
    EXPECT_GT(dropped, 0u);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_FALSE(engine->isOpen());
    EXPECT_EQ(engine->getBackend(), nullptr);

    open(engine);
    ASSERT_EQ(engine->getBackend(), mixer);
    EXPECT_GT(mixer->getDecodedEffectBytes(), 0u) << "the preloads went to the device";
    // The title music from its first sample, at its volume; the landing is
    // not heard late.
    const Mix mix = renderSeconds(1);
    EXPECT_GT(mix.peak(), 0.05f);
    const Mix expected = reference(0.5f, 1);
    float difference = 0;
    for (size_t i = 0; i < mix.samples.size(); ++i)
        difference = std::max(difference, std::fabs(mix.samples[i] - expected.samples[i]));
    EXPECT_LT(difference, kSilence);
    EXPECT_FLOAT_EQ(engine->getBackgroundMusicVolume(), 0.5f);

    // Ids go on from those given before: the dropped one names nothing.
    const unsigned live = engine->playEffect("SE_Jump2.mp3", true);
    EXPECT_GT(live, dropped);
    engine->stopEffect(dropped);
    EXPECT_EQ(mixer->getVoicesInUse(), 1);
    engine->stopEffect(live);
    EXPECT_EQ(mixer->getVoicesInUse(), 0);
}

TEST_F(DeferredAudioEngineTest, PausesAndTheBackgroundBeforeTheDeviceOpensHold) {
    DeferredAudioEngine* engine = install();
    engine->playBackgroundMusic("BGM_Title.mp3", true);
    engine->pauseBackgroundMusic();
    engine->enterBackground();
    open(engine);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    EXPECT_TRUE(render(10).silent());
    engine->enterForeground();
    EXPECT_TRUE(render(10).silent()) << "the paused music";
    engine->resumeBackgroundMusic();
    EXPECT_FALSE(renderSeconds(0.5f).silent());
}

TEST_F(DeferredAudioEngineTest, WithoutADeviceTheGameGoesOnSilent) {
    DeferredAudioEngine* engine = install(false);
    engine->playBackgroundMusic("BGM_Title.mp3", true);
    open(engine);
    ASSERT_NE(engine->getBackend(), nullptr);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_GT(engine->playEffect("SE_Jump2.mp3"), 0u);
    engine->stopAllEffects();
    engine->stopBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
}

}  // namespace
}  // namespace ke::test
