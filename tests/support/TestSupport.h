#pragma once
// Shared fixture for engine and game tests: every process-wide singleton reset
// (base/ProcessReset.h), a headless view of the frame the fixture chooses, a
// null renderer, the resource search paths of the game, a private temporary
// writable directory, recording audio and host-call backends and a seeded
// random source. Frames are stepped by hand at fixed dt; touches are given in
// points.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Types.h"
#include "render/Renderer.h"
#include "support/HeadlessView.h"

namespace ke {
class RecordingAudioEngine;
class RecordingHostCall;
class Scene;
}  // namespace ke

namespace ke::test {

constexpr float kFrame = 1.0f / 60;

class EngineTest : public ::testing::Test {
protected:
    EngineTest() = default;
    explicit EngineTest(const ViewSetup& view) : _view(view) {}

    // Resets the process, then installs the view, paths, store (in a new
    // temporary directory), backends and seed.
    void SetUp() override;
    // Resets the process (the scenes leave while the test's services still
    // exist), then removes the temporary directory.
    void TearDown() override;

    // A fresh start inside a test, for a test that runs several cases: the
    // whole fixture again (SetUp() of the most derived fixture, which resets
    // the process first). The temporary directory and its files stay, as a
    // device's files outlive a process.
    void restartFixture() { SetUp(); }
    // The fixture's view.
    const ViewSetup& viewSetup() const { return _view; }

    // frames calls of Director::mainLoop(dt).
    void step(int frames, float dt = kFrame);
    // round(seconds * 60) frames of 1/60 s.
    void stepSeconds(float seconds);
    // A new empty scene made the running one, on stage after one frame.
    Scene* runScene();

    // Touch helpers, positions in points; converted to frame pixels (top-left
    // origin) and fed to the view's handlers as the platform would.
    void touchBegin(intptr_t id, const Vec2& points);
    void touchMove(intptr_t id, const Vec2& points);
    void touchEnd(intptr_t id, const Vec2& points);
    void touchCancel(intptr_t id, const Vec2& points);
    // Begin and end of touch 0 at the same place, no frame in between.
    void tap(const Vec2& points);

    // The per-test temporary directory (with a trailing '/').
    const std::string& tempDir() const { return _tempDir; }
    // The backends installed by SetUp (owned by their services).
    RecordingAudioEngine* audio() const { return _audio; }
    RecordingHostCall* host() const { return _host; }

private:
    ViewSetup _view = kPhoneView;
    std::string _tempDir;
    RecordingAudioEngine* _audio = nullptr;
    RecordingHostCall* _host = nullptr;
};

// A renderer that keeps every batch of the frames it draws (install it with
// Director::setRenderer, which takes ownership). clearBatches() between frames
// of interest; the batches of all frames since accumulate.
class RecordingRenderer : public Renderer {
public:
    struct Batch {
        Texture2D* texture;
        GLProgram* program;
        BlendFunc blend;
        std::vector<Quad> quads;
    };
    const std::vector<Batch>& batches() const { return _batches; }
    void clearBatches() { _batches.clear(); }
    // Every quad of the recorded batches, in submission order.
    std::vector<Quad> allQuads() const;

protected:
    void drawBatch(Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Quad* quads,
                   size_t count) override {
        _batches.push_back(Batch{texture, program, blend, std::vector<Quad>(quads, quads + count)});
    }

private:
    std::vector<Batch> _batches;
};

// Collects log lines while it lives (and keeps them off stderr).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return _lines; }
    // Lines containing the text.
    size_t count(const std::string& text) const;
    // Lines logged at the priority since the capture began (or was cleared), by the log's own
    // counts: a line from another thread is in them too.
    unsigned long count(LogPriority priority) const;
    void clear();

private:
    std::vector<std::string> _lines;
    unsigned long _countsAtStart[int(LogPriority::Error) + 1] = {};
};

// The death-test style for a child that must start as a fresh process (a library that reads
// its settings once per process, like OpenAL's drivers): "threadsafe" executes the test program
// anew. Under an emulator it cannot execute itself, so the child is forked: each test runs in a
// process of its own, which has not touched that library before the fork.
inline const char* freshProcessDeathTestStyle() {
#ifdef KE_TESTS_UNDER_EMULATOR
    return "fast";
#else
    return "threadsafe";
#endif
}

}  // namespace ke::test
