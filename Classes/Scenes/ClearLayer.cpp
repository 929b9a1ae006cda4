#include "Scenes/ClearLayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>

#include "Scenes/ScenePreparation.h"
#include "Scenes/TitleLayer.h"
#include "Services/NativeBridge.h"
#include "Services/PrivateUserDefault.h"
#include "Services/SoundManager.h"
#include "Sprites/MenuItemSpriteFrame.h"
#include "Utils/Fonts.h"
#include "Utils/GameViewHelper.h"
#include "actions/ActionEase.h"
#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TextureCache.h"
#include "base/Value.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "core/Transition.h"
#include "core/VisibleRect.h"
#include "render/RenderTexture.h"
#include "scene/DrawNode.h"
#include "scene/Label.h"
#include "scene/Layer.h"
#include "scene/Menu.h"
#include "scene/ParticleSystem.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

namespace {
const char* const kSheet = ScenePreparation::kResultSheet;
const char* const kSheetTexture = ScenePreparation::kResultSheetTexture;
const char* const kPressSound = "SE_Enter.mp3";
const char* const kPermissionEvent = "PermissionsResultExternalStorage";
const ke::Color3B kPressedGrey(166, 166, 166);
constexpr int kAndroid = 3;
// Result screens alive: the sheet goes with the last.
int liveResultScreens = 0;

void pressSound() {
    SoundManager::getInstance()->playSound(kPressSound, false, 1.0f, 0.0f, 1.0f);
}

// Falls back to Linux when there is no application object, so the layout can be built without one.
int platformCode() {
    auto* app = ke::Application::getInstance();
    return app ? int(app->getTargetPlatform()) : int(ke::Application::Platform::OS_LINUX);
}
}  // namespace

ClearLayer::ClearLayer() {
    ++liveResultScreens;
    ke::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
}

ClearLayer::~ClearLayer() {
    // A result laid out again for a new frame outlives the one it replaces, and keeps the sheet.
    if (--liveResultScreens > 0) return;
    ke::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheet);
    ke::TextureCache::getInstance()->removeTextureForKey(kSheetTexture);
}

ke::Scene* ClearLayer::sceneWithResult(GameMode mode, long long score) {
    ke::Scene* scene = ke::Scene::create();
    if (!scene) return nullptr;
    // If the layer cannot be made the caller still gets a scene, just without content; a null
    // return means the scene itself failed.
    if (ClearLayer* layer = createWithResult(mode, score)) scene->addChild(layer, 1, 1);
    return scene;
}

ke::Scene* ClearLayer::sceneShownAgain(GameMode mode, long long score) {
    ke::Scene* scene = sceneWithResult(mode, score);
    if (auto* layer = scene ? dynamic_cast<ClearLayer*>(scene->getChildByTag(1)) : nullptr)
        layer->shownBefore = true;
    return scene;
}

ClearLayer* ClearLayer::createWithResult(GameMode mode, long long score) {
    auto* layer = new (std::nothrow) ClearLayer();
    if (layer && layer->initWithResult(mode, score)) {
        layer->autorelease();
        return layer;
    }
    // Deleting null does nothing, so this one path serves both a failed allocation and a failed
    // init.
    delete layer;
    return nullptr;
}

// The fields are filled before the layout starts because its steps read them: scorePoint for the
// score row, gameMode for the best row, centerPoint and targetPlatform for the menu.
bool ClearLayer::initWithResult(GameMode mode, long long score) {
    if (!ke::Node::init()) return false;
    gameMode = mode;
    scorePoint = score;
    winSize = ke::Director::getInstance()->getWinSize();
    setContentSize(winSize);
    centerPoint = ke::Vec2(winSize.width * 0.5f, winSize.height * 0.5f);
    targetPlatform = platformCode();
    initPortraitLayout();
    return true;
}

