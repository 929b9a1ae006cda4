#include "scene/ParticleSystem.h"

#include <tinyxml2.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "base/Log.h"
#include "platform/Random.h"
#include "render/Renderer.h"

namespace ke {

namespace {

constexpr const char* kTag = "ParticleSystem";

// OpenGL's own values, since readBlendFunc compares them with raw numbers from the file.
constexpr uint32_t kGLOne = 1;
constexpr uint32_t kGLSrcAlpha = 0x302;
constexpr uint32_t kGLOneMinusSrcAlpha = 0x303;
// Upper bound on a file's pool, so a corrupt count cannot exhaust memory.
constexpr unsigned kMaxParticles = 100000;
// Particles per second: a full pool of the largest size ten times a second.
constexpr float kMaxEmissionRate = 1e6f;
// An embedded texture inflates to at most this much (a 2048 x 2048 RGBA
// picture as an uncompressed file), so a small file cannot ask for gigabytes.
constexpr size_t kMaxInflatedBytes = size_t(2048) * 2048 * 4 + 65536;

// -1 .. 1, one draw from the shared random source.
float randomMinus1To1() {
    // The division is done in double and narrowed to float only at the end. A draw of 0 gives -1,
    // 2147483648 gives 0 and 3221225472 gives 0.5.
    return float(double(RandomSource::next()) / 4294967296.0 * 2.0 - 1.0);
}

float clamp01(float v) {
    // The argument order matters for NaN: max(0, NaN) compares false and returns its first
    // argument, so NaN comes out as 0 and to8 never rounds it.
    return std::min(1.0f, std::max(0.0f, v));
}

uint8_t to8(float v) {
    // Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5 and then 128.
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

// The top-level dictionary of a plist as key -> text of its value element
// (<true/> and <false/> become "1" / "0").
bool readPlistDictionary(const std::string& text, std::unordered_map<std::string, std::string>& out) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("plist");
    // The dict may stand inside a plist element or be the document's root itself.
    const tinyxml2::XMLElement* dict = root ? root->FirstChildElement("dict") : doc.FirstChildElement("dict");
    if (!dict) return false;
    for (const tinyxml2::XMLElement* key = dict->FirstChildElement("key"); key;
         key = key->NextSiblingElement("key")) {
        // Keys and values are siblings in pairs, so the element right after a key is its value. A
        // key with nothing after it ends the walk, a nameless key is skipped, and a repeated key
        // keeps its last value.
        const tinyxml2::XMLElement* value = key->NextSiblingElement();
        if (!value) break;
        const char* name = key->GetText();
        if (!name) continue;
        std::string kind = value->Name();
        if (kind == "true")
            out[name] = "1";
        else if (kind == "false")
            out[name] = "0";
        else
            out[name] = value->GetText() ? value->GetText() : "";
    }
    return true;
}

// The blend factors glBlendFunc accepts in OpenGL ES 2.
bool isBlendFactor(long v) {
    return v == 0 || v == 1 || (v >= 0x300 && v <= 0x308) || (v >= 0x8001 && v <= 0x8004);
}

std::string directoryOf(const std::string& path) {
    // Keeps the trailing slash so that loadTexture can join by plain concatenation:
    // "fx/fire.plist" gives "fx/". A path without a slash gives an empty string, which loadTexture
    // takes as no directory.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- data helpers -------------------------------------------------------------

bool decodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    // Each character adds six bits to acc, and a byte is taken off the top as soon as eight are
    // waiting. "TWFu" holds 19, 22, 5, 46 and yields 77, 97, 110. White space is skipped because
    // property lists wrap long data over lines, "=" ends the input, and a character outside the
    // alphabet fails with out holding the bytes decoded so far.
    out.clear();
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else if (ch == '=')
            break;
        else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t')
            continue;
        else
            return false;
        // Old bits run off the top of the 32-bit value, which does no harm: fewer than eight are
        // ever still waiting when six more arrive.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    return true;
}

namespace {

// Inflates a zlib stream (or a raw deflate one, gzip's body) into `out`,
// which grows only while the data keeps producing bytes: damaged data stops
// at its first bad code, and no stream may give more than kMaxInflatedBytes
// (nor more than deflate's best ratio over its own size).
bool inflateBounded(const uint8_t* data, size_t length, bool zlibHeader, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, zlibHeader ? 15 : -15) != Z_OK) return false;
    const size_t most = std::min(kMaxInflatedBytes, length * size_t(kMaxDeflateRatio) + 1024);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(length);
    out.resize(std::min(most, std::max<size_t>(65536, length * 4)));
    int status = Z_OK;
    for (;;) {
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK || z.avail_out > 0 || out.size() >= most) break;
        out.resize(std::min(most, out.size() * 2));  // full, and the data goes on
    }
    const bool ended = status == Z_STREAM_END;
    out.resize(ended ? size_t(z.total_out) : 0);
    inflateEnd(&z);
    return ended;
}

}  // namespace

