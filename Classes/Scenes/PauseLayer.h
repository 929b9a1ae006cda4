#pragma once
#include "Scenes/SceneChangeLatch.h"
// Modal overlay over a paused run (pause mode), or a loading screen with a
// gauge that fills in three randomised steps before its start button works
// (loading mode). Button presses are reported to a PauseDelegate it does not own.
#include <functional>
#include <string>

#include "Scenes/PauseDelegate.h"
#include "Sprites/ModalLayer.h"

namespace ke {
class Menu;
class Ref;
}  // namespace ke

class PauseLayer : public ModalLayer {
public:
    // Tags (equal to z-orders) of the overlay's children and items.
    enum Tag {
        kTagDim = 1,
        kTagLayoutBox = 2,
        kTagItemBackToGame = 4,
        kTagItemBackToTitle = 5,
        kTagItemMoreApps = 6,
        kTagMainMenu = 7,
        kTagMoreAppsMenu = 8,
        kTagStartMenu = 9,
        kTagItemStart = 10,
        kTagMeter = 11,
        kTagLoadingText = 12,
        kTagDriver = 13,
    };

    static PauseLayer* create(PauseDelegate* delegate, bool loading);
    static PauseLayer* create(const std::function<void()>& callback, bool loading);

    // False only when the modal base cannot be initialised.
    bool initWithDelegate(PauseDelegate* delegate, bool loading);
    // Runs initWithDelegate(nullptr, loading), then keeps a copy of the callback.
    bool initWithCallback(const std::function<void()>& callback, bool loading);

    PauseDelegate* getDelegate() const { return delegate; }
    // Menu 7 (back to title, back to game), or nullptr.
    ke::Menu* getMenu() const;

    void restartTouched(ke::Ref* sender);
    void titleTouched(ke::Ref* sender);
    void moreAppsTouched(ke::Ref* sender);
    void playTouched(ke::Ref* sender);

    void startMeterAnim();
    void meterUpdate(float dt);
    void prepareDone();

    std::string getClassName() const override { return "PauseLayer"; }

protected:
    PauseLayer();
    ~PauseLayer() override;

private:
    void buildPauseMenus(const ke::Vec2& menuPosition);
    void buildLoading(const ke::Vec2& centre);

    std::function<void()> playCallback;
    PauseDelegate* delegate = nullptr;
    SceneChangeLatch sceneChange;  // back to game and back to title share it
};
