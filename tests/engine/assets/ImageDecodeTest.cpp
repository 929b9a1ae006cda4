// Picture decoding: what libspng reads for the texture cache, what it refuses
// and how much it may allocate on the way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "assets/TextureCache.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- a small PNG writer, for files stb_image_write cannot make -------------

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    return z;
}

std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType) {
    std::vector<uint8_t> d;
    put32(d, w);
    put32(d, h);
    d.insert(d.end(), {depth, colourType, 0, 0, 0});
    return d;
}

const std::vector<uint8_t> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// rows: each row's bytes without the filter byte (filter 0 is added).
std::vector<uint8_t> makePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType,
                             const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<std::pair<const char*, std::vector<uint8_t>>>& extra = {}) {
    std::vector<uint8_t> png = kSignature;
    chunk(png, "IHDR", ihdr(w, h, depth, colourType));
    for (const auto& c : extra) chunk(png, c.first, c.second);
    std::vector<uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

// A header that claims a size and nothing after it.
std::vector<uint8_t> headerOnly(uint32_t w, uint32_t h) {
    std::vector<uint8_t> png = kSignature;
    chunk(png, "IHDR", ihdr(w, h, 8, 6));
    return png;
}

// Growth of this process's peak resident memory, in MiB, across `run`. Each
// test runs in its own process, so an earlier peak rarely hides a new one.
template <class F>
long peakGrowthMiB(F run) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    run();
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

class ImageDecodeTest : public EngineTest {};

// The hostile files found by fuzzing: other formats the old decoder also read
// (one overran its buffer, two asked for gigabytes from a 29- and a 24-byte
// header). Each is refused as no PNG, with one line naming it, before any
// pixel memory is asked for; through Image and through the texture cache.
TEST_F(ImageDecodeTest, FilesThatAreNoPngAreRefusedWithOneLineAndNoPixelMemory) {
    const std::string dir = std::string(KE_SOURCE_DIR) + "/tests/fuzz/regressions/image/";
    std::filesystem::copy_file(std::string(KE_SOURCE_DIR) + "/Resources/fonts/Basic.ttf",
                               tempDir() + "font.png");
    for (const std::string& path : {dir + "pgm-16-bit-14-bytes", dir + "gif-29-bytes-asks-1.9-gb",
                                    dir + "tga-24-bytes-asks-1.7-gb", tempDir() + "font.png"}) {
        SCOPED_TRACE(path);
        const long grown = peakGrowthMiB([&] {
            LogCapture log;
            Image image;
            EXPECT_FALSE(image.initWithImageFile(path));
            EXPECT_EQ(image.getData(), nullptr);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.count(path), 1u);
            EXPECT_EQ(log.count("not a PNG"), 1u);

            log.clear();
            EXPECT_EQ(TextureCache::getInstance()->addImage(path), nullptr);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.count(path), 1u);
        });
        EXPECT_LT(grown, 32) << "MiB of peak memory for a refused file";
    }
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);
}

TEST_F(ImageDecodeTest, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
    struct Case {
        uint32_t w, h;
        ImageLimits limits;
        const char* reason;
    } cases[] = {
        {uint32_t(kMaxTextureSide) + 1, 1, {}, "on a side"},
        {1, uint32_t(kMaxTextureSide) + 1, {}, "on a side"},
        {0x7FFFFFFF, 0x7FFFFFFF, {}, "on a side"},
        {4097, 4096, {}, "more than"},  // within the side limit, over the pixel cap
        {65, 8, {64, kMaxImagePixels}, "on a side"},
        {40, 40, {64, 1000}, "more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::vector<uint8_t> png = headerOnly(c.w, c.h);
        const long grown = peakGrowthMiB([&] {
            DecodedImage image = decodePng(png.data(), png.size(), ImageAlpha::Premultiplied, c.limits);
            EXPECT_FALSE(image.ok());
            EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
            EXPECT_TRUE(image.rgba.empty());
        });
        EXPECT_LT(grown, 32);
    }
}

TEST_F(ImageDecodeTest, DamagedPngsAreRefusedWithOneLineNamingTheFile) {
    const std::vector<uint8_t> sheet =
        readFile(std::string(KE_SOURCE_DIR) + "/Resources/images/title_gameimage.png");
    ASSERT_GT(sheet.size(), 1000u);
    std::vector<uint8_t> badCrc = sheet;
    badCrc[sheet.size() / 2] ^= 0x40;  // inside the picture data: its checksum no longer holds
    std::vector<uint8_t> noData = headerOnly(16, 16);
    chunk(noData, "IEND", {});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"half.png", std::vector<uint8_t>(sheet.begin(), sheet.begin() + long(sheet.size() / 2))},
        {"crc.png", badCrc},
        {"signature-only.png", kSignature},
        {"no-data.png", noData},
    };
    FileUtils::getInstance()->setSearchPaths({tempDir()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tempDir() + c.name, c.bytes);
        LogCapture log;
        EXPECT_EQ(TextureCache::getInstance()->addImage(c.name), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(c.name), 1u);
    }
}

