// The `kettle` executable as a user runs it: headless sessions, autoplayed
// and replayed, read back from the JSON line it prints last.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    std::string json;  // the last line of stdout
};

class KettleCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ke_cli_XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        _dir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    std::string path(const std::string& name) const { return _dir + "/" + name; }

    // Runs kettle with the arguments (SDL on its offscreen and dummy drivers).
    // A kettle that hangs is stopped and fails the test (exit 124).
    Outcome kettle(const std::string& args) const {
        Outcome run;
        const std::string errFile = path("stderr.txt");
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" +
                                    std::string(KE_KETTLE_EXE) + "' " + args + " 2>'" + errFile + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (FILE* err = std::fopen(errFile.c_str(), "r")) {
            while ((n = fread(buf.data(), 1, buf.size(), err)) > 0) run.err.append(buf.data(), n);
            std::fclose(err);
        }
        std::string trimmed = run.out;
        while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
        const size_t nl = trimmed.rfind('\n');
        run.json = nl == std::string::npos ? trimmed : trimmed.substr(nl + 1);
        return run;
    }

    // The text after "key": in a flat JSON object.
    static std::string field(const std::string& json, const std::string& key) {
        const std::string tag = "\"" + key + "\":";
        const size_t at = json.find(tag);
        if (at == std::string::npos) return std::string();
        const size_t start = at + tag.size();
        size_t end = start;
        if (json[start] == '[') {
            end = json.find(']', start) + 1;
        } else if (json[start] == '"') {
            end = json.find('"', start + 1) + 1;
        } else {
            while (end < json.size() && json[end] != ',' && json[end] != '}') ++end;
        }
        return json.substr(start, end - start);
    }
    static long long number(const std::string& json, const std::string& key) {
        const std::string text = field(json, key);
        return text.empty() ? -1 : std::atoll(text.c_str());
    }
    static std::vector<long long> numbers(const std::string& json, const std::string& key) {
        std::vector<long long> out;
        const std::string text = field(json, key);
        if (text.size() < 2) return out;
        const std::string inner = text.substr(1, text.size() - 2);
        size_t pos = 0;
        while (pos < inner.size()) {
            size_t comma = inner.find(',', pos);
            if (comma == std::string::npos) comma = inner.size();
            out.push_back(std::atoll(inner.substr(pos, comma - pos).c_str()));
            pos = comma + 1;
        }
        return out;
    }
    static std::vector<long long> topThree(std::vector<long long> scores) {
        std::sort(scores.begin(), scores.end(), std::greater<long long>());
        scores.resize(3, 0);
        return scores;
    }

    std::string _dir;
};

TEST_F(KettleCliTest, TwentyAutoplayedRunsFillTheBestListAndCountThePlays) {
    const std::string args = "--headless --autoplay --runs 20 --seed 1 --writable-dir '" + path("save") + "'";
    const Outcome first = kettle(args);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<long long> scores = numbers(first.json, "scores");
    ASSERT_EQ(scores.size(), 20u) << first.json;
    EXPECT_EQ(number(first.json, "runs"), 20);
    EXPECT_EQ(field(first.json, "scene"), "\"ClearLayer\"");
    EXPECT_EQ(numbers(first.json, "best"), topThree(scores));
    EXPECT_EQ(number(first.json, "plays"), 20);
    for (const char* key : {"frames", "draw_calls_per_frame", "quads_per_frame", "update_us_per_frame"})
        EXPECT_FALSE(field(first.json, key).empty()) << key;
    // A player, not a wall: runs end, and some get far.
    EXPECT_GT(*std::max_element(scores.begin(), scores.end()), 100);
    EXPECT_LT(*std::min_element(scores.begin(), scores.end()), 300);

    // The same seed on the same save: the same runs, and the saves add up.
    const Outcome second = kettle(args);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(numbers(second.json, "scores"), scores);
    EXPECT_EQ(number(second.json, "plays"), 40);
    std::vector<long long> both = scores;
    both.insert(both.end(), scores.begin(), scores.end());
    EXPECT_EQ(numbers(second.json, "best"), topThree(both));
}

TEST_F(KettleCliTest, RecordedTimelineReplaysTheSameRuns) {
    const Outcome recorded = kettle("--headless --autoplay --runs 3 --seed 5 --writable-dir '" + path("a") +
                                    "' --record '" + path("taps.txt") + "'");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_EQ(numbers(recorded.json, "scores").size(), 3u) << recorded.json;

    const Outcome replayed =
        kettle("--headless --seed 5 --writable-dir '" + path("b") + "' --taps '" + path("taps.txt") + "'");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(numbers(replayed.json, "scores"), numbers(recorded.json, "scores"));
    EXPECT_EQ(number(replayed.json, "frames"), number(recorded.json, "frames"));
    EXPECT_EQ(number(replayed.json, "presses"), number(recorded.json, "presses"));
    EXPECT_EQ(field(replayed.json, "scene"), "\"ClearLayer\"");
}

