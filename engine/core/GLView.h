#pragma once
// The view: the frame in device pixels and how the design resolution (points)
// maps onto it. The plain GLView is headless (no window, always "ready"); the
// desktop window derives from it. Frame pixels have their origin at the
// top-left, y down (as windows report touches); points have theirs at the
// lower-left, y up.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Ref.h"
#include "base/Types.h"

namespace ke {

enum class ResolutionPolicy {
    // Each axis scaled on its own; the design fills the frame, distorted.
    EXACT_FIT,
    // One scale, the larger: the design covers the frame, edges cut off.
    NO_BORDER,
    // One scale, the smaller: the whole design shows, with bars.
    SHOW_ALL,
    // Design height kept; the design width follows the frame's aspect.
    FIXED_HEIGHT,
    // Design width kept; the design height follows the frame's aspect.
    FIXED_WIDTH,
};

class GLView : public Ref {
public:
    // The frame has no default: the host (or the test) knows its surface.
    static GLView* createWithFrameSize(const std::string& name, const Size& framePixels);
    ~GLView() override;

    const std::string& getViewName() const { return _name; }

    virtual Size getFrameSize() const { return _frameSize; }
    // Re-applies the design resolution with the new frame.
    virtual void setFrameSize(float width, float height);

    // Until this is called the design size is the frame size at scale 1.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // After the policy: with FIXED_WIDTH the height is frameH / scale.
    Size getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    // The part of the design that is on screen, in points.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Pixels per point on each axis.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Where the design lands in the frame, in pixels, origin lower-left (GL viewport).
    const Rect& getViewPortRect() const { return _viewPort; }

    // Frame pixels (top-left origin, y down) to points (lower-left origin, y up).
    Vec2 convertFramePixelsToPoints(float x, float y) const;
    // Points to frame pixels (top-left origin, y down).
    Vec2 convertPointsToFramePixels(const Vec2& points) const;

    virtual bool isOpenGLReady() { return true; }
    virtual void swapBuffers() {}
    // Asks the view to close; the host loop checks isEnded().
    virtual void end() { _ended = true; }
    bool isEnded() const { return _ended; }

    // Touches in frame pixels, origin top-left, y down. Converted to points
    // and dispatched through the director's event dispatcher. A begin for a
    // finger that is down cancels that touch first. During a transition
    // begins and moves are dropped, and ends and cancels go out as cancels.
    void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);

protected:
    GLView() = default;
    bool initWithFrameSize(const std::string& name, const Size& framePixels);
    void updateDesignResolution();

    std::string _name;
    Size _frameSize;            // set by initWithFrameSize
    Size _requestedDesignSize;  // as passed to setDesignResolutionSize
    Size _designSize;
    bool _hasDesignResolution = false;
    ResolutionPolicy _policy = ResolutionPolicy::EXACT_FIT;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewPort;
    bool _ended = false;

private:
    // Finger slots and the reused touch event of handleTouches* (GLViewTouch.cpp);
    // made on the first touch. shared_ptr so that ~GLView needs no complete type.
    struct TouchState;
    TouchState& touchState();
    std::shared_ptr<TouchState> _touchState;
};

}  // namespace ke
