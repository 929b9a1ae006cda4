#include "audio/openal/OpenALAudioEngine.h"

#include <AL/alext.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "assets/FileUtils.h"
#include "base/Log.h"

namespace ke {

namespace {

constexpr const char* kTag = "OpenAL";
constexpr float kPi = 3.14159265f;
#ifndef KE_NO_THREADS
// The nice value of a phone's audio threads (Android's THREAD_PRIORITY_AUDIO).
constexpr int kAudioNice = -16;

long currentThreadId() {
    return long(syscall(SYS_gettid));
}

// The stream decodes ahead of a mixer that waits for nobody: it must get the
// processor before the game's own threads when the phone is busy. Without the
// right to (a desktop user's limits) it runs at the normal priority, with the
// second of queued sound as its margin; said once per process.
void raiseToAudioPriority() {
    if (setpriority(PRIO_PROCESS, id_t(currentThreadId()), kAudioNice) == 0) return;
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    logTagged(LogPriority::Info, kTag, "the music stream runs at the normal priority (nice %d refused: %s)",
              kAudioNice, std::strerror(errno));
}
#endif

// NaN and infinities give the fallback instead of a bound, because a comparison with NaN is false
// and would let it through. With the range 0 to 1, 1.5 becomes 1 and -0.2 becomes 0.
float clampFinite(float v, float lo, float hi, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return v < lo ? lo : v > hi ? hi : v;
}

ALint sourceState(ALuint source) {
    // The starting value stands if the query fails, so a source that cannot be read counts as not
    // sounding.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A paused source still owns its place in the sound, so its voice is not free. Initial and stopped
// sources are.
bool holdsSound(ALint state) {
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Reads the whole file through the engine's file source.
bool readFile(const std::string& file, std::vector<uint8_t>& bytes) {
    return FileUtils::getInstance()->getDataFromFile(file, bytes) && !bytes.empty();
}

}  // namespace

// ---- creation -----------------------------------------------------------------

namespace {

ALCcontext* createContext(ALCdevice* device, const ALCint* format, bool limiter) {
    // The limiter catches what the bus gains do not; HRTF would colour a
    // stereo game mix on headphones. Each is asked for only where the
    // library has it: a context refuses attributes it does not know (a
    // browser's OpenAL has neither the limiter nor the HRTF switch).
    ALCint attributes[16];
    int n = 0;
    for (; format && format[n]; ++n) attributes[n] = format[n];
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) {
        attributes[n++] = ALC_OUTPUT_LIMITER_SOFT;
        attributes[n++] = limiter ? ALC_TRUE : ALC_FALSE;
    }
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        attributes[n++] = ALC_HRTF_SOFT;
        attributes[n++] = ALC_FALSE;
    }
    attributes[n] = 0;
    return alcCreateContext(device, attributes);
}

}  // namespace

OpenALAudio* createOpenALAudioEngine() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        logTagged(LogPriority::Warn, kTag, "no sound device opens; the game is silent");
        return nullptr;
    }
    ALCcontext* context = createContext(device, nullptr, true);
    // A context can exist and still fail to become current, so the failure path destroys it when
    // there is one, and does so before closing the device. The log line comes first because it
    // still asks the device for its name and error.
    if (!context || !alcMakeContextCurrent(context)) {
        logTagged(LogPriority::Warn, kTag,
                  "the sound device %s gives no mixer (ALC error 0x%x); the game is silent",
                  alcGetString(device, ALC_DEVICE_SPECIFIER), alcGetError(device));
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    // The engine owns the device and the context from here on and releases both in its destructor.
    // The null render function is what makes it start a stream thread.
    return new OpenALAudioEngine(device, context, nullptr);
}

