#include "base/StartupTrace.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "base/ProcessReset.h"

namespace ke {

namespace {

using Clock = std::chrono::steady_clock;

// Read on first use, and used while the program's statics are built (below), so that the
// origin is before main even when another file's statics time a step.
Clock::time_point origin() {
    static const Clock::time_point at = Clock::now();
    return at;
}
[[maybe_unused]] const Clock::time_point kOriginTaken = origin();

struct Steps {
    std::mutex mutex;
    std::vector<StartupTrace::Step> list;
};

Steps& steps() {
    static Steps* s = new Steps();  // a worker may still record during static destruction
    return *s;
}

const ProcessResetHook kReset(ResetStage::Platform, [] { StartupTrace::clear(); });

}  // namespace

double StartupTrace::nowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now() - origin()).count();
}

void StartupTrace::record(const char* name, double startMs, double endMs) {
    Steps& s = steps();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.list.size() >= kMaxSteps) return;
    if (s.list.capacity() == 0) s.list.reserve(kMaxSteps);
    s.list.push_back(Step{name, startMs, endMs});
}

std::vector<StartupTrace::Step> StartupTrace::getSteps() {
    Steps& s = steps();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.list;
}

bool StartupTrace::findStep(const char* name, Step& out) {
    Steps& s = steps();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Step& step : s.list) {
        if (std::strcmp(step.name, name) == 0) {
            out = step;
            return true;
        }
    }
    return false;
}

void StartupTrace::clear() {
    Steps& s = steps();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.list.clear();
}

}  // namespace ke
