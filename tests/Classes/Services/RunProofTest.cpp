// Run proofs as bytes: what is written reads back the same, and what is not what encode() writes
// (cut short, grown, damaged, out of its bounds) is refused with the reason, never read past
// its end.
#include "Services/RunProof.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

RunProof sample() {
    RunProof p;
    p.simulation = RunProof::simulationId();
    p.width = 1080;
    p.height = 2400;
    p.insetTop = 100;
    p.insetBottom = 60;
    p.mode = 1;
    p.entryFade = 0.8f;
    p.atCreation = {0x0123456789abcdefull, 0x1111ull};
    p.atReady = {0xfedcba9876543210ull, 0x2223ull};
    p.endFrame = 5000;
    p.world = 0x5555aaaa5555aaaaull;
    p.score = 321;
    auto touch = [&](uint32_t frame, RunProof::Kind kind, float x, float y, uint8_t finger = 0) {
        RunProof::Event e;
        e.frame = frame;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.finger = finger;
        p.events.push_back(e);
    };
    touch(10, RunProof::Kind::Press, 160.25f, 240.5f);
    touch(18, RunProof::Kind::Release, 160.25f, 240.5f);
    touch(200, RunProof::Kind::Press, 1.0f, 479.0f, 3);
    touch(200, RunProof::Kind::Cancel, 1.0f, 479.0f, 3);
    RunProof::Event bg;
    bg.frame = 4000;
    bg.kind = RunProof::Kind::Background;
    p.events.push_back(bg);
    bg.kind = RunProof::Kind::Foreground;
    p.events.push_back(bg);
    touch(4999, RunProof::Kind::Press, 100, 100);
    return p;
}

// The bytes with their checksum made anew, as a forger would.
std::string resealed(std::string bytes) {
    const uint32_t crc = RunProof::crc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + size_t(i)] = char((crc >> (8 * i)) & 0xff);
    return bytes;
}

template <typename T>
std::string patched(const std::string& bytes, size_t at, T value) {
    std::string out = bytes;
    std::memcpy(&out[at], &value, sizeof value);
    return resealed(out);
}

// Offsets of the fixed fields (see the format in RunProof.h).
constexpr size_t kVersionAt = 4, kFlagsAt = 6, kWidthAt = 16, kTopAt = 20, kModeAt = 28, kReservedAt = 29,
                 kFadeAt = 30, kCreationIncAt = 42, kEndFrameAt = 66, kScoreAt = 78, kCountAt = 86,
                 kEventsAt = 90;

TEST(RunProofTest, WhatIsWrittenReadsBackTheSame) {
    const RunProof p = sample();
    const std::string bytes = p.encode();
    EXPECT_LT(bytes.size(), 200u);
    RunProof back;
    std::string error;
    ASSERT_TRUE(RunProof::decode(bytes, back, error)) << error;
    EXPECT_EQ(back.encode(), bytes);
    EXPECT_EQ(back.width, 1080);
    EXPECT_EQ(back.insetBottom, 60);
    EXPECT_EQ(back.atReady.state, p.atReady.state);
    EXPECT_EQ(back.score, 321);
    ASSERT_EQ(back.events.size(), p.events.size());
    for (size_t i = 0; i < p.events.size(); ++i) {
        EXPECT_EQ(back.events[i].frame, p.events[i].frame);
        EXPECT_EQ(back.events[i].kind, p.events[i].kind);
        EXPECT_EQ(back.events[i].finger, p.events[i].finger);
        EXPECT_EQ(std::memcmp(&back.events[i].x, &p.events[i].x, 4), 0);
    }

    std::string text;
    for (size_t cut = 0; cut < 4; ++cut) {
        const std::string part = bytes.substr(0, bytes.size() - cut);
        ASSERT_TRUE(RunProof::fromBase64(RunProof::toBase64(part), text));
        EXPECT_EQ(text, part);
    }
    for (const char* bad : {"QUJD=", "QU=D", "QUJ*", "QQ==QQ==", "=QUJ"}) EXPECT_FALSE(RunProof::fromBase64(bad, text)) << bad;
}