void ClearLayer::initPortraitLayout() {
    // Has to be settled before addButtonMenu, which applies it to each button. The two cases
    // assign and do not multiply, so a device matching both gets 0.9 and not 0.81.
    buttonScale = 1.0f;
    if (GameViewHelper::isAspectRatioWidePortrait()) buttonScale = 0.9f;
    if (GameViewHelper::isIphone4s()) buttonScale = 0.9f;

    addBackground();
    const float buttonsTop = addButtonMenu();
    const ke::Rect panelRect = addResultsPanel(buttonsTop);
    // The value passed is the lower edge of the score box, not its middle: with the panel's middle
    // at 600 and a ratio of 1 the box starts at 592.5.
    setScoreLabel(panelRect.getMidY() - 7.5f * GameViewHelper::scaleRatio().y);
    addBestRow(panelRect);
    addNewRecordMark(panelRect);
}

void ClearLayer::addBackground() {
    auto* back = ke::Sprite::createWithSpriteFrameName("ending_back.png");
    if (!back) return;
    const ke::Vec2 bgScale = GameViewHelper::getBGScaleRate();
    back->setScaleX(bgScale.x);
    back->setScaleY(bgScale.y);
    back->setPosition(centerPoint);
    // The tag doubles as the z-order, here and in the other layout steps, so renumbering the Tag
    // enum also changes what is drawn in front.
    addChild(back, kTagBackground, kTagBackground);
}

// Places the row of buttons and returns the height of its top edge, from which addResultsPanel
// works.
float ClearLayer::addButtonMenu() {
    auto makeButton = [this](const char* frame, void (ClearLayer::*handler)(ke::Ref*)) {
        auto* item =
            MenuItemSpriteFrame::create(frame, frame, [this, handler](ke::Ref* s) { (this->*handler)(s); });
        if (item) {
            item->setSelectedColor(kPressedGrey);
            // Anchored at the bottom centre, so a button grows upwards from the menu's y. The
            // returned top edge relies on this.
            item->setAnchorPoint(ke::Vec2(0.5f, 0));
            item->setScale(buttonScale);
        }
        return item;
    };
    MenuItemSpriteFrame* title = makeButton("ending_btn_title.png", &ClearLayer::titleTouched);
    MenuItemSpriteFrame* retry = makeButton("ending_btn_retry.png", &ClearLayer::retryTouched);
    MenuItemSpriteFrame* share = makeButton("ending_btn_twitter.png", &ClearLayer::twitterTouched);
    // The retry button stands for the whole row. It is measured after scaling, so a picture 100
    // high at scale 0.9 counts as 90; without it the row counts as having no height.
    const ke::Size buttonSize = retry ? retry->getBoundingBox().size : ke::Size::ZERO;
    // createShareButton finds the button again by this tag.
    if (share) share->setTag(kTagShareButton);

    // The later cases override the earlier ones: 330 by default, 297 on Android, and the screen's
    // middle on a wide portrait display whatever the platform.
    ke::Vec2 menuPosition(centerPoint.x, 330);
    if (targetPlatform == kAndroid) menuPosition = ke::Vec2(centerPoint.x, 330 * 0.9f);
    if (GameViewHelper::isAspectRatioWidePortrait()) menuPosition = centerPoint;
    if (auto* menu = ke::Menu::create()) {
        // The casts give the list a single element type. A button whose picture is missing is left
        // out, and the others are spread without a hole.
        for (ke::MenuItem* item : {static_cast<ke::MenuItem*>(title), static_cast<ke::MenuItem*>(retry),
                                   static_cast<ke::MenuItem*>(share)})
            if (item) menu->addChild(item);
        menu->setPosition(menuPosition);
        // Alignment works on the items already in the menu, so it has to follow the loop.
        menu->alignItemsHorizontallyWithPadding(10);
        addChild(menu, kTagMenu, kTagMenu);
    }
    // The buttons stand on the menu's y.
    return menuPosition.y + buttonSize.height;
}

