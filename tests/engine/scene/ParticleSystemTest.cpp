#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "base/Log.h"
#include "platform/Random.h"
#include "scene/ParticleSystem.h"
#include "support/AllocationCounter.h"
#include "support/WidgetFixtures.h"

namespace ke::test {
namespace {

// Ends in a slash because file names are appended to it directly; it is also passed as the
// directory in which texture names inside plist text are looked up.
const std::string kDataDir = std::string(KE_SOURCE_DIR) + "/tests/data/particles/";

// Reads in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error here.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the value after <key>key</key> in plist text.
std::string withValue(std::string text, const std::string& key, const std::string& value) {
    // The key must be present in the text, since the result of the search is used unchecked.
    size_t k = text.find("<key>" + key + "</key>");
    // Skips the key element, whose two tags take 11 characters: for the key speed that is 5 + 11 =
    // 16. The next tag opened is the value's, and the value begins just past its end. The tag
    // itself stays, so a replaced value keeps its type.
    size_t open = text.find('>', text.find('<', k + key.size() + 11)) + 1;
    size_t close = text.find('<', open);
    return text.replace(open, close - open, value);
}

// Adds a key at the end of the dictionary; the last of two equal keys wins.
std::string withExtra(std::string text, const std::string& key, const std::string& valueElement) {
    // Searching from the end finds the outermost dictionary even when others are nested in it.
    // Unlike the value given to withValue, this one must bring its own tags, and the key need not
    // exist yet.
    return text.insert(text.rfind("</dict>"), "<key>" + key + "</key>" + valueElement + "\n");
}

// Gives each test a running scene. A particle system has to be added to it before step() can make
// it emit, age and remove particles.
class ParticleTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        scene = runScene();
    }
    Scene* scene = nullptr;
};

TEST_F(ParticleTest, ReadsTheGravityEmitterSettings) {
    ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "gravity.plist");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->getTotalParticles(), 50u);
    EXPECT_EQ(ps->getEmitterMode(), ParticleSystemQuad::EmitterMode::GRAVITY);
    EXPECT_FLOAT_EQ(ps->getDuration(), -1);
    EXPECT_FLOAT_EQ(ps->getLife(), 2);
    EXPECT_FLOAT_EQ(ps->getEmissionRate(), 25);  // maxParticles / life
    EXPECT_FLOAT_EQ(ps->getAngle(), 90);
    EXPECT_EQ(ps->getGravity(), Vec2(0, -100));
    EXPECT_FLOAT_EQ(ps->getStartSize(), 16);
    EXPECT_FLOAT_EQ(ps->getEndSize(), 4);
    EXPECT_FLOAT_EQ(ps->getStartColor().g, 0.5f);
    EXPECT_EQ(ps->getPosition(), Vec2(160, 240));  // the file's source position
    ASSERT_NE(ps->getTexture(), nullptr);
    EXPECT_EQ(ps->getTexture()->getPixelsWide(), 8);
    // SRC_ALPHA, ONE asked for a premultiplied texture becomes ONE, ONE.
    EXPECT_EQ(ps->getBlendFunc(), (BlendFunc{1, 1}));
    EXPECT_TRUE(ps->isActive());
}

TEST_F(ParticleTest, EmitsAtItsRateIntoAFixedPoolAndParticlesFollowGravity) {
    ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "gravity.plist");
    scene->addChild(ps);
    step(60);
    // Sixty frames make one second, and 25 particles a second gives 25. The lower bound of 24
    // leaves room for rounding in the summed frame times, which can push the last birth into the
    // next frame.
    EXPECT_GE(ps->getParticleCount(), 24u);
    EXPECT_LE(ps->getParticleCount(), 25u);
    for (int i = 0; i < 240; ++i) {
        step(1);
        // Checked after each of the 240 frames, which span two whole lifetimes, so a pool that
        // overflows for a single frame while births and deaths overlap is caught too.
        ASSERT_LE(ps->getParticleCount(), 50u);
    }
    EXPECT_GE(ps->getParticleCount(), 48u);  // steady state: rate x life

    // Every particle's state follows from its age.
    for (unsigned i = 0; i < ps->getParticleCount(); ++i) {
        const ParticleSystemQuad::Particle& p = ps->getParticle(i);
        // The life span has no variance, so the time already lived is 2 seconds minus what
        // remains. At age 1 the particle should fall at 100 points a second, have red at 0.5, be
        // 10 points in size (16 down to 4 over two seconds loses 6 a second) and stand at 45
        // degrees.
        const float age = 2 - p.timeToLive;
        EXPECT_NEAR(p.dir.y, -100 * age, 0.05f);
        EXPECT_NEAR(p.dir.x, 0, 1e-4f);
        EXPECT_NEAR(p.color.r, 1 - age / 2, 1e-3f);
        EXPECT_NEAR(p.size, 16 - 6 * age, 1e-3f);
        EXPECT_NEAR(p.rotation, 45 * age, 1e-2f);
    }
}

