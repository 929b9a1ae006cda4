#pragma once
// Diagnostics. log() is the formatted debug log; logTagged() maps to the
// Android log (tag + priority) and to stderr elsewhere. A sink lets tests and
// the headless runner read what was logged.
#include <functional>
#include <string>

namespace ke {

enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Lines logged at `priority` since the process started, whether or not a sink
// took them; log() lines count as Debug. A runner compares these to tell a
// script that something went wrong without parsing the log.
unsigned long getLogCount(LogPriority priority);

// Receives every line (tag is "" for the debug log). Pass nullptr to remove.
// While a sink is set, lines still go to stderr unless `quiet` is true.
using LogSink = std::function<void(const std::string& tag, const std::string& line)>;
void setLogSink(LogSink sink, bool quiet = false);

}  // namespace ke
