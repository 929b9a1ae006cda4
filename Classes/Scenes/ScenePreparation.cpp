#include "Scenes/ScenePreparation.h"

#include "Utils/Fonts.h"
#include "assets/BMFont.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TTFont.h"
#include "assets/TextureCache.h"

void ScenePreparation::prepareResult() {
    ke::SpriteFrameCache::getInstance()->prefetchTextureInBackground(kResultSheet);
    ke::BMFont::prefetchPages(kFontEndingScoreExport);
    ke::BMFont::prefetchPages(kFontEndingBestExport);
    // The captions' face, read and opened once for the process.
    ke::TTFont::getOrLoad(kFontBasic);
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
