#include "Services/RunProofRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Scenes/GameScene.h"
#include "Services/NativeBridge.h"
#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "core/GLView.h"
#include "core/Touch.h"
#include "core/Transition.h"
#include "platform/Random.h"

namespace {

constexpr const char* kTag = "RunProof";
// Ahead of every listener of the game, claiming each touch without swallowing it, so that it
// hears every touch whoever else takes it.
constexpr int kListenerPriority = INT_MIN + 2;
// Room for the touches of a long run, so that a touch does not allocate.
constexpr size_t kReservedEvents = 4096;

RunProofRecorder* instance = nullptr;

const ke::ProcessResetHook kReset(ke::ResetStage::Game, [] {
    if (!instance) return;
    instance->waitForFiles();
    delete instance;
    instance = nullptr;
});

// The file, whole or not at all: a temporary file flushed to disk, then renamed over the old.
bool writeWhole(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

RunProofRecorder* RunProofRecorder::getInstance() {
    if (!instance) instance = new RunProofRecorder();
    return instance;
}

RunProofRecorder::~RunProofRecorder() {
    waitForFiles();
    stopListening();
}

void RunProofRecorder::waitForFiles() {
    if (_writer.joinable()) _writer.join();
}

void RunProofRecorder::replay(const RunProof* proof) {
    stopListening();
    _scene = nullptr;
    _replaying = proof;
    _replayed = Replayed();
}

void RunProofRecorder::sceneMade(GameScene* scene, int mode) {
    stopListening();
    _scene = nullptr;
    if (_replaying) {
        if (_replayed.made) return;  // one run per replay
        _replayed.made = true;
        _scene = scene;
        _ready = _ended = false;
        return;
    }
    if (!_enabled) return;
    _scene = scene;
    _ready = _ended = false;
    _proof = RunProof();
    _proof.simulation = RunProof::simulationId();
    _proof.mode = mode + 1;  // 1 normal, 2 premium
    // Before the world draws its first rail: everything the run's randomness starts from.
    _proof.atCreation = ke::RandomSource::getState();
    ke::Director* director = ke::Director::getInstance();
    if (ke::GLView* view = director->getOpenGLView()) {
        const ke::Size frame = view->getFrameSize();
        _proof.width = int(frame.width);
        _proof.height = int(frame.height);
    }
    // Where the HUD sits, and so where a touch finds the pause button.
    const ke::SafeAreaInsets& insets = director->getSafeAreaInsets();
    _proof.insetTop = insets.top;
    _proof.insetBottom = insets.bottom;
    _proof.insetLeft = insets.left;
    _proof.insetRight = insets.right;
    _proof.events.reserve(kReservedEvents);
}

void RunProofRecorder::sceneEntered(GameScene* scene) {
    if (scene != _scene || _replaying) return;
    // The screen comes in through the fade that is running it, or at once.
    auto* fade = dynamic_cast<ke::TransitionScene*>(ke::Director::getInstance()->getRunningScene());
    _proof.entryFade = fade && fade->getInScene() == scene ? fade->getDuration() : 0.0f;
}

void RunProofRecorder::sceneReady(GameScene* scene) {
    if (scene != _scene || _ready) return;
    _ready = true;
    _readyFrame = ke::Director::getInstance()->getTotalFrames();
    if (_replaying) {
        ke::RandomSource::setState(_replaying->atReady);
        _replayed.ready = true;
        return;
    }
    _proof.atReady = ke::RandomSource::getState();
    listen();
}

uint32_t RunProofRecorder::framesSinceReady() const {
    const uint64_t frames = ke::Director::getInstance()->getTotalFrames() - _readyFrame;
    return frames > RunProof::kMaxFrames ? RunProof::kMaxFrames + 1 : uint32_t(frames);
}

void RunProofRecorder::add(RunProof::Kind kind, int finger, float x, float y) {
    if (!_ready || _ended || _proof.events.size() >= RunProof::kMaxEvents) return;
    RunProof::Event e;
    e.frame = framesSinceReady();
    e.kind = kind;
    e.finger = uint8_t(finger >= 0 && finger <= 31 ? finger : 31);
    e.x = x;
    e.y = y;
    _proof.events.push_back(e);
}

void RunProofRecorder::lifecycle(bool background) {
    if (_replaying) return;
    add(background ? RunProof::Kind::Background : RunProof::Kind::Foreground, 0, 0, 0);
}

void RunProofRecorder::runEnded(GameScene* scene) {
    if (scene != _scene || !_ready || _ended) return;
    _ended = true;
    if (_replaying) {
        _replayed.ended = true;
        _replayed.endFrame = framesSinceReady();
        _replayed.world = RunProof::worldHash(scene);
        _replayed.score = scene->getScore();
        return;
    }
    _proof.endFrame = framesSinceReady();
    _proof.world = RunProof::worldHash(scene);
    stopListening();
}

void RunProofRecorder::runCleared(GameScene* scene, long long score, bool best) {
    if (scene != _scene || !_ended || _replaying) return;
    _scene = nullptr;
    _proof.score = score;
    _last.clear();
    if (_proof.endFrame > RunProof::kMaxFrames || _proof.events.size() >= RunProof::kMaxEvents) {
        // Past what any verifier takes: no proof is better than one that is refused.
        logTagged(ke::LogPriority::Warn, kTag, "run too long for a proof (%u frames, %zu events)",
                  unsigned(_proof.endFrame), _proof.events.size());
        return;
    }
    _last = _proof.encode();
    saveFiles(_last, _proof.mode, best);
    rankingReportProof(RunProof::toBase64(_last));
}

void RunProofRecorder::sceneLeft(GameScene* scene) {
    if (scene != _scene) return;
    stopListening();
    _scene = nullptr;
}

void RunProofRecorder::saveFiles(std::string bytes, int mode, bool best) {
    const std::string folder = ke::FileUtils::getInstance()->getWritablePath();
    if (folder.empty()) return;
    waitForFiles();
    auto write = [folder, bytes = std::move(bytes), mode, best] {
        bool ok = writeWhole(folder + lastRunFile(), bytes);
        if (best) ok = writeWhole(folder + bestRunFile(mode), bytes) && ok;
        if (!ok) logTagged(ke::LogPriority::Error, kTag, "cannot keep the run's proof in %s", folder.c_str());
    };
#ifdef KE_NO_THREADS
    write();  // no threads in this build; its file system is in memory
#else
    _writer = std::thread(std::move(write));
#endif
}

void RunProofRecorder::listen() {
    if (_listener) return;
    ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher();
    auto* listener = ke::EventListenerTouchOneByOne::create();
    if (!dispatcher || !listener) return;
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](ke::Touch* t, ke::Event*) {
        const ke::Vec2 p = t->getLocation();
        add(RunProof::Kind::Press, t->getID(), p.x, p.y);
        return true;  // claimed, so that its end is heard too
    };
    listener->onTouchEnded = [this](ke::Touch* t, ke::Event*) {
        const ke::Vec2 p = t->getLocation();
        add(RunProof::Kind::Release, t->getID(), p.x, p.y);
    };
    listener->onTouchCancelled = [this](ke::Touch* t, ke::Event*) {
        const ke::Vec2 p = t->getLocation();
        add(RunProof::Kind::Cancel, t->getID(), p.x, p.y);
    };
    dispatcher->addEventListenerWithFixedPriority(listener, kListenerPriority);
    listener->retain();
    _listener = listener;
}

void RunProofRecorder::stopListening() {
    if (!_listener) return;
    if (ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
    _listener = nullptr;
}
