#pragma once
// Diagnostics. logTagged() maps to the Android log (tag + priority) and to
// stderr elsewhere ("E/Tag: text"); a sink lets tests and the headless runner
// read what was logged.
//
// How the engine and the hosts (engine/, app/) log:
// - Always logTagged(LogPriority::X, kTag, "..."), with one
//   `constexpr const char* kTag = "<Module>";` per source file, the module
//   being the class the file is named for ("GLRenderer", "Node", "BMFont").
//   The text does not repeat the tag.
// - Error: a thing asked for is not done (a file refused, a GL failure, a
//   null argument). The desktop runner counts these lines, and `--strict`
//   fails a session that logged one, so a clean run of the shipped game
//   logs none.
// - Warn: done, but in a degraded or corrected way (part of a file left out,
//   a value clamped, a duplicate ignored).
// - Info: facts about start-up (the window, the context, the device).
// - Debug: chatter.
//
// log() is the game's own untagged debug log: the lines whose texts the game
// defines ("Player #%d die", "Play sound #%d die", "windowSize %f x %f",
// "visible size = %f %f", "native framesize = %f %f", "Cannot parse file: %s",
// ...) keep that form, as do the bridge's in-call lines under the tag
// "NativeInterface". Only code built with KE_GAME_DEBUG_LOG (the game, the
// tests) sees its declaration; an engine or host file that calls it does not
// compile.
#include <functional>
#include <string>

namespace ke {

enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

#if defined(KE_GAME_DEBUG_LOG) && defined(KE_GAME_DEBUG_LOG_SILENT)
// A store build of the phone's library (app/android/CMakeLists.txt): the game's
// debug lines say nothing and cost nothing; its formats are still checked.
// Internal linkage: the engine's own log() (Log.cpp) in the same library is not this one.
static inline __attribute__((format(printf, 1, 2))) void log(const char*, ...) {}
#elif defined(KE_GAME_DEBUG_LOG)
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
// Engine and host code: logTagged(LogPriority::X, kTag, "...") instead.
template <typename... Args>
void log(const char* format, Args... args) = delete;
#endif
void logTagged(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Lines logged at `priority` since the process started, whether or not a sink
// took them; log() lines count as Debug. A runner compares these to tell a
// script that something went wrong without parsing the log.
unsigned long getLogCount(LogPriority priority);

// Receives every line (tag is "" for the game's log()). Pass nullptr to remove.
// While a sink is set, lines still go to stderr unless `quiet` is true.
using LogSink = std::function<void(const std::string& tag, const std::string& line)>;
void setLogSink(LogSink sink, bool quiet = false);

}  // namespace ke