ke::Rect ClearLayer::addResultsPanel(float buttonsTop) {
    auto* panel = ke::Sprite::createWithSpriteFrameName("ending_detailback.png");
    if (!panel) return ke::Rect(centerPoint.x, winSize.height - 90, 0, 0);
    const float panelHeight = panel->getBoundingBox().size.height;
    panel->setPosition(centerPoint.x, winSize.height - 90 - panelHeight / 2);
    // On tall screens the hung panel would cover the buttons: sit it 15 points above them.
    if (panel->getBoundingBox().getMinY() < buttonsTop || GameViewHelper::isAspectRatioWidePortrait()) {
        panel->setPositionY(buttonsTop + 15 + panelHeight / 2);
    }
    // Below a status bar or a cutout; the rows inside it follow its box.
    panel->setPositionY(panel->getPositionY() + GameViewHelper::safeAreaShiftY(panel->getBoundingBox()));
    addChild(panel, kTagPanel, kTagPanel);
    return panel->getBoundingBox();
}

// Finds the height of the best row from a hidden copy of its icon, then lets setBestScoreLabel
// build the visible row there.
void ClearLayer::addBestRow(const ke::Rect& panelRect) {
    const ke::Vec2 guidePoint(panelRect.getMidX(),
                              panelRect.getMinY() + 12.5f * GameViewHelper::scaleRatio().y);
    auto* guide = ke::Sprite::createWithSpriteFrameName("ending_best.png");
    if (!guide) {
        // With no picture to measure, the row takes the guide point itself as its height.
        setBestScoreLabel(guidePoint);
        return;
    }
    // The lower right corner stands on the guide point, so the box's middle lies half a picture
    // above it: a point at 512.5 and a picture 40 high put the row at 532.5.
    guide->setAnchorPoint(ke::Vec2(1, 0));
    guide->setPosition(guidePoint);
    guide->setVisible(false);
    addChild(guide, kTagBestGuide, kTagBestGuide);
    const ke::Rect box = guide->getBoundingBox();
    setBestScoreLabel(ke::Vec2(box.getMaxX(), box.getMidY()));
}

void ClearLayer::addNewRecordMark(const ke::Rect& panelRect) {
    auto* mark = ke::Sprite::createWithSpriteFrameName("ending_newrecord.png");
    if (!mark) return;
    // Anchored at its top right corner, so the offsets below keep the mark inside the panel
    // whatever its size.
    mark->setAnchorPoint(ke::Vec2(1, 1));
    mark->setPosition(panelRect.getMaxX() - 10, panelRect.getMaxY() - 6.5f);
    // Stays hidden until onEnter has compared the score with the best.
    mark->setVisible(false);
    addChild(mark, kTagNewRecord, kTagNewRecord);
}

namespace {
// A missing node counts as size zero, so the sums below simply close up where a label could not be
// made.
ke::Size boxOf(ke::Node* node) {
    return node ? node->getBoundingBox().size : ke::Size::ZERO;
}
}  // namespace