bool inflateIfCompressed(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    const size_t n = in.size();
    const uint8_t* start = nullptr;
    size_t length = 0;
    bool zlibHeader = false;
    if (n >= 18 && in[0] == 0x1f && in[1] == 0x8b && in[2] == 8) {
        // gzip: fixed 10-byte header, optional fields, then a raw deflate stream.
        const uint8_t flags = in[3];
        size_t pos = 10;
        if (flags & 4) {
            if (pos + 2 > n) return false;
            pos += 2 + (size_t(in[pos]) | (size_t(in[pos + 1]) << 8));
        }
        for (uint8_t field : {uint8_t(8), uint8_t(16)}) {
            if (flags & field) {
                while (pos < n && in[pos] != 0) ++pos;
                ++pos;
            }
        }
        if (flags & 2) pos += 2;
        if (pos >= n) return false;
        start = in.data() + pos;
        length = n - pos;
    } else if (n >= 2 && (in[0] & 0x0F) == 8 && ((unsigned(in[0]) << 8) | in[1]) % 31 == 0) {
        start = in.data();
        length = n;
        zlibHeader = true;
    } else {
        out = in;
        return true;
    }
    if (length > size_t(UINT_MAX)) return false;
    return inflateBounded(start, length, zlibHeader, out);
}

