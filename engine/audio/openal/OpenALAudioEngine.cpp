#include "audio/openal/OpenALAudioEngine.h"

#include <AL/alext.h>
#include <pthread.h>

#include <chrono>
#include <cmath>

#include "assets/FileUtils.h"
#include "base/Log.h"

namespace ke {

namespace {

constexpr const char* kTag = "OpenAL";
// How often the stream thread looks for played music buffers: far shorter
// than the queue (four buffers of 4096 frames), so a late wake-up never
// starves the source.
[[maybe_unused]] constexpr auto kStreamPeriod = std::chrono::milliseconds(20);
constexpr float kPi = 3.14159265f;

float clampFinite(float v, float lo, float hi, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return v < lo ? lo : v > hi ? hi : v;
}

ALint sourceState(ALuint source) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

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
    if (!context || !alcMakeContextCurrent(context)) {
        logTagged(LogPriority::Warn, kTag,
                  "the sound device %s gives no mixer (ALC error 0x%x); the game is silent",
                  alcGetString(device, ALC_DEVICE_SPECIFIER), alcGetError(device));
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return new OpenALAudioEngine(device, context, nullptr);
}

OpenALAudio* createOpenALLoopbackAudioEngine(int sampleRate, bool outputLimiter) {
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
    return new OpenALAudioEngine(device, context, renderSamples);
}

OpenALAudioEngine::OpenALAudioEngine(ALCdevice* device, ALCcontext* context,
                                     void (*renderSamples)(ALCdevice*, ALCvoid*, ALCsizei))
    : _device(device),
      _context(context),
      _renderSamples(renderSamples),
      _directChannels(alIsExtensionPresent("AL_SOFT_direct_channels")),
      _stereoAngles(alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) {
    alcGetIntegerv(_device, ALC_FREQUENCY, 1, &_sampleRate);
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
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(_context);
    alcCloseDevice(_device);
}

bool OpenALAudioEngine::render(float* out, int frames) {
    if (!_renderSamples || frames <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(_musicLock);
        pumpMusicLocked();
    }
    _renderSamples(_device, out, frames);
    return true;
}

void OpenALAudioEngine::pump() {
    std::lock_guard<std::mutex> lock(_musicLock);
    pumpMusicLocked();
}

bool OpenALAudioEngine::isOutputLimiterOn() const {
    if (!alcIsExtensionPresent(_device, "ALC_SOFT_output_limiter")) return false;
    ALCint on = ALC_FALSE;
    alcGetIntegerv(_device, ALC_OUTPUT_LIMITER_SOFT, 1, &on);
    return on == ALC_TRUE;
}

void OpenALAudioEngine::logOnce(const std::string& file, const char* what, const char* reason) {
    {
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
    if (id == 0) return nullptr;
    for (Voice& voice : _voices) {
        if (voice.id != id) continue;
        // An effect that ended by itself leaves its id on the voice.
        return holdsSound(sourceState(voice.source)) ? &voice : nullptr;
    }
    return nullptr;
}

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
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    voice.id = 0;
    voice.buffer = 0;
}

void OpenALAudioEngine::applyGain(const Voice& voice) const {
    alSourcef(voice.source, AL_GAIN, voice.gain * _effectsVolume * kEffectsBusGain);
}

void OpenALAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clampFinite(volume, 0, 1, _effectsVolume);
    for (const Voice& voice : _voices) applyGain(voice);
}

unsigned OpenALAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                       float gain) {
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
    if (Voice* voice = voiceFor(id)) alSourcePause(voice->source);
}

void OpenALAudioEngine::pauseAllEffects() {
    for (const Voice& voice : _voices) {
        if (voice.id && sourceState(voice.source) == AL_PLAYING) alSourcePause(voice.source);
    }
}

void OpenALAudioEngine::resumeEffect(unsigned id) {
    Voice* voice = voiceFor(id);
    if (voice && sourceState(voice->source) == AL_PAUSED) alSourcePlay(voice->source);
}

void OpenALAudioEngine::resumeAllEffects() {
    for (const Voice& voice : _voices) {
        if (voice.id && sourceState(voice.source) == AL_PAUSED) alSourcePlay(voice.source);
    }
}

void OpenALAudioEngine::stopEffect(unsigned id) {
    if (Voice* voice = voiceFor(id)) freeVoice(*voice);
}

void OpenALAudioEngine::stopAllEffects() {
    for (Voice& voice : _voices) {
        if (voice.id) freeVoice(voice);
    }
}

int OpenALAudioEngine::getVoicesInUse() {
    int used = 0;
    for (const Voice& voice : _voices) used += voice.id && holdsSound(sourceState(voice.source));
    return used;
}

