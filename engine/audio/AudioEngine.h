#pragma once
// The sound service the game talks to: effects (each play answers an id) and
// one background music track. Volumes and gains are 0..1, pan is -1 (left) to
// 1 (right), pitch is a playback-rate factor (1 = as recorded). File names are
// resolved through the search paths by the backend.
//
// Backends: OpenAL Soft with libmpg123 (engine/audio/openal, the same on
// Android and the desktop), and the silent RecordingAudioEngine, which is
// installed until a platform installs another and is what headless runs,
// most tests and machines without a sound device use.
#include <cstddef>
#include <string>

namespace ke {

class AudioEngine {
public:
    // Never null.
    static AudioEngine* getInstance();
    // Takes ownership and deletes the previous instance; nullptr goes back to
    // a fresh silent backend on the next getInstance().
    static void setInstance(AudioEngine* engine);
    // Installs the silent backend with its record of calls off: what a
    // session without a sound device runs on, however long it plays (a
    // recording one would grow with every effect).
    static void installSilent();

    virtual ~AudioEngine();

    // ---- music: one track at a time ----
    virtual void preloadBackgroundMusic(const std::string& file) = 0;
    // Starts the track from its beginning, replacing any other track.
    virtual void playBackgroundMusic(const std::string& file, bool loop = false) = 0;
    // releaseData also forgets the loaded track.
    virtual void stopBackgroundMusic(bool releaseData = false) = 0;
    virtual void pauseBackgroundMusic() = 0;
    // Only a paused track resumes; a stopped one stays stopped.
    virtual void resumeBackgroundMusic() = 0;
    // Plays the current track again from its beginning.
    virtual void rewindBackgroundMusic() = 0;
    // Playing and not paused.
    virtual bool isBackgroundMusicPlaying() = 0;
    virtual float getBackgroundMusicVolume() = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;

    // ---- effects ----
    virtual float getEffectsVolume() = 0;
    // Scales every effect's gain, the playing ones included.
    virtual void setEffectsVolume(float volume) = 0;
    // The id is > 0 and never reused. An effect that cannot play (missing
    // file) still gets an id, which then names a stopped effect. When every
    // voice is busy, the oldest effect is stopped to make room.
    virtual unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1, float pan = 0,
                                float gain = 1) = 0;
    // Ids of effects that have ended or were never given are ignored.
    virtual void pauseEffect(unsigned id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    // Stops the effect's playing instances, then frees its data.
    virtual void unloadEffect(const std::string& file) = 0;

    // ---- the app's lifecycle (the hosts call these beside the app's own) ----
    // The app has left the screen: the device stops mixing and the backend's
    // threads sleep until enterForeground(), which carries every sound on
    // from where it was (what the app paused stays paused). Repeated calls
    // change nothing.
    virtual void enterBackground() {}
    virtual void enterForeground() {}

    // A low-memory request: frees the decoded data of every effect that is
    // not playing or paused (a later play or preload decodes it again) and
    // answers the bytes freed. A backend that keeps nothing frees nothing.
    virtual size_t releaseIdleEffects() { return 0; }
};

}  // namespace ke
