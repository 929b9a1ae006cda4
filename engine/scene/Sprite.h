#pragma once
// A textured quad showing a sprite frame (a rectangle of a texture, possibly
// rotated or trimmed in its sheet). Content size = the frame's original size.
#include <string>

#include "render/Renderer.h"
#include "scene/Node.h"

namespace ke {

class Texture2D;
class SpriteFrame;

class Sprite : public Node {
public:
    static Sprite* create();
    // From an image file found on the search paths; nullptr if it cannot load.
    static Sprite* create(const std::string& filename);
    // nullptr (and one log line) when the frame is not in the cache.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);

    bool init() override;
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithSpriteFrameName(const std::string& frameName);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture2D* texture);
    // rect in points of the texture.
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    ~Sprite() override;

    virtual void setSpriteFrame(SpriteFrame* frame);
    // Does nothing (keeps the current frame) if the name is unknown.
    virtual void setSpriteFrame(const std::string& frameName);
    // The frame shown (retained by the sprite), or nullptr.
    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    bool isFrameDisplayed(SpriteFrame* frame) const;

    // Shows the whole texture (content size = texture size in points).
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    // rect in points; untrimmedSize becomes the content size.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    void setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    void setBlendFunc(const BlendFunc& blend) {
        _blendFunc = blend;
        refreshVertexColor();
    }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    // A sprite without children, most of a scene's nodes, is walked and drawn here in one
    // piece; with children it walks as any node does. Both draw the same quad.
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;
    // Final: the childless walk above draws without calling it.
    void draw(Renderer* renderer, const AffineTransform& transform) final;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

protected:
    Sprite();
    // Retains the texture; the default blends follow its premultiplication.
    void setTextureKeepingRect(Texture2D* texture);
    // Recomputes _quad (local positions, texture coordinates) from the rect,
    // the offset, the content size and the flips.
    void updateQuad();
    // The colour every vertex of _quad carries, premultiplied by the opacity for premultiplied
    // blending: made again when the displayed colour, the displayed opacity or the blend changes,
    // not per frame.
    void refreshVertexColor();
    // The one body of draw() and of the childless walk (defined in Sprite.cpp only).
    // The body of draw() and of the childless walk; the world transform comes as {a, b, c, d}
    // and {tx, ty, -, -}.
    void submitQuad(Renderer* renderer, Float4 abcd, Float4 txy);
    // The quad's corners in the world (top-left, bottom-left; top-right, bottom-right, as x, y
    // pairs), its box {minX, minY, -maxX, -maxY} and its area.
    struct Placed {
        Float4 left, right, box;
        float area;
    };
    inline void place(Float4 abcd, Float4 txy, Placed& placed) const;
    inline void writeQuad(Quad* q, const Placed& placed) const;
    // Out of line, so that the walk's usual case calls nothing.
    void submitPlaced(Renderer* renderer, Float4 left, Float4 right, Float4 box, float area, bool opaque);
    // The childless walk when the transform or the frame's opacity is still to be made.
    void visitFirstMaking(Renderer* renderer, const AffineTransform& parentTransform);

    Texture2D* _texture = nullptr;        // retained
    SpriteFrame* _spriteFrame = nullptr;  // retained
    Rect _rect;                           // points, in the texture
    bool _rectRotated = false;
    Vec2 _offset;  // trimmed frame's offset from the untrimmed centre, points
    bool _flippedX = false, _flippedY = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // The quad as drawn but for its positions, which are in the sprite's own space here: a draw
    // copies it whole and writes the corners' world positions over it.
    Quad _quad{};
    // The same box as the draw reads it: x1, x2, y2, y1 (left, right, top, bottom), and its width
    // and height, x2 - x1 and y2 - y1.
    float _localBox[4] = {0, 0, 0, 0};
    float _localWidth = 0, _localHeight = 0;
    // Nothing to draw: an empty rectangle, or no opacity under a blend that then changes no
    // pixel. Made again with the quad and with the vertex colour.
    bool _drawsNothing = true;
    void refreshDrawsNothing() {
        _drawsNothing = (_displayedOpacity == 0 && isInvisibleAtZeroAlpha(_blendFunc)) ||
                        _rect.size.width <= 0 || _rect.size.height <= 0;
    }
    // Every pixel of the shown rectangle is fully opaque: 1 yes, 0 no, -1 not
    // asked yet. Asked at the first draw after a change of the rectangle, when
    // the texture's pixels are surely there.
    int8_t _opaqueFrame = -1;
    bool isFrameOpaque() { return _opaqueFrame >= 0 ? _opaqueFrame == 1 : askFrameOpaque(); }
    bool askFrameOpaque();
};

}  // namespace ke
