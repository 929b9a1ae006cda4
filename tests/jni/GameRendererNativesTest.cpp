// The renderer's natives as the JVM binds them: declared static on the Java
// side, found in the library under their names, and harmless before the
// surface exists (the host may deliver a touch or a frame early).
#include <gtest/gtest.h>

#include <string>

#include "JvmSupport.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "scene/Scene.h"

namespace {

class GameRendererNativesTest : public jvmtest::JvmTest {};

TEST_F(GameRendererNativesTest, BindAsStaticNativesAndWaitForTheSurface) {
    JNIEnv* e = jni();
    jclass renderer = e->FindClass("jp/quorvalent/KettleRockGlide/GameRenderer");
    ASSERT_NE(renderer, nullptr);
    ke::Director* director = ke::Director::getInstance();
    director->runWithScene(ke::Scene::create());
    director->mainLoop(1.0f / 60);
    int touches = 0;
    auto* listener = ke::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&touches](ke::Touch*, ke::Event*) { return ++touches, true; };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1000);
    const uint64_t frames = director->getTotalFrames();

    auto call = [&](const char* name, const char* signature, auto... args) {
        jmethodID method = e->GetStaticMethodID(renderer, name, signature);
        ASSERT_NE(method, nullptr) << name;
        e->CallStaticVoidMethod(renderer, method, args...);
        jvmtest::expectNoPendingException(name);  // an UnsatisfiedLinkError when a native is missing
    };
    jintArray ids = e->NewIntArray(2);
    jfloatArray xs = e->NewFloatArray(2);
    jfloatArray ys = e->NewFloatArray(2);
    call("nativeSurfaceCreated", "()V");  // announced with no context current: logged, nothing made
    call("nativeRender", "()V");
    call("nativeOnPause", "()V");
    call("nativeOnResume", "()V");
    call("nativeTouchesBegin", "(IFF)V", jint(0), jfloat(320), jfloat(480));
    call("nativeTouchesMove", "([I[F[F)V", ids, xs, ys);
    call("nativeTouchesEnd", "(IFF)V", jint(0), jfloat(320), jfloat(480));
    call("nativeTouchesCancel", "([I[F[F)V", ids, xs, ys);
    call("nativeOnTrimMemory", "(I)V", jint(5));
    // Nothing is launched yet: no frame ran and no touch reached the engine.
    EXPECT_EQ(director->getTotalFrames(), frames);
    EXPECT_EQ(touches, 0);

    // The library's start-up entry: one line under "main", the application made once.
    {
        jvmtest::LogLines log;
        call("nativeAppInit", "()V");
        call("nativeAppInit", "()V");
        EXPECT_EQ(log.count("main: "), 1u);
    }
    EXPECT_NE(ke::Application::getInstance(), nullptr);

    // Insets before the launch are the engine's at once (no frame runs yet).
    call("nativeSetSafeInsets", "(IIII)V", jint(100), jint(60), jint(0), jint(0));
    EXPECT_EQ(director->getSafeAreaInsets(), (ke::SafeAreaInsets{100, 60, 0, 0}));

    director->getEventDispatcher()->removeEventListener(listener);
    e->DeleteLocalRef(ids);
    e->DeleteLocalRef(xs);
    e->DeleteLocalRef(ys);
    e->DeleteLocalRef(renderer);
}

// nativeInit, exported by the library the JVM loaded.
extern "C" void Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeInit(JNIEnv*, jclass, jint, jint,
                                                                           jstring, jobject);

// The JVM's own functions, except that GetStringUTFChars fails as it does
// when the VM is out of memory.
const char* outOfMemoryUTFChars(JNIEnv*, jstring, jboolean*) {
    return nullptr;
}

// Without a files folder (a null one, or one the JVM ran out of memory
// copying) the game is not launched into an empty path: one line, and a
// later call with the folder launches.
TEST_F(GameRendererNativesTest, FirstSurfaceWithoutAFilesFolderDoesNotLaunch) {
    JNIEnv* e = jni();
    jclass renderer = e->FindClass("jp/quorvalent/KettleRockGlide/GameRenderer");
    ASSERT_NE(renderer, nullptr);
    jmethodID init = e->GetStaticMethodID(renderer, "nativeInit",
                                          "(IILjava/lang/String;Landroid/content/res/AssetManager;)V");
    ASSERT_NE(init, nullptr);
    ke::Director* director = ke::Director::getInstance();
    const uint64_t frames = director->getTotalFrames();
    {
        jvmtest::LogLines log;
        e->CallStaticVoidMethod(renderer, init, jint(640), jint(960), nullptr, nullptr);
        jvmtest::expectNoPendingException("nativeInit");
        EXPECT_EQ(log.count("main: nativeInit: no files folder (null); not launching"), 1u);
        jstring empty = e->NewStringUTF("");
        e->CallStaticVoidMethod(renderer, init, jint(640), jint(960), empty, nullptr);
        jvmtest::expectNoPendingException("nativeInit");
        EXPECT_EQ(log.count("main: nativeInit: no files folder (empty); not launching"), 1u);
        e->DeleteLocalRef(empty);
    }
    {
        JNINativeInterface_ failing = *e->functions;
        failing.GetStringUTFChars = outOfMemoryUTFChars;
        JNIEnv_ oom;
        oom.functions = &failing;
        jstring folder = e->NewStringUTF("/tmp");
        jvmtest::LogLines log;
        Java_jp_quorvalent_KettleRockGlide_GameRenderer_nativeInit(&oom, renderer, 640, 960, folder, nullptr);
        EXPECT_EQ(log.count("main: nativeInit: no files folder (the JVM is out of memory); not launching"),
                  1u);
        e->DeleteLocalRef(folder);
    }
    // Still not launched: a frame does nothing.
    jmethodID render = e->GetStaticMethodID(renderer, "nativeRender", "()V");
    e->CallStaticVoidMethod(renderer, render);
    EXPECT_EQ(director->getTotalFrames(), frames);
    e->DeleteLocalRef(renderer);
}

}  // namespace
