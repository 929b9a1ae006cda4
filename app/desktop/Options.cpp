#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AutoPlayer.h"

namespace {

// Strict where strtol is lenient: "12x" stops at 'x' and is refused, and "abc" leaves end on 'a'.
// Overflow shows only in errno, which strtol does not clear, hence the reset beforehand. `out` is
// untouched on failure.
bool parseLong(const char* text, long minValue, long maxValue, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < minValue || v > maxValue) return false;
    out = v;
    return true;
}

bool parseU64(const char* text, uint64_t& out) {
    // strtoull accepts a minus sign and wraps, so "-1" would come back as the largest 64-bit
    // value.
    if (!text || !*text || *text == '-') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = uint64_t(v);
    return true;
}

// "WxH": two whole numbers of pixels, each within the device limits.
bool parseDevice(const char* text, int& w, int& h) {
    if (!text) return false;
    const char* x = std::strpbrk(text, "xX");
    if (!x || x == text) return false;
    // For "640x960" the separator is at index 3: "640" goes to a, and the text after the 'x',
    // "960", to b. A second 'x' stays in the last part and fails there.
    const std::string width(text, size_t(x - text));
    long a = 0, b = 0;
    if (!parseLong(width.c_str(), kMinDeviceSide, kMaxDeviceSide, a) ||
        !parseLong(x + 1, kMinDeviceSide, kMaxDeviceSide, b))
        return false;
    // Set only once both sides have passed, so a bad height does not leave a new width behind. The
    // limits make the casts to int lossless.
    w = int(a);
    h = int(b);
    return true;
}

// The value after option `i`, which it steps past. A value that is empty
// or looks like an option is a mistake on the command line (a forgotten
// value, an unset shell variable), never a name to use: `--writable-dir
// --autoplay` must not make that folder.
bool takeValue(int argc, const char* const argv[], int& i, const char*& v, std::string& error) {
    const char* arg = argv[i];
    if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
    }
    // The caller's index now stands on the value; its loop increment then moves to the next
    // option.
    v = argv[++i];
    if (!*v) {
        error = std::string(arg) + " needs a value, not an empty one";
        return false;
    }
    // This also catches negative numbers: "--seed -5" stops here, before setSeed() sees it. A file
    // whose name starts with '-' can be given as "./-name".
    if (*v == '-') {
        error = std::string(arg) + " needs a value, not '" + v + "', which looks like an option";
        return false;
    }
    return true;
}

// False when `arg` is not an option without a value.
bool setFlag(const char* arg, DesktopOptions& out) {
    if (!std::strcmp(arg, "--headless")) {
        out.headless = true;
    } else if (!std::strcmp(arg, "--autoplay")) {
        out.autoplay = true;
    } else if (!std::strcmp(arg, "--strict")) {
        out.strict = true;
    } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
        out.help = true;
    } else {
        return false;
    }
    return true;
}

bool setFrames(const char* v, DesktopOptions& out, std::string& error) {
    if (!parseLong(v, 0, kMaxFrames, out.frames)) {
        error = "--frames wants a whole number from 0 to " + std::to_string(kMaxFrames) + ", not '" + v + "'";
        return false;
    }
    // Recorded apart from the number, because 600 given by hand must count as a limit while the
    // default 600 in a window does not.
    out.hasFrames = true;
    return true;
}

bool setSeed(const char* v, DesktopOptions& out, std::string& error) {
    if (!parseU64(v, out.seed)) {
        error = "--seed wants a whole number >= 0, not '" + std::string(v) + "'";
        return false;
    }
    // Zero is a valid seed, so the value alone cannot tell whether one was given.
    out.hasSeed = true;
    return true;
}

bool setDevice(const char* v, DesktopOptions& out, std::string& error) {
    if (!parseDevice(v, out.deviceWidth, out.deviceHeight)) {
        error = "--device wants WxH in pixels, each side from " + std::to_string(kMinDeviceSide) + " to " +
                std::to_string(kMaxDeviceSide) + ", not '" + v + "'";
        return false;
    }
    return true;
}

