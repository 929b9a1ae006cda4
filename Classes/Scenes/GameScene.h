#pragma once

#include "Scenes/PauseDelegate.h"
#include "base/Ref.h"
#include "scene/Scene.h"

namespace ke {
class Action;
class Label;
class Menu;
class Node;
class Ref;
}  // namespace ke

class GameLayer;
class InputLayer;

// Stored as an int. Normal is the mode of every run; Premium only has its own best-score table.
// Other values are accepted and have no table (reads give 0, writes do nothing).
enum class GameMode : int {
    Normal = 0,
    Premium = 1,
};

// The scene of one run: the world layer, the distance read-out and the pause button. Phases:
// tap to start -> running -> (paused) -> ending (2 s after the end) -> result scene.
// Children carry a tag equal to their z-order.
class GameScene : public ke::Scene, public PauseDelegate {
public:
    enum Tag {
        kTagGameLayer = 1,
        kTagDistanceFrame = 6,
        kTagScoreLabel = 7,
        kTagPauseMenu = 8,
        kTagDimLayer = 9,
        kTagTapToStart = 200,
        kTagHelp = 302,
        kTagPauseLayer = 303,
    };

    static GameScene* sceneWithGameMode(GameMode mode);
    static GameScene* createWithGameMode(GameMode mode);
    virtual bool initWithGameMode(GameMode mode);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    std::string getClassName() const override { return "GameScene"; }

    // The dimmed tap-to-start screen with the blinking prompt.
    void gameTapStart();
    // The first released tap: the world starts moving.
    void gameStart();
    // Metres; the score only ever goes up.
    void updateScore(long long distance);
    // Adds to the score once the run has started.
    void addScore(long long delta);
    // A rider's death animation finished (or it dropped off the screen). The flag is unused.
    // Once only: the result follows 2 s later.
    void gameEnd(bool unused);
    // Reports and stores the score and replaces the scene with the result.
    void gameClear();
    // Shows the pause overlay (loading = the overlay's loading mode) and freezes the loop.
    void pauseGame(bool loading);
    void pauseTouched(ke::Ref* sender);

    // PauseDelegate (playTouched keeps its empty default).
    void restartTouched() override;
    void titleTouched() override;
    void moreAppsTouched() override;

    // Best-score table of a mode, rank 1 to 3.
    static long long getBestPoint(GameMode mode, int rank);
    static void setBestPoint(GameMode mode, int rank, long long score);
    // Inserts the score into the table: it goes below equal scores; the old rank 3 drops out.
    // Returns the rank written, or 0 when no rank was beaten (nothing written).
    static int insertBestPoint(GameMode mode, long long score);

    // Renders the running scene off screen and saves "screenshot.png" (with alpha) in the
    // writable directory. False when the renderer has no off-screen targets or saving failed.
    bool takeScreenCapture();
    void nodeRemoveFromParent(ke::Node* node);

    GameLayer* getGameLayer() const;
    ke::Label* getScoreLabel() const;
    ke::Menu* getPauseMenu() const;
    InputLayer* getInputLayer() const;

    virtual GameMode getGameMode() const { return gameMode; }
    virtual long long getScore() const { return score; }
    virtual void setScore(long long s) { score = s; }
    virtual bool getIsGameStart() const { return isGameStart; }
    virtual void setIsGameStart(bool b) { isGameStart = b; }
    virtual bool getIsGameOver() const { return isGameOver; }
    virtual void setIsGameOver(bool b) { isGameOver = b; }

    ~GameScene() override;

protected:
    GameScene() = default;

private:
    void showScore();
    void setPauseMenuEnabled(bool enabled);
    void setTouchEnabled(bool enabled);

    GameMode gameMode = GameMode::Normal;
    long long score = 0;  // metres
    bool isGameStart = false;
    bool isGameOver = false;
    // "Wait, then show the result", made with the scene so that the end of a run creates nothing.
    ke::RefPtr<ke::Action> endSequence;
};