TEST_F(ParticleTest, EmissionUpdateAndDrawAllocateNothing) {
    ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "gravity.plist");
    scene->addChild(ps);
    // Lets one-time allocations of the first frames happen before counting starts; the counter
    // must be made after this line.
    step(10);
    AllocationCounter counter;
    step(300);
    EXPECT_EQ(counter.count(), 0u);
    // Proves the emitter was really at work while nothing was allocated; an idle one would also
    // count zero.
    EXPECT_GT(ps->getParticleCount(), 40u);
}

TEST_F(ParticleTest, DrawsOneQuadPerParticleInOneBatch) {
    ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "gravity.plist");
    scene->addChild(ps);
    step(60);
    std::vector<CaptureRenderer::Batch> batches = capture(ps);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, ps->getTexture());
    EXPECT_EQ(batches[0].quads.size(), ps->getParticleCount());
    // Particles start on the emitter, about 16 points across, and fall.
    for (const Quad& q : batches[0].quads) {
        EXPECT_NEAR((q.tl.x + q.br.x) / 2, 160, 1e-3f);
        // The centre may equal 240 for a particle just born, as it has not fallen yet; gravity
        // then takes it down from there.
        EXPECT_LE((q.tl.y + q.br.y) / 2, 240.0f);
        // Measures corner to corner, so the bound is the diagonal of the largest square: 16 *
        // 1.4143 is about 22.6 points. Particles shrink with age, so none should exceed the
        // starting size.
        EXPECT_LE(Vec2(q.tl.x, q.tl.y).distance(Vec2(q.br.x, q.br.y)), 16 * 1.4143f);
    }
}

TEST_F(ParticleTest, FreeParticlesStayBehindAMovingEmitterGroupedOnesFollowIt) {
    for (auto type : {ParticleSystemQuad::PositionType::FREE, ParticleSystemQuad::PositionType::GROUPED}) {
        ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "gravity.plist");
        ps->setPositionType(type);
        // With no gravity the particle rests where it was born, so a change in its drawn place can
        // come from the emitter's move alone.
        ps->setGravity(Vec2::ZERO);
        scene->addChild(ps);
        // At 25 a second a particle is due each 0.04 s. Three frames are 0.05 s, enough for the
        // first and too short for the second, so the quad looked at below is known to be that one.
        step(3);
        ASSERT_EQ(ps->getParticleCount(), 1u);
        ps->setPosition(Vec2(60, 240));
        Quad q = capture(ps)[0].quads[0];
        const float centreX = (q.tl.x + q.br.x) / 2;
        // The emitter went from x 160 to x 60 after the birth. A free particle keeps its place in
        // the world at 160; a grouped one is carried along to 60.
        const float want = type == ParticleSystemQuad::PositionType::FREE ? 160 : 60;
        EXPECT_NEAR(centreX, want, 1e-3f);
        ps->removeFromParent();
    }
}

TEST_F(ParticleTest, AFiniteDurationStopsEmissionAndCanRemoveTheNode) {
    ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + "burst_untextured.plist");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->getTexture(), nullptr);
    ps->setAutoRemoveOnFinish(true);
    scene->addChild(ps);
    step(29);  // just short of 0.5 s
    EXPECT_TRUE(ps->isActive());
    // Now 32 frames have passed, about 0.53 s, just beyond the duration. Emission has ended while
    // the particles already born live on.
    step(3);
    EXPECT_FALSE(ps->isActive());
    const unsigned emitted = ps->getParticleCount();
    EXPECT_GE(emitted, 4u);
    EXPECT_LE(emitted, 5u);
    // Brings the time to about 1.03 s. Even the first particle, born some tenth of a second in,
    // has not reached its 1 s of life, so the count must neither rise nor fall, and the node must
    // still be in the scene.
    step(30);
    EXPECT_EQ(ps->getParticleCount(), emitted);  // none added after the stop
    EXPECT_EQ(ps->getParent(), scene);
    // Brings the time to 1.7 s, past the 0.5 + 1 s at which the last particle dies. The scene may
    // have dropped the last reference to the node by then, so ps must not be used after this line.
    step(40);  // the last one dies 1 s after its birth
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameParticles) {
    // Gives the angle, the source position and the speed values that spread the particles. Without
    // some variance the random numbers would not show in the positions, and equal runs would prove
    // nothing.
    std::string text = withValue(readText(kDataDir + "gravity.plist"), "angleVariance", "40");
    text = withValue(text, "sourcePositionVariancex", "30");
    text = withValue(text, "speed", "50");
    std::vector<Vec2> runs[2];
    for (auto& positions : runs) {
        // Set again before each run and before the system is created, so that both runs draw the
        // same random sequence from its start.
        RandomSource::seed(7);
        ParticleSystemQuad* ps = ParticleSystemQuad::createWithString(text, kDataDir);
        ASSERT_NE(ps, nullptr);
        scene->addChild(ps);
        step(40);
        for (unsigned i = 0; i < ps->getParticleCount(); ++i) positions.push_back(ps->getParticle(i).pos);
        ps->removeFromParent();
    }
    ASSERT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0].front(), runs[0].back());  // the variances did spread them
}

