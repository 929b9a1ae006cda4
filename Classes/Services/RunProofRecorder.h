#pragma once
// Writes down each run as it is played, so that its end leaves a proof (RunProof): the random
// source when the run's screen is made and when its fade ends, every touch the game hears and
// every trip to the background from then to the first death, frame-exact, and the score.
//
// The game scene tells it what happens (made, ready, ended, cleared, left); the application
// tells it of the background. At the result the proof is kept as the last run's, and as the
// best run's of its mode when the run made a new best, beside the save file (written by a
// worker: the game thread never waits for the disk), and offered to the host.
//
// Game thread only. Per frame it does nothing; a touch costs one entry in a list reserved
// when the run's screen is made.
#include <cstdint>
#include <string>
#include <thread>

#include "Services/RunProof.h"

namespace ke {
class EventListenerTouchOneByOne;
}
class GameScene;

class RunProofRecorder {
public:
    static RunProofRecorder* getInstance();

    // Off while a balance study plays with other rules: its runs prove nothing.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Replaying `proof` (null: recording again). The next game scene made is the proof's run:
    // when its fade ends the random source is put where the proof says, and what the run then
    // does is measured the way a recording measures it, for the replayer to compare. Nothing
    // is recorded, kept or sent while replaying.
    void replay(const RunProof* proof);
    struct Replayed {
        bool made = false, ready = false, ended = false;
        uint32_t endFrame = 0;
        uint64_t world = 0;
        long long score = 0;
    };
    const Replayed& replayed() const { return _replayed; }
    // Frames since the fade of the run being written down (or replayed) ended.
    uint32_t framesSinceReady() const;

    // GameScene: made (before it draws anything), its fade in over, its world stopped (the first
    // death), the result reached with this score (a new best or not), or left for the title.
    void sceneMade(GameScene* scene, int mode);
    void sceneEntered(GameScene* scene);
    void sceneReady(GameScene* scene);
    void runEnded(GameScene* scene);
    void runCleared(GameScene* scene, long long score, bool best);
    void sceneLeft(GameScene* scene);
    // The application went to the background or came back.
    void lifecycle(bool background);

    // The last finished run's proof (RunProof bytes); empty before the first.
    const std::string& getLastProof() const { return _last; }
    // File names in the writable folder.
    static const char* lastRunFile() { return "last_run.proof"; }
    static const char* bestRunFile(int mode) { return mode == 2 ? "best_run_premium.proof" : "best_run_normal.proof"; }
    // Waits for the files handed to the worker (at exit, and before a test reads them).
    void waitForFiles();

    ~RunProofRecorder();

private:
    RunProofRecorder() = default;
    void listen();
    void stopListening();
    void add(RunProof::Kind kind, int finger, float x, float y);
    void saveFiles(std::string bytes, int mode, bool best);

    bool _enabled = true;
    const RunProof* _replaying = nullptr;  // not owned
    Replayed _replayed;
    GameScene* _scene = nullptr;  // the run being written down; not retained, compared only
    bool _ready = false;          // the fade has ended: touches count from here
    bool _ended = false;          // the world has stopped: the proof is complete but for the score
    uint64_t _readyFrame = 0;     // the director's frame count when the fade ended
    RunProof _proof;
    std::string _last;
    ke::EventListenerTouchOneByOne* _listener = nullptr;  // retained while listening
    std::thread _writer;
};
