#include "Scenes/ScenePreparation.h"

#include <functional>
#include <utility>
#include <vector>

#include "Utils/Fonts.h"
#include "assets/BMFont.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TTFont.h"
#include "assets/TextureCache.h"
#include "core/Director.h"
#include "core/Scheduler.h"

void ScenePreparation::prepareGame() {
    ke::BMFont::prefetchPages(kFontMainScoreExport);
}

namespace {

// Runs the steps one every other frame, from the next frame on: reading and parsing each file
// costs the game thread a little, spread so that no frame takes it all.
void oneAFrame(std::vector<std::function<void()>> steps, size_t next = 0) {
    if (next >= steps.size()) return;
    // Queued from a function that runs from the queue, a function waits for the next frame.
    ke::Director::getInstance()->getScheduler()->runOnGameThread([steps = std::move(steps), next]() mutable {
        ke::Director::getInstance()->getScheduler()->runOnGameThread(
            [steps = std::move(steps), next]() mutable {
                steps[next]();
                oneAFrame(std::move(steps), next + 1);
            });
    });
}

}  // namespace

void ScenePreparation::prepareResult() {
    ke::SpriteFrameCache::getInstance()->prefetchTextureInBackground(kResultSheet);
    oneAFrame({[] { ke::BMFont::prefetchPages(kFontEndingScoreExport); },
               [] { ke::BMFont::prefetchPages(kFontEndingBestExport); },
               // The captions' face, read and opened once for the process.
               [] { ke::TTFont::getOrLoad(kFontBasic); },
               // The result offers the title.
               &ScenePreparation::prepareTitle});
}

void ScenePreparation::preparePause() {
    ke::SpriteFrameCache::getInstance()->prefetchTextureInBackground(kPauseSheet);
}

void ScenePreparation::prepareTitle() {
    ke::SpriteFrameCache::getInstance()->prefetchTextureInBackground(kTitleSheet);
}

void ScenePreparation::forgetTitle() {
    // A title on stage or on its way holds the sheet: its texture stays.
    if (ke::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(kTitleSheet)) return;
    ke::TextureCache::getInstance()->removeTextureForKey(kTitleSheetTexture);
}
