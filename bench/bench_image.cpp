// Decode time of the six sprite sheets the game loads at launch: PNG bytes
// already in memory to the premultiplied RGBA a texture holds (no file reads
// and no GL in the loop). Reported per launch (all six sheets) and in decoded
// megapixels per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ke.h"

namespace {

struct Sheet {
    std::string name;
    std::vector<uint8_t> bytes;
};

const std::vector<Sheet>& launchSheets() {
    static const std::vector<Sheet> sheets = [] {
        std::vector<Sheet> out;
        for (const char* name : {"main_gameimage.png", "main_gameimage1.png", "main_gameimage2.png",
                                 "main_gameimage3.png", "title_gameimage.png", "help_gameimage.png"}) {
            std::ifstream in(std::string(KE_RESOURCE_DIR) + "/images/" + name, std::ios::binary);
            out.push_back({name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
        }
        return out;
    }();
    return sheets;
}

bool haveSheets(benchmark::State& state) {
    for (const Sheet& s : launchSheets())
        if (s.bytes.empty()) {
            state.SkipWithError(("cannot read " + s.name).c_str());
            return false;
        }
    return true;
}

// Through Image (straight alpha), then a texture that premultiplies: the
// same calls whichever decoder sits underneath, so runs before and after a
// decoder change compare.
void BM_DecodeLaunchSheets(benchmark::State& state) {
    if (!haveSheets(state)) return;
    int64_t pixels = 0;
    for (auto _ : state) {
        for (const Sheet& s : launchSheets()) {
            ke::Image image;
            if (!image.initWithImageData(s.bytes.data(), s.bytes.size())) {
                state.SkipWithError(("cannot decode " + s.name).c_str());
                return;
            }
            const int w = image.getWidth(), h = image.getHeight();
            ke::RefPtr<ke::Texture2D> texture(new ke::Texture2D());
            texture->release();  // the RefPtr holds the one reference
            if (!texture->initWithRGBA(image.takeData(), w, h)) {
                state.SkipWithError(("no texture for " + s.name).c_str());
                return;
            }
            benchmark::DoNotOptimize(texture->getData().data());
            pixels += int64_t(w) * h;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLaunchSheets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the texture cache does now: one call from bytes to premultiplied
// pixels (the part a loader thread can run), then the texture takes them over.
void BM_DecodeLaunchSheetsPremultiplied(benchmark::State& state) {
    if (!haveSheets(state)) return;
    int64_t pixels = 0;
    for (auto _ : state) {
        for (const Sheet& s : launchSheets()) {
            ke::DecodedImage image = ke::decodePng(s.bytes.data(), s.bytes.size());
            if (!image.ok()) {
                state.SkipWithError((s.name + ": " + image.error).c_str());
                return;
            }
            const int w = image.width, h = image.height;
            ke::RefPtr<ke::Texture2D> texture(new ke::Texture2D());
            texture->release();
            if (!texture->initWithPremultipliedRGBA(std::move(image.rgba), w, h)) {
                state.SkipWithError(("no texture for " + s.name).c_str());
                return;
            }
            benchmark::DoNotOptimize(texture->getData().data());
            pixels += int64_t(w) * h;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLaunchSheetsPremultiplied)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A header alone that promises 2048 x 7424 RGBA (the first 29 bytes of such
// a file): refused before any pixel memory is asked for. Goal: well under
// 10 ms and 1 MB. peak_rss_growth_kb means something when this case runs
// alone (--benchmark_filter=HeaderOnly): the process's peak only grows.
void BM_RefuseHeaderOnlyPng(benchmark::State& state) {
    const uint8_t png[29] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                             'R',  0,   0,   8,   0,    0,    0,    0x1D, 0, 8, 6, 0,  0,   0};
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        ke::DecodedImage image = ke::decodePng(png, sizeof png);
        if (image.ok()) {
            state.SkipWithError("a header alone decoded");
            return;
        }
        benchmark::DoNotOptimize(image.rgba.data());
    }
    getrusage(RUSAGE_SELF, &after);
    state.counters["peak_rss_growth_kb"] = double(after.ru_maxrss - before.ru_maxrss);
}
BENCHMARK(BM_RefuseHeaderOnlyPng)->Unit(benchmark::kMicrosecond);

// A particle file's embedded texture whose gzip data is damaged from its
// first block (91 bytes): refused at once. Goal: well under 10 ms.
void BM_RefuseDamagedParticleGzip(benchmark::State& state) {
    std::vector<uint8_t> gzip = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    uint32_t x = 7;
    while (gzip.size() < 91) gzip.push_back(uint8_t(((x = x * 1103515245u + 12345u) >> 24) | 0x06));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (ke::inflateIfCompressed(gzip, out)) {
            state.SkipWithError("damaged data inflated");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RefuseDamagedParticleGzip)->Unit(benchmark::kMicrosecond);

}  // namespace
