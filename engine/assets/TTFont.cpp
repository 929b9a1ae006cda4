#include "assets/TTFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/ProcessReset.h"

namespace ke {

// Each font has its own FreeType library: a face may only be used by one
// thread at a time, and a library per font keeps fonts from sharing state.
struct TTFont::Info {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Info() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {
constexpr const char* kTag = "TTFont";

std::unordered_map<std::string, RefPtr<TTFont>>& fontCache() {
    static std::unordered_map<std::string, RefPtr<TTFont>> cache;
    return cache;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The first four bytes of a TrueType or OpenType file, or of a collection.
// Other formats FreeType reads (Type 1, WOFF, bitmap fonts) are no TrueType
// label's business.
bool isSfnt(const std::vector<uint8_t>& data) {
    if (data.size() < 12) return false;
    const uint32_t tag = be32(data.data());
    return tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4F54544Fu /* OTTO */ ||
           tag == 0x74746366u /* ttcf */;
}

// A cut file keeps its table directory but loses tables at the end: FreeType
// opens it and then silently has no outline for some glyphs. Every table of
// the first font must lie inside the file. Empty when they all do, else why.
std::string tableDirectoryProblem(const std::vector<uint8_t>& data) {
    const uint64_t size = data.size();
    uint64_t offset = 0;
    if (be32(data.data()) == 0x74746366u) {  // collection: the first font's offset
        if (size < 16) return "the collection header is cut";
        offset = be32(data.data() + 12);
        if (offset + 12 > size) return "the collection points past the end of the file";
    }
    const uint8_t* dir = data.data() + offset;
    const uint64_t tables = uint64_t(dir[4]) << 8 | dir[5];
    if (offset + 12 + tables * 16 > size) return "the table directory is cut";
    for (uint64_t i = 0; i < tables; ++i) {
        const uint8_t* record = dir + 12 + i * 16;
        const uint64_t end = uint64_t(be32(record + 8)) + be32(record + 12);
        if (end > size) {
            return "table '" + std::string(reinterpret_cast<const char*>(record), 4) + "' ends at byte " +
                   std::to_string(end) + " of a file of " + std::to_string(size);
        }
    }
    return std::string();
}

// Font units to 26.6 pixels for an em of `pixelSize` pixels, as a 16.16
// factor; 0 when the size has none (not positive, not finite, too large).
FT_Fixed outlineFactor(float pixelSize, FT_UShort unitsPerEm) {
    const double factor = double(pixelSize) * 64.0 / double(unitsPerEm) * 65536.0;
    if (!(factor > 0) || factor > double(INT32_MAX)) return 0;
    return FT_Fixed(std::lround(factor));
}

struct Canvas {
    uint8_t* coverage;
    int width, height;
};

// FreeType's rows count up from the canvas's bottom edge.
void drawSpans(int y, int count, const FT_Span* spans, void* user) {
    const Canvas& canvas = *static_cast<const Canvas*>(user);
    const int row = canvas.height - 1 - y;
    if (row < 0 || row >= canvas.height) return;
    uint8_t* line = canvas.coverage + size_t(row) * size_t(canvas.width);
    for (int i = 0; i < count; ++i) {
        const int begin = std::max(0, int(spans[i].x));
        const int end = std::min(canvas.width, int(spans[i].x) + int(spans[i].len));
        for (int x = begin; x < end; ++x) line[x] = std::max(line[x], spans[i].coverage);
    }
}

}  // namespace

TTFont::TTFont() = default;
TTFont::~TTFont() = default;

TTFont* TTFont::getOrLoad(const std::string& fontFile) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(fontFile);
    auto& cache = fontCache();
    auto it = cache.find(full);
    if (it != cache.end()) return it->second.get();

