// The object catalogue "Object.xml": read through the search paths as the
// game reads it, into a catalogue of its own for every input (the shared one
// only grows), with the shipped sheets loaded so frame names resolve.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Sprites/ObjectManager.h"
#include "actions/ActionInterval.h"
#include "actions/Animation.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "scene/Sprite.h"

using namespace ke;

namespace {

class FreshCatalogue : public ObjectManager {};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    for (const char* sheet : {"main_gameimage.plist", "main_gameimage1.plist"})
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    FileUtils::getInstance()->addSearchPath(fuzz::scratchDir(), true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeInput("Object.xml", data, size);
    {
        FreshCatalogue catalogue;
        if (catalogue.loadObject("player1")) {
            for (const char* object : {"player1", "player3", "player%d", "kit"}) {
                catalogue.spriteFrameNameForObject(object);
                for (const char* animation : {"run", "jump"}) {
                    Animation* a = catalogue.animationByName(animation, object);
                    if (!a) continue;
                    // A few frames of it played on a sprite, as a rider plays it.
                    Sprite* sprite = Sprite::create();
                    Animate* animate = Animate::create(a);
                    if (!sprite || !animate) continue;
                    animate->startWithTarget(sprite);
                    for (int frame = 0; frame < 8 && !animate->isDone(); ++frame) animate->step(1.0f / 30);
                    animate->stop();
                }
            }
        }
    }
    fuzz::endOfInput();
    return 0;
}
