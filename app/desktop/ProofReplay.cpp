#include "ProofReplay.h"

#include <cmath>
#include <cstdint>

#include "Scenes/GameScene.h"
#include "Services/RunProofRecorder.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/Transition.h"
#include "platform/Random.h"

namespace {
// A fade lasts its seconds in frames of 1/60 s, and a frame or two more to swap and finish.
constexpr long kFadeSlackFrames = 4;
}  // namespace

ProofReplay::~ProofReplay() {
    RunProofRecorder::getInstance()->replay(nullptr);
}

void ProofReplay::beforeFrame() {
    RunProofRecorder* recorder = RunProofRecorder::getInstance();
    ke::Director* director = ke::Director::getInstance();
    if (!_started) {
        _started = true;
        recorder->replay(&_proof);
        ke::RandomSource::setState(_proof.atCreation);
        ke::Scene* scene = GameScene::sceneWithGameMode(GameMode(_proof.mode - 1));
        if (!scene) {
            _failure = "replay differs: the run's screen cannot be made";
            return;
        }
        if (_proof.entryFade > 0) {
            director->replaceScene(ke::TransitionFade::create(_proof.entryFade, scene));
        } else {
            director->replaceScene(scene);
        }
        _framesToReady = long(std::ceil(_proof.entryFade * 60.0f)) + kFadeSlackFrames;
        return;
    }
    if (!_failure.empty() || isOver()) return;
    const RunProofRecorder::Replayed& seen = recorder->replayed();
    if (!seen.ready) {
        if (--_framesToReady < 0) _failure = "replay differs: the run's screen never came in";
        return;
    }
    const uint32_t frame = recorder->framesSinceReady();
    if (frame > _proof.endFrame) {
        _failure = "replay differs: the run goes on past its end at frame " + std::to_string(_proof.endFrame);
        return;
    }
    ke::GLView* view = director->getOpenGLView();
    while (_next < _proof.events.size() && _proof.events[_next].frame <= frame) {
        const RunProof::Event& e = _proof.events[_next++];
        const intptr_t id = e.finger;
        switch (e.kind) {
            case RunProof::Kind::Press:
            case RunProof::Kind::Release:
            case RunProof::Kind::Cancel: {
                if (!view) break;
                const ke::Vec2 px = view->convertPointsToFramePixels(ke::Vec2(e.x, e.y));
                if (e.kind == RunProof::Kind::Press) {
                    view->handleTouchesBegin(1, &id, &px.x, &px.y);
                } else if (e.kind == RunProof::Kind::Release) {
                    view->handleTouchesEnd(1, &id, &px.x, &px.y);
                } else {
                    view->handleTouchesCancel(1, &id, &px.x, &px.y);
                }
                break;
            }
            case RunProof::Kind::Background:
                if (ke::Application* app = ke::Application::getInstance()) app->applicationDidEnterBackground();
                break;
            case RunProof::Kind::Foreground:
                if (ke::Application* app = ke::Application::getInstance()) app->applicationWillEnterForeground();
                break;
        }
    }
}

bool ProofReplay::isOver() const {
    return RunProofRecorder::getInstance()->replayed().ended;
}

long long ProofReplay::replayedScore() const {
    return RunProofRecorder::getInstance()->replayed().score;
}

uint32_t ProofReplay::replayedFrames() const {
    return RunProofRecorder::getInstance()->replayed().endFrame;
}

bool ProofReplay::agrees(std::string& why) const {
    const RunProofRecorder::Replayed& seen = RunProofRecorder::getInstance()->replayed();
    if (!seen.ended) {
        why = _failure.empty() ? "replay differs: the run did not end" : _failure;
        return false;
    }
    if (seen.score != _proof.score) {
        why = "score differs: claimed " + std::to_string(_proof.score) + ", replayed " + std::to_string(seen.score);
        return false;
    }
    if (seen.endFrame != _proof.endFrame) {
        why = "replay differs: the run ends at frame " + std::to_string(seen.endFrame) + ", the proof says " +
              std::to_string(_proof.endFrame);
        return false;
    }
    if (seen.world != _proof.world) {
        why = "replay differs: the world at the run's end";
        return false;
    }
    return true;
}
