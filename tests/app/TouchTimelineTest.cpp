// Timelines read as text: what is accepted up to each limit, and the first
// thing past it refused with the line that holds it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TouchTimeline.h"

namespace {

struct Read {
    bool ok;
    std::string error;
    TouchTimeline timeline;
};

Read readText(const std::string& text) {
    Read r;
    std::istringstream in(text);
    r.ok = r.timeline.read(in, "t.txt", r.error);
    return r;
}

TEST(TouchTimelineRead, EachLimitHoldsUpToItsValueAndNotOnePast) {
    const std::string atCap = "# " + std::string(kMaxTimelineLine - 2, 'x');  // a line of exactly the cap
    const struct {
        const char* what;
        std::string text;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"a line at the cap", atCap + "\n12 press 10 10\n", nullptr},
        {"a line one past the cap", atCap + "x\n12 press 10 10\n", "t.txt:1: longer than"},
        {"the last line at the cap", "12 press 10 10\n" + atCap, nullptr},
        {"the end on the last event's frame", "12 press 10 10\n14 release 10 10\n# end 14\n", nullptr},
        {"the end before it", "12 press 10 10\n14 release 10 10\n# end 13\n", "t.txt:3: the end frame 13"},
        {"a NUL byte", std::string("12 press 10 10\n14 release 10 10\0 99 press 1 1\n", 45),
         "t.txt:2: holds a NUL"},
        {"a NUL byte in a comment", std::string("#\0\n12 press 10 10\n", 19), "t.txt:1: holds a NUL"},
        {"a signed frame", "+12 press 10 10\n", "t.txt:1: bad frame"},
        {"a signed finger", "12 press 10 10 +1\n", "t.txt:1: bad finger"},
        {"a signed end", "12 press 10 10\n# end +20\n", "t.txt:2: bad end frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readText(c.text);
        EXPECT_EQ(r.ok, c.error == nullptr) << r.error;
        if (c.error) {
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        } else {
            EXPECT_FALSE(r.timeline.events.empty());
        }
    }
}

}  // namespace
