#pragma once
// The renderer interface fed by the scene graph's visit. Nodes submit quads in
// world coordinates (points); the base class batches consecutive quads that
// share texture, program and blend into one draw call and hands each batch to
// the backend. A quad may also join one of the last few batches of its state
// when its box overlaps nothing queued since: quads that cover no common pixel
// can be drawn in either order, so the picture is the one of the submission
// order. Backends: GLES2 (render/gles) and the null renderer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Float4.h"
#include "base/Types.h"

namespace ke {

class Texture2D;
class GLProgram;
class RenderTarget;

struct V3F_C4B_T2F {
    float x, y, z;
    uint8_t r, g, b, a;  // premultiplied by alpha for premultiplied blending
    float u, v;
};
// Corners: top-left, bottom-left, top-right, bottom-right.
struct Quad {
    V3F_C4B_T2F tl, bl, tr, br;
};

// Texture coordinates: u to the right, v downwards from the first row of the
// texture's data (the top of the image), both 0..1.

// Whether a quad whose vertex alpha is 0 leaves every pixel unchanged under
// this blend (vertex colours premultiplied when src is GL_ONE), so that it
// need not be submitted at all.
inline bool isInvisibleAtZeroAlpha(const BlendFunc& blend) {
    return (blend.src == 1 || blend.src == 0x302) && (blend.dst == 0x303 || blend.dst == 1);
}

// A quad's place on screen as its submitter knows it: the box around its
// corners and its own area (both in points), and whether every pixel it
// draws is fully opaque, so that blending would not change the picture.
struct QuadExtent {
    float minX, minY, maxX, maxY;
    float area;
    bool opaque = false;
};

struct RendererStats {
    unsigned drawCalls = 0;
    unsigned quads = 0;
    // Pixels covered by the quads drawn with and without blending (the sum of
    // each quad's area on screen, so a pixel drawn twice counts twice), and
    // the pixels of the screen. Quads drawn into render targets are not
    // counted. Overdraw = (blended + opaque) / screen.
    double blendedPixels = 0;
    double opaquePixels = 0;
    double screenPixels = 0;
    double overdraw() const { return screenPixels > 0 ? (blendedPixels + opaquePixels) / screenPixels : 0; }
};

class Renderer {
public:
    // A batch never holds more quads than this (16-bit indices suffice);
    // longer runs are split into several draw calls.
    static constexpr size_t kMaxBatchQuads = 4096;
    // Batches held back at most, so a quad can join one of them past later ones.
    static constexpr size_t kPendingBatches = 4;
    // Screen share that is worth a draw call more when it need not blend.
    static constexpr float kOpaqueSplitShare = 0.25f;

    Renderer();
    virtual ~Renderer();

    // Per frame: beginFrame, visit submits, endFrame flushes and presents.
    virtual void beginFrame(const Color4F& clearColor);
    virtual void endFrame();