OpenALAudio* createOpenALLoopbackAudioEngine(int sampleRate, bool outputLimiter, bool pumpsOnRender) {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device || !renderSamples) {
        logTagged(LogPriority::Warn, kTag, "OpenAL has no loopback rendering (ALC_SOFT_loopback)");
        if (device) alcCloseDevice(device);
        return nullptr;
    }
    const ALCint format[] = {
        ALC_FREQUENCY,  sampleRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
        ALC_FLOAT_SOFT, 0};
    ALCcontext* context = createContext(device, format, outputLimiter);
    if (!context || !alcMakeContextCurrent(context)) {
        logTagged(LogPriority::Warn, kTag, "no loopback mixer at %d Hz stereo float (ALC error 0x%x)",
                  sampleRate, alcGetError(device));
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return new OpenALAudioEngine(device, context, renderSamples, pumpsOnRender);
}

OpenALAudioEngine::OpenALAudioEngine(ALCdevice* device, ALCcontext* context,
                                     void (*renderSamples)(ALCdevice*, ALCvoid*, ALCsizei),
                                     bool pumpsOnRender)
    : _device(device), _context(context), _renderSamples(renderSamples), _pumpsOnRender(pumpsOnRender) {
    // The context is current: its maker made it so.
    alcGetIntegerv(_device, ALC_FREQUENCY, 1, &_sampleRate);
    // Not every OpenAL has these (the browser's has neither): ask, and do without.
    _directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    _stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES");
    if (!_renderSamples && alcIsExtensionPresent(_device, "ALC_SOFT_pause_device")) {
        _pauseDevice =
            reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(_device, "alcDevicePauseSOFT"));
        _resumeDevice =
            reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(_device, "alcDeviceResumeSOFT"));
        if (!_pauseDevice || !_resumeDevice) _pauseDevice = _resumeDevice = nullptr;
    }
    // A 2D game: no distance attenuation, the listener never moves.
    alDistanceModel(AL_NONE);
    for (Voice& voice : _voices) {
        alGenSources(1, &voice.source);
        alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    alGenSources(1, &_musicSource);
    alSourcei(_musicSource, AL_SOURCE_RELATIVE, AL_TRUE);
    // Music goes to the speakers as recorded, without the panner's centre dip.
    if (_directChannels) alSourcei(_musicSource, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGenBuffers(kMusicBuffers, _musicBuffers);
    for (int i = 0; i < kMusicBuffers; ++i) _idleBuffers[i] = _musicBuffers[i];
    _idleCount = kMusicBuffers;
    _musicScratch.resize(kMusicBufferFrames * Mp3Decoder::kMaxChannels);
    _pausedByBackground.reserve(kVoices + 1);
    applyMusicGainLocked();
#ifndef KE_NO_THREADS
    if (!_renderSamples) _streamThread = std::thread(&OpenALAudioEngine::streamThreadMain, this);
#endif
}

OpenALAudioEngine::~OpenALAudioEngine() {
    if (_streamThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_musicLock);
            _quit = true;
        }
        _wake.notify_all();
        _streamThread.join();
    }
    // The names below are this context's: another engine may have made its
    // own current since (one replacing this one), and keeps it.
    ALCcontext* const current = alcGetCurrentContext();
    alcMakeContextCurrent(_context);
    for (Voice& voice : _voices) {
        alSourceStop(voice.source);
        alDeleteSources(1, &voice.source);
    }
    alSourceStop(_musicSource);
    alSourcei(_musicSource, AL_BUFFER, 0);
    alDeleteSources(1, &_musicSource);
    alDeleteBuffers(kMusicBuffers, _musicBuffers);
    for (auto& entry : _effects) {
        if (entry.second.buffer) alDeleteBuffers(1, &entry.second.buffer);
    }
    alcMakeContextCurrent(current == _context ? nullptr : current);
    alcDestroyContext(_context);
    alcCloseDevice(_device);
}

bool OpenALAudioEngine::render(float* out, int frames) {
    if (!_renderSamples || frames <= 0) return false;
    bindContext();
    {
        std::lock_guard<std::mutex> lock(_musicLock);
        if (_asleep) {
            std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
            return true;
        }
        if (_pumpsOnRender) pumpMusicLocked();
    }
    _renderSamples(_device, out, frames);
    return true;
}

void OpenALAudioEngine::pumpMusic() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (!_asleep) pumpMusicLocked();
}

