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
    // The design resolution, content scale and window size of the new frame, as the launch sets
    // them, and the running screen shown whole in it: built again where nothing is lost by it
    // (title, result, the tap-to-start screen), else fitted whole into the frame (a run, which
    // pauses as leaving the app pauses it, and continues in that frame until it ends).
    void applicationDidChangeFrameSize() override;
};
