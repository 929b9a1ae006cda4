#pragma once
// What the next screen loads, started before the frame that shows it. The result and title
// screens bring their own sheets (loaded as they are made, unloaded as they go), and the frame
// that makes them would otherwise read, parse and decode them (so would the first pause overlay
// its own): those pictures decode on worker threads while the current screen still runs (the
// tap-to-start screen, the 2 s after a run ends, the pause overlay), and the screen finds them
// in the caches. Nothing here changes what is shown or when; a picture asked
// for before its decode is done is waited for then.
class ScenePreparation {
public:
    // A run's read-out font: from the title on (once loaded it stays).
    static void prepareGame();
    // The result screen's sheet and fonts: from the end of a run, a file every other frame.
    // (Not the title it offers: decoded for every result and dropped at every retry, the
    // title's picture left the heap a little larger each time.)
    static void prepareResult();
    // The pause overlay's sheet: from the tap-to-start screen.
    static void preparePause();
    // The title's sheet: while the pause overlay, which offers it, is on screen.
    static void prepareTitle();
    // The title's prepared texture, while no title shows, once the overlay is left for the run:
    // dropped, so that a run does not carry it.
    static void forgetTitle();

    // The sheets those screens bring (and the textures' file names).
    static constexpr const char* kTitleSheet = "title_gameimage.plist";
    static constexpr const char* kTitleSheetTexture = "title_gameimage.png";
    static constexpr const char* kResultSheet = "ending_gameimage.plist";
    static constexpr const char* kResultSheetTexture = "ending_gameimage.png";
    static constexpr const char* kPauseSheet = "loading/main_gameimage_loading.plist";
};
