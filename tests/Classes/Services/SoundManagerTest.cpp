/*
 * Drives the SoundManager singleton against a recording engine and checks both the calls that
 * reach the engine and the flags left in the key-value store. The manager is created on first use
 * by sound() and reads its switches from the store at that moment, so a test that needs a fresh
 * read destroys it first. The store keeps the switches inverted: a stored true means off. Several
 * tests call clearCalls() after their set-up, so that the later counts cover only the step being
 * checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "Services/SoundManager.h"
#include "audio/RecordingAudioEngine.h"
#include "storage/UserDefault.h"
#include "support/GameView.h"
#include "support/TestSupport.h"

namespace {

class SoundManagerTest : public ke::test::EngineTest {
protected:
    SoundManagerTest() : EngineTest(gametest::gameView()) {}
    static SoundManager* sound() { return SoundManager::getInstance(); }
    static ke::UserDefault* store() { return ke::UserDefault::getInstance(); }
    // Plays once without looping, at normal pitch, centred and at full gain, and returns the
    // engine's id for that playback. With effects switched off the result is 0.
    int play(const char* name) { return sound()->playSound(name, false, 1.0f, 0.0f, 1.0f); }
    // A new process: the manager and the store are read again from the file.
    static void restart() {
        SoundManager::destroyInstance();
        // The store has to go as well. With only the manager destroyed, values still held in
        // memory would hide a missing save.
        ke::UserDefault::destroyInstance();
    }
};

TEST_F(SoundManagerTest, FreshInstallHasEverythingOn) {
    EXPECT_TRUE(sound()->isSoundEnable());
    EXPECT_TRUE(sound()->isBackgroundMusicEnable());
    // Asking for the defaults does not write them.
    EXPECT_FALSE(store()->hasKey("sound_state"));
}

TEST_F(SoundManagerTest, PlaySoundPassesItsArgumentsAndReturnsTheEngineId) {
    const int id = sound()->playSound("SE_Jump2.mp3", true, 1.5f, -0.5f, 0.75f);
    // A real id is above 0, since 0 is what a refused play returns.
    ASSERT_GT(id, 0);
    const auto* effect = audio()->findEffect(unsigned(id));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->file, "SE_Jump2.mp3");
    EXPECT_TRUE(effect->loop);
    EXPECT_FLOAT_EQ(effect->pitch, 1.5f);
    EXPECT_FLOAT_EQ(effect->pan, -0.5f);
    EXPECT_FLOAT_EQ(effect->gain, 0.75f);
}

TEST_F(SoundManagerTest, EffectsOffPlayNothingYetAStopByIdStillActs) {
    // Taken while effects are still on, so that the stop by id further down names a real playback.
    const int before = play("SE_Enter.mp3");
    sound()->setSoundEnable(false);
    audio()->clearCalls();

    EXPECT_EQ(play("SE_Enter.mp3"), 0);
    EXPECT_EQ(audio()->countCalls("playEffect"), 0u);
    // By name nothing reaches the engine now, although this name was played before the switch went
    // off.
    sound()->stopSound(std::string("SE_Enter.mp3"));
    EXPECT_EQ(audio()->countCalls("stopEffect"), 0u);
    sound()->resumeAllSound();
    EXPECT_EQ(audio()->countCalls("resumeAllEffects"), 0u);

    // An id still reaches the engine with effects off, so a sound started earlier can be silenced.
    sound()->stopSound(before);
    ASSERT_EQ(audio()->countCalls("stopEffect"), 1u);
    EXPECT_EQ(audio()->getCalls().back().id, unsigned(before));
}

TEST_F(SoundManagerTest, EffectPlayedTwiceKeepsOnlyTheSecondIdForItsName) {
    const int first = play("SE_Enter.mp3");
    const int second = play("SE_Enter.mp3");
    ASSERT_NE(first, second);
    // The table holds one id per name. If the two plays returned 1 and 2, this stops 2, and 1 goes
    // on playing until it is stopped by its own id or by stopAllSound().
    sound()->stopSound(std::string("SE_Enter.mp3"));
    EXPECT_TRUE(audio()->isEffectStopped(unsigned(second)));
    EXPECT_TRUE(audio()->isEffectPlaying(unsigned(first)));

    // The name is forgotten once stopped.
    audio()->clearCalls();
    sound()->stopSound(std::string("SE_Enter.mp3"));
    EXPECT_EQ(audio()->countCalls("stopEffect"), 0u);
}

TEST_F(SoundManagerTest, StopByIdForgetsThatIdOnly) {
    const int enter = play("SE_Enter.mp3");
    const int land = play("SE_Land2.mp3");
    sound()->stopSound(enter);
    audio()->clearCalls();
    // Stopping by id also removed the name that led to it, so this finds nothing, while
    // SE_Land2.mp3 keeps its entry.
    sound()->stopSound(std::string("SE_Enter.mp3"));
    EXPECT_EQ(audio()->countCalls("stopEffect"), 0u);
    sound()->stopSound(std::string("SE_Land2.mp3"));
    ASSERT_EQ(audio()->countCalls("stopEffect"), 1u);
    EXPECT_EQ(audio()->getCalls().back().id, unsigned(land));
}

TEST_F(SoundManagerTest, StopAllLeavesTheIdTableAsItWas) {
    const int id = play("SE_Fall.mp3");
    sound()->stopAllSound();
    EXPECT_TRUE(audio()->getPlayingEffects().empty());
    audio()->clearCalls();
    // The entry outlives stopAllSound(), so the name still leads to the old id and the engine gets
    // a stop for an effect that has already ended.
    sound()->stopSound(std::string("SE_Fall.mp3"));
    ASSERT_EQ(audio()->countCalls("stopEffect"), 1u);
    EXPECT_EQ(audio()->getCalls().back().id, unsigned(id));
}

TEST_F(SoundManagerTest, SwitchingEffectsOffStopsThemAndSavesTheSwitch) {
    play("SE_Enter.mp3");
    play("SE_Jump2.mp3");
    sound()->setSoundEnable(false);
    EXPECT_TRUE(audio()->getPlayingEffects().empty());
    EXPECT_FALSE(sound()->isSoundEnable());
    // The default passed here is the opposite of the expected value, so a key that was never
    // written would fail the check too.
    EXPECT_TRUE(store()->getBoolForKey("sound_state", false));
}

TEST_F(SoundManagerTest, MusicOffIgnoresPlayAndResumeButNotPauseAndStop) {
    sound()->playBackgroundMusic("BGM_Title.mp3");
    sound()->setBackgroundMusicEnable(false);
    EXPECT_TRUE(audio()->isMusicPaused());
    audio()->clearCalls();

    sound()->playBackgroundMusic("BGM_InGame.mp3");
    sound()->playBackgroundMusic("BGM_InGame.mp3", false);
    // A resume is dropped as well, otherwise it would restart the track that the switch has just
    // paused.
    sound()->resumeBackgroundMusic();
    EXPECT_EQ(audio()->countCalls("playBackgroundMusic"), 0u);
    EXPECT_EQ(audio()->countCalls("resumeBackgroundMusic"), 0u);

    sound()->pauseBackgroundMusic();
    sound()->stopBackgroundMusic();
    EXPECT_EQ(audio()->countCalls("pauseBackgroundMusic"), 1u);
    ASSERT_EQ(audio()->countCalls("stopBackgroundMusic"), 1u);
    // The stop is the last recorded call, and it does not ask the engine to release the track's
    // data.
    EXPECT_FALSE(audio()->getCalls().back().releaseData);
}

TEST_F(SoundManagerTest, MusicOnAnswersWhetherATrackNowPlays) {
    EXPECT_FALSE(sound()->setBackgroundMusicEnable(true));  // nothing was ever started

    sound()->playBackgroundMusic("BGM_Title.mp3");
    // Without a second argument the track loops.
    EXPECT_TRUE(audio()->isMusicLooping());
    EXPECT_FALSE(sound()->setBackgroundMusicEnable(false));
    EXPECT_TRUE(audio()->isMusicPaused());
    // Switching on resumes the paused track, so the answer is true. At the top of the test there
    // was no track to resume, hence false.
    EXPECT_TRUE(sound()->setBackgroundMusicEnable(true));
    EXPECT_TRUE(sound()->isBackgroundMusicPlaying());
    EXPECT_FALSE(store()->getBoolForKey("music_state", true));
}

TEST_F(SoundManagerTest, ComingBackWithTheSwitchesOffRestartsNothing) {
    sound()->playBackgroundMusic("BGM_InGame.mp3");
    play("SE_Enter.mp3");
    sound()->pauseAll();
    // The switches change between the pause and the resume, so resumeAll() has to judge by their
    // present state, not by their state at pauseAll().
    sound()->setSoundEnable(false);
    sound()->setBackgroundMusicEnable(false);
    audio()->clearCalls();
    sound()->resumeAll();
    EXPECT_TRUE(audio()->getCalls().empty());
    EXPECT_TRUE(audio()->isMusicPaused());

    // Stopping is not held back by the switches: both calls reach the engine.
    sound()->stopAll();
    EXPECT_EQ(audio()->countCalls("stopAllEffects"), 1u);
    EXPECT_EQ(audio()->countCalls("stopBackgroundMusic"), 1u);
}

TEST_F(SoundManagerTest, RestartRestoresTheSavedSwitches) {
    sound()->setSoundEnable(false);
    sound()->setBackgroundMusicEnable(false);
    sound()->setVibrateEnable(false);
    EXPECT_FALSE(store()->isDirty());  // each switch is on disk as it changes

    restart();
    EXPECT_FALSE(sound()->isSoundEnable());
    EXPECT_FALSE(sound()->isBackgroundMusicEnable());
    EXPECT_TRUE(store()->getBoolForKey("vibrate_state", false));

    // Only one switch is turned back on, which shows that the two are saved independently.
    sound()->setSoundEnable(true);
    restart();
    EXPECT_TRUE(sound()->isSoundEnable());
    EXPECT_FALSE(sound()->isBackgroundMusicEnable());
}

TEST_F(SoundManagerTest, SwitchesAreReadOnlyAtCreation) {
    // Creates the manager before the keys change. Without this line the first query below would
    // create it and read the switch as off.
    sound();
    store()->setBoolForKey("sound_state", true);
    store()->setBoolForKey("music_state", true);
    EXPECT_TRUE(sound()->isSoundEnable());
    EXPECT_TRUE(sound()->isBackgroundMusicEnable());
    SoundManager::destroyInstance();
    EXPECT_FALSE(sound()->isSoundEnable());
    EXPECT_FALSE(sound()->isBackgroundMusicEnable());
}

TEST_F(SoundManagerTest, VibrationIsAStoredFlagOnly) {
    sound()->setVibrateEnable(false);
    // The call leaves no trace in the audio engine. What the setter changes is the stored key,
    // inverted like the others.
    sound()->vibrate();
    EXPECT_TRUE(audio()->getCalls().empty());
    EXPECT_TRUE(store()->getBoolForKey("vibrate_state", false));
    sound()->setVibrateEnable(true);
    EXPECT_FALSE(store()->getBoolForKey("vibrate_state", true));
}

TEST_F(SoundManagerTest, PreloadAndVolumeGoToTheEngine) {
    sound()->preLoadSound("SE_Land2.mp3");
    sound()->preLoadBackgroundMusic("BGM_Result.mp3");
    sound()->setSoundVolume(0.3f);
    sound()->setBackgroundMusicVolume(0.6f);
    EXPECT_TRUE(audio()->isEffectPreloaded("SE_Land2.mp3"));
    EXPECT_TRUE(audio()->isMusicPreloaded("BGM_Result.mp3"));
    EXPECT_FLOAT_EQ(audio()->getEffectsVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.6f);
}

TEST_F(SoundManagerTest, PauseAllPausesWhateverTheSwitches) {
    const int id = play("SE_Jump2.mp3");
    sound()->playBackgroundMusic("BGM_InGame.mp3");
    sound()->pauseAll();
    EXPECT_TRUE(audio()->isEffectPaused(unsigned(id)));
    EXPECT_TRUE(audio()->isMusicPaused());
    // Both come back because both switches are on here. With them off, resumeAll() makes no engine
    // call.
    sound()->resumeAll();
    EXPECT_TRUE(audio()->isEffectPlaying(unsigned(id)));
    EXPECT_TRUE(sound()->isBackgroundMusicPlaying());
}

}  // namespace
