// The bridge's in-calls as a host's UI thread makes them (ad, permission and
// share callbacks): handed to the game thread, taking effect at the next
// frame, while the game thread goes on rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Services/NativeBridge.h"
#include "base/Value.h"
#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/GLView.h"
#include "scene/Scene.h"
#include "support/TestSupport.h"

namespace {

struct Received {
    std::string name;
    int frame;
    std::thread::id thread;
    bool value;
};

class NativeBridgeTest : public ke::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        runScene();
        ke::EventDispatcher* events = ke::Director::getInstance()->getEventDispatcher();
        for (const char* name : {kEventPermissionsResultExternalStorage, kEventVideoCompleted,
                                 kEventTweetCompleted, kEventShareDeHint}) {
            events->addCustomEventListener(name, [this](ke::EventCustom* event) {
                const auto* value = static_cast<const ke::Value*>(event->getUserData());
                received.push_back(
                    {event->getEventName(), frame, std::this_thread::get_id(), value && value->asBool()});
            });
        }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            step(1);
        }
    }
    size_t countOf(const std::string& name) const {
        size_t n = 0;
        for (const Received& r : received) n += r.name == name;
        return n;
    }

    std::vector<Received> received;
    int frame = 0;
};

// The same in-calls, made on the game thread and from another thread, reach
// their listeners in the same frames, always on the game thread; from the
// other thread nothing happens inside the call, even for the hint event that
// the game thread dispatches at once, and a paused loop does not hold the
// hand-over back.
TEST_F(NativeBridgeTest, InCallsFromAnotherThreadTakeEffectAtTheNextFrameOnTheGameThread) {
    const std::thread::id game = std::this_thread::get_id();
    auto callAll = [] {
        hintNormCompleted(true);
        requestPermissionsResultExternalStorage(true);
        videoAdCompleted(false);
        tweetCompleted(true);
    };
    callAll();
    const std::vector<Received> onGameThread = [&] {
        frames(6);
        std::vector<Received> r = received;
        received.clear();
        return r;
    }();
    ASSERT_EQ(onGameThread.size(), 4u);
    EXPECT_EQ(onGameThread[0].frame, 0) << "the hint is dispatched inside the call";

    frame = 0;
    std::thread host(callAll);
    host.join();
    EXPECT_TRUE(received.empty()) << "nothing touched the engine from the host's thread";
    frames(6);
    ASSERT_EQ(received.size(), onGameThread.size());
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(received[i].name);
        EXPECT_EQ(received[i].name, onGameThread[i].name);
        EXPECT_EQ(received[i].value, onGameThread[i].value);
        EXPECT_EQ(received[i].thread, game);
        // One frame for the hand-over, then the event's own delay as before.
        EXPECT_EQ(received[i].frame, std::max(onGameThread[i].frame, 1));
    }

    received.clear();
    ke::Director::getInstance()->pause();
    std::thread paused([] { hintNormCompleted(true); });
    paused.join();
    frames(1);
    EXPECT_EQ(countOf(kEventShareDeHint), 1u) << "handed over while the loop is paused";
    ke::Director::getInstance()->resume();
}

// From another thread the window size is the one the last frame was drawn at.
TEST_F(NativeBridgeTest, WindowSizeFromAnotherThreadIsTheSizeOfTheLastFrame) {
    float width = 0, height = 0;
    auto ask = [&] {
        std::thread host([&] {
            width = windowSizeX();
            height = windowSizeY();
        });
        host.join();
    };
    ask();
    EXPECT_FLOAT_EQ(width, 320.0f);
    EXPECT_FLOAT_EQ(height, 480.0f);
    ke::Director::getInstance()->getOpenGLView()->setFrameSize(640, 1136);
    ask();
    EXPECT_FLOAT_EQ(height, 480.0f) << "not drawn at the new size yet";
    frames(1);
    ask();
    EXPECT_FLOAT_EQ(height, 568.0f);
}

// A host thread firing in-calls while the game thread renders: every call
// arrives once, in order, on the game thread (the ThreadSanitizer build runs
// this one to show there is no race).
TEST_F(NativeBridgeTest, InCallsFromAnotherThreadWhileTheGameRendersArriveOnceEach) {
    constexpr int kCalls = 200;
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < kCalls; ++i) {
            videoAdCompleted(i % 2 == 1);
            hintNormCompleted(true);
            tweetCompleted(true);
            requestPermissionsResultExternalStorage(i % 2 == 0);
            (void)windowSizeX();
        }
        done = true;
    });
    while (!done) frames(1);
    host.join();
    frames(10);
    EXPECT_EQ(countOf(kEventVideoCompleted), size_t(kCalls));
    EXPECT_EQ(countOf(kEventShareDeHint), size_t(kCalls));
    EXPECT_EQ(countOf(kEventTweetCompleted), size_t(kCalls));
    EXPECT_EQ(countOf(kEventPermissionsResultExternalStorage), size_t(kCalls));
    bool expected = false;
    for (const Received& r : received) {
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        if (r.name != kEventVideoCompleted) continue;
        EXPECT_EQ(r.value, expected);
        expected = !expected;
    }
}

}  // namespace
