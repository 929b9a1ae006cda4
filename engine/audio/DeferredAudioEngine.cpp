#include "audio/DeferredAudioEngine.h"

#include "audio/RecordingAudioEngine.h"
#include "base/StartupTrace.h"

namespace ke {

namespace {
// A frame's landing is played again and again while the device opens: each
// file is loaded once.
void addOnce(std::vector<std::string>& files, const std::string& file) {
    for (const std::string& f : files)
        if (f == file) return;
    files.push_back(file);
}
}  // namespace

// One call: to the backend once it is handed over, else to the kept state
// (under the lock, so that the hand-over never falls between the two).
template <typename Live, typename Kept>
auto route(DeferredAudioEngine& self, std::mutex& lock, AudioEngine* const& backend, Live live, Kept kept) {
    if (!self.isOpen()) {
        std::lock_guard<std::mutex> hold(lock);
        if (!self.isOpen()) return kept();
    }
    return live(backend);
}

DeferredAudioEngine::DeferredAudioEngine(std::function<AudioEngine*()> open) {
    // Started here, not among the members: the worker takes _lock and the kept state at once,
    // and members declared after _worker would only be made after it had started.
    _worker = std::thread(&DeferredAudioEngine::workerMain, this, std::move(open), StartupTrace::nowMs());
}

DeferredAudioEngine::~DeferredAudioEngine() {
    if (_worker.joinable()) _worker.join();
    delete _backend;
}

void DeferredAudioEngine::waitUntilOpen() {
    std::unique_lock<std::mutex> lock(_lock);
    _opened.wait(lock, [this] { return isOpen(); });
}

void DeferredAudioEngine::workerMain(std::function<AudioEngine*()> open, double askedMs) {
    // From the moment the device was asked for: the step starts beside the
    // caller's next steps however late this thread is scheduled.
    AudioEngine* backend = open ? open() : nullptr;
    StartupTrace::record("sound_device", askedMs, StartupTrace::nowMs());
    if (!backend) {
        auto* silent = new RecordingAudioEngine();
        silent->setRecording(false);
        backend = silent;
    }
    std::unique_lock<std::mutex> lock(_lock);
    // The files asked for load here, off the game thread; more may be asked
    // for meanwhile.
    for (;;) {
        std::vector<std::string> music, effects;
        music.swap(_musicToLoad);
        effects.swap(_effectsToLoad);
        if (music.empty() && effects.empty()) break;
        lock.unlock();
        for (const std::string& file : music) backend->preloadBackgroundMusic(file);
        for (const std::string& file : effects) backend->preloadEffect(file);
        lock.lock();
    }
    backend->setBackgroundMusicVolume(_musicVolume);
    backend->setEffectsVolume(_effectsVolume);
    if (_music != Music::Stopped) {
        backend->playBackgroundMusic(_musicFile, _musicLoop);
        if (_music == Music::Paused) backend->pauseBackgroundMusic();
    }
    if (_background) backend->enterBackground();
    _backend = backend;
    _open.store(true, std::memory_order_release);
    _opened.notify_all();
}

// ---- music --------------------------------------------------------------------

void DeferredAudioEngine::preloadBackgroundMusic(const std::string& file) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->preloadBackgroundMusic(file); },
        [&] { addOnce(_musicToLoad, file); });
}

void DeferredAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->playBackgroundMusic(file, loop); },
        [&] {
            _musicFile = file;
            _musicLoop = loop;
            _music = Music::Playing;
            addOnce(_musicToLoad, file);
        });
}

void DeferredAudioEngine::stopBackgroundMusic(bool releaseData) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->stopBackgroundMusic(releaseData); },
        [&] {
            _music = Music::Stopped;
            if (releaseData) _musicFile.clear();
        });
}

void DeferredAudioEngine::pauseBackgroundMusic() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->pauseBackgroundMusic(); },
        [&] {
            if (_music == Music::Playing) _music = Music::Paused;
        });
}

