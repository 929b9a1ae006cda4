#include "Services/NativeBridge.h"

#include <cassert>
#include <string>
#include <vector>

#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
#include "base/Log.h"
#include "base/Value.h"
#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "platform/HostCall.h"
#include "scene/Scene.h"

namespace {

using ke::HostArg;
using ke::HostResult;

constexpr const char* kTag = "NativeInterface";

// Seconds between an in-call and its event: the permission answer waits one
// frame, the reward answers a little longer.
constexpr float kPermissionEventDelay = 1.0f / 60.0f;
constexpr float kRewardEventDelay = 0.1f;

HostResult call(const char* classPath, const char* method, const char* signature,
                const std::vector<HostArg>& args = {}) {
    return ke::HostCallService::getInstance()->callStatic(classPath, method, signature, args);
}

void callApp(const char* method, const char* signature, const std::vector<HostArg>& args = {}) {
    call(kHostAppClass, method, signature, args);
}

bool callAppBool(const char* method, const char* signature, const std::vector<HostArg>& args = {}) {
    const HostResult result = call(kHostAppClass, method, signature, args);
    return result.found && result.boolValue;
}

bool callIncentiveBool(const char* method) {
    const HostResult result = call(kHostIncentiveClass, method, "()Z");
    return result.found && result.boolValue;
}

// A null C string reaches the host as an empty Java string.
HostArg text(const char* s) {
    return HostArg::String(s ? s : "");
}

// Runs, on the running scene, a delay and then the dispatch of `name`. Being
// an action of that scene, the delay stands still while the loop is paused
// and is dropped with the scene when it is replaced.
void postCustomEvent(const char* name, float delay, bool hasFlag, bool flag) {
    assert(ke::Director::getInstance()->isGameThread() && "an in-call's effect off the game thread");
    ke::Scene* scene = ke::Director::getInstance()->getRunningScene();
    if (!scene) return;
    const std::string eventName(name);
    auto* dispatch = ke::CallFunc::create([eventName, hasFlag, flag]() {
        ke::EventCustom event(eventName);
        // Lives until dispatchEvent returns; listeners copy what they keep.
        ke::Value value(flag);
        if (hasFlag) event.setUserData(&value);
        ke::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    });
    scene->runAction(ke::Sequence::createWithTwoActions(ke::DelayTime::create(delay), dispatch));
}

}  // namespace

// ---- out-calls ----------------------------------------------------------------

void onSceneEnter(int code) {
    callApp("onSceneEnter", "(I)V", {HostArg::Int(code)});
}

void setWindowSize(float width, float height) {
    callApp("setWindowSize", "(FF)V", {HostArg::Float(width), HostArg::Float(height)});
}

void rankingShowLeaderBoard(int board) {
    callApp("rankingShowLeaderBoard", "(I)V", {HostArg::Int(board)});
}

void rankingReportProof(const std::string& proofBase64) {
    callApp("rankingReportProof", "(Ljava/lang/String;)V", {HostArg::String(proofBase64)});
}

void rankingReportScore(long long score, int board) {
    callApp("rankingReportScore", "(JI)V", {HostArg::Long(score), HostArg::Int(board)});
}

void launchWebView(const char* page) {
    callApp("launchWebView", "(Ljava/lang/String;)V", {text(page)});
}

void addWebViewJNI(const char* page) {
    callApp("addWebView", "(Ljava/lang/String;)V", {text(page)});
}

void closeWebViewJNI() {
    callApp("closeWebView", "()V");
}

void launchTwitterWithMessage(const char* message) {
    callApp("launchTwitterWithMessage", "(Ljava/lang/String;)V", {text(message)});
}

void launchTwitterWithImage(const char* message, const char* imagePath) {
    callApp("launchTwitterWithImage", "(Ljava/lang/String;Ljava/lang/String;)V",
            {text(message), text(imagePath)});
}

void oauthLaunchTwitterWithMessage(const char* message) {
    callApp("oauthLaunchTwitterWithMessage", "(Ljava/lang/String;)V", {text(message)});
}

void oauthLaunchTwitterWithImage(const char* message, const char* imagePath) {
    callApp("oauthLaunchTwitterWithImage", "(Ljava/lang/String;Ljava/lang/String;)V",
            {text(message), text(imagePath)});
}

void showReviewPopup() {
    callApp("showReviewPopup", "()V");
}

void showReviewWithoutPopup() {
    callApp("showReview", "()V");
}