// ---- creation -------------------------------------------------------------------

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile) {
    // The resolved path, not the name passed in, supplies the directory for the texture and the
    // name used in messages and in the embedded texture's cache key.
    FileUtils* fu = FileUtils::getInstance();
    const std::string full = fu->fullPathForFilename(plistFile);
    const std::string text = fu->getStringFromFile(full);
    if (text.empty()) {
        logTagged(LogPriority::Error, kTag, "cannot read '%s'", plistFile.c_str());
        return nullptr;
    }
    ParticleSystemQuad* ps = new (std::nothrow) ParticleSystemQuad();
    if (ps && ps->initWithString(text, directoryOf(full), full)) {
        // The caller gets an autoreleased object and must retain it or add it to a parent to keep
        // it. On failure the half-built system is deleted and nullptr returned.
        ps->autorelease();
        return ps;
    }
    delete ps;
    return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::createWithString(const std::string& plistText,
                                                         const std::string& directory) {
    ParticleSystemQuad* ps = new (std::nothrow) ParticleSystemQuad();
    if (ps && ps->initWithString(plistText, directory, "<memory>")) {
        ps->autorelease();
        return ps;
    }
    delete ps;
    return nullptr;
}

ParticleSystemQuad::~ParticleSystemQuad() {
    // Gives back the one reference that setTexture took.
    if (_texture) _texture->release();
}

// The file's top-level dictionary, with the file's name for the messages.
struct ParticleSystemQuad::Properties {
    // Both members refer to data that initWithString holds during loading, so a Properties must
    // not be kept beyond that call.
    const std::unordered_map<std::string, std::string>& map;
    const std::string& file;

    float number(const char* key, float fallback = 0) const {
        auto it = map.find(key);
        if (it == map.end() || it->second.empty()) return fallback;
        // The fallback covers a missing key and an empty value only. Text that does not start with
        // a number reads as 0.
        return std::strtof(it->second.c_str(), nullptr);
    }
    std::string string(const char* key) const {
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }
    bool has(const char* key) const { return map.count(key) != 0; }
    // A field the engine holds as an integer: the number is checked against
    // lo..hi before it is converted (a float beyond an int's range has no
    // defined conversion). False with one log line naming the file and field.
    bool integer(const char* key, long lo, long hi, long fallback, long& out) const {
        const float v = number(key, float(fallback));
        // Written as a negated "inside the range" test so that NaN, which fails every comparison,
        // is refused too. A fraction inside the range is cut off: 1.7 becomes 1.
        if (!(v >= float(lo) && v <= float(hi))) {
            logTagged(LogPriority::Error, kTag, "'%s' has %s %g, outside %ld..%ld", file.c_str(), key,
                      double(v), lo, hi);
            return false;
        }
        out = long(v);
        return true;
    }
    Color4F color(const char* prefix) const {
        // Joins the prefix with the four channel names, such as "startColorRed". A missing channel
        // is 0, alpha included.
        std::string p(prefix);
        return Color4F(number((p + "Red").c_str()), number((p + "Green").c_str()),
                       number((p + "Blue").c_str()), number((p + "Alpha").c_str()));
    }
};

bool ParticleSystemQuad::initWithString(const std::string& plistText, const std::string& directory,
                                        const std::string& name) {
    if (!Node::init()) return false;
    std::unordered_map<std::string, std::string> map;
    if (!readPlistDictionary(plistText, map)) {
        logTagged(LogPriority::Error, kTag, "'%s' is not a property list dictionary", name.c_str());
        return false;
    }
    // The steps refuse in the order the file's fields are checked, one log line for the first.
    const Properties d{map, name};
    // The order carries data as well as messages: readEmissionRate needs the pool size and life
    // span read before it, and readBlendFunc needs to know which texture was loaded.
    if (!readPoolSize(d)) return false;
    readParticleRanges(d);
    if (!readModes(d)) return false;
    readGravityMode(d);
    readRadiusMode(d);
    if (!readEmissionRate(d) || !readTexture(d, directory) || !readBlendFunc(d)) return false;

    makePool();
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // The file's source position becomes the node's own position. Particles are then born around
    // the node's origin, so moving the node moves the emitter.
    setPosition(_sourcePosition);
    return true;
}

bool ParticleSystemQuad::readPoolSize(const Properties& d) {
    const float maxParticles = d.number("maxParticles");
    // The negated test refuses NaN along with a missing count, which reads as 0. A fraction is cut
    // off after the check, so 50.9 gives 50 slots.
    if (!(maxParticles >= 1) || maxParticles > float(kMaxParticles)) {
        logTagged(LogPriority::Error, kTag, "'%s' has a bad maxParticles %g", d.file.c_str(),
                  double(maxParticles));
        return false;
    }
    _totalParticles = unsigned(maxParticles);
    return true;
}

void ParticleSystemQuad::readParticleRanges(const Properties& d) {
    _angle = d.number("angle");
    _angleVar = d.number("angleVariance");
    // Without a duration in the file the system emits until stopSystem is called.
    _duration = d.number("duration", DURATION_INFINITY);
    _life = d.number("particleLifespan");
    _lifeVar = d.number("particleLifespanVariance");
    _startColor = d.color("startColor");
    _startColorVar = d.color("startColorVariance");
    _endColor = d.color("finishColor");
    _endColorVar = d.color("finishColorVariance");
    _startSize = d.number("startParticleSize");
    _startSizeVar = d.number("startParticleSizeVariance");
    _endSize = d.number("finishParticleSize");
    _endSizeVar = d.number("finishParticleSizeVariance");
    _startSpin = d.number("rotationStart");
    _startSpinVar = d.number("rotationStartVariance");
    _endSpin = d.number("rotationEnd");
    _endSpinVar = d.number("rotationEndVariance");
    _sourcePosition = Vec2(d.number("sourcePositionx"), d.number("sourcePositiony"));
    _posVar = Vec2(d.number("sourcePositionVariancex"), d.number("sourcePositionVariancey"));
}

bool ParticleSystemQuad::readModes(const Properties& d) {
    long emitterType = 0, positionType = 0;
    if (!d.integer("emitterType", 0, 1, 0, emitterType) || !d.integer("positionType", 0, 2, 0, positionType))
        return false;
    _emitterMode = emitterType == 1 ? EmitterMode::RADIUS : EmitterMode::GRAVITY;
    // Types 0 and 1 are treated alike: both leave emitted particles where they were born when the
    // node moves on. Only 2 ties them to the node.
    _positionType = positionType == 2 ? PositionType::GROUPED : PositionType::FREE;
    return true;
}

void ParticleSystemQuad::readGravityMode(const Properties& d) {
    _gravity = Vec2(d.number("gravityx"), d.number("gravityy"));
    _speed = d.number("speed");
    _speedVar = d.number("speedVariance");
    _radialAccel = d.number("radialAcceleration");
    _radialAccelVar = d.number("radialAccelVariance");
    _tangentialAccel = d.number("tangentialAcceleration");
    _tangentialAccelVar = d.number("tangentialAccelVariance");
}

void ParticleSystemQuad::readRadiusMode(const Properties& d) {
    // Particles travel from the maximum radius to the minimum one, so the file's "max" is the
    // start and its "min" the end.
    _startRadius = d.number("maxRadius");
    _startRadiusVar = d.number("maxRadiusVariance");
    _endRadius = d.number("minRadius");
    _endRadiusVar = d.number("minRadiusVariance");
    // A minRadius of exactly -1 is a marker, not a length: addParticle then reuses each particle's
    // start radius and the radius stays constant.
    _endRadiusEqualsStart = _endRadius == -1;
    _rotatePerSecond = d.number("rotatePerSecond");
    _rotatePerSecondVar = d.number("rotatePerSecondVariance");
}

bool ParticleSystemQuad::readEmissionRate(const Properties& d) {
    if (d.has("emissionRate"))
        _emissionRate = d.number("emissionRate");
    else
        _emissionRate = _life > 0 ? float(_totalParticles) / _life : 0;
    // Also catches a rate derived from a vanishing life span.
    if (!std::isfinite(_emissionRate) || _emissionRate > kMaxEmissionRate) {
        logTagged(LogPriority::Error, kTag, "'%s' has an emission rate of %g particles a second, above %g",
                  d.file.c_str(), double(_emissionRate), double(kMaxEmissionRate));
        return false;
    }
    return true;
}

bool ParticleSystemQuad::readTexture(const Properties& d, const std::string& directory) {
    const std::string textureFile = d.string("textureFileName");
    const std::string imageData = d.string("textureImageData");
    // Naming no texture at all is allowed and leaves _texture null; naming one that cannot be
    // loaded fails the whole system.
    return (textureFile.empty() && imageData.empty()) ||
           loadTexture(textureFile, imageData, directory, d.file);
}

bool ParticleSystemQuad::readBlendFunc(const Properties& d) {
    // Premultiplied textures need ONE where the file asks for SRC_ALPHA.
    const bool premultiplied = !_texture || _texture->hasPremultipliedAlpha();
    // Both factors must be given; one alone is ignored and the default pair is used.
    if (!d.has("blendFuncSource") || !d.has("blendFuncDestination")) {
        _blendFunc = premultiplied ? BlendFunc{kGLOne, kGLOneMinusSrcAlpha}
                                   : BlendFunc{kGLSrcAlpha, kGLOneMinusSrcAlpha};
        return true;
    }
    long src = 0, dst = 0;
    if (!d.integer("blendFuncSource", 0, 0xFFFF, 0, src) ||
        !d.integer("blendFuncDestination", 0, 0xFFFF, 0, dst))
        return false;
    if (!isBlendFactor(src) || !isBlendFactor(dst)) {
        logTagged(LogPriority::Error, kTag, "'%s' has blend factors %ld, %ld; not ones OpenGL ES knows",
                  d.file.c_str(), src, dst);
        return false;
    }
    _blendFunc.src = uint32_t(src);
    _blendFunc.dst = uint32_t(dst);
    // With premultiplied alpha, draw or the texture has already multiplied the colour by alpha.
    // SRC_ALPHA would do it a second time and darken half-transparent particles.
    if (premultiplied && _blendFunc.src == kGLSrcAlpha) _blendFunc.src = kGLOne;
    return true;
}

void ParticleSystemQuad::makePool() {
    // The only place the pool is sized. Slots 0 to _particleCount - 1 are alive, and addParticle
    // relies on there being _totalParticles of them.
    _particles.assign(_totalParticles, Particle{});
    _particleCount = 0;
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
}

bool ParticleSystemQuad::loadTexture(const std::string& textureFile, const std::string& imageData,
                                     const std::string& directory, const std::string& name) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* tex = nullptr;
    FileUtils* fu = FileUtils::getInstance();
    // A texture file beats the embedded picture, and one beside the property list beats one found
    // by its bare name. The embedded data is used when neither gives a texture.
    if (!textureFile.empty()) {
        if (!directory.empty() && fu->isFileExist(directory + textureFile))
            tex = cache->addImage(directory + textureFile);
        else if (fu->isFileExist(textureFile))
            tex = cache->addImage(textureFile);
    }
    if (!tex && !imageData.empty()) {
        // The key joins the system's name and the texture's, so creating the same file again finds
        // the cached texture and skips the decoding.
        const std::string key = name + "#" + (textureFile.empty() ? "textureImageData" : textureFile);
        tex = cache->getTextureForKey(key);
        if (!tex) {
            std::vector<uint8_t> packed, bytes;
            if (!decodeBase64(imageData, packed) || !inflateIfCompressed(packed, bytes)) {
                logTagged(LogPriority::Error, kTag, "'%s' has unreadable textureImageData", name.c_str());
                return false;
            }
            Image* image = new (std::nothrow) Image();
            if (image && image->initWithImageData(bytes.data(), bytes.size()))
                tex = cache->addImage(image, key);
            if (image) image->release();
        }
    }
    if (!tex) {
        logTagged(LogPriority::Error, kTag, "'%s' texture '%s' cannot be loaded", name.c_str(),
                  textureFile.c_str());
        return false;
    }
    setTexture(tex);
    return true;
}

