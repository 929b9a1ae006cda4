// The `kettle` executable as a user runs it: headless sessions, autoplayed
// and replayed, read back from the JSON line it prints last.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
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
    // (errName: sessions run side by side each keep their stderr apart.)
    Outcome kettle(const std::string& args, const std::string& errName = "stderr.txt") const {
        Outcome run;
        const std::string errFile = path(errName);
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

// The safe insets reach the engine: the run's plate lies below the top band.
TEST_F(KettleCliTest, SafeAreaIsHandedToTheGame) {
    const Outcome run = kettle(
        "--headless --frames 120 --device 1080x2400 --safe-area 100,60,0,0 --autoplay "
        "--seed 3 --writable-dir '" +
        path("s") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Director: safe insets 100, 60, 0, 0 px (top, bottom, left, right)"),
              std::string::npos)
        << run.err;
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
        {"--safe-area 100,60,0", "--safe-area wants"},
        {"--safe-area 100,60,0,0,0", "--safe-area wants"},
        {"--safe-area 100,-1,0,0", "--safe-area wants"},
        {"--safe-area 100,,0,0", "--safe-area wants"},
        {"--safe-area top", "--safe-area wants"},
        {"--headless --safe-area 500,460,0,0", "leaves nothing of the 640x960 frame"},
        {"--headless --safe-area 0,0,600,480 --device 1080x2400", "leaves nothing of the 1080x2400"},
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

// The game on a copy of its resources with a launch sheet (or its picture)
// taken away: it does not start, says why in one line, plays no frame, and
// the runner does not call the session a success.
TEST_F(KettleCliTest, MissingPicturesAreLoggedOnceAndFailTheSession) {
    const std::string resources = KE_RESOURCE_DIR;
    for (const char* removed : {"", "images/main_gameimage.plist", "images/main_gameimage.png"}) {
        SCOPED_TRACE(removed);
        const std::filesystem::path copy = path("res");
        std::error_code ec;
        std::filesystem::remove_all(copy, ec);
        // Copies: a resource folder's links that lead out of it are refused.
        std::filesystem::copy(resources, copy, std::filesystem::copy_options::recursive);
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
        if (broken) {
            EXPECT_EQ(number(run.json, "frames"), 0) << run.json;
            EXPECT_NE(run.err.find("main_gameimage.plist did not load; the game cannot start"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.err.find("no incoming scene"), std::string::npos) << run.err;
        }
        // Each missing frame name: one line, however often it was looked up.
        std::map<std::string, int> misses;
        size_t at = 0;
        const std::string tag = "no sprite frame named ";
        while ((at = run.err.find(tag, at)) != std::string::npos) {
            const size_t eol = run.err.find('\n', at);
            ++misses[run.err.substr(at, eol - at)];
            at = eol;
        }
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

// Every resource file missing, cut in half or replaced by random bytes of its
// size, under --strict: the session either fails (exit 1, never a crash or a
// hang) or plays exactly as on the shipped files, and never plays longer than
// they do. A file the session needs (it fails without it) leaves a screen
// broken when it is damaged, so that must fail too; only what the headless
// session never reads (sounds, shaders, the licence, the pause screen's
// sheet) may be anything.
TEST_F(KettleCliTest, EveryResourceFileMissingCutOrRandomFailsAStrictSessionOrChangesNothing) {
    namespace fs = std::filesystem;
    const std::string resources = KE_RESOURCE_DIR;
    const std::string session = " --headless --strict --autoplay --runs 1 --skill beginner --seed 2";
    // Each session saves into a fresh folder of the test's own, never beside the resources.
    auto play = [&](const std::string& folder, const std::string& name) {
        return kettle(session + " --resources '" + folder + "' --writable-dir '" + path(name + "-save") + "'",
                      "stderr-" + name + ".txt");
    };
    const Outcome pristine = play(resources, "pristine");
    ASSERT_EQ(pristine.status, 0) << pristine.err;
    const long long pristineFrames = number(pristine.json, "frames");
    ASSERT_GT(pristineFrames, 0);
    ASSERT_EQ(numbers(pristine.json, "scores").size(), 1u);

    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(resources))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), resources).string());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 30u);
    struct Case {
        std::string file, variant;
        Outcome run;
    };
    std::vector<Case> cases;
    for (const std::string& f : files)
        for (const char* variant : {"missing", "halved", "random"}) cases.push_back({f, variant, {}});

    // A handful of sessions at once, each on its own copy of the folder.
    std::atomic<size_t> next{0};
    auto worker = [&](int id) {
        for (size_t i; (i = next++) < cases.size();) {
            Case& c = cases[i];
            const std::string name = "sweep-" + std::to_string(id);
            const fs::path copy = path(name);
            std::error_code ec;
            fs::remove_all(copy, ec);
            fs::remove_all(path(name + "-save"), ec);
            fs::copy(resources, copy, fs::copy_options::recursive, ec);
            const fs::path target = copy / c.file;
            std::ifstream in(target, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            in.close();
            fs::remove(target, ec);
            if (c.variant != "missing") {
                if (c.variant == "halved") bytes.resize(bytes.size() / 2);
                uint32_t x = uint32_t(i) * 2654435761u + 1;
                if (c.variant == "random")
                    for (char& b : bytes) b = char((x = x * 1664525u + 1013904223u) >> 24);
                std::ofstream(target, std::ios::binary) << bytes;
            }
            c.run = play(copy.string(), name);
        }
    };
    std::vector<std::thread> workers;
    for (int id = 0; id < 6; ++id) workers.emplace_back(worker, id);
    for (std::thread& t : workers) t.join();

    std::set<std::string> needed;  // the files whose absence fails the session
    for (const Case& c : cases)
        if (c.variant == "missing" && c.run.status != 0) needed.insert(c.file);
    for (const char* file :
         {"data/Object.xml", "images/main_gameimage.png", "fonts/main_font_score-export.fnt"})
        EXPECT_EQ(needed.count(file), 1u) << file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.variant);
        const Outcome& run = c.run;
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << ": " << run.err;
        if (needed.count(c.file)) {
            EXPECT_EQ(run.status, 1) << run.json;
        }
        EXPECT_LE(number(run.json, "frames"), pristineFrames) << run.json;
        if (run.status == 0) {
            EXPECT_EQ(number(run.json, "errors"), 0) << run.json;
            EXPECT_EQ(number(run.json, "frames"), pristineFrames) << run.json;
            EXPECT_EQ(numbers(run.json, "scores"), numbers(pristine.json, "scores")) << run.json;
            EXPECT_EQ(field(run.json, "scene"), field(pristine.json, "scene")) << run.json;
        } else {
            EXPECT_NE(run.err.find("kettle: "), std::string::npos) << run.err;
        }
    }
}

}  // namespace

