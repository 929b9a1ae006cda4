#include "Services/RunProof.h"

#include <cmath>
#include <cstring>

#include "Scenes/GameLayer.h"
#include "Scenes/GameScene.h"
#include "Sprites/BGLayer.h"
#include "Sprites/PlayerSprite.h"
#include "Sprites/RailSprite.h"

const BehaviourPin kBehaviourPins[3] = {
    {11, 0x11cc28f86cf2d1f7ull, 5},
    {22, 0xc26685335a68b7fcull, 10},
    {33, 0x7ee84a74ec66d9a1ull, 1559},
};

namespace {

constexpr char kMagic[4] = {'K', 'R', 'G', 'P'};
constexpr int kMinSide = 120, kMaxSide = 4096;
constexpr long long kMaxScore = 1000000000LL;
constexpr float kMaxFade = 5.0f;
constexpr uint8_t kKindBits = 7;
constexpr int kMaxFinger = 31;

class Writer {
public:
    explicit Writer(std::string& out) : _out(out) {}
    void u8(uint8_t v) { _out.push_back(char(v)); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void varint(uint32_t v) {
        while (v >= 0x80) {
            u8(uint8_t(v | 0x80));
            v >>= 7;
        }
        u8(uint8_t(v));
    }

private:
    void put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) _out.push_back(char((v >> (8 * i)) & 0xff));
    }
    std::string& _out;
};

// Reads within the bytes it was given; any read past them fails and leaves ok() false.
class Reader {
public:
    Reader(const std::string& in, size_t end) : _in(in), _end(end) {}
    bool ok() const { return _ok; }
    size_t at() const { return _at; }
    uint8_t u8() { return uint8_t(get(1)); }
    uint16_t u16() { return uint16_t(get(2)); }
    uint32_t u32() { return uint32_t(get(4)); }
    uint64_t u64() { return get(8); }
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // At most five bytes, and the shortest form only: one value, one encoding.
    uint32_t varint() {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const uint8_t b = u8();
            if (!_ok) return 0;
            if (i == 4 && b > 0x0f) break;
            v |= uint32_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                if (i > 0 && b == 0) break;
                return v;
            }
        }
        _ok = false;
        return 0;
    }

private:
    uint64_t get(int bytes) {
        if (!_ok || _end - _at < size_t(bytes)) {
            _ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(uint8_t(_in[_at + size_t(i)])) << (8 * i);
        _at += size_t(bytes);
        return v;
    }
    const std::string& _in;
    size_t _end;
    size_t _at = 0;
    bool _ok = true;
};

bool isTouch(RunProof::Kind k) {
    return k == RunProof::Kind::Press || k == RunProof::Kind::Release || k == RunProof::Kind::Cancel;
}

// FNV-1a over whole 64-bit words, positions to a thousandth of a point: what a player would
// see move.
class Hash {
public:
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            _h ^= (v >> (8 * i)) & 0xffu;
            _h *= 0x100000001b3ull;
        }
    }
    void add(float v) { add(uint64_t(std::llround(double(v) * 1000.0))); }
    void add(const ke::Vec2& p) {
        add(p.x);
        add(p.y);
    }
    uint64_t value() const { return _h; }

private:
    uint64_t _h = 0xcbf29ce484222325ull;
};

}  // namespace

std::string RunProof::encode() const {
    std::string out;
    out.reserve(96 + events.size() * 12);
    Writer w(out);
    for (char c : kMagic) w.u8(uint8_t(c));
    w.u16(version);
    w.u16(0);
    w.u64(simulation);
    w.u16(uint16_t(width));
    w.u16(uint16_t(height));
    w.u16(uint16_t(insetTop));
    w.u16(uint16_t(insetBottom));
    w.u16(uint16_t(insetLeft));
    w.u16(uint16_t(insetRight));
    w.u8(uint8_t(mode));
    w.u8(0);
    w.f32(entryFade);
    w.u64(atCreation.state);
    w.u64(atCreation.increment);
    w.u64(atReady.state);
    w.u64(atReady.increment);
    w.u32(endFrame);
    w.u64(world);
    w.u64(uint64_t(score));
    w.u32(uint32_t(events.size()));
    uint32_t previous = 0;
    for (const Event& e : events) {
        w.varint(e.frame - previous);
        previous = e.frame;
        w.u8(uint8_t(uint8_t(e.kind) | (e.finger << 3)));
        if (isTouch(e.kind)) {
            w.f32(e.x);
            w.f32(e.y);
        }
    }
    w.u32(crc32(out.data(), out.size()));
    return out;
}

