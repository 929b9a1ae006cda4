#pragma once
// The application object the platform drives: launch once the view is ready,
// then background / foreground as the app loses and regains the screen.
// Exactly one exists; constructing it registers it.

namespace ke {

class Application {
public:
    enum class Platform { OS_WINDOWS = 0, OS_LINUX = 1, OS_MAC = 2, OS_ANDROID = 3, OS_IPHONE = 4 };

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The registered application, or nullptr.
    static Application* getInstance();

    // Before the host makes the view, the GL context and the sound device: work that needs none
    // of them (reading files, starting decodes on worker threads) may begin here and run beside
    // them. The launch proper is still applicationDidFinishLaunching, which must not rely on
    // this having run.
    virtual void applicationWillLaunch() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // The view's frame took another size after the launch (split screen, a
    // folding phone, a resized window; the host has given the view the new
    // size): lay the game out for it. Nothing by default.
    virtual void applicationDidChangeFrameSize() {}

    // OS_ANDROID on Android builds, OS_LINUX otherwise, unless set.
    Platform getTargetPlatform() const;
    // The desktop build can emulate a phone's platform code.
    static void setTargetPlatform(Platform platform);
};

}  // namespace ke