double OpenALAudioEngine::getMusicSecondsAhead() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_musicState == MusicState::Stopped || !_musicDecoder.getRate()) return 0;
    // The offset counts from the first queued buffer, played ones included
    // until they are unqueued: every buffer not idle.
    ALint offset = 0;
    alGetSourcei(_musicSource, AL_SAMPLE_OFFSET, &offset);
    double frames = -double(offset);
    for (int i = 0; i < kMusicBuffers; ++i) {
        bool idle = false;
        for (int k = 0; k < _idleCount; ++k) idle = idle || _idleBuffers[k] == _musicBuffers[i];
        if (idle) continue;
        ALint bytes = 0, channels = 1;
        alGetBufferi(_musicBuffers[i], AL_SIZE, &bytes);
        alGetBufferi(_musicBuffers[i], AL_CHANNELS, &channels);
        frames += double(bytes) / (2.0 * (channels > 0 ? channels : 1));
    }
    return frames > 0 ? frames / _musicDecoder.getRate() : 0;
}

bool OpenALAudioEngine::isOutputLimiterOn() const {
    bindContext();
    // The browser's OpenAL (and an older one) may lack the limiter: then it is not on.
    if (!alcIsExtensionPresent(_device, "ALC_SOFT_output_limiter")) return false;
    ALCint on = ALC_FALSE;
    alcGetIntegerv(_device, ALC_OUTPUT_LIMITER_SOFT, 1, &on);
    return on == ALC_TRUE;
}

void OpenALAudioEngine::logOnce(const std::string& file, const char* what, const char* reason) {
    {
        // A separate lock, because the callers differ: music code arrives here holding _musicLock,
        // effect code does not. The newline keeps kind and file apart in the key, and insert()
        // answers false for a pair already reported.
        std::lock_guard<std::mutex> lock(_logLock);
        if (!_reported.insert(std::string(what) + '\n' + file).second) return;
    }
    logTagged(LogPriority::Warn, kTag, "%s %s: %s", what, file.c_str(), reason);
}

// ---- effects ------------------------------------------------------------------

const OpenALAudioEngine::Effect& OpenALAudioEngine::effectFor(const std::string& file) {
    auto found = _effects.find(file);
    if (found != _effects.end()) return found->second;
    // A file that fails is remembered as silent: a play must never read or
    // decode the file again on the game thread.
    Effect& effect = _effects[file];
    std::vector<uint8_t> bytes;
    if (!readFile(file, bytes)) {
        logOnce(file, "cannot read effect", "missing, unreadable or empty");
        return effect;
    }
    if (!checkLayout(file, "effect", bytes)) return effect;
    Mp3Decoder decoder;
    if (!decoder.open(bytes.data(), bytes.size())) {
        logOnce(file, "cannot decode effect", decoder.getError());
        return effect;
    }
    // Mono files are stored as two equal channels: played through the
    // speakers directly, a centred effect then sounds exactly as recorded.
    std::vector<int16_t> pcm, block(kMusicBufferFrames * Mp3Decoder::kMaxChannels);
    Mp3Decoder::Status status = Mp3Decoder::Status::Ok;
    bool cut = false;
    while (status == Mp3Decoder::Status::Ok) {
        const size_t frames = decoder.read(block.data(), kMusicBufferFrames, status);
        const int channels = decoder.getChannels();
        if (frames == 0) continue;
        const size_t limit = size_t(kMaxEffectSeconds * float(decoder.getRate()));
        size_t take = frames;
        if (pcm.size() / 2 + take > limit) {
            take = limit - pcm.size() / 2;
            cut = true;
        }
        for (size_t i = 0; i < take; ++i) {
            const int16_t left = block[i * size_t(channels)];
            pcm.push_back(left);
            pcm.push_back(channels == 2 ? block[i * 2 + 1] : left);
        }
        if (cut) break;
    }
    if (status == Mp3Decoder::Status::Error || pcm.empty()) {
        logOnce(file, "cannot decode effect",
                status == Mp3Decoder::Status::Error ? decoder.getError() : "no audio in the file");
        return effect;
    }
    if (cut) logOnce(file, "effect is cut", "longer than the effect limit");
    alGetError();
    alGenBuffers(1, &effect.buffer);
    alBufferData(effect.buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)),
                 decoder.getRate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &effect.buffer);
        effect.buffer = 0;
        logOnce(file, "cannot load effect", "the mixer refuses its samples");
        return effect;
    }
    effect.bytes = pcm.size() * sizeof(int16_t);
    _decodedEffectBytes += effect.bytes;
    return effect;
}