TEST_F(ParticleTest, EmbeddedImageDataLoadsPlainAndGzippedPng) {
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"embedded_png.plist", 4, 2}, {"embedded_gzip.plist", 6, 3}};
    // The expected sizes differ between the two files and from the 8-pixel-wide texture used
    // elsewhere, so a picture taken from the wrong source would be noticed.
    for (const Case& c : cases) {
        ParticleSystemQuad* ps = ParticleSystemQuad::create(kDataDir + c.file);
        ASSERT_NE(ps, nullptr) << c.file;
        ASSERT_NE(ps->getTexture(), nullptr) << c.file;
        EXPECT_EQ(ps->getTexture()->getPixelsWide(), c.width) << c.file;
        EXPECT_EQ(ps->getTexture()->getPixelsHigh(), c.height) << c.file;
    }
}

TEST_F(ParticleTest, TheGamesParticleFileLoadsByNameAndEmits) {
    // Gives a bare name with no directory, unlike the other tests, so the file has to be found by
    // the engine's own resource lookup.
    ParticleSystemQuad* ps = ParticleSystemQuad::create("ending_particle.plist");
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(ps->getTexture(), nullptr);
    scene->addChild(ps);
    step(60);
    EXPECT_GT(ps->getParticleCount(), 0u);
    EXPECT_LE(ps->getParticleCount(), ps->getTotalParticles());
    EXPECT_EQ(capture(ps).size(), 1u);
}

TEST_F(ParticleTest, BadFilesGiveNoSystemAndALogLine) {
    // The unedited text loads, as the tests above show, so each edited case below fails because of
    // its one change.
    const std::string good = readText(kDataDir + "gravity.plist");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"not xml", "this is not a plist"},
        {"no dict", "<plist><array/></plist>"},
        {"no particles", withValue(good, "maxParticles", "0")},
        {"texture missing", withValue(good, "textureFileName", "nowhere.png")},
        {"bad image data", withValue(readText(kDataDir + "embedded_png.plist"), "textureImageData", "@@@@")},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the lines of an earlier case cannot satisfy this one. The
        // error count runs on across cases, which is why only its growth is compared.
        LogCapture logs;
        const unsigned long errorsBefore = getLogCount(LogPriority::Error);
        EXPECT_EQ(ParticleSystemQuad::createWithString(c.text, kDataDir), nullptr) << c.what;
        // Asks for at least one line, not exactly one, since a failing texture or image may log
        // lines of its own as well. Text that came from no file is named as memory in the message.
        EXPECT_GE(logs.count("ParticleSystem: '<memory>'"), 1u) << c.what;
        EXPECT_GE(getLogCount(LogPriority::Error) - errorsBefore, 1u) << c.what;
    }
    LogCapture logs;
    const unsigned long errorsBefore = getLogCount(LogPriority::Error);
    EXPECT_EQ(ParticleSystemQuad::create(kDataDir + "absent.plist"), nullptr);
    EXPECT_EQ(logs.count("ParticleSystem: cannot read '" + kDataDir + "absent.plist'"), 1u);
    EXPECT_EQ(getLogCount(LogPriority::Error) - errorsBefore, 1u);
}

