#pragma once
// A run proof: everything that decides one run of the game, small enough to send with its score,
// so that any machine can play the run again headless and see whether it scores what it claims.
// The game is deterministic: the same build, device frame, safe insets, random state and touches,
// frame for frame, give the same run on every processor and build we ship.
//
// Binary, little-endian, version 1 (README, "Run proofs"):
//
//   "KRGP"  u16 version  u16 flags (0)
//   u64 simulation      the build's behaviour (simulationId(); a proof of another game is refused)
//   u16 width, height   the device frame in pixels
//   u16 top, bottom, left, right   the safe insets in pixels
//   u8 mode  u8 0       the game mode (1 normal, 2 premium)
//   f32 entryFade       seconds of the fade the run's screen came in with
//   u64 x 2             the random source when the run's screen was made (state, increment)
//   u64 x 2             the random source when its fade had ended
//   u32 endFrame        frames from the end of the fade to the run's end (the first death)
//   u64 world           the world's state at the end (worldHash)
//   i64 score           metres claimed
//   u32 count, then count events:
//       varint          frames since the previous event (the first: since the fade's end)
//       u8              kind (low 3 bits: 0 press, 1 release, 2 cancel, 3 background,
//                       4 foreground) | finger << 3 (0 ... 31)
//       f32 x, f32 y    touches only: points from the window's lower-left corner
//   u32 crc32           of every byte before it
//
// A proof is outside data to whoever verifies it: decode() refuses anything but the above, with
// the limits below, and says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Random.h"

class GameScene;

struct RunProof {
    static constexpr uint16_t kVersion = 1;
    // One hour of play, and more events than a player's fingers can make in it.
    static constexpr uint32_t kMaxFrames = 60u * 60u * 60u;
    static constexpr uint32_t kMaxEvents = 1u << 16;
    static constexpr size_t kMaxBytes = 64 + 96 + size_t(kMaxEvents) * 12;

    enum class Kind : uint8_t { Press = 0, Release = 1, Cancel = 2, Background = 3, Foreground = 4 };
    struct Event {
        uint32_t frame = 0;  // frames since the fade's end
        Kind kind = Kind::Press;
        uint8_t finger = 0;
        float x = 0, y = 0;  // points, touches only
    };

    uint16_t version = kVersion;
    uint64_t simulation = 0;
    int width = 0, height = 0;
    int insetTop = 0, insetBottom = 0, insetLeft = 0, insetRight = 0;
    int mode = 1;
    float entryFade = 0;
    ke::RandomSource::State atCreation;
    ke::RandomSource::State atReady;
    uint32_t endFrame = 0;
    uint64_t world = 0;
    long long score = 0;
    std::vector<Event> events;

    std::string encode() const;
    // False with the reason (for a JSON line: "malformed: ...") for anything encode() would
    // not have written.
    static bool decode(const std::string& bytes, RunProof& out, std::string& error);

    // One proof per line, for a server's workers: the bytes in base64 (RFC 4648, padded).
    static std::string toBase64(const std::string& bytes);
    static bool fromBase64(const std::string& text, std::string& bytes);
    static uint32_t crc32(const void* data, size_t size);

    // This build's behaviour: derived from the behaviour pins (kBehaviourPins), which the
    // determinism tests hold the game to; a change of behaviour changes the pins, and with them
    // this value.
    static uint64_t simulationId();
    // The world's state when the run ended: the score, the distance, every rider and rail.
    static uint64_t worldHash(GameScene* scene);
};

// The determinism tests' pins (seed, final world hash, final score), in the order the tests
// play them. The tests check that they hold; simulationId() is made from them.
struct BehaviourPin {
    uint64_t seed;
    uint64_t finalHash;
    long long finalScore;
};
extern const BehaviourPin kBehaviourPins[3];
