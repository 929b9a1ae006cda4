// The native bridge's in-calls as the Java host binds them: the natives of
// its app, reward-video, hint and tweet classes. Each turns its jboolean into
// a bool and calls the game's handler of the same name (Services/NativeBridge.h),
// so the game compiles without <jni.h>. The first two parameters (the JNI
// environment and the calling class) are not used.
#include <jni.h>

#include "Services/NativeBridge.h"

extern "C" {

JNIEXPORT jfloat JNICALL Java_jp_quorvalent_KettleRockGlide_KettleRockGlide_windowSizeX(JNIEnv*, jclass) {
    return windowSizeX();
}

JNIEXPORT jfloat JNICALL Java_jp_quorvalent_KettleRockGlide_KettleRockGlide_windowSizeY(JNIEnv*, jclass) {
    return windowSizeY();
}

JNIEXPORT void JNICALL
Java_jp_quorvalent_KettleRockGlide_KettleRockGlide_requestPermissionsResultExternalStorage(JNIEnv*, jclass,
                                                                                           jboolean granted) {
    requestPermissionsResultExternalStorage(granted != 0);
}

// Only JNI_TRUE counts as watched: another non-zero byte from native code is not.
JNIEXPORT void JNICALL Java_jp_co_morvic_Incentive_IncentiveManager_videoAdCompleted(JNIEnv*, jclass,
                                                                                     jboolean completed) {
    videoAdCompleted(completed == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_jp_quorvalent_GameUtils_Rewards_HintHelper_hintNormCompleted(JNIEnv*, jclass,
                                                                                         jboolean achieved) {
    hintNormCompleted(achieved != 0);
}

JNIEXPORT void JNICALL
Java_jp_quorvalent_GameUtils_Rewards_TwitterRewardHelper_tweetCompleted(JNIEnv*, jclass, jboolean done) {
    tweetCompleted(done != 0);
}

}  // extern "C"
