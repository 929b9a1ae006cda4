#pragma once
// A timeline of touches: what a player did, frame by frame, so that a run can
// be played again exactly (same seed, same timeline, same run). Text, one
// event a line:
//
//   <frame> press|release|cancel <x> <y> [<finger>]
//
// frame: frames of 1/60 s run since launch when the touch happened (the event
// goes to the view just before frame + 1 runs); x, y: points from the
// window's lower-left corner; finger: a small id, 0 when left out. Lines
// starting with '#' are comments, except "# end <frame>", which the recorder
// writes last: the frame the recording stopped at.
#include <string>
#include <vector>

#include "base/Types.h"

namespace ke {
class EventListenerTouchOneByOne;
}

struct TouchEvent {
    enum class Kind { Press, Release, Cancel };
    long frame = 0;
    Kind kind = Kind::Press;
    ke::Vec2 points;
    int finger = 0;
};

struct TouchTimeline {
    std::vector<TouchEvent> events;  // by frame, in file order within a frame
    long endFrame = -1;              // -1 when the file has no end line

    // false with "path:line: reason" in `error`.
    bool load(const std::string& path, std::string& error);
    bool save(const std::string& path) const;
    // The frame after which nothing more happens: the end line, else the last event.
    long lastFrame() const;
};

// Feeds a timeline to the director's view, frame by frame.
class TouchReplayer {
public:
    explicit TouchReplayer(const TouchTimeline& timeline) : _timeline(timeline) {}
    // Before a frame: sends the events of `framesDone` (Director::getTotalFrames()).
    void beforeFrame(long framesDone);
    bool isFinished() const { return _next >= _timeline.events.size(); }

private:
    const TouchTimeline& _timeline;
    size_t _next = 0;
};

// Writes down every touch the game hears, whoever made it (mouse, keys, the
// autoplayer, a replay): a touch listener ahead of every other that claims
// each touch without swallowing it.
class TouchRecorder {
public:
    TouchRecorder();
    ~TouchRecorder();
    TouchRecorder(const TouchRecorder&) = delete;
    TouchRecorder& operator=(const TouchRecorder&) = delete;

    // Listens on the director's event dispatcher from now on.
    void start();
    const TouchTimeline& getTimeline() const { return _timeline; }
    // Presses heard since start().
    long getPresses() const { return _presses; }
    // Stamps the end frame and writes the file.
    bool save(const std::string& path, long endFrame);

private:
    void add(TouchEvent::Kind kind, int finger, const ke::Vec2& points);

    TouchTimeline _timeline;
    long _presses = 0;
    ke::EventListenerTouchOneByOne* _listener = nullptr;  // retained
};
