// Run proofs verified per second on one core: `kettle verify` (one process, one thread) on the
// proofs of typical runs, a regular player's on one of five screen shapes, made once by an
// autoplayed session of 60 runs. The figure is proofs a second (the process's launch on the
// shape's frame included), and the seconds of play a proof stands for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

#ifdef KE_KETTLE_EXE
struct Proofs {
    std::vector<std::string> files;
    double playSeconds = 0;  // of the runs, from start tap to first death
};

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

const char* const kDevices[] = {"640x960", "640x1136", "750x1334", "768x1024", "1080x1920"};

const Proofs& proofs(int index) {
    static Proofs made[5];
    Proofs& p = made[index];
    if (!p.files.empty()) return p;
    char pattern[] = "/tmp/ke_bench_proofs_XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
    const int seed = index + 1;
    {
        const char* device = kDevices[index];
        const std::string out = dir + "/" + device;
        std::filesystem::create_directories(out);
        const std::string json = run("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(KE_KETTLE_EXE) +
                                     "' --headless --autoplay --runs 60 --seed " + std::to_string(seed) +
                                     " --device " + device + " --writable-dir '" + out + "' --proofs '" + out +
                                     "' 2>/dev/null");
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("run_", 0) == 0) p.files.push_back(entry.path().string());
        }
        // Each run's "frames" in the detail, summed: seconds of play.
        size_t at = 0;
        while ((at = json.find("\"frames\":", at + 1)) != std::string::npos) {
            if (json.compare(at - 1, 1, "{") == 0) continue;  // the session's own count comes first
            p.playSeconds += std::atof(json.c_str() + at + 9) / 60.0;
        }
    }
    return p;
}

void BM_VerifyProofs(benchmark::State& state) {
    const Proofs& p = proofs(int(state.range(0)));
    state.SetLabel(kDevices[state.range(0)]);
    std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(KE_KETTLE_EXE) + "' verify";
    for (const std::string& f : p.files) command += " '" + f + "'";
    command += " 2>/dev/null";
    size_t verified = 0;
    for (auto _ : state) {
        const std::string out = run(command);
        size_t at = 0;
        verified = 0;
        while ((at = out.find("\"verified\":true", at + 1)) != std::string::npos) ++verified;
    }
    state.counters["proofs"] = double(p.files.size());
    state.counters["verified"] = double(verified);
    state.counters["proofs_per_s"] = benchmark::Counter(double(p.files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["play_s_per_proof"] = p.files.empty() ? 0 : p.playSeconds / double(p.files.size());
}
BENCHMARK(BM_VerifyProofs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif

}  // namespace
