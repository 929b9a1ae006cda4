#pragma once
// The silent audio backend. It plays nothing, keeps the state a real backend
// would have (which effects play, are paused or have stopped; which track
// plays, is paused or stopped, and whether it loops) and, while recording is
// on, a list of every command with its arguments. Queries are not recorded.
//
// Effects never end by themselves. Like a mixer, it has a fixed number of
// voices (32 unless set): a play with every voice busy stops the oldest
// effect, so state stays bounded in long headless runs.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"

namespace ke {

class RecordingAudioEngine : public AudioEngine {
public:
    struct Call {
        std::string op;    // the method's name, e.g. "playEffect"
        std::string file;  // effect or track file, when the method takes one
        unsigned id = 0;   // effect id: the answer of playEffect, the argument of pause/resume/stop
        bool loop = false;
        float pitch = 1, pan = 0, gain = 1;
        float volume = 0;          // setEffectsVolume / setBackgroundMusicVolume
        bool releaseData = false;  // stopBackgroundMusic
    };
    enum class MusicState { Stopped, Playing, Paused };
    struct Effect {
        unsigned id;
        std::string file;
        bool loop;
        bool paused;
        float pitch, pan, gain;
    };

    RecordingAudioEngine();
    ~RecordingAudioEngine() override;

    // ---- recorded calls ----
    const std::vector<Call>& getCalls() const { return _calls; }
    void clearCalls() { _calls.clear(); }
    // Off: state is still kept, calls are no longer stored.
    void setRecording(bool on) { _recording = on; }
    bool isRecording() const { return _recording; }
    // How many recorded calls have this op (and this file, when given).
    size_t countCalls(const std::string& op, const std::string& file = std::string()) const;

    // ---- effect state ----
    bool isEffectPlaying(unsigned id) const;  // started, not paused, not stopped
    bool isEffectPaused(unsigned id) const;
    // An id that was given and whose effect has been stopped (or pushed out).
    bool isEffectStopped(unsigned id) const;
    // Playing (not paused) effects, oldest first.
    std::vector<unsigned> getPlayingEffects() const;
    // The playing or paused effect with that id, or nullptr.
    const Effect* findEffect(unsigned id) const;
    bool isEffectPreloaded(const std::string& file) const { return _preloadedEffects.count(file) != 0; }
    void setMaxVoices(size_t voices);
    size_t getMaxVoices() const { return _maxVoices; }

    // ---- music state ----
    // The current track ("" when none was played, or after a stop that released it).
    std::string getMusicFile() const { return _musicFile; }
    MusicState getMusicState() const { return _musicState; }
    bool isMusicPaused() const { return _musicState == MusicState::Paused; }
    bool isMusicLooping() const { return _musicLoop; }
    bool isMusicPreloaded(const std::string& file) const { return _preloadedMusic.count(file) != 0; }

    // ---- AudioEngine ----
    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop = false) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override { return _musicState == MusicState::Playing; }
    float getBackgroundMusicVolume() override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;
    float getEffectsVolume() override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1, float pan = 0,
                        float gain = 1) override;
    void pauseEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeEffect(unsigned id) override;
    void resumeAllEffects() override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;
    // Forgets the preloads of the effects not playing or paused; frees no
    // bytes, holding no sound data.
    size_t releaseIdleEffects() override;

private:
    // The new record, or nullptr while recording is off.
    Call* record(const char* op);
    Effect* active(unsigned id);

    std::vector<Call> _calls;
    bool _recording = true;

    std::vector<Effect> _effects;  // playing or paused, oldest first
    size_t _maxVoices = 32;
    unsigned _nextId = 1;
    std::set<std::string> _preloadedEffects, _preloadedMusic;
    float _effectsVolume = 1, _musicVolume = 1;

    std::string _musicFile;
    MusicState _musicState = MusicState::Stopped;
    bool _musicLoop = false;
};

}  // namespace ke