OpenALAudioEngine::Voice* OpenALAudioEngine::voiceFor(unsigned id) {
    bindContext();
    if (id == 0) return nullptr;
    for (Voice& voice : _voices) {
        if (voice.id != id) continue;
        // An effect that ended by itself leaves its id on the voice.
        return holdsSound(sourceState(voice.source)) ? &voice : nullptr;
    }
    return nullptr;
}

// Prefers a voice that is free or whose effect has ended. When all 32 hold a sound, the oldest is
// given up, paused and looping effects included. The caller must free the voice before using it.
OpenALAudioEngine::Voice* OpenALAudioEngine::takeVoice() {
    Voice* oldest = nullptr;
    for (Voice& voice : _voices) {
        if (voice.id == 0 || !holdsSound(sourceState(voice.source))) return &voice;
        // Ids grow with every play: the smallest is the oldest effect.
        if (!oldest || voice.id < oldest->id) oldest = &voice;
    }
    return oldest;
}

void OpenALAudioEngine::freeVoice(Voice& voice) {
    // Stopped first, because OpenAL does not let the buffer of a playing or paused source be
    // changed.
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    voice.id = 0;
    voice.buffer = 0;
}

void OpenALAudioEngine::applyGain(const Voice& voice) const {
    alSourcef(voice.source, AL_GAIN, voice.gain * _effectsVolume * kEffectsBusGain);
}

void OpenALAudioEngine::setEffectsVolume(float volume) {
    bindContext();
    _effectsVolume = clampFinite(volume, 0, 1, _effectsVolume);
    for (const Voice& voice : _voices) applyGain(voice);
}

unsigned OpenALAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                       float gain) {
    bindContext();
    const unsigned id = _nextId++;
    const Effect& effect = effectFor(file);
    if (!effect.buffer) return id;
    Voice& voice = *takeVoice();
    freeVoice(voice);
    voice.id = id;
    voice.buffer = effect.buffer;
    voice.gain = clampFinite(gain, 0, 1, 1);
    const ALuint source = voice.source;
    alSourcei(source, AL_BUFFER, ALint(effect.buffer));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_PITCH, clampFinite(pitch, 1.0f / 16, 16, 1));  // a rate, never 0
    // Centred: both channels straight to their speakers, as recorded. Off
    // centre: the far channel swings over to the near speaker, and the gain
    // shrinks so that a fully panned effect keeps its level.
    const float p = clampFinite(pan, -1, 1, 0);
    const float side = kPi / 6;  // where OpenAL puts a stereo pair: +-30 degrees
    const float angles[2] = {p > 0 ? side - p * 2 * side : side, p < 0 ? -side - p * 2 * side : -side};
    if (_directChannels) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, p == 0 ? AL_TRUE : AL_FALSE);
    if (_stereoAngles) alSourcefv(source, AL_STEREO_ANGLES, angles);
    voice.gain /= 1 + std::fabs(p);
    applyGain(voice);
    alSourcePlay(source);
    return id;
}

void OpenALAudioEngine::pauseEffect(unsigned id) {
    bindContext();
    if (Voice* voice = voiceFor(id)) alSourcePause(voice->source);
}

void OpenALAudioEngine::pauseAllEffects() {
    bindContext();
    for (const Voice& voice : _voices) {
        if (voice.id && sourceState(voice.source) == AL_PLAYING) alSourcePause(voice.source);
    }
}

void OpenALAudioEngine::resumeEffect(unsigned id) {
    bindContext();
    Voice* voice = voiceFor(id);
    if (voice && sourceState(voice->source) == AL_PAUSED) alSourcePlay(voice->source);
}

void OpenALAudioEngine::resumeAllEffects() {
    bindContext();
    for (const Voice& voice : _voices) {
        if (voice.id && sourceState(voice.source) == AL_PAUSED) alSourcePlay(voice.source);
    }
}

