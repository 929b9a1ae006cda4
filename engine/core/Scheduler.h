#pragma once
// Per-frame calls and timers, driven by Director::mainLoop. One update(dt):
//   1. per-frame updates by priority (PRIORITY_SYSTEM first: the action
//      manager; then negative, 0, positive; equal priority in scheduling order),
//   2. timers in scheduling order,
//   3. functions queued with runOnGameThread.
// Anything scheduled during an update starts in the next one. Callbacks may
// schedule, unschedule (themselves or others) and pause freely: entries are
// only marked during an update and swept after it, so a running callback is
// never destroyed under itself. A target that is a Ref (a Node) is retained
// while its callback runs. Entries come from pools and lists are reserved, so
// a steady frame allocates nothing.
//
// Targets are identities (void*). Ref-derived targets convert to their Ref
// base through the Ref* overloads, so a node is the same target whichever
// class pointer names it.
#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace ke {

class Scheduler : public Ref {
public:
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffe;
    static constexpr int PRIORITY_SYSTEM = INT_MIN;

    Scheduler();
    ~Scheduler() override;

    // dt in seconds (scaled by the time scale).
    void update(float dt);

    // Calls callback every `interval` seconds (0 = every frame, with that
    // frame's dt), first after `delay` when delay > 0. repeat = calls after the
    // first (REPEAT_FOREVER for endless). The callback gets the time accumulated
    // since its previous call. A timer fires when the accumulated time reaches
    // its delay or interval less 1e-5 s, at most once per frame. Scheduling an
    // existing key of the target replaces that timer (counting starts again).
    // The new timer is paused if `paused` is set or the target's other entries
    // are paused.
    void schedule(const std::function<void(float)>& callback, void* target, float interval,
                  unsigned int repeat, float delay, bool paused, const std::string& key);
    void schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                  const std::string& key);
    void schedule(const std::function<void(float)>& callback, Ref* target, float interval,
                  unsigned int repeat, float delay, bool paused, const std::string& key);
    void schedule(const std::function<void(float)>& callback, Ref* target, float interval, bool paused,
                  const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unschedule(const std::string& key, Ref* target) { unschedule(key, id(target)); }
    // Timers and the per-frame update of the target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAllForTarget(Ref* target) { unscheduleAllForTarget(id(target)); }
    // Every timer and every per-frame update except the engine's own
    // (PRIORITY_SYSTEM), so that actions keep running.
    void unscheduleAll();
    bool isScheduled(const std::string& key, const void* target) const;
    bool isScheduled(const std::string& key, const Ref* target) const {
        return isScheduled(key, static_cast<const void*>(target));
    }

    // One per-frame call per target; scheduling again replaces it.
    void scheduleUpdate(const std::function<void(float)>& callback, void* target, int priority, bool paused);
    void scheduleUpdate(const std::function<void(float)>& callback, Ref* target, int priority, bool paused);
    void unscheduleUpdate(void* target);
    void unscheduleUpdate(Ref* target) { unscheduleUpdate(id(target)); }
    bool isUpdateScheduled(const void* target) const;
    bool isUpdateScheduled(const Ref* target) const {
        return isUpdateScheduled(static_cast<const void*>(target));
    }

    // Paused entries neither run nor count time.
    void pauseTarget(void* target);
    void pauseTarget(Ref* target) { pauseTarget(id(target)); }
    void resumeTarget(void* target);
    void resumeTarget(Ref* target) { resumeTarget(id(target)); }
    // True when the target has an entry and it is paused.
    bool isTargetPaused(const void* target) const;
    bool isTargetPaused(const Ref* target) const { return isTargetPaused(static_cast<const void*>(target)); }

    // Queues the function for the game thread. Safe to call from any thread.
    // The director runs the queue at the start of every frame, paused or not
    // (runQueuedFunctions); update() runs it too, after the timers, so what a
    // frame's own callbacks queue runs in that frame.
    void runOnGameThread(std::function<void()> function);
    // Runs what is queued now, in queueing order; what those functions queue
    // waits for the next run. Game thread only. Without a queued function it
    // takes no lock and allocates nothing.
    void runQueuedFunctions();

    // Multiplies every dt given to update(); 1 by default.
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

private:
    struct Timer {
        void* target = nullptr;
        Ref* ref = nullptr;  // the target when it is a Ref; retained during the callback
        std::string key;
        std::function<void(float)> callback;
        double interval = 0, delay = 0, elapsed = 0;
        unsigned int repeat = 0, executed = 0;
        bool useDelay = false, paused = false, dead = false;
    };
    struct UpdateEntry {
        void* target = nullptr;
        Ref* ref = nullptr;
        std::function<void(float)> callback;
        int priority = 0;
        bool paused = false, dead = false;
    };

    static void* id(Ref* r) { return static_cast<void*>(r); }
    void addTimer(const std::function<void(float)>& callback, void* target, Ref* ref, float interval,
                  unsigned int repeat, float delay, bool paused, const std::string& key);
    void addUpdate(const std::function<void(float)>& callback, void* target, Ref* ref, int priority,
                   bool paused);
    Timer* findTimer(const std::string& key, const void* target) const;
    bool hasPausedEntry(const void* target) const;
    void tick(Timer* timer, float dt);
    void insertUpdate(UpdateEntry* entry);
    // Frees dead entries and merges pending updates, unless an update runs.
    void sweep();

    std::vector<Timer*> _timers;                // scheduling order
    std::vector<UpdateEntry*> _updates;         // by priority, then scheduling order
    std::vector<UpdateEntry*> _pendingUpdates;  // scheduled during an update
    std::vector<Timer*> _timerPool;
    std::vector<UpdateEntry*> _updatePool;
    std::vector<Timer*> _deadTimers;  // scratch for sweep()
    std::vector<UpdateEntry*> _deadUpdates;
    int _updating = 0;
    bool _needsSweep = false;
    float _timeScale = 1.f;

    std::mutex _functionsMutex;
    std::vector<std::function<void()>> _functions;
    std::vector<std::function<void()>> _functionsRunning;
    std::atomic<bool> _hasFunctions{false};
};

}  // namespace ke
