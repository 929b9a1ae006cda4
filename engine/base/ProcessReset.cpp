#include "base/ProcessReset.h"

#include <vector>

#include "base/Log.h"

namespace ke {

namespace {
constexpr const char* kTag = "ProcessReset";

struct Entry {
    ResetStage stage;
    ProcessResetFunction reset;
};

// Never destroyed: hooks register during static initialisation, from any
// file, and a reset may come as late as static destruction.
std::vector<Entry>& entries() {
    static auto* list = new std::vector<Entry>();
    return *list;
}

bool g_resetting = false;

constexpr ResetStage kStages[] = {ResetStage::Scenes,  ResetStage::Game,   ResetStage::Caches,
                                  ResetStage::Display, ResetStage::Stores, ResetStage::Platform};

}  // namespace

ProcessResetHook::ProcessResetHook(ResetStage stage, ProcessResetFunction reset) {
    if (reset) entries().push_back(Entry{stage, reset});
}

void resetProcessState() {
    if (g_resetting) {
        logTagged(LogPriority::Error, kTag, "a reset asked for from inside a reset; ignored");
        return;
    }
    g_resetting = true;
    for (ResetStage stage : kStages) {
        for (size_t i = 0; i < entries().size(); ++i)
            if (entries()[i].stage == stage) entries()[i].reset();
    }
    g_resetting = false;
}

}  // namespace ke