void OpenALAudioEngine::stopEffect(unsigned id) {
    bindContext();
    if (Voice* voice = voiceFor(id)) freeVoice(*voice);
}

void OpenALAudioEngine::stopAllEffects() {
    bindContext();
    for (Voice& voice : _voices) {
        if (voice.id) freeVoice(voice);
    }
}

int OpenALAudioEngine::getVoicesInUse() {
    bindContext();
    int used = 0;
    for (const Voice& voice : _voices) used += voice.id && holdsSound(sourceState(voice.source));
    return used;
}

void OpenALAudioEngine::preloadEffect(const std::string& file) {
    bindContext();
    effectFor(file);
}

void OpenALAudioEngine::unloadEffect(const std::string& file) {
    bindContext();
    auto found = _effects.find(file);
    if (found == _effects.end()) return;
    if (const ALuint buffer = found->second.buffer) {
        for (Voice& voice : _voices) {
            if (voice.buffer == buffer) freeVoice(voice);
        }
        alDeleteBuffers(1, &buffer);
    }
    _decodedEffectBytes -= found->second.bytes;
    _effects.erase(found);
}

size_t OpenALAudioEngine::releaseIdleEffects() {
    bindContext();
    size_t freed = 0;
    for (auto it = _effects.begin(); it != _effects.end();) {
        const ALuint buffer = it->second.buffer;
        bool sounding = false;
        for (const Voice& voice : _voices) sounding = sounding || (voice.id != 0 && voice.buffer == buffer);
        // A file that could not be decoded stays known as such: no second try, no second line.
        if (sounding || buffer == 0) {
            ++it;
            continue;
        }
        for (Voice& voice : _voices) {
            if (voice.buffer == buffer) freeVoice(voice);
        }
        alDeleteBuffers(1, &buffer);
        freed += it->second.bytes;
        _decodedEffectBytes -= it->second.bytes;
        it = _effects.erase(it);
    }
    return freed;
}

// ---- music --------------------------------------------------------------------

OpenALAudioEngine::Track* OpenALAudioEngine::trackFor(const std::string& file) {
    auto found = _tracks.find(file);
    if (found != _tracks.end()) return &found->second;
    Track track;
    if (!readFile(file, track.bytes)) {
        logOnce(file, "cannot read music", "missing, unreadable or empty");
        return nullptr;
    }
    if (!checkLayout(file, "music", track.bytes)) return nullptr;
    // Decoded as far as one buffer, so that a broken file is told at preload
    // and never queued; by a decoder of its own, as a track may be preloaded
    // while another plays.
    Mp3Decoder probe;
    Mp3Decoder::Status status = Mp3Decoder::Status::Ok;
    size_t frames = 0;
    if (probe.open(track.bytes.data(), track.bytes.size())) {
        std::vector<int16_t> block(kMusicBufferFrames * Mp3Decoder::kMaxChannels);
        frames = probe.read(block.data(), kMusicBufferFrames, status);
    }
    if (frames == 0) {
        logOnce(file, "cannot decode music",
                status == Mp3Decoder::Status::Error ? probe.getError() : "no audio in the file");
        return nullptr;
    }
    return &_tracks.emplace(file, std::move(track)).first->second;
}

bool OpenALAudioEngine::checkLayout(const std::string& file, const char* kind,
                                    const std::vector<uint8_t>& bytes) {
    const Mp3Decoder::Layout layout = Mp3Decoder::inspect(bytes.data(), bytes.size());
    if (!layout.isStream()) {
        const std::string why = "not an MP3 stream (" + std::to_string(layout.framedBytes) + " of " +
                                std::to_string(layout.audioBytes) + " bytes are MP3 frames)";
        logOnce(file, kind[0] == 'm' ? "cannot decode music" : "cannot decode effect", why.c_str());
        return false;
    }
    if (layout.cut)
        logOnce(file, kind[0] == 'm' ? "music file is cut" : "effect file is cut",
                "its last frame ends early");
    return true;
}

