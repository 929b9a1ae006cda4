#pragma once
// One reset for every piece of process-wide state: tests, benchmarks and fuzz
// harnesses call resetProcessState() to come back to what a process that has
// just started holds, without a list of singletons of their own. Each
// singleton joins where it is defined, with a hook at namespace scope (or a
// static member, when the reset needs private parts):
//
//     const ke::ProcessResetHook kReset(ke::ResetStage::Caches, [] { ... });
//
// so a program takes part with exactly the singletons it links, and a new
// singleton is reset everywhere the day it registers. The game's singletons
// join the same way. Game thread only.
//
// The stages run in the order below; within one stage the hooks run in the
// order they registered (static initialisation, unspecified across files),
// so hooks of one stage must not depend on each other.
//
// After a reset the director has no view and a content scale of 1: whoever
// resets installs the frame, design size and scale it wants. The engine has
// no frame of its own.
//
// Not reset, on purpose: the log sink (a capture owns it for its own scope,
// which may span a reset), the application object and the store's file-call
// table (their owners' for the same reason), the GL context and what follows
// it (it outlives renderers and tests), and scratch storage that is empty
// between calls.
namespace ke {

enum class ResetStage {
    // The scenes leave: their exit call-ins still find every service, cache
    // and backend. The director's scheduler, actions and listeners start afresh.
    Scenes,
    // Singletons the game builds on the engine (its sound switches, screen
    // caches, catalogue, touch registry).
    Game,
    // Sprite frames, textures, fonts and shader programs.
    Caches,
    // The director's renderer (after the textures it may have uploaded), its
    // view and its settings.
    Display,
    // The key-value store: unsaved changes written, the file forgotten.
    Stores,
    // Files, audio, host calls and the random source.
    Platform,
};

using ProcessResetFunction = void (*)();

// Registers `reset` for `stage` for the rest of the process.
class ProcessResetHook {
public:
    ProcessResetHook(ResetStage stage, ProcessResetFunction reset);
    ProcessResetHook(const ProcessResetHook&) = delete;
    ProcessResetHook& operator=(const ProcessResetHook&) = delete;
};

// Runs every registered hook, stage by stage. A call from inside a hook is
// refused with a log line.
void resetProcessState();

}  // namespace ke