// Builds the score row in the coordinates of its own box: digits from x 0, the unit to their
// right, the caption above. Each part is placed from the measured size of those before it, so the
// order of creation matters.
void ClearLayer::setScoreLabel(float y) {
    // The longest long long takes 20 characters with its sign, plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", scorePoint);
    const char* font = kFontEndingScoreExport;

    scoreLabel = ke::Label::createWithBMFont(font, text, ke::TextHAlignment::LEFT, 0, ke::Vec2::ZERO);
    if (scoreLabel) {
        scoreLabel->setAnchorPoint(ke::Vec2(0, 0.15f));
        scoreLabel->setPosition(0, 0);
        scoreLabel->setVerticalAlignment(ke::TextVAlignment::BOTTOM);
        scoreLabel->setHorizontalAlignment(ke::TextHAlignment::RIGHT);
    }
    const ke::Size digits = boxOf(scoreLabel);

    scorePtLabel = ke::Label::createWithBMFont(font, "m", ke::TextHAlignment::LEFT, 0, ke::Vec2::ZERO);
    if (scorePtLabel) {
        scorePtLabel->setAnchorPoint(ke::Vec2(0, 0.65f));
        scorePtLabel->setPosition(digits.width + 2.5f, digits.height / 2);
        scorePtLabel->setVerticalAlignment(ke::TextVAlignment::BOTTOM);
        scorePtLabel->setHorizontalAlignment(ke::TextHAlignment::LEFT);
    }
    const ke::Size unit = boxOf(scorePtLabel);

    scoreTitleLabel = ke::Label::createWithTTF("今回の結果", kFontBasic, 18);
    if (scoreTitleLabel) {
        scoreTitleLabel->setAnchorPoint(ke::Vec2(0.5f, 0.6f));
        // The caption is hidden but still measured, so it adds to the box's height. The box is
        // placed by its lower left corner, so this moves nothing on screen.
        scoreTitleLabel->setVisible(false);
        scoreTitleLabel->setPosition((digits.width + unit.width) / 2, digits.height);
        scoreTitleLabel->setVerticalAlignment(ke::TextVAlignment::BOTTOM);
        scoreTitleLabel->setHorizontalAlignment(ke::TextHAlignment::CENTER);
    }
    const ke::Size caption = boxOf(scoreTitleLabel);

    auto* box = ke::LayerColor::create(ke::Color4B(0, 0, 0, 0));
    if (!box) return;
    const float width = digits.width + unit.width;
    const float height = std::max(digits.height + caption.height, unit.height);
    box->changeWidthAndHeight(width, height);
    // Half the width is taken off to centre the row: 120 wide around a centre of 320 gives 260 to
    // 380.
    box->setPosition(ke::VisibleRect::center().x - width / 2, y);
    // The label members are plain pointers that hold no reference; being children of the box keeps
    // the labels alive.
    if (scoreTitleLabel) box->addChild(scoreTitleLabel, kTagScoreCaption, kTagScoreCaption);
    if (scoreLabel) box->addChild(scoreLabel, kTagScoreDigits, kTagScoreDigits);
    if (scorePtLabel) box->addChild(scorePtLabel, kTagScoreUnit, kTagScoreUnit);
    addChild(box, kTagScoreBox, kTagScoreBox);
}

// Builds the best row around the screen's middle. Of the point only y is used; x comes from
// centerPoint.
void ClearLayer::setBestScoreLabel(const ke::Vec2& point) {
    // The same query as in onEnter, so the best shown here and the one the record test uses come
    // from one source.
    const long long best = GameScene::getBestPoint(gameMode, 1);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", best);
    char withUnit[40];
    std::snprintf(withUnit, sizeof withUnit, "%s%s", digits, "m");
    const char* font = kFontEndingBestExport;

    bestSprite = ke::Sprite::createWithSpriteFrameName("ending_best.png");
    if (bestSprite) {
        // Anchored by its right edge at x 0, the icon reaches out to the left of the box's origin,
        // while the number starts 5 points to the right of it.
        bestSprite->setAnchorPoint(ke::Vec2(1, 0.5f));
        bestSprite->setPosition(0, 0);
    }
    const float iconRight = bestSprite ? bestSprite->getBoundingBox().getMaxX() : 0;

    bestLabel = ke::Label::createWithBMFont(font, withUnit, ke::TextHAlignment::LEFT, 0, ke::Vec2::ZERO);
    if (bestLabel) {
        bestLabel->setAnchorPoint(ke::Vec2(0, 0.5f));
        bestLabel->setPosition(iconRight + 5, 1.5f);
        bestLabel->setVerticalAlignment(ke::TextVAlignment::BOTTOM);
        bestLabel->setHorizontalAlignment(ke::TextHAlignment::LEFT);
    }
    const ke::Size bestSize = boxOf(bestLabel);

    bestPtLabel = ke::Label::createWithBMFont(font, "m", ke::TextHAlignment::LEFT, 0, ke::Vec2::ZERO);
    if (bestPtLabel) {
        bestPtLabel->setAnchorPoint(ke::Vec2(0, 0.72f));
        // The unit is already part of the number's text, so this label stays hidden and only adds
        // to the measured width.
        bestPtLabel->setVisible(false);
        bestPtLabel->setPosition(bestSize.width, 1.5f);
        bestPtLabel->setHorizontalAlignment(ke::TextHAlignment::LEFT);
    }
    const ke::Size unit = boxOf(bestPtLabel);

    bestTitleLabel = ke::Label::createWithTTF("BEST", kFontBasic, 14);
    if (bestTitleLabel) {
        bestTitleLabel->setAnchorPoint(ke::Vec2(0.5f, 0.6f));
        bestTitleLabel->setVisible(false);
        bestTitleLabel->setPosition((bestSize.width + unit.width) / 2, bestSize.height);
        bestTitleLabel->setVerticalAlignment(ke::TextVAlignment::BOTTOM);
        bestTitleLabel->setHorizontalAlignment(ke::TextHAlignment::CENTER);
    }
    const ke::Size caption = boxOf(bestTitleLabel);

    auto* box = ke::LayerColor::create(ke::Color4B(0, 0, 0, 0));
    if (!box) return;
    const float width = std::max(bestSize.width + unit.width + boxOf(bestSprite).width, caption.width);
    const float height = std::max(bestSize.height + caption.height, unit.height);
    box->changeWidthAndHeight(width, height);
    box->setAnchorPoint(ke::Vec2(0.5f, 0.5f));  // a layer is placed by its corner: no visible effect
    // The box's corner stands on the centre line, so the icon ends there and the number follows to
    // its right.
    box->setPosition(centerPoint.x, point.y);
    if (bestTitleLabel) box->addChild(bestTitleLabel, kTagBestCaption, kTagBestCaption);
    if (bestLabel) box->addChild(bestLabel, kTagBestLabel, kTagBestLabel);
    if (bestPtLabel) box->addChild(bestPtLabel, kTagBestUnit, kTagBestUnit);
    if (bestSprite) box->addChild(bestSprite, kTagBestIcon, kTagBestIcon);
    addChild(box, kTagBestBox, kTagBestBox);
}

