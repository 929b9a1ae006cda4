#include "Utils/Tuning.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ProcessReset.h"

Tuning Tuning::active;

namespace {

const ke::ProcessResetHook kReset(ke::ResetStage::Game, [] { Tuning::use(Tuning()); });

// A plain decimal number: digits with at most one point between digits. No sign, no blanks, no
// exponent: a tuning file is written by hand and read by people, and "1e9" or "+5" is more
// likely a slip than a wish.
bool plainNumber(const std::string& word, double& out) {
    bool point = false, digits = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point && i > 0 && i + 1 < word.size()) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits || word.size() > 32) return false;
#ifdef __EMSCRIPTEN__
    // This libc++ has no floating-point from_chars; the word is plain digits and a point, which
    // strtod in the "C" locale (a page never sets another) reads the same way.
    char* stop = nullptr;
    out = std::strtod(word.c_str(), &stop);
    return stop == word.c_str() + word.size() && std::isfinite(out);
#else
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, out);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
#endif
}

struct Range {
    double min, max;
    bool whole;
};

std::string describe(const Range& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%s from %g to %g", r.whole ? "a whole number" : "a number", r.min, r.max);
    return text;
}

bool number(const std::string& word, const Range& r, double& out) {
    if (!plainNumber(word, out) || out < r.min || out > r.max) return false;
    return !r.whole || out == std::floor(out);
}

constexpr Range kSpeedRange{50, 2000, false};
constexpr Range kShareRange{0.01, 1, false};
constexpr Range kRateRange{10, 5000, false};
constexpr Range kDelayRange{0, 2, false};
constexpr Range kWindowRange{0, 1000, false};
constexpr Range kBandTopRange{1, 1000000, true};
constexpr Range kDivisorRange{1, 1000, true};

struct FloatKey {
    const char* name;
    float Tuning::*field;
    Range range;
};

const FloatKey kFloatKeys[] = {
    {"scroll_speed", &Tuning::scrollSpeed, kSpeedRange},
    {"jump_height", &Tuning::jumpHeightShare, kShareRange},
    {"rise_rate", &Tuning::riseRate, kRateRange},
    {"relay_delay", &Tuning::relayDelay, kDelayRange},
    {"land_below", &Tuning::landBelow, kWindowRange},
    {"land_above", &Tuning::landAbove, kWindowRange},
    {"land_left_slack", &Tuning::landLeftSlack, kWindowRange},
};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// One `key value...` line into `out`; `seen` marks the keys already given (an index into the
// float keys, then band_tops, then gaps.0 ... gaps.5).
bool applyLine(const std::vector<std::string>& w, Tuning& out, std::vector<bool>& seen, std::string& error) {
    const std::string& key = w[0];
    const size_t values = w.size() - 1;
    constexpr size_t kFloatCount = sizeof kFloatKeys / sizeof kFloatKeys[0];
    size_t slot = 0;
    for (const FloatKey& k : kFloatKeys) {
        if (key == k.name) {
            double v = 0;
            if (values != 1 || !number(w[1], k.range, v)) {
                error = key + " wants one value, " + describe(k.range);
                return false;
            }
            out.*k.field = float(v);
            break;
        }
        ++slot;
    }
    if (slot == kFloatCount && key == "band_tops") {
        if (values != Tuning::kBands - 1) {
            error = "band_tops wants " + std::to_string(Tuning::kBands - 1) + " values";
            return false;
        }
        for (size_t b = 0; b < values; ++b) {
            double v = 0;
            if (!number(w[b + 1], kBandTopRange, v)) {
                error = "band_tops wants " + describe(kBandTopRange) + " for each band";
                return false;
            }
            if (b > 0 && (long long)v <= out.bandTops[b - 1]) {
                error = "band_tops must rise from band to band";
                return false;
            }
            out.bandTops[b] = (long long)v;
        }
    } else if (slot == kFloatCount) {
        ++slot;
        const bool isGaps = key.size() == 6 && key.compare(0, 5, "gaps.") == 0 && key[5] >= '0' &&
                            key[5] < char('0' + Tuning::kBands);
        if (!isGaps) {
            error = "unknown key '" + key + "'";
            return false;
        }
        const int band = key[5] - '0';
        slot += size_t(band);
        if (values < 1 || values > size_t(Tuning::kMaxChoices)) {
            error = key + " wants 1 to " + std::to_string(Tuning::kMaxChoices) + " gap divisors";
            return false;
        }
        for (size_t c = 0; c < size_t(Tuning::kMaxChoices); ++c) {
            double v = 0;
            if (c < values && !number(w[c + 1], kDivisorRange, v)) {
                error = key + " wants " + describe(kDivisorRange) + " for each divisor";
                return false;
            }
            out.gapDivisors[band][c] = c < values ? int(v) : 0;
        }
        out.gapChoices[band] = int(values);
    }
    if (seen[slot]) {
        error = key + " is given twice";
        return false;
    }
    seen[slot] = true;
    return true;
}

}  // namespace

bool Tuning::parse(const std::string& text, Tuning& out, std::string& error) {
    if (text.size() > kMaxFileBytes) {
        error = "longer than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    if (std::memchr(text.data(), '\0', text.size())) {
        error = "holds a NUL byte";
        return false;
    }
    Tuning t;
    std::vector<bool> seen(sizeof kFloatKeys / sizeof kFloatKeys[0] + 1 + kBands, false);
    size_t start = 0, lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        std::string why;
        if (!applyLine(w, t, seen, why)) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
    }
    out = t;
    return true;
}

bool Tuning::load(const std::string& path, Tuning& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // One byte past the cap tells a file that is too long from one that is exactly long enough.
    std::string text(kMaxFileBytes + 1, '\0');
    const size_t got = std::fread(&text[0], 1, text.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    text.resize(got);
    std::string why;
    if (!parse(text, out, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}