TEST(RunProofTest, RefusesWhatEncodeWouldNotWriteWithTheReason) {
    const std::string good = sample().encode();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::string flipped = good;
    flipped[kScoreAt] ^= 1;  // the claim changed, the checksum not made anew
    std::string grown = good;
    grown.insert(grown.size() - 4, 1, '\0');
    std::string longVarint = good.substr(0, kEventsAt) + std::string("\x8a\x00", 2) + good.substr(kEventsAt + 1);
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "malformed: not a run proof"},
        {"another file", "\x89PNG\r\n\x1a\n....", "malformed: not a run proof"},
        {"damaged", flipped, "malformed: checksum"},
        {"a byte more", resealed(grown), "malformed: bytes after the last event"},
        {"version 2", patched(good, kVersionAt, uint16_t(2)), "malformed: version 2"},
        {"flags", patched(good, kFlagsAt, uint16_t(1)), "unknown flags"},
        {"reserved", patched(good, kReservedAt, uint8_t(1)), "unknown flags"},
        {"tiny frame", patched(good, kWidthAt, uint16_t(119)), "device frame"},
        {"insets", patched(good, kTopAt, uint16_t(1200)), "safe insets"},
        {"mode", patched(good, kModeAt, uint8_t(3)), "game mode"},
        {"fade", patched(good, kFadeAt, nan), "entry fade"},
        {"even stream", patched(good, kCreationIncAt, uint64_t(2)), "random state"},
        {"negative score", patched(good, kScoreAt, int64_t(-1)), "malformed: score"},
        {"too long", patched(good, kEndFrameAt, uint32_t(RunProof::kMaxFrames + 1)), "frame limit"},
        {"event after the end", patched(good, kEndFrameAt, uint32_t(4998)), "frame limit: an event after"},
        {"too many events", patched(good, kCountAt, uint32_t(RunProof::kMaxEvents + 1)), "event limit"},
        {"more events than bytes", patched(good, kCountAt, uint32_t(1000)), "malformed: cut short"},
        {"fewer events than bytes", patched(good, kCountAt, uint32_t(2)), "bytes after the last event"},
        {"kind", patched(good, kEventsAt + 1, uint8_t(5)), "event 0 kind"},
        {"position", patched(good, kEventsAt + 2, nan), "event 0 position"},
        {"long varint", resealed(longVarint), "malformed"},
    };
    for (const Case& c : cases) {
        RunProof out;
        out.score = 77;
        std::string error;
        EXPECT_FALSE(RunProof::decode(c.bytes, out, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out.score, 77) << c.what << ": a refused proof changes nothing";
    }
}

TEST(RunProofTest, EveryCutAndRandomBytesAreRefusedWithinTheirLength) {
    const std::string good = sample().encode();
    for (size_t n = 0; n < good.size(); ++n) {
        RunProof out;
        std::string error;
        EXPECT_FALSE(RunProof::decode(good.substr(0, n), out, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = i % 2 ? good : std::string();
        const size_t extra = rng() % 64;
        for (size_t k = 0; k < extra; ++k) bytes.push_back(char(rng()));
        if (!bytes.empty() && i % 3 == 0) bytes[rng() % bytes.size()] = char(rng());
        RunProof out;
        std::string error;
        if (RunProof::decode(resealed(bytes.size() >= 8 ? bytes : good), out, error)) {
            EXPECT_EQ(out.encode(), resealed(bytes.size() >= 8 ? bytes : good)) << "one proof, one encoding";
        }
    }
    RunProof out;
    std::string error;
    EXPECT_FALSE(RunProof::decode(std::string(RunProof::kMaxBytes + 1, 'K'), out, error));
    EXPECT_NE(error.find("longer than"), std::string::npos);
}

}  // namespace
