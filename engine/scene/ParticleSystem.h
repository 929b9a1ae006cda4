#pragma once
// A particle emitter read from the common particle property list (an XML
// plist dictionary). Every particle is one textured quad; all share the
// system's texture, so a system draws in one batch. The pool is made at
// creation with room for maxParticles and never grows: emitting, moving and
// drawing allocate nothing. Random draws come from RandomSource, so a seeded
// run repeats exactly.
//
// Units: points, seconds, degrees (angles counter-clockwise from +x, as the
// format has them; rotation clockwise like nodes). Colours 0..1.
#include <string>
#include <vector>

#include "scene/Node.h"

namespace ke {

class Texture2D;

class ParticleSystemQuad : public Node {
public:
    enum class EmitterMode { GRAVITY = 0, RADIUS = 1 };
    // FREE: particles stay where they were emitted in the world when the
    // emitter moves; GROUPED: they move with it.
    enum class PositionType { FREE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;

    // nullptr (and one log line) if the file cannot be read or parsed.
    static ParticleSystemQuad* create(const std::string& plistFile);
    // From plist text; textures named in it are looked up next to `directory`
    // first (with a trailing '/', or empty), then on the search paths.
    static ParticleSystemQuad* createWithString(const std::string& plistText, const std::string& directory);
    ~ParticleSystemQuad() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

    // Emission restarts from nothing (the pool is kept).
    void resetSystem();
    // No more emission; living particles finish their lives.
    void stopSystem();
    bool isActive() const { return _active; }
    bool isFull() const { return _particleCount >= _totalParticles; }
    unsigned getParticleCount() const { return _particleCount; }
    unsigned getTotalParticles() const { return _totalParticles; }
    // Removes the node (with cleanup) once stopped and empty.
    void setAutoRemoveOnFinish(bool remove) { _autoRemoveOnFinish = remove; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }

    EmitterMode getEmitterMode() const { return _emitterMode; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    float getElapsed() const { return _elapsed; }
    float getEmissionRate() const { return _emissionRate; }  // particles per second
    void setEmissionRate(float rate) { _emissionRate = rate; }
    float getLife() const { return _life; }
    float getLifeVar() const { return _lifeVar; }
    float getAngle() const { return _angle; }
    float getAngleVar() const { return _angleVar; }
    float getSpeed() const { return _speed; }
    float getSpeedVar() const { return _speedVar; }
    const Vec2& getGravity() const { return _gravity; }
    void setGravity(const Vec2& g) { _gravity = g; }
    float getRadialAccel() const { return _radialAccel; }
    float getTangentialAccel() const { return _tangentialAccel; }
    float getStartSize() const { return _startSize; }
    float getStartSizeVar() const { return _startSizeVar; }
    float getEndSize() const { return _endSize; }
    float getEndSizeVar() const { return _endSizeVar; }
    const Color4F& getStartColor() const { return _startColor; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    const Color4F& getEndColor() const { return _endColor; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    const Vec2& getPosVar() const { return _posVar; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }

    // A live particle (index < getParticleCount()), for tests and tools.
    struct Particle {
        Vec2 pos;       // from the emission origin, points
        Vec2 startPos;  // emission origin: world (FREE) or node space (GROUPED)
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
        // Gravity mode.
        Vec2 dir;
        float radialAccel, tangentialAccel;
        // Radius mode.
        float angle, degreesPerSecond, radius, deltaRadius;
    };
    const Particle& getParticle(unsigned index) const { return _particles[index]; }

protected:
    ParticleSystemQuad() = default;
    bool initWithString(const std::string& plistText, const std::string& directory, const std::string& name);
    bool loadTexture(const std::string& textureFile, const std::string& imageData,
                     const std::string& directory, const std::string& name);
    void addParticle();

private:
    // The steps of initWithString, in the order the file is read; each false with one log line.
    struct Properties;
    bool readPoolSize(const Properties& d);
    // Life, angle, colours, sizes, spins and source of new particles, each with its variance.
    void readParticleRanges(const Properties& d);
    bool readModes(const Properties& d);
    void readGravityMode(const Properties& d);
    void readRadiusMode(const Properties& d);
    bool readEmissionRate(const Properties& d);
    bool readTexture(const Properties& d, const std::string& directory);
    // After the texture: the file's factors are adapted to a premultiplied one.
    bool readBlendFunc(const Properties& d);
    // Room for every particle, none alive: emitting never allocates.
    void makePool();

protected:
    std::vector<Particle> _particles;  // size = _totalParticles, fixed
    unsigned _particleCount = 0;
    unsigned _totalParticles = 0;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    float _elapsed = 0;
    float _emitCounter = 0;

    EmitterMode _emitterMode = EmitterMode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    float _duration = DURATION_INFINITY;
    float _emissionRate = 0;
    float _life = 0, _lifeVar = 0;
    float _angle = 0, _angleVar = 0;
    float _startSize = 0, _startSizeVar = 0, _endSize = 0, _endSizeVar = 0;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    Color4F _startColor, _startColorVar{0, 0, 0, 0}, _endColor, _endColorVar{0, 0, 0, 0};
    Vec2 _sourcePosition, _posVar;
    // Gravity mode.
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0, _tangentialAccel = 0, _tangentialAccelVar = 0;
    // Radius mode.
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    bool _endRadiusEqualsStart = false;

    Texture2D* _texture = nullptr;  // retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    AffineTransform _worldAtEmit;  // node-to-world of the last update (FREE mode)
};

// Base64 as in plist <data> and particle image data; whitespace is skipped.
// False on a character outside the alphabet.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& out);
// Inflates gzip (RFC 1952) or zlib (RFC 1950) data; plain data that is
// neither is copied as it is. False when compressed data is corrupt.
bool inflateIfCompressed(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

}  // namespace ke
