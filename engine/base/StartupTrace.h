#pragma once
// Where a launch's time goes. The hosts and the engine time the steps of
// their start-up (SDL, the window, the context, the renderer's programs, the
// sound device, the launch's parts, the first frame and its swap) and a
// report reads them back, each step with its start and its end in
// milliseconds since the program's origin: the moment its statics were built,
// just before main (what the loader did before that is not seen from inside).
// Steps may overlap (a worker's step beside the main thread's) and any thread
// may record. Start-up only: the first kMaxSteps steps are kept, the rest
// dropped, and a process reset forgets them.
#include <cstddef>
#include <vector>

namespace ke {

class StartupTrace {
public:
    struct Step {
        const char* name;  // a string literal: kept, not copied
        double startMs;
        double endMs;
    };
    static constexpr size_t kMaxSteps = 64;

    // Milliseconds since the origin, on the steady clock.
    static double nowMs();
    static void record(const char* name, double startMs, double endMs);
    // In the order they were recorded (the order their ends were reached).
    static std::vector<Step> getSteps();
    // The first step of that name, or nullptr.
    static bool findStep(const char* name, Step& out);
    static void clear();

    // Times the scope it lives in as one step.
    class Scope {
    public:
        explicit Scope(const char* name) : _name(name), _startMs(nowMs()) {}
        ~Scope() { record(_name, _startMs, nowMs()); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const char* _name;
        double _startMs;
    };
};

}  // namespace ke
