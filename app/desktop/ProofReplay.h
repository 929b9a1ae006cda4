#pragma once
// Plays a run proof again in the running game: the proof's run screen is made with the random
// source the proof names, comes in with the proof's fade, and from the fade's end hears the
// proof's touches and trips to the background at their frames. Used by `kettle verify` (as fast
// as the frames can go, then compared with the claim) and by `kettle --proof` (watched).
//
// The game must be launched on the proof's device frame and safe insets. Game thread only.
#include <string>

#include "Services/RunProof.h"

class ProofReplay {
public:
    explicit ProofReplay(const RunProof& proof) : _proof(proof) {}
    ~ProofReplay();
    ProofReplay(const ProofReplay&) = delete;
    ProofReplay& operator=(const ProofReplay&) = delete;

    // Before a frame. The first call makes the run's screen; later ones send what is due.
    void beforeFrame();
    // The run's screen came in and its world stopped: the replay is over.
    bool isOver() const;
    // The replay can no longer agree with the proof: its screen never came in, or its run went
    // on past the proof's end. Empty while it may still agree.
    const std::string& failure() const { return _failure; }
    // After isOver(): the replay agrees with the proof, or why not ("score differs: ...",
    // "replay differs: ...").
    bool agrees(std::string& why) const;
    long long replayedScore() const;
    uint32_t replayedFrames() const;

private:
    const RunProof& _proof;
    bool _started = false;
    long _framesToReady = 0;
    size_t _next = 0;
    std::string _failure;
};
