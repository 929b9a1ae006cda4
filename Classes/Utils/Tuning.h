#pragma once
// The rules that make a run easy or hard, as numbers: the scroll speed, the gap table and how it
// grows with the score, the jump's height and timing, and the landing window. GameLayer,
// RiderMotion and PlayerSprite read them from here, and so does everything that plans ahead of
// the game (the autoplayer, the tests' pilot), so one change reaches them all.
//
// The defaults are the game's own numbers, and the shipped game never changes them. A balance
// study (`kettle --tuning FILE`) or a test may put other values in place before the first scene
// is made; a process reset brings the defaults back.
//
// Units: points, seconds, metres of score (30 points travelled are one metre).
#include <string>

struct Tuning {
    // Points per second along the slope.
    float scrollSpeed = 312.0f;

    // The gap table: band b holds scores from bandTops[b - 1] + 1 up to bandTops[b] metres (band
    // 0 from 0, the last band everything above bandTops[kBands - 2]). A band draws its gap
    // divisor K among gapDivisors[b][0 .. gapChoices[b] - 1] (two: the lowest bit of a random
    // word, three: the word mod 3), and the gap is the visible width x 10 / K. The rail types
    // drawn in each band are not tunable: they are what the rails look like.
    static constexpr int kBands = 6;
    static constexpr int kMaxChoices = 3;
    long long bandTops[kBands - 1] = {100, 200, 300, 400, 500};
    int gapChoices[kBands] = {2, 2, 3, 2, 2, 2};
    int gapDivisors[kBands][kMaxChoices] = {{30, 20, 0}, {30, 20, 0}, {30, 20, 15},
                                           {25, 15, 0}, {25, 15, 0}, {20, 15, 0}};

    // A full rise climbs this share of the visible height, at riseRate points per second.
    float jumpHeightShare = 0.25f;
    float riseRate = 180.0f;
    // Seconds from a rider rising (or falling) to the rider behind it doing the same.
    float relayDelay = 0.15f;

    // Landing: over a rail (starting at most landLeftSlack left of its box), a falling rider
    // whose y lies from landBelow under the surface to landAbove over it is put onto it.
    float landBelow = 40.0f;
    float landAbove = 20.0f;
    float landLeftSlack = 20.0f;

    // The values in force.
    static const Tuning& current() { return active; }
    // Puts `t` in force (a balance run or a test, before the run's scene is made).
    static void use(const Tuning& t) { active = t; }

    // Reads a tuning file's text over the defaults: lines of `key value...`, `#` comments and
    // blank lines; the keys are listed in the README. False with a one-line reason (naming the
    // line) for anything else: an unknown or repeated key, a value that is not a plain finite
    // number or lies outside its range, a band table that does not rise, a text too long.
    static bool parse(const std::string& text, Tuning& out, std::string& error);
    // The same, from a file (at most kMaxFileBytes).
    static bool load(const std::string& path, Tuning& out, std::string& error);
    static constexpr size_t kMaxFileBytes = 16 * 1024;

private:
    static Tuning active;
};