void ClearLayer::onEnter() {
    ke::Node::onEnter();
    onSceneEnter(2);

    if (ke::Node* mark = getChildByTag(kTagNewRecord)) {
        const long long best = GameScene::getBestPoint(gameMode, 1);
        const bool record = scorePoint >= 1 && scorePoint >= best;
        mark->setVisible(record);
        if (record && !shownBefore)
            scheduleOnce([this](float dt) { callReviewPopup(dt); }, 0.1f, "callReviewPopup");
    }

    auto* listener = ke::EventListenerCustom::create(kPermissionEvent, [this](ke::EventCustom* event) {
        if (auto* granted = static_cast<ke::Value*>(event->getUserData()))
            tweetWithPermission(granted->asBool());
    });
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void ClearLayer::onEnterTransitionDidFinish() {
    ke::Node::onEnterTransitionDidFinish();
    if (shownBefore) return;
    SoundManager::getInstance()->playBackgroundMusic("BGM_Result.mp3", true);
    showInterstitialAd();
}

void ClearLayer::onExit() {
    // A late permission answer must not reach a screen that has gone.
    getEventDispatcher()->removeEventListenersForTarget(this);
    ke::Node::onExit();
}

void ClearLayer::callReviewPopup(float) {
    showReviewPopup();
}

void ClearLayer::showInterstitialAd() {
    const int count = PrivateUserDefault::countPlay();
    reportFlurryWithGameCount(count);
    showInterstitialAdWithCount(count);
}

void ClearLayer::titleTouched(ke::Ref* sender) {
    // The fade lasts 0.8 seconds and the buttons are still there meanwhile. The latch is shared
    // with retry, so pressing one after the other replaces the scene once.
    if (!sceneChange.tryOnce()) return;
    // The cast also copes with a null sender or one that is not a menu item.
    if (auto* item = dynamic_cast<ke::MenuItem*>(sender)) item->setEnabled(false);
    SoundManager::getInstance()->stopBackgroundMusic();
    pressSound();
    reportFlurryWithEvent("E_TITLE_BUTTON");
    showInterstitialAdEveryTime();
    ke::Director::getInstance()->replaceScene(ke::TransitionFade::create(0.8f, TitleLayer::scene()));
}

void ClearLayer::retryTouched(ke::Ref*) {
    // Stays enabled; a second press in the same frame does nothing.
    if (!sceneChange.tryOnce()) return;
    SoundManager::getInstance()->stopBackgroundMusic();
    pressSound();
    reportFlurryWithEvent("E_RETRY_BUTTON");
    // The next run is a Normal one, whatever mode this screen was built with.
    ke::Director::getInstance()->replaceScene(
        ke::TransitionFade::create(0.8f, GameScene::sceneWithGameMode(GameMode::Normal)));
}

// Leaves the latch alone because the screen stays, so sharing can be repeated. Passing false means
// text alone, even if a file path has been set.
void ClearLayer::twitterTouched(ke::Ref*) {
    pressSound();
    reportFlurryWithEvent("E_TWITTER");
    tweetWithPermission(false);
}

void ClearLayer::selectTouched(ke::Ref*) {
    if (!sceneChange.tryOnce()) return;
    SoundManager::getInstance()->stopBackgroundMusic();
    pressSound();
    reportFlurryWithEvent("E_OTHER_BUTTON");
    ke::Director::getInstance()->replaceScene(
        ke::TransitionFade::create(0.8f, GameScene::sceneWithGameMode(GameMode::Normal)));
}

void ClearLayer::tweetWithPermission(bool granted) {
    // A granted permission with no file path set still yields an empty string, which tweet sends
    // as text.
    tweet(granted ? filePath : std::string());
}

std::string ClearLayer::shareText(long long score) {
    char text[256];
    // In UTF-8 the fixed parts take 87 bytes and the score at most 20, so the buffer has room.
    // Longer wording must stay below 256 bytes, or snprintf cuts it, possibly inside a character.
    std::snprintf(text, sizeof text, "%s%lld%s%s%s%s", "【結果】", score,
                  "mはぁ〜～さっぱりしたぁ〜～。#ケトルロックグライド", "\n", "", "");
    return text;
}

void ClearLayer::tweet(const std::string& path) {
    const std::string text = shareText(scorePoint);
    if (path.empty()) {
        launchTwitterWithMessage(text.c_str());
    } else {
        launchTwitterWithImage(text.c_str(), path.c_str());
    }
}

void ClearLayer::particleEnding() {
    if (auto* particle = ke::ParticleSystemQuad::create("ending_particle.plist")) {
        particle->setPosition(ke::VisibleRect::top() + ke::Vec2(0, 150));
        addChild(particle, kTagParticle, kTagParticle);
    }
}

// Draws the saved screenshot into a picture half as high as it is wide and writes that to disk.
// Returns the file's path, or an empty string on failure; filePath is not touched, so the caller
// has to store the result.
std::string ClearLayer::createResultImg() {
    auto* files = ke::FileUtils::getInstance();
    const std::string path = files->getWritablePath() + "tweet_img.png";
    // The name is the same each time, so a cached texture would go on showing the previous
    // picture.
    ke::TextureCache::getInstance()->removeTextureForKey(path);

    auto* target = ke::RenderTexture::create(int(winSize.width), int(winSize.width / 2));
    if (!target) return "";
    target->retain();
    // The white ground is what gets saved if there is no screenshot to draw.
    target->beginWithClear(1, 1, 1, 1);
    const std::string shot = files->getWritablePath() + "screenshot.png";
    // The capture may have been rewritten since it was last loaded.
    ke::TextureCache::getInstance()->removeTextureForKey(shot);
    if (ke::Sprite* sprite = files->isFileExist(shot) ? ke::Sprite::create(shot) : nullptr) {
        // The middle of the target: 640 wide gives a target of 640 by 320 and the point 320, 160.
        // Whatever of the screenshot reaches beyond that band is cut off.
        sprite->setPosition(winSize.width / 2, winSize.width / 4);
        sprite->visit(ke::Director::getInstance()->getRenderer(), ke::AffineTransform::IDENTITY);
    }
    target->end();
    const bool saved = target->saveToFile("tweet_img.png", true);
    target->release();
    return saved ? path : std::string();
}

// Turns the share button into a framed thumbnail of the picture at filePath, which must be set
// beforehand. All lookups are checked before the first change, so a failure leaves the button as
// it was.
void ClearLayer::createShareButton() {
    ke::Node* menu = getChildByTag(kTagMenu);
    auto* button = menu ? dynamic_cast<ke::MenuItemSprite*>(menu->getChildByTag(kTagShareButton)) : nullptr;
    if (!button) return;
    auto* normal = dynamic_cast<ke::Sprite*>(button->getNormalImage());
    auto* pressed = dynamic_cast<ke::Sprite*>(button->getSelectedImage());
    ke::Texture2D* texture = ke::TextureCache::getInstance()->addImage(filePath);
    if (!normal || !pressed || !texture) return;

    normal->setTexture(texture);
    normal->setScale(0.01f);
    pressed->setTexture(texture);
    // The pressed picture has its final size at once; the normal one starts tiny and grows to the
    // same 0.15 in the animation below.
    pressed->setScale(0.15f);

    const ke::Size size = normal->getTextureRect().size;
    const float w = size.width, h = size.height;
    // The frame is drawn in the picture's unscaled coordinates and added as its child, so it
    // shrinks and grows along: a 10 here shows as 1.5 at scale 0.15.
    auto frame = [w, h](ke::Sprite* image, const ke::Color4F& colour) {
        if (auto* lines = ke::DrawNode::create()) {
            lines->drawSegment(ke::Vec2(0, 0), ke::Vec2(0, h), 10, colour);
            lines->drawSegment(ke::Vec2(0, 0), ke::Vec2(w, 0), 10, colour);
            lines->drawSegment(ke::Vec2(0, h), ke::Vec2(w, h), 10, colour);
            lines->drawSegment(ke::Vec2(w, 0), ke::Vec2(w, h), 10, colour);
            image->addChild(lines);
        }
    };
    frame(normal, ke::Color4F(1, 1, 1, 1));
    // The same grey as kPressedGrey, since 166 / 255 is about 0.65.
    frame(pressed, ke::Color4F(0.65f, 0.65f, 0.65f, 1));

    auto* badge = ke::Sprite::createWithSpriteFrameName("ending_btn_twitter.png");
    if (badge) {
        badge->setScale(0.4f);
        // Measured on the pressed picture because the normal one is still at scale 0.01 here.
        const ke::Size pressedSize = pressed->getBoundingBox().size;
        badge->setPosition(pressedSize.width, pressedSize.height);
        badge->setVisible(false);
        button->addChild(badge);
    }
    // Waits 0.1 seconds, grows for 0.5 with a slight overshoot, then shows the badge, which
    // therefore appears after about 0.6 seconds.
    normal->runAction(ke::Sequence::create(ke::DelayTime::create(0.1f),
                                           ke::EaseBackOut::create(ke::ScaleTo::create(0.5f, 0.15f)),
                                           ke::CallFunc::create([badge] {
                                               if (badge) badge->setVisible(true);
                                           }),
                                           nullptr));
}

ke::Node* ClearLayer::getRetryButton() const {
    ke::Node* menu = getChildByTag(kTagMenu);
    ke::SpriteFrame* retry =
        ke::SpriteFrameCache::getInstance()->getSpriteFrameByName("ending_btn_retry.png");
    if (!menu || !retry) return nullptr;
    for (ke::Node* child : menu->getChildren()) {
        auto* item = dynamic_cast<ke::MenuItemSprite*>(child);
        auto* image = item ? dynamic_cast<ke::Sprite*>(item->getNormalImage()) : nullptr;
        // Compares frame objects, not names, so it depends on the cache still holding the very
        // frame the button was made from.
        if (image && image->getSpriteFrame() == retry) return item;
    }
    return nullptr;
}
