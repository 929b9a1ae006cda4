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
//
// A timeline is outside data: lines are at most kMaxTimelineLine characters,
// frames at most kMaxFrames, positions finite and, once the game has its
// window, inside it; anything else is refused with the file and line.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "Options.h"
#include "base/Types.h"

namespace ke {
class EventListenerTouchOneByOne;
}

constexpr size_t kMaxTimelineLine = 256;
// Far more than a week of play holds, far less than memory holds.
constexpr size_t kMaxTimelineEvents = size_t(1) << 22;

struct TouchEvent {
    enum class Kind { Press, Release, Cancel };
    long frame = 0;
    Kind kind = Kind::Press;
    ke::Vec2 points;
    int finger = 0;
    int line = 0;  // the line it was read from, for messages (0: not read from a file)
};

struct TouchTimeline {
    std::vector<TouchEvent> events;  // by frame, in file order within a frame
    long endFrame = -1;              // -1 when the file has no end line
    std::string name;                // the file it was read from, for messages

    // false with "path:line: reason" in `error`. Only a regular file is read:
    // a folder or a pipe is refused, not taken for an empty timeline.
    bool load(const std::string& path, std::string& error);
    // The same, from a stream; `source` names it in messages.
    bool read(std::istream& in, const std::string& source, std::string& error);
    // Every event's position lies within the window (points, edges included).
    bool checkInside(const ke::Vec2& origin, const ke::Size& size, std::string& error) const;
    bool save(const std::string& path) const;
    // The text save() writes: positions with the digits that bring every float back exactly.
    void write(std::ostream& out) const;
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

// Hears every touch the game hears, whoever made it (mouse, keys, the
// autoplayer, a replay): a touch listener ahead of every other that claims
// each touch without swallowing it. It counts the presses; only when asked to
// keep them does it write the touches down, so that a long session that
// records nothing holds no history.
class TouchRecorder {
public:
    explicit TouchRecorder(bool keepEvents = true);
    ~TouchRecorder();
    TouchRecorder(const TouchRecorder&) = delete;
    TouchRecorder& operator=(const TouchRecorder&) = delete;

    // Listens on the director's event dispatcher from now on.
    void start();
    const TouchTimeline& getTimeline() const { return _timeline; }  // empty unless kept
    // Presses heard since start().
    long getPresses() const { return _presses; }
    // Stamps the end frame and writes the file.
    bool save(const std::string& path, long endFrame);

private:
    void add(TouchEvent::Kind kind, int finger, const ke::Vec2& points);

    const bool _keep;
    TouchTimeline _timeline;
    long _presses = 0;
    ke::EventListenerTouchOneByOne* _listener = nullptr;  // retained
};
