// The library entry and the render and lifecycle natives that the Android
// host's GLSurfaceView renderer calls (class
// jp.quorvalent.KettleRockGlide.GameRenderer, see the README). Each one turns
// its JNI arguments into plain values and calls the host (AndroidHost.h),
// which tests drive without a JVM. JNI_OnLoad, which installs the host-call
// service, is in jni_entry.cpp.
//
// The natives are static on the Java side: each takes the class, not an object.
// The desktop build compiles this file too (the JNI tests load that library);
// only the asset manager is Android's own.
#include <jni.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AndroidHost.h"
#include "assets/FileSource.h"

#ifdef __ANDROID__
#include "AssetManagerFileSource.h"
#endif

namespace {

// Made by the first native and never deleted: the engine drives the game
// until the process ends.
AndroidHost& host() {
    static AndroidHost* instance = new AndroidHost();
    return *instance;
}

int64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec);
}

std::string utf8(JNIEnv* env, jstring text) {
    if (!text) return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars) return std::string();
    std::string out(chars);
    env->ReleaseStringUTFChars(text, chars);
    return out;
}

std::unique_ptr<ke::FileSource> assetSource(JNIEnv* env, jobject assetManager) {
#ifdef __ANDROID__
    return AssetManagerFileSource::fromJava(env, assetManager);
#else
    (void)env;
    (void)assetManager;
    return nullptr;  // no asset manager off Android: FileUtils keeps its folder
#endif
}

// Touches from Java arrays: ids, x and y in frame pixels (top-left origin,
// as MotionEvent gives them). Up to AndroidHost::kMaxTouches; more are dropped.
template <typename Handler>
void forwardTouches(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys, Handler handler) {
    if (!ids || !xs || !ys) return;
    constexpr jsize kMax = AndroidHost::kMaxTouches;
    jsize n = env->GetArrayLength(ids);
    if (env->GetArrayLength(xs) < n) n = env->GetArrayLength(xs);
    if (env->GetArrayLength(ys) < n) n = env->GetArrayLength(ys);
    if (n > kMax) n = kMax;
    if (n <= 0) return;
    jint idBuf[kMax];
    float xBuf[kMax], yBuf[kMax];
    int plainIds[kMax];
    env->GetIntArrayRegion(ids, 0, n, idBuf);
    env->GetFloatArrayRegion(xs, 0, n, xBuf);
    env->GetFloatArrayRegion(ys, 0, n, yBuf);
    for (jsize i = 0; i < n; ++i) plainIds[i] = int(idBuf[i]);
    (host().*handler)(int(n), plainIds, xBuf, yBuf);
}

}  // namespace

extern "C" {

// The library's start-up entry: the host calls it once, right after
// System.loadLibrary. A second call changes nothing.
JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeAppInit(JNIEnv*, jclass) {
    host().createApplication();
}

// onSurfaceCreated: GLSurfaceView has made a new context current (at start,
// after dropping the old one in the background, for a new activity's view).
JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeSurfaceCreated(JNIEnv*, jclass) {
    host().surfaceCreated();
}

// onSurfaceChanged. The first call launches the game on a view of that
// frame, reading the APK's assets in place through the asset manager and
// keeping the save file in filesDir; later calls give the game the surface's
// new size, and the game lays itself out for it.
JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeInit(JNIEnv* env, jclass,
                                                                                  jint width, jint height,
                                                                                  jstring filesDir,
                                                                                  jobject assetManager) {
    std::unique_ptr<ke::FileSource> assets = host().isLaunched() ? nullptr : assetSource(env, assetManager);
    host().surfaceChanged(int(width), int(height), utf8(env, filesDir), std::move(assets));
}

// onDrawFrame: the frames of 1/60 s that real time says are due, then a picture.
JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeRender(JNIEnv*, jclass) {
    host().drawFrame(monotonicNanoseconds());
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeOnPause(JNIEnv*, jclass) {
    host().pause();
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeOnResume(JNIEnv*, jclass) {
    host().resume();
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeTouchesBegin(JNIEnv*, jclass,
                                                                                          jint id, jfloat x,
                                                                                          jfloat y) {
    host().touchesBegin(int(id), x, y);
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeTouchesEnd(JNIEnv*, jclass,
                                                                                        jint id, jfloat x,
                                                                                        jfloat y) {
    host().touchesEnd(int(id), x, y);
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeTouchesMove(JNIEnv* env, jclass,
                                                                                         jintArray ids,
                                                                                         jfloatArray xs,
                                                                                         jfloatArray ys) {
    forwardTouches(env, ids, xs, ys, &AndroidHost::touchesMove);
}

JNIEXPORT void JNICALL Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeTouchesCancel(
    JNIEnv* env, jclass, jintArray ids, jfloatArray xs, jfloatArray ys) {
    forwardTouches(env, ids, xs, ys, &AndroidHost::touchesCancel);
}

}  // extern "C"