// A header may promise any size; the bytes after it must be able to hold it.
// The header alone of a 2048 x 7424 picture (with and without its checksum)
// and a header over a few bytes of data are refused before 60 MB of pixels
// are asked for, on the game thread and through the launch's worker path,
// which must not promise a texture of that size either.
TEST_F(ImageDecodeTest, AHeaderPromisingMorePixelsThanTheFileCanHoldCostsNothing) {
    const std::vector<uint8_t> header = headerOnly(2048, 7424);
    std::vector<uint8_t> tiny = header;
    chunk(tiny, "IDAT", zlibStored(std::vector<uint8_t>(64, 0)));
    chunk(tiny, "IEND", {});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header.png", header},
        {"header-29-bytes.png", std::vector<uint8_t>(header.begin(), header.begin() + 29)},
        {"tiny-data.png", tiny},
    };
    FileUtils::getInstance()->setSearchPaths({tempDir()});
    for (bool workers : {false, true}) {
        TextureCache::destroyInstance();
        TextureCache::getInstance()->setDecodeOnWorkers(workers);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (workers ? " on workers" : ""));
            writeFile(tempDir() + c.name, c.bytes);
            const long grown = peakGrowthMiB([&] {
                DecodedImage image = decodePng(c.bytes.data(), c.bytes.size());
                EXPECT_FALSE(image.ok());
                EXPECT_TRUE(image.rgba.empty());
                LogCapture log;
                EXPECT_EQ(TextureCache::getInstance()->addImage(c.name), nullptr);
                EXPECT_EQ(log.count(c.name), 1u);
                EXPECT_EQ(log.count(LogPriority::Error), 1u);
            });
            EXPECT_LT(grown, 8) << "MiB of peak memory for a header";
        }
    }
}

// The pixel cap and the side limit are the largest sizes accepted, not the first refused.
TEST_F(ImageDecodeTest, APictureOfExactlyTheLimitsDecodes) {
    const std::vector<std::vector<uint8_t>> rows(40, std::vector<uint8_t>(40 * 4, 0x7F));
    const std::vector<uint8_t> png = makePng(40, 40, 8, 6, rows);
    for (const ImageLimits limits : {ImageLimits{40, 1600}, ImageLimits{64, 1600}, ImageLimits{40, 1601}}) {
        SCOPED_TRACE(std::to_string(limits.maxSide) + " on a side, " + std::to_string(limits.maxPixels));
        DecodedImage image = decodePng(png.data(), png.size(), ImageAlpha::Straight, limits);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.rgba.size(), size_t(40) * 40 * 4);
    }
}

// Text and other metadata libspng keeps in memory are bounded: a picture
// carrying megabytes of them is refused, one with a little decodes.
TEST_F(ImageDecodeTest, MetadataBeyondTheChunkLimitsIsRefused) {
    const std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(2 * 4, 0x40));
    auto withText = [&](size_t chunks, size_t bytes) {
        std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
        text.resize(bytes, 'x');
        return makePng(2, 2, 8, 6, rows,
                       std::vector<std::pair<const char*, std::vector<uint8_t>>>(chunks, {"tEXt", text}));
    };
    const std::vector<uint8_t> little = withText(2, 1000), much = withText(6, size_t(900) << 10);
    EXPECT_TRUE(decodePng(little.data(), little.size()).ok());
    DecodedImage refused = decodePng(much.data(), much.size());
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("limits"), std::string::npos) << refused.error;
}

// A picture that did not load is not read again in the same launch, even when
// the file is mended meanwhile; its one line said what was wrong.
TEST_F(ImageDecodeTest, APictureThatFailedIsNotTriedAgain) {
    // Files under the writable folder may be rewritten on purpose: these stand elsewhere.
    FileUtils::getInstance()->setWritablePath(tempDir() + "writable/");
    FileUtils::getInstance()->setSearchPaths({tempDir()});
    const std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(2 * 4, 0x40));
    const std::vector<uint8_t> good = makePng(2, 2, 8, 6, rows);
    for (bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "on workers" : "on the game thread");
        TextureCache::destroyInstance();
        TextureCache::getInstance()->setDecodeOnWorkers(workers);
        writeFile(tempDir() + "once.png", std::vector<uint8_t>(good.begin(), good.begin() + 40));
        LogCapture log;
        Texture2D* first = TextureCache::getInstance()->addImage("once.png");
        TextureCache::getInstance()->finishDecodes();
        writeFile(tempDir() + "once.png", good);
        Texture2D* again = TextureCache::getInstance()->addImage("once.png");
        EXPECT_EQ(again, first);  // nothing, or the same empty texture
        if (again) {
            EXPECT_EQ(again->getData(), std::vector<uint8_t>(2 * 2 * 4, 0));
        }
        EXPECT_EQ(log.count("once.png"), 1u);
        EXPECT_EQ(log.count(LogPriority::Error), 1u);
    }
}

