#pragma once
// An off-screen colour buffer the renderer can draw into: a texture of a size
// in pixels plus the backend's framebuffer. Made only while a backend that
// supports targets is installed (the GL renderer, with its context current).
#include <cstdint>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace ke {

class RenderTarget;
class Texture2D;

class RenderTargetBackend {
public:
    virtual ~RenderTargetBackend() = default;
    // Creates the framebuffer and the texture storage; false (logged) if the
    // driver refuses (size beyond its limit, incomplete framebuffer).
    virtual bool allocate(RenderTarget* target) = 0;
    virtual void release(RenderTarget* target) = 0;
    // Fills the whole target with the colour (straight, 0..1).
    virtual void clear(RenderTarget* target, const Color4F& color) = 0;
    // width * height * 4 bytes of RGBA as drawn (premultiplied alpha), bottom
    // row first. Draws queued for the target must have been flushed.
    virtual bool readPixels(RenderTarget* target, uint8_t* out) = 0;
};

class RenderTarget : public Ref {
public:
    // nullptr when no backend is installed or it cannot allocate the target.
    static RenderTarget* create(int widthPixels, int heightPixels);
    ~RenderTarget() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // The texture the target draws into (retained by the target); rows are
    // bottom-up, so a sprite showing it is flipped vertically.
    Texture2D* getTexture() const { return _texture; }
    // Points -> clip space for drawing into the target: its size in points
    // (pixels over the content scale at creation), origin lower-left.
    const Mat4& getProjection() const { return _projection; }

    // The backend's framebuffer name.
    uint32_t getBackendId() const { return _backendId; }
    void setBackendId(uint32_t id) { _backendId = id; }

    bool clear(const Color4F& color);
    // Straight-alpha RGBA, rows from the top (as images are stored).
    bool readStraightRGBA(std::vector<uint8_t>& out);

    // A context change, for the GL renderer. While the context lives: every
    // target's pixels read back into its texture's CPU copy (one read-back
    // each, not a per-frame cost).
    static void keepAllPixels();
    // With the backend of a new context installed: every target made again,
    // with the pixels kept for it, else transparent as a new one.
    static void remakeAll();

    // Not owned; nullptr when no GL context is current.
    static void setBackend(RenderTargetBackend* backend);
    static RenderTargetBackend* getBackend();

private:
    RenderTarget() = default;

    int _width = 0, _height = 0;
    Texture2D* _texture = nullptr;  // retained
    Mat4 _projection;
    uint32_t _backendId = 0;
    // Which installation of the backend made the handles: after the context
    // is gone (setBackend(nullptr)) they are dropped without GL calls.
    unsigned _generation = 0;
};

}  // namespace ke
