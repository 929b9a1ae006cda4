#include "Scenes/GameLayer.h"

#include <new>

#include "Scenes/GameScene.h"
#include "Services/SoundManager.h"
#include "Sprites/BGLayer.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"
#include "Sprites/RiderMotion.h"
#include "Sprites/SpraySprite.h"
#include "Sprites/TreeLayer.h"
#include "Sprites/WaterFallSprite.h"
#include "Utils/GameViewHelper.h"
#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/VisibleRect.h"
#include "platform/Random.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"

using ke::Rect;
using ke::Vec2;

namespace {

// Sets are created with numbers 1 to 3 but addressed by bgIndex modulo this count.
constexpr int kSceneryCount = 3;
// The track never grows: updateRails sends a rail that has left the screen to the far end.
constexpr int kRailCount = 5;
// placeRiders writes out the 4 of its (4 - j) offsets, so the two have to be changed together.
constexpr int kPlayerCount = 5;
constexpr int kSmokeColumns = 3;
constexpr int kSmokeRows = 3;
// The slope direction (cos 30, -sin 30).
constexpr float kCos30 = 0.8660254f;
// Positive here; code going down the track subtracts it from y, and the scrolling adds it.
constexpr float kSin30 = 0.5f;
// Riders stand 32 points apart along the slope: (16 * sqrt 3, 16).
constexpr float kRiderStepX = 27.7128f;
constexpr float kRiderStepY = 16.0f;
// Rails tested for landings (for running riders only the first gap is tested).
constexpr size_t kLandingRails = 3;

uint32_t randomWord() {
    return ke::RandomSource::next();
}

}  // namespace

