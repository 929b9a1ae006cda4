#include "TouchTimeline.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

const char* kindName(TouchEvent::Kind kind) {
    switch (kind) {
        case TouchEvent::Kind::Press: return "press";
        case TouchEvent::Kind::Release: return "release";
        case TouchEvent::Kind::Cancel: return "cancel";
    }
    return "?";
}

bool parseKind(const std::string& word, TouchEvent::Kind& kind) {
    if (word == "press") kind = TouchEvent::Kind::Press;
    else if (word == "release") kind = TouchEvent::Kind::Release;
    else if (word == "cancel") kind = TouchEvent::Kind::Cancel;
    else return false;
    return true;
}

bool parseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end && *end == '\0';
}

bool parseWhole(const std::string& word, long minValue, long& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < minValue) return false;
    out = v;
    return true;
}

}  // namespace

// ---- file ------------------------------------------------------------------------------------

bool TouchTimeline::load(const std::string& path, std::string& error) {
    events.clear();
    endFrame = -1;
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;  // blank
        if (first[0] == '#') {
            std::string tag, value;
            if (first == "#" && (words >> tag) && tag == "end" && (words >> value)) {
                if (!parseWhole(value, 0, endFrame)) return fail("bad end frame '" + value + "'");
            }
            continue;
        }
        TouchEvent e;
        std::string kind, x, y, finger, extra;
        if (!parseWhole(first, 0, e.frame)) return fail("bad frame '" + first + "'");
        if (!(words >> kind >> x >> y)) return fail("want: frame press|release|cancel x y [finger]");
        if (!parseKind(kind, e.kind)) return fail("'" + kind + "' is not press, release or cancel");
        double px = 0, py = 0;
        if (!parseNumber(x, px) || !parseNumber(y, py)) return fail("bad position '" + x + " " + y + "'");
        e.points = ke::Vec2(float(px), float(py));
        if (words >> finger) {
            long f = 0;
            if (!parseWhole(finger, 0, f) || f > 1000) return fail("bad finger '" + finger + "'");
            e.finger = int(f);
        }
        if (words >> extra) return fail("unexpected '" + extra + "'");
        if (!events.empty() && e.frame < events.back().frame) return fail("frames must not go back");
        events.push_back(e);
    }
    return true;
}

bool TouchTimeline::save(const std::string& path) const {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    std::fprintf(out, "# kettle touch timeline: frame press|release|cancel x y [finger]\n");
    std::fprintf(out, "# frames of 1/60 s since launch; points from the lower-left corner\n");
    for (const TouchEvent& e : events) {
        // %.9g keeps every float exactly.
        std::fprintf(out, "%ld %s %.9g %.9g", e.frame, kindName(e.kind), double(e.points.x), double(e.points.y));
        if (e.finger != 0) std::fprintf(out, " %d", e.finger);
        std::fputc('\n', out);
    }
    if (endFrame >= 0) std::fprintf(out, "# end %ld\n", endFrame);
    const bool ok = std::ferror(out) == 0;
    return std::fclose(out) == 0 && ok;
}

long TouchTimeline::lastFrame() const {
    if (endFrame >= 0) return endFrame;
    return events.empty() ? 0 : events.back().frame;
}

// ---- replay ----------------------------------------------------------------------------------

void TouchReplayer::beforeFrame(long framesDone) {
    ke::GLView* view = ke::Director::getInstance()->getOpenGLView();
    const std::vector<TouchEvent>& events = _timeline.events;
    while (_next < events.size() && events[_next].frame <= framesDone) {
        const TouchEvent& e = events[_next++];
        if (!view) continue;
        const ke::Vec2 px = view->convertPointsToFramePixels(e.points);
        const intptr_t id = e.finger;
        switch (e.kind) {
            case TouchEvent::Kind::Press: view->handleTouchesBegin(1, &id, &px.x, &px.y); break;
            case TouchEvent::Kind::Release: view->handleTouchesEnd(1, &id, &px.x, &px.y); break;
            case TouchEvent::Kind::Cancel: view->handleTouchesCancel(1, &id, &px.x, &px.y); break;
        }
    }
}

// ---- recording -------------------------------------------------------------------------------

TouchRecorder::TouchRecorder() { _timeline.events.reserve(4096); }

TouchRecorder::~TouchRecorder() {
    if (!_listener) return;
    if (ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
}

void TouchRecorder::start() {
    if (_listener) return;
    ke::EventDispatcher* dispatcher = ke::Director::getInstance()->getEventDispatcher();
    auto* listener = ke::EventListenerTouchOneByOne::create();
    if (!dispatcher || !listener) return;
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
    listener->retain();
    _listener = listener;
}

void TouchRecorder::add(TouchEvent::Kind kind, int finger, const ke::Vec2& points) {
    TouchEvent e;
    e.frame = long(ke::Director::getInstance()->getTotalFrames());
    e.kind = kind;
    e.points = points;
    e.finger = finger;
    _timeline.events.push_back(e);
    if (kind == TouchEvent::Kind::Press) ++_presses;
}

bool TouchRecorder::save(const std::string& path, long endFrame) {
    _timeline.endFrame = endFrame;
    return _timeline.save(path);
}
