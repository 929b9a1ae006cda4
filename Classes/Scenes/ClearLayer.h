#pragma once
#include "Scenes/SceneChangeLatch.h"
// The result screen: the finished run's distance on a panel, the mode's best
// below it, a new-record mark, and buttons back to the title, for another
// run and for sharing the result as text. Entering it counts one more play.
#include <string>

#include "Scenes/GameScene.h"
#include "scene/Node.h"

namespace ke {
class Label;
class Ref;
class Scene;
class Sprite;
}  // namespace ke

class ClearLayer : public ke::Node {
public:
    enum Tag {
        kTagBackground = 1,
        kTagPanel = 3,
        kTagBestGuide = 4,
        kTagScoreCaption = 5,
        kTagScoreBox = 6,
        kTagScoreDigits = 7,
        kTagScoreUnit = 8,
        kTagBestBox = 9,
        kTagBestCaption = 10,
        kTagBestLabel = 11,
        kTagBestUnit = 12,
        kTagBestIcon = 12,
        kTagNewRecord = 13,
        kTagMenu = 14,
        kTagShareButton = 16,
        kTagParticle = 17,
    };

    // An empty scene holding the layer at z-order and tag 1.
    static ke::Scene* sceneWithResult(GameMode mode, long long score);
    static ClearLayer* createWithResult(GameMode mode, long long score);
    // The result already on screen, laid out again for a new frame: its play was counted and
    // its advert and review prompt asked for when it first showed, and its music plays on.
    static ke::Scene* sceneShownAgain(GameMode mode, long long score);
    // False only when the base node cannot be initialised.
    bool initWithResult(GameMode mode, long long score);

    void initPortraitLayout();
    void setScoreLabel(float y);
    void setBestScoreLabel(const ke::Vec2& point);

    void titleTouched(ke::Ref* sender);
    void retryTouched(ke::Ref* sender);
    void twitterTouched(ke::Ref* sender);
    void selectTouched(ke::Ref* sender);
    void callReviewPopup(float dt);
    void showInterstitialAd();
    void tweetWithPermission(bool granted);
    void tweet(const std::string& path);
    void particleEnding();
    std::string createResultImg();
    void createShareButton();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    virtual GameMode getGameMode() const { return gameMode; }
    virtual long long getScorePoint() const { return scorePoint; }
    // For scripted players and tests: the menu item showing the retry picture, or nullptr
    // while the menu is not built.
    ke::Node* getRetryButton() const;
    virtual void setScorePoint(long long v) { scorePoint = v; }
    virtual const std::string& getFilePath() const { return filePath; }
    virtual void setFilePath(const std::string& v) { filePath = v; }
    virtual ke::Label* getScoreTitleLabel() const { return scoreTitleLabel; }
    virtual ke::Label* getScoreLabel() const { return scoreLabel; }
    virtual ke::Label* getScorePtLabel() const { return scorePtLabel; }
    virtual ke::Label* getBestTitleLabel() const { return bestTitleLabel; }
    virtual ke::Label* getBestLabel() const { return bestLabel; }
    virtual ke::Label* getBestPtLabel() const { return bestPtLabel; }
    virtual ke::Node* getNewRecord() const { return newRecord; }
    virtual ke::Sprite* getBestSprite() const { return bestSprite; }

    // The text the share button sends for a score (one line break at the end).
    static std::string shareText(long long score);

    std::string getClassName() const override { return "ClearLayer"; }

protected:
    ClearLayer();
    ~ClearLayer() override;

private:
    // The steps of initPortraitLayout, in the order the children are added. The menu answers the
    // buttons' top edge, which the results panel keeps clear of; the panel answers its box, in
    // which the score row, the best row and the new-record mark are placed.
    void addBackground();
    float addButtonMenu();
    ke::Rect addResultsPanel(float buttonsTop);
    void addBestRow(const ke::Rect& panelRect);
    void addNewRecordMark(const ke::Rect& panelRect);

    GameMode gameMode = GameMode::Normal;
    long long scorePoint = 0;
    std::string filePath;
    ke::Label* scoreTitleLabel = nullptr;
    ke::Label* scoreLabel = nullptr;
    ke::Label* scorePtLabel = nullptr;
    ke::Label* bestTitleLabel = nullptr;
    ke::Label* bestLabel = nullptr;
    ke::Label* bestPtLabel = nullptr;
    ke::Node* newRecord = nullptr;  // never assigned; the mark is found by its tag
    ke::Sprite* bestSprite = nullptr;
    ke::Size winSize;
    ke::Vec2 centerPoint;
    int targetPlatform = 0;
    float buttonScale = 1.0f;
    SceneChangeLatch sceneChange;  // title, retry and select share it
    bool shownBefore = false;
};
