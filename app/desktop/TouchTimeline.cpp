#include "TouchTimeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Director.h"
#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "core/GLView.h"
#include "core/Touch.h"

namespace {

// Ahead of every listener of the game (the lowest fixed priority is heard first).
constexpr int kRecorderPriority = INT_MIN + 1;

// These words must match those parseKind() accepts, or a saved recording could not be read back.
const char* kindName(TouchEvent::Kind kind) {
    switch (kind) {
        case TouchEvent::Kind::Press:
            return "press";
        case TouchEvent::Kind::Release:
            return "release";
        case TouchEvent::Kind::Cancel:
            return "cancel";
    }
    return "?";
}

bool parseKind(const std::string& word, TouchEvent::Kind& kind) {
    if (word == "press")
        kind = TouchEvent::Kind::Press;
    else if (word == "release")
        kind = TouchEvent::Kind::Release;
    else if (word == "cancel")
        kind = TouchEvent::Kind::Cancel;
    else
        return false;
    return true;
}

// A position: finite, and no further from the window than any window is big
// (the window itself is checked once the game has one).
bool parsePosition(const std::string& word, float& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // strtod also reads "nan" and "inf", which would pass a check of errno and end alone. The
    // bound on size comes before the narrowing to float.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = float(v);
    return true;
}

// Digits only: strtol would also take a sign ("+5", "-0").
bool parseWhole(const std::string& word, long minValue, long maxValue, long& out) {
    if (word.empty() || word[0] < '0' || word[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < minValue || v > maxValue) return false;
    out = v;
    return true;
}

// One line without its newline. 0 at the end of the input, -1 when the line
// is longer than kMaxTimelineLine, -2 when it holds a NUL byte (the parsing
// would stop there and play what stands before it), 1 otherwise.
int readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf) return 0;
    bool any = false, nul = false;
    for (int c = buf->sbumpc(); c != std::char_traits<char>::eof(); c = buf->sbumpc()) {
        any = true;
        if (c == '\n') break;
        if (line.size() >= kMaxTimelineLine) return -1;
        nul = nul || c == '\0';
        line.push_back(char(c));
    }
    if (nul) return -2;
    return any ? 1 : 0;
}

}  // namespace

// ---- file ------------------------------------------------------------------------------------

bool TouchTimeline::load(const std::string& path, std::string& error) {
    events.clear();
    endFrame = -1;
    name = path;
    struct stat st;
    // Checked before opening, because opening a folder may succeed and fail only on reading, and
    // opening a pipe could block. stat follows links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a timeline file (" + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                ")";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    return read(in, path, error);
}

bool TouchTimeline::read(std::istream& in, const std::string& source, std::string& error) {
    events.clear();
    endFrame = -1;
    name = source;
    std::string line;
    int number = 0;
    int endLine = 0;
    for (;;) {
        const int got = readLine(in, line);
        if (got == 0) break;
        ++number;
        auto fail = [&](const std::string& why) {
            error = source + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        if (got == -1) return fail("longer than " + std::to_string(kMaxTimelineLine) + " characters");
        if (got == -2) return fail("holds a NUL byte");
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;  // blank
        if (first[0] == '#') {
            std::string tag, value;
            if (first == "#" && (words >> tag) && tag == "end" && (words >> value)) {
                if (!parseWhole(value, 0, kMaxFrames, endFrame))
                    return fail("bad end frame '" + value + "' (0 to " + std::to_string(kMaxFrames) + ")");
                endLine = number;
            }
            continue;
        }
        TouchEvent e;
        e.line = number;
        std::string kind, x, y, finger, extra;
        if (!parseWhole(first, 0, kMaxFrames, e.frame))
            return fail("bad frame '" + first + "' (0 to " + std::to_string(kMaxFrames) + ")");
        if (!(words >> kind >> x >> y)) return fail("want: frame press|release|cancel x y [finger]");
        if (!parseKind(kind, e.kind)) return fail("'" + kind + "' is not press, release or cancel");
        if (!parsePosition(x, e.points.x) || !parsePosition(y, e.points.y))
            return fail("bad position '" + x + " " + y + "': not a finite number inside a window");
        if (words >> finger) {
            long f = 0;
            if (!parseWhole(finger, 0, 1000, f)) return fail("bad finger '" + finger + "'");
            e.finger = int(f);
        }
        if (words >> extra) return fail("unexpected '" + extra + "'");
        if (!events.empty() && e.frame < events.back().frame) return fail("frames must not go back");
        if (events.size() >= kMaxTimelineEvents)
            return fail("more than " + std::to_string(kMaxTimelineEvents) + " events");
        events.push_back(e);
    }
    if (endFrame >= 0 && !events.empty() && events.back().frame > endFrame) {
        error = source + ":" + std::to_string(endLine) + ": the end frame " + std::to_string(endFrame) +
                " comes before the event of line " + std::to_string(events.back().line);
        return false;
    }
    return true;
}

bool TouchTimeline::checkInside(const ke::Vec2& origin, const ke::Size& size, std::string& error) const {
    // All four edges count as inside: with origin 0,0 and a size of 640 by 960, x = 640 passes and
    // x = 640.5 is refused.
    const float right = origin.x + size.width, top = origin.y + size.height;
    for (const TouchEvent& e : events) {
        if (e.points.x >= origin.x && e.points.x <= right && e.points.y >= origin.y && e.points.y <= top)
            continue;
        char window[160];
        // The position gets nine digits so that one just past an edge is not rounded to look as if
        // it were on it.
        std::snprintf(window, sizeof window, "%.9g %.9g is outside the window (%g %g to %g %g points)",
                      double(e.points.x), double(e.points.y), double(origin.x), double(origin.y),
                      double(right), double(top));
        error = name + ":" + std::to_string(e.line) + ": " + window;
        return false;
    }
    return true;
}

void TouchTimeline::write(std::ostream& out) const {
    // Neither heading has "end" as its first word, so read() skips both as comments.
    out << "# kettle touch timeline: frame press|release|cancel x y [finger]\n";
    out << "# frames of 1/60 s since launch; points from the lower-left corner\n";
    char line[128];
    for (const TouchEvent& e : events) {
        // %.9g brings every float back exactly.
        int n = std::snprintf(line, sizeof line, "%ld %s %.9g %.9g", e.frame, kindName(e.kind),
                              double(e.points.x), double(e.points.y));
        // Finger 0 is left out to keep the common line short. The offset n is used only once it is
        // known to lie within the buffer.
        if (e.finger != 0 && n > 0 && size_t(n) < sizeof line)
            n += std::snprintf(line + n, sizeof line - size_t(n), " %d", e.finger);
        out << line << '\n';
    }
    if (endFrame >= 0) out << "# end " << endFrame << '\n';
}

bool TouchTimeline::save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    write(out);
    // Buffered data may reach the disk only at close, so a full disk can show up here; the state
    // is therefore tested afterwards.
    out.close();
    return !out.fail();
}

