// This file defines the game's log() too, so it sees its declaration.
#define KE_GAME_DEBUG_LOG 1
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace ke {

namespace {

struct SinkState {
    // Shared so that a line in flight keeps its sink alive if the sink replaces itself, without
    // copying the function (a copy of a capturing sink would allocate on every line). Read and
    // replaced with the atomic shared_ptr functions: any thread may log while the sink changes.
    std::shared_ptr<const LogSink> sink;
    std::atomic<bool> quiet{false};
};

// A sink that logs must not recurse into itself; that is a matter of one thread: a line from
// another thread while this one is in the sink goes to the sink as usual.
bool& inSink() {
    thread_local bool inside = false;
    return inside;
}

SinkState& state() {
    static SinkState* s = new SinkState();  // usable during static destruction
    return *s;
}

// Per priority, indexed by its Android value (2..6); atomic because a decoder or audio thread may
// log too.
std::atomic<unsigned long> gCounts[8];

void count(LogPriority priority) {
    const int p = int(priority);
    if (p >= 0 && p < 8) gCounts[p].fetch_add(1, std::memory_order_relaxed);
}

// Where a line is formatted. The outermost line of each thread reuses one buffer whose capacity
// only grows, so logging from a frame allocates nothing once a line of that length has been
// seen; a line logged while another is still being delivered gets its own string.
class LineBuffer {
public:
    LineBuffer() {
        int& depth = nesting();
        _shared = depth == 0;
        ++depth;
    }
    ~LineBuffer() { --nesting(); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    std::string& line() { return _shared ? sharedLine() : _own; }
    std::string& tag() { return _shared ? sharedTag() : _ownTag; }

private:
    static int& nesting() {
        thread_local int depth = 0;
        return depth;
    }
    static std::string& sharedLine() {
        thread_local std::string line = [] {
            std::string s;
            s.reserve(1024);
            return s;
        }();
        return line;
    }
    static std::string& sharedTag() {
        thread_local std::string tag = [] {
            std::string s;
            s.reserve(64);
            return s;
        }();
        return tag;
    }
    bool _shared = false;
    std::string _own, _ownTag;
};

void format(std::string& out, const char* fmt, va_list args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) {
        out.assign("(bad log format) ");
        out.append(fmt);
        return;
    }
    if (size_t(n) < sizeof buf) {
        out.assign(buf, size_t(n));
        return;
    }
    // vsnprintf writes the terminator too: give it room, then drop it.
    out.resize(size_t(n) + 1);
    std::vsnprintf(&out[0], out.size(), fmt, args);
    out.resize(size_t(n));
}

// Returns true when the line should still be written to the platform log.
bool toSink(std::string& tagBuffer, const char* tag, const std::string& line) {
    SinkState& s = state();
    bool& inside = inSink();
    if (inside) return true;
    // A copy: the sink may replace itself, or another thread may replace it, during the call.
    const std::shared_ptr<const LogSink> sink = std::atomic_load(&s.sink);
    if (!sink) return true;
    inside = true;
    tagBuffer.assign(tag);
    (*sink)(tagBuffer, line);
    inside = false;
    return !s.quiet.load(std::memory_order_relaxed);
}

}  // namespace

unsigned long getLogCount(LogPriority priority) {
    const int p = int(priority);
    return p >= 0 && p < 8 ? gCounts[p].load(std::memory_order_relaxed) : 0;
}

void log(const char* fmt, ...) {
    count(LogPriority::Debug);
    LineBuffer buffer;
    std::string& line = buffer.line();
    va_list args;
    va_start(args, fmt);
    format(line, fmt, args);
    va_end(args);
    if (!toSink(buffer.tag(), "", line)) return;
#ifdef __ANDROID__
    __android_log_print(ANDROID_LOG_DEBUG, "ke", "%s", line.c_str());
#else
    std::fprintf(stderr, "%s\n", line.c_str());
#endif
}

void logTagged(LogPriority priority, const char* tag, const char* fmt, ...) {
    count(priority);
    LineBuffer buffer;
    std::string& line = buffer.line();
    va_list args;
    va_start(args, fmt);
    format(line, fmt, args);
    va_end(args);
    if (!tag) tag = "";
    if (!toSink(buffer.tag(), tag, line)) return;
#ifdef __ANDROID__
    __android_log_print(int(priority), tag, "%s", line.c_str());
#else
    static const char kLetters[] = "??VDIWE";
    int p = int(priority);
    char letter = (p >= 2 && p <= 6) ? kLetters[p] : '?';
    std::fprintf(stderr, "%c/%s: %s\n", letter, tag, line.c_str());
#endif
}

void setLogSink(LogSink sink, bool quiet) {
    SinkState& s = state();
    std::shared_ptr<const LogSink> next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    s.quiet.store(next ? quiet : false, std::memory_order_relaxed);
    std::atomic_store(&s.sink, std::move(next));
}

}  // namespace ke