void ParticleSystemQuad::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // The new texture is retained before the old one is released. Null is accepted and clears it.
    // _blendFunc stays as readBlendFunc chose it for the texture loaded then.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

// ---- simulation -----------------------------------------------------------------

void ParticleSystemQuad::onEnter() {
    Node::onEnter();
    // Updates are scheduled only between onEnter and onExit. Outside the scene the particles keep
    // their state and carry on from it later.
    scheduleUpdate();
}

void ParticleSystemQuad::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystemQuad::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    // Setting the count to 0 is enough to drop all particles, as addParticle fills a slot afresh
    // before it is used again.
    _particleCount = 0;
}

void ParticleSystemQuad::stopSystem() {
    // Ends emission only. Particles already alive go on until their time runs out, and resetSystem
    // starts the system again.
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystemQuad::addParticle() {
    // The caller must make sure a slot is free. A life of 1 with a variance of 0.5 gives 0.5 to
    // 1.5 seconds; a result not above 0 returns before a slot is taken, which also keeps the
    // divisions by ttl below valid.
    const float ttl = _life + _lifeVar * randomMinus1To1();
    if (!(ttl > 0)) return;
    Particle& p = _particles[_particleCount++];
    p.timeToLive = ttl;
    p.pos = Vec2(_posVar.x * randomMinus1To1(), _posVar.y * randomMinus1To1());
    // A free particle remembers the emitter's world position at birth, and draw places it relative
    // to that. A grouped one needs none, as draw applies the node's current transform.
    p.startPos = _positionType == PositionType::FREE ? _worldAtEmit.apply(Vec2::ZERO) : Vec2::ZERO;

    Color4F start(clamp01(_startColor.r + _startColorVar.r * randomMinus1To1()),
                  clamp01(_startColor.g + _startColorVar.g * randomMinus1To1()),
                  clamp01(_startColor.b + _startColorVar.b * randomMinus1To1()),
                  clamp01(_startColor.a + _startColorVar.a * randomMinus1To1()));
    Color4F end(clamp01(_endColor.r + _endColorVar.r * randomMinus1To1()),
                clamp01(_endColor.g + _endColorVar.g * randomMinus1To1()),
                clamp01(_endColor.b + _endColorVar.b * randomMinus1To1()),
                clamp01(_endColor.a + _endColorVar.a * randomMinus1To1()));
    p.color = start;
    // Changes are stored per second, so update only has to multiply by dt: alpha from 1 to 0 over
    // 2 seconds is -0.5. Both ends are clamped first, which makes the fade last the whole life.
    p.deltaColor = Color4F((end.r - start.r) / ttl, (end.g - start.g) / ttl, (end.b - start.b) / ttl,
                           (end.a - start.a) / ttl);

    const float startSize = std::max(0.0f, _startSize + _startSizeVar * randomMinus1To1());
    p.size = startSize;
    // A finish size of exactly -1 means the particle keeps its start size.
    if (_endSize == -1) {
        p.deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, _endSize + _endSizeVar * randomMinus1To1());
        p.deltaSize = (endSize - startSize) / ttl;
    }

    const float startSpin = _startSpin + _startSpinVar * randomMinus1To1();
    const float endSpin = _endSpin + _endSpinVar * randomMinus1To1();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / ttl;

    const float a = (_angle + _angleVar * randomMinus1To1()) * kDegToRad;
    if (_emitterMode == EmitterMode::GRAVITY) {
        const float speed = _speed + _speedVar * randomMinus1To1();
        p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
        p.radialAccel = _radialAccel + _radialAccelVar * randomMinus1To1();
        p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * randomMinus1To1();
    } else {
        const float startRadius = _startRadius + _startRadiusVar * randomMinus1To1();
        const float endRadius =
            _endRadiusEqualsStart ? startRadius : _endRadius + _endRadiusVar * randomMinus1To1();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / ttl;
        p.angle = a;
        // The field holds radians per second, since update adds it to an angle that is in radians
        // as well.
        p.degreesPerSecond = (_rotatePerSecond + _rotatePerSecondVar * randomMinus1To1()) * kDegToRad;
    }
}