void OpenALAudioEngine::preloadEffect(const std::string& file) {
    effectFor(file);
}

void OpenALAudioEngine::unloadEffect(const std::string& file) {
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

// ---- music --------------------------------------------------------------------

OpenALAudioEngine::Track* OpenALAudioEngine::trackFor(const std::string& file) {
    auto found = _tracks.find(file);
    if (found != _tracks.end()) return &found->second;
    Track track;
    if (!readFile(file, track.bytes)) {
        logOnce(file, "cannot read music", "missing, unreadable or empty");
        return nullptr;
    }
    // Decoded once as far as one buffer, so that a broken file is told at
    // preload and never queued.
    Mp3Decoder::Status status = Mp3Decoder::Status::Ok;
    size_t frames = 0;
    if (_musicDecoder.open(track.bytes.data(), track.bytes.size())) {
        frames = _musicDecoder.read(_musicScratch.data(), kMusicBufferFrames, status);
    }
    _musicDecoder.close();
    if (frames == 0) {
        logOnce(file, "cannot decode music",
                status == Mp3Decoder::Status::Error ? _musicDecoder.getError() : "no audio in the file");
        return nullptr;
    }
    return &_tracks.emplace(file, std::move(track)).first->second;
}

void OpenALAudioEngine::preloadBackgroundMusic(const std::string& file) {
    std::lock_guard<std::mutex> lock(_musicLock);
    // The current track's decoder keeps reading its own bytes.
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
    // The whole queue is filled now, so the track sounds from the next mix.
    while (_idleCount > 0 && fillMusicBufferLocked(_idleBuffers[_idleCount - 1])) {
        alSourceQueueBuffers(_musicSource, 1, &_idleBuffers[--_idleCount]);
    }
    if (_idleCount == kMusicBuffers) return;
    _musicState = MusicState::Playing;
    alSourcePlay(_musicSource);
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
        if (got) restarted = false;
        if (status == Mp3Decoder::Status::Ok) continue;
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
    ALint processed = 0;
    alGetSourcei(_musicSource, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && _idleCount < kMusicBuffers; --processed) {
        alSourceUnqueueBuffers(_musicSource, 1, &_idleBuffers[_idleCount++]);
    }
    while (_idleCount > 0 && fillMusicBufferLocked(_idleBuffers[_idleCount - 1])) {
        alSourceQueueBuffers(_musicSource, 1, &_idleBuffers[--_idleCount]);
    }
    if (_musicState != MusicState::Playing || sourceState(_musicSource) == AL_PLAYING) return;
    if (_idleCount < kMusicBuffers) {
        alSourcePlay(_musicSource);  // it ran dry while the queue was refilled late
    } else {
        _musicState = MusicState::Stopped;  // played to its end
        _musicDecoder.close();
    }
}

void OpenALAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    std::lock_guard<std::mutex> lock(_musicLock);
    stopTrackLocked();
    _musicFile = file;
    _musicLoop = loop;
    _musicTrack = trackFor(file);
    startTrackLocked();
}

void OpenALAudioEngine::stopBackgroundMusic(bool releaseData) {
    std::lock_guard<std::mutex> lock(_musicLock);
    stopTrackLocked();
    if (releaseData && _musicTrack) {
        _tracks.erase(_musicFile);
        _musicTrack = nullptr;
        _musicFile.clear();
    }
}

void OpenALAudioEngine::pauseBackgroundMusic() {
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_musicState != MusicState::Playing) return;
    alSourcePause(_musicSource);
    _musicState = MusicState::Paused;
}

void OpenALAudioEngine::resumeBackgroundMusic() {
    std::lock_guard<std::mutex> lock(_musicLock);
    if (_musicState != MusicState::Paused) return;
    _musicState = MusicState::Playing;
    alSourcePlay(_musicSource);
}

void OpenALAudioEngine::rewindBackgroundMusic() {
    std::lock_guard<std::mutex> lock(_musicLock);
    startTrackLocked();
}

bool OpenALAudioEngine::isBackgroundMusicPlaying() {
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
    std::lock_guard<std::mutex> lock(_musicLock);
    _musicVolume = clampFinite(volume, 0, 1, _musicVolume);
    applyMusicGainLocked();
}

void OpenALAudioEngine::streamThreadMain() {
#ifndef KE_NO_THREADS
    pthread_setname_np(pthread_self(), "ke-audio");
    std::unique_lock<std::mutex> lock(_musicLock);
    while (!_quit) {
        _wake.wait_for(lock, kStreamPeriod);
        if (!_quit) pumpMusicLocked();
    }
#endif
}

}  // namespace ke
