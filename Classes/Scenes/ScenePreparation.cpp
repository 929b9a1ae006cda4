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

// A step answers false to be tried again later (what it needs is not there yet); one tried
// kMaxTries times is left out, and the screen does it itself. At one try every other frame the
// result's steps are over well before its 2 s (120 frames; a paused game holds both): none
// runs once the result screen exists, or after it has gone and unloaded its sheet.
using Step = std::function<bool()>;
constexpr int kMaxTries = 50;

// Runs the steps in turn, one every other frame from the next frame on: reading and parsing a
// file costs the game thread a little, spread so that no frame takes it all.
void oneAFrame(std::vector<Step> steps, size_t next = 0, int tries = 0) {
    if (next >= steps.size()) return;
    // Queued from a function that runs from the queue, a function waits for the next frame.
    ke::Director::getInstance()->getScheduler()->runOnGameThread(
        [steps = std::move(steps), next, tries]() mutable {
            ke::Director::getInstance()->getScheduler()->runOnGameThread(
                [steps = std::move(steps), next, tries]() mutable {
                    if (steps[next]() || tries + 1 >= kMaxTries) {
                        oneAFrame(std::move(steps), next + 1);
                    } else {
                        oneAFrame(std::move(steps), next, tries + 1);
                    }
                });
        });
}

}  // namespace

void ScenePreparation::prepareResult() {
    ke::SpriteFrameCache::getInstance()->prefetchTextureInBackground(kResultSheet);
    oneAFrame({[] {
                   ke::BMFont::prefetchPages(kFontEndingScoreExport);
                   return true;
               },
               [] {
                   ke::BMFont::prefetchPages(kFontEndingBestExport);
                   return true;
               },
               // The captions' face, read and opened once for the process.
               [] {
                   ke::TTFont::getOrLoad(kFontBasic);
                   return true;
               },

               // The sheet's frames once its picture is there (loading them asks for it, and a
               // frame would wait for it): the result screen, which unloads them as it goes,
               // finds them loaded.
               [] {
                   if (ke::TextureCache::getInstance()->isDecodeRunning(kResultSheetTexture)) return false;
                   ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kResultSheet);
                   return true;
               }});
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
