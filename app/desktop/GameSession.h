#pragma once
// One sitting at the desktop game, window or headless: who plays (a person,
// the autoplayer, a replayed timeline), the optional recording, what came of
// it (the finished runs' distances) and the frame figures, reported as one
// JSON line. Frames are driven by the caller: beforeFrame(), mainLoop(dt),
// afterFrame().
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "RunObserver.h"
#include "TouchTimeline.h"

class AutoPlayer;
class ProofReplay;
struct RunProof;

namespace ke {
class Scene;
}

class GameSession {
public:
    // `windowed`: a person may play too; the session never ends by itself
    // unless --frames is given.
    GameSession(const DesktopOptions& options, bool windowed);
    ~GameSession();

    // Before launch: reads the timeline. false with a message.
    bool prepare(std::string& error);
    // Before a frame. false: the session is over and that frame is not run.
    // Before the first frame, with the game's window known, it refuses a
    // timeline that touches outside it: see getFailure().
    bool beforeFrame();
    // After a frame, with the wall time mainLoop took.
    void afterFrame(double seconds);

    // Why the session refused to start, before any frame ran; empty when it did not.
    const std::string& getFailure() const { return _failure; }

    // Writes the recording. false, with a message on stderr, when the session
    // did not do what it was asked: the recording cannot be written, the
    // autoplayer finished fewer runs than asked for, or (--strict) an
    // error-level line was logged.
    bool finish();
    std::string reportJson() const;

    const std::vector<long long>& getScores() const { return _scores; }
    // --proof: the device frame and safe insets the proof was played on, put into `options`
    // (the session must be played on them).
    bool proofFrame(DesktopOptions& options) const;
    const std::vector<RunDetail>& getRunDetails() const { return _runObserver.getRuns(); }

    // The running scene's class; a result scene (a plain scene holding the
    // result layer) is reported as "ClearLayer".
    static std::string sceneName(ke::Scene* scene);

private:
    bool loadProof(std::string& error);
    void writeProof();
    void observeScene();
    std::string startupSplitJson() const;
    std::string frameCpuJson() const;

    DesktopOptions _options;
    bool _windowed;
    std::unique_ptr<AutoPlayer> _autoPlayer;
    TouchTimeline _timeline;
    std::unique_ptr<TouchReplayer> _replayer;
    std::unique_ptr<TouchRecorder> _recorder;  // every touch the game heard (kept when recording)
    bool _started = false;                     // the first frame was let through
    std::string _failure;
    long _frameLimit = -1;  // frames to run; -1: no limit
    long _doneAt = -1;      // frame at which the autoplayer finished

    ke::Scene* _lastResult = nullptr;  // not retained: compared only
    std::vector<long long> _scores;
    RunObserver _runObserver;
    std::FILE* _detail = nullptr;  // --detail: a line is written as each run ends
    bool _proofWriteFailed = false;
    std::unique_ptr<RunProof> _proof;          // --proof: the run played back
    std::unique_ptr<ProofReplay> _proofReplay;

    std::chrono::steady_clock::time_point _createdAt;  // the runner's start, near enough
    double _startupSeconds = -1;                       // to the end of the first frame
    double _launchedSeconds = -1;                      // to the start of the first frame
    double _firstFrameSeconds = -1;
    size_t _launchLoads = 0;  // texture loads before the first frame
    size_t _textureBytesPeak = 0;
    long _frames = 0;
    double _busySeconds = 0;
    unsigned long long _drawCalls = 0, _quads = 0;
    double _overdrawSum = 0, _overdrawMax = 0;  // covered ÷ screen pixels

    // The game thread's CPU time per frame after the first, from the end of one frame to the
    // end of the next: the touches handed over before it, its mainLoop (with the picture's
    // swap in a window) and the session's own bookkeeping; not the autoplayer's planning.
    long long _cpuMarkNs = 0;
    long long _planningMarkNs = 0;
    long long _frameCpuMaxNs = 0;
    long _frameCpuMaxFrame = 0;
    std::vector<uint32_t> _frameCpuHistogram;  // frames per whole microsecond; the last holds the rest
};
