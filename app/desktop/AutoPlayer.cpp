#include "AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Scenes/ClearLayer.h"
#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Scenes/TitleLayer.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"
#include "Sprites/RiderMotion.h"
#include "ThreadCpu.h"
#include "assets/SpriteFrameCache.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/Transition.h"
#include "core/VisibleRect.h"
#include "scene/MenuItem.h"
#include "scene/Sprite.h"

namespace {

// The finger the player uses; the platform's ids are opaque to the view.
constexpr intptr_t kFinger = 0x6175746f;  // "auto"

constexpr int kMaxRails = 8;
// Press times tried, frames from now, and holds tried (every second frame).
constexpr int kMaxDelay = 60;
constexpr int kMinHold = 10;
constexpr int kMaxHoldSlots = 32;
// Steps of a rise or a fall modelled; a rise lasts under 50 frames on any
// screen, a fall leaves the landing window sooner.
constexpr int kMaxSteps = 128;
constexpr int kMaxHold = kMaxSteps - 1;
// A fall is followed this far below the landing window of the take-off height.
constexpr float kFollowBelowWindow = 2.0f;
constexpr float kDegToRad = 0.017453292f;
// Frames a person lets pass on a screen before pressing its button: reading
// it, finding the button.
constexpr int kTitleWait[2] = {45, 90};
constexpr int kTapStartWait[2] = {30, 70};
constexpr int kResultWait[2] = {70, 130};
// A menu tap: the finger rests this many frames.
constexpr int kTapFrames = 6;
// No reaction on a screen this long after a tap: tap again.
constexpr int kRetapFrames = 150;

ke::Vec2 centreOf(const ke::Node* node) {
    const ke::Size size = node->getContentSize();
    return node->convertToWorldSpace(ke::Vec2(size.width * 0.5f, size.height * 0.5f));
}

// The retry button of the result screen, once its menu is built.
ke::Node* findRetryButton(ke::Scene* scene) {
    auto* layer = dynamic_cast<ClearLayer*>(scene->getChildByTag(1));
    return layer ? layer->getRetryButton() : nullptr;
}

// ---- the jump model -------------------------------------------------------------------------
// Everything in the riders' frame: the riders keep their x, the rails slide
// left by vx points per frame. All rails lie on one line, so a rail's surface
// under a rider stays at one height while it passes.

struct RailModel {
    float minX, maxX;  // box now
    float surfaceTop;  // box maxY, with the slope through box minX
    float posX;        // left end (position) now
    float lowerEnd;    // position x + length x cos 30, now
};

struct RiderModel {
    float x, y0;  // position x; y0: the surface under it
    bool riding;  // on a rail now
};

// The path of one jump of a given hold, step by step from its first rise
// step, relative to the take-off height: what the world tests of a rider
// (its position y, the right edge and the bottom of its box).
struct JumpShape {
    int rise = 0;             // rise steps before the fall
    int steps = 0;            // rise + fall steps modelled
    float y[kMaxSteps];       // position y above the take-off height
    float right[kMaxSteps];   // box right edge - position x
    float bottom[kMaxSteps];  // box bottom - position y
};

// One press rippling down the row. start: frames from now to the press
// (negative for one made earlier); rider k's rise begins in frame
// start + relay x k + 1. target: index of the rail it jumps from (-1: gone).
struct Wave {
    int start = 0;
    const JumpShape* shape = nullptr;
    int target = -1;
};

struct JumpModel {
    int rails = 0;
    RailModel rail[kMaxRails];
    RiderModel rider[GameLayer::kPlayerCount];
    float ridingRight = 0;  // box right edge - position x of a rider on the slope
    float vx = 0;           // points per frame
    float tanSlope = 0;
    RiderMotion::Flight flight;    // the riders' jump in frames
    int riseSteps = 0;             // steps of a full rise
    int relayFrames = 0;           // frames from one rider's take-off to the next one's
    float riderW = 0, riderH = 0;  // unrotated rider size, points (all five alike)
};

// The riders' own motion (RiderMotion): a rise while turning upright, then a
// fall while turning back to the slope.
void shapeJump(const JumpModel& m, int hold, JumpShape& shape) {
    shape.rise = std::min(hold, m.riseSteps);
    auto edges = [&](int i, float angle) {
        const float a = angle * kDegToRad;
        shape.right[i] = m.riderW * std::cos(a) + m.riderH * std::sin(a);
        shape.bottom[i] = -m.riderW * std::sin(a);
    };
    float top = 0, angleTop = RiderMotion::kRidingAngle;
    int i = 0;
    for (int step = 1; step <= shape.rise && i < kMaxSteps; ++step, ++i) {
        top = RiderMotion::riseHeight(m.flight, step);
        angleTop = RiderMotion::riseAngle(m.flight, step);
        shape.y[i] = top;
        edges(i, angleTop);
    }
    for (int step = 1; i < kMaxSteps; ++step, ++i) {
        shape.y[i] = RiderMotion::fallHeight(m.flight, top, step);
        edges(i, RiderMotion::fallAngle(m.flight, angleTop, step));
        // The rails lie on one line, so the surface under a rider stays near its take-off
        // height: past the bottom of that landing window nothing catches it.
        if (RiderMotion::belowLandingWindow(shape.y[i], -kFollowBelowWindow)) {
            ++i;
            break;
        }
    }
    shape.steps = i;
}

// Whether the last wave brings the whole row over the gap after its target
// rail and onto a rail beyond, with the waves before it still under way:
// a rider still in the air when its relay of the new press comes cannot
// take it (and the ripple stops there).
bool rowClears(const JumpModel& m, const Wave* waves, int count) {
    const Wave& last = waves[count - 1];
    const int horizon = last.start + m.relayFrames * (GameLayer::kPlayerCount - 1) + 1 + last.shape->steps;
    for (int k = 0; k < GameLayer::kPlayerCount; ++k) {
        const RiderModel& r = m.rider[k];
        const JumpShape* shape = nullptr;  // the jump under way, if any
        int step = 0;                      // its index into the shape
        int wave = -1;

        // Where the earlier waves left this rider now.
        int next = 0;  // the first wave still to take off
        for (int w = 0; w < count; ++w) {
            const int takeoff = waves[w].start + m.relayFrames * k + 1;
            if (takeoff > 0) break;
            next = w + 1;
            if (r.riding) continue;  // that one has landed
            wave = w;
            shape = waves[w].shape;
            step = -takeoff;  // index of the step last made
        }
        if (!r.riding && !shape) return false;  // in the air for a reason not known here

        bool landedLast = false;
        for (int n = 1; n <= horizon && !landedLast; ++n) {
            const float shift = m.vx * float(n);
            if (next < count && n == waves[next].start + m.relayFrames * k + 1) {
                if (shape) return false;  // still in the air: the press is lost
                wave = next++;
                shape = waves[wave].shape;
                step = -1;
            }
            if (!shape) {
                // Riding: a rider wholly inside a gap falls in.
                const float right = r.x + m.ridingRight;
                for (int i = 0; i + 1 < m.rails; ++i)
                    if (r.x > m.rail[i].lowerEnd - shift && right < m.rail[i + 1].posX - shift) return false;
                continue;
            }
            if (++step >= shape->steps) return false;  // fell through the landing window
            if (step < shape->rise) continue;          // rising: the world does not test it
            const float y = r.y0 + shape->y[step];
            if (y + shape->bottom[step] < 0) return false;  // off the bottom of the screen
            const float right = r.x + shape->right[step];
            for (int i = 0; i < m.rails; ++i) {
                const RailModel& rail = m.rail[i];
                if (!RiderMotion::overRail(r.x, right, rail.minX - shift, rail.maxX - shift)) continue;
                const float surface = rail.surfaceTop - m.tanSlope * (r.x - rail.minX);
                if (RiderMotion::inLandingWindow(y, surface)) {
                    if (i <= waves[wave].target) return false;  // came down before the gap
                    shape = nullptr;
                    landedLast = wave == count - 1;
                }
                break;
            }
        }
        if (!landedLast) return false;
    }
    return true;
}

// ---- planning a jump --------------------------------------------------------------------------

// Whether the gap ahead of the front rider is within reach of the furthest
// press looked at, from the world itself: most frames it is not, and that is
// found out before the model is built.
bool gapWithinReach(const ke::Vector<RailSprite*>& rails, const PlayerSprite* front, float vx) {
    const int count = int(std::min(rails.size(), size_t(kMaxRails)));
    for (int i = 0; i + 1 < count; ++i) {
        const RailSprite* rail = rails.at(size_t(i));
        const float lowerEnd =
            rail->getPositionX() + rail->getWidth() * std::cos(RiderMotion::kRidingAngle * kDegToRad);
        if (lowerEnd > front->getPositionX()) {
            if (lowerEnd - front->getPositionX() > vx * float(kMaxDelay + 30)) return false;
            return true;
        }
    }
    return false;
}

// The world as the model sees it now: the riders' flight and size, the five
// riders and the first rails.
void buildModel(const ke::Vector<RailSprite*>& rails, const ke::Vector<PlayerSprite*>& players, float vx,
                float dt, JumpModel& m) {
    const PlayerSprite* front = players.at(0);
    m.tanSlope = std::tan(RiderMotion::kRidingAngle * kDegToRad);
    m.vx = vx;
    const float fall = RiderMotion::fallDistance(ke::Director::getInstance()->getVisibleSize().height);
    m.flight = RiderMotion::flight(front->getJumpHeight(), front->getJumpTime(), fall, dt);
    m.riseSteps = std::min(kMaxHold, RiderMotion::fullRiseSteps(m.flight));
    m.relayFrames = RiderMotion::relayFrames(dt);
    const ke::Size size = front->getContentSize();
    m.riderW = size.width * std::fabs(front->getScaleX());
    m.riderH = size.height * std::fabs(front->getScaleY());
    const float pose = RiderMotion::kRidingAngle * kDegToRad;
    m.ridingRight = m.riderW * std::cos(pose) + m.riderH * std::sin(pose);

    for (int k = 0; k < GameLayer::kPlayerCount; ++k) {
        const PlayerSprite* p = players.at(size_t(k));
        // The riders sit on one line: the front rider (riding) gives its height.
        const float y0 = front->getPositionY() - m.tanSlope * (p->getPositionX() - front->getPositionX());
        m.rider[k] = RiderModel{p->getPositionX(), y0, p->IsRunning()};
    }
    m.rails = int(std::min(rails.size(), size_t(kMaxRails)));
    for (int i = 0; i < m.rails; ++i) {
        const RailSprite* rail = rails.at(size_t(i));
        const ke::Rect box = rail->getBoundingBox();
        m.rail[i] = RailModel{
            box.getMinX(), box.getMaxX(), box.getMaxY(), rail->getPositionX(),
            rail->getPositionX() + rail->getWidth() * std::cos(RiderMotion::kRidingAngle * kDegToRad)};
    }
}

// The gap ahead of the front rider, as the index of the rail before it: the
// first rail whose lower end it has not passed. -1 when there is none, or
// when the gap is further than the furthest press looked at (not yet).
int gapAhead(const JumpModel& m) {
    int target = -1;
    for (int i = 0; i + 1 < m.rails; ++i) {
        if (m.rail[i].lowerEnd > m.rider[0].x) {
            target = i;
            break;
        }
    }
    if (target < 0) return -1;
    if (m.rail[target].lowerEnd - m.rider[0].x > m.vx * float(kMaxDelay + 30)) return -1;
    return target;
}

// The last jump made, which may still be rippling down the row: pressed
// `start` frames from now (negative), held `hold` frames, from the end of
// the rail `jumpedFrom` (compared only). Its shape is written to `shape`.
Wave waveUnderWay(const JumpModel& m, const ke::Vector<RailSprite*>& rails, int start, int hold,
                  const void* jumpedFrom, JumpShape& shape) {
    Wave w;
    w.start = start;
    shapeJump(m, hold, shape);
    w.shape = &shape;
    // Recycled rails go to the far end of the track: one found there is
    // no longer the one that wave jumped from.
    for (int i = 0; i < m.rails; ++i)
        if (rails.at(size_t(i)) == jumpedFrom && m.rail[i].lowerEnd < m.rider[0].x) w.target = i;
    return w;
}

// Which presses clear the gap: ok[d][s] for a press d frames from now held
// kMinHold + 2 s frames.
struct PressTable {
    int holdSlots = 0;
    bool ok[kMaxDelay + 1][kMaxHoldSlots] = {};
};

// Tries every press time and hold as the last of the waves.
void findClearingPresses(const JumpModel& m, Wave* waves, int count, PressTable& table) {
    Wave& now = waves[count - 1];
    table.holdSlots = std::min(kMaxHoldSlots, (m.riseSteps + 2 - kMinHold) / 2 + 1);
    static JumpShape shapes[kMaxHoldSlots];  // scratch, reused by every plan
    for (int s = 0; s < table.holdSlots; ++s) {
        shapeJump(m, kMinHold + 2 * s, shapes[s]);
        now.shape = &shapes[s];
        for (int d = 0; d <= kMaxDelay; ++d) {
            now.start = d;
            table.ok[d][s] = rowClears(m, waves, count);
        }
    }
}

// The most forgiving press that clears: the widest margin in press time,
// then in hold. False (delay and hold untouched) when none clears.
bool mostForgivingPress(const PressTable& table, int& delay, int& hold) {
    const int holdSlots = table.holdSlots;
    const auto& ok = table.ok;
    bool found = false;
    int bestScore = -1;
    for (int s = 0; s < holdSlots; ++s) {
        for (int d = 0; d <= kMaxDelay; ++d) {
            if (!ok[d][s]) continue;
            int early = 0, late = 0, shorter = 0, longer = 0;
            while (d - early - 1 >= 0 && ok[d - early - 1][s] && early < 12) ++early;
            while (d + late + 1 <= kMaxDelay && ok[d + late + 1][s] && late < 12) ++late;
            while (s - shorter - 1 >= 0 && ok[d][s - shorter - 1] && shorter < 4) ++shorter;
            while (s + longer + 1 < holdSlots && ok[d][s + longer + 1] && longer < 4) ++longer;
            const int score = 4 * std::min(early, late) + std::min(shorter, longer);
            if (score > bestScore) {
                bestScore = score;
                found = true;
                delay = d;
                hold = kMinHold + 2 * s;
            }
        }
    }
    return found;
}

// When nothing clears the gap: once the last rider would otherwise take off
// inside it, jump as high as possible. False (delay and hold untouched)
// while there is still time.
bool lastMomentPress(const JumpModel& m, int target, int& delay, int& hold) {
    const float u = m.rider[GameLayer::kPlayerCount - 1].x - m.rail[target].lowerEnd +
                    m.vx * float(m.relayFrames * (GameLayer::kPlayerCount - 1) + 2);
    if (u >= -m.vx) {
        delay = 0;
        hold = m.riseSteps;
        return true;
    }
    return false;
}

}  // namespace