// What a texture holds is what the straight picture premultiplied gives:
// the rounding the textures always had.
TEST_F(ImageDecodeTest, PremultipliedDecodingMatchesTheTexturesRounding) {
    std::vector<std::vector<uint8_t>> rows(2);
    for (int v = 0; v < 256; v += 5) {
        rows[0].insert(rows[0].end(), {uint8_t(v), uint8_t(255 - v), 200, uint8_t(v)});
        rows[1].insert(rows[1].end(), {255, 128, uint8_t(v), uint8_t(255 - v)});
    }
    const uint32_t w = uint32_t(rows[0].size() / 4);
    const std::vector<uint8_t> png = makePng(w, 2, 8, 6, rows);

    DecodedImage straight = decodePng(png.data(), png.size(), ImageAlpha::Straight);
    ASSERT_TRUE(straight.ok()) << straight.error;
    std::vector<uint8_t> expected = rows[0];
    expected.insert(expected.end(), rows[1].begin(), rows[1].end());
    EXPECT_EQ(straight.rgba, expected);

    Texture2D reference;
    ASSERT_TRUE(reference.initWithRGBA(expected.data(), int(w), 2));
    DecodedImage premultiplied = decodePng(png.data(), png.size());
    ASSERT_TRUE(premultiplied.ok()) << premultiplied.error;
    EXPECT_EQ(premultiplied.rgba, reference.getData());

    writeFile(tempDir() + "ramp.png", png);
    Texture2D* cached = TextureCache::getInstance()->addImage(tempDir() + "ramp.png");
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->hasPremultipliedAlpha());
    EXPECT_EQ(cached->getData(), reference.getData());
}

TEST_F(ImageDecodeTest, EveryColourTypeBecomesRgba) {
    const struct {
        const char* what;
        std::vector<uint8_t> png;
        bool hasAlpha;
        std::vector<uint8_t> straight;  // two pixels
    } cases[] = {
        {"grey", makePng(2, 1, 8, 0, {{0x10, 0xF0}}), false, {0x10, 0x10, 0x10, 255, 0xF0, 0xF0, 0xF0, 255}},
        {"grey + alpha, 16 bits",
         makePng(2, 1, 16, 4, {{0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00}}),
         true,
         {0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x40}},
        {"palette + transparency",
         makePng(2, 1, 8, 3, {{1, 0}}, {{"PLTE", {10, 20, 30, 200, 100, 50}}, {"tRNS", {0x80}}}),
         true,
         {200, 100, 50, 255, 10, 20, 30, 0x80}},
        {"rgb + transparent colour",
         makePng(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}, {{"tRNS", {0, 4, 0, 5, 0, 6}}}),
         true,
         {1, 2, 3, 255, 4, 5, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage image = decodePng(c.png.data(), c.png.size(), ImageAlpha::Straight);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_EQ(image.rgba, c.straight);
    }
}

// PNG writers such as the engine's own put all the data into one chunk: the
// chunk limits are for the metadata libspng keeps, never for the pixels.
TEST_F(ImageDecodeTest, APictureInOneLargeDataChunkDecodes) {
    const int w = 1024, h = 1024;
    std::vector<uint8_t> noise(size_t(w) * h * 4);
    uint32_t x = 12345;
    for (uint8_t& v : noise) v = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    Image out;
    ASSERT_TRUE(out.initWithRawData(noise.data(), w, h));
    const std::vector<uint8_t> png = out.encodePng();
    ASSERT_GT(png.size(), size_t(4) << 20);  // noise does not compress
    DecodedImage in = decodePng(png.data(), png.size(), ImageAlpha::Straight);
    ASSERT_TRUE(in.ok()) << in.error;
    EXPECT_TRUE(in.rgba == noise);
}

// The texture cache's loader may run on worker threads: several decodes at
// once give exactly what one at a time gives.
TEST_F(ImageDecodeTest, DecodesOnSeveralThreadsAtOnceAgree) {
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"main_gameimage.png", "title_gameimage.png", "help_gameimage.png"})
        files.push_back(readFile(std::string(KE_RESOURCE_DIR) + "/images/" + name));
    std::vector<DecodedImage> alone;
    for (const auto& f : files) alone.push_back(decodePng(f.data(), f.size()));
    for (const DecodedImage& d : alone) ASSERT_TRUE(d.ok()) << d.error;

    std::vector<DecodedImage> together(files.size() * 2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] {
            const auto& f = files[i % files.size()];
            together[i] = decodePng(f.data(), f.size());
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < together.size(); ++i) {
        EXPECT_EQ(together[i].width, alone[i % files.size()].width);
        EXPECT_TRUE(together[i].rgba == alone[i % files.size()].rgba) << i;
    }
}

}  // namespace
}  // namespace ke::test
