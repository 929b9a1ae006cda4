#pragma once
// What the desktop window's events mean to the game, apart from the window
// itself so that it can be driven with synthetic events.
//   mouse (left button)   touch id 0, in frame pixels (top-left origin)
//   touch screen fingers  touch id = finger slot + 1
//   Space                 press / release at the window's centre, as the
//                         mouse finger (ignored while the mouse is down)
//   P                     background / foreground (the game pauses)
//   focus lost, minimised background until focus and window are back
//   Escape, window close  quit
//   F1, F12               the hooks (statistics overlay, screenshot)
// Going to the background cancels the touches that are down; while in the
// background pointer and Space input is dropped.
#include <cstdint>
#include <functional>

#include "base/Types.h"

union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;
struct SDL_MouseButtonEvent;
struct SDL_MouseMotionEvent;
struct SDL_TouchFingerEvent;

namespace ke {

class GLView;

class DesktopInput {
public:
    struct Hooks {
        std::function<void()> enterBackground;
        std::function<void()> enterForeground;
        std::function<void()> toggleStats;
        std::function<void()> screenshot;
    };
    static constexpr int kMaxFingers = 10;

    // `view` receives the touches (not retained: it outlives the input).
    DesktopInput(GLView* view, Hooks hooks);

    // The window's size in SDL window coordinates; mouse positions are
    // scaled from it to the view's frame pixels.
    void setWindowSize(int width, int height);

    // false once the event asks to quit.
    bool handleEvent(const SDL_Event& event);

    bool isInBackground() const { return _inBackground; }
    // The last touch sent (for the overlay): id, whether it is still down,
    // and where, in points. id is -1 before the first.
    int getLastTouchId() const { return _lastTouchId; }
    bool isLastTouchDown() const { return _lastTouchDown; }
    Vec2 getLastTouchPoints() const;
    bool isQuitRequested() const { return _quit; }

private:
    enum class Phase { Begin, Move, End, Cancel };
    // One per kind of event that handleEvent passes on.
    void onWindowEvent(const SDL_WindowEvent& e);
    void onKeyDown(const SDL_KeyboardEvent& e);
    void onKeyUp(const SDL_KeyboardEvent& e);
    void onMouseButtonDown(const SDL_MouseButtonEvent& e);
    void onMouseMotion(const SDL_MouseMotionEvent& e);
    void onMouseButtonUp(const SDL_MouseButtonEvent& e);
    void onFinger(const SDL_TouchFingerEvent& e);
    void pressSpace();
    void touch(Phase phase, intptr_t id, float frameX, float frameY);
    void windowToFrame(float wx, float wy, float& fx, float& fy) const;
    void updateBackground();
    void cancelAllTouches();
    int fingerSlot(int64_t fingerId, bool allocate);

    GLView* _view;
    Hooks _hooks;
    int _windowW = 0, _windowH = 0;
    bool _mouseDown = false, _spaceDown = false;
    float _lastMouseX = 0, _lastMouseY = 0;  // frame pixels, for a cancel
    int64_t _fingers[kMaxFingers];           // SDL finger id per slot, -1 free
    float _fingerX[kMaxFingers] = {}, _fingerY[kMaxFingers] = {};
    bool _byKey = false, _unfocused = false, _minimised = false;
    bool _inBackground = false;
    bool _quit = false;
    int _lastTouchId = -1;
    bool _lastTouchDown = false;
    float _lastTouchX = 0, _lastTouchY = 0;  // frame pixels
};

}  // namespace ke
