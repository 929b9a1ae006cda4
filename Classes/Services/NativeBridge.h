#pragma once
// The bridge to the app's Java host.
//
// Out-calls: each function calls one static method of a host class through
// the engine's host-call service and blocks until it returns. A class or
// method the host lacks is skipped: no effect, false, or "" as the result.
//
// In-calls: what the host's exported natives do once their JNI arguments are
// plain values (the Java_... functions are the JNI entry's, in
// app/android/bridge_natives.cpp, so that the game needs no JDK headers). Each
// is named after its Java native method and runs on the game thread. Two
// answer the window size; the others raise the custom events below.
#include <string>

// Host class paths.
inline constexpr const char* kHostAppClass = "jp/quorvalent/KettleRockGlide/KettleRockGlide";
inline constexpr const char* kHostIncentiveClass = "jp/co/morvic/Incentive/IncentiveManager";
inline constexpr const char* kHostHintClass = "jp/quorvalent/GameUtils/Rewards/HintHelper";
inline constexpr const char* kHostTweetClass = "jp/quorvalent/GameUtils/Rewards/TwitterRewardHelper";

// Custom events raised by the in-calls. The permission and video events carry
// a ke::Value(bool) as user data, valid only while the dispatch runs.
// Delivered 1/60 s after the in-call, through an action of the running scene.
inline constexpr const char* kEventPermissionsResultExternalStorage = "PermissionsResultExternalStorage";
// 0.1 s after the in-call, the same way.
inline constexpr const char* kEventVideoCompleted = "Video_Completed";
// The completed tweet, 0.1 s after the in-call; no user data.
inline constexpr const char* kEventTweetCompleted = "XXXXX";
// The reached hint goal, dispatched inside the in-call; no user data.
inline constexpr const char* kEventShareDeHint = "ShareDeHint";

// Screen codes for onSceneEnter.
enum SceneCode {
    kSceneCodeGame = 0,
    kSceneCodeTitle = 1,
    kSceneCodeResult = 2,
    kSceneCodeHelp = 3,
    kSceneCodePause = 4,
};

void onSceneEnter(int code);
// Points.
void setWindowSize(float width, float height);
void rankingShowLeaderBoard(int board);
// Metres, passed on as a 64-bit long.
void rankingReportScore(long long score, int board);
// Right after rankingReportScore: the run's proof (RunProof), in base64, for a ranking server to
// replay. Optional: a host without the method skips it.
void rankingReportProof(const std::string& proofBase64);
void launchWebView(const char* page);
void addWebViewJNI(const char* page);
void closeWebViewJNI();
void launchTwitterWithMessage(const char* text);
// imagePath: full path of the captured image file.
void launchTwitterWithImage(const char* text, const char* imagePath);
void oauthLaunchTwitterWithMessage(const char* text);
void oauthLaunchTwitterWithImage(const char* text, const char* imagePath);
void showReviewPopup();
void showReviewWithoutPopup();
void reportFlurryWithGameCount(int count);
void reportFlurryWithEvent(const char* name);
void showInterstitialAdWithCount(int count);
void showInterstitialAdEveryTime();
void showPopAdInterstitialWithTag(const char* tag);
bool showPopAdReviewRequestWithTag(const char* tag);
void showIndicator();
void hideIndicator();
void showHintAlert(const char* text, int value);
bool getIsConnected();
bool permissionCheckExternalStorage();
bool requestPermissionExternalStorage();
// The reward-video manager's three calls.
bool showVideoAdStir();
bool isEnableShowVideoAdStir();
std::string getIncentiveVideoAdType();
// Always true; asks nobody.
bool getIsNeedToDisplay();

// ---- in-calls ----------------------------------------------------------------
// KettleRockGlide: the window size in points.
float windowSizeX();
float windowSizeY();
// KettleRockGlide: the answer to the storage-permission request.
void requestPermissionsResultExternalStorage(bool granted);
// IncentiveManager: a reward video ended; completed = watched to the end.
void videoAdCompleted(bool completed);
// HintHelper: whether the hint goal was reached.
void hintNormCompleted(bool achieved);
// TwitterRewardHelper: whether the tweet was done.
void tweetCompleted(bool done);
