#pragma once
// Private to the OpenAL backend: hosts use the factories of OpenALAudio.h.
#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/openal/Mp3Decoder.h"
#include "audio/openal/OpenALAudio.h"

namespace ke {

class OpenALAudioEngine : public OpenALAudio {
public:
    // Takes the opened device; loopback when renderSamples is set.
    OpenALAudioEngine(ALCdevice* device, ALCcontext* context,
                      void (*renderSamples)(ALCdevice*, ALCvoid*, ALCsizei), bool pumpsOnRender = true);
    ~OpenALAudioEngine() override;

    // ---- OpenALAudio ----
    int getSampleRate() const override { return _sampleRate; }
    bool render(float* out, int frames) override;
    bool isOutputLimiterOn() const override;
    void pumpMusic() override;
    double getMusicSecondsAhead() override;
    long getStreamThreadId() const override { return _streamThreadId.load(); }
    int getVoicesInUse() override;
    bool isEffectActive(unsigned id) override { return voiceFor(id) != nullptr; }
    size_t getDecodedEffectBytes() const override { return _decodedEffectBytes; }

    // ---- AudioEngine: music ----
    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop = false) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    float getBackgroundMusicVolume() override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    // ---- AudioEngine: effects ----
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
    size_t releaseIdleEffects() override;

    // ---- AudioEngine: lifecycle ----
    void enterBackground() override;
    void enterForeground() override;

private:
    // All but the playing buffer hold more than a second at 48 kHz (1.3 s at
    // 44.1 kHz): the stream survives a second's starvation. 8 x 32 kB.
    static constexpr int kMusicBuffers = 8;
    static constexpr size_t kMusicBufferFrames = 8192;  // 186 ms at 44.1 kHz
    // Filled by the call that starts a track, so that it sounds from the
    // next mix; the stream fills the rest at once, off the caller's thread.
    static constexpr int kMusicStartBuffers = 2;

    struct Effect {
        ALuint buffer = 0;  // 0: the file could not be decoded
        size_t bytes = 0;
    };
    struct Voice {
        ALuint source = 0;
        unsigned id = 0;  // 0: free
        ALuint buffer = 0;
        float gain = 1;  // the play's own gain, pan compensation included
    };
    struct Track {
        std::vector<uint8_t> bytes;  // the MP3 file, decoded as it plays
    };
    enum class MusicState { Stopped, Playing, Paused };

    // The game thread's calls go to the current context, which is this
    // engine's unless another engine has made its own current since (a test
    // beside a reference mixer, a host replacing its engine).
    void bindContext() const {
        if (alcGetCurrentContext() != _context) alcMakeContextCurrent(_context);
    }

    // ---- effects ----
    const Effect& effectFor(const std::string& file);
    Voice* voiceFor(unsigned id);
    Voice* takeVoice();
    void freeVoice(Voice& voice);
    void applyGain(const Voice& voice) const;

    // ---- music (all under _musicLock) ----
    Track* trackFor(const std::string& file);
    // False (with one line) when the file is mostly not MP3 frames; a cut
    // one is said once and played.
    bool checkLayout(const std::string& file, const char* kind, const std::vector<uint8_t>& bytes);
    void startTrackLocked();
    // Unqueues what has played and queues up to `limit` refilled buffers.
    void refillLocked(int limit);
    void stopTrackLocked();
    void pumpMusicLocked();
    // Decodes the next buffer's worth (wrapping when looping) into `buffer`;
    // false when the stream has nothing more.
    bool fillMusicBufferLocked(ALuint buffer);
    void applyMusicGainLocked() const;
    void streamThreadMain();

    // "<what> <file>: <reason>", once per what and file.
    void logOnce(const std::string& file, const char* what, const char* reason);

    ALCdevice* _device;
    ALCcontext* _context;
    void (*_renderSamples)(ALCdevice*, ALCvoid*, ALCsizei);
    // What the library offers beyond the core (a browser's OpenAL lacks both).
    bool _directChannels = false;
    bool _stereoAngles = false;
    int _sampleRate = 0;

    std::unordered_map<std::string, Effect> _effects;  // by the name as given
    Voice _voices[kVoices];
    unsigned _nextId = 1;
    float _effectsVolume = 1;
    size_t _decodedEffectBytes = 0;
    std::mutex _logLock;                        // the stream thread reports too
    std::unordered_set<std::string> _reported;  // what was logged, by kind and file

    mutable std::mutex _musicLock;
    std::unordered_map<std::string, Track> _tracks;
    ALuint _musicSource = 0;
    ALuint _musicBuffers[kMusicBuffers] = {};
    ALuint _idleBuffers[kMusicBuffers] = {};  // not queued, ready to fill
    int _idleCount = 0;
    Mp3Decoder _musicDecoder;
    std::vector<int16_t> _musicScratch;
    std::string _musicFile;
    Track* _musicTrack = nullptr;
    bool _musicLoop = false;
    bool _musicExhausted = false;  // nothing more to queue
    MusicState _musicState = MusicState::Stopped;
    float _musicVolume = 1;

    bool _pumpsOnRender = true;
    bool _asleep = false;                        // in the background: nothing mixes, nothing pumps
    void (*_pauseDevice)(ALCdevice*) = nullptr;  // ALC_SOFT_pause_device
    void (*_resumeDevice)(ALCdevice*) = nullptr;
    std::vector<ALuint> _pausedByBackground;  // without the extension: what to play again

    std::thread _streamThread;
    std::atomic<long> _streamThreadId{0};  // set by the thread itself
    // Told of every change that gives the stream work (a track started or
    // resumed, the foreground, the end): it waits for nothing else but the
    // next played buffer while a track plays.
    std::condition_variable _wake;
    bool _quit = false;
};

}  // namespace ke
