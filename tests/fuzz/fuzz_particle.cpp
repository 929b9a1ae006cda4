// The particle property list and the emitter driven by it: two seconds of
// frames and a draw, as a particle shows on the result screen.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "scene/ParticleSystem.h"

using namespace ke;

namespace {
std::string g_textureDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    // Textures named by the seeds: the shipped one and the tests' spark.
    fuzz::placeBeside(std::string(KE_SOURCE_DIR) + "/tests/data/particles/spark.png");
    g_textureDir = fuzz::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParticleSystemQuad* ps = ParticleSystemQuad::createWithString(text, g_textureDir);
    if (ps) {
        Renderer* renderer = Director::getInstance()->getRenderer();
        for (int frame = 0; frame < 120; ++frame) {
            ps->update(1.0f / 60);
            if (frame % 30 == 0) {
                ps->draw(renderer, AffineTransform::IDENTITY);
                renderer->flush();
            }
        }
        ps->stopSystem();
        ps->update(1.0f / 60);
        ps->resetSystem();
        ps->update(0.5f);
        ps->draw(renderer, AffineTransform::IDENTITY);
        renderer->flush();
    }
    fuzz::endOfInput();
    // Every spelling of a page's path is a key of its own in the cache: across millions of
    // inputs that is memory no game holds, so each input starts from an empty cache.
    TextureCache::getInstance()->removeAllTextures();
    return 0;
}
