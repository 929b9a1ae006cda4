#pragma once
// An audio engine whose backend opens on a worker thread, so that a launch
// never waits for the sound device (opening one can take half a second).
// Until the backend is there the game's calls are kept as state, not as a
// queue: the music asked for (track, loop, paused or not), both volumes,
// the files to preload and whether the app is in the background. The worker
// opens the backend, preloads those files and hands the state over: the
// track asked for starts at once from its beginning. An effect played before
// that belonged to a frame that has passed: it is dropped (its id names a
// stopped effect), never played late.
//
// The game thread makes every call, as with any engine; the worker touches
// the backend only before it is handed over. Ids are this engine's own:
// those of dropped effects are never given again.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"

namespace ke {

class DeferredAudioEngine : public AudioEngine {
public:
    // Runs `open` on a worker at once. A null answer (no device) leaves a
    // silent backend that keeps the state (what the factory logged says why).
    explicit DeferredAudioEngine(std::function<AudioEngine*()> open);
    // Waits for the worker (the process is closing) and deletes the backend.
    ~DeferredAudioEngine() override;

    // The backend has been handed over.
    bool isOpen() const { return _open.load(std::memory_order_acquire); }
    // Blocks until it is (tests, the process's end).
    void waitUntilOpen();
    // nullptr until isOpen().
    AudioEngine* getBackend() const { return isOpen() ? _backend : nullptr; }

    // ---- AudioEngine ----
    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop = false) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    float getBackgroundMusicVolume() override;
    void setBackgroundMusicVolume(float volume) override;
    float getEffectsVolume() override;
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
    void enterBackground() override;
    void enterForeground() override;

private:
    enum class Music { Stopped, Playing, Paused };

    void workerMain(std::function<AudioEngine*()> open, double askedMs);
    // The backend's id for one of ours, 0 for a dropped effect's.
    unsigned backendId(unsigned id) const { return id > _droppedIds ? id - _droppedIds : 0; }

    std::thread _worker;
    std::atomic<bool> _open{false};
    AudioEngine* _backend = nullptr;  // owned; the worker's until _open

    // The state kept until the hand-over, under _lock.
    mutable std::mutex _lock;
    std::condition_variable _opened;
    std::vector<std::string> _musicToLoad, _effectsToLoad;
    std::string _musicFile;
    bool _musicLoop = false;
    Music _music = Music::Stopped;
    float _musicVolume = 1, _effectsVolume = 1;
    bool _background = false;
    unsigned _droppedIds = 0;  // ids 1.._droppedIds went to dropped effects
};

}  // namespace ke