void ParticleSystemQuad::update(float dt) {
    // Must come before the emission below, because addParticle reads it for the birth position.
    if (_positionType == PositionType::FREE) _worldAtEmit = getNodeToWorldTransform();

    if (_active && _emissionRate > 0) {
        const float rate = 1.0f / _emissionRate;
        // Time is saved up only while there is room, otherwise a full pool would release a burst
        // once slots came free. At 100 a second, rate is 0.01: a frame of 0.035 seconds emits
        // three particles and carries about 0.005 over.
        if (_particleCount < _totalParticles) _emitCounter += dt;
        // At most one try per free slot: a particle born without life takes
        // its turn and no slot, and at high rates the counter can stop
        // shrinking in float, so counting successes alone need never end.
        for (unsigned tries = _totalParticles - _particleCount;
             tries > 0 && _particleCount < _totalParticles && _emitCounter > rate; --tries) {
            addParticle();
            _emitCounter -= rate;
        }
        _elapsed += dt;
        // Checked after emitting, so the frame in which the duration runs out still gives birth to
        // its particles.
        if (_duration != DURATION_INFINITY && _duration < _elapsed) stopSystem();
    }

    unsigned i = 0;
    while (i < _particleCount) {
        Particle& p = _particles[i];
        // Particles born in this frame age by the full dt too, so one whose life is no longer than
        // dt is gone before it is drawn.
        p.timeToLive -= dt;
        if (p.timeToLive > 0) {
            if (_emitterMode == EmitterMode::GRAVITY) {
                Vec2 radial;
                const float len = p.pos.length();
                // A particle exactly on the emitter point has no outward direction, and dividing
                // by its zero length would give NaN that then stays in its position.
                if (len > 0) radial = p.pos / len;
                Vec2 tangential(-radial.y, radial.x);
                // The velocity changes first and the move uses the new value. tangential is radial
                // turned a quarter counter-clockwise: (1, 0) gives (0, 1).
                p.dir += (radial * p.radialAccel + tangential * p.tangentialAccel + _gravity) * dt;
                p.pos += p.dir * dt;
            } else {
                p.angle += p.degreesPerSecond * dt;
                p.radius += p.deltaRadius * dt;
                // The position is rebuilt from angle and radius each frame, so the random birth
                // offset has no effect in this mode. Angle 0 lies to the left, at (-radius, 0).
                p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
            }
            p.color.r += p.deltaColor.r * dt;
            p.color.g += p.deltaColor.g * dt;
            p.color.b += p.deltaColor.b * dt;
            p.color.a += p.deltaColor.a * dt;
            p.size = std::max(0.0f, p.size + p.deltaSize * dt);
            p.rotation += p.deltaRotation * dt;
            ++i;
        } else {
            // Order does not matter for drawing: fill the gap with the last one.
            if (i != _particleCount - 1) p = _particles[_particleCount - 1];
            // i stays where it is, so the particle moved into the gap still gets its turn in this
            // frame. With three alive and the first one dead, slot 2 moves to slot 0, the count
            // becomes 2 and slot 0 is handled again.
            --_particleCount;
        }
    }

    // Has to stay the last step: the parent may hold the only reference, so removal can destroy
    // this node and no member may be touched afterwards.
    if (!_active && _particleCount == 0 && _autoRemoveOnFinish && _parent) {
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
    }
}