long TouchTimeline::lastFrame() const {
    // A stated end wins, since a session may go on after its last touch.
    if (endFrame >= 0) return endFrame;
    return events.empty() ? 0 : events.back().frame;
}

// ---- replay ----------------------------------------------------------------------------------

void TouchReplayer::beforeFrame(long framesDone) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    const std::vector<TouchEvent>& events = _timeline.events;
    // Hands over everything due by now: with framesDone at 120, events of frames up to 120 go in
    // before the next frame runs. Using <= means that events are delivered late rather than lost
    // if a frame number is skipped.
    while (_next < events.size() && events[_next].frame <= framesDone) {
        const TouchEvent& e = events[_next++];
        // Without a view the event is already stepped past, so it is dropped and not tried again
        // later.
        if (!view) continue;
        // The view's touch handlers take frame pixels, as from a real screen, so the stored points
        // are converted first.
        const ke::Vec2 px = view->convertPointsToFramePixels(e.points);
        const intptr_t id = e.finger;
        switch (e.kind) {
            case TouchEvent::Kind::Press:
                view->handleTouchesBegin(1, &id, &px.x, &px.y);
                break;
            case TouchEvent::Kind::Release:
                view->handleTouchesEnd(1, &id, &px.x, &px.y);
                break;
            case TouchEvent::Kind::Cancel:
                view->handleTouchesCancel(1, &id, &px.x, &px.y);
                break;
        }
    }
}

// ---- recording -------------------------------------------------------------------------------

TouchRecorder::TouchRecorder(bool keepEvents) : _keep(keepEvents) {
    // Room in advance, so that the list seldom has to grow while frames are being timed.
    if (_keep) _timeline.events.reserve(4096);
}

TouchRecorder::~TouchRecorder() {
    if (!_listener) return;
    // The callbacks hold a pointer to this recorder, so the listener must leave the dispatcher
    // before the recorder goes.
    if (ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
}

void TouchRecorder::start() {
    if (_listener) return;
    ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher();
    auto* listener = ke::EventListenerTouchOneByOne::create();
    // Nothing is recorded in this case, but _listener stays null, so start() may be called again.
    if (!dispatcher || !listener) return;
    // The recorder is heard first and claims each touch; swallowing would keep those touches from
    // the game.
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](ke::Touch* t, ke::Event*) {
        add(TouchEvent::Kind::Press, t->getID(), t->getLocation());
        return true;  // claimed, so that its end is heard too
    };
    listener->onTouchEnded = [this](ke::Touch* t, ke::Event*) {
        add(TouchEvent::Kind::Release, t->getID(), t->getLocation());
    };
    listener->onTouchCancelled = [this](ke::Touch* t, ke::Event*) {
        add(TouchEvent::Kind::Cancel, t->getID(), t->getLocation());
    };
    dispatcher->addEventListenerWithFixedPriority(listener, kRecorderPriority);
    // Our own reference, given back in the destructor.
    listener->retain();
    _listener = listener;
}

void TouchRecorder::add(TouchEvent::Kind kind, int finger, const ke::Vec2& points) {
    // Counted before the test of _keep, so the number of presses is right even when no events are
    // stored. The comparison adds 1 for a press and 0 otherwise.
    _presses += kind == TouchEvent::Kind::Press;
    if (!_keep) return;
    TouchEvent e;
    e.frame = long(ke::Director::getInstance()->getTotalFrames());
    e.kind = kind;
    e.points = points;
    e.finger = finger;
    _timeline.events.push_back(e);
}

bool TouchRecorder::save(const std::string& path, long endFrame) {
    // A negative endFrame makes write() leave out the end line.
    _timeline.endFrame = endFrame;
    return _timeline.save(path);
}
