#include "RunObserver.h"

#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"
#include "core/Director.h"

namespace {

// The rail a rider at layer x rides or has just left: the last one starting at or before x
// (rails are kept in track order, up-left first). -1 when x is before them all.
int railAt(const ke::Vector<RailSprite*>& rails, float x) {
    int found = -1;
    for (size_t i = 0; i < rails.size(); ++i) {
        if (rails.at(i)->getPositionX() <= x) found = int(i);
    }
    return found;
}

}  // namespace

void RunObserver::startRun(long presses) {
    _inRun = true;
    _deathSeen = false;
    _startPresses = presses;
    _current = RunDetail();
    _liveScore = 0;
    for (RiderSeen& r : _riders) r = RiderSeen();
}

void RunObserver::afterFrame(GameScene* running, long presses) {
    _lastPresses = presses;
    if (!running) return;
    if (running != _scene) {
        // A new game scene is a new run, whether or not the last one reached its result.
        _scene = running;
        _inRun = false;
    }
    if (!running->getIsGameStart()) return;
    if (!_inRun) startRun(presses);
    watch(running, presses);
}

void RunObserver::watch(GameScene* scene, long presses) {
    if (_deathSeen) return;
    GameLayer* world = scene->getGameLayer();
    if (!world) return;
    _liveScore = scene->getScore();
    ++_current.frames;
    const ke::Vector<PlayerSprite*>& players = world->getPlayers();
    const ke::Vector<RailSprite*>& rails = world->getRails();
    const size_t riders = players.size() < 8 ? players.size() : 8;
    for (size_t k = 0; k < riders; ++k) {
        const PlayerSprite* p = players.at(k);
        RiderSeen& seen = _riders[k];
        if (p->IsDie()) {
            _deathSeen = true;
            _current.rider = int(k) + 1;
            _current.metre = scene->getScore();
            _current.band = GameLayer::scoreBand(_current.metre);
            _current.presses = int(presses - _startPresses);
            if (seen.jumping) {
                _current.cause = "fall";
                _current.gap = seen.takeoffGap;
                _current.railType = seen.takeoffType;
            } else {
                // It rode off the end of the first rail into the gap after it.
                _current.cause = "gap";
                if (rails.size() >= 2) {
                    _current.gap = GameLayer::gapBetween(rails.at(0), rails.at(1));
                    _current.railType = rails.at(0)->getType();
                }
            }
            return;
        }
        const bool jumping = p->IsJumping();
        if (jumping && !seen.jumping) {
            const int i = railAt(rails, p->getPositionX());
            if (i >= 0 && size_t(i) + 1 < rails.size()) {
                seen.takeoffGap = GameLayer::gapBetween(rails.at(size_t(i)), rails.at(size_t(i) + 1));
                seen.takeoffType = rails.at(size_t(i))->getType();
            }
        }
        seen.jumping = jumping;
    }
}

void RunObserver::finishRun(long long distance) {
    if (!_inRun) return;
    _current.distance = distance;
    if (!_deathSeen) _current.presses = int(_lastPresses - _startPresses);
    if (!_keepAll) _runs.clear();
    _runs.push_back(_current);
    ++_finished;
    _inRun = false;
}

std::string RunObserver::toJson(const RunDetail& run, size_t number) {
    char buf[320];
    std::snprintf(
        buf, sizeof buf,
        "{\"run\":%zu,\"distance\":%lld,\"frames\":%ld,\"cause\":\"%s\",\"rider\":%d,\"metre\":%lld,"
        "\"gap\":%.1f,\"rail_type\":%d,\"band\":%d,\"presses\":%d}",
        number, run.distance, run.frames, run.cause, run.rider, run.metre, double(run.gap), run.railType,
        run.band, run.presses);
    return buf;
}

std::string RunObserver::unfinishedJson() const {
    if (!_inRun) return "null";
    char buf[96];
    std::snprintf(buf, sizeof buf, "{\"distance\":%lld,\"frames\":%ld,\"died\":%s}",
                  _deathSeen ? _current.metre : _liveScore, _current.frames, _deathSeen ? "true" : "false");
    return buf;
}