// ---- drawing --------------------------------------------------------------------

void ParticleSystemQuad::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || _particleCount == 0) return;
    const bool premultiply = !_texture || _texture->hasPremultipliedAlpha();
    const uint8_t nodeOpacity = getDisplayedOpacity();
    const Color3B& tint = getDisplayedColor();
    const bool free = _positionType == PositionType::FREE;
    for (unsigned i = 0; i < _particleCount; ++i) {
        const Particle& p = _particles[i];
        const float alpha = clamp01(p.color.a) * float(nodeOpacity) / 255.0f;
        // Premultiplied output scales the colour by alpha here. Full red at alpha 0.5 becomes red
        // 128, alpha 128; otherwise red stays 255 and the blend function applies the alpha.
        const float k = premultiply ? alpha : 1.0f;
        const uint8_t r = to8(clamp01(p.color.r) * k * float(tint.r) / 255.0f);
        const uint8_t g = to8(clamp01(p.color.g) * k * float(tint.g) / 255.0f);
        const uint8_t b = to8(clamp01(p.color.b) * k * float(tint.b) / 255.0f);
        const uint8_t a = to8(alpha);
        const float half = p.size * 0.5f;
        const float rad = -p.rotation * kDegToRad;  // clockwise
        const float c = std::cos(rad), s = std::sin(rad);
        auto corner = [&](V3F_C4B_T2F& v, float dx, float dy, float u, float tv) {
            // Turns the corner's offset around the particle's centre, then adds the centre, still
            // in the node's own space.
            const Vec2 local(p.pos.x + dx * c - dy * s, p.pos.y + dx * s + dy * c);
            Vec2 w;
            if (free) {
                // The node's present rotation and scale apply, but the translation is the one from
                // birth. Moving the node therefore leaves these particles behind, while turning it
                // turns them around their birth point.
                w = Vec2(p.startPos.x + transform.a * local.x + transform.c * local.y,
                         p.startPos.y + transform.b * local.x + transform.d * local.y);
            } else {
                w = transform.apply(local);
            }
            v.x = w.x;
            v.y = w.y;
            v.z = 0;
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = a;
            v.u = u;
            v.v = tv;
        };
        Quad q;
        // Texture v runs from 0 at the top edge to 1 at the bottom, opposite to the y axis, so the
        // upper corners get v = 0.
        corner(q.tl, -half, half, 0, 0);
        corner(q.bl, -half, -half, 0, 1);
        corner(q.tr, half, half, 1, 0);
        corner(q.br, half, -half, 1, 1);
        renderer->addQuad(_texture, getGLProgram(), _blendFunc, q);
    }
}

}  // namespace ke