// A balance study's tuning: the game's own numbers written out play the same runs as no file, a
// slower scroll plays other runs, a bad file stops kettle before anything runs, and a session
// that stops in the middle of a run says how far that run had come.
TEST_F(KettleCliTest, TuningFilesChangeTheRulesOfABalanceRunOnly) {
    auto write = [&](const std::string& name, const std::string& text) {
        std::FILE* f = std::fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    write("defaults.txt", "scroll_speed 312\nband_tops 100 200 300 400 500\ngaps.2 30 20 15\n"
                          "jump_height 0.25\nland_below 40\n");
    write("slow.txt", "scroll_speed 249.6\n");
    write("bad.txt", "scroll_speed 249.6\nsroll_speed 1\n");
    const std::string base = "--headless --autoplay --runs 4 --seed 5 --writable-dir '" + path("w") + "'";
    const Outcome plain = kettle(base);
    const Outcome same = kettle(base + " --tuning '" + path("defaults.txt") + "'");
    const Outcome slow = kettle(base + " --tuning '" + path("slow.txt") + "'");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(same.status, 0) << same.err;
    ASSERT_EQ(slow.status, 0) << slow.err;
    EXPECT_EQ(numbers(same.json, "scores"), numbers(plain.json, "scores"));
    EXPECT_EQ(number(same.json, "frames"), number(plain.json, "frames"));
    EXPECT_NE(numbers(slow.json, "scores"), numbers(plain.json, "scores"));

    for (const std::string& file : {path("bad.txt"), path("missing.txt"), path("w")}) {
        const Outcome run = kettle(base + " --tuning '" + file + "'");
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_EQ(run.err.find("kettle: --tuning: "), run.err.rfind("kettle: ")) << run.err;
        EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << file;
    }
    const Outcome bad = kettle(base + " --tuning '" + path("bad.txt") + "'");
    EXPECT_NE(bad.err.find("line 2: unknown key 'sroll_speed'"), std::string::npos) << bad.err;

    // The autoplayer taps to start at the title and again on the game screen; 900 frames in,
    // the first run is under way and has not died.
    const Outcome cut = kettle("--headless --autoplay --runs 1 --seed 5 --skill expert --frames 900 "
                               "--writable-dir '" + path("w") + "'");
    const size_t at = cut.json.find("\"unfinished\":{\"distance\":");
    ASSERT_NE(at, std::string::npos) << cut.json;
    EXPECT_GT(std::atoll(cut.json.c_str() + at + 26), 0) << cut.json;
    EXPECT_NE(cut.json.find("\"died\":false}"), std::string::npos) << cut.json;
    EXPECT_NE(plain.json.find("\"unfinished\":null"), std::string::npos) << plain.json;
}

// Run proofs end to end: every autoplayed run on every skill and screen shape leaves a proof that
// `kettle verify` replays to the same score; a proof changed after the fact is refused with the
// reason; anything that is not a proof is refused without a crash.
class KettleProofTest : public KettleCliTest {
protected:
    static std::string readFile(const std::string& p) {
        std::string out;
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }
    void writeFile(const std::string& p, const std::string& bytes) const {
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The verdict lines, one per proof.
    static std::vector<std::string> lines(const std::string& out) {
        std::vector<std::string> v;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            if (end > start) v.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return v;
    }
};

TEST_F(KettleProofTest, EveryAutoplayedRunVerifiesToItsOwnScore) {
    const char* const skills[] = {"beginner", "regular", "expert"};
    const char* const devices[] = {"640x960", "768x1024", "640x1136", "1080x1920", "1080x2400"};
    std::string files;
    std::vector<long long> expected;
    int session = 0;
    for (const char* skill : skills) {
        for (const char* device : devices) {
            const std::string dir = path("p" + std::to_string(++session));
            std::filesystem::create_directory(dir);
            // Ten minutes of play a session: a run too long for that is cut, and has no proof.
            const Outcome run = kettle(std::string("--headless --autoplay --runs 3 --seed ") +
                                       std::to_string(session) + " --skill " + skill + " --device " + device +
                                       " --frames 36000 --writable-dir '" + dir + "' --proofs '" + dir + "'");
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
            // An expert on a tall phone may still be on its first run when the frames run out.
            const std::vector<long long> scores = numbers(run.json, "scores");
            for (size_t i = 0; i < scores.size(); ++i) {
                const std::string proof = dir + "/run_" + std::to_string(i + 1) + ".proof";
                ASSERT_TRUE(std::filesystem::exists(proof)) << proof;
                files += " '" + proof + "'";
                expected.push_back(scores[i]);
            }
            // The last run's proof is kept beside the save, as the phone keeps it.
            if (scores.empty()) continue;
            EXPECT_EQ(readFile(dir + "/last_run.proof"), readFile(dir + "/run_" + std::to_string(scores.size()) + ".proof"));
            EXPECT_TRUE(std::filesystem::exists(dir + "/best_run_normal.proof"));
        }
    }
    ASSERT_GT(expected.size(), 20u);
    const Outcome verified = kettle("verify" + files);
    EXPECT_EQ(verified.status, 0) << verified.out;
    const std::vector<std::string> verdicts = lines(verified.out);
    ASSERT_EQ(verdicts.size(), expected.size());
    for (size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_NE(verdicts[i].find("\"verified\":true,\"score\":" + std::to_string(expected[i]) + ","),
                  std::string::npos)
            << verdicts[i];
    }
}

TEST_F(KettleProofTest, AProofChangedAfterTheFactIsRefusedWithTheReason) {
    const std::string dir = path("w");
    std::filesystem::create_directory(dir);
    const Outcome run = kettle("--headless --autoplay --runs 1 --seed 4 --writable-dir '" + dir + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string good = readFile(dir + "/last_run.proof");
    ASSERT_GT(good.size(), 100u);
    const long long score = numbers(run.json, "scores").at(0);
    auto reseal = [](std::string b) {
        // CRC-32 (IEEE), as a forger would compute it anew.
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i + 4 < b.size(); ++i) {
            c ^= uint8_t(b[i]);
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + size_t(i)] = char((c >> (8 * i)) & 0xff);
        return b;
    };
    constexpr size_t kScoreAt = 78, kFirstEventAt = 90;
    std::string higher = good;
    const int64_t claimed = score + 1;
    std::memcpy(&higher[kScoreAt], &claimed, 8);
    // The start tap one frame later: the whole run moves by a frame.
    std::string later = good;
    later[kFirstEventAt] = char(later[kFirstEventAt] + 1);
    std::string moved = good;
    float x;
    std::memcpy(&x, &moved[kFirstEventAt + 2], 4);
    x += 1.0f;
    std::memcpy(&moved[kFirstEventAt + 2], &x, 4);
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
    };
    const Case cases[] = {
        {"higher", reseal(higher),
         "score differs: claimed " + std::to_string(score + 1) + ", replayed " + std::to_string(score)},
        {"damaged", higher, "malformed: checksum"},
        {"later", reseal(later), "differs"},
        {"moved", moved, "malformed: checksum"},
        {"cut", good.substr(0, good.size() / 2), "malformed"},
        {"grown", good + std::string(800000, 'x'), "malformed: longer than"},
        {"random", std::string("KRGP\x01\x00\x00\x00 random bytes, not a run", 32), "malformed"},
        {"empty", "", "malformed: not a run proof"},
    };
    std::string files;
    for (const Case& c : cases) {
        writeFile(path(c.name), c.bytes);
        files += " '" + path(c.name) + "'";
    }
    const Outcome verified = kettle("verify '" + dir + "/last_run.proof'" + files + " '" + path("none") + "'");
    EXPECT_EQ(verified.status, 1);
    const std::vector<std::string> verdicts = lines(verified.out);
    ASSERT_EQ(verdicts.size(), std::size(cases) + 2) << verified.out << verified.err;
    EXPECT_NE(verdicts[0].find("\"verified\":true,\"score\":" + std::to_string(score)), std::string::npos)
        << verdicts[0];
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NE(verdicts[i + 1].find("\"verified\":false,\"reason\":\""), std::string::npos) << verdicts[i + 1];
        EXPECT_NE(verdicts[i + 1].find(cases[i].says), std::string::npos) << cases[i].name << ": " << verdicts[i + 1];
    }
    EXPECT_NE(verdicts.back().find("cannot read the proof"), std::string::npos) << verdicts.back();

    // A server's worker: base64 proofs on standard input, one a line.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto base64 = [&](const std::string& b) {
        std::string out;
        for (size_t i = 0; i < b.size(); i += 3) {
            uint32_t v = uint32_t(uint8_t(b[i])) << 16;
            if (i + 1 < b.size()) v |= uint32_t(uint8_t(b[i + 1])) << 8;
            if (i + 2 < b.size()) v |= uint8_t(b[i + 2]);
            out += kAlphabet[(v >> 18) & 63];
            out += kAlphabet[(v >> 12) & 63];
            out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
            out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
        }
        return out;
    };
    writeFile(path("stdin.txt"), base64(good) + "\n" + base64(reseal(higher)) + "\nnot base64!\n" + base64(good));
    const Outcome piped = kettle("verify - < '" + path("stdin.txt") + "'");
    EXPECT_EQ(piped.status, 1);
    const std::vector<std::string> fromStdin = lines(piped.out);
    ASSERT_EQ(fromStdin.size(), 4u) << piped.out;
    EXPECT_NE(fromStdin[0].find("{\"proof\":\"stdin:1\",\"verified\":true"), std::string::npos) << fromStdin[0];
    EXPECT_NE(fromStdin[1].find("score differs"), std::string::npos) << fromStdin[1];
    EXPECT_NE(fromStdin[2].find("not base64"), std::string::npos) << fromStdin[2];
    EXPECT_NE(fromStdin[3].find("{\"proof\":\"stdin:4\",\"verified\":true"), std::string::npos) << fromStdin[3];

    // The safe insets the HUD was laid out with go into the proof, and the replay lays it out so.
    const std::string tall = path("tall");
    std::filesystem::create_directory(tall);
    const Outcome inset = kettle("--headless --autoplay --runs 1 --seed 6 --device 1080x2400 --safe-area 100,60,0,0 "
                                 "--writable-dir '" + tall + "'");
    ASSERT_EQ(inset.status, 0) << inset.err;
    const std::string withInsets = readFile(tall + "/last_run.proof");
    ASSERT_GT(withInsets.size(), 28u);
    uint16_t sides[4];
    std::memcpy(sides, withInsets.data() + 20, sizeof sides);
    EXPECT_EQ(sides[0], 100);
    EXPECT_EQ(sides[1], 60);
    EXPECT_EQ(sides[2] + sides[3], 0);
    const Outcome insetVerified = kettle("verify '" + tall + "/last_run.proof'");
    EXPECT_EQ(insetVerified.status, 0) << insetVerified.out;

    for (const char* args : {"verify", "verify --bogus x", "verify --resources"}) {
        const Outcome bad = kettle(args);
        EXPECT_EQ(bad.status, 2) << args;
        EXPECT_NE(bad.err.find("kettle: verify: "), std::string::npos) << bad.err;
    }
}