void reportFlurryWithGameCount(int count) {
    callApp("reportFlurryWithGameCount", "(I)V", {HostArg::Int(count)});
}

void reportFlurryWithEvent(const char* name) {
    callApp("reportFlurryWithEvent", "(Ljava/lang/String;)V", {text(name)});
}

void showInterstitialAdWithCount(int count) {
    callApp("showOptionalAd", "(I)V", {HostArg::Int(count)});
}

void showInterstitialAdEveryTime() {
    callApp("showOptionalAdRank", "()V");
}

void showPopAdInterstitialWithTag(const char* tag) {
    callApp("showPopAdInterstitialWithTag", "(Ljava/lang/String;)V", {text(tag)});
}

bool showPopAdReviewRequestWithTag(const char* tag) {
    return callAppBool("showPopAdReviewRequestWithTag", "(Ljava/lang/String;)Z", {text(tag)});
}

void showIndicator() {
    callApp("showIndicator", "()V");
}

void hideIndicator() {
    callApp("hideIndicator", "()V");
}

void showHintAlert(const char* message, int value) {
    callApp("showHintAlert", "(Ljava/lang/String;I)V", {text(message), HostArg::Int(value)});
}

bool getIsConnected() {
    return callAppBool("getIsConnected", "()Z");
}

bool permissionCheckExternalStorage() {
    return callAppBool("permissionCheckExternalStorage", "()Z");
}

bool requestPermissionExternalStorage() {
    return callAppBool("requestPermissionExternalStorage", "()Z");
}

bool showVideoAdStir() {
    return callIncentiveBool("showVideoAdStir");
}

bool isEnableShowVideoAdStir() {
    return callIncentiveBool("isEnableShowVideoAdStir");
}

std::string getIncentiveVideoAdType() {
    const HostResult result = call(kHostIncentiveClass, "getIncentiveVideoAdType", "()Ljava/lang/String;");
    return result.found ? result.stringValue : std::string();
}

bool getIsNeedToDisplay() {
    return true;
}

// ---- in-calls -----------------------------------------------------------------
// On the game thread each takes effect inside the call. An Android host's ad,
// permission and share callbacks arrive on its UI thread, where touching the
// scene graph would race with the frame: from there the call is handed to the
// game thread and takes effect at the start of the next frame, which the
// events' own delays already allow for.

namespace {

// The window size in points: read from the view on the game thread; from
// any other thread the size the last frame was drawn at, which is what the
// player sees (an answer cannot wait for the next frame).
ke::Size windowSize() {
    ke::Director* director = ke::Director::getInstance();
    return director->isGameThread() ? director->getWinSize() : director->getPublishedWinSize();
}

}  // namespace

float windowSizeX() {
    ke::logTagged(ke::LogPriority::Debug, kTag, "windowSizeX");
    const float width = windowSize().width;
    ke::logTagged(ke::LogPriority::Debug, kTag, "windowSizeX %f", width);
    return width;
}

float windowSizeY() {
    ke::logTagged(ke::LogPriority::Debug, kTag, "windowSizeY");
    const float height = windowSize().height;
    ke::logTagged(ke::LogPriority::Debug, kTag, "windowSizeY %f", height);
    return height;
}

void requestPermissionsResultExternalStorage(bool granted) {
    ke::Director::getInstance()->runOnGameThread([granted] {
        postCustomEvent(kEventPermissionsResultExternalStorage, kPermissionEventDelay, true, granted);
    });
}

void videoAdCompleted(bool completed) {
    ke::Director::getInstance()->runOnGameThread(
        [completed] { postCustomEvent(kEventVideoCompleted, kRewardEventDelay, true, completed); });
}

void hintNormCompleted(bool achieved) {
    ke::Director::getInstance()->runOnGameThread([achieved] {
        if (!achieved) {
            ke::logTagged(ke::LogPriority::Debug, kTag, "ヒントを得るためのノルマをこなしていない");
            return;
        }
        ke::logTagged(ke::LogPriority::Debug, kTag, "ヒントを得るためのノルマ達成");
        ke::EventCustom event(kEventShareDeHint);
        ke::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    });
}

void tweetCompleted(bool done) {
    ke::Director::getInstance()->runOnGameThread([done] {
        if (!done) {
            ke::logTagged(ke::LogPriority::Debug, kTag, "ツイートのノルマをこなしていない");
            return;
        }
        ke::logTagged(ke::LogPriority::Debug, kTag, "ツイート完了");
        postCustomEvent(kEventTweetCompleted, kRewardEventDelay, false, false);
    });
}