    // texture may be nullptr (untextured colour quads); program nullptr = default
    // program for the texture/no-texture case.
    void addQuads(Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Quad* quads,
                  size_t count);
    void addQuad(Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Quad& quad) {
        addQuads(texture, program, blend, &quad, 1);
    }
    // Room for one quad, batched as addQuads would batch it; the caller
    // writes all four corners there before the next call into the renderer.
    // Saves building the quad twice for submitters that know its extent.
    // A batch of opaque quads only is drawn without blending; one that begins
    // with opaque quads covering at least kOpaqueSplitShare of the screen
    // draws those first, unblended, in a draw call of their own.
    Quad* reserveQuad(Texture2D* texture, GLProgram* program, const BlendFunc& blend,
                      const QuadExtent& extent) {
        return reserveQuad(texture, program, blend, boxOf(extent), extent.area, extent.opaque);
    }
    // The same, for a submitter that has the quad's box at hand as {minX, minY, -maxX, -maxY}
    // (points), one minimum for the four sides.
    Quad* reserveQuad(Texture2D* texture, GLProgram* program, const BlendFunc& blend, Float4 box, float area,
                      bool opaque) {
        // A quad partly off screen, or of another state, finds its batch (the newest, when it
        // is of the quad's state) the long way.
        if (Quad* q = reserveQuadOnScreen(texture, program, blend, box, area, opaque)) return q;
        return reserveInNewOrEarlierBatch(texture, program, blend, box, area, opaque);
    }
    // reserveQuad's usual case alone, with no call in it: room in the newest batch for a quad of
    // its state whose box lies on screen, or nullptr (then reserveQuad finds its place).
    Quad* reserveQuadOnScreen(Texture2D* texture, GLProgram* program, const BlendFunc& blend, Float4 box,
                              float area, bool opaque) {
        if (Batch* n = _newest) {
            Batch& b = *n;
            if (b.texture == texture && b.program == program && sameBlend(b.blend, blend) &&
                b.count < b.capacity && allOf(box >= load4(_screenLimit))) {
                b.grow(box, area, opaque);
                return &b.storage[b.count++];
            }
        }
        return nullptr;
    }
    // Both factors in one comparison.
    static bool sameBlend(const BlendFunc& a, const BlendFunc& b) {
        uint64_t x, y;
        static_assert(sizeof a == sizeof x, "a blend is two 32-bit factors");
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    static Float4 boxOf(const QuadExtent& e) { return Float4{e.minX, e.minY, -e.maxX, -e.maxY}; }
    // Draws everything queued now, in order (before a target switch, a clear or a
    // read-back).
    void flush();

    // Off-screen targets (render textures). Returns false if unsupported.
    virtual bool pushRenderTarget(RenderTarget* target);
    virtual void popRenderTarget();
    virtual bool supportsRenderTargets() const { return false; }

    // Projection for the current target: points -> clip space.
    void setProjection(const Mat4& projection) {
        flush();
        _projection = projection;
    }
    const Mat4& getProjection() const { return _projection; }

    // Stats of the last finished frame, and of the frame being built.
    const RendererStats& getLastFrameStats() const { return _lastFrame; }
    const RendererStats& getCurrentStats() const { return _current; }

    // Whether this backend produces pixels (false for the null renderer).
    virtual bool producesPixels() const { return false; }

    // The area, in points, of a quad with these corners (two triangles).
    static float quadArea(const Quad& q);

protected:
    // One draw call for `count` quads sharing texture, program and blend.
    virtual void drawBatch(Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Quad* quads,
                           size_t count) = 0;

    // Whether quads count towards the frame's covered pixels (not while a
    // render target is bound).
    void setCoverageCounted(bool on) { _coverageCounted = on; }

    Mat4 _projection;
    RendererStats _current, _lastFrame;

private:
    struct Batch {
        Texture2D* texture = nullptr;
        GLProgram* program = nullptr;
        BlendFunc blend;
        // quads[0, count) are queued; the rest is room, made at creation and
        // grown only past its high-water mark.
        std::vector<Quad> quads;
        size_t count = 0;
        Quad* storage = nullptr;  // quads.data(), quads.size(): kept at hand for the hot path
        size_t capacity = 0;
        // Box of every quad in the batch, points: minX, minY, -maxX, -maxY.
        float box[4] = {0, 0, 0, 0};
        bool allOpaque = true;
        float coveredArea = 0;  // points on screen, summed over the quads
        // The opaque quads the batch began with, and their area on screen, once a see-through
        // one followed them.
        size_t opaqueLead = 0;
        float opaqueLeadArea = 0;
        void grow(Float4 quadBox, float areaOnScreen, bool opaque) {
            store4(box, min4(load4(box), quadBox));
            if (allOpaque && !opaque) {
                opaqueLead = count;
                opaqueLeadArea = coveredArea;
                allOpaque = false;
            }
            coveredArea += areaOnScreen;
        }
    };
    // Points of the quad's area inside the screen: exact for a quad whose box lies inside (or
    // that is its own box), else its area scaled by the share of its box on screen.
    float onScreen(Float4 box, float area) const {
        if (allOf(box >= load4(_screenLimit))) return area;
        return partlyOnScreen(box, area);
    }
    float partlyOnScreen(Float4 box, float area) const;
    // The i-th oldest held batch.
    Batch& pending(size_t i) { return _batches[(_first + i) % kPendingBatches]; }
    Quad* reserveInNewOrEarlierBatch(Texture2D* texture, GLProgram* program, const BlendFunc& blend,
                                     Float4 box, float area, bool opaque);
    void drawOldest();

    Batch* _newest = nullptr;  // the last held batch, or nullptr when none is held
    bool _coverageCounted = true;
    // Screen in points and pixels per square point, from the director at beginFrame.
    float _screenW = 0, _screenH = 0, _pixelsPerArea = 0;
    // {0, 0, -width, -height}: a box compares at least this in every lane when it lies on screen.
    float _screenLimit[4] = {0, 0, 0, 0};

    Batch _batches[kPendingBatches];  // a ring: _pendingCount batches from _first
    size_t _first = 0;
    size_t _pendingCount = 0;
};

// Counts quads and draw calls; draws nothing.
class NullRenderer : public Renderer {
protected:
    void drawBatch(Texture2D*, GLProgram*, const BlendFunc&, const Quad*, size_t) override {}
};

}  // namespace ke
