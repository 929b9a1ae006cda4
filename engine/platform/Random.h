#pragma once
// The process's random source: uniformly distributed 32-bit words from a
// PCG32 generator (64-bit state, XSH-RR output). It seeds itself from the
// system's entropy on first use; a test or a replay seeds it to get the same
// sequence again. Game thread only.
#include <cstdint>

namespace ke {

class RandomSource {
public:
    static uint32_t next();
    // The same seed always gives the same sequence.
    static void seed(uint64_t seed);
    // Seed and stream (sequence selector) as in the PCG32 reference.
    static void seed(uint64_t seed, uint64_t stream);
    // A fresh seed from std::random_device, mixed with the clock.
    static void seedFromEntropy();
    // The seed in use (after self-seeding, the one it chose), for bug reports.
    static uint64_t getSeed();

    // The generator's whole state: the words it will give from here on. A run proof keeps it so
    // that a replay draws what the run drew; any odd increment is a valid stream.
    struct State {
        uint64_t state = 0;
        uint64_t increment = 1;
    };
    static State getState();
    // An even increment is made odd (it selects the stream; the generator needs it odd).
    static void setState(const State& s);
};

}  // namespace ke