// Numbers the emitter turns into integers or loop counts are range-checked first: one log
// line naming the file and the key, and no system.
TEST_F(ParticleTest, NumbersOutOfRangeForTheirFieldsGiveNoSystem) {
    const std::string good = readText(kDataDir + "gravity.plist");
    const std::string lifeless =
        withValue(withValue(good, "particleLifespan", "0"), "particleLifespanVariance", "0");
    // The key is the wording the log line must contain, not always a plist key. Some rows fail
    // only after a calculation: 50 particles / 1e-38 s is 5e39, beyond the largest float of about
    // 3.4e38. Others do not fit an integer, such as 3e9 against a 32-bit limit of 2147483647. The
    // blend value 5 does fit, yet is refused as a factor.
    struct Case {
        std::string text, key;
    } cases[] = {
        {withExtra(lifeless, "emissionRate", "<real>1e30</real>"), "emission rate"},
        {withExtra(good, "emissionRate", "<real>inf</real>"), "emission rate"},
        {withExtra(good, "emissionRate", "<real>nan</real>"), "emission rate"},
        // No emissionRate: maxParticles / a vanishing life span.
        {withValue(good, "particleLifespan", "1e-38"), "emission rate"},
        {withValue(good, "blendFuncSource", "-1"), "blendFuncSource"},
        {withValue(good, "blendFuncDestination", "1e20"), "blendFuncDestination"},
        {withValue(good, "blendFuncSource", "nan"), "blendFuncSource"},
        {withValue(good, "blendFuncSource", "5"), "blend factors"},
        {withValue(good, "emitterType", "3e9"), "emitterType"},
        {withExtra(good, "positionType", "<real>nan</real>"), "positionType"},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        const unsigned long errorsBefore = getLogCount(LogPriority::Error);
        EXPECT_EQ(ParticleSystemQuad::createWithString(c.text, kDataDir), nullptr) << c.key;
        // Stops the test here if the count is wrong, because the checks below read the first line
        // and would otherwise reach into an empty list.
        ASSERT_EQ(logs.lines().size(), 1u) << c.key;
        EXPECT_EQ(getLogCount(LogPriority::Error) - errorsBefore, 1u) << c.key;
        // Searching backwards from position 0 can match at the very start only, so this tests that
        // the line begins with the prefix.
        EXPECT_EQ(logs.lines()[0].rfind("ParticleSystem: '<memory>' ", 0), 0u) << logs.lines()[0];
        EXPECT_NE(logs.lines()[0].find(c.key), std::string::npos) << logs.lines()[0];
    }
    // The edges of the ranges are fine.
    EXPECT_NE(
        ParticleSystemQuad::createWithString(withExtra(good, "emissionRate", "<real>1e6</real>"), kDataDir),
        nullptr);
    EXPECT_NE(ParticleSystemQuad::createWithString(withValue(good, "emitterType", "1"), kDataDir), nullptr);
}

// A rate set from code can be anything: each frame still ends, whether the particles are
// born dead (no life span) or fill the pool at once.
TEST_F(ParticleTest, AnEmitterAtAnyRateFinishesItsFrame) {
    const std::string good = readText(kDataDir + "gravity.plist");
    for (const char* life : {"0", "2"}) {
        ParticleSystemQuad* ps = ParticleSystemQuad::createWithString(
            withValue(withValue(good, "particleLifespan", life), "particleLifespanVariance", "0"), kDataDir);
        ASSERT_NE(ps, nullptr);
        scene->addChild(ps);
        // Both rates run on the same system, which then stays in the scene. The first system
        // therefore goes on being updated at an infinite rate while the second is tested.
        for (float rate : {1e30f, std::numeric_limits<float>::infinity()}) {
            ps->resetSystem();
            ps->setEmissionRate(rate);
            // Coming back from this call is itself the main check: an emission loop bounded by
            // rate times frame time alone would never end at these rates, and the test would hang
            // instead of failing.
            step(2);
            // Particles without a life span are gone by the end of the frame, so none are left;
            // with 2 seconds to live they fill the pool, and its size is what limits them.
            EXPECT_EQ(ps->getParticleCount(), life[0] == '0' ? 0u : ps->getTotalParticles()) << life;
        }
    }
}

