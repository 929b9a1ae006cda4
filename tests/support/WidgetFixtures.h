#pragma once
// Small fixtures for the text and widget tests: a renderer that keeps what it
// is given, solid textures and sprite frames made in memory, and a tiny
// bitmap font written into the test's directory.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/BMFont.h"
#include "assets/Image.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TTFont.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "support/TestSupport.h"

namespace ke::test {

// Keeps every batch it is asked to draw.
class CaptureRenderer : public Renderer {
public:
    struct Batch {
        Texture2D* texture;
        BlendFunc blend;
        std::vector<Quad> quads;
    };
    std::vector<Batch> batches;
    std::vector<Quad> allQuads() const {
        std::vector<Quad> out;
        for (const Batch& b : batches) out.insert(out.end(), b.quads.begin(), b.quads.end());
        return out;
    }

protected:
    void drawBatch(Texture2D* texture, GLProgram*, const BlendFunc& blend, const Quad* quads,
                   size_t count) override {
        batches.push_back({texture, blend, std::vector<Quad>(quads, quads + count)});
    }
};

// Draws one node (and its subtree) and returns what reached the renderer.
inline std::vector<CaptureRenderer::Batch> capture(Node* node) {
    CaptureRenderer r;
    r.beginFrame(Color4F(0, 0, 0, 1));
    node->visit(&r, AffineTransform::IDENTITY);
    r.endFrame();
    return r.batches;
}

// A w x h pixel texture of one colour, autoreleased.
inline Texture2D* solidTexture(int w, int h, Color4B c = Color4B::WHITE) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    auto* t = new Texture2D();
    t->initWithRGBA(px.data(), w, h);
    t->autorelease();
    return t;
}

// Puts a frame of the whole texture (or rectPx of it) into the cache under name.
inline SpriteFrame* addFrame(const std::string& name, Texture2D* tex, Rect rectPx = Rect::ZERO) {
    if (rectPx.size.width <= 0) rectPx = Rect(0, 0, float(tex->getPixelsWide()), float(tex->getPixelsHigh()));
    SpriteFrame* f = SpriteFrame::createWithTexture(tex, rectPx);
    SpriteFrameCache::getInstance()->addSpriteFrame(f, name);
    return f;
}

// A bitmap font of 64 x 32 pixels, line height 20, base 16:
//   'A' 8x10 at (0,0), offset (1,2), advance 10;  'B' 6x12 at (8,0), advance 8;
//   ' ' advance 6; digits '0'-'9' and 'm' 6x10 at (14 + 6i, 0), offset (0,4), advance 7;
//   kerning A,B -2; U+00E9 as a copy of 'A'. Every glyph pixel is opaque white.
// Returns the full path of the .fnt.
inline std::string writeTinyFont(const std::string& dir, const std::string& name = "tiny") {
    std::string fnt =
        "info face=\"Tiny Test\" size=16 bold=0\n"
        "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=1 packed=0\n"
        "page id=0 file=\"" +
        name +
        ".png\"\n"
        "chars count=15\n"
        "char id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15\n"
        "char id=66 x=8 y=0 width=6 height=12 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15\n"
        "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
        "char id=233 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15\n";
    const char* glyphs = "0123456789m";
    for (int i = 0; glyphs[i]; ++i) {
        fnt += "char id=" + std::to_string(int(glyphs[i])) + " x=" + std::to_string(14 + 6 * i) +
               " y=0 width=6 height=10 xoffset=0 yoffset=4 xadvance=7 page=0 chnl=15\n";
    }
    fnt += "kernings count=1\nkerning first=65 second=66 amount=-2\n";
    FILE* f = std::fopen((dir + name + ".fnt").c_str(), "wb");
    std::fwrite(fnt.data(), 1, fnt.size(), f);
    std::fclose(f);

    std::vector<uint8_t> px(64 * 32 * 4, 0);
    auto fill = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                for (int k = 0; k < 4; ++k) px[(size_t(y) * 64 + size_t(x)) * 4 + size_t(k)] = 255;
    };
    fill(0, 0, 8, 10);
    fill(8, 0, 6, 12);
    for (int i = 0; i < 11; ++i) fill(14 + 6 * i + 1, 0, 4, 10);  // a 1-pixel gap each side
    Image img;
    img.initWithRawData(px.data(), 64, 32);
    img.saveToFile(dir + name + ".png");
    return dir + name + ".fnt";
}

// EngineTest for labels and widgets (the process reset empties the font
// caches, so no test sees another's fonts).
class WidgetTest : public EngineTest {};

}  // namespace ke::test
