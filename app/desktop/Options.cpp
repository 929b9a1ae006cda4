#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AutoPlayer.h"

namespace {

bool parseLong(const char* text, long minValue, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < minValue) return false;
    out = v;
    return true;
}

bool parseU64(const char* text, uint64_t& out) {
    if (!text || !*text || *text == '-') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = uint64_t(v);
    return true;
}

bool parseDevice(const char* text, int& w, int& h) {
    if (!text) return false;
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text, "%d%c%d%c", &a, &x, &b, &extra) != 3) return false;
    if ((x != 'x' && x != 'X') || a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    w = a;
    h = b;
    return true;
}

}  // namespace

const char* desktopUsage() {
    return "usage: kettle [--headless] [--frames N] [--seed S] [--device WxH] [--autoplay] [--runs N]\n"
           "              [--taps FILE] [--record FILE] [--screenshot FILE] [--writable-dir DIR]\n"
           "              [--skill beginner|regular|expert] [--detail FILE]\n";
}

bool parseDesktopOptions(int argc, const char* const argv[], DesktopOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (!std::strcmp(arg, "--headless")) {
            out.headless = true;
        } else if (!std::strcmp(arg, "--autoplay")) {
            out.autoplay = true;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            out.help = true;
        } else if (!std::strcmp(arg, "--frames")) {
            if (!value(v)) return false;
            if (!parseLong(v, 0, out.frames)) {
                error = "--frames wants a whole number >= 0, not '" + std::string(v) + "'";
                return false;
            }
            out.hasFrames = true;
        } else if (!std::strcmp(arg, "--seed")) {
            if (!value(v)) return false;
            if (!parseU64(v, out.seed)) {
                error = "--seed wants a whole number >= 0, not '" + std::string(v) + "'";
                return false;
            }
            out.hasSeed = true;
        } else if (!std::strcmp(arg, "--device")) {
            if (!value(v)) return false;
            if (!parseDevice(v, out.deviceWidth, out.deviceHeight)) {
                error = "--device wants WxH in pixels, not '" + std::string(v) + "'";
                return false;
            }
        } else if (!std::strcmp(arg, "--runs")) {
            if (!value(v)) return false;
            long runs = 0;
            if (!parseLong(v, 1, runs) || runs > 1000000) {
                error = "--runs wants a whole number >= 1, not '" + std::string(v) + "'";
                return false;
            }
            out.runs = int(runs);
        } else if (!std::strcmp(arg, "--taps")) {
            if (!value(v)) return false;
            out.tapsFile = v;
        } else if (!std::strcmp(arg, "--record")) {
            if (!value(v)) return false;
            out.recordFile = v;
        } else if (!std::strcmp(arg, "--screenshot")) {
            if (!value(v)) return false;
            out.screenshotPath = v;
        } else if (!std::strcmp(arg, "--skill")) {
            if (!value(v)) return false;
            AutoPlayerSkill skill;
            if (!AutoPlayerSkill::fromName(v, skill)) {
                error = "--skill wants one of " + std::string(AutoPlayerSkill::names()) + ", not '" + v + "'";
                return false;
            }
            out.skill = v;
        } else if (!std::strcmp(arg, "--detail")) {
            if (!value(v)) return false;
            out.detailFile = v;
        } else if (!std::strcmp(arg, "--writable-dir")) {
            if (!value(v)) return false;
            out.writableDir = v;
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}