bool AutoPlayerSkill::fromName(const std::string& name, AutoPlayerSkill& out) {
    // A beginner sees a gap late (0.2 s) and misses by half as much again as a
    // regular player; an expert misses by three quarters as much, which on the
    // default phone is the difference between a median of about 100 m and
    // one of several hundred.
    if (name == "beginner") {
        out = AutoPlayerSkill{12, 3.0f, 3.75f};
    } else if (name == "regular") {
        out = AutoPlayerSkill{0, 2.0f, 2.5f};
    } else if (name == "expert") {
        out = AutoPlayerSkill{0, 1.5f, 1.9f};
    } else {
        return false;
    }
    return true;
}

const char* AutoPlayerSkill::names() {
    return "beginner, regular, expert";
}

AutoPlayer::AutoPlayer(uint64_t seed, int runs, const AutoPlayerSkill& skill)
    : _rng(seed ^ 0x9e3779b97f4a7c15ull), _runsWanted(std::max(1, runs)), _skill(skill) {}

// ---- noise -----------------------------------------------------------------------------------

uint64_t AutoPlayer::nextBits() {
    // splitmix64: small, fast, and the same everywhere.
    uint64_t z = (_rng += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

float AutoPlayer::uniform() {
    return float(nextBits() >> 40) / float(1ull << 24);
}

float AutoPlayer::gaussian() {
    // Sum of four uniforms: close enough to normal, bounded tails.
    float s = uniform() + uniform() + uniform() + uniform() - 2.0f;
    return s * 1.7320508f;  // unit variance
}

int AutoPlayer::humanDelay(int minFrames, int maxFrames) {
    return minFrames + int(uniform() * float(maxFrames - minFrames + 1));
}

// ---- screens ---------------------------------------------------------------------------------

AutoPlayer::Screen AutoPlayer::classify(ke::Scene* scene) const {
    if (!scene) return Screen::Other;
    if (dynamic_cast<TitleLayer*>(scene)) return Screen::Title;
    if (auto* game = dynamic_cast<GameScene*>(scene)) {
        if (game->getIsGameOver()) return Screen::Over;
        if (game->getIsGameStart()) return Screen::Running;
        return game->getChildByTag(GameScene::kTagTapToStart) ? Screen::TapToStart : Screen::Other;
    }
    if (dynamic_cast<ClearLayer*>(scene->getChildByTag(1))) return Screen::Result;
    return Screen::Other;
}

void AutoPlayer::onNewScreen(Screen screen) {
    _screen = screen;
    _screenFrames = 0;
    _actAt = -1;
    _planned = false;
    _lastPressAt = -1;
    switch (screen) {
        case Screen::Title:
            _actAt = humanDelay(kTitleWait[0], kTitleWait[1]);
            break;
        case Screen::TapToStart:
            _actAt = humanDelay(kTapStartWait[0], kTapStartWait[1]);
            break;
        case Screen::Result:
            ++_results;
            if (_results >= _runsWanted) {
                _done = true;
            } else {
                _actAt = humanDelay(kResultWait[0], kResultWait[1]);
            }
            break;
        default:
            break;
    }
}

void AutoPlayer::press(const ke::Vec2& points) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    if (!view || _fingerDown) return;
    const ke::Vec2 px = view->convertPointsToFramePixels(points);
    const intptr_t id = kFinger;
    view->handleTouchesBegin(1, &id, &px.x, &px.y);
    ++_presses;
    _fingerDown = true;
    _fingerAt = points;
}

void AutoPlayer::release() {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    if (!view || !_fingerDown) return;
    const ke::Vec2 px = view->convertPointsToFramePixels(_fingerAt);
    const intptr_t id = kFinger;
    view->handleTouchesEnd(1, &id, &px.x, &px.y);
    _fingerDown = false;
    _releaseIn = 0;
}

void AutoPlayer::tapAt(const ke::Vec2& points, int holdFrames) {
    press(points);
    _releaseIn = std::max(1, holdFrames);
}

void AutoPlayer::beforeFrame() {
    ke::Director* director = ke::Director::getInstance();
    // A held finger lifts after its frames, whatever the screen does.
    if (_fingerDown && _releaseIn > 0 && --_releaseIn == 0) release();
    if (director->isPaused() || director->isInTransition()) return;

    ke::Scene* scene = director->getRunningScene();
    const Screen screen = classify(scene);
    if (scene != _scene || screen != _screen) {
        const bool sameRun = scene == _scene && _screen == Screen::TapToStart && screen == Screen::Running;
        _scene = scene;
        if (!sameRun) {
            if (_fingerDown) release();
            onNewScreen(screen);
        } else {
            _screen = screen;
            _screenFrames = 0;
            _actAt = -1;
            _lastPressAt = -1;
        }
    }
    ++_screenFrames;
    if (_done) return;

    switch (_screen) {
        case Screen::Title:
            if (_screenFrames == _actAt && !_fingerDown) {
                auto* title = static_cast<TitleLayer*>(scene);
                ke::Node* menu = title->getChildByTag(TitleLayer::kTagStartMenu);
                ke::Node* start = menu ? menu->getChildByTag(TitleLayer::kTagStart) : nullptr;
                if (start) tapAt(centreOf(start), kTapFrames);
                _actAt += kRetapFrames;
            }
            break;
        case Screen::TapToStart:
            if (_screenFrames == _actAt && !_fingerDown) {
                const ke::Vec2 c = ke::VisibleRect::center();
                tapAt(ke::Vec2(c.x + (uniform() - 0.5f) * 80.0f, c.y + (uniform() - 0.5f) * 120.0f),
                      kTapFrames);
                _actAt += kRetapFrames;
            }
            break;
        case Screen::Running:
            playRun(static_cast<GameScene*>(scene));
            break;
        case Screen::Result:
            if (_screenFrames == _actAt && !_fingerDown) {
                if (ke::Node* retry = findRetryButton(scene)) tapAt(centreOf(retry), kTapFrames);
                _actAt += kRetapFrames;
            }
            break;
        default:
            break;
    }
}

// ---- the run ---------------------------------------------------------------------------------

void AutoPlayer::playRun(GameScene* scene) {
    GameLayer* world = scene->getGameLayer();
    if (!world || world->getIsStopped() || world->getPlayers().size() < size_t(GameLayer::kPlayerCount))
        return;

    if (_planned) {
        if (_pressIn > 0) --_pressIn;
        if (_pressIn == 0 && !_fingerDown) {
            press(_fingerAt);
            _releaseIn = _plannedHold;
            _planned = false;
            _lastPressAt = _screenFrames;
            _lastHold = _plannedHold;
            _lastTarget = _plannedTarget;
        }
        return;
    }
    // One press at a time, and only a riding front rider can take one.
    if (_fingerDown || !world->getPlayers().at(0)->IsRunning()) return;

    const long long thinking = threadCpuNs();
    const Plan plan = planJump(world);
    _planningNs += threadCpuNs() - thinking;
    if (!plan.found) return;
    // A person's press and hold miss the best ones by a little.
    const int delay =
        std::max(_skill.reactionFrames, plan.delay + int(std::lround(gaussian() * _skill.pressError)));
    const int hold = std::clamp(plan.hold + int(std::lround(gaussian() * _skill.holdError)), 2, kMaxHold);
    const ke::Vec2 c = ke::VisibleRect::center();
    _fingerAt = ke::Vec2(c.x + (uniform() - 0.5f) * 100.0f, c.y + (uniform() - 0.5f) * 160.0f);
    _planned = true;
    _pressIn = delay;
    _plannedHold = hold;
    _plannedTarget = plan.target;
    if (delay == 0) playRun(scene);
}

AutoPlayer::Plan AutoPlayer::planJump(GameLayer* world) const {
    Plan plan;
    const ke::Vector<RailSprite*>& rails = world->getRails();
    const ke::Vector<PlayerSprite*>& players = world->getPlayers();
    const float dt = ke::Director::getInstance()->getAnimationInterval();
    const float vx = world->getSpeed() * std::cos(RiderMotion::kRidingAngle * kDegToRad) * dt;
    if (!gapWithinReach(rails, players.at(0), vx)) return plan;

    JumpModel m;
    buildModel(rails, players, vx, dt, m);
    const int target = gapAhead(m);
    if (target < 0) return plan;
    plan.target = rails.at(size_t(target));

    Wave waves[2];
    int count = 0;
    JumpShape before;
    if (_lastPressAt >= 0)
        waves[count++] =
            waveUnderWay(m, rails, int(_lastPressAt - _screenFrames), _lastHold, _lastTarget, before);
    // The press being planned comes last: its start and shape are what is tried.
    waves[count++].target = target;

    PressTable table;
    findClearingPresses(m, waves, count, table);
    plan.found =
        mostForgivingPress(table, plan.delay, plan.hold) || lastMomentPress(m, target, plan.delay, plan.hold);
    return plan;
}
