#pragma once
// The desktop's stand-in for the app's Java host: C++ handlers for every
// static host method the game calls. Each request is logged on one debug line
// under the tag "DesktopHost" ("share text: ...", "analytics event:
// T_GAME_START", "scene 1", "ranking score 123 board 1") and kept in a short
// history for the headless report and the tests. Answers: connected; no
// storage permission; no reward video; empty strings.
#include <cstddef>
#include <string>
#include <vector>

#include "base/Types.h"

struct DesktopHostRequest {
    std::string method;  // the host method's name ("reportFlurryWithEvent")
    std::string line;    // what was logged
};

// The newest requests kept; older ones are dropped.
constexpr size_t kDesktopHostHistory = 64;

// Makes the desktop host the engine's host-call service (the service owns it)
// and clears the history.
void installDesktopHost();
// Oldest first, at most kDesktopHostHistory.
std::vector<DesktopHostRequest> getDesktopHostRequests();
void clearDesktopHostRequests();
// What the game reported with setWindowSize, in points; (0, 0) before that.
ke::Size getDesktopHostWindowSize();
