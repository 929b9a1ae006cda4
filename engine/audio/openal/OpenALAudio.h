#pragma once
// The sound backend of every host that plays sound: OpenAL Soft mixes,
// libmpg123 decodes the game's MP3 files. Files are read whole through
// FileUtils (so they come from whatever file source the host installed).
//
// Effects are decoded once, when preloaded (or on their first play), and
// play on a fixed set of voices. Music is streamed: a few short buffers are
// queued on one source and refilled as they finish playing, by a small
// thread of the backend on a device, and by render() itself on a loopback
// engine, so that a loopback mix is the same for the same calls.
//
// The mix leaves headroom: effects and music pass through fixed bus gains
// below 1 before the device's output limiter, so the busiest moment of a run
// stays under full scale without the limiter having to act.
//
// Each engine makes its own context current for its calls (its stream
// thread keeps it as its thread's), so a new engine may replace another.
#include <cstddef>

#include "audio/AudioEngine.h"

namespace ke {

class OpenALAudio : public AudioEngine {
public:
    // Effects that can sound at once; a play beyond that stops the oldest.
    static constexpr int kVoices = 32;
    // Effects decode to at most this long (a longer file is cut, with one log line).
    static constexpr float kMaxEffectSeconds = 20;
    // Bus gains in front of the per-effect gains and volumes (see above),
    // for files mastered with headroom (music -18 LUFS, peaks of -7 dBFS and
    // below). Effects: -1.4 dB. Peaks with the limiter off and both buses at
    // 1.0 / 0.85 / 0.7 / 0.6: the first 10 s of autoplayed runs (seeds 1..12,
    // loudest) 0.95 / 0.80 / 0.66 / 0.57; five jumps on five landings over
    // the worst place of the in-game music 1.05 / 0.89 / 0.73 / 0.63; 0.85
    // is the highest that keeps both under 0.9 of full scale. The music
    // plays 6 dB under the effects (which only lowers those peaks): a jump,
    // a landing or a fall then stands at least 6 dB above the loudest 3 s of
    // the music around it (the asset checks measure it), so the timing cue
    // carries on a phone's speaker.
    static constexpr float kEffectsBusGain = 0.85f;
    static constexpr float kMusicBusGain = 0.425f;

    // Sample frames per second of the mix.
    virtual int getSampleRate() const = 0;
    // Loopback engines mix the next `frames` stereo sample frames into out
    // (2 * frames floats, left then right; full scale is 1.0) and answer
    // true. A device engine answers false and leaves out alone.
    virtual bool render(float* out, int frames) = 0;
    // Whether the output limiter of the device is on.
    virtual bool isOutputLimiterOn() const = 0;
    // The music stream's refill, as its thread (or render()) runs it: for a
    // loopback engine made to leave it to its caller, and for a build without
    // threads (KE_NO_THREADS: the browser), whose host calls it once a frame.
    // Allocates nothing.
    virtual void pumpMusic() = 0;
    // Decoded music queued and not yet heard, in seconds.
    virtual double getMusicSecondsAhead() = 0;
    // The stream thread's id (gettid), 0 on a loopback engine.
    virtual long getStreamThreadId() const = 0;

    // ---- diagnostics ----
    // Voices that hold a playing or paused effect.
    virtual int getVoicesInUse() = 0;
    // The id names an effect that is playing or paused.
    virtual bool isEffectActive(unsigned id) = 0;
    // Bytes of decoded samples held for the loaded effects.
    virtual size_t getDecodedEffectBytes() const = 0;
};

// The default sound device of the machine (on Android: AAudio / OpenSL ES
// under OpenAL Soft), or nullptr, after one log line saying the game is
// silent, when no device opens. The caller owns the engine (usually through
// AudioEngine::setInstance).
OpenALAudio* createOpenALAudioEngine();

// A mixer with no device: it renders when render() is called, at sampleRate,
// in stereo float. The output limiter is on as on a device unless switched
// off here (to measure the gains alone). render() refills the music stream
// first unless pumpsOnRender is false (then pumpMusic() does, when the
// caller says). nullptr (with one log line) when the library lacks loopback
// rendering. enterBackground() makes render() answer silence without
// moving any sound on, as a paused device would.
OpenALAudio* createOpenALLoopbackAudioEngine(int sampleRate = 48000, bool outputLimiter = true,
                                             bool pumpsOnRender = true);

}  // namespace ke
