#include "Utils/GameViewHelper.h"

#include <algorithm>

#include "base/Log.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "scene/Label.h"
#include "scene/Node.h"

namespace {

// (0, 0) means "not computed yet"; a computed value never goes back to it
// because every size involved is positive once the view exists.
ke::Vec2 s_nativeScreenScale;
ke::Vec2 s_bgScaleRate;

ke::Size frameSize() {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    return view ? view->getFrameSize() : ke::Size::ZERO;
}

ke::Size visibleSize() {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    return view ? view->getVisibleSize() : ke::Size::ZERO;
}

}  // namespace

ke::Vec2 GameViewHelper::getNativeScreenScale() {
    if (!s_nativeScreenScale.isZero()) return s_nativeScreenScale;
    const ke::Size frame = frameSize();
    ke::log("native framesize = %f %f", frame.width, frame.height);
    const ke::Size visible = visibleSize();
    ke::log("visible size = %f %f", visible.width, visible.height);
    if (frame.width <= 0 || frame.height <= 0) return ke::Vec2::ZERO;
    s_nativeScreenScale = ke::Vec2(visible.width / frame.width, visible.height / frame.height);
    return s_nativeScreenScale;
}

ke::Vec2 GameViewHelper::getBGScaleRate() {
    if (!s_bgScaleRate.isZero()) return s_bgScaleRate;
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    const bool upright = win.width < win.height;
    const float baseWidth = upright ? 320.0f : 480.0f;
    const float baseHeight = upright ? 480.0f : 320.0f;
    s_bgScaleRate = ke::Vec2(win.width / baseWidth, win.height / baseHeight);
    return s_bgScaleRate;
}

float GameViewHelper::getAdHeight() {
    return 50.0f;
}

bool GameViewHelper::isOrientationPortrait() {
    // Strict and without a tolerance: the view rounds the visible height once
    // from the frame's whole pixels, so a square frame gives equal sides and
    // any taller frame a strictly greater height.
    const ke::Size visible = visibleSize();
    return visible.width < visible.height;
}

void GameViewHelper::changeLabelTTFFontSize(ke::Label* label, float size) {
    if (!label) return;
    ke::TTFConfig config = label->getTTFConfig();
    config.fontSize = static_cast<float>(static_cast<int>(size));
    label->setTTFConfig(config);
}

bool GameViewHelper::isAspectRatioWidePortrait() {
    const ke::Size frame = frameSize();
    if (frame.width <= 0 || frame.height <= 0) return false;
    const float ratio = frame.width < frame.height ? frame.width / frame.height : frame.height / frame.width;
    // The single-precision value of 2/3: exactly 2:3 is not squat.
    return ratio > 0.6666667f;
}

bool GameViewHelper::isIphone4s() {
    const ke::Size frame = frameSize();
    if (frame.width <= 0) return false;
    return frame.height / frame.width == 1.5f;
}

ke::Vec2 GameViewHelper::scaleRatio() {
    const ke::Size win = ke::Director::getInstance()->getWinSize();
    float x = win.width / 320.0f;
    float y = win.height / 568.0f;
    if (x > 1) x = 1 / x;
    if (y > 1) y = 1 / y;
    return ke::Vec2(x, y);
}

void GameViewHelper::resetCachesForTests() {
    s_nativeScreenScale = ke::Vec2::ZERO;
    s_bgScaleRate = ke::Vec2::ZERO;
}

namespace {
const ke::ProcessResetHook kReset(ke::ResetStage::Game, &GameViewHelper::resetCachesForTests);
}  // namespace

float GameViewHelper::safeAreaShiftY(const ke::Rect& box) {
    const ke::Director* director = ke::Director::getInstance();
    const ke::EdgeInsets bands = director->getSafeAreaInsetsInPoints();
    const ke::Rect safe = director->getSafeVisibleRect();
    if (bands.top > 0 && box.getMaxY() > safe.getMaxY())
        return -std::min(bands.top, box.getMaxY() - safe.getMaxY());
    if (bands.bottom > 0 && box.getMinY() < safe.getMinY())
        return std::min(bands.bottom, safe.getMinY() - box.getMinY());
    return 0;
}

void GameViewHelper::keepChildrenInSafeArea(ke::Node* node) {
    if (!node || node->getChildren().empty()) return;
    float minY = 0, maxY = 0;
    bool first = true;
    for (const ke::Node* child : node->getChildren()) {
        const ke::Rect box = child->getBoundingBox();
        const float low = node->convertToWorldSpace(ke::Vec2(box.getMinX(), box.getMinY())).y;
        const float high = node->convertToWorldSpace(ke::Vec2(box.getMaxX(), box.getMaxY())).y;
        minY = first ? low : std::min(minY, low);
        maxY = first ? high : std::max(maxY, high);
        first = false;
    }
    const float shift = safeAreaShiftY(ke::Rect(0, minY, 0, maxY - minY));
    if (shift != 0) node->setPositionY(node->getPositionY() + shift);
}