// A minute with every scene change (three deaths and their results, retries, a pause and the
// way back to the title): the report names the game thread's worst frame among them.
TEST_F(KettleCliTest, ASessionThroughEveryScreenReportsItsWorstFrame) {
    const Outcome run = kettle("--headless --seed 5 --writable-dir '" + path("s") + "' --taps '" +
                               std::string(KE_SOURCE_DIR) + "/tests/data/every_transition.taps'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(number(run.json, "frames"), 3600);
    EXPECT_EQ(numbers(run.json, "scores").size(), 3u) << run.json;
    EXPECT_EQ(field(run.json, "scene"), "\"TitleLayer\"");
    EXPECT_GE(number(run.json, "frame_cpu_max_frame"), 2);
    EXPECT_LE(number(run.json, "frame_cpu_max_frame"), 3600);
    EXPECT_GE(number(run.json, "frame_cpu_max_us"), number(run.json, "frame_cpu_p99_us"));
}

// Detail written as the runs end: every run once, numbered in order, and
// the session keeps none of it for the JSON line.
TEST_F(KettleCliTest, RunDetailGoesToItsFileRunByRun) {
    const Outcome run = kettle("--headless --autoplay --runs 5 --seed 4 --writable-dir '" + path("s") +
                               "' --detail '" + path("detail.jsonl") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<long long> scores = numbers(run.json, "scores");
    ASSERT_EQ(scores.size(), 5u);
    EXPECT_TRUE(field(run.json, "runs_detail").empty()) << run.json;
    std::FILE* f = std::fopen(path("detail.jsonl").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512];
    size_t lines = 0;
    while (std::fgets(line, sizeof line, f)) {
        ASSERT_LT(lines, scores.size()) << line;
        EXPECT_EQ(number(line, "run"), static_cast<long long>(lines + 1)) << line;
        EXPECT_EQ(number(line, "distance"), scores[lines]) << line;
        ++lines;
    }
    std::fclose(f);
    EXPECT_EQ(lines, scores.size());
}

TEST_F(KettleCliTest, PlainHeadlessRunShowsTheTitleForItsFrames) {
    const Outcome run =
        kettle("--headless --frames 90 --device 768x1024 --seed 3 --writable-dir '" + path("s") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(number(run.json, "frames"), 90);
    EXPECT_EQ(number(run.json, "seed"), 3);
    EXPECT_EQ(field(run.json, "scene"), "\"TitleLayer\"");
    EXPECT_EQ(number(run.json, "runs"), 0);
    EXPECT_GT(number(run.json, "nodes"), 10);
    // The game thread's CPU per frame after the launch's: the worst one is one of the other 89,
    // and at least the 99th percentile.
    EXPECT_GE(number(run.json, "frame_cpu_max_frame"), 2);
    EXPECT_LE(number(run.json, "frame_cpu_max_frame"), 90);
    EXPECT_GT(number(run.json, "frame_cpu_p99_us"), 0);
    EXPECT_GE(number(run.json, "frame_cpu_max_us"), number(run.json, "frame_cpu_p99_us"));
    // The host's requests go to the log: the title reported itself.
    EXPECT_NE(run.err.find("D/DesktopHost: "), std::string::npos);
}

// Every mistake on the command line or in a timeline: one "kettle:" line
// saying what is wrong (and where, for a file), exit 2, and nothing run.
TEST_F(KettleCliTest, BadArgumentsAndTimelinesAreRefusedBeforeAnythingRuns) {
    auto write = [&](const std::string& name, const std::string& text) {
        std::FILE* f = std::fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    write("bad.txt", "12 press 10 10\n4 release 10 10\n");
    write("good.txt", "12 press 100 100\n14 release 100 100\n");
    write("nan.txt", "12 press 100 100\n14 release nan 100\n");
    write("inf.txt", "12 press 100 inf\n");
    write("huge.txt", "# a comment\n12 press 1e40 100\n");
    write("right.txt", "12 press 100 100\n14 release 320.5 100\n");  // the window is 320 x 480 points
    write("below.txt", "12 press 100 -0.5\n");
    write("maxframe.txt", "9223372036854775807 press 10 10\n");
    write("end.txt", "12 press 10 10\n# end 99999999999\n");
    write("long.txt", "12 press 10 10 " + std::string(100000, '0') + "\n");
    write("notafolder", "");
    std::filesystem::create_directory(path("folder"));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);  // reading it would wait for ever
    const std::string q = "'";
    struct Case {
        std::string args;
        std::string says;  // part of the message
    };
    const Case cases[] = {
        {"--frames -1", "--frames"},
        {"--frames 99999999999", "--frames"},
        {"--device 0x960", "--device"},
        {"--device big", "--device"},
        {"--headless --device 1x1 --autoplay --runs 1", "from 120 to 4096"},
        {"--headless --device 16384x16384 --screenshot " + q + path("shot.png") + q, "from 120 to 4096"},
        {"--runs 0", "--runs"},
        {"--seed x", "--seed"},
        {"--bogus", "--bogus"},
        {"--taps", "--taps needs a value"},
        {"--headless --writable-dir ''", "--writable-dir needs a value"},
        {"--headless --writable-dir --autoplay", "--writable-dir needs a value"},
        {"--headless --taps --autoplay", "--taps needs a value"},
        {"--headless --resources ''", "--resources needs a value"},
        {"--headless --resources " + q + path("nothing") + q, "is not a folder"},
        {"--headless --runs 3", "--autoplay"},
        {"--headless --skill expert", "--autoplay"},
        {"--headless --autoplay --taps " + q + path("good.txt") + q, "--taps"},
        {"--headless --writable-dir " + q + path("notafolder") + q, "notafolder"},
        {"--headless --writable-dir " + q + path("notafolder/sub") + q, "notafolder/sub"},
        {"--headless --taps " + q + path("missing.txt") + q, "missing.txt"},
        {"--headless --taps " + q + path("folder") + q, "folder"},
        {"--headless --taps " + q + path("fifo") + q, "fifo"},
        {"--headless --taps " + q + path("bad.txt") + q, "bad.txt:2:"},
        {"--headless --taps " + q + path("nan.txt") + q, "nan.txt:2:"},
        {"--headless --taps " + q + path("inf.txt") + q, "inf.txt:1:"},
        {"--headless --taps " + q + path("huge.txt") + q, "huge.txt:2:"},
        {"--headless --taps " + q + path("right.txt") + q, "right.txt:2:"},
        {"--headless --taps " + q + path("below.txt") + q, "below.txt:1:"},
        {"--headless --taps " + q + path("maxframe.txt") + q, "maxframe.txt:1:"},
        {"--headless --taps " + q + path("end.txt") + q, "end.txt:2:"},
        {"--headless --taps " + q + path("long.txt") + q, "long.txt:1:"},
    };
    for (const Case& c : cases) {
        const Outcome run = kettle(c.args + " --frames 60");
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.err.find("kettle: "), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(run.err.find("kettle: "), run.err.rfind("kettle: "))
            << c.args << ": one line, not " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.args << ": " << run.out;
    }
    // A value taken for an option is not taken for a folder name either.
    EXPECT_FALSE(std::filesystem::exists("--autoplay"));
    std::error_code ec;
    std::filesystem::remove_all("--autoplay", ec);
}

// The game on a copy of its resources with one file taken away: it keeps
// going, names each missing picture once, and the runner does not call the
// session a success.
TEST_F(KettleCliTest, MissingPicturesAreLoggedOnceAndFailTheSession) {
    const std::string resources = KE_RESOURCE_DIR;
    for (const char* removed : {"", "images/main_gameimage.plist", "images/main_gameimage.png"}) {
        SCOPED_TRACE(removed);
        const std::filesystem::path copy = path("res");
        std::error_code ec;
        std::filesystem::remove_all(copy, ec);
        // Links to the real files: cheap, and the real files stay untouched.
        namespace fs = std::filesystem;
        fs::create_directory(copy);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(resources)) {
            const fs::path to = copy / fs::relative(entry.path(), resources);
            if (entry.is_directory()) {
                fs::create_directory(to);
            } else {
                fs::create_symlink(entry.path(), to);
            }
        }
        if (*removed) {
            ASSERT_TRUE(std::filesystem::remove(copy / removed));
        }
        const bool broken = *removed != 0;
        const std::string common =
            " --seed 2 --resources '" + copy.string() + "' --writable-dir '" + path("save") + "'";

        const Outcome run = kettle("--headless --autoplay --runs 1 --frames 2400" + common);
        EXPECT_EQ(run.status, broken ? 1 : 0) << run.err;
        EXPECT_EQ(number(run.json, "runs"), broken ? 0 : 1) << run.json;
        EXPECT_EQ(run.err.find("finished 0 of 1 runs") != std::string::npos, broken) << run.err;
        EXPECT_EQ(number(run.json, "errors") > 0, broken) << run.json;
        EXPECT_EQ(field(run.json, "errors").empty(), false) << run.json;
        // Each missing frame name: one line, however often it was looked up.
        std::map<std::string, int> misses;
        size_t at = 0;
        const std::string tag = "no sprite frame named ";
        while ((at = run.err.find(tag, at)) != std::string::npos) {
            const size_t eol = run.err.find('\n', at);
            ++misses[run.err.substr(at, eol - at)];
            at = eol;
        }
        EXPECT_EQ(misses.empty(), !broken);
        for (const auto& [line, times] : misses) {
            EXPECT_EQ(times, 1) << line;
        }

        // --strict: an error-level line fails even a session that asked for no runs.
        const Outcome strict = kettle("--headless --frames 60 --strict" + common);
        EXPECT_EQ(strict.status, broken ? 1 : 0) << strict.err;
        EXPECT_EQ(strict.err.find("kettle: --strict") != std::string::npos, broken) << strict.err;
        EXPECT_FALSE(strict.json.empty());
    }
}

// A timeline replayed while recording comes back as the same timeline: the
// same frames (a replay one frame late would shift them) and the same floats
// to the bit (positions that need all nine digits; fewer would round them).
TEST_F(KettleCliTest, ATimelineReplayedWhileRecordingIsWrittenBackExactly) {
    struct Event {
        long frame;
        std::string kind;
        float x, y;
        int finger;
    };
    // Floats that eight significant digits do not bring back (from 100 to 128
    // a float's step is finer than the eighth digit's); y from 240 up keeps
    // the window's flip exact (960 - 2y is a float there). Fingers as the
    // view numbers them: the lowest free one.
    auto awkward = [](float from) {
        float f = from;
        char text[32];
        for (int i = 0; i < 1000; ++i) {
            f = std::nextafter(f, 1000.0f);
            std::snprintf(text, sizeof text, "%.8g", double(f));
            if (std::strtof(text, nullptr) != f) return f;
        }
        ADD_FAILURE() << "no float near " << from << " needs nine digits";
        return from;
    };
    std::vector<Event> events = {
        {30, "press", awkward(100.3f), 240.7f, 0},  {33, "release", awkward(101.9f), 241.1f, 0},
        {90, "press", awkward(120.2f), 450.6f, 0},  {90, "press", awkward(110.8f), 345.3f, 1},
        {95, "cancel", awkward(121.1f), 451.4f, 0}, {97, "release", awkward(110.9f), 346.5f, 1},
    };
    const long end = 160;
    {
        std::FILE* f = std::fopen(path("a.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const Event& e : events) {
            std::fprintf(f, "%ld %s %.9g %.9g", e.frame, e.kind.c_str(), double(e.x), double(e.y));
            if (e.finger) std::fprintf(f, " %d", e.finger);
            std::fputc('\n', f);
        }
        std::fprintf(f, "# end %ld\n", end);
        std::fclose(f);
    }
    const Outcome run = kettle("--headless --seed 9 --writable-dir '" + path("s") + "' --taps '" +
                               path("a.txt") + "' --record '" + path("b.txt") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(number(run.json, "frames"), end);

    std::FILE* f = std::fopen(path("b.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<Event> back;
    long backEnd = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "# end %ld", &backEnd) == 1 || line[0] == '#') continue;
        Event e{0, "", 0, 0, 0};
        char kind[16] = {0}, x[64] = {0}, y[64] = {0};
        ASSERT_GE(std::sscanf(line, "%ld %15s %63s %63s %d", &e.frame, kind, x, y, &e.finger), 4) << line;
        e.kind = kind;
        e.x = std::strtof(x, nullptr);
        e.y = std::strtof(y, nullptr);
        back.push_back(e);
    }
    std::fclose(f);
    EXPECT_EQ(backEnd, end);
    ASSERT_EQ(back.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].frame, events[i].frame);
        EXPECT_EQ(back[i].kind, events[i].kind);
        EXPECT_EQ(back[i].finger, events[i].finger);
        uint32_t a, b;
        std::memcpy(&a, &events[i].x, 4);
        std::memcpy(&b, &back[i].x, 4);
        EXPECT_EQ(a, b) << events[i].x << " came back as " << back[i].x;
        std::memcpy(&a, &events[i].y, 4);
        std::memcpy(&b, &back[i].y, 4);
        EXPECT_EQ(a, b) << events[i].y << " came back as " << back[i].y;
    }
}

}  // namespace
