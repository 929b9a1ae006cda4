#pragma once
// Command line of the desktop runner. Sizes in device pixels, times in frames
// of 1/60 s. Unset strings are empty.
#include <cstdint>
#include <string>

// No session, --frames or timeline goes past this frame: a week at 60 frames
// a second, far beyond any real session, and far from where frame arithmetic
// could overflow.
constexpr long kMaxFrames = 7L * 24 * 60 * 60 * 60;
// The sides a device frame may have, in pixels: from below the smallest phone
// screen to above the largest tablet; a larger frame would be a screenshot
// buffer of gigabytes.
constexpr int kMinDeviceSide = 120;
constexpr int kMaxDeviceSide = 4096;

struct DesktopOptions {
    int deviceWidth = 640;  // --device WxH: the phone's frame in pixels
    int deviceHeight = 960;
    long frames = 600;       // --frames N: run length (headless default 600; window: until quit)
    bool hasFrames = false;  // --frames was given (autoplay and replays then stop there too)
    bool hasSeed = false;    // --seed S: otherwise the random source seeds itself
    uint64_t seed = 0;
    bool headless = false;          // --headless: no window, null renderer, one JSON line
    std::string screenshotPath;     // --screenshot FILE: write the last frame (needs GL)
    std::string writableDir;        // --writable-dir DIR: save files go here
    std::string resourcesDir;       // --resources DIR: the game's assets (empty: the built-in folder)
    bool autoplay = false;          // --autoplay: a scripted player
    int runs = 1;                   // --runs N: autoplayed runs
    bool hasRuns = false;           // --runs was given
    std::string tapsFile;           // --taps FILE: replay a press/release timeline
    std::string recordFile;         // --record FILE: record the press/release timeline
    std::string skill = "regular";  // --skill NAME: the autoplayer's skill (beginner, regular, expert)
    std::string detailFile;         // --detail FILE: one JSON line per finished run
    bool strict = false;            // --strict: an error-level log line fails the session
    std::string tuningFile;         // --tuning FILE: a balance study's difficulty rules (Tuning)
    std::string proofsDir;          // --proofs DIR: every finished run's proof, run_<n>.proof
    std::string proofFile;          // --proof FILE: play a run proof back (to watch it)
    bool help = false;              // --help
};

// False with a one-line message in `error` when an option is unknown or
// malformed, or options that do not go together are given.
bool parseDesktopOptions(int argc, const char* const argv[], DesktopOptions& out, std::string& error);
const char* desktopUsage();
