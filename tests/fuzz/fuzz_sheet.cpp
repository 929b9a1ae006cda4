// The sprite-sheet property list: written where the cache reads sheets from,
// loaded with a fixed texture (the texture's own decoding is the image
// harness's), every frame looked up, then unloaded.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"

using namespace ke;

namespace {
std::string g_texture;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    g_texture = std::string(KE_SOURCE_DIR) + "/tests/data/render/quadrant_sheet.png";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("input.plist", data, size);
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    if (cache->addSpriteFramesWithFile(path, g_texture)) {
        for (const std::string& name : cache->getSpriteFrameNames(path)) {
            if (SpriteFrame* frame = cache->getSpriteFrameByName(name)) frame->getRect();
        }
    }
    cache->removeSpriteFramesFromFile(path);
    fuzz::endOfInput();
    return 0;
}
