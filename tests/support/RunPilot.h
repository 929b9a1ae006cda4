#pragma once
// A player for long runs in tests and benchmarks: it looks at the next gap and presses so that
// the whole row of riders lands on the rail after it, choosing how long to hold from the
// riders' rise, fall and landing window (RiderMotion). It predicts from the world's geometry
// each frame; nothing in the game depends on it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Scenes/GameLayer.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"
#include "Sprites/RiderMotion.h"
#include "core/Director.h"

namespace gametest {

class RunPilot {
public:
    enum class Input { None, Press, Release };

    explicit RunPilot(GameLayer* world, float dt = 1.0f / 60) : _world(world), _dt(dt) {}

    // What to do before the next frame. Press and Release go to the front rider (a touch
    // anywhere, or the world's touchBegan / touchEnded).
    Input next() {
        if (_holdLeft > 0) {
            if (--_holdLeft == 0) return Input::Release;
            return Input::None;
        }
        const ke::Vector<PlayerSprite*>& players = _world->getPlayers();
        const ke::Vector<RailSprite*>& rails = _world->getRails();
        if (players.size() < size_t(GameLayer::kPlayerCount) || rails.size() < 3 || _world->getIsStopped())
            return Input::None;
        PlayerSprite* front = players.at(0);
        if (!front->IsRunning()) {
            _runningFrames = 0;
            return Input::None;
        }
        // Each follower lands about one relay delay after the one before it, so a press made
        // once the front rider is settled reaches every follower on the rail.
        if (++_runningFrames < 3) return Input::None;

        const float v = _world->getSpeed() * 0.8660254f * _dt;  // track travel per frame, x
        const ke::Rect box = front->getBoundingBox();
        const float relayFrames = float(RiderMotion::relayFrames(_dt));
        const float spacing = players.at(0)->getPositionX() - players.at(1)->getPositionX();
        const float lag = v * relayFrames - spacing;  // each follower takes off this much further on

        // The gap ahead: the first rail whose lower end the front rider has not passed.
        size_t k = 0;
        while (k + 1 < rails.size() && lowerEnd(rails.at(k)) < box.getMinX()) ++k;
        if (k + 1 >= rails.size()) return Input::None;
        const float gapStart = lowerEnd(rails.at(k));
        const ke::Rect next = rails.at(k + 1)->getBoundingBox();
        const float surfaceNext =
            next.getMaxY() - rails.at(k + 1)->getYfromX(front->getPositionX() - next.getMinX());
        const float rise = surfaceNext - front->getPositionY();

        RiderMotion::Flight flight = RiderMotion::flight(
            front->getJumpHeight(), front->getJumpTime(),
            RiderMotion::fallDistance(ke::Director::getInstance()->getVisibleSize().height), _dt);
        // The pilot plans with a rise of whole frames.
        flight.frames = float(std::lround(flight.frames));
        const int riseFrames = RiderMotion::fullRiseSteps(flight);
        for (int hold = riseFrames; hold >= 6; hold -= 2) {
            if (landsAll(flight, hold, riseFrames, rise, box.getMinX(), box.size.width, lag,
                         rails.at(k)->getBoundingBox(), next)) {
                return press(hold);
            }
        }
        // The last rider must take off before it runs into the gap: jump now, as high as possible.
        const float lastTakeoff = box.getMinX() + 4 * lag + v * 2;
        if (lastTakeoff + kMargin >= gapStart) return press(riseFrames + 1);
        return Input::None;
    }

    // The next input handed to the caller's own press and release.
    template <class Press, class Release>
    void applyNext(Press&& press, Release&& release) {
        switch (next()) {
            case Input::Press:
                press();
                break;
            case Input::Release:
                release();
                break;
            case Input::None:
                break;
        }
    }

    int presses() const { return _presses; }

private:
    static constexpr float kMargin = 3.0f;

    static float lowerEnd(const RailSprite* rail) {
        return rail->getPositionX() + rail->getWidth() * 0.8660254f;
    }

    Input press(int hold) {
        _holdLeft = hold;
        ++_presses;
        return Input::Press;
    }

    // Every rider comes down on `next` (and none back on `current`, before the gap).
    bool landsAll(const RiderMotion::Flight& flight, int hold, int riseFrames, float rise, float x1,
                  float width, float lag, const ke::Rect& current, const ke::Rect& next) const {
        const float v = _world->getSpeed() * 0.8660254f * _dt;
        const int released = std::min(hold, riseFrames);
        for (int k = 0; k < GameLayer::kPlayerCount; ++k) {
            bool landed = false;
            for (int n = released + 1; n < 4 * riseFrames; ++n) {
                const float y = RiderMotion::heightAfter(flight, n, hold);
                if (RiderMotion::aboveLandingWindow(y, rise)) continue;
                if (RiderMotion::belowLandingWindow(y, rise)) break;
                const float x = x1 + k * lag + v * n;
                if (RiderMotion::overRail(x, x + width, current.getMinX(), current.getMaxX() + kMargin))
                    return false;
                if (RiderMotion::overRail(x, x + width, next.getMinX(), next.getMaxX(), kMargin)) {
                    landed = true;
                    break;
                }
            }
            if (!landed) return false;
        }
        return true;
    }

    GameLayer* _world;
    float _dt;
    int _holdLeft = 0;
    int _presses = 0;
    int _runningFrames = 0;
};

}  // namespace gametest