void DeferredAudioEngine::resumeBackgroundMusic() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->resumeBackgroundMusic(); },
        [&] {
            if (_music == Music::Paused) _music = Music::Playing;
        });
}

void DeferredAudioEngine::rewindBackgroundMusic() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->rewindBackgroundMusic(); },
        [&] {
            if (!_musicFile.empty()) _music = Music::Playing;
        });
}

bool DeferredAudioEngine::isBackgroundMusicPlaying() {
    return route(
        *this, _lock, _backend, [](AudioEngine* b) { return b->isBackgroundMusicPlaying(); },
        [&] { return _music == Music::Playing; });
}

float DeferredAudioEngine::getBackgroundMusicVolume() {
    return route(
        *this, _lock, _backend, [](AudioEngine* b) { return b->getBackgroundMusicVolume(); },
        [&] { return _musicVolume; });
}

void DeferredAudioEngine::setBackgroundMusicVolume(float volume) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->setBackgroundMusicVolume(volume); },
        [&] {
            if (volume >= 0 && volume <= 1) _musicVolume = volume;  // also refuses NaN
        });
}

// ---- effects ------------------------------------------------------------------

float DeferredAudioEngine::getEffectsVolume() {
    return route(
        *this, _lock, _backend, [](AudioEngine* b) { return b->getEffectsVolume(); },
        [&] { return _effectsVolume; });
}

void DeferredAudioEngine::setEffectsVolume(float volume) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->setEffectsVolume(volume); },
        [&] {
            if (volume >= 0 && volume <= 1) _effectsVolume = volume;
        });
}

unsigned DeferredAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                         float gain) {
    return route(
        *this, _lock, _backend,
        [&](AudioEngine* b) { return b->playEffect(file, loop, pitch, pan, gain) + _droppedIds; },
        [&] {
            // Too late once the device is open: the moment has passed.
            addOnce(_effectsToLoad, file);
            return ++_droppedIds;
        });
}

void DeferredAudioEngine::pauseEffect(unsigned id) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->pauseEffect(backendId(id)); }, [] {});
}

void DeferredAudioEngine::pauseAllEffects() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->pauseAllEffects(); }, [] {});
}

void DeferredAudioEngine::resumeEffect(unsigned id) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->resumeEffect(backendId(id)); }, [] {});
}

void DeferredAudioEngine::resumeAllEffects() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->resumeAllEffects(); }, [] {});
}

void DeferredAudioEngine::stopEffect(unsigned id) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->stopEffect(backendId(id)); }, [] {});
}

void DeferredAudioEngine::stopAllEffects() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->stopAllEffects(); }, [] {});
}

void DeferredAudioEngine::preloadEffect(const std::string& file) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->preloadEffect(file); },
        [&] { addOnce(_effectsToLoad, file); });
}

void DeferredAudioEngine::unloadEffect(const std::string& file) {
    route(
        *this, _lock, _backend, [&](AudioEngine* b) { b->unloadEffect(file); },
        [&] {
            for (auto it = _effectsToLoad.begin(); it != _effectsToLoad.end();)
                it = *it == file ? _effectsToLoad.erase(it) : it + 1;
        });
}

size_t DeferredAudioEngine::releaseIdleEffects() {
    // Before the device is open nothing is decoded yet: the preloads kept are names only.
    return route(
        *this, _lock, _backend, [](AudioEngine* b) { return b->releaseIdleEffects(); }, [] { return size_t(0); });
}

// ---- lifecycle ------------------------------------------------------------------

void DeferredAudioEngine::enterBackground() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->enterBackground(); }, [&] { _background = true; });
}

void DeferredAudioEngine::enterForeground() {
    route(
        *this, _lock, _backend, [](AudioEngine* b) { b->enterForeground(); }, [&] { _background = false; });
}

}  // namespace ke
