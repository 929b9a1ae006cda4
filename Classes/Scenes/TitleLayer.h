#pragma once
#include "Scenes/SceneChangeLatch.h"
// The title scene: the logo over a self-playing demonstration (five riders on
// a scrolling track in front of the first scenery set), the start button and
// a row of icons for sound, help, world ranking and sharing.
#include <string>

#include "Scenes/GameScene.h"
#include "Sprites/PlayerDelegate.h"
#include "base/Vector.h"
#include "scene/Scene.h"

namespace ke {
class Event;
class Node;
class Ref;
}  // namespace ke
class PlayerSprite;
class RailSprite;
class WaterFallSprite;
class BGLayer;
class TreeLayer;

class TitleLayer : public ke::Scene, public PlayerDelegate {
public:
    enum Tag {
        kTagWaterFall = 2,
        kTagLogo = 13,
        kTagStartMenu = 14,
        kTagIconMenu = 15,
        kTagStart = 19,
        kTagRanking = 20,
        kTagHouseAd = 22,
        kTagSound = 23,
        kTagShare = 24,
        kTagHelp = 25,
        kTagNewBadge = 26,
        kTagBestLabel = 28,
        kTagHelpLayer = 29,
    };

    static ke::Scene* scene();
    static TitleLayer* create();
    bool init() override;

    void initBackground();
    void initObjects();
    void initPortraitLayout();
    void initLandscapeLayout();

    void update(float dt) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // The title takes no keys; kept for hosts that forward them.
    virtual void onKeyPressed(int keyCode, ke::Event* event);
    virtual void onKeyReleased(int keyCode, ke::Event* event);

    void playerAfterDie(int index) override;
    void playerAfterUp(int index) override;
    void playerAfterDown(int index) override;

    void startTouched(ke::Ref* sender);
    void rankingTouched(ke::Ref* sender);
    void twitterTouched(ke::Ref* sender);
    void soundTouched(ke::Ref* sender);
    void helpTouched(ke::Ref* sender);
    void gameStart(GameMode mode);
    void setNewBadge();
    void tweetWithPermission(bool granted);
    void afterCaptured(bool succeeded, const std::string& path);
    void tweet(const std::string& path);

    void houseAdTouched(ke::Ref* sender);
    void moreAppsTouched(ke::Ref* sender);
    void setTitleMenusEnabled(bool enabled);
    void gameStart();
    void playerJump(float dt);
    ke::Node* getBestLabel() const;

    const ke::Vector<PlayerSprite*>& getPlayers() const { return players; }
    const ke::Vector<RailSprite*>& getRails() const { return rails; }
    const ke::Vector<WaterFallSprite*>& getWaterFalls() const { return waterFalls; }
    bool isJumpReady() const { return jumpReady; }

    // The share text (one line break at the end).
    static std::string shareText();

    std::string getClassName() const override { return "TitleLayer"; }

protected:
    TitleLayer();
    ~TitleLayer() override;

private:
    // The demonstration's per-frame steps, in this order: the scenery, the track sliding up its
    // slope (a rail that left the screen goes to the far end and readies the next jump), the
    // landings, and the leader's automatic jump at the end of the first rail.
    void updateScenery(float dt);
    void scrollTrack(float dt);
    void recycleRail(size_t i);
    void landPlayers();
    void startAutomaticJump();

    bool isPortrait = true;
    ke::Size winSize;
    ke::Vector<PlayerSprite*> players;
    ke::Vector<RailSprite*> rails;
    ke::Vector<WaterFallSprite*> waterFalls;
    ke::Vector<BGLayer*> bgLayers;
    ke::Vector<TreeLayer*> treeLayers;
    ke::Vec2 trackDirection;  // unit vector of the slope, 30 degrees below the horizontal
    bool jumpReady = true;
    SceneChangeLatch sceneChange;  // the start button
};
