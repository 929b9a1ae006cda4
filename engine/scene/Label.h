#pragma once
// Text nodes. A bitmap-font label draws one quad per glyph from the font's
// page textures (so it batches with anything else on the same texture); a
// TrueType label rasterises its whole text into one texture at the content
// scale and re-renders whenever its text, font or box changes.
//
// The content size is the drawn size in points: without dimensions, the
// width of the widest line by width and lines x line height by height; with
// dimensions, the box (a zero side = fit the text). Lines are aligned left,
// centre or right inside that width, and the block top, centre or bottom
// inside that height.
#include <string>
#include <vector>

#include "scene/Node.h"

namespace ke {

class BMFont;
class TTFont;
class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;  // points
    TTFConfig() = default;
    TTFConfig(const std::string& path, float size) : fontFilePath(path), fontSize(size) {}
};

class Label : public Node {
public:
    // nullptr (and one log line) when the font cannot be loaded.
    // maxLineWidth in points wraps at spaces (0 = no wrap); imageOffset (points)
    // shifts every glyph's rectangle in its page.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;

    // Bitmap-font labels: allocates nothing when the new text has no more
    // glyphs and lines than the label has held before (capacity is kept).
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h);
    void setVerticalAlignment(TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    // Box in points; zero sides fit the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setMaxLineWidth(float points);
    float getMaxLineWidth() const { return _maxLineWidth; }

    // Default config for a bitmap-font label.
    const TTFConfig& getTTFConfig() const { return _ttfConfig; }
    // Switches the label to the TrueType font and re-renders; false (label
    // unchanged) when the font cannot be loaded or the size is not positive.
    bool setTTFConfig(const TTFConfig& config);
    // Multiplies the node colour and opacity (white = the font's own colours).
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    bool isBMFont() const { return _bmFont != nullptr; }
    BMFont* getBMFont() const { return _bmFont; }
    // Line height in points.
    float getLineHeight() const;
    int getStringNumLines() const { return int(_lines.size()); }
    // Glyph quads currently laid out (bitmap fonts), and how many fit without
    // allocating.
    size_t getGlyphCount() const { return _glyphs.size(); }
    size_t getGlyphCapacity() const { return _glyphs.capacity(); }
    // The rendered texture of a TrueType label (nullptr when the text is empty
    // or every glyph is missing).
    Texture2D* getTTFTexture() const { return _ttfTexture; }

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    Label();
    bool initWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment h,
                        float maxLineWidth, const Vec2& imageOffset);
    bool initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                     TextHAlignment h, TextVAlignment v, float maxLineWidth);
    void updateContent();
    void layoutBMFont();
    void renderTTF();
    // Splits _codepoints into _lines, wrapping at maxWidth (pixels, 0 = never)
    // with `advance` measuring a run in pixels.
    template <class Measure>
    void breakLines(float maxWidthPx, Measure advance);

    struct Glyph {
        float x0, y0, x1, y1;  // points, label space
        float u0, v0, u1, v1;  // top-left and bottom-right texture coordinates
        Texture2D* texture;    // owned by the font
    };
    struct Line {
        size_t begin, end;  // [begin, end) of _codepoints
        float width;        // pixels
    };
    // Appends the line's glyphs to _glyphs; pen and lineTop in font pixels.
    void placeBMFontLine(const Line& line, float pen, float lineTop, float scale);
    // Draws every line's coverage into a boxW x boxH canvas.
    void rasterizeTTFLines(uint8_t* coverage, int boxW, int boxH, float pixelSize, float lineHeight);

    std::string _text;
    std::vector<uint32_t> _codepoints;
    std::vector<Line> _lines;
    std::vector<Glyph> _glyphs;

    BMFont* _bmFont = nullptr;  // retained
    TTFont* _ttFont = nullptr;  // retained
    TTFConfig _ttfConfig;
    Texture2D* _ttfTexture = nullptr;  // retained

    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    Size _dimensions;
    float _maxLineWidth = 0;  // points
    Vec2 _imageOffset;        // points
    Color4B _textColor = Color4B::WHITE;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
};

// Decodes UTF-8 into codepoints, appending to `out` (cleared first). Malformed
// bytes are dropped. Allocates only when `out` must grow.
void decodeUTF8(const std::string& text, std::vector<uint32_t>& out);

}  // namespace ke