TEST(ParticleData, Base64DecodesAndRejectsForeignCharacters) {
    std::vector<uint8_t> out;
    // The line break inside the text must be skipped. What remains is eight characters, or two
    // groups of three bytes, less one byte for the padding sign: five letters.
    ASSERT_TRUE(decodeBase64("SGVs\nbG8=", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Hello");
    // The output still holds the five letters from before, so this also checks that decoding
    // nothing empties it instead of leaving old bytes behind.
    ASSERT_TRUE(decodeBase64("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(decodeBase64("SGV*", out));
    // Data that is neither gzip nor zlib passes through.
    std::vector<uint8_t> plain = {1, 2, 3}, inflated;
    ASSERT_TRUE(inflateIfCompressed(plain, inflated));
    EXPECT_EQ(inflated, plain);
    std::vector<uint8_t> brokenGzip = {0x1f, 0x8b, 8,    0,    0,    0,    0,    0, 0,
                                       3,    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0};
    // Data recognised as compressed but impossible to inflate must be reported as a failure, not
    // handed through unchanged like the plain bytes above.
    EXPECT_FALSE(inflateIfCompressed(brokenGzip, inflated));
}

// Embedded pictures inflate into a buffer that grows as far as the largest texture, not further:
// a few kilobytes of zlib data cannot ask for gigabytes.
TEST(ParticleData, InflatingStopsAtTheLargestTexture) {
    // zlib data for 1 + 258 * matches zero bytes: one literal, then back-references of the
    // longest length at distance 1, in a fixed-Huffman block (13 bits per 258 bytes).
    auto zlibOfZeros = [](size_t matches) {
        std::vector<uint8_t> out = {0x78, 0x01};
        // Bits not yet written out wait in acc, the oldest lowest, and bits counts them. After
        // each put fewer than eight remain, so the next put of up to eight bits fits easily.
        uint32_t acc = 0;
        int bits = 0;
        auto put = [&](uint32_t value, int count) {  // LSB first
            acc |= value << bits;
            bits += count;
            for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(uint8_t(acc));
        };
        auto putCode = [&](uint32_t code, int count) {  // Huffman codes go MSB first
            // Feeds the code in bit by bit from its top bit down, because put() on its own would
            // place the lowest bit first and so reverse the code.
            for (int i = count - 1; i >= 0; --i) put((code >> i) & 1, 1);
        };
        put(1, 1);         // last block
        put(1, 2);         // fixed Huffman codes
        putCode(0x30, 8);  // literal 0
        for (size_t i = 0; i < matches; ++i) {
            putCode(0xC5, 8);  // length 258 (code 285)
            // Distance 1 copies the byte just written, so a match of 258 repeats the single
            // literal zero that came before. That literal must be put first, or there would be
            // nothing to copy.
            putCode(0, 5);     // distance 1
        }
        putCode(0, 7);  // end of block
        // Fills the last byte with zero bits, since the checksum that follows has to start on a
        // whole byte.
        if (bits > 0) put(0, 8 - bits);
        const uint32_t length = uint32_t(1 + 258 * matches);
        // The Adler-32 checksum keeps two sums. Over zero bytes the first stays at its starting 1,
        // and the second grows by that 1 for each byte, giving the length modulo 65521. For 4064
        // matches the length is 1048513, which leaves 177.
        const uint32_t adler = ((length % 65521) << 16) | 1;
        // Writes the checksum with its highest byte first, as zlib expects, unlike the bit order
        // of the block before it.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
        return out;
    };
    std::vector<uint8_t> inflated;
    // Far beyond the first guess at the size, within the bound.
    const std::vector<uint8_t> oneMegabyte = zlibOfZeros(4064);
    // Confirms that the input is really small: 4064 matches of 13 bits are 6604 bytes, plus a few
    // for header, codes and checksum, and they unpack to about a megabyte.
    ASSERT_LT(oneMegabyte.size(), 8000u);
    ASSERT_TRUE(inflateIfCompressed(oneMegabyte, inflated));
    EXPECT_EQ(inflated, std::vector<uint8_t>(1 + 258 * 4064, 0));
    // The same builder made the stream that was accepted above, so this one is well formed and is
    // refused for its size of 20640001 bytes.
    EXPECT_FALSE(inflateIfCompressed(zlibOfZeros(80000), inflated));  // 20 MB
}

// Damaged compressed data is refused at the first try: only data that needs
// more room than the first buffer is given a larger one, and no buffer is
// larger than what the data's size can inflate to.
TEST(ParticleData, DamagedCompressedDataIsRefusedAtOnce) {
    std::vector<uint8_t> gzip = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    uint32_t x = 7;
    while (gzip.size() < 91) gzip.push_back(uint8_t((x = x * 1103515245u + 12345u) >> 24) | 0x06);
    std::vector<uint8_t> zlib = {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    for (const auto& data : {gzip, zlib}) {
        SCOPED_TRACE(data.size());
        std::vector<uint8_t> inflated;
        AllocationCounter allocations;
        EXPECT_FALSE(inflateIfCompressed(data, inflated));
        EXPECT_LE(allocations.count(), 1u);
        EXPECT_TRUE(inflated.empty());
    }
}

}  // namespace
}  // namespace ke::test
