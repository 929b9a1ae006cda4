#pragma once

#include "Scenes/InputLayer.h"
#include "Sprites/PlayerDelegate.h"
#include "Utils/Tuning.h"
#include "base/Ref.h"
#include "base/Vector.h"
#include "scene/Node.h"

class BGLayer;
class TreeLayer;
class RailSprite;
class WaterFallSprite;
class PlayerSprite;
class GameScene;

namespace ke {
class Action;
class Sprite;
}  // namespace ke

// The world of one run: five rails on a line falling right at 30 degrees (each with a
// waterfall), five riders, three scenery sets, nine smoke puffs and the touch layer. The riders
// stay put horizontally while the world scrolls past them up and to the left. Layer
// coordinates: points, origin at the window's bottom-left corner. Rails, waterfalls, scenery
// and smoke are recycled, never recreated, so a running frame creates nothing.
class GameLayer : public ke::Node, public TouchDelegate, public PlayerDelegate {
public:
    // Tags (child z-orders in brackets): waterfalls 2 [2], smoke 7 [7], touch layer 8 [8].
    static constexpr int kTagWaterFall = 2;
    static constexpr int kTagSmoke = 7;
    static constexpr int kTagInputLayer = 8;
    static constexpr int kZBackground = 1;
    static constexpr int kZWaterFall = 2;
    static constexpr int kZPlayer = 3;
    static constexpr int kZRail = 4;
    static constexpr int kZTree = 6;
    static constexpr int kZSmoke = 7;
    static constexpr int kZInput = 8;

    // Points per second along the slope; 30 points are one metre.
    static constexpr float kPointsPerMetre = 30.0f;

    static GameLayer* create();
    bool init() override;
    ~GameLayer() override;
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    // Schedules the per-frame simulation.
    void gameStart();
    // Stops the simulation for good and tells the scene the run is over.
    void gameEnd();

    InputLayer* getInputLayer() const;
    // The parent when it is a GameScene, else nullptr.
    GameScene* getGameScene() const;

    // TouchDelegate (the touch layer sends these only while the run is in progress).
    void changeTouchStatus(InputLayer::TouchStatus status) override;
    void changeTouchMoved(const ke::Vec2& delta) override;
    void touchBegan(const ke::Vec2& point) override;
    void touchMoved(const ke::Vec2& point) override;
    void touchEnded(const ke::Vec2& point) override;

    // PlayerDelegate: the wave passes to the rider behind; any death ends the run.
    void playerAfterDie(int index) override;
    void playerAfterUp(int index) override;
    void playerAfterDown(int index) override;

    // Diagnostics no flow uses: a coloured rectangle with z-order and tag `tag`, replacing any
    // child with that tag.
    void showDebugView(const ke::Rect& rect, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tag);
    void showDebugView(const ke::Rect& rect, const ke::Color4B& color, int tag);
    void nodeRemoveFromParentAndCleanup(ke::Node* node);

    // Read access for the scene, tools and tests.
    const ke::Vector<BGLayer*>& getBGLayers() const { return bgLayers; }
    const ke::Vector<TreeLayer*>& getTreeLayers() const { return treeLayers; }
    const ke::Vector<RailSprite*>& getRails() const { return rails; }
    const ke::Vector<WaterFallSprite*>& getWaterFalls() const { return waterFalls; }
    const ke::Vector<PlayerSprite*>& getPlayers() const { return players; }
    const ke::Vector<ke::Sprite*>& getSmokes() const { return smokes; }
    int getBGIndex() const { return bgIndex; }
    float getGap() const { return gap; }
    float getSpeed() const { return speed; }
    float getDistance() const { return distance; }
    bool getIsStopped() const { return isStopped; }
    bool getIsFallSoundPlayed() const { return isFallSoundPlayed; }
    float getSmokeRise() const { return smokeRise; }
    float getSmokeOpacity() const { return smokeOpacity; }

    // The recycling table: for score S (metres) and random words, the divisor K of the gap
    // (gap = visible width x 10 / K) and the rail type. `pick` is the word choosing among the
    // divisors (lowest bit for two, mod 3 for three); r = type word mod 100.
    struct RailChoice {
        int divisor;
        int type;
    };
    static RailChoice chooseRail(long long score, uint32_t typeWord, uint32_t pickWord);
    // The score band the table above is written in (Tuning: 0 up to 100 m, 1 up to 200 m, ...
    // 4 up to 500 m, 5 beyond, unless a balance run tunes the table).
    static constexpr int kBands = Tuning::kBands;
    static int scoreBand(long long score);
    // Where a rail's lower end is (layer x), and the gap in points along the slope between a
    // rail's lower end and the start of the rail after it.
    static float railLowerEnd(const RailSprite* rail);
    static float gapBetween(const RailSprite* rail, const RailSprite* next);

protected:
    GameLayer() = default;

private:
    // Initialisation, in this order: the world's values, the three scenery sets (the first one
    // shown), the track of rails and waterfalls, the row of riders, the smoke, the touch layer.
    void initValues(float visibleWidth);
    bool createScenery();
    bool layTrack(const ke::Rect& visible);
    bool placeRiders();
    void addSmoke(float visibleWidth);
    bool addInputLayer();

    void addNextScenery();
    void changeScenery();
    void updateRails(float dt, long long score);
    void updatePlayers();
    void updateSmoke(float dt);
    void killPlayer(PlayerSprite* player);
    void recycleRail(size_t i, long long score);

    ke::Vector<BGLayer*> bgLayers;
    ke::Vector<TreeLayer*> treeLayers;
    int bgIndex = 0;
    ke::Vector<RailSprite*> rails;            // track order: the first is furthest up-left
    ke::Vector<WaterFallSprite*> waterFalls;  // waterFalls[i] belongs to rails[i]
    ke::Vector<PlayerSprite*> players;        // players[0] is rider 1, the front rider
    ke::Vector<ke::Sprite*> smokes;
    float gap = 0;           // points along the slope between one rail's end and the next start
    float speed = 0;         // points per second along the slope (Tuning::scrollSpeed)
    float distance = 0;      // points travelled
    bool isStopped = false;  // the first death froze the world
    bool isFallSoundPlayed = false;
    float smokeRise = 0;       // points per second
    float smokeOpacity = 120;  // given to puffs waiting beyond the right edge
    // "Wait the fade time, then leave the world" for each scenery set, made at initialisation.
    ke::RefPtr<ke::Action> bgRemovals[3];
    ke::RefPtr<ke::Action> treeRemovals[3];
};
