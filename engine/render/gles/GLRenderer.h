#pragma once
// The OpenGL ES 2.0 backend of the renderer, the same code on Android and on
// the desktop. One dynamic vertex buffer (kVertexBufferQuads quads, or
// kSmallVertexBufferQuads after a small frame; orphaned when full and at each
// frame) and one static index buffer serve every batch;
// each batch the base class hands over is one glDrawElements. Textures are
// uploaded from their premultiplied RGBA data the first time they are drawn
// (their filtering is fixed then) and deleted with the Texture2D; a texture
// read from a file then frees its CPU copy and is read from the file again
// when a new context needs it (Texture2D says which textures do). The projection is the window in points,
// the viewport the frame in pixels, so a frame twice the window's size in
// each direction shows it at a content scale of 2.
//
// The GL context belongs to the platform, which calls contextCreated() once
// it is current on the game thread and contextWillBeDestroyed() before it
// goes, or once it has been lost (Android drops it on pause): textures,
// programs, render targets and renderers then forget their GL names and are
// made again in the next context. Renderers may come and go while a context
// lives (tests make one per case), and one renderer may serve a context
// after another.
#include <cstdint>
#include <functional>
#include <vector>

#include "render/Capture.h"
#include "render/Renderer.h"

namespace ke {

class GLRenderer : public Renderer, public FrameCaptureSource {
public:
    // 16-bit indices address at most 65536 vertices: 16384 quads per fill.
    static constexpr size_t kVertexBufferQuads = 16384;
    // A frame that drew no more than this orphans a buffer of this size for
    // the next one (96 kB instead of 1.5 MB): the driver hands out fresh
    // storage at every orphaning, and a large one costs it page faults and
    // clearing on every frame.
    static constexpr size_t kSmallVertexBufferQuads = 1024;

    // nullptr (logged) when no context is current or the default programs do
    // not build. Calls contextCreated() if the platform has not.
    static GLRenderer* create();
    ~GLRenderer() override;

    void beginFrame(const Color4F& clearColor) override;
    void endFrame() override;

    bool pushRenderTarget(RenderTarget* target) override;
    void popRenderTarget() override;
    bool supportsRenderTargets() const override { return true; }
    bool producesPixels() const override { return true; }

    void captureNextFrame(std::function<void(const Image& frame)> onFrame) override;

    // Pixel size of the default framebuffer (the window's drawable, which is
    // smaller than the device frame when the window is scaled down). 0 x 0 =
    // the view's frame size.
    void setFramebufferSize(int width, int height);
    // Drawn after the scene, before the frame ends: the debug overlay. It gets
    // the scene's stats so that it does not count itself; those are also what
    // getLastFrameStats() answers.
    void setOverlay(std::function<void(Renderer*, const RendererStats& scene)> overlay);
    // glFinish at the end of every frame, so that timings include the GPU.
    void setFinishEachFrame(bool on) { _finishEachFrame = on; }

    // The default framebuffer as drawn: RGBA, bottom row first. Flushes first.
    bool readFramebuffer(std::vector<uint8_t>& out, int& width, int& height);
    int getFramebufferWidth() const;
    int getFramebufferHeight() const;
    // Vertex buffer refills (orphanings) in the last frame.
    unsigned getLastFrameBufferFills() const { return _lastFills; }

    // ---- context lifetime (platform code) --------------------------------
    // contextCreated() after a loss makes again, at once, everything the
    // engine had in the lost context: the programs that were built, the
    // render targets (with the pixels keepRenderTargetPixels() read, else
    // transparent), the textures (from their files or their kept pixels) and
    // every live renderer's buffers; cached state starts afresh.
    static void contextCreated();
    static void contextWillBeDestroyed();
    static bool isContextAlive();
    // The platform's context was replaced, unannounced, by the one current
    // now (a phone's view makes a new one after dropping the old): the old
    // names are forgotten without a GL call, then everything is made again.
    // false (logged) when no context is current: the old names are forgotten all the same.
    static bool contextReplaced();
    // While the context is current and may not outlive the next moment (the
    // app goes to the background): every render target's pixels read back,
    // so that a new context shows them as they were. A render target's
    // pixels exist nowhere but in the context, and whoever drew them may be
    // long gone (a picture made once and shown for a while), so they are
    // kept rather than drawn again; a context lost without this warning
    // gives its targets back transparent.
    static void keepRenderTargetPixels();

protected:
    void drawBatch(Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Quad* quads,
                   size_t count) override;

private:
    GLRenderer() = default;
    bool init();
    bool makeBuffers();
    void forgetBuffers();
    void applyViewport();
    void bindFramebuffer(uint32_t fbo);
    void useProgram(GLProgram* program);
    void bindTexture(Texture2D* texture);
    void applyBlend(const BlendFunc& blend);
    void orphanVertexBuffer();

    uint32_t _vbo = 0, _ibo = 0;
    size_t _vboCursor = 0;                    // quads written since the last orphaning
    size_t _vboQuads = kVertexBufferQuads;    // size of the current storage
    size_t _frameQuads = kVertexBufferQuads;  // written to the buffer this frame (none yet: a large one)
    unsigned _fills = 0, _lastFills = 0;
    GLProgram* _textureProgram = nullptr;  // retained
    GLProgram* _colorProgram = nullptr;    // retained
    GLProgram* _currentProgram = nullptr;
    uint32_t _boundTexture = 0;
    bool _blendEnabled = false;
    BlendFunc _blend{0, 0};
    bool _stateKnown = false;  // the cached GL state above is valid
    int _fbWidth = 0, _fbHeight = 0;
    bool _finishEachFrame = false;

    struct TargetFrame {
        RenderTarget* target;  // retained while pushed
        Mat4 previousProjection;
    };
    std::vector<TargetFrame> _targets;  // reserved; nesting is shallow
    uint32_t _boundFramebuffer = 0;

    std::vector<std::function<void(const Image&)>> _captures;
    std::function<void(Renderer*, const RendererStats&)> _overlay;
    std::vector<uint8_t> _readback;  // capture scratch, kept between captures
};

}  // namespace ke
