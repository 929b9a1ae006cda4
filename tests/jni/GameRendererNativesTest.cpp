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

    director->getEventDispatcher()->removeEventListener(listener);
    e->DeleteLocalRef(ids);
    e->DeleteLocalRef(xs);
    e->DeleteLocalRef(ys);
    e->DeleteLocalRef(renderer);
}

}  // namespace