GameLayer* GameLayer::create() {
    GameLayer* layer = new (std::nothrow) GameLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

GameLayer::~GameLayer() {
    unscheduleAllCallbacks();
}

// The order counts: initValues sets the gap that layTrack uses and the speed that placeRiders
// uses, and placeRiders needs the first rail. On any failure create deletes the half-built layer.
bool GameLayer::init() {
    if (!ke::Node::init()) return false;
    setContentSize(ke::Director::getInstance()->getWinSize());

    const Rect visible = ke::VisibleRect::getVisibleRect();
    initValues(visible.size.width);
    if (!createScenery() || !layTrack(visible) || !placeRiders()) return false;
    addSmoke(visible.size.width);
    if (!addInputLayer()) return false;
    // Room for the sets that join during the run, so adding them allocates nothing.
    _children.reserve(_children.size() + 2 * kSceneryCount);
    return true;
}

void GameLayer::initValues(float visibleWidth) {
    gap = visibleWidth / 30.0f * 10.0f;
    isStopped = false;
    isFallSoundPlayed = false;
    speed = Tuning::current().scrollSpeed;
    bgIndex = 0;
    distance = 0;
    smokeOpacity = 120;
    smokeRise = 130.0f * GameViewHelper::scaleRatio().y;
}

bool GameLayer::createScenery() {
    // All three sets live as long as the layer; only the shown ones are children.
    bgLayers.reserve(kSceneryCount);
    treeLayers.reserve(kSceneryCount);
    for (int i = 1; i <= kSceneryCount; ++i) {
        BGLayer* bg = BGLayer::create(i);
        TreeLayer* trees = TreeLayer::create(i);
        if (!bg || !trees) return false;
        bg->setPosition(0, 0);
        trees->setPosition(0, 0);
        bgLayers.pushBack(bg);
        treeLayers.pushBack(trees);
    }
    // Matches bgIndex 0, so changeScenery fades out the right set first.
    addChild(bgLayers.at(0), kZBackground);
    addChild(treeLayers.at(0), kZTree);
    // The faded-out sets stay in the arrays (and keep scrolling); only their place in the tree
    // goes, without cleanup so they can be shown again.
    auto leaveWorld = [](ke::Node* n) { n->removeFromParentAndCleanup(false); };
    for (int i = 0; i < kSceneryCount; ++i) {
        // Built once and kept for changeScenery. The wait equals the set's own fade time, so the
        // set leaves the tree when its fade is over.
        bgRemovals[i] = ke::Sequence::create(ke::DelayTime::create(bgLayers.at(i)->getFadeTime()),
                                             ke::CallFuncN::create(leaveWorld), nullptr);
        treeRemovals[i] = ke::Sequence::create(ke::DelayTime::create(treeLayers.at(i)->getFadeTime()),
                                               ke::CallFuncN::create(leaveWorld), nullptr);
    }
    return true;
}

bool GameLayer::layTrack(const Rect& visible) {
    // Each rail is shifted by (-6, +3) against the line through its predecessor.
    rails.reserve(kRailCount);
    waterFalls.reserve(kRailCount);
    // The track starts at the left edge, a fifth of the height above the middle: at 672 on a
    // screen 960 high.
    Vec2 start(visible.getMinX(), visible.getMidY() + visible.size.height / 5.0f);
    for (int i = 0; i < kRailCount; ++i) {
        RailSprite* rail = RailSprite::create(i + 1);
        if (!rail) return false;
        if (i >= 1) {
            const uint32_t r = randomWord() % 100u;
            // Of 100 values, 40 give type 3, 30 give type 2 and 30 give type 1, as in chooseRail's
            // first band. The first rail keeps the type it was created with.
            rail->changeType(r <= 39 ? 3 : r <= 69 ? 2 : 1);
        }
        rail->setPosition(start.x - 6.0f, start.y + 3.0f);
        // Width and gap both run along the slope: 400 plus 213.3 puts the next start 531.2 to the
        // right and 306.7 down.
        const float step = rail->getWidth() + gap;
        start = Vec2(rail->getPositionX() + step * kCos30, rail->getPositionY() - step * kSin30);

        WaterFallSprite* fall = WaterFallSprite::create();
        if (!fall) return false;
        const Rect railBox = rail->getBoundingBox();
        const float fallWidth = fall->getBoundingBox().size.width;
        fall->setPosition(rail->getPositionX() + railBox.size.width - fallWidth / 45.0f,
                          railBox.getMinY() + fallWidth / 40.0f);
        addChild(fall, kZWaterFall, kTagWaterFall);
        // Entry i belongs to rail i. Every later move, erase and append treats both arrays alike,
        // and has to go on doing so.
        waterFalls.pushBack(fall);

        addChild(rail, kZRail);
        rails.pushBack(rail);
        if (i <= 1) rail->setActive(true);
    }
    return true;
}

bool GameLayer::placeRiders() {
    // Rider 5 at the top-left corner of the first rail's box, rider 1 128 points further down
    // the slope.
    players.reserve(kPlayerCount);
    const Rect first = rails.at(0)->getBoundingBox();
    for (int j = 0; j < kPlayerCount; ++j) {
        PlayerSprite* player = PlayerSprite::create(j + 1);
        if (!player) return false;
        player->setDelegate(this);
        player->prepareGlide(speed);
        // The first rider gets the largest offset and so leads, 110.9 to the right of and 64 below
        // the corner where the last one stands.
        player->setPosition(first.getMinX() + (4 - j) * kRiderStepX, first.getMaxY() - (4 - j) * kRiderStepY);
        player->run();
        // A second spray for the start; the first jump removes it with the other children.
        if (SpraySprite* spray = SpraySprite::create()) {
            const float w = player->getBoundingBox().size.width;
            spray->setPosition(w / 30.0f, w / 6.0f);
            player->addChild(spray);
        }
        addChild(player, kZPlayer);
        players.pushBack(player);
    }
    return true;
}

void GameLayer::addSmoke(float visibleWidth) {
    smokes.reserve(kSmokeColumns * kSmokeRows);
    // Neighbouring puffs overlap by 50 points across and 100 down, so the smoke shows no seams: at
    // a width of 640 the columns start at 0, 590 and 1180.
    for (int k = 0; k < kSmokeColumns; ++k) {
        for (int l = 0; l < kSmokeRows; ++l) {
            ke::Sprite* puff = ke::Sprite::createWithSpriteFrameName("main_effect_smoke.png");
            // A missing picture just leaves the list shorter; updateSmoke walks whatever is in it.
            if (!puff) continue;
            puff->setAnchorPoint(Vec2(0.0f, 1.0f));
            puff->setPosition((visibleWidth - 50.0f) * k, -(puff->getBoundingBox().size.height - 100.0f) * l);
            puff->setOpacity(120);
            addChild(puff, kZSmoke, kTagSmoke);
            smokes.pushBack(puff);
        }
    }
}

bool GameLayer::addInputLayer() {
    InputLayer* input = InputLayer::create();
    if (!input) return false;
    addChild(input, kZInput, kTagInputLayer);
    input->setTouchEnabled(true);
    input->setTouchDelegate(this);
    return true;
}

void GameLayer::onEnter() {
    ke::Node::onEnter();
}

void GameLayer::onExit() {
    ke::Node::onExit();
}

// Until this is called the layer is drawn but no frame update runs, so nothing scrolls.
void GameLayer::gameStart() {
    scheduleUpdate();
}

// Stops the frame updates first, so the layer no longer moves when the scene learns of the end.
void GameLayer::gameEnd() {
    unscheduleUpdate();
    if (GameScene* scene = getGameScene()) scene->gameEnd(false);
}

InputLayer* GameLayer::getInputLayer() const {
    return dynamic_cast<InputLayer*>(getChildByTag(kTagInputLayer));
}

// Works only while the layer is a direct child of the scene. Otherwise the answer is null, which
// the callers check for.
GameScene* GameLayer::getGameScene() const {
    return dynamic_cast<GameScene*>(getParent());
}

// ---- per frame ------------------------------------------------------------------------------

void GameLayer::update(float dt) {
    // Distance and score.
    if (!isStopped) distance += speed * dt;
    // Stays 0 without a scene, which makes new rails come from the first band.
    long long score = 0;
    int scoreBefore = 0;
    GameScene* scene = getGameScene();
    if (scene) {
        scoreBefore = int(scene->getScore());
        // Both sides are cut to whole numbers before dividing, so a metre that has just begun does
        // not count yet.
        scene->updateScore((long long)distance / (long long)kPointsPerMetre);
        score = scene->getScore();
    }

    // Scenery: the next set joins 20 m before it fades in, on the exact metre.
    if (!isStopped) {
        // A metre lasts several frames, and this test lets the steps below run once, on the frame
        // that reaches it. They compare with exact scores, so a frame must advance by less than a
        // metre.
        if (int(score) != scoreBefore) {
            if (score == 380 || score == 680) addNextScenery();
            if (score == 400 || score == 700) changeScenery();
        }
        for (int i = 0; i < kSceneryCount; ++i) {
            bgLayers.at(i)->update(dt);
            treeLayers.at(i)->update(dt);
        }
    }

    // Rails move before the riders are tested, so landings and falls are judged on this frame's
    // positions. All three calls go on after the run has stopped, because falling riders still
    // have to finish.
    updateRails(dt, score);
    updatePlayers();
    updateSmoke(dt);
}

int GameLayer::scoreBand(long long score) {
    const long long* tops = Tuning::current().bandTops;
    int band = 0;
    while (band < kBands - 1 && score > tops[band]) ++band;
    return band;
}

// The width is measured along the slope, so across the screen a rail of 400 covers 346.4.
float GameLayer::railLowerEnd(const RailSprite* rail) {
    return rail->getPositionX() + rail->getWidth() * kCos30;
}

// Undoes the projection to give the gap along the slope. Between recycled rails this is exactly
// the chosen gap; the 6 points of shift in layTrack make it about 6.9 shorter there.
float GameLayer::gapBetween(const RailSprite* rail, const RailSprite* next) {
    return (next->getPositionX() - railLowerEnd(rail)) / kCos30;
}

GameLayer::RailChoice GameLayer::chooseRail(long long score, uint32_t typeWord, uint32_t pickWord) {
    const uint32_t r = typeWord % 100u;
    const int band = scoreBand(score);
    const Tuning& t = Tuning::current();
    // Two divisors: the lowest bit picks; three: the word mod 3.
    const int choices = t.gapChoices[band];
    const uint32_t pick = choices == 3 ? pickWord % 3u : choices == 2 ? (pickWord & 1u) : 0u;
    const int divisor = t.gapDivisors[band][pick];
    switch (band) {
        case 0:
            return {divisor, r <= 39 ? 3 : r <= 69 ? 2 : 1};
        case 1:
            return {divisor, r <= 9 ? 3 : r <= 34 ? 2 : 1};
        case 2:
            return {divisor, r <= 49 ? 3 : 1};
        case 3:
            return {divisor, r <= 74 ? 2 : 1};
        case 4:
            return {divisor, r <= 24 ? 3 : 1};
        default:
            return {divisor, r <= 49 ? 2 : 1};
    }
}

// Gives rail i a new type and gap, places it behind the current last rail and moves it and its
// waterfall to the end of their arrays.
void GameLayer::recycleRail(size_t i, long long score) {
    RailSprite* rail = rails.at(i);
    WaterFallSprite* fall = waterFalls.at(i);
    // Drawn in separate statements because C++ does not fix the order in which call arguments are
    // evaluated; this way the same random sequence yields the same track.
    const uint32_t typeWord = randomWord();
    const uint32_t pickWord = randomWord();
    const RailChoice choice = chooseRail(score, typeWord, pickWord);
    const float W = ke::VisibleRect::getVisibleRect().size.width;
    gap = W * 10.0f / float(choice.divisor);
    // Comes before the box is read below, so the waterfall is placed by the rail's new shape.
    rail->changeType(choice.type);

    RailSprite* last = rails.back();
    // The width is that of the rail in front, the gap the one just chosen: 400 plus 320 gives
    // 623.5 to the right and 360 down.
    const float step = last->getWidth() + gap;
    rail->setPosition(last->getPositionX() + step * kCos30, last->getPositionY() - step * kSin30);

    // The divisors are swapped against the initial placement (40 and 45).
    const Rect railBox = rail->getBoundingBox();
    const float fallWidth = fall->getBoundingBox().size.width;
    fall->setPosition(rail->getPositionX() + railBox.size.width - fallWidth / 40.0f,
                      railBox.getMinY() + fallWidth / 45.0f);

    // The arrays keep their capacity, so moving to the back allocates nothing; the children
    // hold the other reference while the entry is out of the array.
    rail->retain();
    fall->retain();
    rails.erase(i);
    waterFalls.erase(i);
    rails.pushBack(rail);
    waterFalls.pushBack(fall);
    rail->release();
    fall->release();
}

void GameLayer::updateRails(float dt, long long score) {
    const Rect visible = ke::VisibleRect::getVisibleRect();
    // Up and to the left, against the riders' direction: at speed 300 and 1/60 second that is 4.33
    // left and 2.5 up.
    const Vec2 move(-speed * dt * kCos30, speed * dt * kSin30);
    for (size_t i = 0; i < rails.size();) {
        RailSprite* rail = rails.at(i);
        if (!isStopped) {
            rail->setPosition(rail->getPosition() + move);
            WaterFallSprite* fall = waterFalls.at(i);
            fall->setPosition(fall->getPosition() + move);
        }
        const Rect box = rail->getBoundingBox();
        // Rails leave over the left or the upper edge, so those two are tested.
        if (box.getMaxX() < visible.getMinX() || box.getMinY() > visible.getMaxY()) {
            // Index i now holds the next rail: look at it again.
            recycleRail(i, score);
            continue;
        }
        ++i;
    }
}

// The flag is set before die is called, so the first death of a run passes true and later ones
// false.
void GameLayer::killPlayer(PlayerSprite* player) {
    const bool first = !isFallSoundPlayed;
    isFallSoundPlayed = true;
    player->die(first);
}

void GameLayer::updatePlayers() {
    const float bottom = ke::VisibleRect::getVisibleRect().getMinY();
    for (PlayerSprite* player : players) {
        if (player->IsDie()) continue;
        const Rect box = player->getBoundingBox();

        if (box.getMinY() < bottom) {
            // Dropped off the screen: the run ends in this frame.
            killPlayer(player);
            player->removeAllChildren();
            isStopped = true;
            playerAfterDie(player->getIndex());
            continue;
        }

        if (player->IsJumping()) {
            // With the track at rest the rider has to travel by itself. The second test keeps the
            // forward jump from being started anew each frame.
            if (isStopped && !player->IsJumpingForward()) player->jumpForward(speed);
            // A rising rider cannot land, so it passes through rails from below.
            if (player->IsJumpingUp()) continue;
            // Read again because jumpForward may have changed the rider since the first reading.
            const Rect now = player->getBoundingBox();
            const size_t count = rails.size() < kLandingRails ? rails.size() : kLandingRails;
            for (size_t k = 0; k < count; ++k) {
                RailSprite* rail = rails.at(k);
                const Rect railBox = rail->getBoundingBox();
                if (!RiderMotion::overRail(now.getMinX(), now.getMaxX(), railBox.getMinX(),
                                           railBox.getMaxX())) {
                    continue;
                }
                // The rail's height at the rider's x: the depth below the box's top is asked for
                // at the distance from its left edge.
                const float surface =
                    railBox.getMaxY() - rail->getYfromX(player->getPositionX() - railBox.getMinX());
                if (RiderMotion::inLandingWindow(player->getPositionY(), surface)) {
                    SoundManager::getInstance()->playSound("SE_Land2.mp3", false, 1.0f, 0.0f, 1.0f);
                    // The landing window accepts a range of heights, so the rider is put exactly
                    // on the surface before it runs.
                    player->setPositionY(surface);
                    player->run();
                    break;
                }
            }
        } else if (player->IsRunning()) {
            if (isStopped && !player->IsRunningForward()) player->runForward(speed);
            if (rails.size() < 2) continue;
            const RailSprite* first = rails.at(0);
            const float lowerEnd = railLowerEnd(first);
            const Rect now = player->getBoundingBox();
            // The whole rider has to be inside the gap. With the gap from 300 to 500, a box from
            // 310 to 340 falls, while one from 290 to 320 still has a hold on the first rail.
            if (now.getMinX() > lowerEnd && now.getMaxX() < rails.at(1)->getPositionX()) {
                // Ran into the first gap: the run ends when the death animation is over.
                player->removeAllChildren();
                killPlayer(player);
                isStopped = true;
            }
        }
    }
}

void GameLayer::updateSmoke(float dt) {
    const Rect visible = ke::VisibleRect::getVisibleRect();
    const float W = visible.size.width;
    const uint32_t v = randomWord() % 100u;
    // One draw per frame serves all puffs: 5 values of 100 give 245, 10 give 220, 35 give 0 and
    // the other 50 give 120.
    smokeOpacity = v <= 4 ? 245.0f : v <= 14 ? 220.0f : v <= 49 ? 0.0f : 120.0f;
    for (ke::Sprite* puff : smokes) {
        // Only puffs beyond the right edge take the new value, so none changes its opacity in
        // view.
        if (puff->getBoundingBox().getMinX() > W) puff->setOpacity(uint8_t(smokeOpacity));
        // Five eased steps moving (-speed / 120, +smokeRise / 60) per frame whatever dt is;
        // dt <= 0 (the first frame after a resume) leaves the puff where it is.
        if (dt > 0) {
            // Multiplied by the dt in the target this leaves 1/300, so dt cancels out: at speed
            // 300 a step moves 0.5 to the left and five steps move 2.5.
            const float weight = 0.0033333334f / dt;
            Vec2 p = puff->getPosition();
            for (int step = 0; step < 5; ++step) {
                const Vec2 target(p.x - speed * 0.5f * dt, p.y + smokeRise * dt);
                p = p + (target - p) * weight;
            }
            puff->setPosition(p);
        }
        const Rect box = puff->getBoundingBox();
        // The position is the puff's upper left corner, so one 400 high restarts with its top at
        // -100.
        if (box.getMinY() > visible.getMaxY()) puff->setPositionY(300.0f - box.size.height);
        // At a width of 640 it restarts at x 1030, out of sight, where it can get a new opacity
        // before drifting in.
        if (puff->getBoundingBox().getMaxX() < 0) puff->setPositionX(2.0f * W - 250.0f);
    }
}

// ---- scenery ----------------------------------------------------------------------------------

void GameLayer::addNextScenery() {
    // bgIndex keeps counting up, and the modulo leads from the third set back to the first.
    const int next = (bgIndex + 1) % kSceneryCount;
    addChild(bgLayers.at(next), kZBackground);
    addChild(treeLayers.at(next), kZTree);
}

void GameLayer::changeScenery() {
    const int shown = bgIndex % kSceneryCount;
    BGLayer* bg = bgLayers.at(shown);
    bg->fadeOut();
    // The same action object is used each time this set leaves, so an earlier run of it is stopped
    // before it starts again.
    bg->stopAction(bgRemovals[shown].get());
    bg->runAction(bgRemovals[shown].get());
    TreeLayer* trees = treeLayers.at(shown);
    trees->fadeOut();
    trees->stopAction(treeRemovals[shown].get());
    trees->runAction(treeRemovals[shown].get());
    ++bgIndex;
    // This set must already be in the tree, which addNextScenery sees to 20 metres earlier.
    bgLayers.at(bgIndex % kSceneryCount)->fadeIn();
    treeLayers.at(bgIndex % kSceneryCount)->fadeIn();
}

// ---- delegates --------------------------------------------------------------------------------

void GameLayer::touchBegan(const Vec2&) {
    // The first rider alone hears the touch; the others follow through playerAfterUp. After a fall
    // touches do nothing.
    if (!isStopped) players.at(0)->up();
}

void GameLayer::touchEnded(const Vec2&) {
    if (!isStopped) players.at(0)->down();
}

void GameLayer::changeTouchStatus(InputLayer::TouchStatus status) {
    ke::log("%s status:%d", __PRETTY_FUNCTION__, int(status));
}

void GameLayer::changeTouchMoved(const Vec2& delta) {
    ke::log("%s position:%f, %f", __PRETTY_FUNCTION__, double(delta.x), double(delta.y));
}

void GameLayer::touchMoved(const Vec2& point) {
    ke::log("%s position:%f, %f", __PRETTY_FUNCTION__, double(point.x), double(point.y));
}

// Whichever rider dies, the run is over for all, so the index does not matter.
void GameLayer::playerAfterDie(int) {
    gameEnd();
}

void GameLayer::playerAfterUp(int index) {
    // players[n] holds the rider created with number n + 1, so an index of 1 reaches rider 2,
    // while 5 is past the end and ignored.
    if (index >= 0 && size_t(index) < players.size()) players.at(size_t(index))->up();
}

void GameLayer::playerAfterDown(int index) {
    if (index >= 0 && size_t(index) < players.size()) players.at(size_t(index))->down();
}

// ---- diagnostics ------------------------------------------------------------------------------

void GameLayer::showDebugView(const Rect& rect, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tag) {
    // A repeated call replaces the earlier view instead of stacking another. Any child with this
    // tag is removed, so the tag must not belong to a node in use, such as the input layer.
    if (ke::Node* old = getChildByTag(tag)) old->removeFromParentAndCleanup(true);
    ke::LayerColor* view = ke::LayerColor::create(ke::Color4B(r, g, b, a), rect.size.width, rect.size.height);
    if (!view) return;
    view->setPosition(rect.origin);
    addChild(view, tag, tag);
}

void GameLayer::showDebugView(const Rect& rect, const ke::Color4B& color, int tag) {
    showDebugView(rect, color.r, color.g, color.b, color.a, tag);
}

void GameLayer::nodeRemoveFromParentAndCleanup(ke::Node* node) {
    // Cleans up as well, unlike the scenery's removal, so the node's actions do not survive for a
    // later return.
    if (node) node->removeFromParentAndCleanup(true);
}
