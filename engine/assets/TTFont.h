#pragma once
// A TrueType or OpenType font file (or the first font of a collection) held
// in memory and rasterised with FreeType, unhinted, at fractional pen
// positions. Sizes here are in pixels; TrueType labels pass their point size
// times the content scale. Fonts are cached by full path. A file that is no
// such font, or whose tables run past its end, loads as nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace ke {

class TTFont : public Ref {
public:
    // The file found on the search paths; the same path answers the cached
    // font. nullptr (and one log line) if it cannot be read, is empty, is no
    // font or is damaged.
    static TTFont* getOrLoad(const std::string& fontFile);
    // From bytes in memory (collection index 0); not cached.
    static TTFont* createWithData(std::vector<uint8_t> data, const std::string& name);
    static void purgeCache();

    ~TTFont() override;

    const std::string& getPath() const { return _path; }
    // Scale from font units to pixels for an em of `pixelSize` pixels.
    float scaleForSize(float pixelSize) const;
    // Line metrics in pixels for the size: ascent above the baseline (positive),
    // descent below it (positive), and the distance between baselines.
    float getAscent(float pixelSize) const;
    float getDescent(float pixelSize) const;
    float getLineHeight(float pixelSize) const;

    bool hasGlyph(uint32_t codepoint) const;
    // Width of codepoints[begin, end) in pixels: advances plus kerning; glyphs
    // the font lacks take no room.
    float measure(const uint32_t* codepoints, size_t count, float pixelSize) const;

    // Renders one line with its pen starting at (penX, baselineY) pixels from
    // the bitmap's top-left, y down, into an 8-bit coverage bitmap of
    // width x height (overlapping glyphs keep the larger coverage). Nothing is
    // drawn outside the bitmap, and nothing at all for a size of no pixels or
    // beyond what the rasteriser's fixed-point numbers hold.
    void renderLine(const uint32_t* codepoints, size_t count, float pixelSize, float penX, float baselineY,
                    uint8_t* coverage, int width, int height) const;

private:
    TTFont();
    bool init(std::vector<uint8_t> data, const std::string& name);
    int advanceUnits(unsigned glyph) const;
    int kerningUnits(unsigned prevGlyph, unsigned glyph) const;

    std::string _path;
    std::vector<uint8_t> _data;
    struct Info;
    std::unique_ptr<Info> _info;
    int _ascent = 0, _descent = 0, _lineGap = 0;  // font units
};

}  // namespace ke
