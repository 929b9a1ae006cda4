#pragma once
// A parsed AngelCode bitmap font (the text .fnt format). All metrics are in
// the font's own pixels, as the file gives them; labels divide by the content
// scale to get points. Fonts are cached by full path and keep their page
// textures alive for as long as they live.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"

namespace ke {

class Texture2D;

struct BMFontChar {
    uint32_t id = 0;
    // Rectangle of the glyph in its page, pixels from the page's top-left.
    int x = 0, y = 0, width = 0, height = 0;
    // Offset of the rectangle from the pen position (y down from the line top).
    int xoffset = 0, yoffset = 0;
    int xadvance = 0;
    int page = 0;
};

class BMFont : public Ref {
public:
    // Parses the file found on the search paths, loading its pages through
    // the texture cache; the same path answers the cached font while the
    // texture cache still holds its pages (else the file is read again).
    // nullptr (and one log line) if the file cannot be read or parsed, or a
    // page is missing.
    static BMFont* getOrLoad(const std::string& fntFile);
    // For a font a later screen shows: its pages start decoding on workers
    // (TextureCache::prefetchImage), so that getOrLoad finds them in the
    // cache. The font itself is parsed here and not kept. false when the file
    // cannot be read or parsed or a page cannot be started (getOrLoad says why).
    static bool prefetchPages(const std::string& fntFile);
    // Parses text without touching the cache. Pages are looked up relative to
    // fntPath's directory; loadPages=false skips them (parser tests).
    static BMFont* createWithString(const std::string& text, const std::string& fntPath,
                                    bool loadPages = true);
    // Drops every cached font (tests; a texture-cache purge).
    static void purgeCache();

    ~BMFont() override;

    const std::string& getFace() const { return _face; }
    int getSize() const { return _size; }
    int getLineHeight() const { return _lineHeight; }
    int getBase() const { return _base; }
    int getScaleW() const { return _scaleW; }
    int getScaleH() const { return _scaleH; }
    const std::string& getPath() const { return _path; }

    // nullptr when the font has no such glyph.
    const BMFontChar* getChar(uint32_t codepoint) const;
    size_t getCharCount() const { return _chars.size(); }
    // Extra advance between two glyphs, pixels (0 when the pair is not listed).
    int getKerning(uint32_t first, uint32_t second) const;
    size_t getKerningCount() const { return _kernings.size(); }

    size_t getPageCount() const { return _pageFiles.size(); }
    const std::string& getPageFile(size_t page) const { return _pageFiles[page]; }
    // nullptr when the page was not loaded.
    Texture2D* getPageTexture(int page) const;

private:
    BMFont() = default;
    // Reads the file line by line, each by its tag; false (and one log line) when a number is out
    // of range or a line or the whole is incomplete. Lines of other tags are skipped.
    bool parse(const std::string& text);
    class FieldReader;
    bool readInfo(FieldReader& line);
    bool readCommon(FieldReader& line);
    bool readPage(FieldReader& line);
    // A char line without an id is counted and left out.
    bool readChar(FieldReader& line, size_t& charsWithoutId);
    bool readKerning(FieldReader& line);
    // The count of a "chars" or "kernings" line, left as it is without one.
    bool readCount(FieldReader& line, long& count);
    // The common line height is there, there are glyphs and every char's page is named.
    bool checkComplete(bool sawCommon) const;
    bool loadPages();
    bool pagesStillCached() const;

    std::string _path, _face;
    int _size = 0, _lineHeight = 0, _base = 0, _scaleW = 0, _scaleH = 0;
    std::vector<BMFontChar> _chars;
    // Index into _chars for codepoints below 256 (-1 = none); the rest by map.
    int _asciiIndex[256];
    std::unordered_map<uint32_t, int> _otherIndex;
    std::unordered_map<uint64_t, int> _kernings;
    std::vector<std::string> _pageFiles;
    std::vector<Texture2D*> _pages;  // retained
};

}  // namespace ke