void OpenALAudioEngine::preloadBackgroundMusic(const std::string& file) {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    trackFor(file);
}

void OpenALAudioEngine::stopTrackLocked() {
    alSourceStop(_musicSource);
    alSourcei(_musicSource, AL_BUFFER, 0);  // unqueues every buffer
    for (int i = 0; i < kMusicBuffers; ++i) _idleBuffers[i] = _musicBuffers[i];
    _idleCount = kMusicBuffers;
    _musicDecoder.close();
    _musicState = MusicState::Stopped;
}

void OpenALAudioEngine::startTrackLocked() {
    stopTrackLocked();
    if (!_musicTrack || !_musicDecoder.open(_musicTrack->bytes.data(), _musicTrack->bytes.size())) return;
    _musicExhausted = false;
    refillLocked(kMusicStartBuffers);
    if (_idleCount == kMusicBuffers) return;
    _musicState = MusicState::Playing;
    alSourcePlay(_musicSource);
    _wake.notify_all();  // the rest of the queue
}

void OpenALAudioEngine::refillLocked(int limit) {
    ALint processed = 0;
    alGetSourcei(_musicSource, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && _idleCount < kMusicBuffers; --processed) {
        alSourceUnqueueBuffers(_musicSource, 1, &_idleBuffers[_idleCount++]);
    }
    for (; limit > 0 && _idleCount > 0 && fillMusicBufferLocked(_idleBuffers[_idleCount - 1]); --limit) {
        alSourceQueueBuffers(_musicSource, 1, &_idleBuffers[--_idleCount]);
    }
}

bool OpenALAudioEngine::fillMusicBufferLocked(ALuint buffer) {
    if (_musicExhausted) return false;
    size_t frames = 0;
    bool restarted = false;
    while (frames < kMusicBufferFrames) {
        Mp3Decoder::Status status = Mp3Decoder::Status::Ok;
        const int channels = _musicDecoder.getChannels() ? _musicDecoder.getChannels() : 1;
        const size_t got = _musicDecoder.read(_musicScratch.data() + frames * size_t(channels),
                                              kMusicBufferFrames - frames, status);
        frames += got;
        // Any output clears the flag, so a short loop may wrap several times within one buffer:
        // 1500 frames fill 4096 as 1500, 1500 and 1096. Two ends with nothing between them stop
        // the loop, which would otherwise spin forever.
        if (got) restarted = false;
        if (status == Mp3Decoder::Status::Ok) continue;
        // Frames decoded before the error are still queued below; the flag makes the next fill
        // answer false.
        if (status == Mp3Decoder::Status::Error) {
            logOnce(_musicFile, "music stops early", _musicDecoder.getError());
            _musicExhausted = true;
            break;
        }
        // The end: a looping track starts over in the same buffer (gapless),
        // unless a whole pass gave nothing.
        if (!_musicLoop || restarted) {
            _musicExhausted = true;
            break;
        }
        restarted = true;
        _musicDecoder.restart();
    }
    if (frames == 0) return false;
    const int channels = _musicDecoder.getChannels();
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, _musicScratch.data(),
                 ALsizei(frames * size_t(channels) * sizeof(int16_t)), _musicDecoder.getRate());
    return true;
}

void OpenALAudioEngine::pumpMusicLocked() {
    if (_musicState == MusicState::Stopped) return;
    refillLocked(kMusicBuffers);
    if (_musicState != MusicState::Playing || sourceState(_musicSource) == AL_PLAYING) return;
    if (_idleCount < kMusicBuffers) {
        alSourcePlay(_musicSource);  // it ran dry while the queue was refilled late
    } else {
        _musicState = MusicState::Stopped;  // played to its end
        _musicDecoder.close();
    }
}

void OpenALAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    stopTrackLocked();
    _musicFile = file;
    _musicLoop = loop;
    _musicTrack = trackFor(file);
    startTrackLocked();
}

void OpenALAudioEngine::stopBackgroundMusic(bool releaseData) {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    stopTrackLocked();
    if (releaseData && _musicTrack) {
        _tracks.erase(_musicFile);
        _musicTrack = nullptr;
        _musicFile.clear();
    }
}