    std::vector<uint8_t> data;
    if (!fu->getDataFromFile(full, data) || data.empty()) {
        logTagged(LogPriority::Error, kTag, "cannot read '%s'", fontFile.c_str());
        return nullptr;
    }
    TTFont* font = createWithData(std::move(data), full);
    if (!font) return nullptr;
    cache[full] = font;
    return font;
}

TTFont* TTFont::createWithData(std::vector<uint8_t> data, const std::string& name) {
    TTFont* font = new (std::nothrow) TTFont();
    if (!font || !font->init(std::move(data), name)) {
        delete font;
        return nullptr;
    }
    font->autorelease();
    return font;
}

void TTFont::purgeCache() {
    fontCache().clear();
}

namespace {
const ProcessResetHook kReset(ResetStage::Caches, &TTFont::purgeCache);
}  // namespace

bool TTFont::init(std::vector<uint8_t> data, const std::string& name) {
    _path = name;
    _data = std::move(data);
    if (!isSfnt(_data)) {
        logTagged(LogPriority::Error, kTag, "'%s' is not a TrueType font", name.c_str());
        return false;
    }
    const std::string problem = tableDirectoryProblem(_data);
    if (!problem.empty()) {
        logTagged(LogPriority::Error, kTag, "'%s' is damaged: %s", name.c_str(), problem.c_str());
        return false;
    }
    _info.reset(new (std::nothrow) Info());
    if (!_info || FT_Init_FreeType(&_info->library) != 0) {
        logTagged(LogPriority::Error, kTag, "no font engine for '%s'", name.c_str());
        return false;
    }
    // The bytes stay in _data for the face's lifetime (FreeType reads them in place).
    FT_Error error = FT_New_Memory_Face(_info->library, _data.data(), FT_Long(_data.size()), 0, &_info->face);
    if (error != 0) {
        _info->face = nullptr;
        logTagged(LogPriority::Error, kTag, "'%s' is not a font FreeType can read (error 0x%02x)",
                  name.c_str(), unsigned(error));
        return false;
    }
    const FT_Face face = _info->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        logTagged(LogPriority::Error, kTag, "'%s' has no scalable outlines", name.c_str());
        return false;
    }
    // The horizontal header's metrics (FreeType falls back to OS/2 when they are zero).
    _ascent = face->ascender;
    _descent = face->descender;
    _lineGap = face->height - (face->ascender - face->descender);
    return true;
}

float TTFont::scaleForSize(float pixelSize) const {
    return pixelSize / float(_info->face->units_per_EM);
}

float TTFont::getAscent(float pixelSize) const {
    return float(_ascent) * scaleForSize(pixelSize);
}

float TTFont::getDescent(float pixelSize) const {
    return float(-_descent) * scaleForSize(pixelSize);
}

float TTFont::getLineHeight(float pixelSize) const {
    return float(_ascent - _descent + _lineGap) * scaleForSize(pixelSize);
}

bool TTFont::hasGlyph(uint32_t codepoint) const {
    return FT_Get_Char_Index(_info->face, codepoint) != 0;
}

// Advances and kerning in font units, scaled by the caller, so that measuring
// and drawing agree at every size (no hinting, no rounding per glyph). Both
// are 16-bit quantities in the file; the clamp bounds what a damaged one adds.
int TTFont::advanceUnits(unsigned glyph) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(_info->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return int(std::clamp<FT_Fixed>(advance, -65536, 65536));
}

int TTFont::kerningUnits(unsigned prevGlyph, unsigned glyph) const {
    const FT_Face face = _info->face;
    FT_Vector kern{0, 0};
    if (!prevGlyph || !FT_HAS_KERNING(face) ||
        FT_Get_Kerning(face, prevGlyph, glyph, FT_KERNING_UNSCALED, &kern) != 0)
        return 0;
    return int(std::clamp<FT_Pos>(kern.x, -65536, 65536));
}

float TTFont::measure(const uint32_t* codepoints, size_t count, float pixelSize) const {
    const float scale = scaleForSize(pixelSize);
    float width = 0;
    unsigned prev = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned glyph = FT_Get_Char_Index(_info->face, codepoints[i]);
        if (glyph == 0) continue;
        width += float(kerningUnits(prev, glyph)) * scale;
        width += float(advanceUnits(glyph)) * scale;
        prev = glyph;
    }
    return width;
}

void TTFont::renderLine(const uint32_t* codepoints, size_t count, float pixelSize, float penX,
                        float baselineY, uint8_t* coverage, int width, int height) const {
    const FT_Face face = _info->face;
    const FT_Fixed factor = outlineFactor(pixelSize, face->units_per_EM);
    if (factor == 0 || !coverage || width <= 0 || height <= 0 || !std::isfinite(penX) ||
        !std::isfinite(baselineY))
        return;
    const float scale = scaleForSize(pixelSize);
    const FT_Matrix matrix{factor, 0, 0, factor};
    Canvas canvas{coverage, width, height};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = drawSpans;
    params.user = &canvas;
    params.clip_box = {0, 0, width, height};
    // The pen in 26.6 pixels, y up from the canvas's bottom edge.
    const double originY = (double(height) - double(baselineY)) * 64.0;
    float x = penX;
    unsigned prev = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned glyph = FT_Get_Char_Index(face, codepoints[i]);
        if (glyph == 0) continue;
        x += float(kerningUnits(prev, glyph)) * scale;
        const double originX = double(x) * 64.0;
        // A pen this far off the canvas draws nothing on it; the bound keeps
        // the offsets inside FT_Pos's range (32 bits on some targets).
        const double reach = 64.0 * 65536;
        if (originX > -reach && originX < 64.0 * double(width) + reach && std::fabs(originY) < reach &&
            FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline* outline = &face->glyph->outline;
            FT_Outline_Transform(outline, &matrix);
            FT_Outline_Translate(outline, FT_Pos(std::lround(originX)), FT_Pos(std::lround(originY)));
            params.source = outline;
            FT_Outline_Render(_info->library, outline, &params);
        }
        x += float(advanceUnits(glyph)) * scale;
        prev = glyph;
    }
}

}  // namespace ke
