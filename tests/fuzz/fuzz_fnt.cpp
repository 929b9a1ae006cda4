// The AngelCode .fnt reader and the bitmap-label layout that uses its metrics.
// The input is the font file; the pages of the shipped fonts and of the test
// font lie beside it, so the seeds' page lines resolve.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "assets/BMFont.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "scene/Label.h"

using namespace ke;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    for (const char* page : {"/fonts/main_font_score-export.png", "/fonts/ending_font_score-export.png",
                             "/fonts/ending_font_best-export.png"})
        fuzz::placeBeside(std::string(KE_RESOURCE_DIR) + page);
    fuzz::placeBeside(std::string(KE_SOURCE_DIR) + "/tests/data/fonts/golden_digits.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("input.fnt", data, size);
    BMFont::purgeCache();
    // Digits and the unit as the game shows them, a line break, a space to
    // break at, kerning pairs and a character beyond Latin-1.
    Label* label = Label::createWithBMFont(path, "2013m\nAV To 0.5\xE3\x80\x9C", TextHAlignment::LEFT, 0);
    if (label) {
        Renderer* renderer = Director::getInstance()->getRenderer();
        label->draw(renderer, AffineTransform::IDENTITY);
        label->setMaxLineWidth(24);
        label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::CENTER);
        label->setDimensions(60, 40);
        label->setString("12345678901234567890 m m m");
        label->draw(renderer, AffineTransform::IDENTITY);
        renderer->flush();
    }
    BMFont::purgeCache();
    fuzz::endOfInput();
    // Every spelling of a page's path is a key of its own in the cache: across millions of
    // inputs that is memory no game holds, so each input starts from an empty cache.
    TextureCache::getInstance()->removeAllTextures();
    return 0;
}