// One game on every processor: proofs made by the aarch64 build (under qemu, a 20:9 phone with its
// safe insets) and by the x86-64 desktop verify on whichever build runs this, the ARM ones
// included. They name this build's behaviour: when the determinism pins change on purpose, make
// them anew (`kettle --headless --autoplay --proofs DIR` on each processor) with the pins.
TEST_F(KettleProofTest, ProofsMadeOnOtherProcessorsVerify) {
    const std::string dir = std::string(KE_SOURCE_DIR) + "/tests/data/proofs/";
    const struct {
        const char* file;
        long long score;
    } made[] = {
        {"aarch64_regular_1080x2400_insets_1473m.proof", 1473},
        {"aarch64_regular_1080x2400_insets_284m.proof", 284},
        {"x86-64_expert_640x960_130m.proof", 130},
        {"x86-64_expert_640x960_2529m.proof", 2529},
    };
    std::string files;
    for (const auto& m : made) files += " '" + dir + m.file + "'";
    const Outcome run = kettle("verify" + files);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> verdicts = lines(run.out);
    ASSERT_EQ(verdicts.size(), std::size(made)) << run.out;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_NE(verdicts[i].find("\"verified\":true,\"score\":" + std::to_string(made[i].score) + ","),
                  std::string::npos)
            << verdicts[i];
    }
}
