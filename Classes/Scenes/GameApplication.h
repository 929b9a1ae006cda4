#pragma once
// The application object the platform host drives: configures the view and
// resources at launch, freezes the loop and sound in the background, and on
// return keeps a run in progress paused until the player resumes it.
#include "core/Application.h"

class GameApplication : public ke::Application {
public:
    GameApplication();
    ~GameApplication() override;

    // Sets the search paths and starts the loads of the launch's sheet textures (decoded on
    // worker threads when the texture cache does that), before the host's window and sound.
    void applicationWillLaunch() override;
    // Always true: start-up cannot fail (missing assets only leave nodes empty).
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
