// libFuzzer harness for TrueType files: the bytes become a TTFont as a
// label's font file does, then a few lines are measured and drawn into a
// canvas the size a label would make for them, at the game's sizes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/TTFont.h"
#include "base/Log.h"
#include "base/Ref.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        ke::RefPtr<ke::TTFont> font(
            ke::TTFont::createWithData(std::vector<uint8_t>(data, data + size), "fuzz.ttf"));
        if (font) {
            // "BEST", digits, a kerning pair, a glyph few fonts have, and kana.
            static const uint32_t text[] = {'B', 'E', 'S', 'T', ' ', '0', '1', '9', 'A', 'V', 0x2603, 0x3042};
            const size_t count = sizeof(text) / sizeof(text[0]);
            for (float px : {28.0f, 36.0f, 5.5f}) {
                const float width = font->measure(text, count, px);
                const float lineHeight = font->getLineHeight(px);
                (void)font->hasGlyph(text[count - 1]);
                // A label's canvas, kept small whatever the font claims.
                const int w =
                    std::isfinite(width) ? int(std::fmin(std::fmax(std::ceil(width), 1.0f), 512.0f)) : 1;
                const int h = std::isfinite(lineHeight)
                                  ? int(std::fmin(std::fmax(std::ceil(lineHeight), 1.0f), 128.0f))
                                  : 1;
                std::vector<uint8_t> coverage(size_t(w) * size_t(h), 0);
                const float ascent = font->getAscent(px);
                font->renderLine(text, count, px, 0, std::isfinite(ascent) ? std::round(ascent) : 0,
                                 coverage.data(), w, h);
            }
        }
    }
    ke::AutoreleasePool::getInstance()->clear();
    return 0;
}