bool RunProof::decode(const std::string& bytes, RunProof& out, std::string& error) {
    if (bytes.size() > kMaxBytes) {
        error = "malformed: longer than " + std::to_string(kMaxBytes) + " bytes";
        return false;
    }
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        error = "malformed: not a run proof";
        return false;
    }
    const size_t body = bytes.size() - 4;
    Reader tail(bytes, bytes.size());
    for (size_t i = 0; i < body; ++i) tail.u8();
    if (tail.u32() != crc32(bytes.data(), body)) {
        error = "malformed: checksum";
        return false;
    }
    Reader r(bytes, body);
    for (int i = 0; i < 4; ++i) r.u8();
    RunProof p;
    p.version = r.u16();
    if (r.ok() && p.version != kVersion) {
        error = "malformed: version " + std::to_string(p.version) + ", this build reads " +
                std::to_string(kVersion);
        return false;
    }
    const uint16_t flags = r.u16();
    p.simulation = r.u64();
    p.width = r.u16();
    p.height = r.u16();
    p.insetTop = r.u16();
    p.insetBottom = r.u16();
    p.insetLeft = r.u16();
    p.insetRight = r.u16();
    p.mode = r.u8();
    const uint8_t reserved = r.u8();
    p.entryFade = r.f32();
    p.atCreation.state = r.u64();
    p.atCreation.increment = r.u64();
    p.atReady.state = r.u64();
    p.atReady.increment = r.u64();
    p.endFrame = r.u32();
    p.world = r.u64();
    p.score = (long long)r.u64();
    const uint32_t count = r.u32();
    if (!r.ok()) {
        error = "malformed: cut short";
        return false;
    }
    const char* why = nullptr;
    if (flags != 0 || reserved != 0) {
        why = "unknown flags";
    } else if (p.width < kMinSide || p.width > kMaxSide || p.height < kMinSide || p.height > kMaxSide) {
        why = "device frame";
    } else if (2 * (p.insetTop + p.insetBottom) > p.height || 2 * (p.insetLeft + p.insetRight) > p.width) {
        why = "safe insets";
    } else if (p.mode != 1 && p.mode != 2) {
        why = "game mode";
    } else if (!std::isfinite(p.entryFade) || p.entryFade < 0 || p.entryFade > kMaxFade) {
        why = "entry fade";
    } else if ((p.atCreation.increment & 1u) == 0 || (p.atReady.increment & 1u) == 0) {
        why = "random state";
    } else if (p.score < 0 || p.score > kMaxScore) {
        why = "score";
    }
    if (why) {
        error = std::string("malformed: ") + why;
        return false;
    }
    if (p.endFrame > kMaxFrames) {
        error = "frame limit: " + std::to_string(p.endFrame) + " frames, at most " + std::to_string(kMaxFrames);
        return false;
    }
    if (count > kMaxEvents) {
        error = "event limit: " + std::to_string(count) + " events, at most " + std::to_string(kMaxEvents);
        return false;
    }
    // Each event takes two bytes at least: a count the bytes cannot hold is refused before
    // anything is reserved for it.
    if (size_t(count) * 2 > body - r.at()) {
        error = "malformed: cut short";
        return false;
    }
    p.events.reserve(count);
    uint32_t frame = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Event e;
        const uint32_t delta = r.varint();
        const uint8_t kindByte = r.u8();
        if (!r.ok()) break;
        if (delta > p.endFrame - frame) {
            error = "frame limit: an event after the run's end";
            return false;
        }
        frame += delta;
        e.frame = frame;
        const uint8_t kind = kindByte & kKindBits;
        e.finger = uint8_t(kindByte >> 3);
        if (kind > uint8_t(Kind::Foreground) || e.finger > kMaxFinger) {
            error = "malformed: event " + std::to_string(i) + " kind";
            return false;
        }
        e.kind = Kind(kind);
        if (isTouch(e.kind)) {
            e.x = r.f32();
            e.y = r.f32();
            if (r.ok() && (!std::isfinite(e.x) || !std::isfinite(e.y) || std::fabs(e.x) > 1e6f ||
                           std::fabs(e.y) > 1e6f)) {
                error = "malformed: event " + std::to_string(i) + " position";
                return false;
            }
        } else if (e.finger != 0) {
            error = "malformed: event " + std::to_string(i) + " kind";
            return false;
        }
        p.events.push_back(e);
    }
    if (!r.ok()) {
        error = "malformed: cut short";
        return false;
    }
    if (r.at() != body) {
        error = "malformed: bytes after the last event";
        return false;
    }
    out = std::move(p);
    return true;
}

uint32_t RunProof::crc32(const void* data, size_t size) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) c = table[(c ^ p[i]) & 0xffu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string RunProof::toBase64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t a = uint8_t(bytes[i]);
        const uint32_t b = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
        const uint32_t c = i + 2 < bytes.size() ? uint8_t(bytes[i + 2]) : 0;
        const uint32_t v = (a << 16) | (b << 8) | c;
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kBase64[v & 63] : '=');
    }
    return out;
}

bool RunProof::fromBase64(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0 || text.size() / 4 * 3 > kMaxBytes + 2) return false;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char ch = text[i + k];
            const char* at = ch ? std::strchr(kBase64, ch) : nullptr;
            if (ch == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            if (!at || pad) return false;
            v = (v << 6) | uint32_t(at - kBase64);
        }
        out.push_back(char((v >> 16) & 0xff));
        if (pad < 2) out.push_back(char((v >> 8) & 0xff));
        if (pad < 1) out.push_back(char(v & 0xff));
    }
    bytes.swap(out);
    return true;
}

uint64_t RunProof::simulationId() {
    Hash h;
    h.add(uint64_t(kVersion));
    for (const BehaviourPin& pin : kBehaviourPins) {
        h.add(pin.seed);
        h.add(pin.finalHash);
        h.add(uint64_t(pin.finalScore));
    }
    return h.value();
}

uint64_t RunProof::worldHash(GameScene* scene) {
    Hash h;
    if (!scene) return h.value();
    h.add(uint64_t(scene->getScore()));
    GameLayer* world = scene->getGameLayer();
    if (!world) return h.value();
    h.add(world->getDistance());
    for (PlayerSprite* p : world->getPlayers()) {
        h.add(p->getPosition());
        h.add(uint64_t(p->IsDie() ? 3 : p->IsJumping() ? 2 : p->IsRunning() ? 1 : 0));
    }
    for (RailSprite* r : world->getRails()) {
        h.add(r->getPosition());
        h.add(uint64_t(r->getType()));
    }
    for (BGLayer* bg : world->getBGLayers()) h.add(bg->getPosition());
    h.add(uint64_t(world->getBGIndex()));
    return h.value();
}