bool setRuns(const char* v, DesktopOptions& out, std::string& error) {
    long runs = 0;
    if (!parseLong(v, 1, 1000000, runs)) {
        error = "--runs wants a whole number from 1 to 1000000, not '" + std::string(v) + "'";
        return false;
    }
    // The upper bound of 1000000 fits an int, so nothing is lost here.
    out.runs = int(runs);
    out.hasRuns = true;
    return true;
}

bool setSkill(const char* v, DesktopOptions& out, std::string& error) {
    // Filled only to check the name; the options keep the name itself.
    AutoPlayerSkill skill;
    if (!AutoPlayerSkill::fromName(v, skill)) {
        error = "--skill wants one of " + std::string(AutoPlayerSkill::names()) + ", not '" + v + "'";
        return false;
    }
    out.skill = v;
    return true;
}

// Options whose value is a file or folder name, used as given.
template <std::string DesktopOptions::*field>
bool setText(const char* v, DesktopOptions& out, std::string&) {
    out.*field = v;
    return true;
}

// The options that take a value, each with what it does with it.
struct ValuedOption {
    const char* name;
    // Returns false with `error` filled when the value is refused.
    bool (*set)(const char* v, DesktopOptions& out, std::string& error);
};

const ValuedOption kValuedOptions[] = {
    {"--frames", setFrames},
    {"--seed", setSeed},
    {"--device", setDevice},
    {"--runs", setRuns},
    {"--taps", setText<&DesktopOptions::tapsFile>},
    {"--record", setText<&DesktopOptions::recordFile>},
    {"--screenshot", setText<&DesktopOptions::screenshotPath>},
    {"--skill", setSkill},
    {"--detail", setText<&DesktopOptions::detailFile>},
    {"--writable-dir", setText<&DesktopOptions::writableDir>},
    {"--resources", setText<&DesktopOptions::resourcesDir>},
    {"--tuning", setText<&DesktopOptions::tuningFile>},
    {"--proofs", setText<&DesktopOptions::proofsDir>},
    {"--proof", setText<&DesktopOptions::proofFile>},
};

const ValuedOption* findValuedOption(const char* arg) {
    for (const ValuedOption& option : kValuedOptions)
        if (!std::strcmp(arg, option.name)) return &option;
    return nullptr;
}

// Options that are each well formed but do not go together.
bool optionsGoTogether(const DesktopOptions& out, bool skillGiven, std::string& error) {
    if (out.hasRuns && !out.autoplay) {
        error = "--runs counts autoplayed runs: give --autoplay too";
        return false;
    }
    if (skillGiven && !out.autoplay) {
        error = "--skill is the autoplayer's: give --autoplay too";
        return false;
    }
    if (out.autoplay && !out.tapsFile.empty()) {
        error = "--taps and --autoplay both play: give one of them";
        return false;
    }
    if (!out.proofFile.empty() && (out.autoplay || !out.tapsFile.empty())) {
        error = "--proof plays a run proof: give it without --autoplay and --taps";
        return false;
    }
    return true;
}

}  // namespace

const char* desktopUsage() {
    return "usage: kettle [--headless] [--frames N] [--seed S] [--device WxH] [--autoplay] [--runs N]\n"
           "              [--taps FILE] [--record FILE] [--screenshot FILE] [--writable-dir DIR]\n"
           "              [--skill beginner|regular|expert] [--detail FILE]\n"
           "              [--resources DIR] [--strict] [--tuning FILE] [--proofs DIR] [--proof FILE]\n"
           "       kettle verify [--resources DIR] FILE... | -\n";
}

bool parseDesktopOptions(int argc, const char* const argv[], DesktopOptions& out, std::string& error) {
    bool skillGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (setFlag(arg, out)) continue;
        const ValuedOption* option = findValuedOption(arg);
        if (!option) {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
        // out.skill starts as "regular", so it cannot show whether --skill was given; the option's
        // setter identifies it instead.
        skillGiven = skillGiven || option->set == setSkill;
        const char* v = nullptr;
        // A repeated option simply overwrites the earlier value: the last one wins.
        if (!takeValue(argc, argv, i, v, error) || !option->set(v, out, error)) return false;
    }
    // Help skips the combination rules, so "--help --runs 3" is accepted, though an unknown or
    // malformed option has already failed above.
    if (out.help) return true;
    return optionsGoTogether(out, skillGiven, error);
}