void OpenALAudioEngine::pauseBackgroundMusic() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_musicState != MusicState::Playing) return;
    alSourcePause(_musicSource);
    _musicState = MusicState::Paused;
}

void OpenALAudioEngine::resumeBackgroundMusic() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_musicState != MusicState::Paused) return;
    _musicState = MusicState::Playing;
    alSourcePlay(_musicSource);
    _wake.notify_all();
}

void OpenALAudioEngine::rewindBackgroundMusic() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    startTrackLocked();
}

bool OpenALAudioEngine::isBackgroundMusicPlaying() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    // A track that has played to its end is noticed here, not only by the
    // next refill; a source that ran dry early is still playing.
    if (_musicState == MusicState::Playing && _musicExhausted && sourceState(_musicSource) == AL_STOPPED) {
        stopTrackLocked();
    }
    return _musicState == MusicState::Playing;
}

void OpenALAudioEngine::applyMusicGainLocked() const {
    alSourcef(_musicSource, AL_GAIN, _musicVolume * kMusicBusGain);
}

void OpenALAudioEngine::setBackgroundMusicVolume(float volume) {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    _musicVolume = clampFinite(volume, 0, 1, _musicVolume);
    applyMusicGainLocked();
}

void OpenALAudioEngine::enterBackground() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_asleep) return;
    _asleep = true;
    if (_pauseDevice) {
        _pauseDevice(_device);
    } else if (!_renderSamples) {
        // The mixer thread runs on, but with every source paused it has
        // nothing to mix; the ones paused here play again in the foreground.
        logOnce(alcGetString(_device, ALC_DEVICE_SPECIFIER), "the device keeps running in the background",
                "no ALC_SOFT_pause_device; its sounds are paused instead");
        _pausedByBackground.clear();
        for (const Voice& voice : _voices) {
            if (voice.id && sourceState(voice.source) == AL_PLAYING)
                _pausedByBackground.push_back(voice.source);
        }
        if (sourceState(_musicSource) == AL_PLAYING) _pausedByBackground.push_back(_musicSource);
        for (ALuint source : _pausedByBackground) alSourcePause(source);
    }
    _wake.notify_all();  // to sleep without a timeout
}

void OpenALAudioEngine::enterForeground() {
    bindContext();
    std::lock_guard<std::mutex> lock(_musicLock);
    if (!_asleep) return;
    _asleep = false;
    if (_resumeDevice) _resumeDevice(_device);
    for (ALuint source : _pausedByBackground) {
        if (sourceState(source) == AL_PAUSED) alSourcePlay(source);
    }
    _pausedByBackground.clear();
    _wake.notify_all();
}

void OpenALAudioEngine::streamThreadMain() {
#ifndef KE_NO_THREADS
    pthread_setname_np(pthread_self(), "ke-audio");
    _streamThreadId = currentThreadId();
    raiseToAudioPriority();
    // This thread's calls go to this engine's context whatever another
    // engine makes current.
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
        if (auto setThreadContext = reinterpret_cast<ALCboolean(ALC_APIENTRY*)(ALCcontext*)>(
                alcGetProcAddress(nullptr, "alcSetThreadContext")))
            setThreadContext(_context);
    }
    std::unique_lock<std::mutex> lock(_musicLock);
    while (!_quit) {
        if (!_asleep) pumpMusicLocked();
        if (_asleep || _musicState != MusicState::Playing) {
            // Nothing can play: nothing to do until a call says so.
            _wake.wait(lock);
        } else {
            // The next buffer to refill is played within one buffer's length.
            const int rate = _musicDecoder.getRate() > 0 ? _musicDecoder.getRate() : _sampleRate;
            _wake.wait_for(lock, std::chrono::microseconds(long(kMusicBufferFrames) * 1000000 / rate));
        }
    }
    if (auto setThreadContext = reinterpret_cast<ALCboolean(ALC_APIENTRY*)(ALCcontext*)>(
            alcGetProcAddress(nullptr, "alcSetThreadContext")))
        setThreadContext(nullptr);
#endif
}

}  // namespace ke
